// The relationship screen against devserver's family graph, through the window: a fresh account is given the
// graph's relatives (eight relatives and a television, each with relatives of their own, a chain nine steps deep,
// one waiting request, two unread service notices), and the screen is pushed on the home screen's stack. Taps go
// to the map where a person sees the portraits; the directors run on the stepped layer clock, so every frame of an
// animation is the test's to take.
#include "relationship/graph_driving.h"
#include "main_fixture.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Contact/BuddyAccountController.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Relationship/RelationshipMenuVC.h"
#include "Relationship/RelationshipStyle.h"
#include "Relationship/RelationshipViewController.h"

#include <QJsonArray>

#include "qstring_print.h"

namespace {

class RelationshipScreen : public maintest::MainScreenFixture, public graphtest::GraphDriver {
protected:
    void SetUp() override
    {
        MainScreenFixture::SetUp();
        ASSERT_TRUE(signIn());
        own = OLOwnUserIdOf(OLFactory::GetInstance()->accountManager());
        seeded = h.server()->postJson(QStringLiteral("/test/fixtures/family_graph"), QJsonObject{{"userId", own}});
        ASSERT_EQ(seeded.value("relatives").toArray().size(), 9);
        buddies = OLFactory::GetInstance()->buddyManager();
        // The fetch's notices (the list's update, then its ready notice) come on the main thread in that order;
        // the screen opens once the ready notice of the full list is here, so that no update of this fetch
        // rebuilds the ring after the screen opened.
        QObject listener;
        bool ready = false;
        buddies->eventNormalBuddyListReady().attachBlock(
            [&](const OLNotification&) { ready = ready || buddies->buddyList().size() == 10; }, &listener);
        buddies->asyncGetBuddyList();
        ASSERT_TRUE(oltest::waitUntil([&] { return ready; }, 20000))
            << buddies->buddyList().size() << " people: the nine and the waiting request";
        OLMessageInfoManager* box = OLFactory::GetInstance()->messageInfoManager();
        box->asyncGetMessageInfoList(OLAsyncCallback::initWithCallback([](const OLAsyncResult&) {}));
        ASSERT_TRUE(oltest::waitUntil([] { return RelationshipViewController::getUnReadMsgCount() == 2; }, 20000));
        UIClock::setFake(true);
    }

    QString relative(int i) const { return seeded.value("relatives").toArray().at(i).toString(); }
    QString chain(int i) const { return seeded.value("chain").toArray().at(i).toString(); }
    QString person(const char* key) const { return seeded.value("people").toObject().value(QLatin1String(key)).toString(); }

    // The graph scene pushed on the home screen's stack.
    RelationshipViewController* open(bool animated)
    {
        auto* vc = qobject_cast<RelationshipViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Relationship"))->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipViewController")));
        EXPECT_TRUE(vc) << "the scene is the relationship screen";
        if (!vc)
            return nullptr;
        vc->setAnimated(animated);
        stack()->pushViewController(vc, false);
        window->layoutTreeIfNeeded();
        oltest::drainEvents();
        screen = vc;
        return vc;
    }
    int shownPlainPortraits() const
    {
        int n = 0;
        for (const FRItemPtr& child : screen->stage()->subItems())
            n += typeid(*child) == typeid(FRPortrait) && child->alpha() > 0.1;
        return n;
    }
    // Taps ID, waits for that person's relatives (asked for by the tap) and walks there.
    void walkTo(const QString& id)
    {
        tapPortrait(id);
        if (id != own) {
            ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getRelationBuddyList(id).has_value(); }, 20000));
        }
        tapMenu(RelationshipMenuVC::Relationship);
        ASSERT_TRUE(screen->doingAnyAnimation()) << uitest::alertMessages().join(u'|').toStdString();
        settle();
        ASSERT_EQ(screen->getCurrentUserID(), id);
    }
    // A point of the axis's level node N (1 to 5) in the map's space.
    QPoint axisNode(int n) const
    {
        const CATreeLayerPtr& axis = screen->axis()->layer();
        const CGPoint at = axis->frame().topLeft() + axis->sublayers()[std::size_t(n + 1)]->position();
        return QPoint(qRound(at.x()), qRound(at.y()));
    }

    QString own;
    QJsonObject seeded;
    OLBuddyManager* buddies = nullptr;
};

