#pragma once
// OLList<T>: the base of the versioned cached lists. `list` holds the records; `list_version` and `user_version`
// are the server's versions (INT64_MIN: no version). Archived under the keys "buddy_list", "list_version" and
// "user_version"; an archive without the array decodes as an empty list without versions.
#include "Base/OLLog.h"
#include "Utils/OLKeyedArchiver.h"

#include <QFile>

#include <QList>
#include <limits>
#include <memory>

template <OLArchivable T>
class OLList
{
public:
    static constexpr qint64 kNoVersion = std::numeric_limits<qint64>::min();
    static inline const QString kListKey = QStringLiteral("buddy_list");
    static inline const QString kListVersionKey = QStringLiteral("list_version");
    static inline const QString kUserVersionKey = QStringLiteral("user_version");

    QList<std::shared_ptr<T>>& list() { return m_list; }
    const QList<std::shared_ptr<T>>& list() const { return m_list; }
    void setList(QList<std::shared_ptr<T>> list) { m_list = std::move(list); }

    qint64 list_version() const { return m_listVersion; }
    void setList_version(qint64 v) { m_listVersion = v; }
    qint64 user_version() const { return m_userVersion; }
    void setUser_version(qint64 v) { m_userVersion = v; }

    // Empties the list and forgets both versions.
    void reset()
    {
        m_list.clear();
        m_listVersion = kNoVersion;
        m_userVersion = kNoVersion;
    }
    // True when both versions are known.
    bool isCached() const { return m_listVersion != kNoVersion && m_userVersion != kNoVersion; }

    void encodeWithCoder(OLArchiveWriter& coder) const
    {
        coder.encodeList(kListKey, m_list);
        coder.encodeInt64(kListVersionKey, m_listVersion);
        coder.encodeInt64(kUserVersionKey, m_userVersion);
    }
    void initWithCoder(const OLArchiveReader& coder)
    {
        reset();
        if (!coder.decodeValue(kListKey).isArray())
            return;
        m_list = coder.decodeList<T>(kListKey);
        m_listVersion = coder.decodeInt64(kListVersionKey, kNoVersion);
        m_userVersion = coder.decodeInt64(kUserVersionKey, kNoVersion);
    }

private:
    QList<std::shared_ptr<T>> m_list;
    qint64 m_listVersion = kNoVersion;
    qint64 m_userVersion = kNoVersion;
};

// Replaces the list with the archive at path. A missing file (or no path) keeps the list; a damaged one keeps it
// too and is logged as failText with the path. True when the file was read.
template <OLArchivable T>
bool OLLoadListFile(OLList<T>& list, const QString& path, const QString& failText)
{
    if (path.isEmpty() || !QFile::exists(path))
        return false;
    const auto root = OLArchive::readRoot(path);
    if (!root || !root->isMap()) {
        OLLog(OLLogLevelError, failText.arg(path));
        return false;
    }
    list.initWithCoder(OLArchiveReader(root->toMap()));
    return true;
}

// Writes the whole list atomically; false without a path or when the write failed (logged by the archive).
template <OLArchivable T>
bool OLSaveListFile(const OLList<T>& list, const QString& path)
{
    return !path.isEmpty() && OLArchive::archiveRootObject(list, path);
}

// Plain record lists stored as the root array of their file (no versions).
// Replaces list with the records of the file at path (items that are not records are skipped). A missing file
// keeps the list silently; a damaged one, or one whose root is no array, keeps it too and is logged as failText
// with the path. True when the file was read.
template <OLArchivable T>
bool OLLoadRecordListFile(QList<std::shared_ptr<T>>& list, const QString& path, const QString& failText)
{
    if (!QFile::exists(path))
        return false;
    const auto root = OLArchive::readRoot(path);
    if (!root || !root->isArray()) {
        OLLog(OLLogLevelError, failText.arg(path));
        return false;
    }
    QList<std::shared_ptr<T>> read;
    for (const QCborValue& v : root->toArray())
        if (v.isMap())
            read.append(OLArchiveReader::decodeRecord<T>(v.toMap()));
    list = read;
    return true;
}

// Writes the records as the root array, whole and atomically; false when the write failed (logged).
template <OLArchivable T>
bool OLSaveRecordListFile(const QList<std::shared_ptr<T>>& list, const QString& path)
{
    QCborArray stored;
    for (const auto& record : list)
        if (record)
            stored.append(OLArchiveWriter::encodeRecord(*record));
    return OLArchive::writeRoot(path, stored);
}
