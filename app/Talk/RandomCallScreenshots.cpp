/*
 * Plays random-call mode through four scenes and saves a picture of each. Fixed operations stand
 * in for the pool and the call engine, and postStatus and the video event feed the controller the
 * way the engine would. Each shot presents a new controller, runs its steps, saves and exits.
 * Waiting is done by running the event loop, so it must be called on the main thread.
 */
#include "RandomCallScreenshots.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLVideoManager.h"
#include "RandomCallViewController.h"

#include <QEventLoop>
#include <QTimer>

namespace {

const QString kPeer = QStringLiteral("80001");
constexpr qint64 kToken = 1;

// Runs the event loop for 50 ms so that queued callbacks and due clock steps are handled before
// the next step.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// The call id equals the one makeCall answers with, and the random flag is set: the controller
// refuses an incoming call without that flag and ignores later statuses under another id.
void postStatus(int status)
{
    auto info = std::make_shared<OLCallInfo>();
    info->setCallID(kToken);
    info->setRemoteNumber(kPeer);
    info->setCallStatus(status);
    info->setWithVideo(true);
    info->setRandomCall(true);
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(info), true));
    settle();
}

// One of the demo people (devserver/fixtures/demo_people.json).
OLBuddyPtr demoPeer()
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(kPeer);
    b->setName(QStringLiteral("周美玲"));
    b->setGender(0);
    b->setBirthYear(QStringLiteral("1990"));
    b->setBirthMonth(QStringLiteral("03"));
    b->setBirthDay(QStringLiteral("14"));
    b->setAreaCode(QStringLiteral("330100"));
    return b;
}

} // namespace

int OLRenderRandomCallScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    const OLBuddyPtr peer = demoPeer();
    RandomCallOperations ops;
    // The pool answers "callee" at once; the peer's call arrives when a shot posts it.
    ops.enterPool = [](int, const OLAsyncCallback& cb, OLError*) {
        cb.invokeInMainThread(OLAsyncResult::success(false));
        return true;
    };
    ops.exitPool = [] {};
    ops.getCandidates = [](int, const OLAsyncCallback&, OLError*) { return true; };
    ops.makeCall = [](const QString&, OLError*) { return kToken; };
    ops.answerCall = [] {};
    ops.hangup = [] {};
    ops.rejectBusy = [](qint64) {};
    ops.findBuddy = [peer](const QString&, bool* created) {
        if (created)
            *created = false;
        // Reported as not newly created, so the controller fills the card at once instead of
        // waiting for fetched details.
        return peer;
    };
    ops.fetchUserDetail = [](const QString&) {};
    ops.ownUserId = [] { return QStringLiteral("70000"); };
    RandomCallViewController::overrideOperations(ops);

    auto* host = new UIViewController;
    window.setRootViewController(host);
    int count = 0;
    // An alert still open after the picture is closed with index 1000, which is neither of its
    // buttons, so it starts no video. exit then ends the call before the next shot presents its
    // controller.
    const auto shot = [&](const QString& name, const std::function<void(RandomCallViewController*)>& steps) {
        auto* rc = new RandomCallViewController;
        host->presentViewController(rc, false);
        settle();
        steps(rc);
        settle();
        count += save(&window, name);
        for (UIAlertView* a : UIAlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(1000, false);
        rc->exit();
        settle();
    };
    shot(QStringLiteral("RandomCall_matching"), [](RandomCallViewController*) {});
    shot(QStringLiteral("RandomCall_connecting"), [](RandomCallViewController*) {
        postStatus(1);
        QEventLoop loop;
        QTimer::singleShot(1200, &loop, &QEventLoop::quit); // the status line and the countdown move on
        loop.exec();
    });
    shot(QStringLiteral("RandomCall_connected"), [](RandomCallViewController*) {
        postStatus(1);
        postStatus(4);
    });
    // The peer's first frame arrives without the user having opened video, which makes the
    // controller show the invitation.
    shot(QStringLiteral("RandomCall_inviteAlert"), [](RandomCallViewController*) {
        postStatus(1);
        postStatus(4);
        auto args = std::make_shared<OLVideoChangeArgs>();
        args->setIsRemote(true);
        OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).invokeInMainThread(OLAsyncResult(QVariant::fromValue(args), true));
        settle();
    });
    // An empty set has no enterPool, so controllers made later use the real managers again.
    RandomCallViewController::overrideOperations({});
    window.setRootViewController(nullptr);
    return count;
}
