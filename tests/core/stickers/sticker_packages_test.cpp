// Sticker packages against devserver on loopback: a synchronisation lists the groups and their stickers,
// downloads the packages one after the other, checks their MD5 and unpacks them into their group's folder;
// groups unpacked with the service's times are not downloaded again; crafted packages write nothing outside
// their folder. The catalogue's readers (built-in UTF-16 lists, refused codes) are checked without the service.
#include "Manager/Model/OLSurprise.h"
#include "Manager/OLSurpriseManager.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLSurpriseConfig.h"
#include "core_registry_devserver.h"
#include "fixed_own_account.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QStringEncoder>

namespace {

using Harness = oltest::CoreRegistryDevServer;
Harness& harness() { return Harness::get(QStringLiteral("listSurpriseGroup")); }

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Every file below folder, as relative paths.
QStringList filesBelow(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A manager of its own over its own catalogue, logged in as a guest of the harness's server.
class StickerPackages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(h.server.isReady());
        const QJsonObject login = h.server.postJson(QStringLiteral("/api/GuestLogin?token=stickers"), {});
        token = login.value("token").toString();
        ASSERT_FALSE(token.isEmpty());
        manager.setCatalogue(&catalogue);
        account.tokenValue = token;
        manager.setOwnAccount(&account);
        manager.eventSurpriseListUpdate().attachBlock([this](const OLNotification&) { ++events; }, &manager);
    }
    void sync()
    {
        bool done = false;
        manager.asyncUpdateSurpriseGroups([&done] { done = true; });
        ASSERT_TRUE(oltest::waitUntil([&] { return done; }, 20000));
    }
    QJsonObject publish(const QString& code, const QString& folder)
    {
        return h.server.postJson(QStringLiteral("/test/stickers/publish"), {{"groupCode", code}, {"folder", folder}});
    }
    int downloadsOf(const QJsonObject& group)
    {
        const QString file = group.value("url").toString().section(QLatin1Char('/'), -1);
        return h.server.getJson(QStringLiteral("/test/stickers/downloads")).value(file).toInt();
    }
    // A package folder of two stickers.
    QString stickerFolder(const QString& name)
    {
        const QString dir = QDir(tmp.path()).filePath(name);
        for (const char* code : {"wave", "hug"}) {
            writeFile(dir + "/" + code + "/config.xml", QByteArray("<stage><pic>pic.png</pic></stage>"));
            writeFile(dir + "/" + code + "/pic.png", QByteArray(3000, 'p') + code);
            writeFile(dir + "/" + code + "/logo.png", QByteArray("logo ") + code);
        }
        return dir;
    }
    bool ready(const QString& code) const { return catalogue.getGroupReady(code) != nullptr; }

    Harness& h = harness();
    QTemporaryDir tmp;
    QString token;
    oltest::FixedOwnAccount account;
    OLSurpriseList catalogue{QStringLiteral("/nonexistent")};
    OLSurpriseManager manager;
    int events = 0;
};

TEST_F(StickerPackages, SyncDownloadsChecksAndUnpacksAndOnlyChangedGroupsComeAgain)
{
    const QJsonObject group = publish(QStringLiteral("family"), stickerFolder(QStringLiteral("family")));
    ASSERT_EQ(group.value("groupCode").toString(), "family");
    sync();
    ASSERT_TRUE(ready(QStringLiteral("family")));
    const QString folder = QDir(OLPersistentHelper::surprisePath()).filePath(QStringLiteral("family"));
    EXPECT_EQ(filesBelow(folder), (QStringList{"hug/config.xml", "hug/logo.png", "hug/pic.png", "wave/config.xml",
                                               "wave/logo.png", "wave/pic.png"}));
    EXPECT_EQ(QFile(folder + "/wave/pic.png").size(), 3004);
    // The package is gone once unpacked; the stickers are found by code, with their folder.
    const QString zipName = group.value("url").toString().section(QLatin1Char('/'), -1);
    EXPECT_FALSE(QFile::exists(QDir(OLPersistentHelper::surprisePath()).filePath(zipName)));
    const OLSurprisePtr hug = manager.getSurprise(QStringLiteral("hug"));
    ASSERT_TRUE(hug);
    EXPECT_EQ(hug->surprisePath, folder + "/hug");
    EXPECT_EQ(downloadsOf(group), 1);
    EXPECT_GE(events, 2); // the list, then the unpacked group

    // Stored: another catalogue reads the same ready list back.
    OLSurpriseList other{QStringLiteral("/nonexistent")};
    ASSERT_TRUE(other.loadReady());
    ASSERT_TRUE(other.getGroupReady(QStringLiteral("family")));
    EXPECT_EQ(other.getGroupReady(QStringLiteral("family"))->surpriseList.size(), 2);

    // Unchanged: not downloaded again, still ready.
    sync();
    EXPECT_TRUE(ready(QStringLiteral("family")));
    EXPECT_EQ(downloadsOf(group), 1);

    // A moved "updateAt": downloaded again and unpacked over the old folder.
    h.server.postJson(QStringLiteral("/test/stickers/change"), {{"groupCode", "family"}, {"touch", true}});
    sync();
    EXPECT_TRUE(ready(QStringLiteral("family")));
    EXPECT_EQ(downloadsOf(group), 2);

    // A deleted folder brings the package back whatever the ready list says.
    QDir(folder).removeRecursively();
    sync();
    EXPECT_TRUE(QFile::exists(folder + "/hug/logo.png"));
    EXPECT_EQ(downloadsOf(group), 3);
}

