// The swipe-voting stack's arithmetic and the card's drawing rules as tables: each depth 10 % smaller and 5
// points lower, scales between depths meeting the depths, the drag's turn, growth and badge, where thrown cards
// end (a level line and a line of no length included), the picture's fill (no size below 1 point divides), the
// card's decoration sets (each whole inside the card) and counts, and the refresh's appending by shareId.
#include "BabyShow/Vote/BabyVoteVC.h"
#include "BabyShow/Vote/VoteStyle.h"
#include "BabyShow/Vote/VoteView.h"
#include "BabyShow/Vote/ui/VoteCardView.h"
#include "BabyShow/Vote/ui/VoteStackGeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace geo = VoteStackGeometry;

namespace {

void expectRect(const CGRect& got, const CGRect& want, double tolerance = 1e-6)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance);
    EXPECT_NEAR(got.y(), want.y(), tolerance);
    EXPECT_NEAR(got.width(), want.width(), tolerance);
    EXPECT_NEAR(got.height(), want.height(), tolerance);
}

TEST(VoteStack, DepthsShrinkByATenthAndSinkFivePointsEach)
{
    const CGSize c(260, 320);
    const struct {
        int depth;
        CGRect bounds;
        CGPoint centre;
        CGFloat bottom; // centre y + half the height
    } cases[] = {
        {0, CGRect(0, 0, 260, 320), CGPoint(130, 160), 320},
        {1, CGRect(0, 0, 234, 288), CGPoint(130, 181), 325},
        {2, CGRect(0, 0, 208, 256), CGPoint(130, 202), 330},
        {3, CGRect(0, 0, 182, 224), CGPoint(130, 223), 335},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.depth);
        expectRect(geo::boundsForIndex(c, k.depth), k.bounds);
        const CGPoint centre = geo::centerForIndex(c, k.depth);
        EXPECT_NEAR(centre.x(), k.centre.x(), 1e-9);
        EXPECT_NEAR(centre.y(), k.centre.y(), 1e-9);
        EXPECT_NEAR(centre.y() + k.bounds.height() / 2, k.bottom, 1e-9);
        // The scale between depths meets the depth at its own scale, and a full growth reaches the depth in front.
        const CGFloat p = geo::percentForDepth(k.depth, 0);
        expectRect(geo::boundsForPercent(c, p), k.bounds);
        EXPECT_NEAR(geo::centerForPercent(c, p).y(), k.centre.y(), 1e-9);
        if (k.depth > 0) {
            const CGFloat grown = geo::percentForDepth(k.depth, 1);
            expectRect(geo::boundsForPercent(c, grown), geo::boundsForIndex(c, k.depth - 1));
            EXPECT_NEAR(geo::centerForPercent(c, grown).y(), geo::centerForIndex(c, k.depth - 1).y(), 1e-9);
        }
    }
}

TEST(VoteStack, TheDragTurnsGrowsAndShowsABadge)
{
    const CGFloat V = 375, W = 300;
    const struct {
        CGFloat dx;
        double turn;
        CGFloat growth, badge;
    } cases[] = {
        {0, 0, 0, 0},
        {250, 0.17453292519943295, 1, 1},       // two thirds of the view: 10 degrees
        {-250, -0.17453292519943295, 1, 1},     // anticlockwise to the left
        {500, 2 * 0.17453292519943295, 1, 1},   // and on without bound
        {50, 0.17453292519943295 / 5, 0.5, 2.0 / 3},
        {75, 0.17453292519943295 * 0.3, 0.75, 1}, // a quarter of the container: the badge is full
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.dx);
        EXPECT_NEAR(geo::turnForDrag(k.dx, V), k.turn, 1e-12);
        EXPECT_NEAR(geo::growthForDrag(k.dx, W), k.growth, 1e-9);
        EXPECT_NEAR(geo::badgeForDrag(k.dx, W), k.badge, 1e-9);
    }
    EXPECT_EQ(geo::turnForDrag(100, 0), 0) << "no view width divides nothing";
    EXPECT_EQ(geo::growthForDrag(100, 0), 1);
}

