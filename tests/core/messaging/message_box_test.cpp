// The message box's entry reader and its cache: types kept or dropped, unread and read defaults, where the
// tid, name and picture come from per type, relation fields, group status lines, and the cache's marks.
#include "Manager/OLMessageInfo.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that does not parse gives an empty object and no error, so a typing mistake in a test's
// JSON shows up only as missing fields.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// The content of a box entry is a string that itself holds JSON, hence the conversion back to
// compact text. The group record goes one level deeper, its own content being JSON text again.
QString contentOf(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

TEST(MessageBoxRecords, EntryReaderTable)
{
    const QString chat = contentOf(obj(R"({"id":"c1","tid":"chat-tid","fromUser":20,"toUser":10,"content":"hi","createAt":5,"type":1})"));
    const QString group = contentOf(obj(R"({"tid":"g-tid","fromUser":20,"fromUserName":"Ann","toGroup":77,"type":0,
        "content":"{\"fromUser\":\"20\",\"fromUserName\":\"Ann\",\"fromUserStatus\":2}"})"));
    const QString audit = contentOf(obj(R"({"toUser":"10","fromGroupName":"Family","fromGroup":"77","fromGroupStatus":1,
        "fromGroupPic":"http://p/g.png","fromGroupDescription":"us"})"));
    const QString relation = contentOf(obj(R"({"rtype":1,"fromSelf":1,"rname":"r12","rnOther":"uncle","confirm":true})"));
    struct Case {
        const char* name;
        QJsonObject record;
        int type;
        QString tid, friendName, friendPic;
        int unread;
        bool read;
    };
    // The extra members go in first and the fixed ones after them, so extra can add msgUnread or
    // msgRead but cannot replace the id, tid, type or content. The id is a number here and must be
    // read as the text "9001".
    auto record = [](int type, const QString& content, const char* extra = "{}") {
        QJsonObject o = obj(extra);
        o["id"] = 9001;
        o["friendId"] = "20";
        o["friendName"] = "Ann";
        o["friendPic"] = "http://p/a.png";
        o["tid"] = "record-tid";
        o["type"] = type;
        o["content"] = content;
        return o;
    };
    // A missing msgUnread counts as 0, and so do a negative one and the string "5". A missing
    // msgRead counts as read; only the explicit 0 makes an entry unread. An unknown type such as
    // 602 still returns an entry, with type -1.
    const Case cases[] = {
        {"unknown type", record(602, "x"), -1, "record-tid", "Ann", "http://p/a.png", 0, true},
        {"text notice, no unread, no read member", record(601, "plain text"), 601, "record-tid", "Ann", "http://p/a.png", 0, true},
        {"negative unread, unread entry", record(601, "t", R"({"msgUnread":-3,"msgRead":0})"), 601, "record-tid", "Ann", "http://p/a.png", 0, false},
        {"person chat takes the message's tid", record(655, chat, R"({"msgUnread":4})"), 655, "chat-tid", "Ann", "http://p/a.png", 4, true},
        {"group chat takes the group record's tid", record(625, group), 625, "g-tid", "Ann", "http://p/a.png", 0, true},
        {"audit shows the group's name and picture", record(630, audit), 630, "record-tid", "Family", "http://p/g.png", 0, true},
        {"unread as a string reads absent", record(600, relation, R"({"msgUnread":"5"})"), 600, "record-tid", "Ann", "http://p/a.png", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OLMessageInfoPtr e = OLMessageInfoReader::parseMessageInfoInDictionary(c.record, QStringLiteral("10"));
        ASSERT_TRUE(e);
        EXPECT_EQ(e->type, c.type);
        EXPECT_EQ(e->messageInfoId, "9001");
        EXPECT_EQ(e->tid, c.tid);
        EXPECT_EQ(e->friendName, c.friendName);
        EXPECT_EQ(e->friendPic, c.friendPic);
        EXPECT_EQ(e->msgUnread, c.unread);
        EXPECT_EQ(e->msgRead, c.read);
    }

    // Per-type contents.
    const auto person = OLMessageInfoReader::parseMessageInfoInDictionary(record(655, chat), "10");
    ASSERT_TRUE(person->chatMessage);
    // The chat record decides the role: it has toUser and no toGroup, so it is a message to a
    // person. The group record below has toGroup and gets role 2.
    EXPECT_EQ(person->chatMessage->role(), 1);
    EXPECT_EQ(person->chatMessage->fromId(), "20");
    const auto groupEntry = OLMessageInfoReader::parseMessageInfoInDictionary(record(625, group), "10");
    // One group record of type 0 fills three parts: the record, the status read from its inner
    // JSON and the chat message made from it.
    ASSERT_TRUE(groupEntry->message && groupEntry->statusInfo && groupEntry->chatMessage);
    EXPECT_EQ(groupEntry->message->toGroup, "77");
    EXPECT_EQ(groupEntry->statusInfo->groupId(), "77");
    // The inner JSON has been replaced by a readable line built from the name "Ann" and status 2,
    // a rejected application.
    EXPECT_EQ(groupEntry->message->content, "Ann的申请被拒绝");
    EXPECT_EQ(groupEntry->chatMessage->role(), 2);
    // A group chat record names its sender "fromRealName".
    const QString chatInGroup = contentOf(obj(R"({"tid":"gc","fromUser":21,"fromRealName":"Bob","toGroup":77,"type":1,"content":"hi"})"));
    const auto groupChat = OLMessageInfoReader::parseMessageInfoInDictionary(record(625, chatInGroup), "10");
    ASSERT_TRUE(groupChat->message);
    EXPECT_EQ(groupChat->message->fromUserName, "Bob");
    // An audit entry holds the group's data directly in its content, without a chat record around
    // it: fromGroup becomes the group id and fromGroupStatus the change type.
    const auto auditEntry = OLMessageInfoReader::parseMessageInfoInDictionary(record(630, audit), "10");
    ASSERT_TRUE(auditEntry->statusInfo);
    EXPECT_EQ(auditEntry->statusInfo->changeType(), 1);
    EXPECT_EQ(auditEntry->statusInfo->groupId(), "77");
    EXPECT_EQ(auditEntry->statusInfo->fromGroupDescription(), "us");
    const auto rel = OLMessageInfoReader::parseMessageInfoInDictionary(record(600, relation), "10");
    EXPECT_EQ(rel->relationType, 1);
    // The content has the number 1 for fromSelf but a JSON true for confirm; both must read as
    // true.
    EXPECT_TRUE(rel->isSelfRequestRelation);
    EXPECT_EQ(rel->relateionCode, "r12");
    EXPECT_EQ(rel->customRelation, "uncle");
    EXPECT_TRUE(rel->relConfirm);
    // A text that is not JSON leaves the parts absent and the relation fields at their defaults.
    const auto plain = OLMessageInfoReader::parseMessageInfoInDictionary(record(601, "just words"), "10");
    EXPECT_FALSE(plain->message || plain->statusInfo || plain->chatMessage);
    EXPECT_EQ(plain->relationType, 0);
    EXPECT_FALSE(plain->isSelfRequestRelation || plain->relConfirm);

    // The list reader keeps the kept types only, in order, and skips elements that are not objects.
    const QJsonArray list{record(601, "a"), record(602, "b"), 5, record(655, chat)};
    // Here 602 disappears, while the reader for a single entry returns it with type -1. With the
    // bare 5 skipped as well, four elements leave two entries.
    const OLMessageInfoArray kept = OLMessageInfoReader::parseMessageInfoInArray(list, "10");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0]->type, 601);
    EXPECT_EQ(kept[1]->type, 655);
}