TEST_F(StickerPackages, WrongMd5LeavesTheGroupNotReadyAndThePackageKept)
{
    const QJsonObject group = publish(QStringLiteral("mismatch"), stickerFolder(QStringLiteral("mismatch")));
    h.server.postJson(QStringLiteral("/test/stickers/change"), {{"groupCode", "mismatch"}, {"wrongMd5", true}});
    sync();
    EXPECT_FALSE(ready(QStringLiteral("mismatch")));
    const QString zipName = group.value("url").toString().section(QLatin1Char('/'), -1);
    EXPECT_TRUE(QFile::exists(QDir(OLPersistentHelper::surprisePath()).filePath(zipName)));
    EXPECT_FALSE(QFile::exists(QDir(OLPersistentHelper::surprisePath()).filePath(QStringLiteral("mismatch"))));
    EXPECT_EQ(manager.getSurprise(QStringLiteral("wave")), nullptr);
}

TEST_F(StickerPackages, WithThreeGroupsAndTheFirstFailingTheOthersCome)
{
    for (const char* code : {"first", "second", "third"})
        publish(QString::fromLatin1(code), stickerFolder(QString::fromLatin1(code)));
    h.server.postJson(QStringLiteral("/test/stickers/change"), {{"groupCode", "first"}, {"failDownload", true}});
    sync();
    EXPECT_FALSE(ready(QStringLiteral("first")));
    EXPECT_TRUE(ready(QStringLiteral("second")));
    EXPECT_TRUE(ready(QStringLiteral("third")));
    // The failed group comes at the next synchronisation.
    h.server.postJson(QStringLiteral("/test/stickers/change"), {{"groupCode", "first"}, {"failDownload", false}});
    sync();
    EXPECT_TRUE(ready(QStringLiteral("first")));
}

