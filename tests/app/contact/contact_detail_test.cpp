// A contact's detail page offscreen, on a window in a navigation stack, over a handed record: the first row is the
// account number (the person's id, never shown as a phone number); the gender, birthday and area texts; a
// stranger's memo-name row opens nothing (a contact's, reached from the profile: contact_info_service_test).
#include "contact_pages.h"

#include "Contact/ContactDetailViewController.h"

#include "qstring_print.h"

namespace {

class ContactDetail : public contacttest::PagesWindow {
protected:
    static OLBuddyPtr person()
    {
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(QStringLiteral("10086"));
        b->setMobile(QStringLiteral("13900001111"));
        b->setName(QStringLiteral("王建国"));
        return b;
    }
};

TEST_F(ContactDetail, TheFirstRowIsTheAccountNumber)
{
    auto* page = open<ContactDetailViewController>("Contact", "ContactDetail", person());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->rowTitle(0), "账号");
    EXPECT_EQ(page->mobileLabel()->text(), "10086") << "the person's id under the account row";
    for (int row = 0; row < 7; ++row)
        EXPECT_NE(page->rowTitle(row), "手机") << "no row calls the id a mobile number";
    EXPECT_EQ(page->nameLabel()->text(), "王建国");
    window->layoutTreeIfNeeded();
    QPoint at;
    EXPECT_TRUE(uitest::touchPoint(page->mobileLabel(), &at)) << "the value is on screen: " << at.x();
    EXPECT_GE(page->mobileLabel()->frame().width(), page->mobileLabel()->sizeThatFits(CGSize(320, 44)).width());
}

TEST_F(ContactDetail, LabelsReadTheRecord)
{
    const struct {
        const char* name;
        int gender;
        const char *year, *month, *day;
        const char* area;
        const char* genderText;
        const char* birthday; // null: the row keeps its earlier text
        const char* city;
    } cases[] = {
        {"a man in a city of a province", 1, "1980", "12", "31", "440100", "男", "1980-12-31", "广东 广州市"},
        {"a woman in a province", 0, "1975", "3", "8", "440000", "女", "1975-3-8", "广东"},
        {"gender 2, no birth year, an unknown area", 2, "", "3", "8", "999999", "未知", nullptr, ""},
        {"no gender given, no day", -1, "1990", "1", "", "", "未知", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OLBuddyPtr b = person();
        b->setGender(c.gender);
        b->setBirthYear(QString::fromUtf8(c.year));
        b->setBirthMonth(QString::fromUtf8(c.month));
        b->setBirthDay(QString::fromUtf8(c.day));
        b->setAreaCode(QString::fromUtf8(c.area));
        b->setEmail(QStringLiteral("wang@example.org"));
        auto* page = open<ContactDetailViewController>("Contact", "ContactDetail", b);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->genderLabel()->text(), QString::fromUtf8(c.genderText));
        EXPECT_EQ(page->birthdayLabel()->text(), c.birthday ? QString::fromUtf8(c.birthday) : QString());
        EXPECT_EQ(page->cityLabel()->text(), QString::fromUtf8(c.city));
        EXPECT_EQ(page->mailLabel()->text(), "wang@example.org");
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(ContactDetail, AStrangersMemoNameRowOpensNothing)
{
    // Not in the contact list: no indicator, and a tap opens nothing.
    auto* page = open<ContactDetailViewController>("Contact", "ContactDetail", person());
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->isMyFriend());
    EXPECT_EQ(page->memoNameCell()->accessoryType(), UITableViewCellAccessoryNone);
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(2, 0));
    window->layoutTreeIfNeeded();
    EXPECT_EQ(nav->topViewController(), page);
}

} // namespace
