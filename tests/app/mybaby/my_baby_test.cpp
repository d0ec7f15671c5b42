// The user's own contest entries offscreen through the window against devserver. The scenes "MyBabyVC" and
// "MyHotMomVC" of "ChildrenPresentation" are pushed over the home screen by the test. An entry published through
// the composer (the album stand-in gives the picture) shows the toast and is listed "审核中"; after the service's
// review it reads "目前排名: N". A picture that is gone before the upload starts is said in the alert; a finished
// upload reaching a screen the user has left changes nothing there. A vote on an own approved entry shows the
// entry's total from the manager. The grids are pulled through the window: down for what the service took since,
// up for the next page; a grid without entries says so. Table: the cell's look in each review state.
#include "contest_pages.h"
#include "clone_paths.h"
#include "main_fixture.h"
#include "composer_steps.h"
#include "pull_driving.h"
#include "ui_driving.h"

#include "BabyShow/MyBaby/ContestPublish.h"
#include "BabyShow/MyBaby/HotMyFavoriteVC.h"
#include "BabyShow/MyBaby/MyBabyCellView.h"
#include "BabyShow/MyBaby/MyBabyVC.h"
#include "Common/UIViewController+ShareText.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBabyShareManger.h"
#include "Share/ShareTextViewController.h"
#include "album/OLAlbumPicker.h"
#include "uikit/UIToastView.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <climits>

#include "qstring_print.h"

