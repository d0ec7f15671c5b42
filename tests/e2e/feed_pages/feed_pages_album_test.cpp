// The contest pages and one user's shares by day between two users through devserver: this test process (A) runs
// the registry with the screens on an offscreen window, an olcore child (B) another user's core.
//
// Contest: A opens B's album (only the entries shown in the contest, a handed entry kept in sight once), then an
// entry's page: a vote counts once (counts the page read before it and got after it leave it so) and the second
// of the day is refused with the service's text; a comment started logged out asks for the login, then goes out
// and B hears of it; a report the service refuses shows why, one it takes shows "已举报"; and a photo taken on A's
// own hot-mom album becomes an entry of that contest.
//
// User shares: B's shares of today and yesterday fill two days of 255 and 170 points on B's page, reached from B's
// portrait in the family feed; a row opens its share; B's emptied channel empties the page; A's own page opens the
// composer from its publish menu.
#include "feed_pages_harness.h"

#include "Chat/OLImagePicker.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/OLBabyShareManger.h"
#include "Share/FamilyShare.h"
#include "Share/ShareTextViewController.h"
#include "Share/ShowShareViewController.h"
#include "Share/SortCommentCell.h"
#include "Share/UserShareListCell.h"
#include "Share/UserShareListViewController.h"
#include "uikit/UIClock.h"
#include "uikit/UIToastView.h"

#include <QDateTime>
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

    // The service's holds below take A's own requests only (B's core reads its contest lists as it starts). The
    // album's counts read is A's first: a hold of no time marks when the service has answered it, so that the
    // entry page's read, not the album's, takes the held answer further down.
    const auto stall = [&](const std::string& query) { return l.server.get("/test/stall?key=sharecounts" + query); };
    const std::string mine = "&user=" + Local::userId().toStdString();
    stall("&ms=0" + mine);
    delegate().showShowViewControler(home, QString::fromStdString(b.userId()), 4, handed);
    ShowShareViewController* album = topPage();
    ASSERT_TRUE(album);
    EXPECT_EQ(album->navigationItem()->title(), QStringLiteral("相册"));
    EXPECT_EQ(album->shareButtonView(), nullptr) << "another user's album offers no photo";
    const QStringList expected{QStringLiteral("第一次吃辅食"), QStringLiteral("学会翻身了"), QStringLiteral("审核中的照片")};
    ASSERT_TRUE(oltest::waitUntil([&] { return contents(album) == expected; }, 20000)) << contents(album).join(" | ").toStdString();

    ASSERT_TRUE(oltest::waitUntil([&] { return !stall("").value("pending", true); }, 30000)) << "the album's counts were read";

    // A tap on the comment button of an album row opens that entry's own page. The page reads the entry's counts
    // once its detail is in, and the service holds that answer until after the vote below.
    tapInFirstRow(album, &NewShareCell::btnComment);
    stall("&ms=30000" + mine);
    ShowShareViewController* entry = topPage();
    ASSERT_TRUE(entry && entry != album);
    EXPECT_EQ(entry->navigationItem()->title(), QStringLiteral("宝宝秀详情"));
    const OLSharePtr shown = entry->shareListController()->shareList().value(0);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->content(), QStringLiteral("第一次吃辅食"));
    ASSERT_TRUE(oltest::waitUntil([&] { return !stall("").value("pending", true); }, 30000)) << "the counts were read";

    // The vote: the waiting overlay while it goes, the total one higher once the service took it.
    const auto total = [&] {
        const OLSharePtr s = entry->shareListController()->shareList().value(0);
        return s && s->praise() ? s->praise()->total() : -1;
    };
    ASSERT_TRUE(oltest::waitUntil([&] { return total() == 5; }, 20000)) << total();
    tapInFirstRow(entry, &NewShareCell::btnPraise);
    EXPECT_TRUE(delegate().hud()) << "the overlay stands while the vote goes";
    ASSERT_TRUE(oltest::waitUntil([&] { return !delegate().hud() && total() == 6; }, 20000)) << total();
    // The counts read before the vote arrive after its answer and leave the total as the answer set it.
    int updates = 0;
    QObject owner;
    OLFactory::GetInstance()->babyShareManger()->eventShareCommonUpdate().attachBlock(
        [&](const OLNotification&) { ++updates; }, &owner);
    stall("&release=1");
    ASSERT_TRUE(oltest::waitUntil([&] { return updates > 0; }, 30000)) << "the held counts arrived";
    EXPECT_EQ(total(), 6) << "counts read before the vote do not undo it";

    // Back in the album, asked again: the handed entry is still there once; the entry's page again.
    uitest::tapBack(entry);
    ASSERT_EQ(topPage(), album);
    ASSERT_TRUE(oltest::waitUntil([&] { return contents(album) == expected; }, 20000)) << contents(album).join(" | ").toStdString();
    tapInFirstRow(album, &NewShareCell::btnComment);
    entry = topPage();
    ASSERT_TRUE(entry && entry != album);
    ASSERT_TRUE(oltest::waitUntil([&] { return total() == 6; }, 20000)) << total();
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

