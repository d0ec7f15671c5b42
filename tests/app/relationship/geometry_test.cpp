// The graph's layout and the map tiling: the documented positions, and over random inputs no undefined number
// and a stage that stays covered while the graph walks; the map's tile joins its neighbours without a line.
#include "Engine/BackgroundMgr.h"
#include "clone_paths.h"
#include "Engine/GeometryHelper.h"

#include "uikit/UIImage.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr CGSize kTallScreen(320, 568);
constexpr CGSize kShortScreen(320, 480);

void expectPoint(const CGPoint& actual, const CGPoint& expected, double tolerance = 0.05)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(GeometryHelperTest, ScreenHeightChoosesRadiusAndAxis)
{
    struct Case {
        CGSize screen;
        CGFloat radius, axis, offset;
    } cases[] = {
        {kTallScreen, 133, 114, -39.5},
        {kShortScreen, 108, 99, -32},
        {CGSize(375, 667), 160.5, 114, -39.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen.height());
        const GeometryHelper g(CGSize(320, 400), c.screen);
        EXPECT_EQ(g.radius(), c.radius);
        EXPECT_EQ(g.axisBottomDistance(), c.axis);
        EXPECT_EQ(g.mainCenterOffset(), c.offset);
    }
    const GeometryHelper g(CGSize(320, 400), kTallScreen);
    EXPECT_EQ(g.getStageGeometry().anchroPos, CGPoint(160, 200));
    EXPECT_EQ(g.getBackgroundItemGeometry().size, CGSize(320, 400));
    EXPECT_EQ(g.getMainItemGeometry().anchroPos, CGPoint(160, 160.5));
    EXPECT_EQ(g.getMainItemGeometry().size, CGSize(64, 64));
    EXPECT_EQ(g.getAxisGeometry().anchroPos, CGPoint(160, 286));
    EXPECT_EQ(g.getAxisGeometry().size, CGSize(280, 6));
}

TEST(GeometryHelperTest, NeighboursGoClockwiseFromTheReference)
{
    const GeometryHelper g(CGSize(320, 400), kTallScreen); // radius 133
    const CGPoint c(160, 200);
    struct Case {
        const char* name;
        NSUInteger index, count;
        CGPoint reference;
        CGPoint expected;
        bool descBottom;
    } cases[] = {
        {"first of six straight above, label above", 0, 6, CGPoint(160, 67), CGPoint(160, 67), false},
        {"second of six 60 degrees clockwise, label below", 1, 6, CGPoint(160, 67), CGPoint(275.18, 133.5), true},
        {"second of four straight to the right", 1, 4, CGPoint(160, 67), CGPoint(293, 200), true},
        {"a reference below starts at the bottom", 0, 6, CGPoint(160, 300), CGPoint(160, 333), true},
        {"half a point off straight above counts as above", 0, 6, CGPoint(160.5, 100), CGPoint(160, 67), false},
        {"count 0 starts at the reference angle", 0, 0, CGPoint(300, 200), CGPoint(293, 200), true},
        {"count 0 steps by a tenth of a turn", 1, 0, CGPoint(160, 67), CGPoint(160 + 133 * std::sin(M_PI / 5), 200 - 133 * std::cos(M_PI / 5)), false},
        {"a reference to the lower left", 0, 6, CGPoint(60, 300), CGPoint(160 - 133 / std::sqrt(2.0), 200 + 133 / std::sqrt(2.0)), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const GeometryInfo info = g.getItemGeoWithIndex(k.index, k.count, c, k.reference);
        expectPoint(info.anchroPos, k.expected);
        EXPECT_EQ(info.size, CGSize(44, 44));
        EXPECT_EQ(info.descBottom, k.descBottom);
    }
    // The default reference is straight above.
    expectPoint(g.getItemGeoWithIndex(1, 6, c).anchroPos, CGPoint(275.18, 133.5));
}

TEST(GeometryHelperTest, LinesRunFromRimToRim)
{
    const GeometryHelper g(CGSize(320, 400), kTallScreen);
    const CGPoint c(160, 200);
    const LineInfo right = g.getMainItemToNeighborItemLineInfo(1, 4, c);
    EXPECT_EQ(right.size, CGSize(137, 4));
    expectPoint(right.anchroPos, CGPoint(226.5, 200));
    expectPoint(right.ptStart, CGPoint(192, 200));
    expectPoint(right.ptEnd, CGPoint(271, 200));

    const LineInfo up = g.getMainItemToNeighborItemLineInfo(0, 6, c);
    // The angle is single precision: 133 points up may come out a hair short and truncate to 132.
    EXPECT_EQ(up.size.width(), 4);
    EXPECT_NEAR(up.size.height(), 137, 1);
    expectPoint(up.ptStart, CGPoint(160, 168));
    expectPoint(up.ptEnd, CGPoint(160, 89));
}

TEST(GeometryHelperTest, LabelSideIsAboveOnlyWithinTheUpperQuarter)
{
    const GeometryHelper g(CGSize(320, 400), kTallScreen); // d = 133 * 0.7071 = 94.05
    const CGPoint c(160, 200);
    struct Case {
        CGPoint p;
        bool bottom;
    } cases[] = {
        {CGPoint(160, 67), false},    {CGPoint(254, 105.9), false}, {CGPoint(255, 105), true},
        {CGPoint(66, 105.9), false},  {CGPoint(160, 106), true},    {CGPoint(160, 333), true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.p.x() << "," << k.p.y());
        EXPECT_EQ(g.calculateDescPosWithCenterPoint(c, k.p), k.bottom);
    }
    // Against the centre item (160, 160.5) a point 100 above it has its label above.
    EXPECT_FALSE(g.isDescOnBottomWithRefPoint(CGPoint(160, 60)));
}

TEST(GeometryHelperTest, RandomLayoutsNeverGiveAnUndefinedNumber)
{
    std::mt19937 rng(20261219);
    std::uniform_real_distribution<double> coord(-2000, 2000);
    std::uniform_real_distribution<double> side(0, 1200);
    std::uniform_int_distribution<int> count(0, 40);
    const auto finite = [](const CGPoint& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); };
    for (int round = 0; round < 2000; ++round) {
        // Every fourth screen is 54 points wide: a ring of radius 0, where each neighbour sits on the centre.
        const CGSize screen(round % 4 == 0 ? 54 : side(rng), side(rng));
        const GeometryHelper g(CGSize(side(rng), side(rng)), screen);
        const CGPoint c(coord(rng), coord(rng));
        // Every fifth reference is the centre itself.
        const CGPoint r = round % 5 == 0 ? c : CGPoint(coord(rng), coord(rng));
        const NSUInteger n = NSUInteger(count(rng));
        for (NSUInteger i = 0; i <= n; ++i) {
            const GeometryInfo item = g.getItemGeoWithIndex(i, n, c, r);
            const LineInfo line = g.getMainItemToNeighborItemLineInfo(i, n, c, r);
            ASSERT_TRUE(finite(item.anchroPos)) << "round " << round;
            ASSERT_TRUE(finite(line.anchroPos) && finite(line.ptStart) && finite(line.ptEnd)) << "round " << round;
            ASSERT_TRUE(std::isfinite(line.size.width()) && std::isfinite(line.size.height()));
        }
    }
}

