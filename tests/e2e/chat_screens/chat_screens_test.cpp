// The chat screens end to end: this test process (A, signed in as a guest, the screens on an offscreen window) and
// an olcore child (B) through devserver: the group chat's member names and waiting quiz header, the one-to-one
// screen's escaped texts and stickers, a text whose delivery answer comes after the history page that holds it
// shown once, a text the service refuses shown failed in its row, and its picture and video uploads. The text, picture and voice exchange
// between two chat screens is tests/e2e/chat_two_clients (two application processes).
#include "olcore_child.h"
#include "clone_paths.h"

#include "Base/OLFactory.h"
#include "Chat/ChatEmotionViewController.h"
#include "Chat/ChatViewController.h"
#include "Chat/GroupVC.h"
#include "Chat/SystemEmotionController.h"
#include "Common/BaseViewController.h"
#include "Common/UILabelEx.h"
#include "Manager/Model/OLQuestion.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLMessageManager.h"
#include "movie/OLTestMovie.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"
#include "ui_driving.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <optional>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("chat screens salt", "ol-chat-screens") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

// Each case: the local side (signed in once per program) and its own olcore child B in a folder of its own, the
// chat pictures and the emoticon table ready, animations ending at once.
class ChatScreensE2E : public ::testing::Test {
protected:
    void startRemote(const std::string& folder)
    {
        Local& l = local();
        ASSERT_TRUE(l.ready) << l.server.errorLog();
        remote.emplace(l.root.path() + "/" + folder, l.server);
        ASSERT_FALSE(remote->userId().empty()) << remote->log();
        peer = QString::fromStdString(remote->userId());
        me = Local::userId().toStdString();
        UIView::setAnimationsCompleteImmediately(true);
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        SystemEmotionController::GetInstance();
    }
    // The one-to-one screen with B, as a caller opens it, on a fresh offscreen window.
    ChatViewController* openChatWithRemote()
    {
        window = std::make_unique<UIWindow>(CGRect(0, 0, 375, 667));
        auto* chat = new ChatViewController;
        auto person = std::make_shared<OLBuddy>();
        person->setFriendId(peer);
        setBuddy(chat, person);
        window->setRootViewController(new UINavigationController(chat));
        window->makeKeyAndVisible();
        chat->view();
        return chat;
    }

