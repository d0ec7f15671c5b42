#include "UIDatePicker.h"

#include "UIFont.h"

#include <QDateTimeEdit>

UIDatePicker::UIDatePicker(const CGRect& frame)
    : UIControl(frame.isEmpty() ? CGRect(frame.topLeft(), CGSize(320, 216)) : frame), m_editor(new QDateTimeEdit(this))
{
    m_editor->setCalendarPopup(false);
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->setFont(UIFont::systemFontOfSize(21));
    connect(m_editor, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (d == m_date)
            return;
        m_date = d;
        sendActionsForControlEvents(UIControlEventValueChanged);
    });
    syncEditor();
    layoutSubviews();
    m_editor->show();
}

void UIDatePicker::syncEditor()
{
    const QSignalBlocker block(m_editor);
    m_editor->setDisplayFormat(m_mode == UIDatePickerModeDate ? QStringLiteral("yyyy-MM-dd")
                                                              : (m_mode == UIDatePickerModeTime ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm")));
    if (m_min.isValid())
        m_editor->setMinimumDateTime(m_min);
    if (m_max.isValid())
        m_editor->setMaximumDateTime(m_max);
    m_editor->setDateTime(m_date);
}

void UIDatePicker::setDate(const QDateTime& d, bool)
{
    QDateTime v = d;
    if (m_min.isValid() && v < m_min)
        v = m_min;
    if (m_max.isValid() && v > m_max)
        v = m_max;
    m_date = v;
    syncEditor();
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode m)
{
    m_mode = m;
    syncEditor();
}

void UIDatePicker::setMinimumDate(const QDateTime& d)
{
    m_min = d;
    setDate(m_date);
}

void UIDatePicker::setMaximumDate(const QDateTime& d)
{
    m_max = d;
    setDate(m_date);
}

void UIDatePicker::layoutSubviews()
{
    const int h = 44;
    m_editor->setGeometry(QRect(0, qRound((frame().height() - h) / 2), qRound(frame().width()), h));
}
