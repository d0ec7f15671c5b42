#pragma once
// The application's short sounds and the device's "vibration". A sound is named as the resources name it
// ("msgvoice", or "msgvoice.caf": the type is ignored) and played from resources/sounds/<name>.wav; vibration is
// the window's attention request (QApplication::alert), the desktop's way to draw the eye. The player in use can
// be replaced (tests install OLRecordingSoundPlayer, which only records what was asked).
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class OLSoundPlayer {
public:
    virtual ~OLSoundPlayer() = default;
    virtual void playSound(const QString& name) = 0;
    virtual void vibrate() = 0;

    // Plays and calls FINISHED on the main thread once the sound has ended (after the file's length on the
    // layer's clock, so a fake clock drives it in tests), unless GUARD has gone or the completion was removed.
    // A missing sound completes at once on the next pass. Returns the completion's id for removeCompletion.
    quint64 playSoundWithCompletion(const QString& name, QObject* guard, std::function<void()> finished);
    // Vibrates; the completion follows the pulse (kVibrateMs).
    quint64 vibrateWithCompletion(QObject* guard, std::function<void()> finished);
    static void removeCompletion(quint64 id);
    static constexpr qint64 kVibrateMs = 400;
};

// Plays through QSoundEffect; a sound that is missing or cannot be decoded is logged once and stays silent.
class OLQtSoundPlayer : public OLSoundPlayer {
public:
    OLQtSoundPlayer();
    ~OLQtSoundPlayer() override;
    void playSound(const QString& name) override;
    void vibrate() override;

private:
    struct Effects;
    std::unique_ptr<Effects> m_effects;
};

// Records "sound NAME" and "vibrate", in order.
class OLRecordingSoundPlayer : public OLSoundPlayer {
public:
    void playSound(const QString& name) override { m_played.append(QStringLiteral("sound ") + name); }
    void vibrate() override { m_played.append(QStringLiteral("vibrate")); }
    QStringList played() const { return m_played; }
    void clear() { m_played.clear(); }

private:
    QStringList m_played;
};

namespace OLSystemSound {
// The player every sound goes through (a Qt player until another is set). Main thread.
OLSoundPlayer& player();
void setPlayer(std::unique_ptr<OLSoundPlayer> player);
// The sound's base name: the folder and type of "msgvoice.caf" are dropped.
QString soundBaseName(const QString& name);
// The file a sound plays from (empty when there is none).
QString soundFile(const QString& name);
// The length of a sound's WAV file in milliseconds (0 when it is missing or not a PCM WAV).
qint64 soundDurationMs(const QString& name);
} // namespace OLSystemSound
