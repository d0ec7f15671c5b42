// The contest pages and one user's shares by day between two users through devserver: this test process (A) runs
// the registry with the screens on an offscreen window, an olcore child (B) another user's core.
//
// Contest: A opens B's album (only the entries shown in the contest, a handed entry kept in sight once), then an
// entry's page: a vote counts once and the second of the day is refused with the service's text; a comment started
// logged out asks for the login, then goes out and B hears of it; a report the service refuses shows why, one it
// takes shows "已举报"; and a photo taken on A's own hot-mom album becomes an entry of that contest.
#include "feed_pages_harness.h"

#include "Chat/OLImagePicker.h"
#include "Common/UIViewController+ShareText.h"
#include "Share/ShareTextViewController.h"
#include "Share/ShowShareViewController.h"
#include "Share/SortCommentCell.h"
#include "uikit/UIClock.h"
#include "uikit/UIToastView.h"

#include <QFileInfo>
#include <nlohmann/json.hpp>

namespace {

using feedpages::local;
using Local = feedpages::Local;

class FeedPagesE2EContest : public feedpages::Screens {
protected:
    void TearDown() override
    {
        ShareText::setImagePicker(nullptr);
        feedpages::Screens::TearDown();
    }
    ShowShareViewController* topPage() const { return qobject_cast<ShowShareViewController*>(nav->topViewController()); }
    static QStringList contents(ShowShareViewController* page)
    {
        QStringList out;
        for (const OLSharePtr& s : page->shareListController()->shareList())
            out << s->content();
        return out;
    }
    static QString toastIn(ShowShareViewController* page)
    {
        const QList<UIToastView*> toasts = UIToastView::toastsIn(page->view());
        return toasts.isEmpty() ? QString() : toasts.last()->text();
    }
    // The row cell of the page's first share, scrolled to the top of the table and laid out in the window.
    NewShareCell* firstCell(ShowShareViewController* page)
    {
        UITableView* table = page->shareListController()->tablView;
        if (table->numberOfRowsInSection(0) == 0)
            return nullptr;
        table->scrollToRowAtIndexPath(NSIndexPath(0, 0), UITableViewScrollPositionTop, false);
        window->layoutTreeIfNeeded();
        return qobject_cast<NewShareCell*>(table->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    }
    // Taps the button BUTTON picks in the page's first row, looked up again while the answers that come meanwhile
    // rebuild the rows.
    void tapInFirstRow(ShowShareViewController* page, UIButton* NewShareCell::*button)
    {
        uitest::tapFound([&]() -> UIView* {
            NewShareCell* cell = firstCell(page);
            return cell ? cell->*button : nullptr;
        });
    }
};

} // namespace

TEST_F(FeedPagesE2EContest, AlbumEntryVoteCommentAndReport)
{
    oltest::OlcoreChild* child = childB();
    ASSERT_TRUE(child);
    oltest::OlcoreChild& b = *child;
    Local& l = local();

    // B's baby-show album: two shown entries and one under review, the newest last.
    const nlohmann::json seeded = l.server.post(
        "/test/contests/seed",
        {{"entries",
          {{{"userId", b.userId()}, {"role", 4}, {"content", "学会翻身了"}, {"status", 1}, {"votes", 3}},
           {{"userId", b.userId()}, {"role", 4}, {"content", "审核中的照片"}, {"status", 0}},
           {{"userId", b.userId()}, {"role", 4}, {"content", "第一次吃辅食"}, {"status", 1}, {"votes", 5}}}}});
    ASSERT_TRUE(seeded.is_object() && seeded["ids"].size() == 3) << seeded.dump();
    // The entry under review, handed to the album as a swipe-vote screen hands its entry.
    auto handed = std::make_shared<OLShare>();
    handed->setRole(4);
    handed->setType(2);
    handed->setStatus(0);
    handed->setShareId(QString::number(seeded["ids"][1].get<long long>()));
    handed->setObjectId(QString::number(seeded["objectIds"][1].get<long long>()));
    handed->setUserId(QString::fromStdString(b.userId()));
    handed->setContent(QStringLiteral("审核中的照片"));

    delegate().showShowViewControler(home, QString::fromStdString(b.userId()), 4, handed);
    ShowShareViewController* album = topPage();
    ASSERT_TRUE(album);
    EXPECT_EQ(album->navigationItem()->title(), QStringLiteral("相册"));
    EXPECT_EQ(album->shareButtonView(), nullptr) << "another user's album offers no photo";
    const QStringList expected{QStringLiteral("第一次吃辅食"), QStringLiteral("学会翻身了"), QStringLiteral("审核中的照片")};
    ASSERT_TRUE(oltest::waitUntil([&] { return contents(album) == expected; }, 20000)) << contents(album).join(" | ").toStdString();

    // A tap on the comment button of an album row opens that entry's own page.
    tapInFirstRow(album, &NewShareCell::btnComment);
    ShowShareViewController* entry = topPage();
    ASSERT_TRUE(entry && entry != album);
    EXPECT_EQ(entry->navigationItem()->title(), QStringLiteral("宝宝秀详情"));
    const OLSharePtr shown = entry->shareListController()->shareList().value(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->content(), QStringLiteral("第一次吃辅食"));

    // Back in the album, asked again: the handed entry is still there once.
    uitest::tapBack(entry);
    ASSERT_EQ(topPage(), album);
    ASSERT_TRUE(oltest::waitUntil([&] { return contents(album) == expected; }, 20000)) << contents(album).join(" | ").toStdString();
    tapInFirstRow(album, &NewShareCell::btnComment);
    entry = topPage();
    ASSERT_TRUE(entry && entry != album);

    // The vote: the waiting overlay while it goes, the total one higher once the service took it.
    const auto total = [&] {
        const OLSharePtr s = entry->shareListController()->shareList().value(0);
        return s && s->praise() ? s->praise()->total() : -1;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return total() == 5; }, 20000)) << total();
    tapInFirstRow(entry, &NewShareCell::btnPraise);
    EXPECT_TRUE(delegate().hud()) << "the overlay stands while the vote goes";
    ASSERT_TRUE(oltest::waitUntil([&] { return !delegate().hud() && total() == 6; }, 20000)) << total();
    // The second of the day is refused with the service's words, the overlay gone and the total unchanged.
    tapInFirstRow(entry, &NewShareCell::btnPraise);
    ASSERT_TRUE(oltest::waitUntil([&] { return toastIn(entry) == QStringLiteral("今天已经赞过，明天再来吧!"); }, 20000))
        << toastIn(entry).toStdString();
    EXPECT_FALSE(delegate().hud());
    EXPECT_EQ(total(), 6);

    // A comment started logged out asks for the login first, with the comment's own prompt.
    status = OLLoginStatus::LoggedOut;
    tapInFirstRow(entry, &NewShareCell::btnComment);
    UIViewController* pop = delegate().logVC();
    ASSERT_TRUE(pop && pop->view()->superview()) << "no login prompt";
    EXPECT_EQ(pop->property("loginTitle").toString(), QStringLiteral("登录后就可以评论啦~"));
    pop->view()->removeFromSuperview();
    // Logged in, the bar opens; the comment goes out and B, the entry's author, hears of it.
    status = OLLoginStatus::LoggedIn;
    tapInFirstRow(entry, &NewShareCell::btnComment);
    ASSERT_FALSE(entry->shareListController()->viewSearch->isHidden());
    uitest::type(entry->shareListController()->inputController()->textView, QStringLiteral("宝宝真可爱"));
    uitest::press(Qt::Key_Return);
    ASSERT_FALSE(b.waitLine("event contest.realtime \\S+ \\S+\n").empty()) << b.log();

    // A report the service refuses shows its reason, not "已举报"; the next, taken, shows "已举报".
    const auto report = [&] {
        // The answers that came meanwhile may have rebuilt the rows: the row as it stands now.
        NewShareCell* cell = nullptr;
        ASSERT_TRUE(oltest::waitUntil([&] {
            QCoreApplication::processEvents();
            cell = firstCell(entry);
            return cell && cell->isVisible();
        }));
        // Held on the row's time, clear of its picture (a tap there opens the viewer).
        const QPoint onTime = cell->lblTime->mapTo(cell, cell->lblTime->rect().center());
        UIClock::setFake(true);
        {
            uitest::Touch hold(cell, onTime);
            UIClock::advance(600);
        }
        UIClock::setFake(false);
        ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty()) << "no long-press menu";
        uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("举报"));
    };
    l.server.post("/test/feed/refuse", {{"endpoint", "Report"}, {"code", "ERROR_00500"}});
    report();
    ASSERT_TRUE(oltest::waitUntil([&] { return !toastIn(entry).isEmpty() && toastIn(entry) != QStringLiteral("今天已经赞过，明天再来吧!"); },
                                  20000));
    EXPECT_NE(toastIn(entry), QStringLiteral("已举报"));
    for (UIToastView* t : UIToastView::toastsIn(entry->view()))
        t->removeFromSuperview();
    report();
    ASSERT_TRUE(oltest::waitUntil([&] { return toastIn(entry) == QStringLiteral("已举报"); }, 20000)) << toastIn(entry).toStdString();
}

