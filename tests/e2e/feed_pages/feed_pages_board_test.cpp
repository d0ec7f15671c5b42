// The message board and the report page between two relatives through devserver: this test process (A) runs the
// registry with the screens on an offscreen window, an olcore child (B) a relative's core. A leaves a text message
// on B's board through the leave-message sheet and the composer; B lists it and comments, A's board shows the
// comment and A answers it in the bar. Only a message's author sees its delete button, except on the own board,
// where the owner deletes any message. A video message is recorded through the clip recorder and kept with its
// first frame. A message to a relative without an account brings the invitation "留言成功！"; a board's first page
// asks for 10 messages and each further page for 20. A report of B with the ticked reason reaches devserver and
// closes the page after "举报成功"; a refused one shows "举报失败" and stays.
#include "../screens_window.h"
#include "olcore_child.h"
#include "share/feed_table_support.h"

#include "Base/OLFactory.h"
#include "Contact/ContactInfoViewController.h"
#include "Contact/ModComfirmController.h"
#include "Contact/ReportViewController.h"
#include "Main/OLStoryboards.h"
#include "Manager/OLMessageBoardManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/MessageBoardViewController.h"
#include "Share/NewShareCell.h"
#include "Share/ShareTextViewController.h"
#include "VideoRecord/SBVideoRecorder.h"
#include "VideoRecord/VideoCaptureViewController.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "ui_driving.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("feed pages board salt", "ol-feed-pages-board") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class FeedPagesE2EBoard : public ::testing::Test {
protected:
    // The login comes first: it puts the application's own screens in the window it finds.
    void SetUp() override
    {
        local();
        screens.open(root = new UIViewController, CGRect(0, 0, 320, 568));
    }
    void TearDown() override
    {
        ModComfirmController::getInstance()->Hide();
        screens.close();
    }
    // B, an olcore child logged in and linked to A as a relative; null (the failure reported) when it cannot be.
    oltest::OlcoreChild* linkedRelative()
    {
        Local& l = local();
        oltest::OlcoreChild* b = l.ready ? &oltest::suiteChildB<Local>() : nullptr;
        std::string why;
        if (b && !b->userId().empty() && l.server.linkRelatives(Local::userId().toStdString(), b->userId(), &why))
            return b;
        ADD_FAILURE() << why << l.server.errorLog();
        if (b)
            ADD_FAILURE() << b->log();
        return nullptr;
    }
    // A's board of OWNER, opened as a relative's page opens it (the navigation's showMessageBoard), on a fresh stack.
    MessageBoardViewController* openBoard(const QString& owner)
    {
        screens.nav->popToRootViewControllerAnimated(false);
        screens.delegate->showMessageBoard(root, owner);
        board = qobject_cast<MessageBoardViewController*>(screens.nav->topViewController());
        screens.window->layoutTreeIfNeeded();
        return board;
    }
    // A leaves TEXT on the open board: the button, "文字留言" in its sheet, the composer's text and its send.
    void leaveText(const QString& text)
    {
        uitest::tap(board->btnLeave);
        UIActionSheet* sheet = feedtable::topSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->shownButtonTitles(), (QStringList{QStringLiteral("视频留言"), QStringLiteral("文字留言"), QStringLiteral("返回")}));
        uitest::tapSheetButton(sheet, QStringLiteral("文字留言"));
        auto* composer = qobject_cast<ShareTextViewController*>(screens.nav->topViewController());
        ASSERT_TRUE(composer) << "the composer opens in text mode";
        EXPECT_EQ(composer->mediaType(), 1);
        EXPECT_EQ(composer->textView->text(), QStringLiteral("说点什么吧～"));
        uitest::type(composer->textView, text);
        uitest::tap(composer->btnSend);
        ASSERT_TRUE(oltest::waitUntil([&] { return screens.nav->topViewController() == board; }, 5000)) << "the send closes the composer";
    }
    // The table row of the message or comment saying TEXT, or -1.
    int rowSaying(const QString& text, int type = OFShareItem::Share) const
    {
        const QList<OFShareItem>& rows = board->shareListController()->shareCommentList();
        for (int i = 0; i < rows.size(); ++i) {
            const OFShareItem& r = rows.at(i);
            if (r.type == type && (type == OFShareItem::Comment ? r.comment->content() : r.share->content()) == text)
                return i;
        }
        return -1;
    }
    NewShareCell* messageCell(int row) const
    {
        UITableView* table = board->shareListController()->tablView;
        table->scrollToRowAtIndexPath(NSIndexPath(0, row), UITableViewScrollPositionTop, false);
        screens.window->layoutTreeIfNeeded();
        return qobject_cast<NewShareCell*>(table->cellForRowAtIndexPath(NSIndexPath(0, row)));
    }
    // The list requests devserver had from A, oldest first.
    nlohmann::json listRequests() { return local().server.get("/test/board/lists?user=" + Local::userId().toStdString()).value("lists", nlohmann::json::array()); }
    // B writes TEXT on OWNER's board and waits for the answer.
    static void bWrites(oltest::OlcoreChild& b, const std::string& owner, const std::string& text)
    {
        const std::size_t from = b.out().size();
        b.command("board text " + owner + " " + text);
        ASSERT_FALSE(b.waitLine("board text \\S+\n", 20000, from).empty()) << b.log();
    }
    static ModComfirmController* shownInvitation()
    {
        ModComfirmController* pop = ModComfirmController::getInstance();
        return pop->IsShow() ? pop : nullptr;
    }

    oltest::ScreensWindow screens;
    UIViewController* root = nullptr;
    MessageBoardViewController* board = nullptr;
};

} // namespace

