#pragma once
// A finger pulling a table's rows past one end, as the touch input of the table's scroller: what the pull-down
// and pull-up controls (OLRefreshView) of a list are driven with.
#include "Common/BaseViewController.h"

#include <QScroller>
#include <functional>
#include <gtest/gtest.h>

#include "ol_test_wait.h"

namespace uitest {

// Drags the rows of TABLE by DY points (down is positive) and lifts once CONTROL shows that it is pulled far enough;
// WHILEHELD runs between the two, with the finger still down.
inline void pull(UITableView* table, int dy, OLRefreshView* control, const std::function<void()>& whileHeld = {})
{
    ASSERT_TRUE(control);
    QScroller* scroller = QScroller::scroller(table);
    const QPointF from(table->width() / 2.0, table->height() / 2.0);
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

// Scrolls TABLE to its last rows and pulls them up past the end.
inline void pullUp(UITableView* table, OLRefreshView* footer)
{
    EXPECT_TRUE(oltest::waitUntil([table] { return QScroller::scroller(table)->state() == QScroller::Inactive; }, 5000));
    table->setContentOffset(CGPoint(0, std::max<CGFloat>(0, table->contentSize().height() - table->frame().height())));
    pull(table, -200, footer);
}

} // namespace uitest