TEST_F(StickerPackages, CraftedPackagesWriteNothingOutsideTheirFolder)
{
    manager.setPackageLimits({1024 * 1024, 8});
    const QString outside = OLPersistentHelper::surprisePath(); // the folder above every group's folder
    const QString absolute = QDir(tmp.path()).filePath(QStringLiteral("absolute.txt"));
    struct Case {
        const char* name;
        QJsonArray entries;
        bool becomesReady;
        QStringList inside; // the files written into the group's folder
    };
    const QJsonObject ok{{"name", "ok/a.txt"}, {"data", "fine"}};
    const Case cases[] = {
        {"dotdot", {QJsonObject{{"name", "../dotdot.txt"}, {"data", "x"}}, QJsonObject{{"name", "ok/../../up.txt"}, {"data", "x"}}, ok},
         true, {"ok/a.txt"}},
        {"backslash", {QJsonObject{{"name", "..\\back.txt"}, {"data", "x"}}, ok}, true, {"ok/a.txt"}},
        {"absolute", {QJsonObject{{"name", absolute}, {"data", "x"}}, ok}, true, {"ok/a.txt"}},
        {"symlink",
         {QJsonObject{{"name", "ok/link"}, {"data", outside}, {"symlink", true}},
          QJsonObject{{"name", "ok/link/through.txt"}, {"data", "x"}}, ok},
         true, {"ok/a.txt", "ok/link/through.txt"}},
        {"understated", {ok, QJsonObject{{"name", "big.bin"}, {"zeros", 100000}, {"declaredSize", 10}}}, false, {}},
        {"toobig", {ok, QJsonObject{{"name", "big.bin"}, {"zeros", 2 * 1024 * 1024}}}, false, {}},
        {"toomany", {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray entries = c.entries;
        if (QLatin1String(c.name) == QLatin1String("toomany"))
            for (int i = 0; i < 9; ++i)
                entries.append(QJsonObject{{"name", QStringLiteral("f%1").arg(i)}, {"data", "x"}});
        const QString code = QStringLiteral("crafted-%1").arg(QLatin1String(c.name));
        const QJsonObject g = h.server.postJson(QStringLiteral("/test/stickers/crafted"),
                                                {{"groupCode", code}, {"entries", entries}});
        ASSERT_EQ(g.value("groupCode").toString(), code);
        sync();
        EXPECT_EQ(ready(code), c.becomesReady);
        if (c.becomesReady) {
            EXPECT_EQ(filesBelow(QDir(outside).filePath(code)), c.inside);
        }
        const QFileInfo big(QDir(outside).filePath(code + "/big.bin"));
        EXPECT_TRUE(!big.exists() || big.size() <= 1024 * 1024);
        for (const QString& path : {outside + "/dotdot.txt", outside + "/up.txt", outside + "/back.txt",
                                    outside + "/through.txt", absolute})
            EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(QFileInfo(QDir(outside).filePath(code + "/ok/link")).isSymLink());
    }
}

// The harness lives until the program ends, and so do its data folder and its server's; a run of this program
// still leaves nothing in the temporary folder once it has exited (runs side by side would otherwise fill it).
TEST(StickerHarness, ARunLeavesNothingInTheTemporaryFolder)
{
    QTemporaryDir tmp, logs;
    ASSERT_TRUE(tmp.isValid() && logs.isValid());
    oltest::ChildProcess run(QCoreApplication::applicationFilePath().toStdString(),
                             {"--gtest_filter=StickerPackages.WrongMd5LeavesTheGroupNotReadyAndThePackageKept"},
                             logs.filePath("out.log").toStdString(), logs.filePath("err.log").toStdString(),
                             {{"TMPDIR", tmp.path().toStdString()}});
    ASSERT_TRUE(oltest::waitUntil([&] { return run.exited(); }, 120000));
    ASSERT_EQ(run.exitCode(), 0) << oltest::readTextFile(logs.filePath("out.log").toStdString());
    const QStringList left = QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// The catalogue's readers: built-in lists in UTF-16 of either byte order, codes and addresses that cannot be
// paths refused, invalid records dropped.
TEST(StickerCatalogue, BuiltInListsReadInEitherByteOrderAndBadCodesAreRefused)
{
    const QByteArray groups = R"({"groups":[{"id":12,"groupName":"家人","groupCode":"home","url":"","status":1},
        {"id":13,"groupCode":"off","status":0},{"groupCode":"nostatus"},{"groupCode":"../up"}]})";
    const QByteArray stickers = R"({"list":[{"groupCode":"home","surprises":[{"id":1,"code":"wave","groupCode":"home"}]},
        {"groupCode":"home","surprises":[{"id":2,"code":"hug","groupCode":"home"},{"id":3,"code":"gone","groupCode":"home","status":0},
        {"id":4,"code":"a/b","groupCode":"home"}]},{"surprises":[]}]})";
    for (const auto encoding : {QStringConverter::Utf16LE, QStringConverter::Utf16BE}) {
        for (const bool bom : {true, false}) {
            QTemporaryDir dir;
            QStringEncoder encode(encoding, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            writeFile(dir.filePath("groups.txt"), encode(QString::fromUtf8(groups)));
            writeFile(dir.filePath("surprises.txt"), encode(QString::fromUtf8(stickers)));
            OLSurpriseList list(dir.path());
            ASSERT_EQ(list.surpriseGroupListLocal().size(), 2); // "off" is invalid, "../up" refused
            const OLSurpriseGroupPtr home = list.getGroupLocal(QStringLiteral("home"));
            ASSERT_TRUE(home);
            EXPECT_EQ(home->groupId, "12");
            EXPECT_EQ(home->groupName, "家人");
            EXPECT_EQ(list.getGroupLocal(QStringLiteral("nostatus"))->groupId, "-9223372036854775808");
            // The later entry of a code replaces the earlier one; invalid and unsafe stickers are left out.
            ASSERT_EQ(home->surpriseList.size(), 1);
            EXPECT_EQ(home->surpriseList.first()->surpriseCode, "hug");
            EXPECT_EQ(list.getSurpriseLocal(QStringLiteral("gone")), nullptr);
        }
    }
    // A service group whose address ends in something that cannot name a file is refused.
    EXPECT_EQ(OLSurpriseList::parseSurpriseGroupInDictionary(
                  QJsonObject{{"groupCode", "ok"}, {"url", "http://h/pkg/..?x=1"}}, true), nullptr);
    EXPECT_TRUE(OLSurpriseList::parseSurpriseGroupInDictionary(
        QJsonObject{{"groupCode", "ok"}, {"url", "http://h/pkg/ok-1.zip?x=1"}}, true));
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "名字", "a b"})
        EXPECT_FALSE(OLSurpriseList::isPlainName(QString::fromUtf8(bad))) << bad;
}

