#include "OLSystemSound.h"

#include <QApplication>
#include <QFileInfo>
#include <QHash>
#include <QSoundEffect>
#include <QUrl>
#include <QWidget>
#include <QtDebug>

namespace {
std::unique_ptr<OLSoundPlayer>& current()
{
    static std::unique_ptr<OLSoundPlayer> p;
    return p;
}
} // namespace

namespace OLSystemSound {

OLSoundPlayer& player()
{
    if (!current())
        current() = std::make_unique<OLQtSoundPlayer>();
    return *current();
}

void setPlayer(std::unique_ptr<OLSoundPlayer> p) { current() = std::move(p); }

QString soundBaseName(const QString& name)
{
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

} // namespace OLSystemSound

struct OLQtSoundPlayer::Effects {
    QHash<QString, QSoundEffect*> byName;
    ~Effects() { qDeleteAll(byName); }
};

OLQtSoundPlayer::OLQtSoundPlayer() : m_effects(std::make_unique<Effects>()) {}
OLQtSoundPlayer::~OLQtSoundPlayer() = default;

void OLQtSoundPlayer::playSound(const QString& name)
{
    const QString base = OLSystemSound::soundBaseName(name);
    QSoundEffect*& effect = m_effects->byName[base];
    if (!effect) {
        const QString file = OLSystemSound::soundFile(base);
        effect = new QSoundEffect;
        if (file.isEmpty())
            qWarning() << "no sound named" << base;
        else
            effect->setSource(QUrl::fromLocalFile(file));
    }
    if (effect->source().isEmpty())
        return;
    effect->play();
}

void OLQtSoundPlayer::vibrate()
{
    if (QWidget* w = QApplication::activeWindow())
        QApplication::alert(w);
    else if (!QApplication::topLevelWidgets().isEmpty())
        QApplication::alert(QApplication::topLevelWidgets().first());
}