    // The group's chat screen, pushed over a first screen as a group list pushes it, on a fresh offscreen window.
    GroupVC* openGroupChat(const std::string& group)
    {
        window = std::make_unique<UIWindow>(CGRect(0, 0, 375, 667));
        auto* nav = new UINavigationController(new UIViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto* chat = new GroupVC;
        chat->setToID(QString::fromStdString(group));
        chat->setForGroup(true);
        nav->pushViewController(chat, false);
        chat->view();
        return chat;
    }

    // Types TEXT in a chat screen's bar and taps the emoticon keys' send button.
    static void typeAndSend(ChatInputViewController* input, const QString& text)
    {
        uitest::type(input->textView, text);
        uitest::tap(input->faceButton);
        ChatEmotionViewController* keys = input->emotionKeyboard();
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(oltest::waitUntil([&] { return !keys->emotionViews().isEmpty(); })) << "the keys are built";
        uitest::tap(keys->btnSend());
    }

    std::optional<oltest::OlcoreChild> remote;
    QString peer;
    std::string me;
    std::unique_ptr<UIWindow> window;
};

// The messages of a chat screen's rows, top to bottom.
template <class Rows>
QList<OLMessagePtr> messagesOf(const Rows& rows)
{
    QList<OLMessagePtr> out;
    for (const auto& row : rows)
        out << row->message();
    return out;
}

// One core operation's answer.
OLAsyncResult await(const std::function<void(const OLAsyncCallback&)>& start)
{
    std::optional<OLAsyncResult> out;
    start(OLAsyncCallback([&out](const OLAsyncResult& r) { out = r; }));
    oltest::waitUntil([&] { return out.has_value(); }, 30000);
    return out.value_or(OLAsyncResult());
}

TEST_F(ChatScreensE2E, GroupChatShowsMemberNamesAndTheQuizHeaderWaitsAfterAnAnswer)
{
    ASSERT_NO_FATAL_FAILURE(startRemote("g"));
    Local& l = local();
    OLFactory* f = OLFactory::GetInstance();
    const std::string group = "6161";
    const QString groupId = QString::fromStdString(group);
    l.server.post("/test/groups/seed", {{"groupId", group}, {"members", {Local::userId().toStdString(), remote->userId()}}});
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { f->groupManager()->AsyncGetMyGroupListRefresh(1000, cb); }).successed());
    ASSERT_TRUE(f->groupManager()->findGroupbyId(groupId));
    // A question answered just now: the next one comes a minute later.
    l.server.get("/test/quiz/start");
    const OLAsyncResult got = await([&](const OLAsyncCallback& cb) { f->groupGameManager()->AsyncQesGetQuestion(groupId, cb); });
    ASSERT_TRUE(got.successed()) << got.error().code();
    const OLQuestionPtr q = f->groupGameManager()->lastQuestion();
    ASSERT_TRUE(q && q->waitMs() > 5000);
    q->setHasAnswered(true);

    GroupVC* chat = openGroupChat(group);
    UINavigationController* nav = chat->navigationController();
    EXPECT_FALSE(chat->inputViewContainer()->isHidden()) << "a member may write";
    ASSERT_NE(chat->lblGroupInfo(), nullptr);
    EXPECT_TRUE(oltest::waitUntil([&] { return chat->lblGroupInfo()->text().startsWith(QStringLiteral("  群积分:0 群排名:")); }, 30000))
        << chat->lblGroupInfo()->text().toStdString();
    EXPECT_TRUE(chat->lblGroupQuesionInfo()->attributedString().string().startsWith(QStringLiteral("正有")));
    EXPECT_EQ(chat->lblAnswerQuestion()->text(), QStringLiteral("准备\r\n抢答"));
    EXPECT_TRUE(chat->isAnswerWaiting());
    chat->btnAnswerClicked();
    bool toasted = false;
    for (UIToastView* t : UIToastView::toastsIn(chat->view()))
        toasted = toasted || t->text() == QStringLiteral("请等待下一题抢答!");
    EXPECT_TRUE(toasted);
    EXPECT_EQ(nav->topViewController(), chat) << "no question opens while waiting";

    // A member's message shows the member's name over the bubble.
    remote->command("grouptext " + group + " 大家好");
    ASSERT_TRUE(oltest::waitUntil([&] { return !chat->messageList().isEmpty(); }, 30000)) << remote->log();
    // The row is looked up each time: a first page arriving later gives the same message a new row.
    auto last = [&] { return chat->messageList().last(); };
    EXPECT_EQ((*last())->fromId().toStdString(), remote->userId());
    EXPECT_TRUE(last()->isGroupMsg());
    EXPECT_TRUE(oltest::waitUntil([&] { return last()->buddy() != nullptr; }, 10000)) << "the sender is a member of the group's list";
    EXPECT_EQ(last()->shouldShowMemberDisplayName(), last()->buddy() && !last()->buddyDisplayName().isEmpty());
    window.reset();
}

