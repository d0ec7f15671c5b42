// The buddy record and the buddy lists: the readers of the service's contact, user and detail objects, the
// detail merge, the archive, and the list merge that makes the relatives list equal to a fetched one.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLNormalBuddyList.h"
#include "Manager/Model/OLStrangerBuddyList.h"
#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLServerConfig.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A malformed literal is reported with its text, but the test goes on with an empty object,
// because a fatal assertion can't be used in a function that returns a value.
QJsonObject json(const char* text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return doc.object();
}

OLBuddyPtr contact(const char* text) { return OLBuddy::parseBuddyInDictionary(json(text)); }

// Keeps the list's order, so comparing the result checks order as well as membership. A record
// without an account appears under its mobile number.
QStringList idsOf(const QList<OLBuddyPtr>& list)
{
    QStringList ids;
    for (const auto& b : list)
        ids << b->friendId();
    return ids;
}

TEST(BuddyRecord, FreshRecordAndArchive)
{
    OLBuddy fresh;
    EXPECT_TRUE(fresh.friendId().isNull()); // "-1" reads as the (absent) mobile number
    EXPECT_FALSE(fresh.isRegistered());
    EXPECT_EQ(fresh.relatedId(), OLBuddy::kNoRelatedId);
    EXPECT_EQ(fresh.gender(), -1);
    EXPECT_EQ(fresh.relationType(), -1);
    EXPECT_TRUE(fresh.isSelfRequestRelation());
    // The stored id stays "-1", so setting the number alone is enough to change what friendId()
    // returns.
    fresh.setMobile(QStringLiteral("13800000001"));
    EXPECT_EQ(fresh.friendId(), "13800000001");
    // The Weibo name and the online status get values here so that their absence after the round
    // trip shows the archive doesn't carry them.
    fresh.setWeiboName(QStringLiteral("wb"));
    fresh.setOnlineStatus(3);
    fresh.setRelationType(1);
    fresh.setRelConfirmed(true);
    fresh.setAlias(QStringLiteral("老爸"));

    auto back = OLArchiveReader::decodeRecord<OLBuddy>(OLArchiveWriter::encodeRecord(fresh));
    EXPECT_EQ(back->storedFriendId(), "-1");
    EXPECT_EQ(back->friendId(), "13800000001");
    EXPECT_EQ(back->relationType(), 1);
    EXPECT_TRUE(back->relConfirmed());
    EXPECT_EQ(back->alias(), QStringLiteral("老爸"));
    EXPECT_EQ(back->relatedId(), OLBuddy::kNoRelatedId);
    // Set to "wb" and 3 before encoding, these two come back as null and 0, while the relation,
    // its confirmation and the alias survive.
    EXPECT_TRUE(back->weiboName().isNull());
    EXPECT_EQ(back->onlineStatus(), 0);

    // A missing key reads as absent, 0 or false, not as the fresh record's values.
    auto empty = OLArchiveReader::decodeRecord<OLBuddy>(QCborMap());
    EXPECT_TRUE(empty->storedFriendId().isNull());
    // The fresh record has -1 here. The difference matters because 0 is also what the contact
    // reader stores for a female, so a missing key can't be told from that value.
    EXPECT_EQ(empty->gender(), 0);
    EXPECT_FALSE(empty->isSelfRequestRelation());

    OLBuddy tv;
    tv.setMobile(QStringLiteral("600123"));
    EXPECT_TRUE(tv.isTV());
    EXPECT_FALSE(tv.isService()); // nothing configured
}

