// What a window shows after its content scrolls. A scroll view whose opaque background covers it has what stays in
// sight moved in the window's kept pixels and paints only what comes into sight; whatever the scroll (whole or half
// points, sideways, several steps before the window paints) and whatever lies around the scroll view (a see-through
// one over stripes, a faded holder over stripes, a bar over its edge), the screen shows what a fresh drawing of the
// views shows.
#include "uikit_fixture.h"

#include "image_difference.h"

#include <QScreen>

namespace {

// A square of one colour that counts its paintings.
class Tile : public UIView {
public:
    using UIView::UIView;
    int paints = 0;
    void drawRect(const CGRect& rect) override
    {
        ++paints;
        UIView::drawRect(rect);
    }
};

// The window as the screen shows it: the pixels the window keeps.
QImage shown(UIWindow& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The window's views drawn afresh.
QImage drawn(UIWindow& window) { return window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied); }

struct Around {
    const char* name;
    UIColor background; // the scroll view's
    CGFloat holderAlpha;
    bool barOverEdge;
};

struct Steps {
    const char* name;
    std::vector<CGPoint> offsets; // scrolled to one after the other, the window painting only after the last
};

} // namespace

class ScrollPainting : public UIKitTest {};

TEST_F(ScrollPainting, TheScreenShowsTheScrolledContentAsAFreshDrawingDoes)
{
    const Around arounds[] = {
        {"opaque", UIColor::whiteColor(), 1, false},
        {"see-through over a pattern", UIColor::clearColor(), 1, false},
        {"half see-through over a pattern", UIColor(QColor(255, 255, 255, 128)), 1, false},
        {"faded holder", UIColor::whiteColor(), 0.6, false},
        {"a bar over its edge", UIColor::whiteColor(), 1, true},
    };
    const Steps stepsList[] = {
        {"down whole points", {CGPoint(0, 50)}},
        {"down half points", {CGPoint(0, 37.5)}},
        {"down and up before a paint", {CGPoint(0, 40), CGPoint(0, 25.5)}},
        {"down by parts of points", {CGPoint(0, 41.7), CGPoint(0, 63.2)}},
        {"sideways and down", {CGPoint(13, 29)}},
        {"back to the top", {CGPoint(0, 90), CGPoint(0, 0)}},
    };
    for (const Around& around : arounds)
        for (const Steps& steps : stepsList) {
            SCOPED_TRACE(std::string(around.name) + ", " + steps.name);
            UIWindow window(CGRect(0, 0, 320, 480));
            // Stripes under the holder and the scroll view: what shows through them must stay in place.
            auto* ground = new UIView(CGRect(0, 0, 220, 300));
            ground->setBackgroundColor(UIColor(QColor(30, 90, 160)));
            for (int i = 0; i < 15; ++i) {
                auto* stripe = new UIView(CGRect(0, i * 20, 220, 10));
                stripe->setBackgroundColor(UIColor(QColor(200, 60, 40)));
                ground->addSubview(stripe);
            }
            window.addSubview(ground);
            auto* holder = new UIView(CGRect(0, 0, 220, 300));
            holder->setAlpha(around.holderAlpha);
            window.addSubview(holder);
            auto* scroll = new UIScrollView(CGRect(10, 20, 200, 240));
            scroll->setBackgroundColor(around.background);
            scroll->setContentSize(CGSize(260, 800));
            holder->addSubview(scroll);
            std::vector<Tile*> tiles;
            for (int row = 0; row < 20; ++row)
                for (int column = 0; column < 2; ++column) {
                    // Tiles 36 points tall every 40, the scroll view's background in the gaps.
                    auto* tile = new Tile(CGRect(8 + column * 120, row * 40, 110, 36));
                    tile->setBackgroundColor(UIColor(QColor(40 + 10 * row, 200 - 8 * row, 90 + 60 * column)));
                    scroll->addSubview(tile);
                    tiles.push_back(tile);
                }
            if (around.barOverEdge) {
                auto* bar = new UIView(CGRect(0, 230, 220, 40));
                bar->setBackgroundColor(UIColor(QColor(20, 20, 20)));
                holder->addSubview(bar);
            }
            window.makeKeyAndVisible();
            ASSERT_TRUE(oltest::waitUntil([&] { return tiles.front()->paints > 0; }));
            oltest::drainEvents();

            for (const CGPoint& offset : steps.offsets)
                scroll->setContentOffset(offset);
            oltest::drainEvents();
            EXPECT_EQ(oltest::largestDifference(shown(window), drawn(window)), 0);
        }
}

TEST_F(ScrollPainting, AnOpaqueScrollViewPaintsOnlyWhatComesIntoSight)
{
    UIWindow window(CGRect(0, 0, 320, 480));
    auto* scroll = new UIScrollView(CGRect(0, 0, 320, 480));
    scroll->setBackgroundColor(UIColor::whiteColor());
    scroll->setContentSize(CGSize(200, 2000));
    window.addSubview(scroll);
    std::vector<Tile*> rows;
    for (int i = 0; i < 50; ++i) {
        auto* row = new Tile(CGRect(0, i * 40, 320, 38));
        row->setBackgroundColor(UIColor(QColor(i * 5, 100, 255 - i * 5)));
        scroll->addSubview(row);
        rows.push_back(row);
    }
    window.makeKeyAndVisible();
    ASSERT_TRUE(oltest::waitUntil([&] { return rows.front()->paints > 0; }));
    oltest::drainEvents();

    // Down about 100 points (rows are placed on whole points, 99.7 puts them where 100 does): rows 3 to 11 were
    // whole in sight and stay so; rows 12 to 14 come into sight.
    for (const CGFloat down : {100.0, 99.7}) {
        SCOPED_TRACE(down);
        scroll->setContentOffset(CGPoint(0, 0));
        oltest::drainEvents();
        std::vector<int> before;
        for (Tile* row : rows)
            before.push_back(row->paints);
        scroll->setContentOffset(CGPoint(0, down));
        oltest::drainEvents();
        for (int i = 3; i <= 11; ++i)
            EXPECT_EQ(rows[i]->paints, before[i]) << "row " << i << " stayed in sight and was painted again";
        for (int i = 12; i <= 14; ++i)
            EXPECT_GT(rows[i]->paints, before[i]) << "row " << i << " came into sight unpainted";
        EXPECT_EQ(oltest::largestDifference(shown(window), drawn(window)), 0);
    }
}