// The one-to-one screen with another client: a typed text holding a tag goes out in the escaped wrapping (as
// devserver keeps it) and B receives it; a sticker goes out as "text/x-surprise" and is a row on A's screen; B's
// text in the older wrapping with a tag shows as typed, and B's sticker is no row.
TEST_F(ChatScreensE2E, OneToOneScreenSendsEscapedTextsAndStickersBetweenTwoClients)
{
    ASSERT_NO_FATAL_FAILURE(startRemote("c"));
    ChatViewController* chat = openChatWithRemote();

    const QString typed = QStringLiteral("<img src='x'>你好");
    chat->chatInputViewSendMessageText(nullptr, typed);
    ASSERT_EQ(chat->messageList().size(), 1);
    const OLMessagePtr text = chat->messageList().last()->message();
    ASSERT_TRUE(oltest::waitUntil([&] { return text->sendStatus() == OLMessageSendStatus::Sent; }, 30000));
    EXPECT_FALSE(remote->waitLine("received 1 " + me + " 1 " + text->messageTid().toStdString() + "\n").empty()) << remote->log();
    auto rowsOf = [&](const OLMessagePtr& m) {
        int n = 0;
        for (const MessageItemPtr& i : chat->messageList())
            n += i->message()->messageTid() == m->messageTid() ? 1 : 0;
        return n;
    };
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    const OLAsyncResult page = await([&](const OLAsyncCallback& cb) { messages->asyncGetServerMessages(peer, 1, {}, 0, 8, true, false, cb); });
    ASSERT_TRUE(page.successed());
    QString kept;
    for (const OLMessagePtr& m : page.result().value<OLMessageList>())
        if (m->messageTid() == text->messageTid())
            kept = m->content();
    EXPECT_EQ(kept, QStringLiteral("<font>&ltimg src='x'&gt你好</font>")) << "no tag of ours reaches the peer";

    ASSERT_TRUE(chat->sendSurprise(QStringLiteral("rose")));
    ASSERT_EQ(chat->messageList().size(), 2);
    const OLMessagePtr sticker = chat->messageList().last()->message();
    EXPECT_EQ(OLChatCellIdentifier(sticker->type(), sticker->isSend()), QStringLiteral("ChatSurpriseRightCell"));
    ASSERT_TRUE(oltest::waitUntil([&] { return sticker->sendStatus() == OLMessageSendStatus::Sent; }, 30000));
    EXPECT_FALSE(remote->waitLine("received 1 " + me + " 14 " + sticker->messageTid().toStdString() + "\n").empty()) << remote->log();

    EXPECT_EQ(rowsOf(text), 1) << "a history page coming after the send does not show it twice";
    remote->command("sticker " + me + " heart");
    remote->command("text " + me + " <font><img src='x'>好</font>");
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().last()->message()->fromId() == peer; }, 30000)) << remote->log();
    QCoreApplication::processEvents();
    const MessageItemPtr received = chat->messageList().last();
    EXPECT_EQ(received->message()->fromId(), peer);
    EXPECT_EQ(received->message()->type(), OLMessageType::Text) << "a received sticker is no row";
    auto* row = qobject_cast<ChatMessageBaseCell*>(
        chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(chat->messageList().size() - 1, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(QString(row->ohLabel->attributedText().string()).trimmed(), QStringLiteral("<img src='x'>好"));
    EXPECT_TRUE(row->ohLabel->images().isEmpty());
    window.reset();
}

// A slow network, on the one-to-one and the group screen: the screen's first history page is read after the service
// kept a text typed and sent meanwhile, but the text's delivery answer comes after the page. The page holds the
// text under the service's id while its row still has the local one; once the answer gives the row that id, the
// text is one row on the screen.
TEST_F(ChatScreensE2E, ATextKeptBeforeItsDeliveryAnswerShowsOnceWhenTheHistoryPageBringsIt)
{
    ASSERT_NO_FATAL_FAILURE(startRemote("p"));
    Local& l = local();
    const std::string group = "6262";
    l.server.post("/test/groups/seed", {{"groupId", group}, {"members", {me, remote->userId()}}});
    OLFactory* f = OLFactory::GetInstance();
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { f->groupManager()->AsyncGetMyGroupListRefresh(1000, cb); }).successed());
    auto edge = [&](const char* action) { l.server.post("/test/sip/edge", {{"action", action}, {"user", me}}); };

    struct Screen {
        const char* name;
        int role;
        const char* pageKey;
    };
    for (const Screen& screen : {Screen{"one-to-one", 1, "chat_list"}, Screen{"group", 2, "gpc_chatlist"}}) {
        SCOPED_TRACE(screen.name);
        edge("hold_answers");
        // The page's request waits before the service reads it.
        l.server.get(std::string("/test/stall?key=") + screen.pageKey + "&ms=60000&before=1&user=" + Local::userId().toStdString());
        std::function<QList<OLMessagePtr>()> rows;
        ChatInputViewController* input = nullptr;
        UITableView* table = nullptr;
        if (screen.role == 1) {
            ChatViewController* chat = openChatWithRemote();
            rows = [chat] { return messagesOf(chat->messageList()); };
            input = chat->inputController();
            table = chat->tableView();
        } else {
            GroupVC* chat = openGroupChat(group);
            rows = [chat] { return messagesOf(chat->messageList()); };
            input = chat->inputVC();
            table = chat->tableView();
        }
        const std::string key = std::string("/test/stall?key=") + screen.pageKey;
        ASSERT_TRUE(oltest::waitUntil([&] { return !l.server.get(key).value("pending", true); }, 30000))
            << "the screen asks for its page";

        const std::size_t seen = remote->out().size();
        ASSERT_NO_FATAL_FAILURE(typeAndSend(input, QStringLiteral("路上慢")));
        ASSERT_EQ(rows().size(), 1);
        const OLMessagePtr text = rows().last();
        // B has it: the service kept it first.
        const auto got = remote->waitLine("received " + std::to_string(screen.role) + " " + me + " 1 (\\S+)\n", 30000, seen);
        ASSERT_EQ(got.size(), 2u) << remote->log();
        const QString kept = QString::fromStdString(got[1]);
        EXPECT_EQ(text->sendStatus(), OLMessageSendStatus::Sending) << "its answer is held";

        auto rowsWith = [&](const QString& tid) {
            int n = 0;
            for (const OLMessagePtr& m : rows())
                n += m->messageTid() == tid ? 1 : 0;
            return n;
        };
        l.server.get(key + "&release=1");
        ASSERT_TRUE(oltest::waitUntil([&] { return rowsWith(kept) > 0; }, 30000)) << "the page brings the text";
        edge("release_answers");
        ASSERT_TRUE(oltest::waitUntil([&] { return text->sendStatus() == OLMessageSendStatus::Sent; }, 30000));
        EXPECT_EQ(text->messageTid(), kept);
        QCoreApplication::processEvents();
        EXPECT_EQ(rowsWith(kept), 1);
        EXPECT_EQ(rows().size(), 1);
        EXPECT_EQ(table->numberOfRowsInSection(0), 1) << "the screen draws the text once";
        EXPECT_TRUE(rows().value(0) == text) << "the sent row stays";
        window.reset();
    }
}