TEST(MessageBoxRecords, CacheMarksTouchTheRightEntries)
{
    // Sets only the id, the friend and the type, so the marks checked below start from the
    // defaults of OLMessageInfo.
    auto entry = [](const char* id, const char* friendId, int type) {
        auto e = std::make_shared<OLMessageInfo>();
        e->messageInfoId = id;
        e->friendId = friendId;
        e->type = type;
        return e;
    };
    // The cache is one shared instance. The test replaces its whole list at the start and clears
    // it at the end, so entries neither come in from other tests nor stay behind for them.
    OLMessageInfoList* box = OLMessageInfoList::getInstance();
    // Id "1" occurs twice, with types 600 and 601. After the deletion the order is "2", "1", "3",
    // which the indexes below rely on.
    box->setMessageInfoList({entry("1", "a", 600), entry("2", "b", 655), entry("1", "a", 601), entry("3", "a", 608)});
    // A repeated id: only the first goes.
    box->deleteMessageInfo("1");
    ASSERT_EQ(box->messageInfoList().size(), 3);
    EXPECT_EQ(box->messageInfoList()[0]->messageInfoId, "2");
    box->readMessageInfo("1");
    EXPECT_TRUE(box->messageInfoList()[1]->msgRead);
    EXPECT_FALSE(box->messageInfoList()[2]->msgRead);
    // Every entry of the friend, whatever its type.
    box->confirmRelation("a");
    // Compares two truth values: an entry is both related and read exactly when its friend is "a".
    // This covers both directions, so entry "2" of friend "b" must have been left alone.
    for (const auto& e : box->messageInfoList())
        EXPECT_EQ(e->relationType == 1 && e->msgRead, e->friendId == "a") << e->messageInfoId.toStdString();
    // Goes by the friend as well: the entry of "b" is a chat entry of type 655 and is confirmed
    // all the same.
    box->confirmModifyRelation("b");
    EXPECT_TRUE(box->messageInfoList()[0]->relConfirm);
    box->messageInfoList()[0]->msgUnread = 3; // the chat entry's unread messages
    box->readMessageInfoAll();
    for (const auto& e : box->messageInfoList()) {
        EXPECT_TRUE(e->msgRead);
        EXPECT_EQ(e->msgUnread, 0) << "reading all reads the chats' messages too, as the service does";
    }
    box->clearMessageInfoList();
    EXPECT_TRUE(box->messageInfoList().isEmpty());
}

} // namespace
