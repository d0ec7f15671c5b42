// Swipe voting through devserver, A on an offscreen window with the layer's clock stepped: cards thrown by a
// finger dragged through the window. A right throw votes (the service counts it), a left throw passes, a tap
// opens the entry's page, and the next visit offers neither of the first two again; a new account's first left
// drag asks once ("取消" leaves the card, the next drag moves it) after the first-use overlay; a vote the service
// refuses for another reason shows its toast and the entry comes back on the next visit; counts read while a vote
// is counted but not yet answered do not make the answer count it a second time.
#include "async_answer.h"
#include "contest_screens.h"

#include "BabyShow/Vote/BabyVoteVC.h"
#include "BabyShow/Vote/VoteMaskVC.h"
#include "BabyShow/Vote/VoteView.h"
#include "Base/OLFactory.h"
#include "Manager/OLBabyShareManger.h"
#include "Utils/OLUserDefaults.h"
#include "uikit/UIToastView.h"

namespace {

// Declared in the file's anonymous namespace, so that a helper local() of another file compiled in the same
// batch is an error here and not the one silently called.
using contestscreens::local;

const OLChannelPara kVoting = OLChannelPara::initWith(20, 0);

QString ownUserId()
{
    const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
    return account ? account->userId() : QString();
}

OLBabyShareManger* baby() { return OLFactory::GetInstance()->babyShareManger(); }

QStringList objectIdsOf(const QList<OLSharePtr>& shares)
{
    QStringList ids;
    for (const OLSharePtr& s : shares)
        ids.append(s->objectId());
    return ids;
}

// The layer's clock, stepped by the case while it lives (a drag's speed is judged on it).
struct SteppedClock {
    SteppedClock() { UIClock::setFake(true); }
    ~SteppedClock() { UIClock::setFake(false); }
};

// Hot-mom entries by another user, newest last; their object ids.
QStringList seed(int count, int votes)
{
    nlohmann::json entries = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
        entries.push_back({{"userId", "10000001"}, {"role", 20}, {"content", "辣妈"}, {"picUrl", ""}, {"status", 1},
                           {"votes", votes}, {"flowers", 0}});
    const nlohmann::json answer = local().server.post("/test/contests/seed", {{"entries", entries}});
    QStringList ids;
    for (const auto& id : answer.value("objectIds", nlohmann::json::array()))
        ids.append(QString::number(id.get<long long>()));
    return ids;
}

// The account has seen the overlay and answered both questions before (or, with false, never has).
void setFirstUseDone(bool done)
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    for (const char* key : {"BabyVote_FirstUse_%1", "BabyVote_MoveLeft_%1", "BabyVote_MoveRight_%1"}) {
        const QString k = QString::fromLatin1(key).arg(ownUserId());
        if (done)
            defaults.setObject(true, k);
        else
            defaults.removeObjectForKey(k);
    }
    defaults.synchronize();
}

