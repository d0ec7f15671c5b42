/*
 * Plays a surprise's sound file, or merely logs the requests once the recording maker is
 * installed. make() asks one process-wide maker at each call, so setMaker affects only players
 * made afterwards.
 */
#include "SurpriseAudioPlayer.h"

#include "multimedia/OLMultimedia.h"

#include <QFileInfo>
#include <QUrl>

namespace {

class QtSurpriseAudio : public SurpriseAudioPlayer {
public:
    bool play(const QString& file) override
    {
        // Turns away a missing path or a folder before any playback object is made.
        if (!QFileInfo(file).isFile())
            return false;
        m_player = ol::makePlayback(OLMediaPlayback::Host());
        if (!m_player)
            return false;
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
    std::unique_ptr<OLMediaPlayback> m_player;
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
    // m_file stays null until play, so a stop without a play logs nothing.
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
    // The log is shared and outlives its players, so it is emptied for a fresh start.
    log().clear();
    setMaker([] { return std::make_unique<SurpriseRecordingAudio>(); });
}
