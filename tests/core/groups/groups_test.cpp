// The group records and the group manager's own logic: the readers with every absent value, merging, the
// member counts, the status-notice table, and the list files (a damaged file is skipped, the list kept).
#include "child_process.h"

#include "Base/OLEvents.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLGroupManager.h"
#include "Utils/OLJsonParser.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// The readers' marker for an integer that was not in the reply. It is needed because 0 is a real
// value for fields such as the gender limit.
constexpr int kAbsent = OLJsonParser::kAbsentInt;

// Malformed text silently gives an empty object, so a typo in a test's JSON shows up as absent
// fields and not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

OLGroupPtr group(const QString& id)
{
    auto g = std::make_shared<OLGroup>();
    g->setId(id);
    return g;
}

// The status is stored as the member's groupState, the field that countNormalUser and fillUsers
// look at.
OLBuddyPtr member(const QString& id, qint8 status)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(id);
    b->setGroupState(status);
    return b;
}

// Several keys differ from the accessor that returns them: description is read by content(),
// lmtArea by areaForbid() and lmtGender by genderForbid(). Ids become strings whether the reply
// has a number (12) or text ("7").
TEST(GroupReaders, GroupObjectsReadEveryFieldAndTheirAbsentValues)
{
    const OLGroupPtr full = OLGroupManager::parseGroupInDictionary(
        obj(R"({"id":12,"userId":"7","name":"张家","description":"d","pic":"p","status":1,"lmtArea":"11","lmtGender":0,
                "createAt":1700000000000,"recommend":1,"isFull":1})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->Id(), "12");
    EXPECT_EQ(full->userId(), "7");
    EXPECT_EQ(full->content(), "d");
    EXPECT_EQ(full->state(), 1);
    EXPECT_EQ(full->areaForbid(), "11");
    EXPECT_EQ(full->genderForbid(), 0);
    EXPECT_EQ(full->createAt(), 1700000000000LL);
    EXPECT_EQ(full->recommend(), 1);
    EXPECT_TRUE(full->isFull());

    const OLGroupPtr empty = OLGroupManager::parseGroupInDictionary(QJsonObject());
    // An empty object still yields a record, with null strings and absent markers; only a null or
    // undefined value yields none. isFull has no absent state and reads false.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Id().isNull());
    EXPECT_EQ(empty->state(), kAbsent);
    EXPECT_EQ(empty->genderForbid(), kAbsent);
    EXPECT_EQ(empty->recommend(), kAbsent);
    EXPECT_EQ(empty->createAt(), OLJsonParser::kAbsentInt64);
    EXPECT_FALSE(empty->isFull());

    // A string gives a bare record; nothing gives none.
    const OLGroupPtr bare = OLGroupManager::parseGroupInDictionary(QJsonValue(QStringLiteral("12")));
    ASSERT_TRUE(bare);
    // The text "12" is not taken over as the id. The caller gets a record it can fill in, not a
    // group it could look up.
    EXPECT_TRUE(bare->Id().isNull());
    EXPECT_EQ(bare->myState(), -1);
    EXPECT_FALSE(OLGroupManager::parseGroupInDictionary(QJsonValue()));
    EXPECT_FALSE(OLGroupManager::parseGroupInDictionary(QJsonValue(QJsonValue::Undefined)));
}

