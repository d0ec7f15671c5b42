#include "TalkScreenshots.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "DialViewController.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLVideoManager.h"
#include "TalkViewController.h"

#include <QDateTime>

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

// The engine operations of the scenes: every call is placed at once, and nothing reaches an engine.
TalkCallOperations sceneOperations()
{
    TalkCallOperations ops;
    ops.makeCall = [](const QString&, bool, OLError*) { return kToken; };
    ops.answerCall = [] {};
    ops.hangup = [] {};
    return ops;
}

// A call screen made with the scenes' operations.
TalkViewController* makeSceneTalk()
{
    TalkViewController::overrideCallOperations(sceneOperations());
    auto* talk = new TalkViewController;
    TalkViewController::overrideCallOperations({});
    return talk;
}

// The peer's first picture, as the engine tells it.
void postRemoteFirstFrame()
{
    auto args = std::make_shared<OLVideoChangeArgs>();
    args->setIsRemote(true);
    OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(args), true));
    settle();
}

UIImageView* addPicture(UIView* parent, const QString& name, const CGRect& frame)
{
    auto* picture = new UIImageView(frame);
    picture->setImage(UIImage::imageNamed(name, frame.size()));
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    picture->setClipsToBounds(true);
    parent->addSubview(picture);
    return picture;
}

// Draws in the video child what the renderer would: the peer's picture over the whole screen once it has come
// and the own picture in its corner, or the own picture alone over the whole screen while a video call rings.
void showVideoStandIn(TalkViewController* talk)
{
    PresentViewController* video = talk->presentVC();
    if (!video || !talk->withVideo())
        return;
    UIView* stage = video->view();
    const CGRect all = stage->bounds();
    if (talk->isConnected() && talk->receivedVideo()) {
        addPicture(stage, QStringLiteral("TalkVideoFamily"), all);
        addPicture(stage, QStringLiteral("TalkVideoSelf"), talk->defaultLocalVideoRectOnConnected());
    } else {
        addPicture(stage, QStringLiteral("TalkVideoSelf"), all);
    }
}

OLConfluencePtr callRecord(qint64 id, const QString& mobile, int type, qint64 minutesAgo)
{
    auto r = std::make_shared<OLConfluence>();
    r->setConfluenceId(id);
    r->setFriendMobile(mobile);
    r->setRecordType(type);
    r->setCreateAt(QDateTime::currentMSecsSinceEpoch() - minutesAgo * 60 * 1000);
    return r;
}

// Calls with the demo user's relatives as the signed-in scenes know them (Setting/SettingScreenshots.cpp): the
// father twice, the living room's television, a missed call of the sister, and a friendship, which is no call.
QList<OLConfluencePtr> familyCallRecords()
{
    return {callRecord(6, kPeer, OLConfluence::TypeOut, 12), callRecord(5, QStringLiteral("60012345678"), OLConfluence::TypeIn, 95),
            callRecord(4, kPeer, OLConfluence::TypeIn, 60 * 20), callRecord(3, QStringLiteral("13957109012"), OLConfluence::TypeMissed, 60 * 26),
            callRecord(2, QStringLiteral("13957107788"), OLConfluence::TypeFriends, 60 * 50)};
}

} // namespace

bool OLShowTalkScene(UIViewController* made, UIWindow& window)
{
    if (qobject_cast<TalkViewController*>(made)) {
        // The screen as the call presenter opens it: presented full screen, then handed the number to call.
        made->deleteLater();
        auto* host = new UIViewController;
        window.setRootViewController(host);
        window.makeKeyAndVisible();
        TalkViewController* talk = makeSceneTalk();
        host->presentViewController(talk, false);
        talk->asyncMakeCall(kPeer, true);
        settle();
        showVideoStandIn(talk);
        return true;
    }
    if (auto* dial = qobject_cast<DialViewController*>(made)) {
        dial->setRecordSource(familyCallRecords);
        window.setRootViewController(new UINavigationController(dial));
        window.makeKeyAndVisible();
        return true;
    }
    return false;
}

int OLRenderTalkScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    TalkViewController::overrideCallOperations(sceneOperations());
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
        showVideoStandIn(talk);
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
        postRemoteFirstFrame();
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
    dial->setRecordSource(familyCallRecords);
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