// Opened without animation, everything is there at once, before a single frame: the user in the middle, the
// television first as "我的电视", the family-group and discovery entries (the first with the badge of the two
// unread notices), eight members in the ten slots (the last relative has none), solid lines, the axis at home
// and the search bar.
TEST_F(RelationshipScreen, ThePlainOpeningShowsTheRingTheSpecialsAndTheAxisAtOnce)
{
    ASSERT_TRUE(open(false));
    EXPECT_FALSE(screen->doingAnyAnimation());
    EXPECT_EQ(screen->getCurrentUserID(), own);
    EXPECT_EQ(screen->getCurrentUserDisplayName(), QStringLiteral("我"));
    EXPECT_EQ(shownPlainPortraits(), 9) << "the centre and eight members";
    ASSERT_EQ(shown(relative(8)).size(), 1);
    EXPECT_EQ(shown(relative(8)).first()->desc(), QStringLiteral("我的电视"));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(shown(relative(i)).size(), 1) << "relative " << i;
    EXPECT_TRUE(screen->portraitsOf(relative(7)).isEmpty()) << "ten slots: the last relative is left out";
    const auto group = shown(RelationshipViewController::kFamilyGroupID);
    ASSERT_EQ(group.size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<FRSpecialItem>(group.first())->showBadge());
    ASSERT_EQ(shown(RelationshipViewController::kDiscoveryID).size(), 1);
    EXPECT_FALSE(std::dynamic_pointer_cast<FRSpecialItem>(shown(RelationshipViewController::kDiscoveryID).first())->showBadge());
    int lines = 0;
    for (const FRItemPtr& child : screen->stage()->subItems())
        if (auto line = std::dynamic_pointer_cast<FRLine>(child)) {
            ++lines;
            EXPECT_TRUE(line->isSolidLine());
            EXPECT_EQ(line->alpha(), 1);
        }
    EXPECT_EQ(lines, 10);
    EXPECT_EQ(screen->axis()->alpha(), 1);
    EXPECT_EQ(screen->axis()->currentLevel(), 0u);
    EXPECT_TRUE(screen->searchBar()->isVisible());
}

// Opened with animation, the scene plays on the layer clock: nothing is visible and the search bar is hidden
// until the frames come; halfway the centre is in, the ring still arriving; at the end the ring, the axis and the
// search bar are shown.
TEST_F(RelationshipScreen, TheAnimatedOpeningPlaysOnTheSteppedClock)
{
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(screen->doingAnyAnimation());
    EXPECT_EQ(shownPlainPortraits(), 0);
    EXPECT_FALSE(screen->searchBar()->isVisible());
    EXPECT_EQ(screen->axis()->alpha(), 0);
    for (int i = 0; i < 20; ++i)
        UIClock::advance(16);
    EXPECT_TRUE(screen->doingAnyAnimation());
    EXPECT_GT(screen->centerItem()->alpha(), 0.1) << "the centre grows in first";
    EXPECT_LT(shownPlainPortraits(), 9);
    settle();
    EXPECT_EQ(shownPlainPortraits(), 9);
    EXPECT_EQ(screen->axis()->alpha(), 1);
    EXPECT_TRUE(screen->searchBar()->isVisible());
}

// The menu over an own relative offers calls; over a relative of another user the calls are disabled and a tap
// on them does nothing. Walking to the relative rings their relatives with the axis at 1; walking back to the
// user pops the axis instead of pushing it.
TEST_F(RelationshipScreen, TheMenuOffersCallsForOwnRelativesAndTheWalkGoesOutAndBack)
{
    ASSERT_TRUE(open(false));
    tapPortrait(relative(0));
    ASSERT_TRUE(menuShown());
    EXPECT_TRUE(screen->menuVC()->btnAudioTalk()->isEnabled());
    EXPECT_TRUE(screen->menuVC()->btnVideoTalk()->isEnabled());
    tapMenu(RelationshipMenuVC::Cancel);
    EXPECT_FALSE(menuShown());
    EXPECT_FALSE(screen->doingAnyAnimation()) << "cancel changes nothing";

    ASSERT_NO_FATAL_FAILURE(walkTo(relative(0)));
    EXPECT_EQ(screen->axis()->currentLevel(), 1u);
    EXPECT_EQ(screen->relationChainIDs(), (QStringList{own, relative(0)}));
    EXPECT_EQ(shown(person("r1a")).size(), 1);
    EXPECT_EQ(shown(chain(1)).size(), 1);
    EXPECT_EQ(shown(own).size(), 1) << "the user keeps a portrait on the relative's ring";
    EXPECT_TRUE(shown(RelationshipViewController::kFamilyGroupID).isEmpty()) << "the specials ring the user only";

    tapPortrait(chain(1));
    ASSERT_TRUE(menuShown());
    EXPECT_FALSE(screen->menuVC()->btnAudioTalk()->isEnabled()) << "not one of the user's relatives";
    EXPECT_FALSE(screen->menuVC()->btnVideoTalk()->isEnabled());
    uitest::tap(screen->menuVC()->btnAudioTalk());
    oltest::drainEvents();
    EXPECT_TRUE(menuShown()) << "a disabled call stays untouched";
    tapMenu(RelationshipMenuVC::Cancel);

    ASSERT_NO_FATAL_FAILURE(walkTo(own));
    EXPECT_EQ(screen->axis()->currentLevel(), 0u);
    EXPECT_EQ(screen->relationChainIDs(), QStringList{own});
    EXPECT_EQ(shown(relative(8)).first()->desc(), QStringLiteral("我的电视"));
    EXPECT_EQ(shown(RelationshipViewController::kFamilyGroupID).size(), 1);
}

