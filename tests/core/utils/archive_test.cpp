/*
 * Checks that records written to an archive file come back with the same values, and that damaged
 * files give nothing at all rather than a partial result. Photo and Buddy are the sample records:
 * encodeWithCoder puts their fields under text keys and initWithCoder reads them back, so the two
 * methods must agree on key and type. Some tests send a whole OLList through a file, while others
 * build the CBOR by hand to reach cases such as a repeated key or a missing list.
 */
#include "Base/OLList.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLKeyedArchiver.h"

#include <QCborStreamWriter>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Photo
{
    QString url;
    qint64 size = 0;
    void encodeWithCoder(OLArchiveWriter& c) const
    {
        c.encodeString(QStringLiteral("url"), url);
        c.encodeInt64(QStringLiteral("size"), size);
    }
    void initWithCoder(const OLArchiveReader& c)
    {
        url = c.decodeString(QStringLiteral("url"));
        size = c.decodeInt64(QStringLiteral("size"));
    }
};

// Covers the value kinds the tests need: integer, text, flag, floating point, raw bytes, text
// list, one nested record and a list of them. A key left out of the archive leaves its field at
// the empty or default value.
struct Buddy
{
    qint64 friend_id = 0;
    QString name;
    bool online = false;
    double score = 0;
    QByteArray key;
    QStringList tags;
    std::shared_ptr<Photo> portrait;
    QList<std::shared_ptr<Photo>> album;
    void encodeWithCoder(OLArchiveWriter& c) const
    {
        c.encodeInt64(QStringLiteral("friend_id"), friend_id);
        c.encodeString(QStringLiteral("name"), name);
        c.encodeBool(QStringLiteral("online"), online);
        c.encodeDouble(QStringLiteral("score"), score);
        c.encodeBytes(QStringLiteral("key"), key);
        c.encodeStringList(QStringLiteral("tags"), tags);
        c.encodeObject(QStringLiteral("portrait"), portrait);
        c.encodeList(QStringLiteral("album"), album);
    }
    void initWithCoder(const OLArchiveReader& c)
    {
        friend_id = c.decodeInt64(QStringLiteral("friend_id"));
        name = c.decodeString(QStringLiteral("name"));
        online = c.decodeBool(QStringLiteral("online"));
        score = c.decodeDouble(QStringLiteral("score"));
        key = c.decodeBytes(QStringLiteral("key"));
        tags = c.decodeStringList(QStringLiteral("tags"));
        // The record type has to be named here, because the key alone gives the compiler nothing
        // to deduce it from.
        portrait = c.decodeObject<Photo>(QStringLiteral("portrait"));
        album = c.decodeList<Photo>(QStringLiteral("album"));
    }
};

// GoogleTest builds a new fixture object for each test, so files of the same name in two tests
// can't collide, and the directory goes away with the object.
class Archive : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

