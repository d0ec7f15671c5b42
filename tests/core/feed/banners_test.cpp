// Head banners: the service's banner types as feed roles, the reading of "headpic" (nothing skipped, absent
// members as their sentinels, "pageIOS" kept as the text it is), selection per feed, and the banner file
// (read back whole; a missing or damaged file keeps the list in memory).
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLWidgetManager.h"

#include <QCborArray>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

// The banner file as a fetch writes it: the list as the root array.
void writeBanners(const QList<OLHeadADPtr>& list)
{
    QCborArray array;
    for (const auto& ad : list)
        array.append(OLArchiveWriter::encodeRecord(*ad));
    ASSERT_TRUE(OLArchive::writeRoot(OLPersistentHelper::headADListPath(), array));
}

QList<OLHeadADPtr> parse(const char* json)
{
    return OLHeadAD::parseHeadADInArray(QJsonDocument::fromJson(json).array());
}

TEST(HeadBanners, TypesBecomeFeedRoles)
{
    struct Case {
        const char* element;
        int role;
    };
    const Case cases[] = {
        {R"({"type":1})", 7},     {R"({"type":2})", 0},     {R"({"type":3})", 4},   {R"({"type":9})", -1},
        {R"({"type":0})", -1},    {R"({"type":-1})", -1},   {R"({})", -1},          {R"({"type":"2"})", -1},
        {R"({"type":null})", -1}, {R"({"type":2.7})", 0},   {R"(7)", -1},           {R"(null)", -1},
    };
    for (const Case& c : cases) {
        const QList<OLHeadADPtr> ads = parse((std::string("[") + c.element + "]").c_str());
        ASSERT_EQ(ads.size(), 1) << c.element;
        EXPECT_EQ(ads[0]->role(), c.role) << c.element;
    }
}

TEST(HeadBanners, ReadingKeepsOrderAndSentinelsAndSelectsPerFeed)
{
    // A family banner, then an anonymous one without "pageIOS" and "createAt", then one of no feed whose
    // command is text that looks like code: it is kept as it came and never read.
    const char* reply = R"([{"pic":"http://p/2.jpg","type":2,"pageIOS":"ol://feed/family","createAt":1700000000001},
                            {"pic":"http://p/1.jpg","type":1},
                            {"pic":"http://p/9.jpg","type":9,"pageIOS":"javascript:alert(1);rm -rf /","createAt":"12"}])";
    const QList<OLHeadADPtr> ads = parse(reply);
    ASSERT_EQ(ads.size(), 3);
    EXPECT_EQ(ads[0]->pic(), QStringLiteral("http://p/2.jpg"));
    EXPECT_EQ(ads[0]->action(), QStringLiteral("ol://feed/family"));
    EXPECT_EQ(ads[0]->createAt(), 1700000000001);
    EXPECT_TRUE(ads[1]->action().isNull());
    EXPECT_EQ(ads[1]->createAt(), kNoTime);
    EXPECT_TRUE(ads[1]->id().isNull()) << "the service gives no id";
    EXPECT_EQ(ads[2]->action(), QStringLiteral("javascript:alert(1);rm -rf /"));
    EXPECT_EQ(ads[2]->createAt(), 12);

    EXPECT_TRUE(OLHeadAD::parseHeadADInArray({}).isEmpty()) << "an absent \"headpic\" reads as no banners";

    // The banner file: a list written as a fetch writes it comes back whole and in order, also after the
    // manager saved it again.
    QTemporaryDir root;
    OLPersistentHelper::setDataRoot(root.path());
    OLWidgetManager manager;
    EXPECT_FALSE(manager.loadHeadAD()) << "no file yet";
    writeBanners(ads);
    ASSERT_TRUE(manager.loadHeadAD());
    ASSERT_TRUE(manager.saveHeadAD());
    OLWidgetManager again;
    ASSERT_TRUE(again.loadHeadAD());
    ASSERT_EQ(again.headADList().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(again.headADList()[i]->pic(), ads[i]->pic());
        EXPECT_EQ(again.headADList()[i]->action(), ads[i]->action());
        EXPECT_EQ(again.headADList()[i]->role(), ads[i]->role());
        EXPECT_EQ(again.headADList()[i]->createAt(), ads[i]->createAt());
    }
    const struct {
        int role;
        QStringList pics;
    } feeds[] = {{0, {"http://p/2.jpg"}}, {7, {"http://p/1.jpg"}}, {4, {}}, {-1, {"http://p/9.jpg"}}, {3, {}}};
    for (const auto& f : feeds) {
        QStringList pics;
        for (const auto& ad : manager.getHeadADList(f.role))
            pics << ad->pic();
        EXPECT_EQ(pics, f.pics) << f.role;
    }

    // A damaged file keeps the list; logout empties memory and leaves the file.
    {
        QFile f(OLPersistentHelper::headADListPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("OLKA\x01 not an archive");
    }
    EXPECT_FALSE(manager.loadHeadAD());
    EXPECT_EQ(manager.headADList().size(), 3);
    manager.reset();
    for (int role : {0, 7, 4, -1})
        EXPECT_TRUE(manager.getHeadADList(role).isEmpty());
    EXPECT_TRUE(QFile::exists(OLPersistentHelper::headADListPath()));
    OLPersistentHelper::setDataRoot(QString());
}

} // namespace
