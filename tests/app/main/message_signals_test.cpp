// What reaches the user of a message outside the chat screens: the message-box texts (name, content, notice line),
// the new-message chime and attention request through the sound layer, and the home screen's part: a chime for a
// person message in the foreground and for a group message of an own open group, a local notice for a message-box
// entry and for a feed comment that just arrived, both in the background; the tab screen's chime, silent only for
// the conversation on screen while the application is active.
#include "main_fixture.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Common/MsgVoiceManager.h"
#include "Common/OLMessageInfo+UI.h"
#include "Chat/ChatViewController.h"
#include "Main/FYMainViewController.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLGroup.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLMessageManager.h"
#include "sound/OLSystemSound.h"

#include <QFileInfo>

#include "qstring_print.h"


namespace {

// Builds the entry the tests start from: sender id 10086, sender name 李娟. Both values come back in
// expected texts below, in the name fallbacks and in the notice's "id", so changing one here means
// changing those too.
OLMessageInfo entry(int type)
{
    OLMessageInfo e;
    e.type = type;
    e.friendId = QStringLiteral("10086");
    e.friendName = QStringLiteral("李娟");
    return e;
}

// Sets the type and content and leaves the role and the two ids alone; callers that post the
// message as an event set those themselves.
OLMessagePtr chat(int type, const QString& content = {})
{
    auto m = std::make_shared<OLMessage>();
    m->setType(type);
    m->setContent(content);
    return m;
}

// The sender and group names are fixed because the expected texts are put together from them: type
// 1 with "晚上吃饺子" must read "王芳:晚上吃饺子" under the name 王家大院.
OLGroupMessageInfoPtr group(int type, const QString& content = {})
{
    auto g = std::make_shared<OLGroupMessageInfo>();
    g->type = type;
    g->fromUserName = QStringLiteral("王芳");
    g->toGroupName = QStringLiteral("王家大院");
    g->content = content;
    return g;
}

// A plain TEST without the screen fixture: the texts are worked out from the entry alone, so no
// server, window or signed-in account is needed.
TEST(MessageInfoTexts, NameAndContentByEntryType)
{
    struct Case {
        const char* name;
        // Receives an entry of type 0 and turns it into the case, so each setter has to assign the
        // type as well as the fields that matter to it.
        std::function<void(OLMessageInfo&)> set;
        QString expectedName;
        QString expectedContent;
    };
    const QList<Case> cases = {
        {"600 request", [](OLMessageInfo& e) { e.type = 600; }, "李娟", "我想添加你为亲友"},
        {"600 confirmed own request", [](OLMessageInfo& e) { e.type = 600; e.relationType = 1; e.isSelfRequestRelation = true; },
         "李娟", "确认了和你的亲友关系"},
        {"601 alias before name", [](OLMessageInfo& e) { e.type = 601; e.friendAliasName = "小娟"; e.content = "生日快乐"; },
         "小娟", "生日快乐"},
        {"603 missed voice call", [](OLMessageInfo& e) { e.type = 603; }, "李娟", "未接语音通话"},
        {"606 from a television without a name", [](OLMessageInfo& e) { e.type = 606; e.friendName.clear(); }, "来自电视：10086",
         "向您催照片"},
        {"604 no name at all", [](OLMessageInfo& e) { e.type = 604; e.friendName.clear(); }, "10086", "给你留言了"},
        {"608 custom relation", [](OLMessageInfo& e) { e.type = 608; e.customRelation = "表姐"; }, "李娟", "想确认你是他的表姐"},
        {"608 confirmed", [](OLMessageInfo& e) { e.type = 608; e.relConfirm = true; e.isSelfRequestRelation = true; }, "李娟",
         "确认了和你的亲友关系"},
        {"609 reward", [](OLMessageInfo& e) { e.type = 609; }, "李娟", "我加入了托维玛，帮你获得了10个积分"},
        {"620 join request", [](OLMessageInfo& e) { e.type = 620; e.message = group(1); }, "王家大院", "王芳申请加入群"},
        {"625 group text", [](OLMessageInfo& e) { e.type = 625; e.message = group(1, "晚上吃饺子"); }, "王家大院", "王芳:晚上吃饺子"},
        {"625 group voice", [](OLMessageInfo& e) { e.type = 625; e.message = group(4); }, "王家大院", "王芳:[语音留言]"},
        {"625 group forward", [](OLMessageInfo& e) { e.type = 625; e.message = group(32); }, "王家大院", "王芳发来一条消息"},
        {"625 group status text", [](OLMessageInfo& e) { e.type = 625; e.message = group(0, "群名已修改"); }, "王家大院", "群名已修改"},
        {"625 unknown group type", [](OLMessageInfo& e) { e.type = 625; e.message = group(7); }, "王家大院", ""},
        {"625 group sticker", [](OLMessageInfo& e) { e.type = 625; e.message = group(14); }, "王家大院", "王芳发来一条消息"},
        {"625 group text in markup", [](OLMessageInfo& e) { e.type = 625; e.message = group(1, "<font>开饭了</font>"); }, "王家大院",
         "王芳:开饭了"},
        {"625 chat record without the group's name: the entry's",
         [](OLMessageInfo& e) { e.type = 625; e.message = group(1, "好"); e.message->toGroupName.clear(); e.friendName = "张家亲友群"; },
         "张家亲友群", "王芳:好"},
        {"625 no group name anywhere", [](OLMessageInfo& e) {
             // Both sources of a group name are emptied here, which leaves the fixed "群聊". The
             // case before empties just the message's group name and so falls back to the entry's
             // friendName.
             e.type = 625; e.message = group(1, "好"); e.message->toGroupName.clear(); e.friendName.clear();
         }, "群聊", "王芳:好"},
        {"630 audit passed", [](OLMessageInfo& e) {
             // entry() does not fill statusInfo, so the case creates it before setting a status on
             // it.
             e.type = 630;
             e.statusInfo = std::make_shared<OLGroupStatusMessageInfo>();
             e.statusInfo->setFromUserStatus(1);
         }, "李娟", "您创建的群已经审核通过"},
        {"630 unknown status", [](OLMessageInfo& e) {
             // Status 3 has no wording of its own: the name is still given while the content stays
             // empty, unlike status 1 above.
             e.type = 630;
             e.statusInfo = std::make_shared<OLGroupStatusMessageInfo>();
             e.statusInfo->setFromUserStatus(3);
         }, "李娟", ""},
        {"655 stranger text, mask name", [](OLMessageInfo& e) { e.type = 655; e.maskName = "路人甲"; e.chatMessage = chat(1, "你好"); },
         "路人甲[来自本地人]", "你好"},
        {"655 text in markup", [](OLMessageInfo& e) { e.type = 655; e.chatMessage = chat(1, "<font>晚上视频吗？:/太阳</font>"); },
         "李娟[来自本地人]", "晚上视频吗？:/太阳"},
        {"655 stranger picture", [](OLMessageInfo& e) { e.type = 655; e.chatMessage = chat(2); }, "李娟[来自本地人]", "[图片]"},
        {"655 missed video call", [](OLMessageInfo& e) { e.type = 655; e.chatMessage = chat(53); }, "李娟[来自本地人]", "[未接视频通话]"},
        {"655 other chat type", [](OLMessageInfo& e) { e.type = 655; e.chatMessage = chat(7); }, "李娟[来自本地人]", "发来一条消息"},
    };
    for (const Case& c : cases) {
        // A new entry for every case, so an alias, a cleared name or an attached message cannot
        // carry over into the next one.
        OLMessageInfo e = entry(0);
        c.set(e);
        EXPECT_EQ(OLMessageInfoUI::messageName(e), c.expectedName) << c.name;
        EXPECT_EQ(OLMessageInfoUI::messageContent(e), c.expectedContent) << c.name;
    }
    // Checked apart from the table because a null and an empty QString compare equal: EXPECT_EQ
    // with "" would pass for either, while isNull() insists on null.
    EXPECT_TRUE(OLMessageInfoUI::messageContent(entry(607)).isNull()) << "a type without a text";
    OLMessageInfo missed = entry(602);
    // The notice line is the name, a space and the content: "李娟" and "未接视频通话" for type 602.
    EXPECT_EQ(OLMessageInfoUI::notificationContent(missed), "李娟 未接视频通话");
}

// Puts a recording player in place of the real one, so a test reads what would have sounded as a
// list of strings. The player, the application state and the switches are shared beyond a single
// test, hence the resets in TearDown.
class MessageSignalsTest : public maintest::MainScreenFixture {
protected:
    void SetUp() override
    {
        MainScreenFixture::SetUp();
        auto player = std::make_unique<OLRecordingSoundPlayer>();
        // The raw pointer has to be taken before the move, which leaves the unique_ptr null. From
        // then on the sound layer owns the recorder, and played is usable until the next
        // setPlayer().
        played = player.get();
        OLSystemSound::setPlayer(std::move(player));
        // The voice manager is a shared instance, and the switch table below ends with playing
        // turned off. Without this line a test that runs afterwards in the same process would
        // record nothing.
        MsgVoiceManager::getInstance()->enablePlayVoice(true);
    }
    void TearDown() override
    {
        // Several tests end in the background state, and the application object is shared, so the
        // next test must find it active again.
        UIApplication::sharedApplication()->setApplicationState(UIApplicationStateActive);
        // The switches are put back before the base class tears down, while the account manager
        // can still be asked for; without a manager there is nothing to restore.
        if (OLAccountSettings* s = settings()) {
            s->setNotifySing(true);
            s->setNotifyDance(true);
            s->setReceiveNewMessageNotice(true);
        }
        // This ends the recorder's use, so played must not be touched from here on.
        OLSystemSound::setPlayer(nullptr);
        MainScreenFixture::TearDown();
    }
    // Null while there is no account manager. Tests that dereference the result first assert it or
    // sign in.
    static OLAccountSettings* settings()
    {
        OLAccountManager* a = OLFactory::GetInstance()->accountManager();
        return a ? a->accountSettings() : nullptr;
    }
    // Posts a received text message as the event the screens listen for. The tests use role 1 for
    // a person's message and 2 for a group's. A failed event still carries the whole message, so
    // the success flag is the one difference a listener can go by.
    static void received(int role, bool succeeded = true)
    {
        auto m = chat(1, QStringLiteral("在吗"));
        m->setRole(role);
        m->setToId(QStringLiteral("g1"));
        OLNotificationCenter::defaultCenter().post(QLatin1String(OLEventMessageReceived),
                                                   OLAsyncResult(QVariant::fromValue(m), succeeded));
        // Lets reactions queued on the event loop run before the caller looks at what was played;
        // an "is empty" check made earlier could pass too soon.
        oltest::drainEvents();
    }
    OLRecordingSoundPlayer* played = nullptr;
};

// Records the local notices the application presents while it stands in for the application delegate.
class NoticeRecorder : public UIApplicationDelegate {
public:
    void applicationDidReceiveLocalNotification(UIApplication*, const UILocalNotificationPtr& n) override { notices.append(n); }
    QList<UILocalNotificationPtr> notices;
};

// Calls playVoice() directly instead of posting an event, so no screen's own conditions come into
// it: the sing switch governs the sound, the dance switch the vibration, and
// enablePlayVoice(false) silences both.
TEST_F(MessageSignalsTest, ChimeAndAttentionFollowTheAccountSwitchesAndTheChatScreensMute)
{
    EXPECT_FALSE(OLSystemSound::soundFile(QStringLiteral("msgvoice.caf")).isEmpty()) << "the chime resolves to our WAV";
    // The extension does not matter to the lookup. Two empty results would also be equal, which
    // the check above rules out.
    EXPECT_EQ(OLSystemSound::soundFile(QStringLiteral("msgvoice.caf")), OLSystemSound::soundFile(QStringLiteral("msgvoice")));
    EXPECT_TRUE(OLSystemSound::soundFile(QStringLiteral("../msgvoice")).endsWith("/msgvoice.wav")) << "folders are dropped";
    EXPECT_TRUE(OLSystemSound::soundFile(QStringLiteral("nosuch.caf")).isEmpty());

    ASSERT_TRUE(settings());
    struct Case {
        bool sing, dance, enabled;
        QStringList expected;
    } cases[] = {
        {true, true, true, {"sound msgvoice.caf", "vibrate"}},
        {true, false, true, {"sound msgvoice.caf"}},
        {false, true, true, {"vibrate"}},
        {true, true, false, {}},
    };
    for (const Case& c : cases) {
        settings()->setNotifySing(c.sing);
        settings()->setNotifyDance(c.dance);
        MsgVoiceManager::getInstance()->enablePlayVoice(c.enabled);
        // Cleared after the switches are set and right before playing, so the list holds this
        // case's output alone. The comparison includes the order, sound before vibration.
        played->clear();
        MsgVoiceManager::getInstance()->playVoice();
        EXPECT_EQ(played->played(), c.expected) << c.sing << c.dance << c.enabled;
    }
}

TEST_F(MessageSignalsTest, HomeChimesForPersonMessagesInTheForegroundOnly)
{
    ASSERT_TRUE(signIn());
    received(1);
    EXPECT_EQ(played->played(), (QStringList{"sound msgvoice.caf", "vibrate"}));
    // One clear is enough for the rest of the test: the three events that follow must each add
    // nothing, so the list stays empty throughout.
    played->clear();
    received(2);
    EXPECT_TRUE(played->played().isEmpty()) << "a group that is not among the own groups";
    received(1, false);
    EXPECT_TRUE(played->played().isEmpty()) << "a failed event";
    UIApplication::sharedApplication()->setApplicationState(UIApplicationStateBackground);
    received(1);
    EXPECT_TRUE(played->played().isEmpty()) << "nothing in the background";
}

TEST_F(MessageSignalsTest, AMessageBoxEntryInTheBackgroundPresentsOneNotice)
{
    ASSERT_TRUE(signIn());
    UIApplication* app = UIApplication::sharedApplication();
    NoticeRecorder recorder;
    auto post = [] {
        // A new entry for each post. Type 655 with a chat message of type 4 gives the name
        // "李娟[来自本地人]" and the content "[语音留言]", which the alert body joins with a space.
        auto e = std::make_shared<OLMessageInfo>(entry(655));
        e->chatMessage = chat(4);
        OLNotificationCenter::defaultCenter().post(QLatin1String(OLEventMessageInfoNew), OLAsyncResult::success(QVariant::fromValue(e)));
        oltest::drainEvents();
    };
    // The recorder takes over after signIn(), which relies on the fixture's own delegate to bring
    // up the home screen.
    app->setDelegate(&recorder);
    post();
    EXPECT_TRUE(recorder.notices.isEmpty()) << "in the foreground the entry shows in the box only";

    app->setApplicationState(UIApplicationStateBackground);
    post();
    // Exactly one, because the foreground post above left nothing behind; the same entry becomes a
    // notice once the state is background.
    ASSERT_EQ(recorder.notices.size(), 1);
    const UILocalNotificationPtr n = recorder.notices.first();
    EXPECT_EQ(n->alertBody, "李娟[来自本地人] [语音留言]");
    EXPECT_EQ(n->alertAction, "消息通知");
    EXPECT_EQ(n->soundName, "msgvoice.caf");
    EXPECT_EQ(n->userInfo.value("type").toInt(), 655);
    // The notice carries the entry's type and friendId, so whoever handles it can tell which
    // conversation it belongs to.
    EXPECT_EQ(n->userInfo.value("id").toString(), "10086");

    settings()->setReceiveNewMessageNotice(false);
    post();
    EXPECT_EQ(recorder.notices.size(), 1) << "none with the switch off";
    // The recorder is a local object, so the application gets the fixture's delegate back before
    // it goes out of scope.
    app->setDelegate(delegate);
}

// received(2) is always addressed to g1, so the cases vary the account's group instead: its id
// must match and its state must be 1. The other rows each break one of these two conditions.
TEST_F(MessageSignalsTest, AGroupMessageChimesForAnOwnOpenGroupOnly)
{
    ASSERT_TRUE(signIn());
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    ASSERT_TRUE(groups);
    auto own = std::make_shared<OLGroup>();
    own->setId(QStringLiteral("g1")); // the group the received message is for
    const struct {
        const char* name;
        QString id;
        int state;
        bool chimes;
    } cases[] = {
        {"OpenOwnGroup", QStringLiteral("g1"), 1, true},
        {"InReview", QStringLiteral("g1"), 0, false},
        {"Refused", QStringLiteral("g1"), 2, false},
        {"AnotherGroup", QStringLiteral("g2"), 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        own->setId(c.id);
        own->setState(c.state);
        // The getter gives access to the manager's own list, so assigning to it replaces what the
        // home screen looks up. The same group object is reused, with its id and state changed for
        // each case.
        groups->getMyGroupsList() = {own};
        played->clear();
        received(2);
        EXPECT_EQ(!played->played().isEmpty(), c.chimes);
    }
    // Takes the made-up group out of the manager again, so it does not outlast the test.
    groups->getMyGroupsList().clear();
}

TEST_F(MessageSignalsTest, AFeedCommentThatArrivesInTheBackgroundPresentsANotice)
{
    ASSERT_TRUE(signIn());
    UIApplication* app = UIApplication::sharedApplication();
    NoticeRecorder recorder;
    app->setDelegate(&recorder);
    // A null comment becomes a successful event without a value, which stands for a list change
    // that names no comment.
    auto post = [](const OLCommentPtr& c) {
        OLNotificationCenter::defaultCenter().post(QLatin1String(OLEventShareUnReadCountChanged),
                                                   c ? OLAsyncResult::success(QVariant::fromValue(c)) : OLAsyncResult::success());
        oltest::drainEvents();
    };
    auto anonymPost = std::make_shared<OLShare>();
    anonymPost->setRole(7);
    auto familyPost = std::make_shared<OLShare>();
    familyPost->setRole(0);
    // The post may be null, as in the "Uncached" cases; the comment's own type is then all that
    // tells the circles apart.
    auto comment = [](const OLSharePtr& on, int type) {
        auto c = std::make_shared<OLComment>();
        c->setContent(QStringLiteral("真好看"));
        c->setShare(on);
        c->setType(type);
        return c;
    };
    post(comment(familyPost, 0));
    EXPECT_TRUE(recorder.notices.isEmpty()) << "in the foreground the tip is all";

    app->setApplicationState(UIApplicationStateBackground);
    post(nullptr);
    EXPECT_TRUE(recorder.notices.isEmpty()) << "a change of the list that names no comment";
    // The first two rows give post and comment contradicting values to show which one decides.
    // FamilyPost has a post of role 0 and a comment of type 7, and the result is 亲友圈 with 0: the
    // post's role wins. Without a post the comment's type is used, so 7 gives 匿名圈.
    const struct {
        const char* name;
        OLSharePtr on;
        int type;
        const char* body;
        int role;
    } cases[] = {
        {"AnonymousPost", anonymPost, 0, "匿名圈:真好看", 7},
        {"FamilyPost", familyPost, 7, "亲友圈:真好看", 0},
        {"UncachedAnonymousPost", nullptr, 7, "匿名圈:真好看", 7},
        {"UncachedFamilyPost", nullptr, 0, "亲友圈:真好看", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so a size of 1 means this comment gave one notice and not
        // several.
        recorder.notices.clear();
        post(comment(c.on, c.type));
        ASSERT_EQ(recorder.notices.size(), 1) << "one post, one notice";
        const UILocalNotificationPtr n = recorder.notices.first();
        EXPECT_EQ(n->alertBody, QString::fromUtf8(c.body));
        EXPECT_EQ(n->alertAction, "亲友圈评论");
        EXPECT_EQ(n->soundName, "msgvoice.caf");
        EXPECT_EQ(n->userInfo.value("type").toInt(), c.role);
    }
    app->setDelegate(delegate);
}

TEST_F(MessageSignalsTest, TheTabScreenChimesUnlessTheMessagesConversationIsOnScreen)
{
    ASSERT_TRUE(signIn());
    // A QPointer turns null when its object is destroyed, which lets the wait below see that the
    // home screen is really gone. While alive it would chime for the same events and blur the tab
    // screen's results.
    QPointer<FYMainViewController> home(delegate->mainViewController());
    auto* tabs = qobject_cast<MainViewController*>(delegate->mainStory()->instantiateViewControllerWithIdentifier("MainTab"));
    ASSERT_TRUE(tabs);
    window->setRootViewController(tabs);
    ASSERT_TRUE(oltest::waitUntil([&] { return !home; }, 5000)) << "only the tab screen listens";
    auto* nav = qobject_cast<UINavigationController*>(tabs->selectedViewController());
    ASSERT_TRUE(nav);
    auto* screen = new ChatViewController;
    screen->setUserId(QStringLiteral("p1"));
    nav->pushViewController(screen, false);
    // The silence depends on the conversation being on screen, so the cases must not start before
    // the pushed screen reports that it has appeared.
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->isAppear(); }, 5000));

