// The chat record: defaults, the archive, and the readers of the service's chat records and of the JSON texts
// some message types carry.
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/Model/OLPullMessage.h"
#include "Manager/OLMessageManager.h"
#include "Utils/OLKeyedArchiver.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

TEST(MessageRecord, PlainCreationAndArchive)
{
    // A message built in code starts as sent, to a person and without a type. The smallest integer
    // marks a length or time that was never set, which keeps it apart from a real 0.
    OLMessage plain;
    EXPECT_EQ(plain.type(), -1);
    EXPECT_EQ(plain.role(), 1);
    EXPECT_EQ(plain.sendStatus(), 2);
    EXPECT_EQ(plain.verify(), 1);
    EXPECT_EQ(plain.mediaLength(), std::numeric_limits<int>::min());
    EXPECT_EQ(plain.localTime(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(plain.serverTime(), std::numeric_limits<qint64>::min());

    // Every archived field survives, the card included; the question does not; a missing key reads as 0.
    auto m = OLMessageManager::parseMessageInDictionary(json(R"({"id":"L1","tid":"T1","fromUser":11,"toUser":22,
        "content":"{\"title\":\"t\",\"content\":\"c\",\"pic\":\"p\",\"url\":\"u\"}","createAt":1700000000123,
        "type":13,"isPlay":1,"length":7,"pic":"f","ratio":"480_640","fromRealName":"n","fromPicUrl":"pp"})"));
    // Attached only to show that the archive leaves it out: after decoding, the question must be
    // gone while the card is still there.
    m->setShareQuestion(std::make_shared<OLQuestion>());
    const QCborMap map = OLArchiveWriter::encodeRecord(*m);
    auto back = OLArchiveReader::decodeRecord<OLMessage>(map);
    EXPECT_EQ(back->messageTid(), "T1");
    EXPECT_EQ(back->fromId(), "11");
    EXPECT_EQ(back->toId(), "22");
    EXPECT_EQ(back->serverTime(), 1700000000123);
    // The service record has a single time, createAt, and it fills both the server time and the
    // local time, here with its milliseconds kept.
    EXPECT_EQ(back->localTime(), 1700000000123);
    EXPECT_EQ(back->mediaLength(), 7);
    EXPECT_TRUE(back->isMediaPlayed());
    // The ratio text gives the height first: "480_640" is 480 high and 640 wide.
    EXPECT_EQ(back->imgHeight(), 480);
    EXPECT_EQ(back->imgWidth(), 640);
    ASSERT_TRUE(back->businessChannelContent());
    EXPECT_EQ(back->businessChannelContent()->linkUrl(), "u");
    EXPECT_EQ(back->senderPortrait(), "pp");
    EXPECT_FALSE(back->shareQuestion());

    // Decoding overwrites the constructor's defaults even where the key is missing: type becomes 0
    // and not -1, role 0 and not 1. An archive that lacks a key therefore does not behave like a
    // new message.
    auto empty = OLArchiveReader::decodeRecord<OLMessage>(QCborMap());
    EXPECT_EQ(empty->type(), 0);
    EXPECT_EQ(empty->role(), 0);
    EXPECT_EQ(empty->sendStatus(), 0);
    EXPECT_EQ(empty->serverTime(), 0);
}

TEST(MessageRecord, PromotionStartsWithoutTypeAndTimes)
{
    const OLPullMessage p;
    EXPECT_EQ(p.type, -1);
    // All five times share the "never set" mark, so code that compares them has to expect a very
    // large negative number rather than 0.
    EXPECT_EQ(p.category, 0);
    for (qint64 t : {p.beginTime, p.endTime, p.publishTime, p.createAt, p.updateAt})
        EXPECT_EQ(t, std::numeric_limits<qint64>::min());
    EXPECT_TRUE(p.pullMessageId.isNull() && p.title.isNull() && p.link.isNull());
}

TEST(MessageRecord, IsSendFollowsTheLoggedInUser)
{
    // The current user is state shared by the whole process, so the old id is put back at the end.
    // The checks between are expectations, which do not leave the test early; a failing assertion
    // would skip the restore.
    const QString previous = OLPersistentHelper::currentUserId();
    OLMessage m;
    m.setFromId(QStringLiteral("11"));
    OLPersistentHelper::setCurrentUserId(QStringLiteral("11"));
    EXPECT_TRUE(m.isSend());
    // The same message changes its answer when the user changes: isSend compares the sender with
    // the current user at each call and stores nothing.
    OLPersistentHelper::setCurrentUserId(QStringLiteral("12"));
    EXPECT_FALSE(m.isSend());
    OLPersistentHelper::setCurrentUserId(previous);
}

TEST(MessageRecord, ServiceRecordReader)
{
    struct Case {
        const char* name;
        const char* record;
        int type, role;
        const char* toId;
        int length;
        bool played;
        int height, width;
        const char* content;
        const char* firstFrame;
    };
    // A null toId, content or firstFrame means "not checked". A missing or negative length reads
    // as 1, and types outside the accepted set read as -1. Without a receiver the id is the
    // smallest 64-bit number written as text. A ratio must have exactly two parts, otherwise both
    // sizes stay 0. A picture with only one of pic and content uses it for both the content and
    // the first frame.
    const Case cases[] = {
        {"no length, no isPlay", R"({"toUser":5,"type":1,"content":"hi"})", 1, 1, "5", 1, false, 0, 0, "hi", nullptr},
        {"negative length", R"({"toUser":5,"type":4,"length":-3,"isPlay":1})", 4, 1, "5", 1, true, 0, 0, nullptr, nullptr},
        {"toGroup wins over toUser", R"({"toUser":5,"toGroup":"77","type":1})", 1, 2, "77", 1, false, 0, 0, nullptr, nullptr},
        {"numbers as texts", R"({"toUser":5,"toGroup":77,"type":1,"content":12})", 1, 2, "77", 1, false, 0, 0, "12", nullptr},
        {"type 5", R"({"type":5})", -1, 1, "-9223372036854775808", 1, false, 0, 0, nullptr, nullptr},
        {"type 15", R"({"type":15})", -1, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"type 19", R"({"type":19})", -1, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"type 34", R"({"type":34})", -1, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"type 54", R"({"type":54})", -1, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"negative type", R"({"type":-2})", -1, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"no type", R"({})", -1, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"ratio height first", R"({"type":3,"ratio":"480_640"})", 3, 1, nullptr, 1, false, 480, 640, nullptr, nullptr},
        {"ratio without _", R"({"type":3,"ratio":"480"})", 3, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"ratio of three parts", R"({"type":3,"ratio":"1_2_3"})", 3, 1, nullptr, 1, false, 0, 0, nullptr, nullptr},
        {"picture with pic only", R"({"type":2,"pic":"http://p"})", 2, 1, nullptr, 1, false, 0, 0, "http://p", "http://p"},
        {"picture with content only", R"({"type":2,"content":"http://c"})", 2, 1, nullptr, 1, false, 0, 0, "http://c", "http://c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = OLMessageManager::parseMessageInDictionary(json(c.record));
        ASSERT_TRUE(m);
        EXPECT_EQ(m->type(), c.type);
        EXPECT_EQ(m->role(), c.role);
        // The guard is needed because a null pointer would turn into a null string, and the
        // comparison would then demand an empty id.
        if (c.toId) {
            EXPECT_EQ(m->toId(), QString::fromUtf8(c.toId));
        }
        EXPECT_EQ(m->mediaLength(), c.length);
        EXPECT_EQ(m->isMediaPlayed(), c.played);
        EXPECT_EQ(m->imgHeight(), c.height);
        EXPECT_EQ(m->imgWidth(), c.width);
        if (c.content) {
            EXPECT_EQ(m->content(), QString::fromUtf8(c.content));
        }
        if (c.firstFrame) {
            EXPECT_EQ(m->firstFrame(), QString::fromUtf8(c.firstFrame));
        }
    }
}

TEST(MessageRecord, ContentTexts)
{
    struct Case {
        const char* name;
        int type;
        const char* content;
        int shareRole, shareType; // 0: no post
    };
    // The message type decides the role of the post: 30 gives 7, 31 gives 4 and 33 gives 20. The
    // post's own type comes from spec, here 3; without spec it is 1 for type 30 and 2 for types 31
    // and 33.
    const Case posts[] = {
        {"anonymous post with spec", 30, R"({"id":"s1","content":"x","spec":3})", 7, 3},
        {"anonymous post without spec", 30, R"({"id":"s1","content":"x"})", 7, 1},
        {"baby post without spec", 31, R"({"id":"s1"})", 4, 2},
        {"hot-mom post without spec", 33, R"({"id":"s1"})", 20, 2},
        {"not JSON", 30, "not json", 0, 0},
        {"other type", 1, R"({"id":"s1"})", 0, 0},
    };
    for (const Case& c : posts) {
        SCOPED_TRACE(c.name);
        // The sizes go in as width and then height, the reverse of the order in a ratio text.
        const QVariant v = OLMessageManager::parserShareInfo(QString::fromUtf8(c.content), c.type, "pic", 640, 480);
        // When no post was made the variant yields a null pointer, which is how the last two cases
        // are recognised.
        auto share = v.value<OLSharePtr>();
        if (!c.shareRole) {
            EXPECT_FALSE(share);
            continue;
        }
        ASSERT_TRUE(share);
        EXPECT_EQ(share->role(), c.shareRole);
        EXPECT_EQ(share->type(), c.shareType);
        EXPECT_EQ(share->pictures(), QStringList{"pic"});
        EXPECT_EQ(share->horizontalPixel(), 640);
        EXPECT_EQ(share->verticalPixel(), 480);
    }

    // Type 32 returns a question through the same variant, so the caller must ask for the pointer
    // type that fits the message type. Its qtime is a string of digits and is read as a number.
    auto q = OLMessageManager::parserShareInfo(
                 R"({"qid":"q1","groupid":"g1","title":"t","content":"a,b","qtime":"1700000000000"})", 32, "", 0, 0)
                 .value<OLQuestionPtr>();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->Id(), "q1");
    EXPECT_EQ(q->groupId(), "g1");
    EXPECT_EQ(q->thisTime(), 1700000000000);
    EXPECT_TRUE(q->pic().isNull());

    // A record of type 0 shows its status line; the status keeps its lowest byte.
    auto status = OLMessageManager::parseMessageInDictionary(
        json(R"({"type":0,"toGroup":"9","content":"{\"fromUser\":\"5\",\"fromUserName\":\"Ann\",\"fromUserStatus\":257}"})"));
    // The lowest byte of 257 is 1 (257 = 256 + 1), and 1 is the status for joining the group.
    EXPECT_EQ(status->content(), QStringLiteral("Ann加入群"));
    // The second argument is the own user id. It equals fromUser here, so the line addresses the
    // reader as "您" and needs no name, which this record does not have.
    auto own = OLMessageManager::parseMessageInDictionary(
        json(R"({"type":0,"toGroup":"9","content":"{\"fromUser\":\"5\",\"fromUserStatus\":4}"})"), QStringLiteral("5"));
    EXPECT_EQ(own->content(), QStringLiteral("您退出群"));
    EXPECT_FALSE(OLMessageManager::parseGroupStatusInfo(QString("")));
    // "[1]" is valid JSON but an array; a card can only be read from an object, so none is
    // returned.
    EXPECT_FALSE(OLMessageManager::parseBusinessChannelContent(QStringLiteral("[1]")));
}

} // namespace