// A record reads the service numbers of the session's configuration, as the composition root names it.
TEST(BuddyRecord, ServiceNumbersOfTheSessionsConfiguration)
{
    // The session keeps a pointer to this object, so it has to outlive every lookup made through
    // it. The second service number follows a comma and a blank, and the 10001 case checks that
    // the blank doesn't spoil the match.
    const OLServerConfig config(QJsonObject{{"DEFAULT_USER_MOBILE", "10000, 10001"}, {"addmobiles", "20000"}});
    OLServerConfig::setSession(&config);
    const struct {
        const char* mobile;
        bool service;
        bool team;
    } cases[] = {{"10001", true, false}, {"20000", false, true}, {"30000", false, false}};
    // The record and the library helper must agree on each number, and a number from "addmobiles"
    // counts as team but not as service.
    for (const auto& c : cases) {
        OLBuddy b;
        b.setMobile(QString::fromLatin1(c.mobile));
        EXPECT_EQ(b.isService(), c.service) << c.mobile;
        EXPECT_EQ(b.isServiceTeam(), c.team) << c.mobile;
        EXPECT_EQ(OLLibUtils::isService(b.mobile()), c.service) << c.mobile;
    }
    // Cleared while the configuration still exists, so no dangling pointer remains for later
    // tests. The number 10001, a service number in the loop above, must now be an ordinary one.
    OLServerConfig::setSession(nullptr);
    OLBuddy after;
    after.setMobile(QStringLiteral("10001"));
    EXPECT_FALSE(after.isService()) << "no session, no service numbers";
}