TEST_F(FeedPagesE2EBoard, ATextMessageGetsTheOwnersCommentAndOnlyItsAuthorOrTheOwnerDeletesIt)
{
    oltest::OlcoreChild* relative = linkedRelative();
    ASSERT_TRUE(relative);
    oltest::OlcoreChild& b = *relative;
    const QString bId = b.number();

    ASSERT_TRUE(openBoard(bId));
    EXPECT_EQ(board->view()->subviews().last(), board->viewShareTip) << "the empty board's tip stands in front";
    ASSERT_TRUE(oltest::waitUntil([&] { return !listRequests().empty(); }, 20000));
    EXPECT_EQ(listRequests().front().value("countNumber", 0), 10) << "the first page asks for 10";

    const QString mine = QStringLiteral("周末回家看你，给你带了茶叶");
    leaveText(mine);
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(mine) >= 0; }, 20000)) << local().server.errorLog();
    EXPECT_EQ(board->view()->subviews().last(), board->viewContainer) << "the first message brings the list to the front";
    // B has an account: half a second later, still no invitation.
    EXPECT_FALSE(oltest::waitUntil([] { return shownInvitation() != nullptr; }, 1500));

    // B lists its board, finds A's message and comments on it; A hears of the comment and shows it under the message.
    const std::size_t from = b.out().size();
    b.command("board refresh " + b.userId());
    ASSERT_FALSE(b.waitLine("board list 1\n", 20000, from).empty()) << b.log();
    b.command("board show " + b.userId());
    const std::vector<std::string> listed = b.waitLine("board message (\\S+) (\\S+) ", 20000, from);
    ASSERT_EQ(listed.size(), 3u) << b.log();
    const std::string shareId = listed[1], objectId = listed[2];
    b.command("board comment " + objectId + " 好呀，等你们来");
    ASSERT_FALSE(b.waitLine("board comment \\S+\n", 20000, from).empty()) << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(QStringLiteral("好呀，等你们来"), OFShareItem::Comment) > rowSaying(mine); }, 30000))
        << "B's comment under A's message on A's screen";

    // A answers B's comment in the bar (a tap on the comment's row beside its text): the answer names B, and B
    // hears of it.
    NewShareListViewController* table = board->shareListController();
    const OLCommentPtr bComment = table->shareCommentList().at(rowSaying(QStringLiteral("好呀，等你们来"), OFShareItem::Comment)).comment;
    uitest::tapFound([&]() -> UIView* {
        const NSIndexPath at(0, rowSaying(QStringLiteral("好呀，等你们来"), OFShareItem::Comment));
        table->tablView->scrollToRowAtIndexPath(at, UITableViewScrollPositionBottom, false);
        return table->tablView->cellForRowAtIndexPath(at);
    }, [](UIView* cell) { return QPoint(cell->width() - 8, cell->height() / 2); });
    ASSERT_TRUE(table->inputController());
    EXPECT_EQ(table->inputController()->placeHolderLabel->text(), QStringLiteral("回复%1").arg(bComment->name()));
    const std::size_t beforeAnswer = b.out().size();
    uitest::type(table->inputController()->textView, QStringLiteral("一言为定"));
    uitest::press(Qt::Key_Return);
    ASSERT_FALSE(b.waitLine("board update", 20000, beforeAnswer).empty()) << "B's board hears of the answer: " << b.log();
    ASSERT_TRUE(oltest::waitUntil([&] {
        const int row = rowSaying(QStringLiteral("一言为定"), OFShareItem::Comment);
        return row >= 0 && table->shareCommentList().at(row).comment->toUserId().toStdString() == b.userId();
    }, 20000)) << "A's answer is addressed to B";

    // B leaves a message on its own board too: on B's board A may delete only A's own message.
    bWrites(b, b.userId(), "今天去公园散步了");
    ASSERT_TRUE(openBoard(bId));
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(QStringLiteral("今天去公园散步了")) >= 0 && rowSaying(mine) >= 0; }, 20000));
    NewShareCell* own = messageCell(rowSaying(mine));
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->btnDelete->isHidden()) << "A's own message";
    NewShareCell* others = messageCell(rowSaying(QStringLiteral("今天去公园散步了")));
    ASSERT_TRUE(others);
    EXPECT_TRUE(others->btnDelete->isHidden()) << "the owner's message on the owner's board";

    // B, the owner, deletes A's message: A's board no longer lists it.
    b.command("board delete " + shareId);
    ASSERT_FALSE(b.waitLine("board delete ok\n", 20000, from).empty()) << b.log();
    ASSERT_TRUE(openBoard(bId));
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(QStringLiteral("今天去公园散步了")) >= 0 && rowSaying(mine) < 0; }, 20000));

    // On A's own board B's message carries the delete button, and A's delete reaches the service.
    bWrites(b, Local::userId().toStdString(), "记得按时吃药");
    ASSERT_TRUE(openBoard(Local::userId()));
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(QStringLiteral("记得按时吃药")) >= 0; }, 20000));
    NewShareCell* fromB = messageCell(rowSaying(QStringLiteral("记得按时吃药")));
    ASSERT_TRUE(fromB);
    ASSERT_FALSE(fromB->btnDelete->isHidden()) << "the owner deletes any message";
    uitest::tap(fromB->btnDelete);
    ASSERT_TRUE(feedtable::topSheet());
    uitest::tapSheetButton(feedtable::topSheet(), QStringLiteral("删除"));
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(QStringLiteral("记得按时吃药")) < 0; }, 20000));
    const std::size_t again = b.out().size();
    b.command("board refresh " + Local::userId().toStdString());
    ASSERT_FALSE(b.waitLine("board (list 0|error \\S+)\n", 20000, again).empty()) << b.log();
    EXPECT_NE(b.out().substr(again).find("board list 0"), std::string::npos) << "gone from the service too";
}

