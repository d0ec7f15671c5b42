#pragma once
// The sound of a playing surprise. The stage makes one player per play through the installed maker: the
// multimedia layer's player (Qt Multimedia, loaded with the first sound) by default; tests install
// `SurpriseRecordingAudio`, which only records what it was asked.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class SurpriseAudioPlayer {
public:
    virtual ~SurpriseAudioPlayer() = default;
    // Starts the file at once; false (and silence) when it cannot be opened.
    virtual bool play(const QString& file) = 0;
    virtual void stop() = 0;

    using Maker = std::function<std::unique_ptr<SurpriseAudioPlayer>()>;
    static std::unique_ptr<SurpriseAudioPlayer> make();
    // Replaces the maker (an empty one restores the multimedia layer's).
    static void setMaker(Maker maker);
};

// Records "play FILE" and "stop FILE" in one list shared by every player it made.
class SurpriseRecordingAudio : public SurpriseAudioPlayer {
public:
    bool play(const QString& file) override;
    void stop() override;
    static QStringList& log();
    // Installs the recording maker and clears the log.
    static void install();

private:
    QString m_file;
};
