// The discover page against devserver's fixture people: the signed-in user's first page of 36, the filter panel
// (a pending choice dropped on close, women applied and fetched for the grid), the grid's mask surviving the
// profile; and the page's refresh bookkeeping over a scripted manager (answers held back, refusals at once).
#include "main_fixture.h"
#include "ui_driving.h"

#include "Base/OLFactory.h"
#include "Contact/ContactInfoViewController.h"
#include "Discover/DiscoverViewController.h"
#include "Base/OLEvents.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/Model/OLLoginRecords.h"

#include <QTest>

using logintest::AppHarness;

namespace {

class DiscoverTest : public maintest::MainScreenFixture {
protected:
    DiscoverViewController* openDiscover(FYMainViewController* home)
    {
        delegate->showDiscover(home);
        auto* page = qobject_cast<DiscoverViewController*>(uitest::topScreenOver(window->rootViewController()));
        oltest::drainEvents(); // the page's second half of set-up
        return page;
    }
    QJsonObject lastRequest() { return h.server()->getJson(QStringLiteral("/test/recommend/last")); }
    static bool highlighted(UIButton* b) { return b->titleColorForState(UIControlStateNormal) == UIColor::whiteColor(); }
};

TEST_F(DiscoverTest, LoadsThirtySixFiltersWomenIntoTheGridAndKeepsTheMask)
{
    const QJsonObject seeded = h.server()->postJson(QStringLiteral("/test/fixtures/recommended"), {});
    ASSERT_EQ(seeded.value("userIds").toArray().size(), 60);
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    auto* manager = OLFactory::GetInstance()->discoverManager();
    ASSERT_TRUE(manager) << "the registry holds the discover manager";
    // The login fetches the first page; the page then shows it without asking again.
    ASSERT_TRUE(oltest::waitUntil([&] { return manager->getDiscoverList().size() == 36; }, 15000));
    const QJsonObject atLogin = lastRequest();
    DiscoverViewController* page = openDiscover(home);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->discoverlist().size(), 36);
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 36);
    EXPECT_FALSE(page->tableView()->isHidden());
    EXPECT_TRUE(page->imgsView()->isHidden());
    EXPECT_EQ(lastRequest(), atLogin) << "a full cached page is not fetched again";
    EXPECT_EQ(page->btnFilterItem()->titleForState(UIControlStateNormal), "最新上线(全部)");
    auto* row = qobject_cast<DiscoverListCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath(0, 0)));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->nameLabel()->text(), page->discoverlist().first()->name());
    EXPECT_FALSE(row->nameLabel()->text().isEmpty());

    // Men chosen, then the panel closed without applying: everyone again, in the title and the highlight.
    uitest::tap(page->btnFilterItem());
    EXPECT_TRUE(page->isFilterShown());
    uitest::tap(page->btnGenMale());
    EXPECT_EQ(page->btnFilterItem()->titleForState(UIControlStateNormal), "最新上线( 男 )");
    EXPECT_TRUE(highlighted(page->btnGenMale()));
    uitest::tap(page->btnFilterItem());
    EXPECT_FALSE(page->isFilterShown());
    EXPECT_EQ(page->btnFilterItem()->titleForState(UIControlStateNormal), "最新上线(全部)");
    EXPECT_TRUE(highlighted(page->btnGenAll()));
    EXPECT_FALSE(highlighted(page->btnGenMale()));
    EXPECT_EQ(lastRequest(), atLogin);

    // Women and the grid applied: one request with gender 0, and the grid shows only women.
    uitest::tap(page->btnFilterItem());
    uitest::tap(page->btnGenFemale());
    uitest::tap(page->btnDisplayImgs());
    uitest::tap(page->btnOk());
    EXPECT_TRUE(page->tableView()->isHidden());
    EXPECT_FALSE(page->imgsView()->isHidden());
    EXPECT_EQ(page->btnFilterItem()->titleForState(UIControlStateNormal), "最新上线( 女 )");
    ASSERT_TRUE(oltest::waitUntil([&] { return !page->isReloading(); }, 15000));
    EXPECT_EQ(lastRequest().value("forgender").toString(), "0");
    EXPECT_EQ(lastRequest().value("countNumber").toString(), "36");
    EXPECT_EQ(page->discoverlist().size(), 30) << "the fixture's thirty women";
    for (const OLBuddyPtr& b : page->discoverlist())
        EXPECT_EQ(b->gender(), 0) << b->name().toStdString();
    const auto cells = page->imgsView()->visibleCells();
    ASSERT_FALSE(cells.isEmpty());
    for (UICollectionViewCell* c : cells)
        EXPECT_EQ(static_cast<DiscoverImgsCell*>(c)->buddy()->gender(), 0);
    // The portraits come from the service's picture host (120 pixels a side) in place of the default.
    auto* first = static_cast<DiscoverImgsCell*>(cells.first());
    EXPECT_TRUE(oltest::waitUntil([&] { return first->portrait()->image().size() == CGSize(120, 120); }, 15000));
    // Applying the same gender again sends nothing.
    const QJsonObject women = lastRequest();
    uitest::tap(page->btnFilterItem());
    uitest::tap(page->btnOk());
    EXPECT_FALSE(page->isReloading());

    // A tapped item is masked, opens the profile, and is still masked when the page shows again.
    auto* item = static_cast<DiscoverImgsCell*>(page->imgsView()->cellForItemAtIndexPath(NSIndexPath(0, 4)));
    ASSERT_TRUE(item);
    const QString friendId = item->buddy()->friendId();
    uitest::tap(item, QPoint(20, 20));
    UIViewController* profile = uitest::topScreenOver(window->rootViewController());
    ASSERT_NE(profile, page);
    EXPECT_EQ(profile->property("userId").toString(), friendId);
    EXPECT_TRUE(qobject_cast<ContactInfoViewController*>(profile)) << "the profile page";
    uitest::tapBack(profile);
    oltest::drainEvents();
    EXPECT_EQ(page->selectedImage(), NSIndexPath(0, 4));
    for (UICollectionViewCell* c : page->imgsView()->visibleCells())
        EXPECT_EQ(static_cast<DiscoverImgsCell*>(c)->isMasked(), page->imgsView()->indexPathForCell(c) == NSIndexPath(0, 4));
    EXPECT_EQ(lastRequest(), women);
}

