#pragma once
// Keyed archives for model records: a format of our own, the magic "OLKA", a version byte and one CBOR value
// (QCborValue). Records are maps keyed by snake-case names ("friend_id", "message_tid"); nested records are maps,
// lists of records are arrays of maps.
//
// A record is archivable when it has
//     void encodeWithCoder(OLArchiveWriter& coder) const;
//     void initWithCoder(const OLArchiveReader& coder);
// and a default constructor. Files are written atomically (temporary file, then rename); a missing or corrupt
// file reads as nothing (logged), never a crash.
#include <QByteArray>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <concepts>
#include <memory>
#include <optional>
#include <utility>

class OLArchiveWriter;
class OLArchiveReader;

template <class T>
concept OLArchivable = std::default_initializable<T> && requires(const T& c, T& m, OLArchiveWriter& w, const OLArchiveReader& r) {
    c.encodeWithCoder(w);
    m.initWithCoder(r);
};

class OLArchiveWriter
{
public:
    void encodeInt64(const QString& key, qint64 v) { m_map.insert(key, v); }
    void encodeInt(const QString& key, int v) { m_map.insert(key, qint64(v)); }
    void encodeBool(const QString& key, bool v) { m_map.insert(key, v); }
    void encodeDouble(const QString& key, double v) { m_map.insert(key, v); }
    // A null text is not written (it decodes as null).
    void encodeString(const QString& key, const QString& v)
    {
        if (!v.isNull())
            m_map.insert(key, v);
    }
    void encodeBytes(const QString& key, const QByteArray& v) { m_map.insert(key, v); }
    void encodeStringList(const QString& key, const QStringList& v);
    void encodeInt64List(const QString& key, const QList<qint64>& v);
    void encodeValue(const QString& key, const QCborValue& v) { m_map.insert(key, v); }

    template <OLArchivable T>
    void encodeObject(const QString& key, const T& record)
    {
        m_map.insert(key, encodeRecord(record));
    }
    // A null pointer is not written (it decodes as null).
    template <OLArchivable T>
    void encodeObject(const QString& key, const std::shared_ptr<T>& record)
    {
        if (record)
            encodeObject(key, *record);
    }
    template <OLArchivable T>
    void encodeList(const QString& key, const QList<std::shared_ptr<T>>& list)
    {
        QCborArray array;
        for (const auto& item : list)
            if (item)
                array.append(encodeRecord(*item));
        m_map.insert(key, array);
    }

    template <OLArchivable T>
    static QCborMap encodeRecord(const T& record)
    {
        OLArchiveWriter writer;
        record.encodeWithCoder(writer);
        return writer.map();
    }

    const QCborMap& map() const { return m_map; }

private:
    QCborMap m_map;
};

// Reading: a missing key, or one holding another kind, gives the default. The record's map is walked once, when
// the reader is made, for its text keys; every field read then compares ready texts instead of scanning the map's
// encoded keys again (a record reads some thirty fields, most of them often absent). A key that stands twice reads
// as its first entry, as QCborMap::value() gives it.
class OLArchiveReader
{
public:
    OLArchiveReader() = default;
    explicit OLArchiveReader(QCborMap map);

    bool contains(const QString& key) const { return position(key) >= 0; }
    qint64 decodeInt64(const QString& key, qint64 def = 0) const;
    int decodeInt(const QString& key, int def = 0) const;
    bool decodeBool(const QString& key, bool def = false) const;
    double decodeDouble(const QString& key, double def = 0) const;
    QString decodeString(const QString& key) const; // null when missing
    QByteArray decodeBytes(const QString& key) const;
    QStringList decodeStringList(const QString& key) const;
    QList<qint64> decodeInt64List(const QString& key) const;
    QCborValue decodeValue(const QString& key) const;

    // Null when missing or not a record.
    template <OLArchivable T>
    std::shared_ptr<T> decodeObject(const QString& key) const
    {
        const QCborValue v = decodeValue(key);
        if (!v.isMap())
            return nullptr;
        return decodeRecord<T>(v.toMap());
    }
    // Items that are not records are skipped.
    template <OLArchivable T>
    QList<std::shared_ptr<T>> decodeList(const QString& key) const
    {
        QList<std::shared_ptr<T>> out;
        const QCborValue v = decodeValue(key);
        if (!v.isArray())
            return out;
        for (const QCborValue& item : v.toArray())
            if (item.isMap())
                out.append(decodeRecord<T>(item.toMap()));
        return out;
    }

    template <OLArchivable T>
    static std::shared_ptr<T> decodeRecord(const QCborMap& map)
    {
        auto record = std::make_shared<T>();
        record->initWithCoder(OLArchiveReader(map));
        return record;
    }

    const QCborMap& map() const { return m_map; }

private:
    // The entry of KEY (its place in the map), -1 when none.
    qsizetype position(const QString& key) const;

    QCborMap m_map;
    // The map's text keys in the map's order, each with its entry's place; other keys are left out.
    QVarLengthArray<std::pair<QString, qsizetype>, 32> m_keys;
};

namespace OLArchive {

// The file bytes of a root value, and back (nullopt for anything that is not a whole archive).
QByteArray encode(const QCborValue& root);
std::optional<QCborValue> decode(const QByteArray& bytes);

// Atomic write of a root value; false (logged) when the file cannot be written.
bool writeRoot(const QString& path, const QCborValue& root);
// nullopt for a missing file (silently) or a corrupt one (logged).
std::optional<QCborValue> readRoot(const QString& path);

template <OLArchivable T>
bool archiveRootObject(const T& record, const QString& path)
{
    return writeRoot(path, OLArchiveWriter::encodeRecord(record));
}

// Null when the file is missing or corrupt.
template <OLArchivable T>
std::shared_ptr<T> unarchiveObjectWithFile(const QString& path)
{
    const auto root = readRoot(path);
    if (!root || !root->isMap())
        return nullptr;
    return OLArchiveReader::decodeRecord<T>(root->toMap());
}

} // namespace OLArchive