// Four 400 x 600 tiles on a 320 x 480 stage, tile 2 (the anchor) centred.
class BackgroundMgrTest : public ::testing::Test {
protected:
    void SetUp() override { makeTiles(); }
    void makeTiles()
    {
        tiles.clear();
        for (int index : {0, 1, 2, 3}) {
            auto tile = std::make_shared<FRBackground>(nullptr, CGSize(400, 600));
            auto data = std::make_shared<FRUserData_Background>();
            data->index = index;
            tile->setUserData(data);
            tile->setSize(CGSize(index == 2 ? 400 : 10, index == 2 ? 600 : 10));
            tile->setCenter(index == 2 ? CGPoint(160, 240) : CGPoint(-999, -999));
            tile->setAlpha(index == 2 ? 0.75 : 0);
            tiles.push_back(tile);
        }
    }
    std::vector<CGPoint> centres() const
    {
        std::vector<CGPoint> out;
        for (const FRItemPtr& t : tiles)
            out.push_back(t->center());
        return out;
    }
    bool stageCoveredAfterMove(const CGRect& stage) const
    {
        for (CGFloat x = stage.left(); x <= CGRectGetMaxX(stage); x += stage.width() / 8)
            for (CGFloat y = stage.top(); y <= CGRectGetMaxY(stage); y += stage.height() / 8) {
                bool inside = false;
                for (const FRItemPtr& t : tiles) {
                    const CGRect f(t->center() - CGPoint(200, 300), CGSize(400, 600));
                    inside = inside || (x >= f.left() && x <= CGRectGetMaxX(f) && y >= f.top() && y <= CGRectGetMaxY(f));
                }
                if (!inside)
                    return false;
            }
        return true;
    }
    std::vector<FRItemPtr> tiles; // list order 0, 1, 2, 3
};