// A detail reply spreads one group over several objects: group, owner, guser, update and
// memberCount. The group object is the one that is required; each other part that is absent, or
// not a number where one is expected, leaves its field at the unknown value. Role, own state and
// owner gender use -1 for that, the member count uses kAbsent.
TEST(GroupReaders, DetailsKeepWhatTheReplyDoesNotCarryUnknown)
{
    struct Case {
        const char* json;
        bool record;
        // Role and state are held in 8 bits, and larger numbers keep only their low byte: 257 is
        // 256 + 1 and becomes 1.
        qint8 myRole, myState;
        qint64 ownerGender;
        qint32 userCount;
    };
    const Case cases[] = {
        {R"({"group":{"id":1},"owner":{"realName":"A","gender":1},"memberCount":3,"guser":{"roleType":3,"status":1}})", true, 3, 1, 1, 3},
        {R"({"group":{"id":1}})", true, -1, -1, -1, kAbsent},                                    // no guser, no owner
        {R"({"group":{"id":1},"guser":{"status":0}})", true, -1, 0, -1, kAbsent},                 // half a guser
        {R"({"group":{"id":1},"guser":{"roleType":"3","status":null}})", true, -1, -1, -1, kAbsent}, // not numbers
        {R"({"group":{"id":1},"guser":{"roleType":257,"status":-1}})", true, 1, -1, -1, kAbsent},    // 8 bits
        {R"({"group":"1","owner":{"gender":0}})", false, 0, 0, 0, 0},                              // no group object
        {R"({"owner":{"gender":0}})", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const OLGroupPtr g = OLGroupManager::parseGroupFromDetail(obj(c.json));
        ASSERT_EQ(bool(g), c.record) << c.json;
        // Rows that expect no record have nothing further to compare; their remaining columns are
        // fillers.
        if (!g)
            continue;
        EXPECT_EQ(g->myRole(), c.myRole) << c.json;
        EXPECT_EQ(g->myState(), c.myState) << c.json;
        EXPECT_EQ(g->ownerGender(), c.ownerGender) << c.json;
        EXPECT_EQ(g->userCount(), c.userCount) << c.json;
    }
    // Edits still waiting for approval come in the update object and go into fields of their own,
    // apart from the group's current description and picture.
    const OLGroupPtr edited = OLGroupManager::parseGroupFromDetail(
        obj(R"({"group":{"id":1},"update":{"description":"new","pic":"np"}})"));
    EXPECT_EQ(edited->updateContent(), "new");
    EXPECT_EQ(edited->updatePic(), "np");

    // A list skips elements without a record, in order otherwise.
    const QJsonArray list = QJsonDocument::fromJson(R"([{"group":{"id":1}},{"owner":{}},5,{"group":{"id":2}}])").array();
    // The flag selects the element form: true for detail objects with a nested group, false for
    // plain group objects.
    const OLGroupList groups = OLGroupManager::parseInfosInArray(list, true);
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0]->Id(), "1");
    EXPECT_EQ(groups[1]->Id(), "2");
    // The text element is skipped in a list, although parseGroupInDictionary on its own turns a
    // text value into a bare record.
    EXPECT_EQ(OLGroupManager::parseInfosInArray(QJsonDocument::fromJson(R"([{"id":3},"x"])").array(), false).size(), 1);

    const QList<OLBuddyPtr> members = OLGroupManager::parseBuddyInArray(
        QJsonDocument::fromJson(R"([{"userId":9,"realName":"B","gender":5,"status":1,"roleType":3},{}, 1])").array());
    // An empty object counts as a member, the number 1 does not, so three elements give two
    // members.
    ASSERT_EQ(members.size(), 2);
    EXPECT_EQ(members[0]->friendId(), "9");
    // Gender 5 is not a known code and becomes -1, while role and status pass through as given.
    EXPECT_EQ(members[0]->gender(), -1);
    EXPECT_EQ(members[0]->groupState(), 1);
    EXPECT_EQ(members[0]->groupRole(), 3);
}

