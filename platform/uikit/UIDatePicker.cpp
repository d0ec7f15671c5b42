/*
 * Keeps one date and time and draws each of its parts as a column of rows around the middle of the
 * view. Rows are not stored: rowText works out each text from the current value and an offset, and
 * its empty answer marks the end of a column for both drawing and turning. Taps, drags and the
 * wheel are converted to a column and a number of rows and passed to turn, which moves the date
 * within the bounds and reports the change. Setting the date, mode or bounds from code only
 * redraws.
 */
#include "UIDatePicker.h"

#include "UIApplication.h"
#include "UIFont.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {
// Years the wheel offers without bounds of its own.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
// A press that moves less than this is a tap; more turns the column by the rows dragged.
constexpr qreal kDragSlop = 8;
} // namespace

// An empty frame keeps its origin but takes the size 320 by 216.
UIDatePicker::UIDatePicker(const CGRect& frame)
    : UIControl(frame.isEmpty() ? CGRect(frame.topLeft(), CGSize(320, 216)) : frame)
{
    setBackgroundColor(UIColor::whiteColor());
}

QList<UIDatePicker::Column> UIDatePicker::columns() const
{
    switch (m_mode) {
    case UIDatePickerModeDate: return {Year, Month, Day};
    case UIDatePickerModeTime: return {Hour, Minute};
    case UIDatePickerModeDateAndTime: break;
    }
    return {Year, Month, Day, Hour, Minute};
}

CGRect UIDatePicker::columnRect(int index) const
{
    const qsizetype n = columns().size();
    const CGFloat w = frame().width() / CGFloat(n);
    return CGRect(index * w, 0, w, frame().height());
}

int UIDatePicker::valueOf(Column column) const
{
    switch (column) {
    case Year: return m_date.date().year();
    case Month: return m_date.date().month();
    case Day: return m_date.date().day();
    case Hour: return m_date.time().hour();
    case Minute: return m_date.time().minute();
    }
    return 0;
}

// A new year or month shortens the day to fit, since QDate would be invalid otherwise: 31 January
// 2023 moved to February gives the 28th. The Day case does no such check and relies on turn to ask
// rowText first.
QDateTime UIDatePicker::withValue(Column column, int value) const
{
    QDate d = m_date.date();
    QTime t = m_date.time();
    const auto day = [](int y, int m, int dd) { return QDate(y, m, qMin(dd, QDate(y, m, 1).daysInMonth())); };
    switch (column) {
    case Year: d = day(value, d.month(), d.day()); break;
    case Month: d = day(d.year(), value, d.day()); break;
    case Day: d = QDate(d.year(), d.month(), value); break;
    case Hour: t = QTime(value, t.minute(), t.second()); break;
    case Minute: t = QTime(t.hour(), value, t.second()); break;
    }
    QDateTime r = m_date;
    r.setDate(d);
    r.setTime(t);
    return r;
}

// The bounds narrow only the Year column here; the other columns show their full range, and
// clamped applies the exact bound when they turn. Hours and minutes are padded to two digits, so 7
// reads 07.
QString UIDatePicker::rowText(Column column, int offset) const
{
    const int v = valueOf(column) + offset;
    int first = 0, last = 0;
    switch (column) {
    case Year:
        first = m_min.isValid() ? m_min.date().year() : kFirstYear;
        last = m_max.isValid() ? m_max.date().year() : kLastYear;
        break;
    case Month: first = 1, last = 12; break;
    case Day: first = 1, last = m_date.date().daysInMonth(); break;
    case Hour: first = 0, last = 23; break;
    case Minute: first = 0, last = 59; break;
    }
    if (v < first || v > last)
        return {};
    switch (column) {
    case Year: return QStringLiteral("%1年").arg(v);
    case Month: return QStringLiteral("%1月").arg(v);
    case Day: return QStringLiteral("%1日").arg(v);
    default: return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    }
}

// The maximum is applied last, so it wins if the two bounds cross. An invalid QDateTime means no
// bound on that side.
QDateTime UIDatePicker::clamped(const QDateTime& d) const
{
    QDateTime v = d;
    if (m_min.isValid() && v < m_min)
        v = m_min;
    if (m_max.isValid() && v > m_max)
        v = m_max;
    return v;
}