TEST_F(Archive, NestedRecordsAndListsRoundTrip)
{
    auto shared = std::make_shared<Photo>(Photo{QStringLiteral("http://p/1_src.jpg"), 10});
    OLList<Buddy> list;
    auto a = std::make_shared<Buddy>();
    // This is 2^53 + 1, which a double can't hold. If the number passed through floating point on
    // the way, it would come back as 9007199254740992.
    a->friend_id = 9007199254740993LL;
    a->name = QStringLiteral("妈妈");
    a->online = true;
    a->score = 2.5;
    // The explicit length matters: the first byte is zero, so without it the array would be empty.
    a->key = QByteArray("\x00\x01\xff", 3);
    a->tags = {QStringLiteral("家人"), QString()};
    a->portrait = shared;
    // The null in the middle is dropped on writing, so the default Photo moves from index 2 to
    // index 1 when read back.
    a->album = {shared, nullptr, std::make_shared<Photo>()};
    auto b = std::make_shared<Buddy>(); // empty record: null texts stay null
    list.setList({a, b});
    list.setList_version(17);
    list.setUser_version(-3);
    // Nothing has created "sub" at this point, so the call has to make the directory itself to
    // succeed.
    ASSERT_TRUE(OLArchive::archiveRootObject(list, path("sub/buddylist.dat")));

    auto back = OLArchive::unarchiveObjectWithFile<OLList<Buddy>>(path("sub/buddylist.dat"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isCached());
    EXPECT_EQ(back->list_version(), 17);
    EXPECT_EQ(back->user_version(), -3);
    ASSERT_EQ(back->list().size(), 2);
    const Buddy& ra = *back->list().at(0);
    EXPECT_EQ(ra.friend_id, 9007199254740993LL);
    EXPECT_EQ(ra.name, QStringLiteral("妈妈"));
    EXPECT_TRUE(ra.online);
    EXPECT_EQ(ra.score, 2.5);
    EXPECT_EQ(ra.key, QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(ra.tags, (QStringList{QStringLiteral("家人"), QString()}));
    ASSERT_TRUE(ra.portrait);
    EXPECT_EQ(ra.portrait->url, QStringLiteral("http://p/1_src.jpg"));
    ASSERT_EQ(ra.album.size(), 2); // the null entry is not archived
    EXPECT_EQ(ra.album.at(0)->size, 10);
    // EXPECT_EQ would treat a null and an empty QString as equal, so isNull is needed to tell that
    // the name stayed null.
    const Buddy& rb = *back->list().at(1);
    EXPECT_TRUE(rb.name.isNull());
    EXPECT_FALSE(rb.portrait);
    // No temporary file is left beside the archive.
    EXPECT_EQ(QDir(path("sub")).entryList(QDir::Files), QStringList{QStringLiteral("buddylist.dat")});
}

TEST_F(Archive, MissingAndCorruptFilesReadAsNothing)
{
    OLList<Buddy> list;
    list.setList({std::make_shared<Buddy>()});
    ASSERT_TRUE(OLArchive::archiveRootObject(list, path("good.dat")));
    QFile good(path("good.dat"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    // A valid archive is the base for the damaged ones below, so each of those differs from a
    // readable file in one known way.
    const QByteArray bytes = good.readAll();

    struct Case
    {
        const char* name;
        QByteArray content;
    };
    // Five bytes is exactly the magic, so MagicOnly has no root value after it. FlippedLength
    // overwrites byte 5, the first byte of the CBOR, with the opening of an indefinite-length map,
    // which then lacks its closing break byte.
    const Case cases[] = {
        {"Empty", QByteArray()},
        {"OtherFormat", QByteArray("bplist00garbage")},
        {"MagicOnly", bytes.left(5)},
        {"Truncated", bytes.left(bytes.size() - 3)},
        {"TrailingBytes", bytes + QByteArray("xx")},
        {"FlippedLength", [&] { QByteArray b = bytes; b[5] = char(0xbf); return b; }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path("bad.dat"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        // Closing flushes the buffered bytes, so the reads below see the full content.
        f.close();
        EXPECT_FALSE(OLArchive::readRoot(path("bad.dat")).has_value());
        EXPECT_FALSE(OLArchive::unarchiveObjectWithFile<OLList<Buddy>>(path("bad.dat")));
    }
    EXPECT_FALSE(OLArchive::unarchiveObjectWithFile<OLList<Buddy>>(path("missing.dat")));
    EXPECT_FALSE(OLArchive::writeRoot(QString(), QCborValue(1)));
}

TEST_F(Archive, ListWithoutArrayDecodesEmptyWithoutVersions)
{
    // Both versions are present but the list itself is not. The versions are then dropped:
    // list_version reads as kNoVersion, not 5, so the list doesn't pass for a cached one.
    QCborMap map;
    map.insert(QStringLiteral("list_version"), 5);
    map.insert(QStringLiteral("user_version"), 6);
    ASSERT_TRUE(OLArchive::writeRoot(path("l.dat"), map));
    auto list = OLArchive::unarchiveObjectWithFile<OLList<Buddy>>(path("l.dat"));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->list().isEmpty());
    EXPECT_FALSE(list->isCached());
    EXPECT_EQ(list->list_version(), OLList<Buddy>::kNoVersion);

    OLList<Buddy> fresh;
    EXPECT_FALSE(fresh.isCached());
    // One version alone isn't enough to count as cached; the state changes only after the second
    // version and a record are set, and reset undoes it.
    fresh.setList_version(1);
    EXPECT_FALSE(fresh.isCached());
    fresh.setUser_version(2);
    fresh.list().append(std::make_shared<Buddy>());
    EXPECT_TRUE(fresh.isCached());
    fresh.reset();
    EXPECT_FALSE(fresh.isCached());
    EXPECT_TRUE(fresh.list().isEmpty());
}

// A record's map as another writer may have left it: keys in another order than they are read, a key standing
// twice, keys that are not texts and values of other kinds.
TEST_F(Archive, RecordReadsKeysInAnyOrderTheFirstOfTwinsAndSkipsOtherKeys)
{
    QByteArray bytes;
    {
        // The stream writer emits pairs just as they are given. QCborMap::insert would replace the
        // first "name" instead of keeping both.
        QCborStreamWriter w(&bytes);
        auto text = [&w](const char* t) { w.append(QString::fromUtf8(t)); };
        w.startMap();
        text("album"); text("not a list");
        w.append(7); text("a number key");
        text("score"); w.append(3);
        text("name"); text("妈妈");
        text("online"); text("yes");
        text("name"); text("second");
        text("friend_id"); w.append(qint64(42));
        w.append(QByteArray("tags")); text("a key of bytes");
        w.endMap();
    }
    const QCborMap map = QCborValue::fromCbor(bytes).toMap();
    // Eight pairs were written, counting both "name" entries, the number key and the byte-string
    // key.
    ASSERT_EQ(map.size(), 8) << "the twin and the other keys are kept in the map";
    const auto b = OLArchiveReader::decodeRecord<Buddy>(map);
    EXPECT_EQ(b->friend_id, 42);
    EXPECT_EQ(b->name, QStringLiteral("妈妈"));
    EXPECT_EQ(b->name, map.value(QStringLiteral("name")).toString()) << "the first of two entries, as the map gives it";
    EXPECT_DOUBLE_EQ(b->score, 3);
    EXPECT_FALSE(b->online) << "a text where a flag belongs reads as the default";
    EXPECT_TRUE(b->tags.isEmpty()) << "a key of bytes is no text key";
    EXPECT_TRUE(b->album.isEmpty());
    EXPECT_TRUE(b->key.isNull());
    const OLArchiveReader reader(map);
    EXPECT_TRUE(reader.contains(QStringLiteral("score")));
    // The integer key 7 doesn't match the text "7", since keys are compared by type as well as
    // value.
    EXPECT_FALSE(reader.contains(QStringLiteral("7")));
    EXPECT_FALSE(reader.contains(QString()));
    EXPECT_TRUE(reader.decodeValue(QStringLiteral("portrait")).isUndefined());
    EXPECT_EQ(reader.decodeInt(QStringLiteral("friend_id"), -1), 42);
    // The second argument is the fallback, returned here because "name" holds a text and not a
    // number.
    EXPECT_EQ(reader.decodeInt(QStringLiteral("name"), -1), -1);
}

// The file is the magic and the root's CBOR, byte for byte.
TEST_F(Archive, FileBytesAreTheMagicAndTheRootsCbor)
{
    const QCborValue root(QCborArray{QCborMap{{QStringLiteral("name"), QStringLiteral("妈妈")}}, 1, QByteArray(3, 'x')});
    const QByteArray bytes = OLArchive::encode(root);
    // The length of 5 counts the four letters and the byte 0x01 that follows them.
    EXPECT_EQ(bytes, QByteArray("OLKA\x01", 5) + root.toCbor());
    const auto back = OLArchive::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, root);
}

TEST_F(Archive, OverwriteReplacesWholeFile)
{
    OLList<Buddy> big;
    for (int i = 0; i < 50; ++i)
        big.list().append(std::make_shared<Buddy>());
    // Leftovers of this longer archive behind the shorter one would count as trailing bytes, which
    // the reader rejects, so the last read also proves the old content is gone.
    ASSERT_TRUE(OLArchive::archiveRootObject(big, path("x.dat")));
    OLList<Buddy> small;
    ASSERT_TRUE(OLArchive::archiveRootObject(small, path("x.dat")));
    auto back = OLArchive::unarchiveObjectWithFile<OLList<Buddy>>(path("x.dat"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->list().isEmpty());
}

} // namespace