// The voting screen as the navigation interface opens it over the home screen, once its refresh holds every
// entry of IDS.
BabyVoteVC* openVoting(oltest::ScreensWindow& screens, const QStringList& ids)
{
    // A drag asks for a login unless the user is logged in: the core's login (again after a reconnect) is done.
    if (!oltest::waitUntil([] { return OrvaleFaceAppDelegate::currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000))
        return nullptr;
    screens.nav->popToRootViewControllerAnimated(false);
    screens.delegate->showHotMomPage(screens.nav->topViewController());
    auto* screen = qobject_cast<BabyVoteVC*>(screens.nav->topViewController());
    if (!screen)
        return nullptr;
    const bool loaded = oltest::waitUntil([&] {
        const QStringList held = objectIdsOf(screen->shareList());
        return std::all_of(ids.begin(), ids.end(), [&](const QString& id) { return held.contains(id); }) && screen->topCard();
    }, 20000);
    screens.window->layoutTreeIfNeeded();
    return loaded ? screen : nullptr;
}

// A finger thrown DX points sideways (and a little down) in ten quick moves, a frame apart on the clock.
void throwCard(VoteView* card, int dx)
{
    uitest::Touch finger(card);
    for (int i = 1; i <= 10; ++i) {
        UIClock::advance(16);
        finger.moveBy(QPoint(dx * i / 10, i));
    }
    UIClock::advance(16);
    finger.moveBy(QPoint(dx * 11 / 10, 11));
    UIClock::advance(16);
    finger.lift();
}

bool onVotingList(const QString& objectId) { return objectIdsOf(baby()->getShareListVoting(kVoting)).contains(objectId); }

// The service's vote count of an entry, read by a fresh refresh of the list (-1 when it cannot be read).
int servedVotes(const QString& shareId)
{
    const oltest::Answer a = oltest::call([](const OLAsyncCallback& cb) { baby()->asyncGetShareListChannelRefresh(400, kVoting, cb); });
    const OLSharePtr s = baby()->getShareByShareId(20, shareId);
    return a.ok() && s && s->praise() ? s->praise()->total() : -1;
}

TEST_F(ContestScreensE2E, ARightThrowVotesALeftThrowPassesATapOpensTheEntryAndTheNextVisitOffersNeither)
{
    const SteppedClock clock;
    setFirstUseDone(true);
    const QStringList ids = seed(4, 5);
    ASSERT_EQ(ids.size(), 4) << local().server.errorLog();
    BabyVoteVC* screen = openVoting(screens, ids);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->viewContainer()->subviews().size(), 3) << "three cards at rest";

    // Right: a vote the service counts.
    VoteView* first = screen->topCard();
    const OLSharePtr voted = first->share();
    const int before = voted->praise() ? voted->praise()->total() : 0;
    throwCard(first, 150);
    ASSERT_TRUE(oltest::waitUntil([&] { return !onVotingList(voted->objectId()); }, 20000)) << "the vote's answer took it off";
    EXPECT_NE(screen->topCard(), first) << "the card left the stack";
    EXPECT_EQ(servedVotes(voted->shareId()), before + 1) << "the service counted the vote once";

    // Left: passed at once, on this device.
    VoteView* second = screen->topCard();
    ASSERT_TRUE(second);
    const OLSharePtr passed = second->share();
    throwCard(second, -150);
    EXPECT_FALSE(onVotingList(passed->objectId()));
    EXPECT_NE(screen->topCard(), second);

    // A drag that comes back and ends as a tap opens the entry's page and puts the card back; the entry stays
    // offered.
    VoteView* third = screen->topCard();
    ASSERT_TRUE(third);
    const OLSharePtr tapped = third->share();
    const CGPoint rest = third->center();
    {
        uitest::Touch finger(third);
        for (int dx : {10, 20, 30, 20, 10, 2}) {
            UIClock::advance(50);
            finger.moveBy(QPoint(dx, 0));
        }
        EXPECT_NE(third->center(), rest) << "the card followed the finger";
    }
    UIViewController* page = screens.nav->topViewController();
    ASSERT_NE(page, screen) << "the entry's page is pushed";
    EXPECT_EQ(page->property("share").value<OLSharePtr>(), tapped);
    EXPECT_EQ(third->center(), rest) << "the card went back to its place";
    EXPECT_EQ(third->transform(), CGAffineTransformIdentity);

    BabyVoteVC* again = openVoting(screens, {});
    ASSERT_TRUE(again);
    const QStringList offered = objectIdsOf(again->shareList());
    EXPECT_FALSE(offered.contains(voted->objectId()));
    EXPECT_FALSE(offered.contains(passed->objectId()));
    EXPECT_TRUE(offered.contains(tapped->objectId())) << "a tap neither votes nor passes";
}

TEST_F(ContestScreensE2E, ANewAccountSeesTheOverlayAndItsFirstLeftDragAsksOnce)
{
    const SteppedClock clock;
    setFirstUseDone(false);
    const QStringList ids = seed(3, 0);
    BabyVoteVC* screen = openVoting(screens, ids);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->voteMask());
    UIView* mask = screen->voteMask()->view();
    ASSERT_TRUE(mask->isVisible()) << "the first visit shows the overlay over the window";
    uitest::tap(mask);
    EXPECT_FALSE(mask->superview()) << "a tap takes it away";

    VoteView* card = screen->topCard();
    ASSERT_TRUE(card);
    const CGPoint rest = card->center();
    {
        uitest::Touch finger(card);
        for (int i = 1; i <= 6; ++i) {
            UIClock::advance(16);
            finger.moveBy(QPoint(-20 * i, 0));
        }
        EXPECT_EQ(card->center(), rest) << "the drag waits for the answer";
        UIClock::advance(400);
    }
    ASSERT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("向左滑动屏幕，表示不给辣妈图片投票。你确认该操作么")});
    uitest::tapSheetButton(UIAlertView::visibleAlerts().first(), QStringLiteral("取消"));
    EXPECT_EQ(screen->topCard(), card) << "\"取消\" leaves the card";
    EXPECT_TRUE(onVotingList(card->share()->objectId()));

    // The next left drag moves the card at once, and no question comes.
    const OLSharePtr share = card->share();
    {
        uitest::Touch finger(card);
        for (int i = 1; i <= 6; ++i) {
            UIClock::advance(16);
            finger.moveBy(QPoint(-20 * i, 2 * i));
        }
        EXPECT_LT(card->center().x(), rest.x() - 80) << "the card follows the finger";
        EXPECT_LT(card->transform().angle, 0) << "turned anticlockwise";
        EXPECT_GT(card->imgViewIgnore()->alpha(), 0.9) << "the pass badge shows";
        UIClock::advance(16);
        finger.moveBy(QPoint(-140, 14));
        UIClock::advance(16);
    }
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    EXPECT_FALSE(onVotingList(share->objectId())) << "thrown left: passed";
}

