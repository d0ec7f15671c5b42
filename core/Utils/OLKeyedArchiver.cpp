/*
 * Saves keyed values as a CBOR map in a file and reads them back with a default for whatever is
 * missing or of another type. The writer collects values under text keys; encode() puts the magic
 * in front of the serialized root and writeRoot() replaces the file atomically. On the way back
 * readRoot() loads the bytes, decode() checks and parses them, and an OLArchiveReader built on the
 * map answers lookups through decodeValue(). Damaged bytes are rejected as a whole, whereas a
 * wrong type affects just the key that is read.
 */
#include "Utils/OLKeyedArchiver.h"

#include "Base/OLLog.h"

#include <QBuffer>
#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// decode() demands exactly these bytes at the front, so changing them makes existing archives
// unreadable. The length leaves out the literal's closing zero byte.
const QByteArray kMagic("OLKA\x01", 5);
}

void OLArchiveWriter::encodeStringList(const QString& key, const QStringList& v)
{
    QCborArray array;
    for (const QString& s : v)
        array.append(s);
    m_map.insert(key, array);
}

void OLArchiveWriter::encodeInt64List(const QString& key, const QList<qint64>& v)
{
    QCborArray array;
    for (qint64 n : v)
        array.append(n);
    m_map.insert(key, array);
}

// Lists the text keys with their places in the map. place also advances over entries whose key is
// not a text, because decodeValue() uses it as an offset from the map's start: with the keys 1 and
// "x", "x" gets place 1. The map must therefore not change after construction.
OLArchiveReader::OLArchiveReader(QCborMap map) : m_map(std::move(map))
{
    qsizetype place = 0;
    for (auto it = m_map.cbegin(), end = m_map.cend(); it != end; ++it, ++place) {
        const auto entry = *it;
        if (entry.first.isString())
            m_keys.append({entry.first.toString(), place});
    }
}

// A linear search in map order; the first match wins and -1 means that the key is absent.
qsizetype OLArchiveReader::position(const QString& key) const
{
    for (const auto& [text, place] : m_keys)
        if (text == key)
            return place;
    return -1;
}

QCborValue OLArchiveReader::decodeValue(const QString& key) const
{
    const qsizetype place = position(key);
    // An absent key gives an undefined value, which fails the type tests in the typed readers and
    // so leads to their defaults.
    return place < 0 ? QCborValue() : QCborValue((m_map.cbegin() + place).value());
}

qint64 OLArchiveReader::decodeInt64(const QString& key, qint64 def) const
{
    const QCborValue v = decodeValue(key);
    return v.isInteger() ? v.toInteger() : def;
}

int OLArchiveReader::decodeInt(const QString& key, int def) const
{
    const QCborValue v = decodeValue(key);
    if (!v.isInteger())
        return def;
    const qint64 n = v.toInteger();
    // A number outside 32 bits gives the default instead of wrapping: a cast would turn 4294967301
    // into 5.
    return (n < INT32_MIN || n > INT32_MAX) ? def : int(n);
}

bool OLArchiveReader::decodeBool(const QString& key, bool def) const
{
    const QCborValue v = decodeValue(key);
    return v.isBool() ? v.toBool() : def;
}

double OLArchiveReader::decodeDouble(const QString& key, double def) const
{
    const QCborValue v = decodeValue(key);
    if (v.isDouble())
        return v.toDouble();
    // A whole number stored as an integer is accepted too, so 2 reads as 2.0.
    if (v.isInteger())
        return double(v.toInteger());
    return def;
}

QString OLArchiveReader::decodeString(const QString& key) const
{
    const QCborValue v = decodeValue(key);
    return v.isString() ? v.toString() : QString();
}

QByteArray OLArchiveReader::decodeBytes(const QString& key) const
{
    const QCborValue v = decodeValue(key);
    return v.isByteArray() ? v.toByteArray() : QByteArray();
}

QStringList OLArchiveReader::decodeStringList(const QString& key) const
{
    QStringList out;
    const QCborValue v = decodeValue(key);
    // Items that are not texts are skipped, so the list can be shorter than the stored array and
    // later items move up.
    if (v.isArray())
        for (const QCborValue& item : v.toArray())
            if (item.isString())
                out.append(item.toString());
    return out;
}

QList<qint64> OLArchiveReader::decodeInt64List(const QString& key) const
{
    QList<qint64> out;
    const QCborValue v = decodeValue(key);
    if (v.isArray())
        for (const QCborValue& item : v.toArray())
            if (item.isInteger())
                out.append(item.toInteger());
    return out;
}

namespace OLArchive {

QByteArray encode(const QCborValue& root)
{
    // The value is written straight after the magic, not copied in behind it (a list file runs to megabytes).
    QByteArray out = kMagic;
    QBuffer buffer(&out);
    // Append starts writing behind the magic; without it the value would be written from offset 0
    // over the magic.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    QCborStreamWriter writer(&buffer);
    root.toCbor(writer);
    return out;
}

std::optional<QCborValue> decode(const QByteArray& bytes)
{
    // This test also guarantees that the length computed below is not negative. A file holding
    // just the magic leaves an empty body, which then fails as a CBOR error.
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    // The body is read in place (bytes outlives the reader).
    const QByteArray body = QByteArray::fromRawData(bytes.constData() + kMagic.size(), bytes.size() - kMagic.size());
    QCborStreamReader reader(body);
    QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError)
        return std::nullopt;
    // One whole value, nothing after it.
    if (reader.currentOffset() != body.size())
        return std::nullopt;
    return value;
}

bool writeRoot(const QString& path, const QCborValue& root)
{
    if (path.isEmpty()) {
        OLLog(OLLogLevelError, QStringLiteral("archive: no path to write to"));
        return false;
    }
    // QSaveFile does not create folders. The result is not checked here, because a missing folder
    // makes the open below fail, and that is logged.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        OLLog(OLLogLevelError, QStringLiteral("archive: cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    const QByteArray bytes = encode(root);
    // Until commit() succeeds the old archive stays under path, so a failed write does not damage
    // it.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        OLLog(OLLogLevelError, QStringLiteral("archive: writing %1 failed: %2").arg(path, file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

std::optional<QCborValue> readRoot(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    // A file that does not exist yet gives nullopt without a log entry, unlike one that cannot be
    // opened or decoded. The caller gets the same nullopt in all these cases.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        OLLog(OLLogLevelError, QStringLiteral("archive: cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    auto value = decode(file.readAll());
    if (!value)
        OLLog(OLLogLevelError, QStringLiteral("archive: %1 is not a valid archive, read as empty").arg(path));
    return value;
}

} // namespace OLArchive
