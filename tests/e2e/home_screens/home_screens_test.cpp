// The home screen end to end: this test process (A, signed in with a mobile number, the home screen as the root of
// an offscreen window) against real peers through devserver. Two olengine children call A: the first call presents
// the call screen and hides the status bar; a second call while the first is connected is refused busy (486 at
// its caller) and the first screen stays; the first caller's hang-up takes the screen away and brings the status
// bar back. An olcore child (B) writes to A: a person message in the foreground chimes, a message of a group A's
// group list does not hold stays silent; in the background B's message becomes one desktop notice of A's message
// box, and none once A has turned new-message notices off.
#include "engine_recorder.h"
#include "clone_paths.h"
#include "local_core.h"
#include "login_steps.h"
#include "olcore_child.h"
#include "ui_driving.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Common/MsgVoiceManager.h"
#include "Common/OLMessageInfo+UI.h"
#include "Main/FYMainViewController.h"
#include "Main/OLCallPresenter.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLMessageInfo.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Talk/TalkViewController.h"
#include "sound/OLSystemSound.h"

#include <nlohmann/json.hpp>
#include <QDateTime>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

const QString kPassword = QStringLiteral("secret12");
constexpr const char* kSalt = "home screens salt";

QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("138%1").arg(++n * 17 % 100000000, 8, 10, QChar(u'0'));
}