// The menu's profile entry opens the relative's profile page; its message entry opens the chat with them.
TEST_F(RelationshipScreen, TheMenuOpensTheProfileAndTheChatOfTheRelative)
{
    ASSERT_TRUE(open(false));
    tapPortrait(relative(1));
    tapMenu(RelationshipMenuVC::PersonInfo);
    EXPECT_FALSE(menuShown());
    auto* page = waitForPushed<BuddyAccountController>();
    ASSERT_TRUE(page) << "the account page";
    ASSERT_TRUE(buddy(page));
    EXPECT_EQ(buddy(page)->friendId(), relative(1));
    stack()->popToViewController(screen, false);
    oltest::drainEvents();

    tapPortrait(relative(1));
    tapMenu(RelationshipMenuVC::LeaveWord);
    ASSERT_TRUE(oltest::waitUntil([this] { return stack()->topViewController() != screen; }, 10000));
    EXPECT_EQ(stack()->topViewController()->property("toID").toString(), relative(1)) << "the chat with the relative";
}

// Eight steps out along the chain, the axis's node 3 stands for the sixth step: the tap rebuilds around that
// relative and shortens the walk to seven elements; the home node goes back to the user.
TEST_F(RelationshipScreen, NodeThreeAfterEightStepsReachesChainPositionSix)
{
    ASSERT_TRUE(open(false));
    for (int i = 0; i < 8; ++i)
        ASSERT_NO_FATAL_FAILURE(walkTo(chain(i))) << "step " << i + 1;
    ASSERT_EQ(screen->relationChainIDs().size(), 9);
    EXPECT_EQ(screen->axis()->currentLevel(), 8u);

    uitest::tap(screen->viewContainer(), axisNode(3));
    settle();
    EXPECT_EQ(screen->relationChainIDs().size(), 7);
    EXPECT_EQ(screen->getCurrentUserID(), chain(5)) << "chain position 6";
    EXPECT_EQ(screen->axis()->currentLevel(), 6u);
    EXPECT_EQ(shown(chain(4)).size(), 1);
    EXPECT_EQ(shown(chain(6)).size(), 1);

    const CATreeLayerPtr& axis = screen->axis()->layer();
    const CGPoint home = axis->frame().topLeft() + axis->sublayers()[1]->position();
    uitest::tap(screen->viewContainer(), QPoint(qRound(home.x()), qRound(home.y())));
    settle();
    EXPECT_EQ(screen->relationChainIDs(), QStringList{own});
    EXPECT_EQ(screen->axis()->currentLevel(), 0u);
    EXPECT_EQ(screen->getCurrentUserID(), own);
}

// The family-group entry opens the chat with the service sender the configuration names; the two notices are
// read on the service and the badge goes once the reads are confirmed.
TEST_F(RelationshipScreen, TheFamilyGroupEntryOpensTheServiceChatAndClearsTheBadge)
{
    ASSERT_TRUE(open(false));
    tapPortrait(RelationshipViewController::kFamilyGroupID);
    ASSERT_TRUE(oltest::waitUntil([this] { return stack()->topViewController() != screen; }, 10000));
    EXPECT_EQ(stack()->topViewController()->property("toID").toString(), seeded.value("service").toString());
    const auto group = std::dynamic_pointer_cast<FRSpecialItem>(screen->portraitsOf(RelationshipViewController::kFamilyGroupID).first());
    ASSERT_TRUE(oltest::waitUntil([&] { return !group->showBadge(); }, 20000)) << "the box's list event takes the badge";
    EXPECT_EQ(RelationshipViewController::getUnReadMsgCount(), 0);
}

