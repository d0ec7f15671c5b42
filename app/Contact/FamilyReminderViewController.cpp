/*
 * Holds two separate pages. The first shows a full-size picture, and a tap on it leads through the
 * login to the reminder list, pushed on the navigation controller of the page or its container.
 * The second joins a date wheel and a time wheel into one value, shows it in a label and hands it
 * to a block on confirmation. Its name and start date have to be set before the view loads,
 * because viewDidLoad reads them to fill the label and wheels.
 */
#include "FamilyReminderViewController.h"

#include "Common/UIImage+Stretch.h"
#include "ContactStyle.h"
#include "OrvaleFaceAppDelegate.h"

#include <QTimeZone>

using namespace ContactStyle;
using namespace ContactStyle::Reminder;

// Gives the whole picture for screens of at least kShortScreen, and also when the image is
// missing; shorter screens get it without its top part.
UIImage FamilyReminderViewController::pictureFor(CGFloat height, qreal scale)
{
    const UIImage whole = UIImage::imageNamed(QStringLiteral("FA_Page_Thrid"));
    if (height >= kShortScreen || whole.pixmap().isNull())
        return whole;
    const QPixmap& p = whole.pixmap();
    // The cut is rounded down to whole pixels. With a fraction of 0.25, for example, a pixmap 1001
    // high gives top 250 and keeps the lower 751 rows.
    const int top = int(p.height() * kCutFraction);
    Q_UNUSED(scale); // the pixmap is already at the screen's scale
    return UIImage(p.copy(0, top, p.width(), p.height() - top), whole.scale());
}

void FamilyReminderViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    m_background = new UIImageView(view()->bounds());
    m_background->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_background->setContentMode(UIViewContentModeScaleToFill);
    const CGFloat height = UIScreen::mainScreen()->bounds().height();
    m_background->setImage(pictureFor(height, UIScreen::mainScreen()->scale()));
    // An image view ignores touches by default, so without this the tap recognizer would never
    // fire.
    m_background->setUserInteractionEnabled(true);
    QPointer<FamilyReminderViewController> self(this);
    m_background->addGestureRecognizer(new UITapGestureRecognizer(this, [self](UIGestureRecognizer*) {
        if (self)
            self->imgTapped();
    }));
    view()->addSubview(m_background);
}

// Opens the reminder list once tryLogin runs the block. Without an app delegate the tap does
// nothing.
void FamilyReminderViewController::imgTapped()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    // The screen that holds this page navigates (a page of a container), else this page itself.
    UIViewController* parent = parentViewController();
    UIViewController* host = parent && parent->navigationController() ? parent : this;
    // The login may outlast the page, so the block holds the host weakly and checks it and its
    // navigation controller again before pushing.
    QPointer<UIViewController> pusher(host);
    app->tryLogin(host, QStringLiteral("登录后就可以设置亲情提醒啦"), QStringLiteral("Visitor_Reminder"), [pusher] {
        OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared();
        if (!pusher || !a || !pusher->navigationController())
            return;
        if (UIViewController* list = a->remindStory()->instantiateViewControllerWithIdentifier(QStringLiteral("RemindList")))
            pusher->navigationController()->pushViewController(list, true);
    });
}

// Returns null when the storyboard or a controller of this class can't be had, so callers must
// test the result.
DatePickerViewController* DatePickerViewController::datePickerControllerWithTitle(const QString& title, const QString& name,
                                                                                  const QDateTime& date, CompleteBlock block)
{
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("DatePicker"));
    auto* picker = board ? qobject_cast<DatePickerViewController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("datepicker")))
                         : nullptr;
    if (!picker)
        return nullptr;
    picker->setTitle(title);
    picker->setNameTitile(name);
    picker->setSelectedDate(date);
    picker->setCompleteBlock(std::move(block));
    return picker;
}

void DatePickerViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    initBackButton(this);
    view()->setBackgroundColor(OLPalette::groupedBackground());
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    // The rows scroll on screens too short for both wheels.
    auto* page = new UIScrollView(view()->bounds());
    page->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(page);
    auto* nameRow = new UIView(CGRect(0, kMargin, w, kRowHeight));
    nameRow->setBackgroundColor(rowBackground());
    nameRow->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_lblName = new UILabel(CGRect(kMargin, 0, w - kValueWidth - 2 * kMargin, kRowHeight));
    m_lblName->setFont(rowFont());
    m_lblName->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    nameRow->addSubview(m_lblName);
    m_lblDateTime = new UILabel(CGRect(w - kValueWidth, 0, kValueWidth - kMargin, kRowHeight));
    m_lblDateTime->setFont(rowFont());
    m_lblDateTime->setTextColor(valueColor());
    m_lblDateTime->setTextAlignment(NSTextAlignmentRight);
    m_lblDateTime->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    nameRow->addSubview(m_lblDateTime);
    page->addSubview(nameRow);
    if (!m_name.isNull())
        m_lblName->setText(m_name);

    // Without a valid start date both wheels begin at the current time.
    const QDateTime start = m_start.isValid() ? m_start : QDateTime::currentDateTime();
    m_datePicker = new UIDatePicker(CGRect(0, nameRow->frame().bottom() + kMargin, w, kWheelHeight));
    m_datePicker->setDatePickerMode(UIDatePickerModeDate);
    m_datePicker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_datePicker->setDate(start);
    m_datePicker->addTarget(this, &DatePickerViewController::timeChanged, UIControlEventValueChanged);
    page->addSubview(m_datePicker);
    // The time wheel turns hours 0-23 (a 24-hour clock).
    m_timePicker = new UIDatePicker(CGRect(0, m_datePicker->frame().bottom() + kMargin, w, kWheelHeight));
    m_timePicker->setDatePickerMode(UIDatePickerModeTime);
    m_timePicker->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_timePicker->setDate(start);
    m_timePicker->addTarget(this, &DatePickerViewController::timeChanged, UIControlEventValueChanged);
    page->addSubview(m_timePicker);
    m_confirm = new UIButton(CGRect(kMargin, m_timePicker->frame().bottom() + kMargin, w - 2 * kMargin, kButtonHeight));
    m_confirm->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    m_confirm->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_confirm->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("btn_bg_orange"))), UIControlStateNormal);
    m_confirm->setTitleColor(Search::buttonTitle(), UIControlStateNormal);
    m_confirm->addTarget(this, &DatePickerViewController::btnConfirm, UIControlEventTouchUpInside);
    page->addSubview(m_confirm);
    page->setContentSize(CGSize(w, m_confirm->frame().bottom() + kMargin));
    // Comes after both wheels are built, as selectedDate() answers m_start until then.
    showDateTimeInfo();
}

// The early return covers a label that isn't built yet or sits in no row.
void DatePickerViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    if (!m_lblDateTime || !m_lblDateTime->superview())
        return;
    // The value's right edge meets the screen's.
    CGRect f = m_lblDateTime->frame();
    f.setX(m_lblDateTime->superview()->bounds().width() - f.width());
    m_lblDateTime->setFrame(f);
}

// Takes the day from one wheel and hour and minute from the other, dropping seconds: the 5th at
// 18:20 and the 1st at 07:45:30 give the 5th at 07:45:00. Before the wheels exist it returns
// m_start unchanged, even if invalid.
QDateTime DatePickerViewController::selectedDate() const
{
    if (!m_datePicker || !m_timePicker)
        return m_start;
    // Converted to local time before the split, because the day can differ: 23:30 UTC on the 4th
    // is 07:30 on the 5th at UTC+8.
    const QDate day = m_datePicker->date().toLocalTime().date();
    const QTime time = m_timePicker->date().toLocalTime().time();
    return QDateTime(day, QTime(time.hour(), time.minute()), QTimeZone::systemTimeZone());
}

void DatePickerViewController::showDateTimeInfo()
{
    if (m_lblDateTime)
        m_lblDateTime->setText(selectedDate().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
}

// The block gets the value before the page is popped, while the wheels are still there to read.
// Without a navigation controller the page stays open.
void DatePickerViewController::btnConfirm()
{
    if (m_block)
        m_block(selectedDate());
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
}
