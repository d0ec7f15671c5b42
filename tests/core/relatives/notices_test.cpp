// The buddy manager's notice handlers on the relatives list: deletions and additions with the list version,
// a relative's names and relation, auto-add; what names nobody or repeats the list changes nothing.
#include "Manager/OLBuddyManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// A null sender leaves the user id unset, which is how the auto-add case names nobody. Extra text
// that isn't a JSON object turns into an empty object without any failure.
OLSipNotification notice(int type, const char* sender, const char* extra)
{
    OLSipNotification n;
    n.setType(type);
    if (sender)
        n.setUserId(QString::fromLatin1(sender));
    n.setExtra(QJsonDocument::fromJson(QByteArray(extra)).object());
    return n;
}

// The cases run in order on one list, each starting from what the previous one left: the version
// goes 7, 8, then 9 after the deletion. Moving or inserting a case changes what the later ones
// must expect.
TEST(BuddyNotices, ChangeTheRelativesList)
{
    OLBuddyManager m;
    OLNormalBuddyList& list = OLNormalBuddyList::getInstance();
    struct Case {
        const char* what;
        OLSipNotification n;
        QStringList ids;           // the list afterwards
        qint64 version;            // its list version afterwards
        std::function<void()> check;
    };
    // Looks the record up when a check runs, not when the table is built, since 12345 enters the
    // list only with the first case.
    auto relative = [&list](const char* id) { return list.getBuddyById(QString::fromLatin1(id)); };
    const Case cases[] = {
        {"added", notice(11, "5", R"({"details":{"userrelation":[{"friendId":12345,"rtype":2}],"relationls":"7"}})"),
         {"1", "12345"}, 7, {}},
        {"added again", notice(11, "5", R"({"details":{"userrelation":[{"friendId":12345,"rtype":1}],"relationls":8}})"),
         {"1", "12345"}, 8, [&] { EXPECT_EQ(relative("12345")->relationType(), 2) << "an add never replaces"; }},
        {"info change", notice(12, "5", R"({"details":{"friendId":12345,"alias":"二叔","rname":"叔叔","rtype":1}})"),
         {"1", "12345"}, 8,
         [&] {
             EXPECT_EQ(relative("12345")->alias(), QStringLiteral("二叔"));
             EXPECT_EQ(relative("12345")->relationType(), 1);
         }},
        {"unknown relation kind", notice(12, "5", R"({"details":{"friendId":"12345","rtype":7}})"), {"1", "12345"}, 8,
         [&] { EXPECT_EQ(relative("12345")->relationType(), -1); }},
        {"info change for a stranger", notice(12, "5", R"({"details":{"friendId":"999","alias":"x"}})"), {"1", "12345"}, 8, {}},
        {"deleted by number", notice(10, "5", R"({"details":{"friendId":[12345, 4],"relationls":9}})"), {"1"}, 9, {}},
        {"no details", notice(10, "5", R"({"friendId":[1]})"), {"1"}, 9, {}},
        {"auto-add without sender", notice(0, nullptr, "{}"), {"1"}, 9, {}},
    };
    // The list is a singleton, so leftovers from other tests have to go first. Relative 1 is then
    // the bystander that every case must leave in place.
    list.reset();
    auto first = std::make_shared<OLBuddy>();
    first->setFriendId(QStringLiteral("1"));
    list.addBuddy(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The type selects the handler directly; a new case with another type needs its own
        // branch, or nothing is called.
        switch (c.n.type()) {
        case 0: m.processNotificationAutoAddBuddy(c.n); break;
        case 10: m.processNotificationBuddysDeleted(c.n); break;
        case 11: m.processNotificationBuddysAdded(c.n); break;
        case 12: m.processNotificationBuddyInfoChange(c.n); break;
        }
        QStringList ids;
        for (const auto& b : list.buddy_list().list())
            ids << b->friendId();
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(list.buddy_list().list_version(), c.version);
        // Cases without an extra check hold an empty function, and calling that would throw.
        if (c.check)
            c.check();
    }
    // Leaves the shared list empty for whatever test runs next in this process.
    list.reset();
}

} // namespace