namespace {

class MyBabyScreens : public maintest::MainScreenFixture {
protected:
    void SetUp() override
    {
        MainScreenFixture::SetUp();
        ShareText::setAlbumPicker(&album);
    }
    void TearDown() override
    {
        ShareText::setAlbumPicker(nullptr);
        MainScreenFixture::TearDown();
    }
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    template <class T = MyBabyVC>
    T* open(const char* scene = "MyBabyVC")
    {
        return contesttest::pushScene<T>(stack(), window, "ChildrenPresentation", scene);
    }
    template <class T>
    T* open(const char* board, const char* scene)
    {
        return contesttest::pushScene<T>(stack(), window, board, scene);
    }
    MyBabyCellView* cell(MyBabyVC* s, int item)
    {
        window->layoutTreeIfNeeded();
        return qobject_cast<MyBabyCellView*>(s->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    }
    UploadCellView* uploadTile(MyBabyVC* s)
    {
        window->layoutTreeIfNeeded();
        return qobject_cast<UploadCellView*>(s->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    }
    // A picture file of the album stand-in.
    QString picture(const QString& name) { return uitest::albumPhoto(dir.path(), name, QColor(240, 180, 120)); }
    // Writes TEXT with the album's picture in the composer opened from the upload tile, up to before sending.
    ShareTextViewController* compose(MyBabyVC* s, const QString& file, const QString& text)
    {
        album.next = {file};
        uitest::tap(uploadTile(s)->btnUpload());
        auto* composer = qobject_cast<ShareTextViewController*>(stack()->topViewController());
        return uitest::composePicturePost(composer, text) ? composer : nullptr;
    }
    static QStringList toasts(UIView* view)
    {
        QStringList out;
        for (UIToastView* t : UIToastView::toastsIn(view))
            out.append(t->text());
        return out;
    }
    static QString rankingOf(MyBabyCellView* c) { return c ? c->lblRanking()->text() : QStringLiteral("<no cell>"); }
    // COUNT approved entries of the user in contest ROLE, named "<PREFIX> 1" and on.
    void seedEntries(int role, int count, const QString& prefix)
    {
        QJsonArray entries;
        for (int i = 1; i <= count; ++i)
            entries.append(QJsonObject{{"userId", myId()}, {"role", role}, {"content", QStringLiteral("%1 %2").arg(prefix).arg(i)}, {"status", 1}});
        const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/contests/seed"), QJsonObject{{"entries", entries}});
        ASSERT_EQ(seeded.value("ids").toArray().size(), count);
    }

    OLScriptedAlbumPicker album;
    QTemporaryDir dir;
};

struct CellCase {
    const char* name;
    int status;
    int rank;
    const char* ranking;
    bool approved; // vote enabled; canvass, flowers and flower detail shown
};

} // namespace

TEST(MyBabyCell, EachReviewStateShowsItsLineAndOnlyAnApprovedEntryItsActions)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    const CellCase cases[] = {
        {"under review", 0, INT_MIN, "审核中", false},
        {"refused", -1, INT_MIN, "审核未通过", false},
        {"approved at place 5", 1, 5, "目前排名: 5", true},
        {"approved, first", 1, 1, "目前排名: 1", true},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        MyBabyCellView cell;
        cell.setFrame(CGRect(0, 0, 157, 232));
        auto share = std::make_shared<OLShare>();
        share->setStatus(c.status);
        share->setRank(c.rank);
        share->setFlowerCount(3);
        auto praise = std::make_shared<OLPraise>();
        praise->setTotal(12);
        share->setPraise(praise);
        cell.setShare(share);
        cell.layoutIfNeeded();
        EXPECT_EQ(cell.lblRanking()->text(), QString::fromUtf8(c.ranking));
        EXPECT_EQ(cell.btnVote()->isEnabled(), c.approved);
        EXPECT_EQ(cell.btnShare()->isHidden(), !c.approved);
        EXPECT_EQ(cell.btnFlower()->isHidden(), !c.approved);
        EXPECT_EQ(cell.btnFlowerDetail()->isHidden(), !c.approved);
        EXPECT_FALSE(cell.btnDelete()->isHidden()) << "every entry can be deleted";
        EXPECT_EQ(cell.btnVote()->currentTitle(), QStringLiteral(" 12"));
        EXPECT_EQ(cell.btnFlower()->currentTitle(), QStringLiteral(" 3"));
        EXPECT_LE(cell.btnFlower()->frame().right(), cell.btnFlowerDetail()->frame().x() + 0.01);
    }
    // A state the line does not know keeps what it showed.
    MyBabyCellView cell;
    auto share = std::make_shared<OLShare>();
    cell.setShare(share);
    share->setStatus(7);
    cell.showShareInfo();
    EXPECT_EQ(cell.lblRanking()->text(), QStringLiteral("审核中"));
}

TEST(MyBabyCell, APictureFillsItsSquareAndAMissingSizeFillsItWhole)
{
    const struct {
        const char* name;
        CGSize size;
        CGFloat side;
        CGRect frame;
    } cases[] = {
        {"wide", CGSize(600, 300), 150, CGRect(-75, 0, 300, 150)},
        {"tall", CGSize(300, 600), 150, CGRect(0, -75, 150, 300)},
        {"square", CGSize(80, 80), 160, CGRect(0, 0, 160, 160)},
        {"size not given", CGSize(INT_MIN, INT_MIN), 150, CGRect(0, 0, 150, 150)},
        {"a zero side", CGSize(0, 300), 150, CGRect(0, 0, 150, 150)},
        {"a zero square", CGSize(600, 300), 0, CGRect(0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MyBabyCellView::aspectFillToSquare(c.size, c.side), c.frame);
    }
}

TEST_F(MyBabyScreens, APublishedEntryIsUnderReviewThenPlaced)
{
    ASSERT_TRUE(signIn());
    MyBabyVC* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 1) << "no entries: the upload tile alone";
    EXPECT_EQ(screen->channelPara()->role(), 4);
    EXPECT_EQ(screen->channelPara()->channel(), 1);
    EXPECT_EQ(screen->channelPara()->userId(), myId());

    ShareTextViewController* composer = compose(screen, picture(QStringLiteral("baby.png")), QStringLiteral("宝宝第一次笑"));
    ASSERT_TRUE(composer);
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == screen; }));
    ASSERT_TRUE(oltest::waitUntil([&] { return toasts(screen->view()).contains(ContestPublish::publishedText()); }, 20000));
    EXPECT_EQ(stack()->topViewController(), screen) << "the screen stays";
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().size() == 1; }, 20000));
    const OLSharePtr entry = screen->shareList().first();
    EXPECT_EQ(entry->content(), QStringLiteral("宝宝第一次笑"));
    EXPECT_EQ(rankingOf(cell(screen, 1)), QStringLiteral("审核中"));
    EXPECT_FALSE(cell(screen, 1)->btnVote()->isEnabled());

    // Approved by the service: the next visit shows its place.
    const QJsonObject reviewed = h.server()->postJson(QStringLiteral("/test/contests/review"),
                                                      QJsonObject{{"id", entry->shareId().toLongLong()}, {"status", 1}});
    ASSERT_FALSE(reviewed.contains("errorCode")) << QJsonDocument(reviewed).toJson().toStdString();
    uitest::tapBack(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() != screen; }));
    screen = open();
    ASSERT_TRUE(oltest::waitUntil([&] { return rankingOf(cell(screen, 1)) == QStringLiteral("目前排名: 1"); }, 20000))
        << rankingOf(cell(screen, 1)).toStdString();
    EXPECT_TRUE(cell(screen, 1)->btnVote()->isEnabled());
}