// Merging is meant for replies that carry only part of a group. A field is taken only if the
// source has a usable value, so a sparse detail cannot wipe what an earlier one filled in. The
// target starts with a known value in every field checked, which makes an unwanted overwrite
// visible.
TEST(GroupRecords, MergeCopiesOnlyWhatTheSourceKnows)
{
    auto target = group(QStringLiteral("1"));
    target->setName(QStringLiteral("old"));
    target->setUserCount(5);
    target->setState(1);
    target->setOwnerGender(1);
    target->setMyRole(3);
    target->setMyState(1);
    target->setContent(QStringLiteral("c"));
    target->setPic(QStringLiteral("p"));
    target->setIsFull(true);

    // A detail without status, guser, owner gender or member count changes none of them.
    const OLGroupPtr sparse = OLGroupManager::parseGroupFromDetail(obj(R"({"group":{"id":1,"name":"new"}})"));
    OLGroupManager::merge(target, sparse);
    // The reply does carry the name "new", yet the old one stays: merge leaves the name alone.
    EXPECT_EQ(target->name(), "old");
    EXPECT_EQ(target->userCount(), 5);
    EXPECT_EQ(target->state(), 1);
    EXPECT_EQ(target->ownerGender(), 1);
    EXPECT_EQ(target->myRole(), 3);
    EXPECT_EQ(target->myState(), 1);
    EXPECT_EQ(target->content(), "c");
    EXPECT_EQ(target->pic(), "p");
    EXPECT_FALSE(target->isFull()); // always copied

    const OLGroupPtr full = OLGroupManager::parseGroupFromDetail(obj(
        R"({"group":{"id":1,"status":8,"description":"","pic":"q"},"memberCount":0,"guser":{"roleType":1,"status":4}})"));
    OLGroupManager::merge(target, full);
    EXPECT_EQ(target->state(), 8);
    EXPECT_EQ(target->userCount(), 5); // a count below 1 is not taken
    EXPECT_EQ(target->myRole(), 1);
    EXPECT_EQ(target->myState(), 4);
    // For text the dividing line is null against present, not empty against filled, so an owner
    // who clears the description gets it cleared here too.
    EXPECT_EQ(target->content(), ""); // present, though empty
    EXPECT_EQ(target->pic(), "q");

    // Another id, or no target: nothing.
    auto other = group(QStringLiteral("2"));
    other->setState(2);
    // The ids are compared first. Group 2 has state 2, and a merge without that check would turn
    // the target's 8 into 2.
    OLGroupManager::merge(target, other);
    EXPECT_EQ(target->state(), 8);
    OLGroupManager::merge(nullptr, other);
}

// The stored userCount and the count of status-1 members are two separate numbers. fillUsers and
// refreshUserCount bring them together, and both return whether something changed.
TEST(GroupRecords, MemberCountsAndCloning)
{
    auto g = group(QStringLiteral("1"));
    g->setUserCount(7);
    auto list = std::make_shared<QList<OLBuddyPtr>>(QList<OLBuddyPtr>{member("a", 1), member("b", 0), member("c", 1)});
    // With no earlier list there is nothing to compare, so the stored 7 survives although only a
    // and c have status 1. From the second list on, a different status-1 count is written to
    // userCount, as the step from 2 to 3 below shows.
    EXPECT_TRUE(OLGroupManager::fillUsers(g, list)); // no list before: a change, the count kept
    EXPECT_EQ(g->userCount(), 7);
    EXPECT_EQ(OLGroupManager::countNormalUser(g), 2);
    EXPECT_TRUE(OLGroupManager::refreshUserCount(g));
    EXPECT_EQ(g->userCount(), 2);
    // The second call finds 2 already stored and reports no change, so a caller can use the result
    // to decide whether an update is needed.
    EXPECT_FALSE(OLGroupManager::refreshUserCount(g));
    EXPECT_FALSE(OLGroupManager::fillUsers(g, list)); // same status-1 count
    auto more = std::make_shared<QList<OLBuddyPtr>>(QList<OLBuddyPtr>{member("a", 1), member("b", 1), member("c", 1)});
    EXPECT_TRUE(OLGroupManager::fillUsers(g, more));
    EXPECT_EQ(g->userCount(), 3);
    // The lookup returns the list's own object and not a copy, so a status set on it changes the
    // list.
    EXPECT_EQ(OLGroupManager::findUser(g, QStringLiteral("b")), more->at(1));
    EXPECT_FALSE(OLGroupManager::findUser(g, QStringLiteral("z")));

    g->setIsFull(true);
    g->setRecommend(1);
    const OLGroupPtr copy = g->clone();
    // A clone starts with isFull false and recommend 0, whatever the original held. Note that
    // recommend becomes 0 here and not the absent marker.
    EXPECT_FALSE(copy->isFull());
    EXPECT_EQ(copy->recommend(), 0);
    // Because both groups hold the same list object, adding or changing a member through one of
    // them is visible in the other.
    EXPECT_EQ(copy->usersList(), g->usersList()); // the same list
}

