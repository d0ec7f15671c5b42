// The finding screens offscreen, on a window in a navigation stack: the date picker's value from its two wheels
// turned by taps (the line, the minute handed to the block, going back without a choice), the reminder entry
// picture cut on short screens, the recommended-relatives strip cell (the know button disabled for a contact's
// number and enabled again when the cell shows someone else; the person it hands on) and the may-know row.
#include "ol_test_wait.h"
#include "contact_pages.h"

#include "Contact/FamilyReminderViewController.h"
#include "Contact/MayknowViewController.h"
#include "Contact/RecommendedRelativesCollectionViewController.h"
#include "Main/OLStoryboards.h"

#include <QSet>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Takes the base's default of no stepped clock, so animations complete at once and a tap's result
// can be read on the next line.
class FindScreens : public contacttest::PagesWindow {
protected:
    // Turns COLUMN of WHEEL by STEPS rows with taps on the rows under the chosen one (two rows at most a tap).
    static void turnByTaps(UIDatePicker* wheel, int column, int steps)
    {
        // A tap lands in the middle of the column, one or two row heights below the wheel's
        // centre. Each tap counts from the row the last one brought to the centre: 5 steps are
        // taps of 2, 2 and 1. It turns forward only; 0 steps tap nothing.
        const CGRect c = wheel->columnRect(column);
        while (steps > 0) {
            const int by = std::min(steps, 2);
            uitest::tap(wheel, QPoint(int(c.x() + c.width() / 2), int(c.height() / 2 + by * UIDatePicker::kRowHeight)));
            steps -= by;
        }
    }
    // Pushes the picker without animation and lays it out, so that its wheels have frames to tap.
    // A null answer has already failed the expectation, but callers still assert before using it.
    DatePickerViewController* openPicker(const QDateTime& start, DatePickerViewController::CompleteBlock block)
    {
        DatePickerViewController* picker =
            DatePickerViewController::datePickerControllerWithTitle(QStringLiteral("提醒时间"), QStringLiteral("时间选择"), start, std::move(block));
        EXPECT_TRUE(picker) << "the scene is the date picker";
        if (picker) {
            nav->pushViewController(picker, false);
            window->layoutTreeIfNeeded();
        }
        return picker;
    }
};

// The start and the expected time are built in the same system zone, so the comparison holds on a
// machine in any zone. Seconds default to 0, the form in which the picker hands times on.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::systemTimeZone());
}

TEST_F(FindScreens, TheDatePickerCombinesItsWheelsIntoTheMinuteItHandsOn)
{
    const struct {
        const char* name;
        QDateTime start;
        // Rows add to the start: 1 March and 6 rows give the 7th, 8:00 with 1 and 5 rows gives
        // 9:05. In the last case 28 February 2016 and 1 row reach the 29th, as the year is a leap
        // year, and 11 and 3 rows give 14, which a 12-hour wheel could not show.
        int days, hours, minutes; // rows turned on the wheels
        QString line;
        QDateTime handed;
    } cases[] = {
        {"turned to 7 March 2015, 9:05", local(2015, 3, 1, 8, 0, 42), 6, 1, 5, QStringLiteral("2015-03-07 09:05"), local(2015, 3, 7, 9, 5)},
        {"untouched, seconds dropped", local(2020, 12, 31, 23, 59, 59), 0, 0, 0, QStringLiteral("2020-12-31 23:59"), local(2020, 12, 31, 23, 59)},
        {"the time wheel runs on a 24-hour clock", local(2016, 2, 28, 11, 30), 1, 3, 0, QStringLiteral("2016-02-29 14:30"), local(2016, 2, 29, 14, 30)},
    };
    for (const auto& c : cases) {
        // Stays empty until the block runs, so a confirm that never calls it is told from one
        // handing a wrong time. It is fresh for each case.
        std::optional<QDateTime> handed;
        DatePickerViewController* picker = openPicker(c.start, [&handed](const QDateTime& d) { handed = d; });
        ASSERT_TRUE(picker) << c.name;
        EXPECT_EQ(picker->lblName()->text(), QStringLiteral("时间选择")) << c.name;
        // Column 2 of the date wheel is the day; on the time wheel column 0 is the hour and column
        // 1 the minute.
        turnByTaps(picker->datePicker(), 2, c.days);
        turnByTaps(picker->timePicker(), 0, c.hours);
        turnByTaps(picker->timePicker(), 1, c.minutes);
        // Read before the confirm, so the line has to follow the wheels as they turn.
        EXPECT_EQ(picker->lblDateTime()->text(), c.line) << c.name;
        uitest::tap(picker->btnConfirmButton());
        ASSERT_TRUE(handed) << c.name;
        EXPECT_EQ(*handed, c.handed) << c.name;
        EXPECT_EQ(handed->time().second(), 0) << c.name;
        EXPECT_NE(nav->topViewController(), picker) << c.name << ": the picker goes back";
    }
}