TEST_F(MyBabyScreens, APictureGoneBeforeTheUploadIsSaidAndAScreenLeftHearsNothing)
{
    ASSERT_TRUE(signIn());
    MyBabyVC* screen = open();
    ASSERT_TRUE(screen);

    // The composed picture is deleted before the upload reads it: the alert says why, nothing is listed.
    const QString file = picture(QStringLiteral("gone.png"));
    ShareTextViewController* composer = compose(screen, file, QStringLiteral("没有了"));
    ASSERT_TRUE(composer);
    for (const QString& f : QDir(ShareText::composeFolder()).entryList(QDir::Files))
        QFile::remove(QDir(ShareText::composeFolder()).filePath(f));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return !uitest::alertMessages().isEmpty(); }))
        << "the upload refused before sending is shown";
    EXPECT_FALSE(uitest::alertMessages().first().isEmpty());
    uitest::dismissAlerts();

    // An upload whose completion arrives after the user left the screen: no toast, the stack is as the user left it.
    composer = compose(screen, picture(QStringLiteral("left.png")), QStringLiteral("离开了"));
    ASSERT_TRUE(composer);
    UIViewController* under = stack()->viewControllers().value(stack()->viewControllers().size() - 3);
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == screen; }));
    QPointer<MyBabyVC> left(screen);
    uitest::tapBack(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return stack()->topViewController() == under; }));
    // The service has the entry once the upload has finished.
    OLBabyShareManger* contests = OLFactory::GetInstance()->babyShareManger();
    const OLChannelPara own = OLChannelPara::initWith(4, 1, myId());
    ASSERT_TRUE(oltest::waitUntil([&] {
        bool answered = false;
        contests->asyncGetShareListChannelRefresh(200, own, OLAsyncCallback([&](const OLAsyncResult&) { answered = true; }));
        oltest::waitUntil([&] { return answered; });
        return contests->getShareListChannel(own).size() == 1;
    }, 20000));
    oltest::drainEvents();
    EXPECT_EQ(stack()->topViewController(), under);
    if (left) {
        EXPECT_TRUE(toasts(left->view()).isEmpty());
    }
    EXPECT_TRUE(toasts(window).isEmpty());
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
}

TEST_F(MyBabyScreens, AnOpenerNamesTheHotMomContestByItsProperties)
{
    ASSERT_TRUE(signIn());
    auto* screen = qobject_cast<MyBabyVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                               ->instantiateViewControllerWithIdentifier(QStringLiteral("MyBabyVC")));
    ASSERT_TRUE(screen);
    screen->setProperty("showRole", 20);
    stack()->pushViewController(screen, false);
    window->layoutTreeIfNeeded();
    ASSERT_TRUE(screen->channelPara());
    EXPECT_EQ(screen->channelPara()->role(), 20);
    EXPECT_EQ(screen->channelPara()->channel(), 1);
    EXPECT_EQ(screen->channelPara()->userId(), myId());
    EXPECT_EQ(screen->composerHint(), QStringLiteral("我的辣妈秀宣言"));
}

TEST_F(MyBabyScreens, AVoteOnAnOwnEntryShowsTheEntrysTotal)
{
    ASSERT_TRUE(signIn());
    const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/contests/seed"),
        QJsonObject{{"entries", QJsonArray{QJsonObject{{"userId", myId()}, {"role", 20}, {"content", "辣妈"}, {"status", 1}, {"votes", 12}}}}});
    ASSERT_EQ(seeded.value("ids").toArray().size(), 1);
    auto* screen = open<MyHotMomVC>("MyHotMomVC");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->channelPara()->role(), 20);
    EXPECT_EQ(screen->composerHint(), QStringLiteral("我的辣妈宣言"));
    ASSERT_TRUE(oltest::waitUntil([&] { return cell(screen, 1) && cell(screen, 1)->btnVote()->currentTitle() == QStringLiteral(" 12"); }, 20000));
    uitest::tap(cell(screen, 1)->btnVote());
    ASSERT_TRUE(oltest::waitUntil([&] { return cell(screen, 1)->btnVote()->currentTitle() == QStringLiteral(" 13"); }, 20000))
        << cell(screen, 1)->btnVote()->currentTitle().toStdString();
    EXPECT_EQ(cell(screen, 1)->lblVoteNum()->text(), QStringLiteral("13"));
    // Again the same day: the service's refusal in the alert, the count unchanged.
    uitest::tap(cell(screen, 1)->btnVote());
    ASSERT_TRUE(oltest::waitUntil([&] { return !uitest::alertMessages().isEmpty(); }, 20000));
    EXPECT_EQ(uitest::alertMessages().first(), QStringLiteral("今天已经赞过，明天再来吧!"));
    EXPECT_EQ(cell(screen, 1)->btnVote()->currentTitle(), QStringLiteral(" 13"));

    // Deleting: "取消" keeps the entry, "删除" removes it.
    uitest::dismissAlerts();
    uitest::tap(cell(screen, 1)->btnDelete());
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("取消"));
    EXPECT_EQ(screen->shareList().size(), 1);
    uitest::tap(cell(screen, 1)->btnDelete());
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("删除"));
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().isEmpty(); }, 20000));
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 1);
}

