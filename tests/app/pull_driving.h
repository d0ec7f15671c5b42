#pragma once
// A finger pulling a list's content (a table's rows, a grid's cells) past one end, as the touch input of the list's
// scroller: what the pull-down and pull-up controls (OLRefreshView) of a list are driven with.
#include "Common/BaseViewController.h"

#include <QScroller>
#include <functional>
#include <gtest/gtest.h>

#include "ol_test_wait.h"

namespace uitest {

// Drags the content of LIST by DY points (down is positive) and lifts once CONTROL shows that it is pulled far enough;
// WHILEHELD runs between the two, with the finger still down.
inline void pull(UIScrollView* list, int dy, OLRefreshView* control, const std::function<void()>& whileHeld = {})
{
    ASSERT_TRUE(control);
    QScroller* scroller = QScroller::scroller(list);
    const QPointF from(list->width() / 2.0, list->height() / 2.0);
    const qint64 t0 = 1000;
    const int steps = 12;
    scroller->handleInput(QScroller::InputPress, from, t0);
    for (int i = 1; i <= steps; ++i)
        scroller->handleInput(QScroller::InputMove, from + QPointF(0, dy * i / double(steps)), t0 + 16 * i);
    // The scroller moves the rows on its own clock.
    EXPECT_TRUE(oltest::waitUntil([control] { return control->state() == OLRefreshView::Pulling; }, 5000));
    EXPECT_EQ(control->statusLabel()->text().toStdString(), control->isHeader() ? "松开立即刷新" : "松开立即加载");
    if (whileHeld)
        whileHeld();
    scroller->handleInput(QScroller::InputRelease, from + QPointF(0, dy), t0 + 16 * (steps + 1));
}

// Scrolls LIST to its end and pulls its content up past it; WHILEHELD runs before the finger lifts.
inline void pullUp(UIScrollView* list, OLRefreshView* footer, const std::function<void()>& whileHeld = {})
{
    EXPECT_TRUE(oltest::waitUntil([list] { return QScroller::scroller(list)->state() == QScroller::Inactive; }, 5000));
    list->setContentOffset(list->maximumContentOffset());
    pull(list, -200, footer, whileHeld);
}

// Scrolls LIST to its last row without pulling past it and lets queued events run, then pulls it up past the end
// and waits until FOOTER has ended the load that pull started.
inline void scrollToEndThenPullUp(UIScrollView* list, OLRefreshView* footer)
{
    ASSERT_TRUE(footer);
    list->setContentOffset(list->maximumContentOffset());
    oltest::drainEvents();
    EXPECT_EQ(footer->state(), OLRefreshView::Normal) << "reaching the end starts no load";
    pullUp(list, footer);
    EXPECT_TRUE(oltest::waitUntil([footer] { return footer->state() == OLRefreshView::Normal; }, 20000));
}

} // namespace uitest