// The one-to-one screen with a person this user has put on the black list: the text typed and sent from the bar
// goes out, devserver's SIP edge refuses it, and its row shows the failed mark, as a group chat's failed row does.
TEST_F(ChatScreensE2E, OneToOneTextTheServiceRefusesShowsTheFailedMarkInItsRow)
{
    ASSERT_NO_FATAL_FAILURE(startRemote("r"));
    Local& l = local();
    l.server.post("/test/chat/block", {{"from", me}, {"to", remote->userId()}, {"blocked", true}});
    ChatViewController* chat = openChatWithRemote();
    ASSERT_NO_FATAL_FAILURE(typeAndSend(chat->inputController(), QStringLiteral("在吗")));
    ASSERT_EQ(chat->messageList().size(), 1);
    const OLMessagePtr text = chat->messageList().last()->message();
    ASSERT_TRUE(oltest::waitUntil([&] { return text->sendStatus() == OLMessageSendStatus::Failed; }, 30000));
    QCoreApplication::processEvents();
    auto* row = qobject_cast<ChatMessageBaseCell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->reuseIdentifier(), QStringLiteral("ChatMessageRightCell"));
    EXPECT_FALSE(row->imgSendFailed->isHidden()) << "the row shows the refusal";
    l.server.post("/test/chat/block", {{"from", me}, {"to", remote->userId()}, {"blocked", false}});
    window.reset();
}