TEST_F(FindScreens, ThePickerStartsAtNowAndGoingBackHandsNothing)
{
    const QDateTime before = QDateTime::currentDateTime();
    std::optional<QDateTime> handed;
    // A null QDateTime as the start stands for the current time.
    DatePickerViewController* picker = openPicker(QDateTime(), [&handed](const QDateTime& d) { handed = d; });
    ASSERT_TRUE(picker);
    uitest::tapBack(picker);
    EXPECT_FALSE(handed) << "going back without confirming calls nothing";

    picker = openPicker(QDateTime(), [&handed](const QDateTime& d) { handed = d; });
    ASSERT_TRUE(picker);
    uitest::tap(picker->btnConfirmButton());
    const QDateTime after = QDateTime::currentDateTime();
    ASSERT_TRUE(handed);
    // Drops seconds and milliseconds but keeps the zone, as the picker does with the time it hands
    // on.
    const auto minuteOf = [](const QDateTime& t) { return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()), t.timeZone()); };
    // The clock may pass into a new minute during the test: with before at 10:59:59 and after at
    // 11:00:01, both 10:59 and 11:00 are right.
    EXPECT_TRUE(*handed == minuteOf(before) || *handed == minuteOf(after)) << handed->toString().toStdString();

    // Without a block the confirm only goes back.
    picker = openPicker(local(2015, 3, 7, 9, 5), {});
    ASSERT_TRUE(picker);
    uitest::tap(picker->btnConfirmButton());
    EXPECT_NE(nav->topViewController(), picker);
}

TEST_F(FindScreens, TheReminderPictureLosesItsTopFifthOnShortScreens)
{
    const UIImage whole = UIImage::imageNamed(QStringLiteral("FA_Page_Thrid"));
    // Without this check a picture that failed to load would have height 0, and every case below
    // would compare 0 with 0.
    ASSERT_FALSE(whole.pixmap().isNull()) << "our picture is there";
    const struct {
        CGFloat height;
        // The cut is a fifth of the picture's pixel rows, rounded down: of 99 rows int(19.8) = 19
        // go and 80 stay. Only the 480 point screen gets the cut; 568 and 667 show the whole
        // picture.
        int pixelRows;
    } cases[] = {{480, whole.pixmap().height() - int(whole.pixmap().height() * 0.2)}, {568, whole.pixmap().height()}, {667, whole.pixmap().height()}};
    for (const auto& c : cases) {
        const UIImage shown = FamilyReminderViewController::pictureFor(c.height, whole.scale());
        EXPECT_EQ(shown.pixmap().height(), c.pixelRows) << c.height;
        EXPECT_EQ(shown.pixmap().width(), whole.pixmap().width()) << c.height;
    }
}

// Keeps the two calls apart: a tap on the portrait must end up in shown, a tap on the know button
// in known.
class RecordingStripDelegate : public RecommendedRelativesCellDelegate {
public:
    void recommendedRelativesCellShowUserInfo(RecommendedRelativesCollectionViewCell*, const OLBuddyPtr& b) override { shown.append(b); }
    void recommendedRelativesCellKnowUser(RecommendedRelativesCollectionViewCell*, const OLBuddyPtr& b) override { known.append(b); }
    QList<OLBuddyPtr> shown, known;
};