// --- One user's shares by day

namespace {

class FeedPagesE2EUserShares : public feedpages::Screens {
protected:
    // B linked to A as a relative (A reads B's family-feed shares); null, the failure reported, when it cannot be.
    oltest::OlcoreChild* relativeB()
    {
        oltest::OlcoreChild* b = childB();
        if (!b)
            return nullptr;
        const nlohmann::json linked =
            local().server.post("/test/relatives/link", {{"a", Local::userId().toStdString()}, {"b", b->userId()}});
        if (!linked.is_object() || linked.value("result", -1) != 0) {
            ADD_FAILURE() << linked.dump();
            return nullptr;
        }
        return b;
    }
    // B posts TEXT and the service dates it AT (ms since the epoch).
    void postAt(oltest::OlcoreChild& b, const QString& text, qint64 at)
    {
        const std::size_t from = b.out().size();
        b.command("post text " + text.toStdString());
        const std::vector<std::string> posted = b.waitLine("post text (\\S+) 2 0\n", 20000, from);
        ASSERT_EQ(posted.size(), 2u) << b.log();
        const nlohmann::json dated = local().server.post("/test/feed/created", {{"tid", posted[1]}, {"createAt", at}});
        ASSERT_TRUE(dated.is_object() && dated.contains("id")) << dated.dump();
    }
    static QList<QStringList> days(UserShareListViewController* page)
    {
        QList<QStringList> out;
        for (const DayShareList& d : page->dayShareLists()) {
            QStringList day{d.dayFormat};
            for (const OLSharePtr& s : d.shareList)
                day << s->content();
            out << day;
        }
        return out;
    }
};

} // namespace

