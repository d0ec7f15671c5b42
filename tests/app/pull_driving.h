#pragma once
// Pulling a table's rows as a finger does, through the touch input of the table's scroller: past one end until a
// pull control (OLRefreshView) shows that it is pulled far enough, then let go.
#include "Common/BaseViewController.h"
#include "ol_test_wait.h"

#include <QScroller>
#include <gtest/gtest.h>

namespace uitest {

// A finger dragging the rows of TABLE by DY points (down is positive), and lifting once CONTROL shows that it is
// pulled far enough.
inline void pull(UITableView* table, int dy, OLRefreshView* control)
{
    QScroller* scroller = QScroller::scroller(table);
    const QPointF from(table->width() / 2.0, table->height() / 2.0);
    const qint64 t0 = 1000;
    const int steps = 12;
    scroller->handleInput(QScroller::InputPress, from, t0);
    for (int i = 1; i <= steps; ++i)
        scroller->handleInput(QScroller::InputMove, from + QPointF(0, dy * i / double(steps)), t0 + 16 * i);
    // The scroller moves the rows on its own clock.
    EXPECT_TRUE(oltest::waitUntil([control] { return control->state() == OLRefreshView::Pulling; }, 5000));
    EXPECT_EQ(control->statusLabel()->text(), control->isHeader() ? "松开立即刷新" : "松开立即加载");
    scroller->handleInput(QScroller::InputRelease, from + QPointF(0, dy), t0 + 16 * (steps + 1));
}

} // namespace uitest
