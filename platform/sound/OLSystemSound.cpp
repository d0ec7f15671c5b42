/*
 * Resolves sound names to WAV files, plays them through one replaceable player and works out from
 * the WAV header when a sound will have ended. A name is cut to its base, looked up in the sounds
 * folder, and the effect made for it is kept by the Qt player for later use. The completion
 * methods start the sound or alert first and then schedule the callback on UIClock, so the
 * callback follows the computed length and not a report from the playback.
 */
#include "OLSystemSound.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QWidget>
#include <QtDebug>

#include "multimedia/OLMultimedia.h"
#include "uikit/UIClock.h"

namespace {
std::unique_ptr<OLSoundPlayer>& current()
{
    static std::unique_ptr<OLSoundPlayer> p;
    return p;
}
} // namespace

namespace OLSystemSound {

// Makes a player whenever none is held, so setPlayer with null brings back a Qt player on the next
// call. setPlayer destroys the previous player, so don't keep the returned reference across it.
OLSoundPlayer& player()
{
    if (!current()) {
        current() = std::make_unique<OLQtSoundPlayer>();
        // Its sound effects belong to Qt Multimedia, whose sample cache posts to the application as an effect
        // goes: the player goes with the application object, not at process exit after it (the effects' ends
        // would then corrupt the heap).
        static const bool releasedWithTheApplication = (qAddPostRoutine([] { current().reset(); }), true);
        (void)releasedWithTheApplication;
    }
    return *current();
}

void setPlayer(std::unique_ptr<OLSoundPlayer> p) { current() = std::move(p); }

QString soundBaseName(const QString& name)
{
    // Cuts at the first dot: "a.b.caf" gives "a", and ".caf" gives an empty base, which soundFile
    // reports as no file.
    const QString file = QFileInfo(name).fileName();
    const int dot = file.indexOf(u'.');
    return dot < 0 ? file : file.left(dot);
}

QString soundFile(const QString& name)
{
    const QString base = soundBaseName(name);
    if (base.isEmpty())
        return {};
    const QString path = QStringLiteral(OL_SOUNDS_DIR) + u'/' + base + QStringLiteral(".wav");
    return QFileInfo::exists(path) ? path : QString();
}

qint64 soundDurationMs(const QString& name)
{
    QFile file(soundFile(name));
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return 0;
    quint32 byteRate = 0;
    // Walk the chunks: "fmt " gives the byte rate, "data" the length.
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            return 0;
        // Little-endian whatever the host's byte order. The cast to quint8 keeps a byte of 0x80 or
        // more from being sign-extended into the higher bits.
        const auto u32 = [](const QByteArray& b, int at) {
            return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16 |
                   quint32(quint8(b[at + 3])) << 24;
        };
        const quint32 size = u32(chunk, 4);
        if (chunk.startsWith("fmt ")) {
            const QByteArray fmt = file.read(size);
            if (fmt.size() < 16)
                return 0;
            byteRate = u32(fmt, 8);
        } else if (chunk.startsWith("data")) {
            // Widened before the multiplication, as size * 1000 would overflow 32 bits beyond
            // about 4 MB. 176400 bytes at 88200 bytes a second give 2000 ms; data met before any
            // "fmt " chunk gives 0 instead of a division by zero.
            return byteRate ? qint64(size) * 1000 / byteRate : 0;
        } else if (!file.seek(file.pos() + size)) {
            return 0;
        }
    }
    return 0;
}

} // namespace OLSystemSound

quint64 OLSoundPlayer::playSoundWithCompletion(const QString& name, QObject* guard, std::function<void()> finished)
{
    playSound(name);
    // An unknown length is 0 and is raised to 1 ms, which keeps the delay positive.
    return UIClock::schedule(guard, qMax<qint64>(OLSystemSound::soundDurationMs(name), 1), std::move(finished));
}

quint64 OLSoundPlayer::vibrateWithCompletion(QObject* guard, std::function<void()> finished)
{
    vibrate();
    return UIClock::schedule(guard, kVibrateMs, std::move(finished));
}

void OLSoundPlayer::removeCompletion(quint64 id)
{
    if (id)
        UIClock::cancel(id);
}

struct OLQtSoundPlayer::Effects {
    // Null for a sound the multimedia layer could not make.
    QHash<QString, std::shared_ptr<OLSoundEffectPlayback>> byName;
};

OLQtSoundPlayer::OLQtSoundPlayer() : m_effects(std::make_unique<Effects>()) {}
OLQtSoundPlayer::~OLQtSoundPlayer() = default;

void OLQtSoundPlayer::playSound(const QString& name)
{
    const QString base = OLSystemSound::soundBaseName(name);
    auto known = m_effects->byName.find(base);
    if (known == m_effects->byName.end()) {
        const QString file = OLSystemSound::soundFile(base);
        std::shared_ptr<OLSoundEffectPlayback> effect;
        if (file.isEmpty()) {
            qWarning() << "no sound named" << base;
        } else if ((effect = ol::makeSoundEffect())) {
            effect->setSource(QUrl::fromLocalFile(file));
        }
        // A null entry is stored too, so a missing sound is neither looked up nor logged again by
        // this player, even if its file appears later.
        known = m_effects->byName.insert(base, effect);
    }
    if (!*known || !(*known)->hasSource())
        return;
    (*known)->play();
}

void OLQtSoundPlayer::vibrate()
{
    if (QWidget* w = QApplication::activeWindow())
        QApplication::alert(w);
    else if (!QApplication::topLevelWidgets().isEmpty())
        QApplication::alert(QApplication::topLevelWidgets().first());
}
