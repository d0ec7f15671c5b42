#include "TalkScreenshots.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "DialViewController.h"
#include "Manager/Model/OLCallInfo.h"
#include "TalkViewController.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// The demo user's father (Setting/SettingScreenshots.h), by his mobile number.
const QString kPeer = QStringLiteral("13957105678");
constexpr qint64 kToken = 1;

// Lets the screen's next-pass steps (alerts, status bar) run.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

void postStatus(int status, qint64 errorCode = 0)
{
    auto info = std::make_shared<OLCallInfo>();
    info->setCallID(kToken);
    info->setRemoteNumber(kPeer);
    info->setCallStatus(status);
    info->setWithVideo(true);
    OLEventHandler(QLatin1String(OLEventCallStatusChange))
        .invokeInMainThread(OLAsyncResult(QVariant::fromValue(info), errorCode == 0,
                                          errorCode ? OLMakeError(errorCode, QString(), QString()) : OLError()));
    settle();
}

} // namespace

int OLRenderTalkScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    TalkCallOperations ops;
    ops.makeCall = [](const QString&, bool, OLError*) { return kToken; };
    ops.answerCall = [] {};
    ops.hangup = [] {};
    TalkViewController::overrideCallOperations(ops);
    auto* host = new UIViewController;
    window.setRootViewController(host);
    // Alerts show over the key window: this one, whatever the scenes before made key.
    window.makeKeyAndVisible();
    int count = 0;
    const auto shot = [&](const QString& name, const std::function<void(TalkViewController*)>& steps) {
        auto* talk = new TalkViewController;
        host->presentViewController(talk, false);
        steps(talk);
        settle();
        count += save(&window, name);
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(TalkViewController::kClosedBySelf, false);
        if (host->presentedViewController())
            host->dismissViewControllerAnimated(false);
        settle();
    };
    shot(QStringLiteral("Talk_callingVoice"), [](TalkViewController* t) { t->asyncMakeCall(kPeer, false); });
    shot(QStringLiteral("Talk_incomingVideo"), [](TalkViewController* t) {
        auto info = std::make_shared<OLCallInfo>();
        info->setCallID(kToken);
        info->setWithVideo(true);
        info->setRemoteNumber(kPeer);
        info->setCallStatus(1);
        t->switchToIncomingCallStatus(QVariant::fromValue(info));
    });
    shot(QStringLiteral("Talk_connectedVideo"), [](TalkViewController* t) {
        t->asyncMakeCall(kPeer, true);
        postStatus(4);
    });
    shot(QStringLiteral("Talk_tryAgain"), [](TalkViewController* t) {
        t->asyncMakeCall(kPeer, false);
        postStatus(10, 26000005);
    });
    shot(QStringLiteral("Talk_alertBusy"), [](TalkViewController* t) {
        t->asyncMakeCall(kPeer, false);
        postStatus(13, 26000008);
    });
    TalkViewController::overrideCallOperations({});

    // The dial pad as the tab screen's first tab: its dial button slides out on the tab bar.
    auto* dial = new DialViewController;
    auto* nav = new UINavigationController(dial);
    nav->tabBarItem()->setTitle(QStringLiteral("拨号"));
    auto* conversations = new UIViewController;
    conversations->tabBarItem()->setTitle(QStringLiteral("对话"));
    conversations->tabBarItem()->setImage(UIImage::imageNamed(QStringLiteral("MainTabConversation")));
    auto* tabs = new UITabBarController;
    tabs->setViewControllers({nav, conversations});
    window.setRootViewController(tabs);
    dial->view();
    settle();
    count += save(&window, QStringLiteral("Dial_empty"));
    for (const QChar c : QStringLiteral("139571"))
        dial->numberKeyboard()->button(c == u'0' ? NumberDailKeyboardView::kZeroTag : c.digitValue())
            ->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle();
    count += save(&window, QStringLiteral("Dial_typed"));
    window.setRootViewController(nullptr);
    delete tabs;
    return count;
}
