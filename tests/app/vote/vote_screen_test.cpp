// The swipe-voting stack driven through the window, without a service: cards thrown by a finger dragged on the
// layer's stepped clock leave the stack, the next one comes forward and a fourth is added at the back; a throw
// along a level line ends off the screen at a finite place; when the entries run out the tip lies behind the
// last card and then alone.
#include "BabyShow/Vote/BabyVoteVC.h"
#include "BabyShow/Vote/VoteView.h"
#include "BabyShow/Vote/ui/VoteCardView.h"
#include "Main/OLStoryboards.h"
#include "Utils/OLUserDefaults.h"
#include "ui_driving.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QList<OLSharePtr> entries(int n)
{
    QList<OLSharePtr> list;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_shared<OLShare>();
        s->setShareId(QString::number(100 + i));
        s->setObjectId(QString::number(900000100 + i));
        s->setRole(20);
        list.append(s);
    }
    return list;
}

class VoteScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        UIClock::setFake(true);
        OLRegisterStoryboards();
        window = new UIWindow(CGRect(0, 0, 375, 667));
        screen = qobject_cast<BabyVoteVC*>(UIStoryboard::storyboardWithName(QStringLiteral("ChildrenPresentation"))
                                               ->instantiateViewControllerWithIdentifier(QStringLiteral("BabyVoteVC")));
        ASSERT_TRUE(screen) << "the scene is the screen, not a placeholder";
        nav = new UINavigationController(screen);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        window->layoutTreeIfNeeded();
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        window->setRootViewController(nullptr);
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        UIClock::setFake(false);
    }
    // A finger dragged through the window along OFFSETS (from where it went down), a frame apart, then lifted.
    static void drag(VoteView* card, const QList<QPoint>& offsets)
    {
        uitest::Touch finger(card);
        for (const QPoint& o : offsets) {
            UIClock::advance(16);
            finger.moveBy(o);
        }
        UIClock::advance(16);
    }
    QStringList stackIds() const
    {
        QStringList ids;
        for (UIView* v : screen->viewContainer()->subviews())
            ids.prepend(qobject_cast<VoteView*>(v) ? qobject_cast<VoteView*>(v)->share()->shareId() : QStringLiteral("tip"));
        return ids; // top first
    }

    UIWindow* window = nullptr;
    UINavigationController* nav = nullptr;
    BabyVoteVC* screen = nullptr;
};

TEST_F(VoteScreen, ThrownCardsLeaveTheStackUntilTheTipLiesAlone)
{
    EXPECT_EQ(stackIds(), QStringList{"tip"}) << "no entries: the tip alone";
    screen->showShareList(entries(4));
    window->layoutTreeIfNeeded();
    ASSERT_EQ(stackIds(), (QStringList{"100", "101", "102"}));
    const CGSize container = screen->stackFrame().size();
    EXPECT_EQ(screen->topCard()->bounds().size(), container) << "the top card fills the stack's place";
    // The screen is laid out for the view it got under the bar: the buttons and the stack lie inside it.
    const CGRect shown = screen->view()->bounds();
    for (UIView* v : {static_cast<UIView*>(screen->btnIgnore()), static_cast<UIView*>(screen->btnDetail()),
                      static_cast<UIView*>(screen->btnVote())})
        EXPECT_TRUE(shown.contains(v->frame())) << uitest::describe(v).toStdString();
    EXPECT_TRUE(shown.contains(screen->stackFrame()));
    EXPECT_LE(screen->stackFrame().bottom(), screen->btnVote()->frame().y());

    // Right, then left: each throw takes the top card off, and the drag added the fourth at the back.
    QPointer<VoteView> first = screen->topCard();
    drag(first, {{15, 2}, {40, 4}, {80, 6}, {120, 8}, {160, 10}});
    EXPECT_FALSE(first && first->superview()) << "thrown out";
    EXPECT_EQ(stackIds(), (QStringList{"101", "102", "103"}));
    QPointer<VoteView> second = screen->topCard();
    drag(second, {{-15, 2}, {-40, 4}, {-80, 6}, {-120, 8}, {-160, 10}});
    EXPECT_EQ(stackIds(), (QStringList{"102", "103", "tip"})) << "the list ran out: the tip behind the last cards";
    EXPECT_EQ(screen->topCard()->bounds().size(), container) << "the next card came forward";

    // A level line: the glide starts one point lower than the finger went down and keeps that height.
    QPointer<VoteView> third = screen->topCard();
    drag(third, {{15, 1}, {50, 1}, {90, 1}, {130, 1}, {170, 1}});
    ASSERT_TRUE(third) << "kept until the event loop deletes it";
    const CGPoint end = third->center();
    EXPECT_TRUE(std::isfinite(end.x()) && std::isfinite(end.y())) << end.x() << "," << end.y();
    EXPECT_GT(end.x() - third->bounds().width() / 2, screen->view()->bounds().width()) << "off to the right";
    EXPECT_EQ(stackIds(), (QStringList{"103", "tip"}));

    drag(screen->topCard(), {{-15, 3}, {-60, 6}, {-110, 9}, {-160, 12}});
    EXPECT_EQ(stackIds(), QStringList{"tip"});
    EXPECT_FALSE(screen->isThrowing());
}

TEST_F(VoteScreen, ACancelledDragPutsTheCardBackAndKeepsTheFourthCard)
{
    screen->showShareList(entries(5));
    window->layoutTreeIfNeeded();
    VoteView* top = screen->topCard();
    const CGPoint rest = top->center();
    {
        uitest::Touch finger(top);
        for (int dx : {15, 40, 60}) {
            UIClock::advance(16);
            finger.moveBy(QPoint(dx, 3));
        }
        EXPECT_EQ(top->center(), rest + CGPoint(45, 0)) << "the card follows the finger from where the drag began";
        EXPECT_GT(top->transform().angle, 0) << "turned clockwise to the right";
        EXPECT_GT(top->imgViewPraise()->alpha(), 0.5);
        UIClock::advance(500); // rests: no glide
    }
    EXPECT_EQ(top->center(), rest);
    EXPECT_EQ(top->transform(), CGAffineTransformIdentity);
    EXPECT_EQ(top->imgViewPraise()->alpha(), 0);
    EXPECT_EQ(stackIds(), (QStringList{"100", "101", "102", "103"})) << "the fourth card stays at the back";
}

} // namespace

namespace {

// Nobody logged in: the first-use keys are neither read nor written (a key of no account would be shared by
// every account on the device and answered once for all of them).
TEST_F(VoteScreen, FirstUseIsNotDecidedWhileNobodyIsLoggedIn)
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    for (const char* key : {"BabyVote_FirstUse_", "BabyVote_MoveLeft_", "BabyVote_MoveRight_"})
        defaults.removeObjectForKey(QString::fromLatin1(key));
    EXPECT_FALSE(screen->checkFirstUse());
    EXPECT_FALSE(screen->checkFirstMoveLeft());
    EXPECT_FALSE(screen->checkFirstMoveRight());
    EXPECT_FALSE(screen->voteMask()) << "no overlay before a login";
    for (const char* key : {"BabyVote_FirstUse_", "BabyVote_MoveLeft_", "BabyVote_MoveRight_"})
        EXPECT_FALSE(OLUserDefaults::standardUserDefaults().objectForKey(QString::fromLatin1(key)).isValid()) << key;
}

} // namespace