TEST_F(MyBabyScreens, TheHotMomGridListsItsChannelAndSaysAFailure)
{
    ASSERT_TRUE(signIn());
    const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/contests/seed"),
        QJsonObject{{"entries", QJsonArray{QJsonObject{{"userId", myId()}, {"role", 20}, {"content", "一"}, {"status", 1}, {"votes", 3}},
                                           QJsonObject{{"userId", myId()}, {"role", 20}, {"content", "二"}, {"status", 1}, {"votes", 9}, {"flowers", 2}},
                                           QJsonObject{{"userId", myId()}, {"role", 4}, {"content", "宝宝"}, {"status", 1}, {"votes", 5}}}}});
    ASSERT_EQ(seeded.value("ids").toArray().size(), 3);

    // Made as the scene makes it: the newest hot-mom channel, untitled.
    auto* grid = open<HotMyFavoriteVC>("HotMomShow", "HotMyFavoriteVC");
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->role(), 20);
    EXPECT_EQ(grid->channel(), 0);
    EXPECT_TRUE(grid->title().isEmpty());
    ASSERT_TRUE(oltest::waitUntil([&] { return grid->shareList().size() == 2; }, 20000));
    EXPECT_EQ(grid->shareList().first()->content(), QStringLiteral("二")) << "newest first, the baby show's entry apart";
    uitest::tapBack(grid);

    // The ranking: titled, most votes first, with the counts the manager keeps.
    grid = qobject_cast<HotMyFavoriteVC*>(UIStoryboard::storyboardWithName(QStringLiteral("HotMomShow"))
                                              ->instantiateViewControllerWithIdentifier(QStringLiteral("HotMyFavoriteVC")));
    ASSERT_TRUE(grid);
    grid->setChannel(2);
    stack()->pushViewController(grid, false);
    window->layoutTreeIfNeeded();
    EXPECT_EQ(grid->title(), QStringLiteral("排行榜"));
    ASSERT_TRUE(oltest::waitUntil([&] { return grid->shareList().size() == 2; }, 20000));
    window->layoutTreeIfNeeded();
    auto* top = qobject_cast<HotMyFavoriteCell*>(grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0)));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->lblCounts()->text(), QStringLiteral("9票  2朵鲜花"));

    // A refused list keeps what is shown and says why.
    h.server()->postJson(QStringLiteral("/test/feed/refuse"), QJsonObject{{"endpoint", "contest_list"}, {"code", "ERROR_00500"}});
    grid->asyncRefreshData();
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 20000));
    EXPECT_EQ(grid->shareList().size(), 2);
}

TEST_F(MyBabyScreens, AnOwnEntryTheServiceTookSinceShowsAfterAPullDown)
{
    ASSERT_TRUE(signIn());
    seedEntries(4, 1, QStringLiteral("第一张"));
    MyBabyVC* screen = open();
    ASSERT_TRUE(screen && screen->refreshHeader());
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().size() == 1; }, 20000)) << "the first answer";
    EXPECT_EQ(screen->refreshHeader()->statusLabel()->text(), QStringLiteral("下拉可以刷新"));

    seedEntries(4, 1, QStringLiteral("第二张"));
    oltest::drainEvents();
    EXPECT_EQ(screen->shareList().size(), 1) << "nothing asks the service on its own";
    uitest::pull(screen->collectionView(), 200, screen->refreshHeader());
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().size() == 2; }, 20000));
    EXPECT_EQ(screen->collectionView()->numberOfItemsInSection(0), 3) << "the upload tile and both entries";
    EXPECT_TRUE(oltest::waitUntil([&] { return screen->refreshHeader()->state() == OLRefreshView::Normal; }));
    EXPECT_EQ(screen->refreshHeader()->statusLabel()->text(), QStringLiteral("下拉可以刷新"));
}

