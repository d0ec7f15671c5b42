#include "SurpriseAudioPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class QtSurpriseAudio : public SurpriseAudioPlayer {
public:
    bool play(const QString& file) override
    {
        if (!QFileInfo(file).isFile())
            return false;
        m_output = std::make_unique<QAudioOutput>();
        m_player = std::make_unique<QMediaPlayer>();
        m_player->setAudioOutput(m_output.get());
        m_player->setSource(QUrl::fromLocalFile(file));
        m_player->play();
        return true;
    }
    void stop() override
    {
        if (m_player)
            m_player->stop();
    }

private:
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player; // declared last: goes before its output
};

SurpriseAudioPlayer::Maker& maker()
{
    static SurpriseAudioPlayer::Maker m;
    return m;
}

} // namespace

std::unique_ptr<SurpriseAudioPlayer> SurpriseAudioPlayer::make()
{
    if (maker())
        return maker()();
    return std::make_unique<QtSurpriseAudio>();
}

void SurpriseAudioPlayer::setMaker(Maker m) { maker() = std::move(m); }

bool SurpriseRecordingAudio::play(const QString& file)
{
    m_file = file;
    log().append(QStringLiteral("play ") + file);
    return true;
}

void SurpriseRecordingAudio::stop()
{
    if (!m_file.isNull())
        log().append(QStringLiteral("stop ") + m_file);
}

QStringList& SurpriseRecordingAudio::log()
{
    static QStringList list;
    return list;
}

void SurpriseRecordingAudio::install()
{
    log().clear();
    setMaker([] { return std::make_unique<SurpriseRecordingAudio>(); });
}