TEST_F(FeedPagesE2EUserShares, ARelativesSharesByDayTheOwnMenuAndAnEmptiedChannel)
{
    oltest::OlcoreChild* relative = relativeB();
    ASSERT_TRUE(relative);
    oltest::OlcoreChild& b = *relative;

    // Three shares of today and two of yesterday, each written an hour apart.
    const qint64 midnight = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
    const qint64 hour = 3600 * 1000;
    postAt(b, QStringLiteral("昨天早上"), midnight - 20 * hour);
    postAt(b, QStringLiteral("昨天晚上"), midnight - 2 * hour);
    postAt(b, QStringLiteral("今天一"), midnight + 1 * hour / 60);
    postAt(b, QStringLiteral("今天二"), midnight + 2 * hour / 60);
    postAt(b, QStringLiteral("今天三"), midnight + 3 * hour / 60);

    // A reaches B's page from the family feed: a tap on B's portrait in one of B's rows.
    FamilyShareViewController* feed = makeFamilyShare();
    nav->pushViewController(feed, false);
    window->layoutTreeIfNeeded();
    NewShareListViewController* table = feed->shareListController();
    const auto rowOfB = [&] {
        const QList<OFShareItem>& rows = table->shareCommentList();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).type == OFShareItem::Share && rows.at(i).share->userId().toStdString() == b.userId())
                return i;
        return -1;
    };
    ASSERT_TRUE(oltest::waitUntil([&] {
        if (rowOfB() < 0)
            feed->requestShareList();
        return rowOfB() >= 0;
    }, 30000));
    uitest::tapFound([&]() -> UIView* {
        const NSIndexPath row(0, rowOfB());
        table->tablView->scrollToRowAtIndexPath(row, UITableViewScrollPositionTop, false);
        window->layoutTreeIfNeeded();
        auto* cell = qobject_cast<NewShareCell*>(table->tablView->cellForRowAtIndexPath(row));
        return cell ? cell->imgPortrait : nullptr;
    });
    auto* page = qobject_cast<UserShareListViewController*>(nav->topViewController());
    ASSERT_TRUE(page) << "a portrait opens that user's shares, not " << nav->topViewController()->metaObject()->className();
    window->layoutTreeIfNeeded();
    EXPECT_FALSE(page->isOwnPage());
    EXPECT_TRUE(!page->menu() || page->menu()->isHidden()) << "another user's page has no publish menu";

    const QList<QStringList> expected{
        {QStringLiteral("今天"), QStringLiteral("今天三"), QStringLiteral("今天二"), QStringLiteral("今天一")},
        {QStringLiteral("昨天"), QStringLiteral("昨天晚上"), QStringLiteral("昨天早上")}};
    ASSERT_TRUE(oltest::waitUntil([&] { return days(page) == expected; }, 20000));
    EXPECT_EQ(page->tablView->rectForRowAtIndexPath(NSIndexPath(0, 0)).height(), 255);
    EXPECT_EQ(page->tablView->rectForRowAtIndexPath(NSIndexPath(0, 1)).height(), 170);

    // A tap on yesterday's first row opens that share on its own page.
    UserShareListCell* yesterday = nullptr;
    ASSERT_TRUE(oltest::waitUntil([&] {
        window->layoutTreeIfNeeded();
        yesterday = qobject_cast<UserShareListCell*>(page->tablView->cellForRowAtIndexPath(NSIndexPath(0, 1)));
        return yesterday && yesterday->tableView->numberOfRowsInSection(0) == 2;
    }));
    EXPECT_EQ(yesterday->lblDay->text(), QStringLiteral("昨天"));
    // Yesterday's day may end below the window: the finger scrolls the page to it first.
    uitest::tapFound([&]() -> UIView* {
        page->tablView->scrollToRowAtIndexPath(NSIndexPath(0, 1), UITableViewScrollPositionTop, false);
        window->layoutTreeIfNeeded();
        auto* day = qobject_cast<UserShareListCell*>(page->tablView->cellForRowAtIndexPath(NSIndexPath(0, 1)));
        return day ? day->tableView->cellForRowAtIndexPath(NSIndexPath(0, 0)) : nullptr;
    });
    auto* opened = qobject_cast<FamilyShareViewController*>(nav->topViewController());
    ASSERT_TRUE(opened) << "a row opens its share";
    EXPECT_EQ(opened->share()->content(), QStringLiteral("昨天晚上"));
    uitest::tapBack(opened);
    ASSERT_EQ(nav->topViewController(), page);

    // B deletes every share; pulled down, A's page empties.
    QStringList ids;
    for (const DayShareList& d : page->dayShareLists())
        for (const OLSharePtr& s : d.shareList)
            ids << s->shareId();
    for (const QString& id : ids)
        b.command("delete " + id.toStdString());
    ASSERT_TRUE(oltest::waitUntil([&] {
        const std::string out = b.log().text();
        std::size_t n = 0;
        for (std::size_t at = out.find("delete ok"); at != std::string::npos; at = out.find("delete ok", at + 1))
            ++n;
        return n >= std::size_t(ids.size());
    }, 20000)) << b.log();
    uitest::pull(page->tablView, 200, page->refreshHeader());
    ASSERT_TRUE(oltest::waitUntil([&] { return page->dayShareLists().isEmpty(); }, 20000)) << days(page).size();
    EXPECT_EQ(page->tablView->numberOfRowsInSection(0), 0);
}

