/*
 * Runs a screen's two contest actions behind the login prompt and uploads what the composer hands
 * back through publish. The screen is held weakly throughout, since login and upload finish later,
 * when it may be gone.
 */
#include "ContestPublisher.h"

#include "BabyShow/MyBaby/ContestPublish.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UIKit.h"

namespace {
const QString kLoginTitle = QStringLiteral("登录后就可以上传图片到你的宝宝秀啦~");
const QString kLoginIcon = QStringLiteral("login_icon_share");
} // namespace

// The screen is the QObject parent and so owns this object.
ContestPublisher::ContestPublisher(UIViewController* screen) : QObject(screen), m_screen(screen) {}

void ContestPublisher::showOwnEntries()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_screen)
        return;
    QPointer<UIViewController> screen = m_screen;
    // The callback captures its own weak pointer rather than this object, so it depends on the
    // screen alone.
    app->tryLogin(screen, kLoginTitle, kLoginIcon, [screen] {
        if (screen)
            ContestPublish::showOwnEntries(screen);
    });
}

void ContestPublisher::startPublish()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app || !m_screen)
        return;
    QPointer<UIViewController> screen = m_screen;
    // The composer receives this object as its delegate, so after login both it and the screen
    // must still exist.
    QPointer<ContestPublisher> self(this);
    app->tryLogin(screen, kLoginTitle, kLoginIcon, [screen, self] {
        if (screen && self)
            ContestPublish::openComposer(screen, QStringLiteral("我的萌宝宣言"), self);
    });
}

void ContestPublisher::publish(int kind, const ShareTextDataObject* data)
{
    // The finished upload's toast, then the own entries, only while the screen is still shown.
    QPointer<UIViewController> screen = m_screen;
    ContestPublish::upload(m_screen, 4, kind, data, [screen] {
        ContestPublish::showPublished(screen);
        ContestPublish::showOwnEntries(screen);
    });
}