void UIDatePicker::turn(Column column, int steps)
{
    // Row by row, so a column stops at its last row (or at a bound) instead of skipping past it.
    const QDateTime before = m_date;
    const int step = steps > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(steps) && !rowText(column, step).isEmpty(); ++i) {
        // With a maximum of 15 June 2024, turning the year up from 20 August 2023 gives 20 August
        // 2024, which is clamped to 15 June 2024. When clamping leaves the date as it was, further
        // steps cannot move it either.
        const QDateTime next = clamped(withValue(column, valueOf(column) + step));
        if (next == m_date)
            break;
        m_date = next;
    }
    // Start and end are compared once after the loop, so a turn of several rows sends a single
    // event.
    if (m_date == before)
        return;
    update();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIDatePicker::setDate(const QDateTime& d, bool)
{
    m_date = clamped(d);
    update();
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode m)
{
    m_mode = m;
    update();
}

void UIDatePicker::setMinimumDate(const QDateTime& d)
{
    // Setting the same date again pulls it inside the new bound, without a value change event.
    m_min = d;
    setDate(m_date);
}

void UIDatePicker::setMaximumDate(const QDateTime& d)
{
    m_max = d;
    setDate(m_date);
}

// At width 320 with five columns each is 64 wide, so x = 200 falls in column 3, the hour. The
// bound keeps a point on or past the edge in the nearest column.
int UIDatePicker::columnAt(qreal x) const
{
    const qsizetype n = columns().size();
    return qBound(0, int(x / (frame().width() / CGFloat(n))), int(n) - 1);
}

void UIDatePicker::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    if (!p)
        return;
    const CGFloat mid = frame().height() / 2;
    // Whole rows that fit on each side of the band: at height 216 the middle is 108, and (108 -
    // 18) / 36 = 2.5 gives 2, so five rows in all.
    const int rows = int(std::floor((mid - kRowHeight / 2) / kRowHeight));
    // The band of the chosen rows.
    p->setPen(QPen(UIColor::colorWithWhite(0.8, 1), 0.5));
    p->drawLine(QPointF(0, mid - kRowHeight / 2), QPointF(frame().width(), mid - kRowHeight / 2));
    p->drawLine(QPointF(0, mid + kRowHeight / 2), QPointF(frame().width(), mid + kRowHeight / 2));
    const QList<Column> cols = columns();
    for (int c = 0; c < cols.size(); ++c) {
        const CGRect col = columnRect(c);
        for (int offset = -rows; offset <= rows; ++offset) {
            const QString text = rowText(cols[c], offset);
            if (text.isEmpty())
                continue;
            const QRectF row(col.x(), mid - kRowHeight / 2 + offset * kRowHeight, col.width(), kRowHeight);
            if (offset == 0) {
                p->setFont(UIFont::boldSystemFontOfSize(20));
                p->setPen(QColor(UIApplication::tintColor()));
            } else {
                p->setFont(UIFont::systemFontOfSize(17));
                // Fainter with the distance from the band.
                p->setPen(UIColor::colorWithWhite(0.35 + 0.15 * std::abs(offset), 1));
            }
            p->drawText(row, Qt::AlignCenter, text);
        }
    }
}

void UIDatePicker::mousePressEvent(QMouseEvent* e)
{
    m_pressAt = e->position();
    UIControl::mousePressEvent(e);
}

// The column comes from the press, so sideways drift while dragging does not change it. Dragging
// down brings earlier rows into the band, hence the minus sign: 72 down is two rows back. A tap
// turns by its distance from the middle: at height 216, y = 150 gives 42 / 36, rounded to one row
// later.
void UIDatePicker::mouseReleaseEvent(QMouseEvent* e)
{
    UIControl::mouseReleaseEvent(e);
    if (!isEnabled())
        return;
    const Column column = columns().value(columnAt(m_pressAt.x()));
    const qreal dy = e->position().y() - m_pressAt.y();
    if (std::abs(dy) > kDragSlop)
        turn(column, -int(std::lround(dy / kRowHeight)));
    else
        turn(column, int(std::lround((e->position().y() - frame().height() / 2) / kRowHeight)));
}

// Each wheel event turns one row whatever the size of its delta. Purely horizontal scrolling has a
// y delta of 0 and is left alone.
void UIDatePicker::wheelEvent(QWheelEvent* e)
{
    if (!isEnabled() || e->angleDelta().y() == 0)
        return;
    turn(columns().value(columnAt(e->position().x())), e->angleDelta().y() < 0 ? 1 : -1);
    e->accept();
}