TEST_F(BackgroundMgrTest, DefaultLayoutBuildsTheBlockAroundTileTwo)
{
    BackgroundMgr mgr(tiles, CGSize(320, 480));
    mgr.layoutDefault();
    EXPECT_EQ(centres(), (std::vector<CGPoint>{CGPoint(560, 240), CGPoint(160, 840), CGPoint(160, 240), CGPoint(560, 840)}));
    for (const FRItemPtr& t : tiles) {
        EXPECT_EQ(t->size(), CGSize(400, 600));
        EXPECT_EQ(t->alpha(), 0.75);
    }

    // Without a tile of index 2 nothing moves.
    std::vector<FRItemPtr> noAnchor{tiles[0], tiles[1], tiles[3]};
    tiles[0]->setCenter(CGPoint(1, 2));
    BackgroundMgr(noAnchor, CGSize(320, 480)).layoutDefault();
    EXPECT_EQ(tiles[0]->center(), CGPoint(1, 2));
}

// The block built around tile 2 in the middle of the stage covers the stage on every screen, also where the
// stage is taller than a tile (375 x 603 under a navigation bar, 414 x 832): tile 2 then moves up to the stage's top.
TEST_F(BackgroundMgrTest, TheDefaultLayoutCoversStagesTallerThanATile)
{
    const struct {
        CGSize stage;
        CGFloat anchorTop;
    } cases[] = {{{320, 480}, -60}, {{375, 603}, 0}, {{414, 832}, 0}, {{320, 568}, -16}};
    for (const auto& c : cases) {
        makeTiles();
        tiles[2]->setCenter(CGPoint(c.stage.width() / 2, c.stage.height() / 2));
        BackgroundMgr mgr(tiles, c.stage);
        mgr.layoutDefault();
        EXPECT_TRUE(stageCoveredAfterMove(CGRect(CGPointZero, c.stage))) << c.stage.width() << " x " << c.stage.height();
        EXPECT_EQ(tiles[2]->center().y() - 300, c.anchorTop) << c.stage.width() << " x " << c.stage.height();
    }
}

TEST_F(BackgroundMgrTest, WrappingMovesTheColumnOrRowThatWouldLeaveAStrip)
{
    // Block after the default layout: P0 tile 2 (160, 240), P2 tile 0 (560, 240), P1 tile 1 (160, 840),
    // P3 tile 3 (560, 840); it spans (-40, -60) to (760, 1140), so Uw = 800 and Uh = 1200.
    struct Case {
        const char* name;
        CGFloat dx, dy;
        std::vector<CGPoint> expected; // tiles 0, 1, 2, 3
    } cases[] = {
        {"still covered: nothing", -300, 0, {{560, 240}, {160, 840}, {160, 240}, {560, 840}}},
        {"no offset: nothing", 0, 0, {{560, 240}, {160, 840}, {160, 240}, {560, 840}}},
        {"left strip on the right: left column jumps right", -500, 0, {{560, 240}, {960, 840}, {960, 240}, {560, 840}}},
        {"moving right: right column jumps left", 100, 0, {{-240, 240}, {160, 840}, {160, 240}, {-240, 840}}},
        {"moving down: bottom row jumps up", 0, 100, {{560, 240}, {160, -360}, {160, 240}, {560, -360}}},
        {"moving up: top row jumps down", 0, -800, {{560, 1440}, {160, 840}, {160, 1440}, {560, 840}}},
        {"uncovering right and bottom", -500, -800, {{560, 1440}, {960, 840}, {960, 1440}, {560, 840}}},
        {"uncovering left and top", 100, 100, {{-240, 240}, {160, -360}, {160, 240}, {-240, -360}}},
        {"uncovering right and top", -500, 100, {{560, 240}, {960, -360}, {960, 240}, {560, -360}}},
        {"uncovering left and bottom", 100, -800, {{-240, 1440}, {160, 840}, {160, 1440}, {-240, 840}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeTiles();
        BackgroundMgr mgr(tiles, CGSize(320, 480));
        mgr.layoutDefault();
        mgr.changeLayoutWithXOffset(c.dx, c.dy);
        EXPECT_EQ(centres(), c.expected);
    }
}

TEST_F(BackgroundMgrTest, QuadrantsAreStrict)
{
    BackgroundMgr mgr(tiles, CGSize(320, 480));
    mgr.layoutDefault();
    const CGRect block(-40, -60, 800, 1200); // middle (360, 540)
    EXPECT_EQ(mgr.findItemWithPos(0, block), tiles[2]);
    EXPECT_EQ(mgr.findItemWithPos(1, block), tiles[1]);
    EXPECT_EQ(mgr.findItemWithPos(2, block), tiles[0]);
    EXPECT_EQ(mgr.findItemWithPos(3, block), tiles[3]);
    EXPECT_EQ(mgr.findItemWithPos(4, block), nullptr);
    // A tile on the middle line belongs to no quadrant, and wrapping leaves it where it is.
    tiles[3]->setCenter(CGPoint(360, 840));
    EXPECT_EQ(mgr.findItemWithPos(3, block), nullptr);
    EXPECT_EQ(mgr.findItemWithPos(1, block), tiles[1]);
    mgr.changeLayoutWithXOffset(100, 0);
    EXPECT_EQ(tiles[3]->center(), CGPoint(360, 840));
}

TEST_F(BackgroundMgrTest, ARandomWalkKeepsTheStageCovered)
{
    BackgroundMgr mgr(tiles, CGSize(320, 480));
    mgr.layoutDefault();
    std::mt19937 rng(49);
    std::uniform_real_distribution<double> step(-250, 250);
    for (int i = 0; i < 500; ++i) {
        const CGFloat dx = step(rng), dy = step(rng);
        mgr.changeLayoutWithXOffset(dx, dy);
        for (const FRItemPtr& t : tiles)
            t->setCenter(t->center() + CGPoint(dx, dy));
        ASSERT_TRUE(stageCoveredAfterMove(CGRect(0, 0, 320, 480))) << "step " << i << " by " << dx << ", " << dy;
    }
}

// The map's tile, drawn at SCALE pixels per point (as the screen's scale draws it).
QImage mapTile(int scale)
{
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    QImage tile = UIImage::imageNamed(QStringLiteral("background_map_alpha"), CGSize(400 * scale, 600 * scale)).pixmap().toImage();
    tile.setDevicePixelRatio(scale);
    return tile.convertToFormat(QImage::Format_ARGB32);
}

// How many places along two pixel rows (or columns) differ visibly: by more than a sixteenth in some channel.
int visibleSteps(const QImage& image, bool rows, int a, int b)
{
    int steps = 0;
    const int length = rows ? image.width() : image.height();
    for (int i = 0; i < length; ++i) {
        const QRgb p = rows ? image.pixel(i, a) : image.pixel(a, i);
        const QRgb q = rows ? image.pixel(i, b) : image.pixel(b, i);
        steps += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))}) > 16;
    }
    return steps;
}