// Encoding leaves some things out on purpose: the question object and the members' status are set
// before encoding and are gone after decoding. Code that needs a member's status after a load has
// to get it again, and until then countNormalUser finds no status-1 member in such a list.
TEST(GroupRecords, ArchivesRoundTripAndDamagedBytesAreRefused)
{
    auto g = group(QStringLiteral("1"));
    g->setName(QStringLiteral("张家"));
    g->setState(8);
    g->setMyRole(1);
    g->setMyState(1);
    g->setOwnerGender(0);
    g->setCreateAt(1700000000123LL);
    g->setUpdateContent(QStringLiteral("u"));
    g->setQasScore(std::make_shared<OLQuestion>());
    g->setUsersList(std::make_shared<QList<OLBuddyPtr>>(QList<OLBuddyPtr>{member("9", 1)}));
    const QByteArray bytes = OLGroupManager::encodeGroups({g, group(QStringLiteral("2"))});
    const auto back = OLGroupManager::decodeGroups(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2);
    const OLGroupPtr r = back->at(0);
    EXPECT_EQ(r->name(), g->name());
    EXPECT_EQ(r->state(), 8);
    EXPECT_EQ(r->myRole(), 1);
    EXPECT_EQ(r->myState(), 1);
    // 0 is a real gender value and has to come back as 0, not as the unknown -1.
    EXPECT_EQ(r->ownerGender(), 0);
    EXPECT_EQ(r->createAt(), g->createAt());
    EXPECT_EQ(r->updateContent(), "u");
    EXPECT_FALSE(r->qasScore());
    ASSERT_TRUE(r->usersList());
    ASSERT_EQ(r->usersList()->size(), 1);
    EXPECT_EQ(r->usersList()->at(0)->friendId(), "9");
    EXPECT_EQ(r->usersList()->at(0)->groupState(), 0); // member status is not archived
    // A group that had no member list comes back without one, not with an empty one. fillUsers
    // depends on the difference, since it keeps the stored count when there was no list before.
    EXPECT_FALSE(back->at(1)->usersList());

    // Decoding is all or nothing. Half an archive gives no result at all instead of the groups
    // that could still be read, which is what lets a load keep the list it already has.
    for (const QByteArray& bad : {QByteArray(), QByteArray("OLKA"), bytes.left(bytes.size() / 2), QByteArray("garbage")})
        EXPECT_FALSE(OLGroupManager::decodeGroups(bad));
}

// The manager with its own user and an event recorder.
struct GroupManagerState : ::testing::Test {
    // Members are destroyed in reverse order, so the manager goes away before the directory that
    // holds its files.
    oltest::TempDir dir{"ol-groups-unit"};
    OLGroupManager m;
    QString own = QStringLiteral("100");
    QStringList events;
    QList<OLGroupPtr> memberEvents;
    // Passed as the context object of both event handlers. Being declared last, it is destroyed
    // before the event lists those handlers write to.
    QObject owner;

    // The data root and the user are set before any notice is processed, because the manager tells
    // own notices from others by the current user id. Each handler adds the event's name to one
    // shared list, so the tests can compare number and order as well.
    void SetUp() override
    {
        OLPersistentHelper::setDataRoot(QString::fromStdString(dir.path()));
        OLPersistentHelper::setCurrentUserId(own);
        m.eventGroupListUpdate().attachBlock([this](const OLNotification& n) { events << n.name(); }, &owner);
        m.eventGroupMemberStatusChanged().attachBlock(
            [this](const OLNotification& n) {
                events << n.name();
                // An event posted without a group adds a null entry here, which the test for
                // unknown groups relies on.
                memberEvents << n.object()->result().value<OLGroupPtr>();
            },
            &owner);
    }
    void TearDown() override
    {
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
    }
    // Events are delivered through the event loop, so they have to be pumped before the recorded
    // names are compared. The second pass gives a turn to whatever the first one queued. Changes
    // to the groups themselves are made directly and need no drain.
    void drain() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    // changeType decides what the status is about: 0 concerns a member, 1 the group itself. Status
    // 2 with type 0 is thus a refused member, and with type 1 a refused review that sets the
    // group's state to 2.
    OLGroupStatusMessageInfoPtr notice(const QString& groupId, const QString& from, qint8 status, int changeType = 0)
    {
        auto n = std::make_shared<OLGroupStatusMessageInfo>();
        n->setGroupId(groupId);
        n->setFromUser(from);
        n->setFromUserName(QStringLiteral("name"));
        n->setFromUserStatus(status);
        n->setChangeType(changeType);
        return n;
    }
};