// A signed in with a fresh mobile number through the registration steps, on its own data root.
struct Local {
    oltest::SipDevServer server{kSalt};
    oltest::TempDir root{"ol-home-screens"};
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        if (!oltest::startLocalCore(server, root))
            return;
        ready = oltest::signUpLocal(server, freshMobile(), kPassword);
    }
    static QString userId()
    {
        const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
        return account ? account->userId() : QString();
    }
    static OLAccountSettings* settings() { return OLFactory::GetInstance()->accountManager()->accountSettings(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// An olengine child on an account of its own: it calls A once registered (CALLNOW) or on callA(); "hangup" ends
// its call.
class Caller {
public:
    Caller(const std::string& name, bool callNow) : dir_(local().root.path() + "/" + name)
    {
        std::vector<std::string> args{"--gslb", "127.0.0.1:" + std::to_string(local().server.discoveryPort()), "--user",
                                      "", "--config", dir_ + "/engine.json", "--log", dir_ + "/engine.txt",
                                      "--commands", dir_ + "/cmd", "--timeout", "300"};
        std::filesystem::create_directories(dir_);
        number_ = local().server.createAccount("pw-" + name);
        e2e::writeEngineConfig(dir_ + "/engine.json", kSalt);
        std::ofstream(dir_ + "/cmd").flush();
        args[3] = number_;
        if (callNow)
            args.insert(args.end(), {"--call", Local::userId().toStdString()});
        process_ = std::make_unique<oltest::ChildProcess>(oltest::olengineProgram(), args, dir_ + "/out", dir_ + "/err",
                                                          std::map<std::string, std::string>{{"OLENGINE_PASSWORD", "pw-" + name}});
    }
    void callA() { command("call " + Local::userId().toStdString()); }
    bool waitRegistered() const { return waitText("registered " + number_, 60000); }
    ~Caller() { process_->stop(); }
    const std::string& number() const { return number_; }
    void command(const std::string& line) { std::ofstream(dir_ + "/cmd", std::ios::app) << line << "\n"; }
    oltest::ChildLog log() const { return oltest::ChildLog({dir_ + "/out", dir_ + "/err"}); }
    // Whether a report of the call's STATE (and end REASON, when given) was printed.
    bool waitState(int state, int reason = -1, int ms = 60000) const
    {
        return waitText(" state " + std::to_string(state) + (reason >= 0 ? " reason " + std::to_string(reason) : ""), ms);
    }

private:
    bool waitText(const std::string& text, int ms) const
    {
        return oltest::waitUntil([&] { return oltest::readTextFile(dir_ + "/out").find(text) != std::string::npos; }, ms);
    }
    std::string dir_, number_;
    std::unique_ptr<oltest::ChildProcess> process_;
};

// Records the local notices the application presents while it stands in for the application delegate.
class NoticeRecorder : public UIApplicationDelegate {
public:
    void applicationDidReceiveLocalNotification(UIApplication*, const UILocalNotificationPtr& n) override { notices.append(n); }
    QList<UILocalNotificationPtr> notices;
};

class HomeScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        auto player = std::make_unique<OLRecordingSoundPlayer>();
        sounds = player.get();
        OLSystemSound::setPlayer(std::move(player));
        MsgVoiceManager::getInstance()->enablePlayVoice(true);
        app()->setApplicationState(UIApplicationStateActive);
        app()->setStatusBarHidden(false);
        window = new UIWindow;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        app()->setDelegate(delegate);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
        delegate->showMainStory();
        home = delegate->mainViewController();
        ASSERT_TRUE(home);
        // What reaches A: every received message and every new message-box entry.
        OLEventHandler(QLatin1String(OLEventMessageReceived)).attachBlock([this](const OLNotification& n) {
            if (const OLMessagePtr m = n.object() ? n.object()->result().value<OLMessagePtr>() : nullptr)
                received.append(m);
        }, &owner);
        OLEventHandler(QLatin1String(OLEventMessageInfoNew)).attachBlock([this](const OLNotification& n) {
            if (const OLMessageInfoPtr e = n.object() ? n.object()->result().value<OLMessageInfoPtr>() : nullptr)
                boxEntries.append(e);
        }, &owner);
        // A's own group list, read from the service once A is signed in.
        OLEventHandler(QLatin1String(OLEventGroupListUpdate)).attachBlock([this](const OLNotification&) {
            ++groupListsRead;
        }, &owner);
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        if (home && home->navigationController() && home->navigationController()->presentedViewController())
            home->navigationController()->dismissViewControllerAnimated(false);
        if (OLAccountSettings* s = Local::settings())
            s->setReceiveNewMessageNotice(true);
        app()->setApplicationState(UIApplicationStateActive);
        app()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        OLSystemSound::setPlayer(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static UIApplication* app() { return UIApplication::sharedApplication(); }
    TalkViewController* talkOnScreen() const
    {
        UINavigationController* nav = home ? home->navigationController() : nullptr;
        return nav ? qobject_cast<TalkViewController*>(nav->presentedViewController()) : nullptr;
    }
    bool hasEntry(int type, const QString& friendId) const
    {
        return std::any_of(boxEntries.begin(), boxEntries.end(),
                           [&](const OLMessageInfoPtr& e) { return e->type == type && e->friendId == friendId; });
    }
    qsizetype chimes() const { return sounds->played().count(QStringLiteral("sound msgvoice.caf")); }
    // Waits until A has received a message of ROLE from FROM whose text holds TEXT.
    bool waitReceived(int role, const QString& from, const QString& text) const
    {
        return oltest::waitUntil([&] {
            return std::any_of(received.begin(), received.end(), [&](const OLMessagePtr& m) {
                return m->role() == role && m->fromId() == from && m->content().contains(text);
            });
        }, 60000);
    }

    QObject owner;
    OLRecordingSoundPlayer* sounds = nullptr;
    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    QPointer<FYMainViewController> home;
    QList<OLMessagePtr> received;
    QList<OLMessageInfoPtr> boxEntries;
    int groupListsRead = 0;
};

TEST_F(HomeScreensE2E, ACallPresentsOneScreenASecondCallerIsRefusedBusyAndTheEndGivesTheStatusBarBack)
{
    // The status bar as each incoming call's event leaves it, once the home screen has handled it (the call screen
    // queues showing it again for itself right after).
    QList<QPair<qint64, bool>> incoming;
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).attachBlock([&](const OLNotification& n) {
        const OLCallInfoPtr info = n.object() ? n.object()->result().value<OLCallInfoPtr>() : nullptr;
        if (info && info->callStatus() == 1)
            incoming.append({info->callID(), app()->isStatusBarHidden() && talkOnScreen() != nullptr});
    }, &owner);

    // The second caller is registered beforehand, so that its call comes soon after the first one connects.
    Caller second("second", false);
    ASSERT_TRUE(second.waitRegistered()) << second.log();
    Caller first("first", true);
    ASSERT_TRUE(oltest::waitUntil([this] { return talkOnScreen() != nullptr; }, 60000)) << first.log();
    QPointer<TalkViewController> talk = talkOnScreen();
    EXPECT_EQ(home->talkVC(), talk.data());
    EXPECT_FALSE(talk->isCaller());
    EXPECT_EQ(talk->remoteNumber(), QString::fromStdString(first.number()));
    ASSERT_EQ(incoming.size(), 1);
    EXPECT_TRUE(incoming.first().second) << "the screen is presented with the status bar hidden";

    uitest::tap(talk->btnAccept);
    ASSERT_TRUE(oltest::waitUntil([&] { return talk && talk->isConnected(); }, 60000)) << first.log();
    ASSERT_TRUE(first.waitState(5)) << first.log();

    // A second caller while the first call is connected: refused busy; the first call and its screen stay.
    second.callA();
    EXPECT_TRUE(second.waitState(7, 15)) << "the second caller hears busy (486)\n" << second.log();
    // The busy answer may leave before A's observers hear of the call: wait for the report itself.
    EXPECT_TRUE(oltest::waitUntil([&] { return incoming.size() == 2; })) << "the refused call was reported";
    EXPECT_EQ(talkOnScreen(), talk.data());
    EXPECT_EQ(home->talkVC(), talk.data());
    EXPECT_TRUE(talk->isConnected());
    EXPECT_TRUE(home->callPresenter()->isScreenCallActive());

    // The first caller hangs up while the bar is hidden (as the call screen's controls hide it): the screen goes
    // and the status bar comes back.
    app()->setStatusBarHidden(true);
    first.command("hangup");
    EXPECT_TRUE(first.waitState(7)) << first.log();
    EXPECT_TRUE(oltest::waitUntil([this] { return talkOnScreen() == nullptr; }, 60000));
    EXPECT_TRUE(oltest::waitUntil([] { return !app()->isStatusBarHidden(); }, 10000));
    EXPECT_FALSE(home->callPresenter()->isScreenCallActive());
}

TEST_F(HomeScreensE2E, PersonMessagesChimeGroupMessagesOfUnknownGroupsDoNotAndTheBackgroundGetsOneNotice)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const QString me = Local::userId();

    // In the foreground a person message chimes (sound and attention request as the settings allow).
    b.command("text " + me.toStdString() + " 晚上回家吃饭吗");
    ASSERT_TRUE(waitReceived(1, b.number(), QStringLiteral("晚上回家吃饭吗"))) << b.log();
    EXPECT_TRUE(oltest::waitUntil([this] { return chimes() == 1; }, 30000)) << sounds->played().join(u',').toStdString();

    // A group B opens with A as a member after A's group list was read: not among A's groups, so no chime. The
    // read A makes once signed in must have been answered first: one still under way would bring the group in.
    ASSERT_TRUE(oltest::waitUntil([this] { return groupListsRead > 0; }, 60000)) << "A's group list was never read";
    const std::string groupId = "7" + std::to_string(QDateTime::currentMSecsSinceEpoch() % 100000000);
    local().server.post("/test/groups/seed", {{"groupId", groupId}, {"name", "周末爬山"}, {"members", {b.userId(), me.toStdString()}}});
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    ASSERT_TRUE(groups);
    for (const OLGroupPtr& g : groups->getMyGroupsList())
        ASSERT_NE(g->Id(), QString::fromStdString(groupId)) << "the group must not be among A's groups";
    b.command("grouptext " + groupId + " 明天几点出发");
    ASSERT_TRUE(oltest::waitUntil([&] {
        return std::any_of(received.begin(), received.end(), [&](const OLMessagePtr& m) {
            return m->role() == 2 && m->content().contains(QStringLiteral("明天几点出发"));
        });
    }, 60000)) << b.log();
    oltest::drainEvents();
    EXPECT_EQ(chimes(), 1) << sounds->played().join(u',').toStdString();
    // The group's message-box entry has come as well: every entry after this point is new.
    ASSERT_TRUE(oltest::waitUntil([&] { return hasEntry(625, QString::fromStdString(groupId)); }, 60000)) << b.log();

    // In the background B's message reaches A's message box and becomes one desktop notice.
    NoticeRecorder recorder;
    app()->setDelegate(&recorder);
    app()->setApplicationState(UIApplicationStateBackground);
    const qsizetype entriesBefore = boxEntries.size();
    b.command("text " + me.toStdString() + " 到家了吗");
    ASSERT_TRUE(waitReceived(1, b.number(), QStringLiteral("到家了吗"))) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return boxEntries.size() > entriesBefore && !recorder.notices.isEmpty(); }, 60000)) << b.log();
    oltest::drainEvents();
    ASSERT_EQ(recorder.notices.size(), 1);
    const UILocalNotificationPtr n = recorder.notices.first();
    EXPECT_EQ(n->alertAction, "消息通知");
    EXPECT_TRUE(n->alertBody.endsWith(QStringLiteral("到家了吗"))) << n->alertBody.toStdString();
    EXPECT_TRUE(n->alertBody.contains(QStringLiteral("[来自本地人]"))) << "B is no relative of A: " << n->alertBody.toStdString();
    EXPECT_EQ(n->soundName, "msgvoice.caf");
    EXPECT_EQ(n->userInfo.value("type").toInt(), 655);
    EXPECT_EQ(n->userInfo.value("id").toString(), b.number());
    EXPECT_EQ(chimes(), 1) << "no chime in the background";

    // With new-message notices off, the next entry presents nothing.
    Local::settings()->setReceiveNewMessageNotice(false);
    const qsizetype entriesOff = boxEntries.size();
    b.command("text " + me.toStdString() + " 早点睡");
    ASSERT_TRUE(oltest::waitUntil([&] { return boxEntries.size() > entriesOff; }, 60000)) << b.log();
    oltest::drainEvents();
    EXPECT_EQ(recorder.notices.size(), 1);
    app()->setDelegate(delegate);
}

} // namespace