TEST_F(FeedPagesE2EUserShares, TheOwnPageOpensTheComposerFromItsMenu)
{
    ASSERT_TRUE(local().ready) << local().server.errorLog();
    // The own page, as the settings row opens it.
    delegate().showShare(home, Local::userId(), nullptr);
    auto* page = qobject_cast<UserShareListViewController*>(nav->topViewController());
    ASSERT_TRUE(page);
    window->layoutTreeIfNeeded();
    EXPECT_TRUE(page->isOwnPage());
    EXPECT_EQ(page->navigationItem()->title(), QStringLiteral("我的实名圈"));
    ButtonMenuView* menu = page->menu();
    ASSERT_TRUE(menu && !menu->isHidden()) << "the own page has the publish menu";
    uitest::tap(menu->shrinkButton());
    ASSERT_TRUE(menu->isExpanded());
    // The row's second button (tag 1, the picture): every item but the closing one opens the composer.
    UIView* picture = menu->containerView()->viewWithTag(1);
    ASSERT_TRUE(picture);
    uitest::tap(picture);
    auto* composer = qobject_cast<ShareTextViewController*>(nav->topViewController());
    ASSERT_TRUE(composer) << "a menu item opens the composer";
    EXPECT_EQ(composer->delegate(), page) << "the post comes back to the page";
    EXPECT_TRUE(composer->isPlaceHolderShowing());
    EXPECT_EQ(composer->textView->text(), QStringLiteral("说点什么吧～"));
}

TEST_F(FeedPagesE2EContest, TheFixtureEntrantsAlbumsShowTheirShownEntriesNewestFirst)
{
    ASSERT_TRUE(local().ready) << local().server.errorLog();
    const nlohmann::json seeded = local().server.post("/test/fixtures/contests", nlohmann::json::object());
    ASSERT_TRUE(seeded.is_object() && seeded["entrants"].size() == 2) << seeded.dump();
    EXPECT_EQ(local().server.post("/test/fixtures/contests", nlohmann::json::object()), seeded) << "seeded once";
    const struct {
        int role;
        QStringList shown;
        QString title;
    } cases[] = {
        {4, {QStringLiteral("第一次自己坐起来，笑得可开心了"), QStringLiteral("公园里追泡泡"), QStringLiteral("周岁生日，满脸奶油")}, QStringLiteral("宝宝秀详情")},
        {20, {QStringLiteral("产后三个月，重新开始晨跑"), QStringLiteral("和女儿穿亲子装去野餐")}, QStringLiteral("辣妈秀详情")},
    };
    for (const auto& c : cases) {
        std::string user;
        for (const nlohmann::json& e : seeded["entrants"])
            if (e.value("role", 0) == c.role)
                user = e.value("userId", "");
        ASSERT_FALSE(user.empty()) << c.role;
        delegate().showShowViewControler(home, QString::fromStdString(user), c.role, nullptr);
        ShowShareViewController* album = topPage();
        ASSERT_TRUE(album);
        ASSERT_TRUE(oltest::waitUntil([&] { return contents(album) == c.shown; }, 20000))
            << c.role << ": " << contents(album).join(" | ").toStdString();
        // The newest entry's own page carries its contest's title.
        tapInFirstRow(album, &NewShareCell::btnComment);
        ShowShareViewController* entry = topPage();
        ASSERT_TRUE(entry && entry != album);
        EXPECT_EQ(entry->navigationItem()->title(), c.title);
        nav->popToRootViewControllerAnimated(false);
    }
}
