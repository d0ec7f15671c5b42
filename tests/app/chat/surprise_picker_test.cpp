// The surprise picker's layout: eight tiles a page, centred in quarters of the page, the ninth on page two.
#include "Chat/SurpriseViewController.h"


#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

TEST(SurprisePicker, TilesSitCentredInQuartersOfTheirPage)
{
    const struct {
        int index;
        QPointF origin;
    } cases[] = {
        {0, {12.5, 9.5}}, {1, {92.5, 9.5}}, {2, {172.5, 9.5}}, {3, {252.5, 9.5}},
        {4, {12.5, 101.5}}, {7, {252.5, 101.5}}, {8, {332.5, 9.5}}, {15, {572.5, 101.5}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SurpriseViewController::tileFrame(c.index, 320), QRectF(c.origin, QSizeF(55, 73))) << c.index;
    }
}

} // namespace
