// View geometry and collection extensions.
#include "Common/UIView+Sizes.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

TEST(ViewSizes, EdgesMoveTheViewAndKeepItsSize)
{
    UIView root(CGRect(0, 0, 300, 300));
    auto* v = new UIView(CGRect(10, 20, 30, 40));
    root.addSubview(v);
    // The x becomes 100 - 30 = 70; the width is not stretched.
    setRight(v, 100);
    EXPECT_EQ(v->frame(), CGRect(70, 20, 30, 40));
    setBottom(v, 100);
    EXPECT_EQ(v->frame(), CGRect(70, 60, 30, 40));
    // The x becomes 150 - 30 / 2 = 135. The vertical centre is 60 + 40 / 2 = 80 and is not
    // affected.
    setCenterX(v, 150);
    EXPECT_EQ(centerY(v), 80);
    // Changing the width keeps the origin, so the centre set just before moves from 150 to 160.
    setWidth(v, 50);
    EXPECT_EQ(origin(v), CGPoint(135, 60));
    EXPECT_EQ(offsetFromView(v, &root), CGPoint(135, 60));
    // The offset counts on both sides: the origin moves to 10 - 5 and each side grows to 20 + 2 *
    // 5. An empty rectangle, as in the next check, is not grown but gives CGRectZero.
    EXPECT_EQ(expandedFrameWithOffset(CGRect(10, 10, 20, 20), 5), CGRect(5, 5, 30, 30));
    EXPECT_EQ(expandedFrameWithOffset(CGRect(10, 10, 0, 20), 5), CGRectZero);
}

TEST(ViewSizes, ScreenPositionsSubtractScrolling)
{
    UIView root(CGRect(0, 0, 300, 300));
    auto* scroll = new UIScrollView(CGRect(0, 10, 300, 200));
    scroll->setContentSize(CGSize(300, 1000));
    root.addSubview(scroll);
    auto* v = new UIView(CGRect(5, 100, 10, 10));
    scroll->addSubview(v);
    scroll->setContentOffset(CGPoint(0, 50));
    // The view lies at 10 + 100 = 110 without scrolling, and at 110 - 50 = 60 with it.
    EXPECT_EQ(ttScreenY(v), 110);
    EXPECT_EQ(screenViewY(v), 60);
    EXPECT_EQ(descendantOrSelfWithClass(&root, UIScrollView::staticMetaObject), scroll);
    EXPECT_EQ(ancestorOrSelfWithClass(v, UIScrollView::staticMetaObject), scroll);
}

TEST(CollectionExtensions, ShuffleIsAPermutationAndUniform)
{
    EXPECT_TRUE(shuffledArray(QList<int>{}).isEmpty());
    EXPECT_EQ(shuffledArray(QList<int>{7}), QList<int>{7});
    // Each of the 6 orders of three elements turns up about equally often.
    QRandomGenerator rng(42);
    QHash<QList<int>, int> seen;
    const int runs = 6000;
    for (int i = 0; i < runs; ++i)
        ++seen[shuffledArray(QList<int>{1, 2, 3}, &rng)];
    EXPECT_EQ(seen.size(), 6);
    // The expected count is 1000, give or take 150; the fixed seed makes the outcome repeatable.
    for (int count : seen)
        EXPECT_NEAR(count, runs / 6, runs / 6 * 0.15);
}

TEST(CollectionExtensions, FilterStopsAfterTheElementThatSetTheFlag)
{
    const QList<int> list{0, 1, 2, 3, 4};
    // The flag is looked at after the element was judged, so element 2 is still kept.
    const auto out = filteredArrayOfObjectsPassingTest<int>(list, [](const int&, qsizetype i, bool* stop) {
        *stop = i == 2;
        return true;
    });
    EXPECT_EQ(out, (QList<int>{0, 1, 2}));
    const auto c = CLLocationCoordinate2DValue(valueWithCLLocationCoordinate2D({39.9, 116.4}));
    EXPECT_EQ(c.latitude, 39.9);
    EXPECT_EQ(c.longitude, 116.4);
}

} // namespace
