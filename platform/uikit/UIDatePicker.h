#pragma once
// UIDatePicker: a date, a time or both over Qt's date-time editor, within optional bounds.
#include "UIControl.h"

#include <QDateTime>

enum UIDatePickerMode { UIDatePickerModeTime, UIDatePickerModeDate, UIDatePickerModeDateAndTime };

class UIDatePicker : public UIControl {
    Q_OBJECT
public:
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
    void layoutSubviews() override;

private:
    void syncEditor();
    QDateTime m_date = QDateTime::currentDateTime();
    QDateTime m_min, m_max;
    UIDatePickerMode m_mode = UIDatePickerModeDateAndTime;
    class QDateTimeEdit* m_editor;
};