// A manager whose answers the test releases, or which refuses at once.
class ScriptedDiscover : public QObject, public OLDiscoverManagerDelegate {
public:
    QList<OLBuddyPtr> list;
    QList<OLAsyncCallback> pending;
    bool refuse = false;
    QList<int> genders;
    void initialize() override {}
    void reset() override {}
    QList<OLBuddyPtr>& getDiscoverList() override { return list; }
    bool AsyncRefreshList(int, int, int gender, int, OLAsyncCallback callback, OLError* error) override
    {
        genders.append(gender);
        if (refuse) {
            if (error)
                *error = OLError(QStringLiteral("ol"), OLDiscoverManager::kErrorDiscover, {});
            return false;
        }
        pending.append(callback);
        return true;
    }
    void answer(bool ok)
    {
        pending.takeFirst().invoke(OLAsyncResult(QVariant(), ok, ok ? OLError() : OLError(QStringLiteral("ol"), OLDiscoverManager::kErrorDiscover, {})));
    }
};

TEST_F(DiscoverTest, RefreshesEndLoadingOnlyWhenNoneIsOutstanding)
{
    ScriptedDiscover scripted;
    for (int i = 0; i < 35; ++i) {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QString::number(500 + i));
        b->setName(QStringLiteral("人%1").arg(i));
        b->setGender(i % 2);
        scripted.list.append(b);
    }
    auto* nav = new UINavigationController(new UIViewController);
    window->setRootViewController(nav);
    auto* page = new DiscoverViewController;
    page->setDiscoverManager(&scripted);
    nav->pushViewController(page, false);
    oltest::drainEvents();
    EXPECT_EQ(scripted.genders, QList<int>{-1}) << "35 cached people are fewer than a page: fetched";
    EXPECT_TRUE(page->isReloading());

    // A second refresh (women applied) before the first answers: loading until the second answer too.
    uitest::tap(page->btnFilterItem());
    uitest::tap(page->btnGenFemale());
    uitest::tap(page->btnOk());
    EXPECT_EQ(scripted.genders, (QList<int>{-1, 0}));
    EXPECT_EQ(page->refreshHeaderView()->state(), OLRefreshView::Refreshing);
    scripted.answer(true);
    EXPECT_TRUE(page->isReloading());
    EXPECT_EQ(page->refreshHeaderView()->state(), OLRefreshView::Refreshing);
    scripted.answer(false);
    EXPECT_FALSE(page->isReloading());
    EXPECT_EQ(page->refreshHeaderView()->state(), OLRefreshView::Normal);
    EXPECT_EQ(uitest::alertMessages().size(), 1) << "a failed refresh says so";
    EXPECT_EQ(page->tableView()->numberOfRowsInSection(0), 35) << "and keeps the list";
    uitest::dismissAlerts();

    // Refused at once: nothing will answer, so the headers stop loading now.
    scripted.refuse = true;
    uitest::tap(page->btnFilterItem());
    uitest::tap(page->btnGenMale());
    uitest::tap(page->btnOk());
    EXPECT_EQ(scripted.genders.last(), 1);
    EXPECT_FALSE(page->isReloading());
    EXPECT_EQ(page->reloadingCount(), 0);
    EXPECT_EQ(page->refreshHeaderView()->state(), OLRefreshView::Normal);
    EXPECT_EQ(page->tableView()->contentInset().top, 0);
    window->setRootViewController(nullptr);
    delete nav;
}

