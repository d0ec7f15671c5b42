// The input filters of the entry and login screens in one table: each row types, pastes or replaces into one
// field of a screen and says whether the field takes it and what it then holds.
#include "Login/LoginViewController.h"
#include "Login/PicVertifyViewController.h"

#include <QLineEdit>
#include <functional>
#include <gtest/gtest.h>

namespace {

struct FilterRow {
    const char* name;
    std::function<UITextField*(UIWindow&)> field; // opens the screen in the window and answers its field
    QString before;
    NSRange selection;   // replaced by the input (length 0: inserted at the location)
    QString input;
    bool accepted;
    QString after;
};

UITextField* loginAccount(UIWindow& window)
{
    auto* screen = new LoginViewController;
    window.setRootViewController(new UINavigationController(screen));
    return screen->phoneField();
}

UITextField* pictureCode(UIWindow& window)
{
    auto* screen = new PicVertifyViewController;
    window.setRootViewController(new UINavigationController(screen));
    return screen->txtCode();
}

TEST(InputFilters, EachFieldTakesOnlyWhatItsScreenAllows)
{
    const QList<FilterRow> rows = {
        {"login account: the 11th character is typed", loginAccount, "1390000000", {10, 0}, "1", true, "13900000001"},
        {"login account: a 12th character is refused", loginAccount, "13900000001", {11, 0}, "2", false, "13900000001"},
        {"login account: a paste past 11 is refused", loginAccount, "139", {3, 0}, "123456789", false, "139"},
        {"login account: a paste up to 11 is taken", loginAccount, "139", {3, 0}, "00000001", true, "13900000001"},
        {"login account: replacing within 11 is taken", loginAccount, "13900000001", {0, 2}, "15", true, "15900000001"},
        {"picture code: the 4th character is typed", pictureCode, "123", {3, 0}, "4", true, "1234"},
        {"picture code: a 5th character is refused", pictureCode, "1234", {4, 0}, "5", false, "1234"},
        {"picture code: a paste of 5 is refused", pictureCode, "", {0, 0}, "12345", false, ""},
    };
    for (const FilterRow& row : rows) {
        UIWindow window;
        UITextField* field = row.field(window);
        window.makeKeyAndVisible();
        field->setText(row.before);
        field->editor()->setSelection(int(row.selection.location), int(row.selection.length));
        if (row.selection.length == 0)
            field->editor()->setCursorPosition(int(row.selection.location));
        EXPECT_EQ(field->insertText(row.input), row.accepted) << row.name;
        EXPECT_EQ(field->text(), row.after) << row.name;
    }
}

TEST(InputFilters, ThePictureCodeFieldAlwaysLetsTheReturnKeyThrough)
{
    UIWindow window;
    UITextField* field = pictureCode(window);
    field->setText(QStringLiteral("1234"));
    ASSERT_TRUE(field->delegate());
    EXPECT_TRUE(field->delegate()->textFieldShouldChangeCharactersInRange(field, NSRange{4, 0}, QStringLiteral("\n")));
    EXPECT_FALSE(field->delegate()->textFieldShouldChangeCharactersInRange(field, NSRange{4, 0}, QStringLiteral("x")));
}

} // namespace