// Contact objects and user objects go through different readers with different keys: friendId and
// friendMobile for the one, userId and mobileNo for the other. The contactKind flag of a case
// picks the reader.
TEST(BuddyRecord, ContactAndUserObjects)
{
    struct Case {
        const char* what;
        const char* object;
        bool contactKind;
        std::function<void(const OLBuddy&)> check;
    };
    const Case cases[] = {
        {"numeric id", R"({"id":7,"friendId":12345})", true,
         [](const OLBuddy& b) {
             EXPECT_EQ(b.friendId(), "12345");
             // The object's own "id" becomes the related id, while "friendId" names the person;
             // 12345 arrives as a number and is held as text.
             EXPECT_EQ(b.relatedId(), 7);
         }},
        {"id as numeric text", R"({"friendId":"12345"})", true, [](const OLBuddy& b) { EXPECT_EQ(b.friendId(), "12345"); }},
        {"gender as text is not given", R"({"gender":"1"})", true, [](const OLBuddy& b) { EXPECT_EQ(b.gender(), -1); }},
        {"gender out of range", R"({"gender":2})", true, [](const OLBuddy& b) { EXPECT_EQ(b.gender(), -1); }},
        {"female", R"({"gender":0})", true, [](const OLBuddy& b) { EXPECT_EQ(b.gender(), 0); }},
        {"no account: found by mobile", R"({"friendMobile":"13900000002","name":"王芳"})", true,
         [](const OLBuddy& b) {
             EXPECT_FALSE(b.isRegistered());
             EXPECT_EQ(b.friendId(), "13900000002");
         }},
        {"relation", R"({"friendId":5,"rtype":1,"rconfirmed":1,"fromSelf":0,"rname":"101","rnameOther":"干爹"})", true,
         [](const OLBuddy& b) {
             EXPECT_EQ(b.relationType(), 1);
             EXPECT_TRUE(b.relConfirmed());
             // A fresh record says true here, so the 0 in the object must really have been read.
             EXPECT_FALSE(b.isSelfRequestRelation());
             EXPECT_EQ(b.relateionCode(), "101");
             EXPECT_EQ(b.customRelation(), QStringLiteral("干爹"));
         }},
        {"unknown relation kind, no confirmation, no mask", R"({"rtype":9})", true,
         [](const OLBuddy& b) {
             // An rtype of 9 ends up as -1, the same value as a relation that was never given.
             EXPECT_EQ(b.relationType(), -1);
             EXPECT_FALSE(b.relConfirmed());
             EXPECT_TRUE(b.maskName().isNull());
         }},
        {"user object keeps its gender and picture", R"({"userId":"88","mobileNo":"1","gender":2,"picUrl":"p.jpg","countryCode":"440100"})",
         false,
         [](const OLBuddy& b) {
             EXPECT_EQ(b.friendId(), "88");
             // The contact reader turns a gender of 2 into -1, whereas the user reader keeps it as
             // it came.
             EXPECT_EQ(b.gender(), 2);
             EXPECT_EQ(b.portrait(), "p.jpg");
             EXPECT_EQ(b.areaCode(), "440100");
         }},
        {"user object without id has none", R"({"mobileNo":"1"})", false,
         [](const OLBuddy& b) { EXPECT_TRUE(b.storedFriendId().isNull()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject o = json(c.object);
        const OLBuddyPtr b = c.contactKind ? OLBuddy::parseBuddyInDictionary(o) : OLBuddy::parseUserInDictionary(o);
        // Stops the test before the check dereferences a null record.
        ASSERT_TRUE(b);
        c.check(*b);
    }

    // A reply's "contacts": items that are not objects are skipped; a missing or wrong member gives nothing.
    EXPECT_EQ(idsOf(OLBuddy::parseBuddys(json(R"({"contacts":[{"friendId":1},3,"x",{"friendId":2}]})"))),
              QStringList({"1", "2"}));
    EXPECT_TRUE(OLBuddy::parseBuddys(json(R"({"contacts":{"friendId":1}})")).isEmpty());
}

TEST(BuddyRecord, DetailMerge)
{
    // The before function prepares the record and may be empty; changed is the value the merge
    // must return on its first run.
    struct Case {
        const char* what;
        std::function<void(OLBuddy&)> before;
        const char* detail;
        bool changed;
        std::function<void(const OLBuddy&)> check;
    };
    // The id equals the userId in the details, so it doesn't count as a change by itself. That is
    // why the case without relation members can expect false.
    auto relative = [](OLBuddy& b) {
        b.setFriendId(QStringLiteral("7"));
        b.setRelationType(1);
        b.setRelConfirmed(true);
    };
    const Case cases[] = {
        // A profile without the relation members must not demote a relative (it would be saved so).
        {"relation kept when not given", relative, R"({"userId":"7"})", false,
         [](const OLBuddy& b) {
             EXPECT_EQ(b.relationType(), 1);
             EXPECT_TRUE(b.relConfirmed());
         }},
        {"relation taken when given", relative, R"({"userId":"7","rtype":2,"rconfirmed":0})", true,
         [](const OLBuddy& b) {
             EXPECT_EQ(b.relationType(), 2);
             EXPECT_FALSE(b.relConfirmed());
         }},
        {"empty mobileno falls back", {}, R"({"mobileno":"","mobileNo":"13700000003"})", true,
         [](const OLBuddy& b) { EXPECT_EQ(b.mobile(), "13700000003"); }},
        {"no mobile members leave it", [](OLBuddy& b) { b.setMobile(QStringLiteral("1")); }, R"({"email":"a@b"})", true,
         [](const OLBuddy& b) { EXPECT_EQ(b.mobile(), "1"); }},
        {"name takes its pinyin along", {}, R"({"realName":"李雷","pinyin":"lilei"})", true,
         [](const OLBuddy& b) { EXPECT_EQ(b.namePinyin(), "lilei"); }},
        {"detail numbers as texts", {}, R"({"constellation":"1","maritalStatus":"3","age":"40"})", true,
         [](const OLBuddy& b) {
             // Constellation and marital status count from one in the detail and from zero in the
             // record: "1" becomes 0 and "3" becomes 2. The age is taken unshifted, "40" as 40.
             EXPECT_EQ(b.constellation(), 0);
             EXPECT_EQ(b.maritalStatus(), 2);
             EXPECT_EQ(b.age(), 40);
         }},
        {"a present empty text writes an absent field", {}, R"({"sign":""})", true,
         [](const OLBuddy& b) { EXPECT_TRUE(!b.signature().isNull() && b.signature().isEmpty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OLBuddy b;
        if (c.before)
            c.before(b);
        EXPECT_EQ(b.mergeWithDictionary(json(c.detail)), c.changed);
        c.check(b);
        // The return value tells whether anything differs, so a second merge of the same detail
        // has to report false. A field that is converted on the way in must therefore be compared
        // in its converted form.
        EXPECT_FALSE(b.mergeWithDictionary(json(c.detail))) << "the same detail twice changes nothing";
    }
}

TEST(BuddyList, LookupAddDelete)
{
    OLStrangerBuddyList list;
    auto a = contact(R"({"friendId":1,"friendMobile":"131"})");
    auto noAccount = contact(R"({"friendMobile":"132"})");
    // Only records that really entered the list are returned: the second record with id 1 and the
    // null pointer are dropped. The comparison is by pointer, so the returned records are the very
    // objects passed in.
    EXPECT_EQ(list.addBuddys({a, noAccount, contact(R"({"friendId":1})"), nullptr}), QList<OLBuddyPtr>({a, noAccount}));
    EXPECT_EQ(list.getBuddyById(QStringLiteral("132")), noAccount);
    EXPECT_EQ(list.getBuddyByMobile(QStringLiteral("131")), a);
    // A null id matches nobody, not even the record that has no account.
    EXPECT_FALSE(list.getBuddyById(QString()));
    // The unknown id 9 is passed over, and the removed record itself is handed back. What remains
    // is the record without an account.
    EXPECT_EQ(list.deleteBuddysByIds({QStringLiteral("9"), QStringLiteral("1")}), QList<OLBuddyPtr>({a}));
    EXPECT_EQ(list.count(), 1);
}

TEST(NormalBuddyList, MergeMakesTheListEqualToTheReply)
{
    // The last four lists hold ids: the list after the merge, then the three parts of the outcome.
    // Survivors keep their place and new people go behind them, so a reply naming 3 before 2 still
    // leaves 2, 3.
    struct Case {
        const char* what;
        const char* stored;
        const char* reply;
        QStringList after, changed, removed, added;
    };
    // Stored records carry every compared text, so only a real difference counts as a change.
    const char* full = R"({"contacts":[
        {"friendId":1,"friendMobile":"1","name":"a","aliasName":"","picture":"p","sign":"","rname":"","rnameOther":""},
        {"friendId":2,"friendMobile":"2","name":"b","aliasName":"","picture":"p","sign":"","rname":"","rnameOther":""}]})";
    const Case cases[] = {
        {"same list", full, full, {"1", "2"}, {}, {}, {}},
        {"into empty", R"({"contacts":[]})", full, {"1", "2"}, {}, {}, {"1", "2"}},
        {"empty reply removes all", full, R"({"contacts":[]})", {}, {}, {"1", "2"}, {}},
        {"changed, gone and new", full,
         R"({"contacts":[{"friendId":3},{"friendId":2,"friendMobile":"2","name":"B","aliasName":"","picture":"p","sign":"","rname":"","rnameOther":""}]})",
         {"2", "3"}, {"2"}, {"1"}, {"3"}},
        // A person the reply names twice is taken once.
        {"person twice", R"({"contacts":[]})", R"({"contacts":[{"friendId":4,"name":"x"},{"friendId":4,"name":"y"}]})", {"4"}, {}, {}, {"4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OLNormalBuddyList list;
        ASSERT_TRUE(OLNormalBuddyList::parseBuddyListNormal(c.stored, list.buddy_list()));
        // Null in the cases that don't store person 2. Taken before the merge, so the pointer can
        // be compared with the one in the list afterwards.
        const OLBuddyPtr first = list.getBuddyById(QStringLiteral("2"));
        OLList<OLBuddy> reply;
        ASSERT_TRUE(OLNormalBuddyList::parseBuddyListNormal(c.reply, reply));
        const OLBuddyMergeOutcome out = list.merge(reply.list());
        EXPECT_EQ(idsOf(list.buddy_list().list()), c.after);
        EXPECT_EQ(idsOf(out.changed), c.changed);
        EXPECT_EQ(idsOf(out.removed), c.removed);
        EXPECT_EQ(idsOf(out.added), c.added);
        // The identity check applies only when person 2 was there before and still is; the empty
        // reply, for one, removes that record. Code holding a record across a merge relies on this
        // identity.
        if (first && list.getBuddyById(QStringLiteral("2"))) {
            EXPECT_EQ(list.getBuddyById(QStringLiteral("2")), first) << "a merged record stays the same object";
        }
    }
    // Here both the stored text and the reply name person 4 twice. The first entry, "x", must win,
    // and the later "y" must not overwrite it.
    OLNormalBuddyList list;
    ASSERT_TRUE(OLNormalBuddyList::parseBuddyListNormal(R"({"contacts":[{"friendId":4,"name":"x"},{"friendId":4,"name":"y"}]})",
                                                        list.buddy_list()));
    list.merge(OLBuddy::parseBuddys(json(R"({"contacts":[{"friendId":4,"name":"x"},{"friendId":4,"name":"y"}]})")));
    EXPECT_EQ(list.buddy_list().list().front()->name(), "x");
}

TEST(NormalBuddyList, BadRepliesAndFilesChangeNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Data root and user id are process-wide settings. They are set before the first save so that
    // the list file lands in the temporary directory.
    OLPersistentHelper::setDataRoot(dir.path());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("1001"));

    OLList<OLBuddy> list;
    // Version 5 serves as a marker: a rejected reply must leave it alone. The three bad texts are
    // no JSON at all, an error code next to a valid contacts array, and an array at the top level.
    list.setList_version(5);
    for (const char* bad : {"not json", R"({"error_code":"ERROR_1","contacts":[]})", "[]"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(OLNormalBuddyList::parseBuddyListNormal(bad, list));
        EXPECT_EQ(list.list_version(), 5);
    }
    ASSERT_TRUE(OLNormalBuddyList::parseBuddyListNormal(R"({"contacts":[{"friendId":1,"rtype":1}],"listUpdateAt":9})", list));
    EXPECT_EQ(list.list_version(), 9);
    // The reply gave only listUpdateAt, which sets the list version to 9; the user version stays
    // at its "none" value.
    EXPECT_EQ(list.user_version(), OLList<OLBuddy>::kNoVersion);

    OLNormalBuddyList saved;
    saved.setBuddy_list(list);
    ASSERT_TRUE(saved.save());
    // Loading into a second object shows that the version and the relation came from the file and
    // not from memory.
    OLNormalBuddyList loaded;
    loaded.load();
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded.buddy_list().list_version(), 9);
    EXPECT_EQ(loaded.getBuddyById(QStringLiteral("1"))->relationType(), 1);

    // A damaged file is skipped: the list keeps what it holds.
    QFile file(OLPersistentHelper::buddyListPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The hex escape ends at the "g", which is no hex digit. A following word that began with a to
    // f would be drawn into the escape and change the byte.
    file.write("OLKA\x01garbage");
    // Closing flushes the bytes to disk, so the load that follows reads the damaged content.
    file.close();
    loaded.load();
    EXPECT_EQ(loaded.count(), 1);

    // Logout forgets the list and the other users' lists; the file stays.
    loaded.setRelationBuddyList(QStringLiteral("77"), loaded.buddy_list().list());
    loaded.reset();
    EXPECT_EQ(loaded.count(), 0);
    EXPECT_FALSE(loaded.getRelationBuddyList(QStringLiteral("77")));
    EXPECT_TRUE(QFile::exists(OLPersistentHelper::buddyListPath()));
    // Puts both process-wide settings back before the temporary directory is deleted at the end of
    // the scope, so later tests don't point into it.
    OLPersistentHelper::setCurrentUserId(QString());
    OLPersistentHelper::setDataRoot(QString());
}

} // namespace