// Laid side by side or one above another, what leaves the tile at one edge comes back at the opposite edge: the
// pixels on the two sides of a join differ visibly nowhere, roads crossing it included.
TEST(MapTile, OppositeEdgesMeet)
{
    for (int scale : {1, 2}) {
        const QImage tile = mapTile(scale);
        ASSERT_EQ(tile.size(), QSize(400 * scale, 600 * scale));
        const int w = tile.width(), h = tile.height();
        EXPECT_LE(visibleSteps(tile, false, 0, w - 1), 0) << "left and right edges at " << scale << "x";
        EXPECT_LE(visibleSteps(tile, true, 0, h - 1), 0) << "top and bottom edges at " << scale << "x";
    }
}

// Four tiles laid around a stage moved by whole and by fractional offsets, painted as the screen paints its layer
// tree at 1x and 2x: nowhere on the stage does what lies under the tiles show through, joins included.
TEST(MapTile, TheStageShowsOnlyTiles)
{
    const CGPoint offsets[] = {{0, 0}, {0.5, 0.5}, {-37.25, 12.75}, {133.4, -201.6}};
    for (int scale : {1, 2}) {
        const QImage picture = mapTile(scale);
        for (const CGPoint& offset : offsets) {
            auto stage = std::make_shared<FRStage>(nullptr, CGSize(320, 480));
            stage->setSize(CGSize(320, 480));
            stage->setCenter(CGPoint(160, 240));
            std::vector<FRItemPtr> tiles;
            for (int index : {0, 1, 2, 3}) {
                auto tile = std::make_shared<FRBackground>(stage->layer(), CGSize(400, 600));
                auto data = std::make_shared<FRUserData_Background>();
                data->index = index;
                tile->setUserData(data);
                tile->setSize(CGSize(400, 600));
                tile->setCenter(CGPoint(160, 240));
                tile->setAlpha(1);
                tile->setBackgroundImg(picture);
                stage->addSubItem(tile);
                tiles.push_back(tile);
            }
            BackgroundMgr mgr(tiles, CGSize(320, 480));
            mgr.layoutDefault();
            // The block so placed that both joins cross the stage, off by the offset.
            for (const FRItemPtr& t : tiles)
                t->setCenter(t->center() + CGPoint(-200, -300) + offset);
            const auto paint = [&](const QColor& under) {
                QImage out(320 * scale, 480 * scale, QImage::Format_ARGB32_Premultiplied);
                out.setDevicePixelRatio(scale);
                out.fill(under);
                QPainter p(&out);
                stage->layer()->renderTree(&p);
                return out;
            };
            const QImage onWhite = paint(Qt::white), onBlack = paint(Qt::black);
            int through = 0;
            for (int y = 0; y < onWhite.height(); ++y)
                for (int x = 0; x < onWhite.width(); ++x)
                    through += onWhite.pixel(x, y) != onBlack.pixel(x, y);
            EXPECT_EQ(through, 0) << "pixels showing what is under the map at " << scale << "x, offset " << offset.x()
                                  << ", " << offset.y();
        }
    }
}

} // namespace