const QString kList = QString::fromLatin1(OLEventGroupListUpdate);
const QString kMember = QString::fromLatin1(OLEventGroupMemberStatusChanged);

// A notice can change the member entry, the group's state, the user's own state and the events
// posted, and every row checks all four. Notices about the user also set myState and post the list
// event; those about others touch the member entry and post the member event only for an
// application or an acceptance. Unknown combinations must change nothing.
TEST_F(GroupManagerState, TheStatusNoticeTable)
{
    struct Case {
        const char* what;
        qint8 status;
        int changeType;
        bool own;
        bool memberKnown;
        qint8 memberState;  // afterwards, -1 no member
        qint64 state;       // afterwards
        qint8 myState;      // afterwards
        QStringList events;
    };
    const Case cases[] = {
        {"application of a new member", 0, 0, false, false, 0, 1, -1, {kMember}},
        {"acceptance of a known applicant", 1, 0, false, true, 1, 1, -1, {kMember}},
        {"own acceptance", 1, 0, true, false, 1, 1, 1, {kList}},
        {"own refusal", 2, 0, true, true, 2, 1, 2, {kList}},
        {"someone removed", 3, 0, false, true, 3, 1, -1, {}},
        {"own removal", 3, 0, true, true, 3, 1, 3, {kList}},
        {"someone quit", 4, 0, false, true, 4, 1, -1, {}},
        {"review refused", 2, 1, false, false, -1, 2, -1, {kList}},
        {"review opened", 6, 1, false, false, -1, 1, -1, {kList}},
        {"edit waiting", 8, 1, false, false, -1, 8, -1, {kList}},
        {"unknown status", 9, 0, false, true, 0, 1, -1, {}},
        {"refusal with another change type", 2, 5, false, true, 0, 1, -1, {}},
    };
    for (const Case& c : cases) {
        // The manager is shared by all rows, so the group lists and the recorded events are
        // emptied first; otherwise group 5 of the previous row would still be found.
        m.reset();
        events.clear();
        auto g = group(QStringLiteral("5"));
        g->setState(1);
        const QString who = c.own ? own : QStringLiteral("200");
        auto list = std::make_shared<QList<OLBuddyPtr>>();
        // A known member starts with status 0, so a 0 afterwards in the last two rows means that
        // the entry was left alone. In the rows without one, the application and the own
        // acceptance have to add the member themselves.
        if (c.memberKnown)
            list->append(member(who, 0));
        g->setUsersList(list);
        g->setUserCount(0);
        // The group is placed only in the comment groups, so finding it in my groups at the end
        // means the notice put it there.
        m.getCommentGroupsList().append(g);
        m.processNotificationGroupMsgReceived(notice(QStringLiteral("5"), who, c.status, c.changeType));
        drain();
        const OLBuddyPtr found = OLGroupManager::findUser(g, who);
        // The result of findUser is null when there is no such member; -1 stands for that and
        // matches the table's column.
        EXPECT_EQ(found ? found->groupState() : -1, c.memberState) << c.what;
        EXPECT_EQ(g->state(), c.state) << c.what;
        EXPECT_EQ(g->myState(), c.myState) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
        // The group enters my groups only by the own acceptance.
        EXPECT_EQ(m.getMyGroupsList().contains(g), c.own && c.status == 1) << c.what;
    }
}

