// The call screens end to end: this test process (A, the tab screen on an offscreen window) and an olcore child
// (B), both signed in with a mobile number at devserver. A types B's mobile on the dial pad and dials; B answers;
// A's call screen shows talk time from the connection; A hangs up and the screen goes, and A's dial pad lists B
// first among the recent calls. B calls A's mobile: A's
// window shows the incoming screen with the ring looping; A accepts; B hangs up and A's screen goes. A number
// without an account is offline ("对方不在线" with try-again); B refusing gives the redial alert. Random calls: A's
// random-call screen and B as the other pool member, each side in both roles; the caller dials, the callee
// answers (A after 5 s), open video hands A's call to the call screen, a skip moves on, and B's ordinary call to
// A while A waits in random mode is refused as busy.
#include "olcore_child.h"
#include "clone_paths.h"
#include "local_core.h"
#include "login_steps.h"
#include "ui_driving.h"

#include "Main/MainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Talk/DialViewController.h"
#include "Talk/RandomCallViewController.h"
#include "Talk/TalkViewController.h"
#include "sound/OLSystemSound.h"
#include "Media/OLVideoDevices.h"
#include "video_standins.h"
#include "Common/UILabelEx.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <gtest/gtest.h>

#include "qstring_print.h"
inline void PrintTo(const QRectF& r, std::ostream* os) { *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height(); }

namespace {

const QString kPassword = QStringLiteral("secret12");

QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("139%1").arg(++n * 13 % 100000000, 8, 10, QChar(u'0'));
}

struct Local {
    oltest::SipDevServer server{"call screens salt"};
    oltest::TempDir root{"ol-call-screens"};
    QString mobile, remoteMobile;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        if (!oltest::startLocalCore(server, root))
            return;
        // B's account first (signed out again at once), then A's, which stays signed in.
        remoteMobile = freshMobile();
        mobile = freshMobile();
        ready = signUp(remoteMobile) && signOut() && signUp(mobile);
    }
    static OLLoginManager* login() { return OLFactory::GetInstance()->loginManager(); }
    static bool waitStatus(OLLoginStatus status)
    {
        return oltest::waitUntil([status] { return login()->currentLoginStatus() == status; }, 30000);
    }
    bool signUp(const QString& number)
    {
        return oltest::registerThroughSteps(login(), number, kPassword, [this](const QString& m) {
                   return QString::fromStdString(server.get("/test/sms?mobile=" + m.toStdString()).value("code", ""));
               }) && waitStatus(OLLoginStatus::LoggedIn);
    }
    static bool signOut()
    {
        login()->asyncLogout(nullptr);
        return waitStatus(OLLoginStatus::LoggedOut);
    }
};

Local& local() { return oltest::suiteLocal<Local>(); }

struct Remote : oltest::OlcoreChild {
    Remote()
        : OlcoreChild(folder(), local().server, {"--passport", local().remoteMobile.toStdString()},
                      {{"OLCORE_PASSWORD", kPassword.toStdString()}})
    {
    }
    static std::string folder()
    {
        const std::string dir = local().root.path() + "/b";
        std::error_code ec;
        std::filesystem::remove(dir + "/out", ec);
        return dir;
    }
    // The call id of the first report of STATUS printed after FROM.
    std::string waitStatus(int status, std::size_t from, int ms = 20000)
    {
        const auto groups = waitLine("callstatus (-?\\d+) " + std::to_string(status) + " ", ms, from);
        return groups.size() > 1 ? groups[1] : std::string();
    }
};

class CallScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        OLRegisterStoryboards();
        auto player = std::make_unique<OLRecordingSoundPlayer>();
        sounds = player.get();
        OLSystemSound::setPlayer(std::move(player));
        UIApplication::sharedApplication()->setApplicationState(UIApplicationStateActive);
        // The local side's sign-in notices may still be queued: they go out now, before the delegate listens. A
        // late "logged in" would make it put the home story in place of the tab screen this test shows.
        QCoreApplication::sendPostedEvents();
        window = new UIWindow;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
        tabs = qobject_cast<MainViewController*>(delegate->mainStory()->instantiateViewControllerWithIdentifier("MainTab"));
        ASSERT_TRUE(tabs);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        remote = std::make_unique<Remote>();
        ASSERT_FALSE(remote->userId().empty()) << remote->log();
    }
    void TearDown() override
    {
        remote.reset();
        uitest::dismissAlerts();
        if (tabs && tabs->presentedViewController())
            tabs->dismissViewControllerAnimated(false);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        OLSystemSound::setPlayer(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    DialViewController* dialPad()
    {
        tabs->setSelectedIndex(MainViewController::kDialTab);
        auto* nav = qobject_cast<UINavigationController*>(tabs->selectedViewController());
        auto* dial = nav ? qobject_cast<DialViewController*>(nav->topViewController()) : nullptr;
        if (dial)
            dial->view();
        return dial;
    }
    // Types NUMBER on the key pad and taps the dial button; the call screen that comes up.
    TalkViewController* dial(const QString& number)
    {
        DialViewController* pad = dialPad();
        if (!pad)
            return nullptr;
        pad->numberKeyboard()->clear();
        for (const QChar c : number)
            uitest::tap(pad->numberKeyboard()->button(c == u'0' ? NumberDailKeyboardView::kZeroTag : c.digitValue()));
        EXPECT_EQ(pad->numberKeyboard()->value(), number);
        EXPECT_FALSE(pad->dialButton()->isHidden());
        // The call button slides open from a sliver; a person taps it once it is open.
        EXPECT_TRUE(oltest::waitUntil([pad] { return pad->dialButton()->QWidget::width() >= 160; }, 5000));
        uitest::tap(pad->dialButton());
        return talkOnScreen();
    }
    TalkViewController* talkOnScreen() const { return qobject_cast<TalkViewController*>(tabs->presentedViewController()); }
    bool waitScreenGone() const
    {
        return oltest::waitUntil([this] { return tabs->presentedViewController() == nullptr; }, 20000);
    }

    OLRecordingSoundPlayer* sounds = nullptr;
    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    QPointer<MainViewController> tabs;
    std::unique_ptr<Remote> remote;
};

TEST_F(CallScreensE2E, DialPadCallIsAnsweredTalksAndEndsOnBothSides)
{
    const std::size_t from = remote->out().size();
    QPointer<TalkViewController> talk = dial(local().remoteMobile);
    ASSERT_TRUE(talk);
    EXPECT_TRUE(talk->isCaller());
    EXPECT_TRUE(talk->withVideo()) << "the dial pad always places video calls";
    EXPECT_EQ(talk->lblInfo->text(), "正在拨号...");

    const std::string id = remote->waitStatus(1, from);
    ASSERT_FALSE(id.empty()) << remote->log();
    remote->command("answer");
    ASSERT_TRUE(oltest::waitUntil([&] { return talk && talk->isConnected(); }, 20000));
    EXPECT_FALSE(talk->viewTime->isHidden());
    EXPECT_TRUE(talk->viewTopInfo->isHidden());
    EXPECT_TRUE(talk->btnMute->isEnabled());
    EXPECT_TRUE(oltest::waitUntil([&] { return talk && talk->lblTalkTime->text() == "00:01"; }, 5000))
        << "talk time counts from the connection";
    EXPECT_FALSE(remote->waitStatus(4, from).empty());

    uitest::tap(talk->btnHangup);
    EXPECT_TRUE(waitScreenGone());
    EXPECT_FALSE(remote->waitStatus(5, from).empty()) << "the peer's call ends too";

    // The service files the call in both conversations; with the number cleared, the dial pad's list leads with B.
    DialViewController* pad = dialPad();
    ASSERT_TRUE(pad);
    pad->numberKeyboard()->clear();
    pad->keyboardViewValueUpdate(pad->numberKeyboard());
    const QString peer = QString::fromStdString(remote->userId());
    ASSERT_TRUE(oltest::waitUntil([&] {
        const QList<OLBuddyPtr> recent = pad->tableList();
        return !recent.isEmpty() && recent.first() && recent.first()->friendId() == peer;
    }, 20000)) << "the call is a recent call";
    pad->tableView()->layoutTreeIfNeeded();
    auto* row = qobject_cast<DialViewCell*>(pad->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(row) << "the first row is on screen";
    EXPECT_EQ(row->buddy()->friendId(), peer);
}

TEST_F(CallScreensE2E, IncomingCallRingsIsAcceptedAndEndsWhenThePeerHangsUp)
{
    const std::size_t from = remote->out().size();
    remote->command("call " + local().mobile.toStdString() + " video");
    ASSERT_TRUE(oltest::waitUntil([this] { return talkOnScreen() != nullptr; }, 20000)) << remote->log();
    QPointer<TalkViewController> talk = talkOnScreen();
    EXPECT_FALSE(talk->isCaller());
    EXPECT_EQ(talk->remoteNumber(), remote->number());
    EXPECT_EQ(talk->lblInfo->text(), "邀请您进行视频通话...");
    EXPECT_FALSE(talk->viewIncomingCall->isHidden());
    // The ring loops: a second ring follows the first one's end.
    EXPECT_TRUE(oltest::waitUntil([this] { return sounds->played().count("sound ringing1.caf") >= 2; }, 5000))
        << sounds->played().join(u',').toStdString();

    uitest::tap(talk->btnAccept);
    ASSERT_TRUE(oltest::waitUntil([&] { return talk && talk->isConnected(); }, 20000));
    EXPECT_FALSE(remote->waitStatus(4, from).empty()) << remote->log();
    const qsizetype rings = sounds->played().count("sound ringing1.caf");
    remote->command("hangup");
    EXPECT_TRUE(waitScreenGone());
    EXPECT_EQ(sounds->played().count("sound ringing1.caf"), rings) << "no ring after the answer";
}

TEST_F(CallScreensE2E, OfflineNumberOffersTryAgainAndARefusalTheRedialAlert)
{
    // Nobody holds this number: "not online".
    QPointer<TalkViewController> talk = dial(QStringLiteral("13000000001"));
    ASSERT_TRUE(talk);
    ASSERT_TRUE(oltest::waitUntil([&] { return talk && !talk->viewRetry->isHidden(); }, 20000));
    EXPECT_EQ(talk->bottomInfo()->text(), "对方不在线");
    EXPECT_EQ(talk->lblInfo->text(), "呼叫失败");
    EXPECT_TRUE(talk->btnDial->isHidden() == talk->dialNumber().isEmpty());
    uitest::tap(talk->btnReturn);
    EXPECT_TRUE(waitScreenGone());

    // B turns the call down while it rings.
    const std::size_t from = remote->out().size();
    talk = dial(local().remoteMobile);
    ASSERT_TRUE(talk);
    ASSERT_FALSE(remote->waitStatus(1, from).empty()) << remote->log();
    remote->command("hangup");
    ASSERT_TRUE(oltest::waitUntil([&] { return talk && talk->currentAlert(); }, 20000));
    EXPECT_EQ(talk->currentAlert()->message(), "您拨打的用户正忙，请稍候再拨");
    EXPECT_EQ(talk->currentAlert()->shownButtonTitles(), QStringList({"重拨", "返回"}));
    talk->currentAlert()->tapButtonAtIndex(1);
    EXPECT_TRUE(waitScreenGone());
}

// The window resized during a connected video call: the renderer is given the new rectangles, the peer's picture
// over the whole call screen and A's own in its corner above the call bar, both inside the video view.
TEST_F(CallScreensE2E, AWindowResizedDuringAVideoCallKeepsBothPicturesInsideTheVideoView)
{
    auto renderer = std::make_shared<oltest::RecordingVideoPresent>();
    OLVideoDevices::install({}, [renderer] { return renderer; });
    QPointer<QWidget> video;
    OLVideoDevices::installViewMaker([&video](QObject* parent) -> QObject* {
        video = new QWidget(qobject_cast<QWidget*>(parent));
        return video;
    });
    const std::size_t from = remote->out().size();
    QPointer<TalkViewController> talk = dial(local().remoteMobile);
    ASSERT_TRUE(talk);
    ASSERT_FALSE(remote->waitStatus(1, from).empty()) << remote->log();
    remote->command("answer");
    ASSERT_TRUE(oltest::waitUntil([&] { return talk && talk->isConnected(); }, 20000));
    ASSERT_TRUE(video);

    for (const QSize size : {QSize(320, 480), QSize(414, 896), QSize(375, 667)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        ASSERT_TRUE(oltest::waitUntil([&] { return video && video->size() == talk->view()->QWidget::size(); }, 5000));
        oltest::drainEvents();
        const QRectF shown(QPointF(0, 0), QSizeF(video->size()));
        const auto [own, peer] = renderer->rects();
        EXPECT_EQ(peer, shown) << "the peer's picture covers the video view";
        EXPECT_TRUE(shown.contains(own)) << "the own picture inside the video view";
        const CGRect bar = talk->viewCallBar->frame();
        EXPECT_LE(own.bottom(), bar.y()) << "the own picture above the call bar";
        EXPECT_GE(own.bottom(), bar.y() - 20) << "the own picture just above the call bar";
        EXPECT_EQ(bar.y() + bar.height(), shown.height()) << "the call bar at the foot";
    }

    uitest::tap(talk->btnHangup);
    EXPECT_TRUE(waitScreenGone());
    OLVideoDevices::installViewMaker({});
    OLVideoDevices::install({}, {});
}

// The random-call screen of the tab screen once A has entered the mode.
RandomCallViewController* startRandomMode(MainViewController* tabs)
{
    tabs->startRandomCall();
    return qobject_cast<RandomCallViewController*>(tabs->randomCallVC());
}

QString ownUserId()
{
    const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
    return account ? account->userId() : QString();
}

TEST_F(CallScreensE2E, RandomCallerDialsThePoolsCalleeAndOpensVideo)
{
    // A joins first (a caller), B second (a callee).
    QPointer<RandomCallViewController> rc = startRandomMode(tabs);
    ASSERT_TRUE(rc);
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->registeredSucs(); }, 20000));
    EXPECT_TRUE(rc->isCaller());
    const std::size_t from = remote->out().size();
    remote->command("pool enter 600");
    ASSERT_TRUE(remote->waitOut("pool enter 0\n")) << remote->log();

    // A's candidate check finds B (never A itself) and dials; B answers.
    const std::string id = remote->waitStatus(1, from, 30000);
    ASSERT_FALSE(id.empty()) << remote->log();
    EXPECT_EQ(rc->remoteNumber(), remote->number());
    EXPECT_TRUE(rc->lblDebugInfo->text().endsWith(remote->number())) << rc->lblDebugInfo->text().toStdString();
    remote->command("answer");
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->isConnected(); }, 20000));
    EXPECT_EQ(rc->lblInfo->text(), "已经连接");
    EXPECT_TRUE(rc->btnOpenVideo->isEnabled());
    EXPECT_FALSE(remote->waitStatus(4, from).empty());

    // Open video: the call screen takes the running call over as the inviting side.
    uitest::tap(rc->btnOpenVideo);
    QPointer<TalkViewController> talk = qobject_cast<TalkViewController*>(rc->talkScreen());
    ASSERT_TRUE(talk);
    EXPECT_EQ(rc->presentedViewController(), talk.data());
    EXPECT_EQ(talk->callID(), rc->callID());
    EXPECT_TRUE(talk->isConnected());
    EXPECT_EQ(talk->lblLoadingTip->text(), "正在邀请对方打开视频");

    // B moves on: the call screen goes, the random screen stays and A rejoins the pool.
    remote->command("hangup");
    ASSERT_TRUE(oltest::waitUntil([&] { return !talk; }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->matchingStatus() && rc->registeredSucs(); }, 20000));
    EXPECT_EQ(rc->lastTip(), "对方换人");
    EXPECT_EQ(tabs->presentedViewController(), rc.data());
    uitest::tap(rc->btnExit);
    EXPECT_TRUE(waitScreenGone());
}