TEST_F(MyBabyScreens, TheHotMomGridSaysItIsEmptyThenPullsDownTheFirstFortyAndUpTheRest)
{
    ASSERT_TRUE(signIn());
    auto* grid = open<HotMyFavoriteVC>("HotMomShow", "HotMyFavoriteVC");
    ASSERT_TRUE(grid && grid->emptyTip() && grid->refreshHeader() && grid->refreshFooter());
    // Nothing in the contest: once the service has answered, the tip is in sight where the entries would be.
    ASSERT_TRUE(oltest::waitUntil([&] { return !grid->emptyTip()->isHidden(); }, 20000));
    window->layoutTreeIfNeeded();
    EXPECT_EQ(grid->emptyTip()->label()->text(), ContestEmptyTipView::textForRole(20));
    UILabel* line = grid->emptyTip()->label();
    EXPECT_TRUE(window->bounds().contains(line->convertRectToView(line->bounds(), window))) << "the tip's lines are in the window";

    seedEntries(20, HotMyFavoriteVC::kPageCount + 5, QStringLiteral("辣妈"));
    uitest::pull(grid->collectionView(), 200, grid->refreshHeader());
    ASSERT_TRUE(oltest::waitUntil([&] { return grid->shareList().size() == HotMyFavoriteVC::kPageCount; }, 20000))
        << grid->shareList().size();
    EXPECT_TRUE(grid->emptyTip()->isHidden());
    EXPECT_EQ(grid->shareList().first()->content(), QStringLiteral("辣妈 45")) << "newest first";

    // Pulled up past its end: the next page joins the list.
    EXPECT_TRUE(oltest::waitUntil([&] { return grid->refreshHeader()->state() == OLRefreshView::Normal; }));
    window->layoutTreeIfNeeded();
    uitest::pullUp(grid->collectionView(), grid->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return grid->shareList().size() == HotMyFavoriteVC::kPageCount + 5; }, 20000))
        << grid->shareList().size();
    EXPECT_EQ(grid->shareList().last()->content(), QStringLiteral("辣妈 1"));
    EXPECT_TRUE(oltest::waitUntil([&] { return grid->refreshFooter()->state() == OLRefreshView::Normal; }));
    EXPECT_EQ(grid->refreshFooter()->statusLabel()->text(), QStringLiteral("上拉加载更多"));
}

TEST_F(MyBabyScreens, TheNextPageOfOwnEntriesComesOnlyWithAPullUpPastTheEnd)
{
    ASSERT_TRUE(signIn());
    const int total = MyBabyVC::kPageCount + 3;
    seedEntries(4, total, QStringLiteral("宝宝"));
    MyBabyVC* screen = open();
    ASSERT_TRUE(screen && screen->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().size() == MyBabyVC::kPageCount; }, 20000))
        << screen->shareList().size();
    EXPECT_EQ(screen->shareList().first()->content(), QStringLiteral("宝宝 %1").arg(total)) << "newest first";

    // Scrolled to its last row, not pulled past it: the grid asks for nothing. The service refuses the next list
    // it is asked for, which is the pull's unless reaching the end asked first; the refused pull keeps the page.
    h.server()->postJson(QStringLiteral("/test/feed/refuse"), QJsonObject{{"endpoint", "contest_list"}, {"code", "ERROR_00500"}});
    UICollectionView* grid = screen->collectionView();
    window->layoutTreeIfNeeded();
    uitest::scrollToEndThenPullUp(grid, screen->refreshFooter());
    EXPECT_EQ(screen->shareList().size(), MyBabyVC::kPageCount) << "reaching the end asked for the next page";

    // Pulled up past its end again: the older entries follow the first page, after the upload tile and every entry.
    uitest::pullUp(grid, screen->refreshFooter());
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->shareList().size() == total; }, 20000)) << screen->shareList().size();
    EXPECT_EQ(screen->shareList().last()->content(), QStringLiteral("宝宝 1"));
    EXPECT_EQ(grid->numberOfItemsInSection(0), total + 1) << "the upload tile and every entry";
    EXPECT_TRUE(oltest::waitUntil([&] { return screen->refreshFooter()->state() == OLRefreshView::Normal; }));
    EXPECT_EQ(screen->refreshFooter()->statusLabel()->text(), QStringLiteral("上拉加载更多"));
}