TEST_F(ContestScreensE2E, ARefusedSwipeVoteShowsItsToastAndTheEntryComesBackNextVisit)
{
    const SteppedClock clock;
    setFirstUseDone(true);
    const QStringList ids = seed(3, 2);
    BabyVoteVC* screen = openVoting(screens, ids);
    ASSERT_TRUE(screen);
    local().server.post("/test/refuse", {{"key", "sharestats"}, {"code", "ERROR_00500"}, {"info", "服务器繁忙"}});
    VoteView* card = screen->topCard();
    const OLSharePtr share = card->share();
    throwCard(card, 150);
    ASSERT_TRUE(oltest::waitUntil([&] { return !UIToastView::toastsIn(screen->view()).isEmpty(); }, 20000))
        << "the refusal shows";
    EXPECT_FALSE(UIToastView::toastsIn(screen->view()).first()->text().isEmpty());
    EXPECT_TRUE(onVotingList(share->objectId())) << "a refused vote hides nothing";

    BabyVoteVC* again = openVoting(screens, {share->objectId()});
    ASSERT_TRUE(again) << "the entry is offered again";
}

// A right throw whose vote the service has counted but not yet answered, while a refresh of the list reads the
// counts (devserver's stall hook holds each answer until the case lets it go): the counts already hold the vote,
// and the vote's answer must not raise the entry once more.
TEST_F(ContestScreensE2E, CountsReadWhileAThrownVoteIsUnansweredDoNotCountItTwice)
{
    // Holds this process's own answers only.
    const auto hold = [](const std::string& key) {
        const std::string me = OLFactory::GetInstance()->accountManager()->account()->userId().toStdString();
        local().server.get("/test/stall?key=" + key + "&ms=30000&user=" + me);
    };
    const auto taken = [](const std::string& key) {
        return !local().server.get("/test/stall?key=" + key).value("pending", true);
    };
    const auto release = [](const std::string& key) { local().server.get("/test/stall?key=" + key + "&release=1"); };

    const SteppedClock clock;
    setFirstUseDone(true);
    const QStringList ids = seed(3, 5);
    ASSERT_EQ(ids.size(), 3) << local().server.errorLog();
    BabyVoteVC* screen = openVoting(screens, ids);
    ASSERT_TRUE(screen);
    VoteView* card = screen->topCard();
    const OLSharePtr voted = card->share();
    ASSERT_TRUE(voted->praise());
    const int before = voted->praise()->total();

    hold("sharestats");
    throwCard(card, 150);
    ASSERT_TRUE(oltest::waitUntil([&] { return taken("sharestats"); }, 30000)) << "the service counted the vote";

    // A refresh while the vote's answer is held: its counts, read now, hold the vote.
    int updates = 0;
    QObject owner;
    baby()->eventShareCommonUpdate().attachBlock([&](const OLNotification&) { ++updates; }, &owner);
    hold("sharecounts");
    oltest::Answer refresh;
    ASSERT_TRUE(baby()->asyncGetShareListChannelRefresh(400, kVoting, refresh.callback()));
    ASSERT_TRUE(refresh.wait());
    ASSERT_TRUE(refresh.ok()) << refresh.code();
    ASSERT_TRUE(oltest::waitUntil([&] { return taken("sharecounts"); }, 30000)) << "the counts were read";
    const int seen = updates;
    release("sharecounts");
    ASSERT_TRUE(oltest::waitUntil([&] { return updates > seen; }, 30000)) << "the counts' answer arrived";

    release("sharestats");
    ASSERT_TRUE(oltest::waitUntil([&] { return !onVotingList(voted->objectId()); }, 30000)) << "the vote was answered";
    EXPECT_EQ(voted->praise()->total(), before + 1) << "one vote, counted once";
    const OLSharePtr cached = baby()->getShareByShareId(20, voted->shareId());
    ASSERT_TRUE(cached && cached->praise());
    EXPECT_EQ(cached->praise()->total(), before + 1);
}

} // namespace

namespace {

// The found page's "辣妈秀" row opens swipe voting (the navigation interface's hot-mom page).
TEST_F(ContestScreensE2E, TheFoundPagesHotMomRowOpensSwipeVoting)
{
    ASSERT_TRUE(oltest::waitUntil([] { return OrvaleFaceAppDelegate::currentLoginStatus() == OLLoginStatus::LoggedIn; }, 30000));
    auto* found = qobject_cast<UITableViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("Share"))->instantiateViewControllerWithIdentifier(QStringLiteral("ShareFound")));
    ASSERT_TRUE(found);
    screens.nav->pushViewController(found, false);
    screens.window->layoutTreeIfNeeded();
    uitest::tapRow(found->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* voting = qobject_cast<BabyVoteVC*>(screens.nav->topViewController());
    ASSERT_TRUE(voting) << "the row opens the voting screen";
    EXPECT_EQ(voting->showRole(), 20);
    EXPECT_EQ(voting->channel(), 0);
}

} // namespace
