// Member points: the history entry's reader and archive, the cache's merge of a first page and its append of
// later pages.
#include "Manager/Model/OLMemberPoint.h"
#include "Utils/OLJsonParser.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

// Text that is not a JSON object gives an empty object, so a slip in a literal shows up as absent
// values and not as a parse error.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

OLMemberPointPtr entry(const char* id)
{
    auto p = std::make_shared<OLMemberPoint>();
    p->setMemberPointId(QString::fromLatin1(id));
    return p;
}

QStringList ids(const QList<OLMemberPointPtr>& list)
{
    QStringList out;
    for (const OLMemberPointPtr& p : list)
        out << p->memberPointId();
    return out;
}

TEST(MemberPoints, EntriesReadTheirTypesIdsAndAbsentValues)
{
    // Several service types fold into one: 4, 5 and 6 read as 4, and 7 and 8 as 7. 0 and 10 are
    // outside the known range and read as -1.
    const struct {
        int serviceType;
        int type;
    } types[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {7, 7}, {8, 7}, {9, 9}, {10, -1}, {0, -1}};
    for (const auto& t : types) {
        const OLMemberPointPtr p =
            OLMemberPointsList::parseMemberPointInDictionary(QJsonObject{{QStringLiteral("type"), t.serviceType}});
        EXPECT_EQ(p->type(), t.type) << t.serviceType;
    }
    const OLMemberPointPtr full = OLMemberPointsList::parseMemberPointInDictionary(obj(
        R"({"id":42,"userId":"7","inviteUser":9,"inviteUserName":"张","inviteUserPic":"p","type":1,"score":50,"createTime":1000})"));
    EXPECT_EQ(full->memberPointId(), "42");
    EXPECT_EQ(full->userId(), "7");
    EXPECT_EQ(full->inviteUserId(), "9");
    EXPECT_EQ(full->score(), 50);
    // With no members at all, a numeric id becomes the absent number printed as text, while a name
    // stays a null string.
    const OLMemberPointPtr sparse = OLMemberPointsList::parseMemberPointInDictionary(QJsonObject());
    EXPECT_EQ(sparse->type(), -1);
    EXPECT_EQ(sparse->inviteUserId(), QString::number(OLJsonParser::kAbsentInt64));
    EXPECT_TRUE(sparse->inviteUserName().isNull());
    EXPECT_EQ(sparse->createTime(), OLJsonParser::kAbsentInt64);
    // The 7 and the null are no objects and are skipped, so four elements give two entries.
    EXPECT_EQ(OLMemberPointsList::parseMemberPointsInArray(QJsonDocument::fromJson(R"([{"id":1},7,null,{"id":2}])").array()).size(), 2);

    OLArchiveWriter writer;
    full->encodeWithCoder(writer);
    OLMemberPoint back;
    back.initWithCoder(OLArchiveReader(writer.map()));
    EXPECT_EQ(back.memberPointId(), "42");
    EXPECT_EQ(back.inviteUserName(), "张");
    EXPECT_EQ(back.type(), 1);
    EXPECT_EQ(back.createTime(), 1000);
}

TEST(MemberPoints, FirstPagesMergeAndLaterPagesAppendNewIdsOnly)
{
    OLMemberPointsList cache;
    cache.addMemberPointsList({entry("1"), entry("2"), entry("3")}, true);
    const OLMemberPointPtr three = cache.memberPointsList()[2];
    // Merging a first page drops the cached 1 and 2, which it lacks, keeps the cached object for 3
    // and adds 4.
    cache.addMemberPointsList({entry("3"), entry("4")}, true);
    EXPECT_EQ(ids(cache.memberPointsList()), QStringList({"3", "4"}));
    EXPECT_EQ(cache.memberPointsList()[0], three) << "the cached entry stays";

    // 4 is already held and the second 5 repeats one just added, so appending this page adds a
    // single entry.
    cache.addMemberPointsList({entry("4"), entry("5"), entry("5")}, false);
    EXPECT_EQ(ids(cache.memberPointsList()), QStringList({"3", "4", "5"}));

    cache.setTotalScore(90);
    // Clearing empties the list but leaves the total score; reset() below clears both.
    cache.clearMemberPointsList();
    EXPECT_EQ(cache.totalScore(), 90);
    cache.addMemberPointsList({entry("1")}, false);
    cache.reset();
    EXPECT_TRUE(cache.memberPointsList().isEmpty());
    EXPECT_EQ(cache.totalScore(), 0);
}

} // namespace