OLMayknowPtr entry(const char* id, const char* mobile, const char* name, int gender, int common = 0)
{
    auto m = std::make_shared<OLMayknow>();
    m->setUserId(QString::fromLatin1(id));
    m->setMobileNo(QString::fromLatin1(mobile));
    m->setName(QString::fromUtf8(name));
    m->setPinyin(QStringLiteral("pin yin"));
    m->setPortraitUrl(QStringLiteral("ftp://example.invalid/p.png"));
    m->setGender(gender);
    m->setCommCount(common);
    return m;
}

TEST_F(FindScreens, TheStripCellKnowsContactsAndHandsOnThePerson)
{
    auto* page = new UIViewController;
    nav->pushViewController(page, false);
    auto* cell = new RecommendedRelativesCollectionViewCell;
    page->view()->addSubview(cell);
    cell->setFrame(CGRect(20, 80, 80, 110));
    window->layoutTreeIfNeeded();
    // The cell is matched against these by mobile number, not by user id.
    const QSet<QString> contacts{QStringLiteral("13900000001")};

    // Without a delegate the portrait and the button do nothing.
    cell->setMayknow(entry("501", "13900000002", "安心怡", 0), contacts);
    uitest::tap(cell->btnKnow());
    uitest::tap(cell->imageviewPortrait());

    RecordingStripDelegate delegate;
    // Set only after the two taps above, so the lists hold nothing but the taps made at the end.
    cell->setDelegate(&delegate);
    const struct {
        const char* name;
        OLMayknowPtr person;
        bool enabled;
    } cases[] = {
        {"a contact's number", entry("500", "13900000001", "卞国强", 1), false},
        {"the same cell showing someone else", entry("501", "13900000002", "安心怡", 0), true},
    };
    // The order of the cases matters: the contact disables the button first, and the same cell
    // must then enable it for the next person, as happens when a collection view reuses cells.
    for (const auto& c : cases) {
        cell->setMayknow(c.person, contacts);
        EXPECT_EQ(cell->labelName()->text(), c.person->name()) << c.name;
        EXPECT_EQ(cell->btnKnow()->isEnabled(), c.enabled) << c.name;
    }
    // The cell still shows the second person, whose button is enabled, so each tap must reach the
    // delegate exactly once.
    uitest::tap(cell->btnKnow());
    uitest::tap(cell->imageviewPortrait());
    ASSERT_EQ(delegate.known.size(), 1);
    ASSERT_EQ(delegate.shown.size(), 1);
    // The cell hands on an OLBuddy made from the entry: user id becomes friendId, mobileNo becomes
    // mobile and pinyin becomes namePinyin.
    const OLBuddyPtr b = delegate.known.first();
    EXPECT_EQ(b->friendId(), "501");
    EXPECT_EQ(b->mobile(), "13900000002");
    EXPECT_EQ(b->name(), QStringLiteral("安心怡"));
    EXPECT_EQ(b->namePinyin(), "pin yin");
    EXPECT_EQ(delegate.shown.first()->friendId(), "501");
}

TEST_F(FindScreens, TheMayknowRowTellsHowManyPeopleAreShared)
{
    MayknowCell cell;
    const struct {
        int common;
        const char* text;
    } cases[] = {{0, "0个可能认识的人"}, {3, "3个可能认识的人"}, {12, "12个可能认识的人"}};
    // One cell serves all counts, so each call must replace the text of the one before; a count of
    // 0 is written out too, not left blank.
    for (const auto& c : cases) {
        cell.setMayknow(entry("600", "13600000001", "何雪", 0, c.common));
        EXPECT_EQ(cell.commcountLabel()->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(cell.nameLabel()->text(), QStringLiteral("何雪"));
    }
}

} // namespace