// The application's own group: both stickers listed, each folder with its picture, sound, icon and a description
// the player accepts.
TEST(StickerCatalogue, TheBuiltInGroupIsCompleteAndItsDescriptionsAreAccepted)
{
    OLSurpriseList list;
    ASSERT_EQ(list.surpriseGroupListLocal().size(), 1);
    const OLSurpriseGroupPtr family = list.getGroupLocal(QStringLiteral("family"));
    ASSERT_TRUE(family);
    ASSERT_EQ(family->surpriseList.size(), 2);
    for (const OLSurprisePtr& s : family->surpriseList) {
        SCOPED_TRACE(s->surpriseCode.toStdString());
        QString why;
        const auto stage = OLSurpriseConfig::read(s->surprisePath + "/config.xml", &why);
        ASSERT_TRUE(stage) << why.toStdString();
        EXPECT_EQ(stage->actors.size(), 1);
        for (const QString& file : {stage->picture, stage->media, QStringLiteral("logo.png")})
            EXPECT_TRUE(QFile::exists(s->surprisePath + "/" + file)) << file.toStdString();
    }
}

} // namespace

namespace {

// The sticker description: values, the later of two elements winning, and the counts that reject a file.
TEST(StickerConfig, ReadsTheStageAndRejectsBadCounts)
{
    const QByteArray good = R"(<stage><id>7</id><name>wave</name><pic>a/b/old.png</pic><pic_name>../sprite.png</pic_name>
        <media_name>x\chime.wav</media_name><duration>2.5</duration><width_height>200, 120</width_height>
        <src_scale>0.5,0.5</src_scale>
        <actor><bone><rect_ltwhxy>0,0,40,20</rect_ltwhxy><rect_src>10,10,50,30</rect_src>
          <ba><start_end>0,1</start_end><rect_from>0,0,80,40</rect_from><rect_to>0,0,40,20</rect_to>
              <rect_ft>5,6</rect_ft><rotate>0,90,1,2</rotate><alpha>0,1</alpha></ba>
          <ba><start_end_invisible>1,2</start_end_invisible><rect_smft>1,1,2,2,3,4</rect_smft></ba>
        </bone></actor></stage>)";
    QString why;
    const auto stage = OLSurpriseConfig::parse(good, &why);
    ASSERT_TRUE(stage) << why.toStdString();
    EXPECT_EQ(stage->picture, "sprite.png");
    EXPECT_EQ(stage->media, "chime.wav");
    EXPECT_EQ(stage->width, 200);
    EXPECT_DOUBLE_EQ(stage->duration, 2.5);
    ASSERT_EQ(stage->actors.size(), 1);
    const OLSurpriseBone& bone = stage->actors[0].bones.at(0);
    EXPECT_EQ(bone.rect, QRectF(10, 10, 40, 20)); // rect_src wins
    ASSERT_EQ(bone.segments.size(), 2);
    const OLSurpriseSegment& first = bone.segments[0];
    EXPECT_EQ(*first.scaleFrom, QPointF(2, 2));
    EXPECT_EQ(*first.positionFrom, QPointF(5, 6)); // rect_ft wins over rect_from
    EXPECT_EQ(*first.positionTo, QPointF(5, 6));
    EXPECT_EQ(*first.rotatePivot, QPointF(1, 2));
    const OLSurpriseSegment& second = bone.segments[1];
    EXPECT_TRUE(second.invisible);
    EXPECT_EQ(*second.positionTo, QPointF(3, 4));

    struct Bad {
        const char* why;
        const char* xml;
    };
    const Bad bad[] = {
        {"another root", "<scene/>"},
        {"three sizes", "<stage><width_height>1,2,3</width_height></stage>"},
        {"one scale", "<stage><src_scale>1</src_scale></stage>"},
        {"five-number rectangle", "<stage><actor><bone><rect_ltwhxy>1,2,3,4,5</rect_ltwhxy></bone></actor></stage>"},
        {"short smft", "<stage><actor><bone><ba><rect_smft>1,2,3,4,5</rect_smft></ba></bone></actor></stage>"},
        {"one rotation", "<stage><actor><bone><ba><rotate>1</rotate></ba></bone></actor></stage>"},
        {"text for a number", "<stage><duration>long</duration></stage>"},
        {"malformed", "<stage><duration>1</stage>"},
        {"nested value", "<stage><duration><x/></duration></stage>"},
        {"size past a whole number", "<stage><width_height>4222222222222,200</width_height></stage>"},
        {"negative size past a whole number", "<stage><width_height>200,-3e12</width_height></stage>"},
        {"position past a whole number", "<stage><position>1e10</position></stage>"},
    };
    for (const Bad& b : bad)
        EXPECT_FALSE(OLSurpriseConfig::parse(QByteArray(b.xml))) << b.why;
}

} // namespace