TEST_F(FeedPagesE2EContest, PhotoFromTheOwnHotMomAlbumBecomesAHotMomEntry)
{
    ASSERT_TRUE(local().ready) << local().server.errorLog();
    OLScriptedImagePicker camera;
    camera.next = QImage(800, 600, QImage::Format_RGB32);
    camera.next.fill(QColor(230, 150, 160));
    ShareText::setImagePicker(&camera);

    delegate().showShowViewControler(home, Local::userId(), 20, nullptr);
    ShowShareViewController* album = topPage();
    ASSERT_TRUE(album);
    window->layoutTreeIfNeeded();
    ShareButtonView* panel = album->shareButtonView();
    ASSERT_TRUE(panel) << "the own album offers a new photo";
    // The panel unfolds into its photo button alone.
    uitest::tap(panel->btnNewShare);
    EXPECT_FALSE(panel->btnTakePhotoShare->isHidden());
    EXPECT_TRUE(panel->btnNewImageShare->isHidden());
    EXPECT_TRUE(panel->btnNewVideoShare->isHidden());
    EXPECT_TRUE(panel->btnNewText->isHidden());
    uitest::tap(panel->btnTakePhotoShare);
    ASSERT_TRUE(oltest::waitUntil([&] { return qobject_cast<ShareTextViewController*>(nav->topViewController()) != nullptr; }));
    auto* composer = qobject_cast<ShareTextViewController*>(nav->topViewController());
    window->layoutTreeIfNeeded();
    ASSERT_EQ(composer->images().size(), 1);
    // The photo lies in the composer's own folder, not beside the temporary files.
    const QString photo = composer->images().first().fileUrl;
    EXPECT_EQ(QFileInfo(photo).absolutePath(), QFileInfo(ShareText::composeFolder()).absoluteFilePath()) << photo.toStdString();
    uitest::type(composer->textView, QStringLiteral("产后第一次穿回裙子"));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == album; }));

    // Back on the album, asked again: the photo is an entry of the hot-mom contest, A's own.
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OLSharePtr& s : album->shareListController()->shareList())
            if (s->content() == QStringLiteral("产后第一次穿回裙子"))
                return s->role() == 20 && s->userId() == Local::userId();
        return false;
    }, 30000)) << contents(album).join(" | ").toStdString();

    // A delete the service refuses says so, and the entry stays.
    local().server.post("/test/feed/refuse", {{"endpoint", "contest_remove"}, {"code", "ERROR_00500"}});
    tapInFirstRow(album, &NewShareCell::btnDelete);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty()) << "the delete asks first";
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("删除"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !toastIn(album).isEmpty(); }, 20000)) << "a failed delete is told";
    EXPECT_EQ(contents(album).count(QStringLiteral("产后第一次穿回裙子")), 1);
}