TEST_F(GroupManagerState, NoticesForUnknownGroupsAndApprovedEdits)
{
    // An application for a group in neither list still posts the member event, without a group.
    m.processNotificationGroupMsgReceived(notice(QStringLiteral("404"), QStringLiteral("200"), 0));
    drain();
    EXPECT_EQ(events, QStringList{kMember});
    ASSERT_EQ(memberEvents.size(), 1);
    EXPECT_FALSE(memberEvents[0]);

    // An approved edit takes what the notice carries; without a description the description stays.
    auto g = group(QStringLiteral("6"));
    g->setState(8);
    g->setContent(QStringLiteral("old"));
    g->setPic(QStringLiteral("oldpic"));
    g->setUpdateContent(QStringLiteral("pending"));
    m.getMyGroupsList().append(g);
    auto approved = notice(QStringLiteral("6"), QString(), 7, 1);
    m.processNotificationGroupMsgReceived(approved);
    // Approval ends the waiting state: 8 goes back to 1, and the pending text is cleared even when
    // the notice brings no description to replace the old one.
    EXPECT_EQ(g->state(), 1);
    EXPECT_EQ(g->content(), "old");
    EXPECT_EQ(g->pic(), "oldpic");
    EXPECT_TRUE(g->updateContent().isNull());
    approved->setFromGroupDescription(QStringLiteral("new"));
    approved->setFromUserPic(QStringLiteral("newpic"));
    // The group's state is already 1 at this point, and the new description and picture are still
    // taken, so the approval does not depend on state 8.
    m.processNotificationGroupMsgReceived(approved);
    EXPECT_EQ(g->content(), "new");
    EXPECT_EQ(g->pic(), "newpic");
}

TEST_F(GroupManagerState, LookupsRemovalAndTheListFiles)
{
    auto mine = group(QStringLiteral("1"));
    auto again = group(QStringLiteral("1"));
    auto recommended = group(QStringLiteral("1"));
    m.getMyGroupsList() << mine << group(QStringLiteral("2")) << again;
    m.getCommentGroupsList() << recommended;
    EXPECT_EQ(m.findGroupbyId(QStringLiteral("1")), mine);
    // At most one match per list is returned, my groups first: the second group with id 1 in my
    // groups is left out, the one in the comment groups is included.
    EXPECT_EQ(m.findAllGroupsbyId(QStringLiteral("1")), (QList<OLGroupPtr>{mine, recommended}));
    m.removeByGroupId(QStringLiteral("1")); // the later one only
    // Comparing element 1 with itself leaves two things to check: that exactly two groups remain
    // and that the first is still the original object.
    EXPECT_EQ(m.getMyGroupsList(), (OLGroupList{mine, m.getMyGroupsList()[1]}));

    // Saved lists load back; a damaged file is skipped and the list kept.
    m.saveMyGroup();
    m.saveCommentGroup();
    // A second manager with empty lists shows that the groups come from the files and not from
    // memory. It finds the same files because the data root and user id are shared.
    OLGroupManager other;
    EXPECT_TRUE(other.loadMyGroup());
    EXPECT_TRUE(other.loadCmtGroup());
    EXPECT_EQ(other.getMyGroupsList().size(), 2);
    EXPECT_EQ(other.getCommentGroupsList().size(), 1);
    QFile f(OLPersistentHelper::groupListPath());
    // Truncating first matters: without it, the rest of the valid archive could remain behind the
    // new bytes.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("OLKA\x01 not an archive");
    f.close();
    EXPECT_FALSE(other.loadMyGroup());
    // The two groups are those of the successful load before. A failed load reports false and
    // leaves them in place, so a damaged file does not empty what the user sees.
    EXPECT_EQ(other.getMyGroupsList().size(), 2);

    // reset empties both lists.
    m.reset();
    EXPECT_TRUE(m.getMyGroupsList().isEmpty());
    EXPECT_TRUE(m.getCommentGroupsList().isEmpty());
}

} // namespace