TEST_F(CallScreensE2E, RandomCalleeAnswersAfterFiveSecondsSkipsAndRefusesOtherCallsBusy)
{
    // B joins first (a caller), A second (a callee).
    const std::size_t from = remote->out().size();
    remote->command("pool enter 600");
    ASSERT_TRUE(remote->waitOut("pool enter 1\n")) << remote->log();
    QPointer<RandomCallViewController> rc = startRandomMode(tabs);
    ASSERT_TRUE(rc);
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->registeredSucs(); }, 20000));
    EXPECT_FALSE(rc->isCaller());

    // An ordinary call (a relative's) while A waits in the mode is refused busy.
    remote->command("call " + local().mobile.toStdString() + " video");
    EXPECT_FALSE(remote->waitStatus(13, from).empty()) << remote->log();
    EXPECT_EQ(rc->callID(), -1);
    EXPECT_TRUE(rc->matchingStatus());
    EXPECT_EQ(tabs->presentedViewController(), rc.data()) << "no call screen comes up";

    // B's random call: A answers it 5 s after it arrives.
    const std::size_t before = remote->out().size();
    remote->command("call " + ownUserId().toStdString() + " video random");
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->callID() != -1; }, 20000)) << remote->log();
    const qint64 arrived = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(rc->lblDebugInfo->text(), "来电，延时5秒应答: " + remote->number());
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->isConnected(); }, 20000)) << remote->log();
    EXPECT_GE(QDateTime::currentMSecsSinceEpoch() - arrived, 4500);
    EXPECT_FALSE(remote->waitStatus(4, before).empty());

    // A skips: B's call ends, A waits again and rejoins the pool.
    uitest::tap(rc->btnHangupFront);
    EXPECT_FALSE(remote->waitStatus(5, before).empty()) << remote->log();
    EXPECT_TRUE(rc->matchingStatus());
    EXPECT_EQ(rc->callID(), -1);
    ASSERT_TRUE(oltest::waitUntil([&] { return rc->registeredSucs(); }, 20000));
    uitest::tap(rc->btnExit);
    EXPECT_TRUE(waitScreenGone());
}

} // namespace