    // Used instead of received(), which sets no sender and always addresses g1; here both ends of
    // the conversation matter.
    auto post = [](const QString& from, const QString& to, bool succeeded = true) {
        auto m = chat(1, QStringLiteral("在吗"));
        m->setRole(1);
        m->setFromId(from);
        m->setToId(to);
        OLNotificationCenter::defaultCenter().post(QLatin1String(OLEventMessageReceived), OLAsyncResult(QVariant::fromValue(m), succeeded));
        oltest::drainEvents();
    };
    const QStringList both{"sound msgvoice.caf", "vibrate"};
    // The open conversation is with p1, and a message counts as part of it whether p1 is the
    // sender or the receiver. The failed event comes from p2, who chimes when the event succeeds,
    // so its silence is due to the failure alone.
    const struct {
        const char* name;
        UIApplicationState state;
        QString from, to;
        bool succeeded;
        QStringList expected;
    } cases[] = {
        {"from the peer on screen", UIApplicationStateActive, "p1", "me", true, {}},
        {"own message to the peer on screen", UIApplicationStateActive, "me", "p1", true, {}},
        {"from someone else", UIApplicationStateActive, "p2", "me", true, both},
        {"from the peer, in the background", UIApplicationStateBackground, "p1", "me", true, both},
        {"a failed event", UIApplicationStateActive, "p2", "me", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIApplication::sharedApplication()->setApplicationState(c.state);
        played->clear();
        post(c.from, c.to, c.succeeded);
        EXPECT_EQ(played->played(), c.expected);
    }
    // The next checks need the active state: in the background a message from p1 chimes even with
    // the conversation on screen, so the cover would prove nothing.
    UIApplication::sharedApplication()->setApplicationState(UIApplicationStateActive);

    // Covered by another screen, the conversation is no longer on screen; the account's switches still rule.
    nav->pushViewController(new UIViewController, false);
    // The chat screen is still on the navigation stack but no longer appears. The message that was
    // silent in the first case must now chime.
    ASSERT_TRUE(oltest::waitUntil([&] { return !screen->isAppear(); }, 5000));
    played->clear();
    post(QStringLiteral("p1"), QStringLiteral("me"));
    EXPECT_EQ(played->played(), both);
    settings()->setNotifySing(false);
    played->clear();
    post(QStringLiteral("p1"), QStringLiteral("me"));
    EXPECT_EQ(played->played(), QStringList{"vibrate"});
}

} // namespace