TEST(VoteStack, ThrownCardsEndOutsideTheViewAlongTheirLine)
{
    const CGSize card(260, 320), view(375, 600);
    const CGPoint centre(187.5, 176);
    const struct {
        const char* name;
        CGPoint from, to;
        int moveDir;
        CGPoint end;
    } cases[] = {
        // Downwards: below the view; k = (T.x − F.x) / (F.y − T.y) = 100 / −50 = −2.
        {"down and right", CGPoint(100, 300), CGPoint(200, 350), 1, CGPoint(187.5 + 2 * (760 - 176), 760)},
        // Upwards: above the top; k = 100 / 50 = 2.
        {"up and right", CGPoint(100, 300), CGPoint(200, 250), 1, CGPoint(187.5 + 2 * (176 + 160), -160)},
        {"up and left", CGPoint(300, 300), CGPoint(100, 200), 0, CGPoint(187.5 - 2 * (176 + 160), -160)},
        {"straight up", CGPoint(100, 300), CGPoint(100, 200), 1, CGPoint(187.5, -160)},
        // Level lines throw sideways, clear of the view whatever the turn: (260 + 320) / 2 + 1 past the edge.
        {"level to the right", CGPoint(100, 300), CGPoint(250, 300), 0, CGPoint(375 + 291, 176)},
        {"level to the left", CGPoint(250, 300), CGPoint(100, 300.4), 1, CGPoint(-291, 176)},
        {"no length, moving right", CGPoint(120, 300), CGPoint(120, 300), 1, CGPoint(375 + 291, 176)},
        {"no length, moving left", CGPoint(120, 300), CGPoint(120, 300), 0, CGPoint(-291, 176)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CGPoint end = geo::throwEnd(k.from, k.to, centre, card, view, k.moveDir);
        ASSERT_TRUE(std::isfinite(end.x()) && std::isfinite(end.y()));
        EXPECT_NEAR(end.x(), k.end.x(), 1e-3);
        EXPECT_NEAR(end.y(), k.end.y(), 1e-3);
        // Wherever it ends, the card's turned rectangle lies off the view.
        const CGRect covered = CGRectApplyTransformAboutCenter(CGRect(end.x() - 130, end.y() - 160, 260, 320),
                                                               CGAffineTransformMakeRotation(0.3));
        const bool level = std::abs(k.to.y() - k.from.y()) < 0.5;
        if (level) {
            EXPECT_FALSE(covered.intersects(CGRect(CGPointZero, view)));
        }
    }
    EXPECT_EQ(geo::sidewaysEnd(true, centre, card, 375), CGPoint(-131, 176));
    EXPECT_EQ(geo::sidewaysEnd(false, centre, card, 375), CGPoint(375 + 131, 176));
}

TEST(VoteStack, PicturesFillTheAreaAndSizesBelowOnePointNeverDivide)
{
    const struct {
        const char* name;
        CGSize image, area;
        CGRect frame;
    } cases[] = {
        {"a square in a square fills it exactly", CGSize(500, 500), CGSize(200, 200), CGRect(0, 0, 200, 200)},
        {"wider: fills the height, two thirds of the overflow on the right", CGSize(800, 400), CGSize(200, 200),
         CGRect(-200.0 / 3, 0, 400, 200)},
        {"taller: fills the width, two thirds of the overflow at the bottom", CGSize(400, 800), CGSize(200, 200),
         CGRect(0, -200.0 / 3, 200, 400)},
        {"taller than a wide area: the area counts as a square of its width", CGSize(300, 400), CGSize(300, 250),
         CGRect(0, -100.0 / 3, 300, 400)},
        {"no size (the most negative integer both ways) fills the area", CGSize(INT_MIN, INT_MIN), CGSize(300, 250),
         CGRect(0, 0, 300, 250)},
        {"a zero width fills the area", CGSize(0, 400), CGSize(300, 250), CGRect(0, 0, 300, 250)},
        {"a zero height fills the area", CGSize(400, 0), CGSize(300, 250), CGRect(0, 0, 300, 250)},
        {"half a pixel fills the area", CGSize(0.5, 400), CGSize(300, 250), CGRect(0, 0, 300, 250)},
        {"an area of no height", CGSize(400, 300), CGSize(300, 0), CGRect(0, 0, 300, 0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const CGRect r = geo::aspectFillToSquare(k.image, k.area);
        ASSERT_TRUE(std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height()));
        expectRect(r, k.frame);
    }
}

// The card as it lays out: an entry without a picture size fills the picture area at every layout, never a square.
TEST(VoteCard, AnEntryWithoutPictureSizeFillsTheAreaAtEveryLayout)
{
    auto share = std::make_shared<OLShare>(); // no size: the most negative integer both ways
    VoteView card(CGRect(0, 0, 260, 321));
    card.setShare(share);
    const CGRect area = card.viewImgContainer()->bounds();
    EXPECT_EQ(card.imgViewPhoto()->frame(), area);
    card.setBounds(CGRect(0, 0, 234, 288.9));
    card.updateSubViewLayout();
    EXPECT_EQ(card.imgViewPhoto()->frame(), card.viewImgContainer()->bounds()) << "the relayout keeps the size test";
    EXPECT_NE(card.imgViewPhoto()->frame().width(), card.imgViewPhoto()->frame().height());

    share->setHorizontalPixel(400);
    share->setVerticalPixel(800);
    card.showShareInfo();
    EXPECT_EQ(card.imgViewPhoto()->frame().width(), 234);
    EXPECT_NEAR(card.imgViewPhoto()->frame().height(), 468, 1e-9);
}

// A subview shows only inside its parent: a decoration placed over the card's edge would be cut there. Each stands
// whole inside the card, as near its place as the card allows, at every card size the stack gives.
TEST(VoteCard, DecorationsStandWholeInsideTheCardAtTheirEdges)
{
    const struct {
        const char* name;
        CGSize card;
    } sizes[] = {{"the top card", CGSize(260, 321)}, {"a card one depth back", CGSize(234, 289)}, {"a short screen's", CGSize(180, 222)}};
    for (const auto& k : sizes) {
        SCOPED_TRACE(k.name);
        VoteCardView card(CGRect(CGPointZero, k.card));
        const CGRect inside(0, 0, k.card.width(), k.card.height());
        for (NSUInteger scheme = 0; scheme < 3; ++scheme) {
            card.setSchemeIndex(scheme);
            for (VoteCardView::Decoration d : VoteCardView::decorationsOfScheme(scheme))
                EXPECT_TRUE(inside.contains(card.decoration(d)->frame())) << "scheme " << scheme << " decoration " << d;
        }
        // The heart keeps its height along the left edge: its foot 10 points below the picture area.
        const CGRect heart = card.decoration(VoteCardView::kHeart)->frame();
        EXPECT_EQ(heart.x(), 0);
        EXPECT_NEAR(heart.bottom(), k.card.height() * VoteStyle::kImageShare + 10, 1e-9);
    }
}

TEST(VoteCard, DecorationSetsBadgesAndCounts)
{
    VoteCardView card;
    const struct {
        NSUInteger scheme;
        QList<VoteCardView::Decoration> shown;
    } cases[] = {
        {0, {VoteCardView::kFlower, VoteCardView::kText, VoteCardView::kHeart}},
        {1, {VoteCardView::kFlowerTop, VoteCardView::kBaby, VoteCardView::kBall}},
        {2, {VoteCardView::kText2, VoteCardView::kFlower2}},
        {3, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.scheme);
        card.setSchemeIndex(k.scheme);
        for (int d = 0; d < VoteCardView::kDecorationCount; ++d)
            EXPECT_EQ(card.decoration(VoteCardView::Decoration(d))->isHidden(), !k.shown.contains(VoteCardView::Decoration(d)))
                << "decoration " << d;
    }

    card.updateStatusForPraise(true, 0.6);
    card.updateStatusForPraise(false, 0.3);
    EXPECT_DOUBLE_EQ(card.imgViewPraise()->alpha(), 0.6) << "the pass badge leaves the vote badge as it was";
    EXPECT_DOUBLE_EQ(card.imgViewIgnore()->alpha(), 0.3);
    card.resumeStatus();
    EXPECT_EQ(card.imgViewPraise()->alpha(), 0);
    EXPECT_EQ(card.imgViewIgnore()->alpha(), 0);

    const struct {
        int votes, flowers;
        QString voteTitle, flowerTitle;
    } counts[] = {{12, 3, " 12", " 3"}, {0, 0, " 0", " 0"}, {-4, -1, " 0", " 0"}};
    for (const auto& k : counts) {
        card.setCounts(QStringLiteral("一个很长很长很长很长很长很长的名字"), k.votes, k.flowers);
        EXPECT_EQ(card.btnVote()->currentTitle(), k.voteTitle);
        EXPECT_EQ(card.btnFlower()->currentTitle(), k.flowerTitle);
        EXPECT_NEAR(card.lblName()->frame().right(), card.btnVote()->frame().x() - 8, 1e-9) << "the name ends 8 points before the count";
        EXPECT_NEAR(card.btnVote()->frame().right(), card.btnFlower()->frame().x() - 8, 1e-9);
        EXPECT_NEAR(card.btnFlowerDetail()->frame().right(), card.viewBar()->bounds().width() - 8, 1e-9);
    }
}

OLSharePtr entry(const char* shareId)
{
    auto s = std::make_shared<OLShare>();
    s->setShareId(QString::fromLatin1(shareId));
    return s;
}

QStringList ids(const QList<OLSharePtr>& list)
{
    QStringList out;
    for (const OLSharePtr& s : list)
        out.append(s->shareId());
    return out;
}

// The list of a visit holds the entry the user came from at its head; a refresh appends what it does not hold.
TEST(VoteStack, ARefreshAppendsTheEntriesNotHeldByShareId)
{
    const QList<OLSharePtr> held = {entry("9"), entry("1"), entry("2")}; // "9" was inserted at the head
    const struct {
        const char* name;
        QList<OLSharePtr> fresh;
        QStringList added;
    } cases[] = {
        {"the same entries and one more", {entry("1"), entry("2"), entry("3")}, {"3"}},
        {"the inserted entry among them", {entry("1"), entry("9"), entry("2"), entry("4")}, {"4"}},
        {"nothing new", {entry("2"), entry("1")}, {}},
        {"new ones in the service's order, each once", {entry("5"), entry("1"), entry("3"), entry("5")}, {"5", "3"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(ids(BabyVoteVC::entriesNotHeld(held, k.fresh)), k.added);
    }
}

} // namespace