// "视频留言" opens the clip recorder (the stand-in camera); the clip held for two seconds comes back to the composer
// in video mode, and its send posts a video message that the service keeps on B's board with its first frame.
TEST_F(FeedPagesE2EBoard, AVideoMessageIsRecordedAndKeptOnTheBoard)
{
    OLCaptureSession::setFactory([] { return std::make_unique<OLTestMovieCaptureSession>(); });
    oltest::OlcoreChild* relative = linkedRelative();
    ASSERT_TRUE(relative);
    ASSERT_TRUE(openBoard(relative->number()));
    uitest::tap(board->btnLeave);
    ASSERT_TRUE(feedtable::topSheet());
    uitest::tapSheetButton(feedtable::topSheet(), QStringLiteral("视频留言"));
    QPointer<VideoCaptureViewController> capture = qobject_cast<VideoCaptureViewController*>(screens.nav->topViewController());
    ASSERT_TRUE(capture) << "the video message opens the clip recorder";
    {
        uitest::Touch finger(capture->recordButton());
        ASSERT_TRUE(oltest::waitUntil([&] { return capture->recorder()->currentVideoDuration() >= 2.2; }, 30000));
    }
    ShareTextViewController* composer = nullptr;
    ASSERT_TRUE(oltest::waitUntil([&] {
        composer = qobject_cast<ShareTextViewController*>(screens.nav->topViewController());
        return composer != nullptr;
    }, 180000)) << "the clip goes to the composer";
    EXPECT_EQ(composer->mediaType(), 3);
    EXPECT_EQ(composer->textView->text(), QStringLiteral("说点什么吧～"));
    uitest::type(composer->textView, QStringLiteral("给你录了一段院子"));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return screens.nav->topViewController() == board; }, 10000));

    // A board opened again shows the service's copy: a video message with its first frame.
    const auto kept = [&] {
        const int row = rowSaying(QStringLiteral("给你录了一段院子"));
        const OLSharePtr m = row < 0 ? nullptr : board->shareListController()->shareCommentList().at(row).share;
        return m && m->type() == 3 && !m->pictures().isEmpty() && m->pictures().first().startsWith(QStringLiteral("http"));
    };
    ASSERT_TRUE(oltest::waitUntil([&] {
        if (kept())
            return true;
        openBoard(relative->number());
        return oltest::waitUntil(kept, 3000);
    }, 60000)) << local().server.errorLog();
    OLCaptureSession::setFactory({});
}

