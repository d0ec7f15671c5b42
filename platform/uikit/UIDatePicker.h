#pragma once
// UIDatePicker: a date, a time or both as wheels of columns (year, month, day; hour, minute) within optional
// bounds. The chosen row sits in a band across the middle in the application's tint, its neighbours fade above
// and below; a tap on a neighbour, a drag or the mouse wheel turns that column, and every change that moves the
// date reports a value change.
#include "UIControl.h"

#include <QDateTime>
#include <QList>

enum UIDatePickerMode { UIDatePickerModeTime, UIDatePickerModeDate, UIDatePickerModeDateAndTime };

class UIDatePicker : public UIControl {
    Q_OBJECT
public:
    enum Column { Year, Month, Day, Hour, Minute };
    static constexpr CGFloat kRowHeight = 36;

    explicit UIDatePicker(const CGRect& frame = CGRectZero);
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime& d) { setDate(d, false); }
    void setDate(const QDateTime& d, bool animated);
    UIDatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(UIDatePickerMode m);
    QDateTime minimumDate() const { return m_min; }
    void setMinimumDate(const QDateTime& d);
    QDateTime maximumDate() const { return m_max; }
    void setMaximumDate(const QDateTime& d);

    // The columns the mode shows, left to right, and the rectangle of column INDEX (points).
    QList<Column> columns() const;
    CGRect columnRect(int index) const;
    // The text of COLUMN's row OFFSET rows from the chosen one (0: the chosen row); empty past the column's ends.
    QString rowText(Column column, int offset) const;
    // Turns COLUMN by STEPS rows (down the wheel: later values), within the bounds; reports a change of the date.
    void turn(Column column, int steps);
    void drawRect(const CGRect& rect) override;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    int valueOf(Column column) const;
    QDateTime withValue(Column column, int value) const;
    QDateTime clamped(const QDateTime& d) const;
    int columnAt(qreal x) const;
    QDateTime m_date = QDateTime::currentDateTime();
    QDateTime m_min, m_max;
    UIDatePickerMode m_mode = UIDatePickerModeDateAndTime;
    QPointF m_pressAt;
};
