#pragma once
// The reminder entry page: one full-screen picture; a tap asks for a login when needed, then the parent screen
// pushes the reminder list ("RemindList" of "Remind"). On 480-point screens the picture loses its top fifth.
#include "Common/BaseViewController.h"

class FamilyReminderViewController : public UIViewController {
    Q_OBJECT
public:
    static constexpr CGFloat kShortScreen = 481; // screens below this height get the cut picture
    FamilyReminderViewController() = default;
    UIImageView* imgViewBackground() const { return m_background; }
    void viewDidLoad() override;
    void imgTapped();
    // The picture shown on a screen HEIGHT points high at SCALE: the whole picture, or without its top fifth below
    // kShortScreen.
    static UIImage pictureFor(CGFloat height, qreal scale);

private:
    UIImageView* m_background = nullptr;
};

// A date-and-time choice: a day wheel, a time wheel (24-hour clock), the name line and the combined value
// ("yyyy-MM-dd HH:mm"), and "确定", which hands the chosen minute (seconds zero, local time) to the block and goes
// back. Going back otherwise calls nothing.
class DatePickerViewController : public BaseUIViewController {
    Q_OBJECT
public:
    using CompleteBlock = std::function<void(const QDateTime&)>;
    static DatePickerViewController* datePickerControllerWithTitle(const QString& title, const QString& name,
                                                                   const QDateTime& date, CompleteBlock block);
    QString nameTitile() const { return m_name; }
    void setNameTitile(const QString& n) { m_name = n; }
    // Reading answers the value combined from the two wheels; setting gives the starting value.
    QDateTime selectedDate() const;
    void setSelectedDate(const QDateTime& d) { m_start = d; }
    void setCompleteBlock(CompleteBlock b) { m_block = std::move(b); }

    UILabel* lblName() const { return m_lblName; }
    UILabel* lblDateTime() const { return m_lblDateTime; }
    UIDatePicker* datePicker() const { return m_datePicker; }
    UIDatePicker* timePicker() const { return m_timePicker; }
    UIButton* btnConfirmButton() const { return m_confirm; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void showDateTimeInfo();
    void timeChanged() { showDateTimeInfo(); }
    void btnConfirm();

private:
    QString m_name;
    QDateTime m_start;
    CompleteBlock m_block;
    UILabel* m_lblName = nullptr;
    UILabel* m_lblDateTime = nullptr;
    UIDatePicker* m_datePicker = nullptr;
    UIDatePicker* m_timePicker = nullptr;
    UIButton* m_confirm = nullptr;
};
