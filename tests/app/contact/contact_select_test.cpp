// Picking a contact: the sections the selection list cuts a handed list into (letters in order, "#" last, the index
// the same) and, against devserver with the demo user's relatives, the page opened by showContactSelectList: a
// second tap replaces the first choice, "完成" hands the choice (or nothing) to the delegate and the page stays.
#include "contact_service_fixture.h"

#include "Contact/ContactSelectListViewController.h"

#include "qstring_print.h"

namespace {

// Gathers one entry per call, so the size of the outer list counts the presses of "完成", and an
// empty inner list (called with nobody) differs from no call.
struct Recorder : ContactSelectListViewDelegate {
    QList<QList<OLBuddyPtr>> handed;
    void contactSelectViewDoneSelectBuddy(UITableView*, const QList<OLBuddyPtr>& chosen) override { handed.append(chosen); }
};

// Name and pinyin get the same text, so these cases cannot tell which of the two the sections are
// cut by.
OLBuddyPtr named(const char* id, const char* pinyin)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(QLatin1String(id));
    b->setName(QLatin1String(pinyin));
    b->setNamePinyin(QLatin1String(pinyin));
    return b;
}

// Each group is flattened to "letter:ids" and compared as a whole. Ids 1 "bob", 2 "Bo" and 3
// "anna" must give "A:3" and "B:2,1", so people are sorted inside a section too, not left in the
// order handed.
TEST(ContactSelectSections, LettersInOrderThenTheRestUnderHash)
{
    const struct {
        const char* name;
        QList<OLBuddyPtr> people;
        QStringList sections; // "letter:ids"
    } cases[] = {
        {"a capital Z, a small l, a digit and #", {named("1", "Zhao"), named("2", "li"), named("3", "123"), named("4", "#x")},
         {QStringLiteral("L:2"), QStringLiteral("Z:1"), QStringLiteral("#:3,4")}},
        {"names of one letter in both cases share a section", {named("1", "bob"), named("2", "Bo"), named("3", "anna")},
         {QStringLiteral("A:3"), QStringLiteral("B:2,1")}},
        {"nobody", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ContactGroupList groups = ContactSelectListViewController::sortContactList(c.people);
        QStringList shown;
        for (const ContactGroup& g : groups) {
            QStringList ids;
            for (const OLBuddyPtr& b : g.contactList)
                ids << b->friendId();
            if (g.firstLetter == QLatin1String("#"))
                ids.sort(); // how a digit and a sign collate is the locale's
            shown << g.firstLetter + u':' + ids.join(u',');
        }
        EXPECT_EQ(shown, c.sections);
        QStringList letters;
        // Keeps what stands before the first colon: "L:2" gives "L".
        for (const QString& s : c.sections)
            letters << s.section(u':', 0, 0);
        EXPECT_EQ(ContactGroupIndexTitles(groups), letters) << "the index shows the same titles";
        // No case has a section Q, so the lookup must answer the -1 passed as its last argument,
        // for the empty list as well.
        EXPECT_EQ(ContactGroupSectionForIndexTitle(groups, QStringLiteral("Q"), -1), -1);
    }
}

class ContactSelectOnService : public contacttest::ContactServiceFixture {};

TEST_F(ContactSelectOnService, ASecondTapReplacesTheChoiceAndDoneHandsIt)
{
    // Signing in comes first: openContactsTab waits for the home screen that the login shows, and
    // sets the nav used below.
    demoUserSignedIn();
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    Recorder recorder;
    // The stack's top is read right after the call, so the page must already be pushed by then;
    // any other screen on top gives null, which the callers assert on.
    const auto openPage = [&]() -> ContactSelectListViewController* {
        delegate->showContactSelectList(list);
        window->layoutTreeIfNeeded();
        auto* page = qobject_cast<ContactSelectListViewController*>(nav->topViewController());
        if (page)
            page->setDelegate(&recorder);
        return page;
    };
    auto* page = openPage();
    ASSERT_TRUE(page);
    // The taps below go to the first row of section 0 and the first row of section 1, so two
    // sections are needed.
    ASSERT_GE(page->tableList().size(), 2);
    EXPECT_EQ(page->tableList().size(), page->numberOfSectionsInTableView(page->tableView()));
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(0, 0));
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(0, 1));
    const OLBuddyPtr second = page->tableList().at(1).contactList.at(0);
    // A size of 1 after two taps shows that the first choice was dropped, not added to.
    ASSERT_EQ(page->selectBuddyList().size(), 1);
    EXPECT_EQ(page->selectBuddyList().first(), second);
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("完成"));
    ASSERT_EQ(recorder.handed.size(), 1);
    EXPECT_EQ(recorder.handed[0], QList<OLBuddyPtr>{second});
    EXPECT_EQ(nav->topViewController(), page) << "the page stays";

    uitest::tapBack(page);
    page = openPage();
    ASSERT_TRUE(page);
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("完成"));
    // The recorder is shared by both pages, so the second press makes the count 2, and its empty
    // list is entry 1.
    ASSERT_EQ(recorder.handed.size(), 2);
    EXPECT_TRUE(recorder.handed[1].isEmpty()) << "nothing chosen, nothing handed";
}

} // namespace