// The one-to-one screen uploads a picture and two video messages (the test movie, as the recorder's finish block
// hands it over): each row's ring only counts up while its upload runs, then gives way to the play button; B
// receives all three; each video has its own preview file.
TEST_F(ChatScreensE2E, OneToOneScreenUploadsPicturesAndVideosWithTheirRings)
{
    ASSERT_NO_FATAL_FAILURE(startRemote("d"));
    ChatViewController* chat = openChatWithRemote();
    QTemporaryDir dir;
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    const QString picturePath = dir.filePath("photo.png");
    ASSERT_TRUE(picture.save(picturePath, "PNG"));
    OLTestMovieSpec spec;
    spec.seconds = 1.5;
    spec.width = 160;
    spec.height = 120;
    const QString movie = dir.filePath("clip.mp4");
    ASSERT_TRUE(OLWriteTestMovie(movie, spec));

    chat->chatInputViewSendMessageImage(nullptr, picturePath, 400, 300);
    chat->chatInputViewSendMessageVideo(nullptr, movie);
    chat->chatInputViewSendMessageVideo(nullptr, movie);
    const QList<MessageItemPtr> uploads = chat->uploadList();
    ASSERT_EQ(uploads.size(), 3);
    const OLMessagePtr first = uploads.at(1)->message(), second = uploads.at(2)->message();
    EXPECT_NE(first->firstFrame(), second->firstFrame()) << "one preview file each";

    // The rings seen while the uploads run: never past the whole, never going back.
    QList<QList<float>> seen(uploads.size());
    const auto allSent = [&] {
        bool done = true;
        for (int i = 0; i < uploads.size(); ++i) {
            const float p = uploads.at(i)->progress();
            if (p >= 0 && (seen[i].isEmpty() || seen[i].last() != p))
                seen[i] << p;
            done = done && uploads.at(i)->message()->sendStatus() == OLMessageSendStatus::Sent && p < 0;
        }
        return done;
    };
    ASSERT_TRUE(oltest::waitUntil(allSent, 60000)) << remote->log();
    for (int i = 0; i < uploads.size(); ++i) {
        for (int k = 1; k < seen[i].size(); ++k)
            EXPECT_GE(seen[i][k], seen[i][k - 1]) << "upload " << i;
        for (float p : seen[i])
            EXPECT_LE(p, 1.0f) << "upload " << i;
        const OLMessagePtr m = uploads.at(i)->message();
        EXPECT_FALSE(remote->waitLine("received 1 " + me + " " + std::to_string(m->type()) + " " + m->messageTid().toStdString() + "\n")
                         .empty())
            << remote->log();
    }
    EXPECT_EQ(uploads.at(0)->message()->type(), OLMessageType::Picture);
    EXPECT_EQ(first->type(), OLMessageType::Video);

    // On screen: no ring left, the play button over each video's preview.
    chat->tableView()->reloadData();
    QCoreApplication::processEvents();
    for (int i = 1; i < uploads.size(); ++i) {
        const int row = int(chat->messageList().indexOf(uploads.at(i)));
        ASSERT_GE(row, 0);
        auto* cell = qobject_cast<ChatMessageBaseCell*>(
            chat->tableView()->dataSource()->tableViewCellForRowAtIndexPath(chat->tableView(), NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->progress, nullptr) << "row " << row;
        EXPECT_FALSE(cell->playButton->isHidden()) << "row " << row;
    }
    window.reset();
}

} // namespace
