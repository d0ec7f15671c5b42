// The input filters of the entry and login screens: each row of the first table types, pastes or replaces into one
// field of a screen and says whether the field takes it and what it then holds; the second table judges edits with
// the filters of the registration, binding and code screens (digits only, lengths, ASCII without spaces).
#include "Login/LoginViewController.h"
#include "Login/OLInputFilters.h"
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

struct FilterCase {
    const char* name;
    OLInputFilter filter;
    QString current;
    NSRange range;
    QString replacement;
    bool accepted;
};

QString digits(int n) { return QString(n, u'1'); }

const FilterCase kCases[] = {
    // The mobile number: only "0" to "9", at most 11.
    {"mobile_typed_digit", OLInputFilters::mobile, digits(10), {10, 0}, "5", true},
    {"mobile_twelfth_digit", OLInputFilters::mobile, digits(11), {11, 0}, "5", false},
    {"mobile_letter", OLInputFilters::mobile, "138", {3, 0}, "a", false},
    {"mobile_paste_eleven", OLInputFilters::mobile, "", {0, 0}, "13800138000", true},
    {"mobile_paste_digits_and_letter", OLInputFilters::mobile, "", {0, 0}, "1380013800x", false},
    {"mobile_paste_twelve", OLInputFilters::mobile, "", {0, 0}, "138001380001", false},
    {"mobile_replace_keeps_length", OLInputFilters::mobile, digits(11), {0, 3}, "139", true},
    {"mobile_delete_when_full", OLInputFilters::mobile, digits(11), {10, 1}, "", true},
    {"mobile_full_width_digit", OLInputFilters::mobile, "138", {3, 0}, QStringLiteral("１"), false},
    // The SMS code: digits, at most 4.
    {"code_fourth_digit", OLInputFilters::smsCode, "123", {3, 0}, "4", true},
    {"code_fifth_digit", OLInputFilters::smsCode, "1234", {4, 0}, "5", false},
    {"code_space", OLInputFilters::smsCode, "12", {2, 0}, " ", false},
    // The display name: any script, at most 16.
    {"name_sixteenth_chinese", OLInputFilters::displayName, QString(15, u'名'), {15, 0}, QStringLiteral("字"), true},
    {"name_seventeenth", OLInputFilters::displayName, QString(16, u'a'), {16, 0}, "b", false},
    {"name_space_and_symbols", OLInputFilters::displayName, "", {0, 0}, QStringLiteral("小 明!"), true},
    // The password: code points up to 127 except the space, at most 20 (one limit with the password change).
    {"password_ascii", OLInputFilters::password, "abc", {3, 0}, "D9#~", true},
    {"password_space", OLInputFilters::password, "abc", {3, 0}, " ", false},
    {"password_chinese", OLInputFilters::password, "abc", {3, 0}, QStringLiteral("密"), false},
    {"password_twentieth", OLInputFilters::password, QString(19, u'x'), {19, 0}, "y", true},
    {"password_twenty_first", OLInputFilters::password, QString(20, u'x'), {20, 0}, "y", false},
    {"password_emoji", OLInputFilters::password, "", {0, 0}, QStringLiteral("😀"), false},
    {"password_delete", OLInputFilters::password, QString(20, u'x'), {19, 1}, "", true},
};

class InputFilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(InputFilterTable, JudgesTheEdit)
{
    const FilterCase& c = GetParam();
    EXPECT_EQ(c.filter.accepts(c.current, c.range, c.replacement), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(EntryScreens, InputFilterTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

} // namespace
