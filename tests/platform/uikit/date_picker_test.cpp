// The date picker as wheels: the mode's columns, a tap on a neighbouring row or a drag turns that column, the day
// follows a shorter month, the bounds hold, a change is reported once per turn, and no desktop spin box shows.
#include "uikit_fixture.h"

#include <QAbstractSpinBox>
#include <QTest>

namespace {

QPoint rowPoint(UIDatePicker& picker, int column, int offset)
{
    const CGRect c = picker.columnRect(column);
    return QPoint(qRound(c.center().x()), qRound(picker.frame().height() / 2 + offset * UIDatePicker::kRowHeight));
}

TEST_F(UIKitTest, DatePickerWheelsTurnByTapAndDragWithinTheBounds)
{
    UIWindow window;
    window.makeKeyAndVisible();
    auto* picker = new UIDatePicker(CGRect(0, 100, 320, 216));
    picker->setDatePickerMode(UIDatePickerModeDate);
    picker->setMinimumDate(QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    picker->setMaximumDate(QDateTime(QDate(2026, 6, 30), QTime(23, 59)));
    picker->setDate(QDateTime(QDate(1985, 3, 31), QTime(12, 0)));
    window.addSubview(picker);
    int changes = 0;
    picker->addTarget(nullptr, [&](UIControl*) { ++changes; }, UIControlEventValueChanged);

    EXPECT_EQ(picker->columns(), (QList<UIDatePicker::Column>{UIDatePicker::Year, UIDatePicker::Month, UIDatePicker::Day}));
    EXPECT_TRUE(picker->findChildren<QAbstractSpinBox*>().isEmpty()) << "wheels, not a desktop editor";
    EXPECT_EQ(picker->rowText(UIDatePicker::Year, 0), QStringLiteral("1985年"));
    EXPECT_EQ(picker->rowText(UIDatePicker::Month, -1), QStringLiteral("2月"));

    const struct {
        const char* name;
        int column, fromRow, toRow; // a tap when the rows are equal, else a drag between them
        QDate expected;
    } steps[] = {
        {"a tap on the month below: April has no 31st", 1, 1, 1, QDate(1985, 4, 30)},
        {"a tap two years above", 0, -2, -2, QDate(1983, 4, 30)},
        {"a drag of the day down by two rows: earlier days", 2, -1, 1, QDate(1983, 4, 28)},
        {"a tap on the chosen row changes nothing", 2, 0, 0, QDate(1983, 4, 28)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const QPoint from = rowPoint(*picker, s.column, s.fromRow), to = rowPoint(*picker, s.column, s.toRow);
        QTest::mousePress(picker, Qt::LeftButton, {}, from);
        if (from != to)
            QTest::mouseMove(picker, to);
        QTest::mouseRelease(picker, Qt::LeftButton, {}, to);
        EXPECT_EQ(picker->date().date(), s.expected);
    }
    EXPECT_EQ(changes, 3);

    // The maximum holds: the year stops at 2026, and a month past June comes back to the last day allowed.
    picker->turn(UIDatePicker::Year, 100);
    EXPECT_EQ(picker->date().date(), QDate(2026, 4, 28));
    EXPECT_TRUE(picker->rowText(UIDatePicker::Year, 1).isEmpty()) << "no row past the last year";
    picker->turn(UIDatePicker::Month, 5);
    EXPECT_EQ(picker->date().date(), QDate(2026, 6, 30));
    EXPECT_EQ(changes, 5);
}

TEST_F(UIKitTest, DatePickerModesShowTheirColumns)
{
    UIDatePicker picker;
    picker.setDate(QDateTime(QDate(2026, 12, 19), QTime(9, 5)));
    picker.setDatePickerMode(UIDatePickerModeTime);
    EXPECT_EQ(picker.columns(), (QList<UIDatePicker::Column>{UIDatePicker::Hour, UIDatePicker::Minute}));
    EXPECT_EQ(picker.rowText(UIDatePicker::Minute, 0), QStringLiteral("05"));
    picker.setDatePickerMode(UIDatePickerModeDateAndTime);
    EXPECT_EQ(picker.columns().size(), 5);
    EXPECT_EQ(picker.rowText(UIDatePicker::Day, 1), QStringLiteral("20日"));
    picker.setDate(QDateTime(QDate(2026, 12, 31), QTime(9, 5)));
    EXPECT_EQ(picker.rowText(UIDatePicker::Day, 1), QString()) << "no 32nd of December";
}

} // namespace