TEST_F(FeedPagesE2EBoard, AMessageToARelativeWithoutAnAccountBringsTheInvitation)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    const std::string number = "13966660001";
    const nlohmann::json added =
        l.server.post("/test/relatives/number", {{"user", Local::userId().toStdString()}, {"mobile", number}, {"name", "外婆"}});
    ASSERT_EQ(added.value("result", -1), 0) << added.dump();

    ASSERT_TRUE(openBoard(QString::fromStdString(number)));
    const QString text = QStringLiteral("外婆，天冷了多穿点");
    leaveText(text);
    EXPECT_FALSE(shownInvitation()) << "the invitation waits half a second";
    ASSERT_TRUE(oltest::waitUntil([] { return shownInvitation() != nullptr; }, 5000));
    ModComfirmController* pop = shownInvitation();
    ASSERT_TRUE(pop->lbDesc());
    EXPECT_EQ(pop->lbDesc()->text(), QStringLiteral("留言成功！"));
    // The number's board keeps the message: the service answered it, and a new screen lists it.
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(text) >= 0; }, 20000)) << l.server.errorLog();
    pop->Hide();
    ASSERT_TRUE(openBoard(QString::fromStdString(number)));
    ASSERT_TRUE(oltest::waitUntil([&] {
        const nlohmann::json lists = listRequests();
        return !lists.empty() && lists.back().value("owner", "") == "mobile:" + number;
    }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return rowSaying(text) >= 0; }, 20000));
}

TEST_F(FeedPagesE2EBoard, TheFirstPageAsksForTenAndEachFurtherPageForTwenty)
{
    oltest::OlcoreChild* relative = linkedRelative();
    ASSERT_TRUE(relative);
    oltest::OlcoreChild& b = *relative;
    for (int i = 1; i <= 12; ++i)
        bWrites(b, b.userId(), "第" + std::to_string(i) + "条留言");

    ASSERT_TRUE(openBoard(b.number()));
    NewShareListViewController* table = board->shareListController();
    ASSERT_TRUE(oltest::waitUntil([&] { return table->shareList().size() == 10; }, 20000));
    EXPECT_EQ(table->shareList().first()->content(), QStringLiteral("第12条留言")) << "the newest first";
    const std::size_t before = listRequests().size();

    UITableView* t = table->tablView;
    ASSERT_TRUE(oltest::waitUntil([t] { return QScroller::scroller(t)->state() == QScroller::Inactive; }, 5000));
    t->setContentOffset(CGPoint(0, t->contentSize().height() - t->frame().height()));
    uitest::pull(t, -200, table->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return table->shareList().size() == 12; }, 20000));
    EXPECT_EQ(table->shareList().last()->content(), QStringLiteral("第1条留言"));
    const nlohmann::json lists = listRequests();
    ASSERT_EQ(lists.size(), before + 1);
    EXPECT_EQ(lists.back().value("countNumber", 0), 20) << "a further page asks for 20";
    EXPECT_EQ(std::to_string(lists.back().value("lastId", 0LL)), table->shareList().at(9)->shareId().toStdString())
        << "older than the last message shown";
}