// Without a service chat in the configuration the entry does nothing: no chat opens and the notices stay unread.
TEST_F(RelationshipScreen, WithoutTheServiceChatTheFamilyGroupEntryDoesNothingAndKeepsTheBadge)
{
    h.server()->postJson(QStringLiteral("/test/config"), QJsonObject{{"key", "velotateam"}, {"value", ""}});
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    ASSERT_TRUE(logintest::AppHarness::await([config](const OLAsyncCallback& cb, OLError* error) { return config->asyncGetServerConfig(cb, error); }).successed());
    ASSERT_TRUE(config->serverConfig().velotaTeam().isEmpty());
    ASSERT_TRUE(open(false));
    tapPortrait(RelationshipViewController::kFamilyGroupID);
    oltest::drainEvents(10);
    EXPECT_EQ(stack()->topViewController(), screen) << "no chat without a peer";
    EXPECT_EQ(RelationshipViewController::getUnReadMsgCount(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<FRSpecialItem>(screen->portraitsOf(RelationshipViewController::kFamilyGroupID).first())->showBadge());
    h.server()->postJson(QStringLiteral("/test/config"), QJsonObject{{"key", "velotateam"}, {"value", seeded.value("service")}});
}

// A relative who left the centre's list after the ring was drawn has no record to walk with: the screen says
// that the list is not there yet and stays where it is.
TEST_F(RelationshipScreen, AWalkToARelativeNoLongerInTheCentresListStaysAndSaysSo)
{
    ASSERT_TRUE(open(false));
    ASSERT_NO_FATAL_FAILURE(walkTo(relative(2)));
    const QString cousin = person("r3a");
    tapPortrait(cousin);
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies->getRelationBuddyList(cousin).has_value(); }, 20000));
    h.server()->postJson(QStringLiteral("/test/relatives/unlink"), QJsonObject{{"a", relative(2)}, {"b", cousin}});
    const auto holds = [&](const QString& of, const QString& id) {
        for (const OLBuddyPtr& b : buddies->getRelationBuddyList(of).value_or(QList<OLBuddyPtr>()))
            if (b->friendId() == id)
                return true;
        return false;
    };
    buddies->asyncGetRelationBuddyList(relative(2), OLAsyncCallback::initWithCallback([](const OLAsyncResult&) {}), nullptr);
    ASSERT_TRUE(oltest::waitUntil([&] { return !holds(relative(2), cousin); }, 20000));

    tapMenu(RelationshipMenuVC::Relationship);
    EXPECT_FALSE(screen->doingAnyAnimation());
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(UIAlertView::visibleAlerts().first()->title(), QStringLiteral("提示"));
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("还没有获取到亲友列表，请稍后重试")});
    EXPECT_EQ(screen->relationChainIDs(), (QStringList{own, relative(2)}));
    EXPECT_EQ(screen->axis()->currentLevel(), 1u);
    EXPECT_EQ(screen->getCurrentUserID(), relative(2));
}

// A change of the user's list that arrives while the walk home runs is kept and applied when the walk ends: the
// relative who left is gone from the ring and the one who had no slot takes it.
TEST_F(RelationshipScreen, AListChangeDuringTheWalkHomeIsAppliedWhenItEnds)
{
    ASSERT_TRUE(open(false));
    ASSERT_NO_FATAL_FAILURE(walkTo(relative(0)));
    tapPortrait(own);
    tapMenu(RelationshipMenuVC::Relationship);
    ASSERT_TRUE(screen->doingAnyAnimation());
    h.server()->postJson(QStringLiteral("/test/relatives/unlink"), QJsonObject{{"a", own}, {"b", relative(4)}});
    buddies->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([this] { return buddies->buddyList().size() == 9; }, 20000));
    oltest::drainEvents();
    ASSERT_TRUE(screen->doingAnyAnimation()) << "the walk is still running";
    settle();
    EXPECT_EQ(screen->getCurrentUserID(), own);
    EXPECT_TRUE(shown(relative(4)).isEmpty()) << "the relative who left";
    EXPECT_EQ(shown(relative(7)).size(), 1) << "the relative who had no slot";
}

} // namespace