TEST_F(DiscoverTest, NetworkTipMovesBothListsDown)
{
    ScriptedDiscover scripted;
    for (int i = 0; i < 36; ++i)
        scripted.list.append(std::make_shared<OLBuddy>());
    auto* nav = new UINavigationController(new UIViewController);
    window->setRootViewController(nav);
    auto* page = new DiscoverViewController;
    page->setDiscoverManager(&scripted);
    nav->pushViewController(page, false);
    oltest::drainEvents();
    EXPECT_TRUE(scripted.genders.isEmpty()) << "a full page is not fetched";
    const CGFloat top = page->tableView()->frame().y();
    EXPECT_FALSE(page->lbNetTip()->isHidden()) << "the tip starts visible until a status says otherwise";
    // 8 (offline) shows the tip and moves the lists down; 2 hides it and moves them back; 0 changes nothing.
    struct Case { OLLoginStatus status; bool tip; };
    const Case cases[] = {{OLLoginStatus::Offline, true}, {OLLoginStatus::LoggedOut, true}, {OLLoginStatus::LoggedIn, false}, {OLLoginStatus::LoggedOut, false}};
    for (const Case& c : cases) {
        OLLoginStatusChangedArgs args;
        args.newLoginStatus = c.status;
        page->onLoginStatusChanged(OLNotification(QString::fromLatin1(OLEventLoginStatusChanged),
                                                  OLAsyncResult(QVariant::fromValue(args), true)));
        EXPECT_EQ(page->lbNetTip()->isHidden(), !c.tip) << OLLoginStatusNumber(c.status);
        EXPECT_EQ(page->tableView()->frame().y(), top + (c.tip ? 44 : 0)) << OLLoginStatusNumber(c.status);
        EXPECT_EQ(page->imgsView()->frame().y(), page->tableView()->frame().y());
        EXPECT_EQ(page->tableView()->frame().bottom(), page->view()->frame().height()) << "the lists reach the foot";
    }
    window->setRootViewController(nullptr);
    delete nav;
}

} // namespace