TEST_F(FeedPagesE2EContest, OverlayGoesAtOnceWhenAVoteOrReloadCannotStart)
{
    ASSERT_TRUE(local().ready) << local().server.errorLog();
    // An entry known only by its id (no object id yet): neither its vote nor its comment reload can be sent.
    auto known = std::make_shared<OLShare>();
    known->setRole(4);
    known->setType(2);
    known->setStatus(1);
    known->setShareId(QStringLiteral("8999999"));
    known->setUserId(QStringLiteral("10999"));
    known->setContent(QStringLiteral("只知道编号的照片"));
    auto comment = std::make_shared<OLComment>();
    comment->setContent(QStringLiteral("好看"));
    known->setCommentList({comment});
    known->setCommentCount(2);

    delegate().showShowViewControler(home, known);
    ShowShareViewController* entry = topPage();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->navigationItem()->title(), QStringLiteral("宝宝秀详情"));
    tapInFirstRow(entry, &NewShareCell::btnPraise);
    EXPECT_FALSE(delegate().hud()) << "a vote that cannot go leaves no overlay";

    // The comment order row of the entry reloads its comments: one of two loaded, so the overlay is asked for.
    window->layoutTreeIfNeeded();
    const QList<OFShareItem>& rows = entry->shareListController()->shareCommentList();
    ASSERT_GE(rows.size(), 2);
    ASSERT_EQ(rows.at(1).type, OFShareItem::CommentOrder);
    auto* order = qobject_cast<SortCommentCell*>(entry->shareListController()->tablView->cellForRowAtIndexPath(NSIndexPath(0, 1)));
    ASSERT_TRUE(order && order->btnSort);
    uitest::tap(order->btnSort);
    EXPECT_FALSE(delegate().hud()) << "a reload that cannot go leaves no overlay";
}