TEST_F(FeedPagesE2EBoard, AReportWithTheTickedReasonClosesAfterSuccessAndARefusalStays)
{
    oltest::OlcoreChild* relative = linkedRelative();
    ASSERT_TRUE(relative);
    oltest::OlcoreChild& b = *relative;

    auto* profile = qobject_cast<ContactInfoViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Contact"))->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView")));
    ASSERT_TRUE(profile);
    profile->setProperty("userId", b.number());
    screens.nav->pushViewController(profile, false);
    screens.window->layoutTreeIfNeeded();
    uitest::tap(qobject_cast<UIButton*>(profile->menuItem()->customView()));
    ASSERT_TRUE(oltest::waitUntil([] { return feedtable::topSheet() != nullptr; }, 5000));
    uitest::tapSheetButton(feedtable::topSheet(), QStringLiteral("举报"));
    auto* report = qobject_cast<ReportViewController*>(screens.nav->topViewController());
    ASSERT_TRUE(report) << "the menu's report opens the report page";
    screens.window->layoutTreeIfNeeded();
    uitest::tapRow(report->tableView(), NSIndexPath::indexPathForRow(2, 0));
    ASSERT_EQ(report->selectedRow(), 2);

    // Refused: "举报失败" as the page's tip overlay, and the page stays with its choice.
    const nlohmann::json refusal = local().server.post("/test/refuse", {{"key", "Report"}, {"code", "ERROR_00500"}, {"info", "服务暂时不可用"}});
    ASSERT_TRUE(refusal.is_object()) << refusal.dump();
    uitest::tap(report->reportButton());
    ASSERT_TRUE(oltest::waitUntil([report] { return report->tip() == QStringLiteral("举报失败"); }, 15000));
    ASSERT_TRUE(report->matchHUD());
    EXPECT_EQ(report->matchHUD()->mode(), OLProgressHUD::Text) << "a tip without a spinner";
    EXPECT_EQ(report->matchHUD()->superview(), report->view());
    QPoint at;
    EXPECT_TRUE(uitest::touchPoint(report->matchHUD(), &at)) << "the tip is in sight over the page";
    ASSERT_TRUE(oltest::waitUntil([report] { return report->tip().isEmpty(); }, 5000));
    EXPECT_EQ(screens.nav->topViewController(), report) << "a refused report keeps the page";
    EXPECT_EQ(report->selectedRow(), 2);
    EXPECT_TRUE(local().server.get("/test/reports").value("reports", nlohmann::json::array()).empty());

    // Sent again: devserver keeps reason 2 for B, "举报成功" shows, and the page closes once the tip has gone.
    QPointer<ReportViewController> page(report);
    uitest::tap(report->reportButton());
    ASSERT_TRUE(oltest::waitUntil([&] { return page && page->tip() == QStringLiteral("举报成功"); }, 15000));
    ASSERT_TRUE(oltest::waitUntil([&] { return screens.nav->topViewController() == profile; }, 15000)) << "closes after the tip";
    const nlohmann::json reports = local().server.get("/test/reports").value("reports", nlohmann::json::array());
    ASSERT_EQ(reports.size(), 1u) << reports.dump();
    EXPECT_EQ(reports.back().value("suspect", ""), b.userId());
    EXPECT_EQ(reports.back().value("reason", ""), "2") << "the ticked reason, 侵权, as reportReason";
}
