// The failed-picture tile: placement, and no negative or undefined size for tiny views or empty pictures.
#include "Common/UIImageView+Indicator.h"

#include <gtest/gtest.h>

namespace {

// In the 100 by 60 view the shorter side is 60, and 5 off each edge leaves 50, so the 40 by 40
// picture grows to 50 by 50 and is centred at x = (100 - 50) / 2 = 25. Inputs that leave no room
// give CGRectZero.
TEST(FailedImageTile, PictureFitsFiveFromTheTighterEdges)
{
    const struct {
        const char* name;
        CGSize view, picture;
        CGRect expected;
    } cases[] = {
        {"wide view", {100, 60}, {40, 40}, {25, 5, 50, 50}},
        {"tall view", {60, 100}, {40, 40}, {5, 25, 50, 50}},
        {"view smaller than the margins", {8, 8}, {40, 40}, CGRectZero},
        {"picture without width", {100, 60}, {0, 40}, CGRectZero},
        {"picture without height", {100, 60}, {40, 0}, CGRectZero},
        {"view without area", {0, 60}, {40, 40}, CGRectZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failedImageRect(c.view, c.picture), c.expected);
    }
}

TEST(FailedImageTile, ATinyViewStillGetsAGrayTile)
{
    // A side of 8 is less than the two margins of 5 together, so there is no place for a picture,
    // yet the tile keeps the full size of the view.
    const UIImage tile = createFailedImage(CGSize(8, 8), UIImage());
    ASSERT_FALSE(tile.isNull());
    EXPECT_EQ(tile.size(), CGSize(8, 8));
    EXPECT_TRUE(createFailedImage(CGSize(0, 0), UIImage()).isNull());
}

} // namespace
