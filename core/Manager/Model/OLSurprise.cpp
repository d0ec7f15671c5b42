/*
 * Turns JSON from the built-in text files or from the service into groups and stickers and looks
 * them up by code across four lists. The singleton's constructor fills the built-in list, while
 * the stored ready list comes in only through loadReady. Parsing goes from array to single record:
 * a record whose codes cannot stand as path components becomes null, and the array parsers then
 * drop null and invalid ones. getUpdateGroups compares the temp list with the folders on disk and
 * the ready list, without changing either. Changes to the ready list reach the disk only when
 * saveReady is called.
 */
#include "Manager/Model/OLSurprise.h"

#include "Base/OLList.h"
#include "Base/OLLog.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QStringDecoder>

using J = OLJsonParser;

// Each key here must stay identical to its twin in initWithCoder, since stored files are read back
// by these names. They are separate from the JSON names used by the parsers, such as "name" or
// "code".
void OLSurprise::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeString(QStringLiteral("surprise_id"), surpriseId);
    c.encodeString(QStringLiteral("surprise_name"), surpriseName);
    c.encodeString(QStringLiteral("group_code"), groupCode);
    c.encodeString(QStringLiteral("surprise_code"), surpriseCode);
    c.encodeString(QStringLiteral("surprise_path"), surprisePath);
    c.encodeInt(QStringLiteral("sort_order"), sortOrder);
    c.encodeInt64(QStringLiteral("create_at"), createAt);
    c.encodeInt64(QStringLiteral("update_at"), updateAt);
    c.encodeBool(QStringLiteral("is_valid"), isValid);
}

// The path comes back as it was stored and is not rebuilt from the codes, so a change of the root
// folder does not show in records already written.
void OLSurprise::initWithCoder(const OLArchiveReader& c)
{
    surpriseId = c.decodeString(QStringLiteral("surprise_id"));
    surpriseName = c.decodeString(QStringLiteral("surprise_name"));
    groupCode = c.decodeString(QStringLiteral("group_code"));
    surpriseCode = c.decodeString(QStringLiteral("surprise_code"));
    surprisePath = c.decodeString(QStringLiteral("surprise_path"));
    sortOrder = c.decodeInt(QStringLiteral("sort_order"));
    createAt = c.decodeInt64(QStringLiteral("create_at"));
    updateAt = c.decodeInt64(QStringLiteral("update_at"));
    isValid = c.decodeBool(QStringLiteral("is_valid"));
}

void OLSurpriseGroup::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeString(QStringLiteral("group_id"), groupId);
    c.encodeString(QStringLiteral("group_name"), groupName);
    c.encodeString(QStringLiteral("group_code"), groupCode);
    c.encodeString(QStringLiteral("file_url"), fileUrl);
    c.encodeString(QStringLiteral("group_path"), groupPath);
    c.encodeString(QStringLiteral("file_md5"), fileMd5);
    c.encodeInt(QStringLiteral("sort_order"), sortOrder);
    c.encodeInt64(QStringLiteral("create_at"), createAt);
    c.encodeInt64(QStringLiteral("update_at"), updateAt);
    c.encodeBool(QStringLiteral("is_valid"), isValid);
    // The stickers are stored inside their group, so one list of groups carries the whole
    // catalogue.
    c.encodeList(QStringLiteral("surprise_list"), surpriseList);
}

void OLSurpriseGroup::initWithCoder(const OLArchiveReader& c)
{
    groupId = c.decodeString(QStringLiteral("group_id"));
    groupName = c.decodeString(QStringLiteral("group_name"));
    groupCode = c.decodeString(QStringLiteral("group_code"));
    fileUrl = c.decodeString(QStringLiteral("file_url"));
    groupPath = c.decodeString(QStringLiteral("group_path"));
    fileMd5 = c.decodeString(QStringLiteral("file_md5"));
    sortOrder = c.decodeInt(QStringLiteral("sort_order"));
    createAt = c.decodeInt64(QStringLiteral("create_at"));
    updateAt = c.decodeInt64(QStringLiteral("update_at"));
    isValid = c.decodeBool(QStringLiteral("is_valid"));
    surpriseList = c.decodeList<OLSurprise>(QStringLiteral("surprise_list"));
}

namespace {

// Must get the same flag as the parser that calls it, because a group's folder and its stickers'
// folders have to lie under one root.
QString rootFor(bool isFromServer)
{
    return isFromServer ? OLPersistentHelper::surprisePath() : OLPersistentHelper::localSurprisePath();
}

// UTF-16 text of either byte order: a byte-order mark decides, else the position of the zero bytes of ASCII.
std::optional<QString> readUtf16(const QString& path, QString* errorText)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *errorText = f.errorString();
        return std::nullopt;
    }
    const QByteArray bytes = f.readAll();
    bool little = true;
    qsizetype skip = 0;
    if (bytes.startsWith("\xFF\xFE")) {
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        little = false;
        // A byte-order mark is skipped here so that it does not count as text. Without a mark the
        // order stays little-endian unless the first byte is zero and the second is not: "{"
        // stored as 00 7B is big-endian, as 7B 00 little-endian.
        skip = 2;
    } else if (bytes.size() >= 2 && bytes[0] == 0 && bytes[1] != 0) {
        little = false;
    }
    // UTF-16 units take two bytes, so a remainder means a truncated file. With a mark, 7 bytes
    // leave 5 and are refused. An empty file passes and gives empty text, which fails later as
    // JSON.
    if ((bytes.size() - skip) % 2 != 0) {
        *errorText = QStringLiteral("odd length");
        return std::nullopt;
    }
    QStringDecoder decoder(little ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    // The decoder works when its result is turned into a QString, so the type must be spelled out
    // here: with auto, hasError would be asked before anything was decoded.
    QString text = decoder.decode(bytes.mid(skip));
    if (decoder.hasError()) {
        *errorText = QStringLiteral("not UTF-16");
        return std::nullopt;
    }
    return text;
}

} // namespace

// The first call reads the built-in files, and the object then lives until the process ends.
OLSurpriseList* OLSurpriseList::getInstance()
{
    static OLSurpriseList* instance = new OLSurpriseList();
    return instance;
}

// "cat_01" passes; "a/b" fails on the slash, and letters outside ASCII fail too. "." and ".." need
// their own test because their characters are all allowed.
bool OLSurpriseList::isPlainName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                        u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString OLSurpriseList::lastPathComponent(const QString& url)
{
    // The query and fragment are cut before the split at slashes, so a slash inside them cannot
    // win: "pkg/a.zip?x=1/2" gives "a.zip". An address ending in a slash gives an empty name,
    // which isPlainName refuses.
    QString path = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
    return path.section(QLatin1Char('/'), -1);
}

OLSurpriseList::OLSurpriseList(const QString& localFolder)
{
    initSurpriseGroupListLocal(localFolder.isEmpty() ? OLPersistentHelper::localSurprisePath() : localFolder);
}

void OLSurpriseList::initSurpriseGroupListLocal(const QString& folder)
{
    // Cleared first, so a failed reload leaves no old groups behind. Both files are read before
    // either is parsed: if one is unreadable the list stays empty, but if only the sticker JSON is
    // bad, the groups remain without stickers.
    m_local.clear();
    const QString groupsPath = QDir(folder).filePath(QStringLiteral("groups.txt"));
    const QString surprisesPath = QDir(folder).filePath(QStringLiteral("surprises.txt"));
    QString why;
    const auto groupsText = readUtf16(groupsPath, &why);
    if (!groupsText) {
        OLLog(OLLogLevelError, QStringLiteral("读本地文件失败,文件:[%1],错误:[%2]").arg(groupsPath, why));
        return;
    }
    const auto surprisesText = readUtf16(surprisesPath, &why);
    if (!surprisesText) {
        OLLog(OLLogLevelError, QStringLiteral("读本地文件失败,文件:[%1],错误:[%2]").arg(surprisesPath, why));
        return;
    }
    // QJsonDocument accepts UTF-8 only, hence the conversion from the decoded text.
    const QJsonDocument groups = QJsonDocument::fromJson(groupsText->toUtf8());
    if (!groups.isObject()) {
        OLLog(OLLogLevelError, QStringLiteral("解析surprise组失败,[%1].").arg(groupsPath));
        return;
    }
    m_local = parseSurpriseGroupInArray(groups.object().value(QLatin1String("groups")).toArray(), false);
    const QJsonDocument surprises = QJsonDocument::fromJson(surprisesText->toUtf8());
    if (!surprises.isObject()) {
        OLLog(OLLogLevelError, QStringLiteral("解析surprise失败,[%1].").arg(surprisesPath));
        return;
    }
    const OLSurpriseMap map = parseSurpriseInArray(surprises.object().value(QLatin1String("list")).toArray(), false);
    // Stickers are attached by group code, replacing the group's list. A group dropped as invalid
    // is no longer in the local list, so its stickers end in the log line below.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (const OLSurpriseGroupPtr g = getGroupLocal(it.key()))
            g->surpriseList = it.value();
        else
            OLLog(OLLogLevelError, QStringLiteral("解析surprise列表时，未找到本地surprise组.[组名：%1]").arg(it.key()));
    }
}

OLSurpriseGroupPtr OLSurpriseList::parseSurpriseGroupInDictionary(const QJsonObject& d, bool isFromServer)
{
    auto g = std::make_shared<OLSurpriseGroup>();
    g->groupId = QString::number(J::int64ValueInDictionary(d, QStringLiteral("id")));
    g->groupName = J::stringValueInDictionary(d, QStringLiteral("groupName"));
    g->groupCode = J::stringValueInDictionary(d, QStringLiteral("groupCode"));
    g->fileUrl = J::stringValueInDictionary(d, QStringLiteral("url"));
    g->fileMd5 = J::stringValueInDictionary(d, QStringLiteral("fileMd5"));
    g->sortOrder = J::intValueInDictionary(d, QStringLiteral("sortOrder"));
    g->createAt = J::int64ValueInDictionary(d, QStringLiteral("createAt"));
    g->updateAt = J::int64ValueInDictionary(d, QStringLiteral("updateAt"));
    g->isValid = J::intValueInDictionary(d, QStringLiteral("status")) != 0;
    // Checked before the path is built, because QDir::filePath would return an absolute code
    // unchanged and a code with ".." would climb out of the root. The address is checked only for
    // service groups. A refused group is null, whereas one with status 0 is returned with isValid
    // false.
    if (!isPlainName(g->groupCode) || (isFromServer && !isPlainName(lastPathComponent(g->fileUrl)))) {
        OLLog(OLLogLevelError, QStringLiteral("surprise组的代码或文件名不能作为路径，已拒绝：[%1]").arg(g->groupCode));
        return nullptr;
    }
    g->groupPath = QDir(rootFor(isFromServer)).filePath(g->groupCode);
    return g;
}

OLSurpriseGroupList OLSurpriseList::parseSurpriseGroupInArray(const QJsonArray& array, bool isFromServer)
{
    OLSurpriseGroupList out;
    for (const QJsonValue& v : array)
        if (v.isObject())
            if (const OLSurpriseGroupPtr g = parseSurpriseGroupInDictionary(v.toObject(), isFromServer); g && g->isValid)
                out.append(g);
    return out;
}

OLSurprisePtr OLSurpriseList::parseSurpriseInDictionary(const QJsonObject& d, bool isFromServer)
{
    auto s = std::make_shared<OLSurprise>();
    s->surpriseId = QString::number(J::int64ValueInDictionary(d, QStringLiteral("id")));
    s->surpriseName = J::stringValueInDictionary(d, QStringLiteral("name"));
    s->groupCode = J::stringValueInDictionary(d, QStringLiteral("groupCode"));
    s->surpriseCode = J::stringValueInDictionary(d, QStringLiteral("code"));
    s->sortOrder = J::intValueInDictionary(d, QStringLiteral("sortOrder"));
    s->createAt = J::int64ValueInDictionary(d, QStringLiteral("createAt"));
    s->updateAt = J::int64ValueInDictionary(d, QStringLiteral("updateAt"));
    s->isValid = J::intValueInDictionary(d, QStringLiteral("status")) != 0;
    if (!isPlainName(s->groupCode) || !isPlainName(s->surpriseCode)) {
        OLLog(OLLogLevelError, QStringLiteral("surprise的代码不能作为路径，已拒绝：[%1]").arg(s->surpriseCode));
        return nullptr;
    }
    // The folder comes from the sticker's own groupCode, not from the code of the entry that lists
    // it.
    s->surprisePath = QDir(QDir(rootFor(isFromServer)).filePath(s->groupCode)).filePath(s->surpriseCode);
    return s;
}

OLSurpriseMap OLSurpriseList::parseSurpriseInArray(const QJsonArray& array, bool isFromServer)
{
    OLSurpriseMap out;
    for (const QJsonValue& entry : array) {
        // An entry that is not an object becomes an empty object here, so it has no group code to
        // file its stickers under.
        const QJsonObject e = entry.toObject();
        const QString code = J::stringValueInDictionary(e, QStringLiteral("groupCode"));
        if (code.isEmpty()) {
            OLLog(OLLogLevelError, QStringLiteral("解析surprise列表时，得到的组名为空."));
            continue;
        }
        QList<OLSurprisePtr> list;
        for (const QJsonValue& v : e.value(QLatin1String("surprises")).toArray())
            if (v.isObject())
                if (const OLSurprisePtr s = parseSurpriseInDictionary(v.toObject(), isFromServer); s && s->isValid)
                    list.append(s);
        // A repeated group code replaces the earlier entry: "a" with two stickers, then "a" with
        // one, leaves one. A group whose stickers were all dropped still gets an empty list.
        out.insert(code, list);
    }
    return out;
}

OLSurpriseGroupPtr OLSurpriseList::groupIn(const OLSurpriseGroupList& list, const QString& code)
{
    for (const OLSurpriseGroupPtr& g : list)
        if (g->groupCode == code)
            return g;
    return nullptr;
}

// Searches group by group, so if two groups hold the same sticker code, the one in the earlier
// group is returned.
OLSurprisePtr OLSurpriseList::surpriseIn(const OLSurpriseGroupList& list, const QString& code)
{
    for (const OLSurpriseGroupPtr& g : list)
        for (const OLSurprisePtr& s : g->surpriseList)
            if (s->surpriseCode == code)
                return s;
    return nullptr;
}

// Codes stay unique within a list: a null group or a code already present changes nothing and
// returns null. To replace a group, remove the old one first.
OLSurpriseGroupPtr OLSurpriseList::addTo(OLSurpriseGroupList& list, const OLSurpriseGroupPtr& g)
{
    if (!g || groupIn(list, g->groupCode))
        return nullptr;
    list.append(g);
    return g;
}

// Hands the removed group back, so the caller can still use it, or null when the code is not
// found.
OLSurpriseGroupPtr OLSurpriseList::removeFrom(OLSurpriseGroupList& list, const QString& code)
{
    const OLSurpriseGroupPtr g = groupIn(list, code);
    if (g)
        list.removeOne(g);
    return g;
}

void OLSurpriseList::getUpdateGroups(OLSurpriseGroupList* update, OLSurpriseGroupList* ready) const
{
    OLSurpriseGroupList u, r;
    for (const OLSurpriseGroupPtr& g : m_temp) {
        // A missing folder sends the group to update even if the ready list still has a record of
        // it.
        if (!OLLibUtils::isDirectoryExist(g->groupPath)) {
            u.append(g);
            continue;
        }
        const OLSurpriseGroupPtr twin = getGroupReady(g->groupCode);
        // Times are compared for equality, not for being newer: with 100/200 in the ready list,
        // both 100/250 and 100/150 go to update. The entry added is the temp list's own object,
        // not the ready twin.
        if (twin && twin->createAt == g->createAt && twin->updateAt == g->updateAt)
            r.append(g);
        else
            u.append(g);
    }
    // Results replace the caller's lists instead of being appended, and either pointer may be null
    // if that half is not wanted.
    if (update)
        *update = u;
    if (ready)
        *ready = r;
}

bool OLSurpriseList::loadReady()
{
    return OLLoadRecordListFile(m_ready, OLPersistentHelper::surpriseContentPath(), QStringLiteral("加载本地surprise失败：%1."));
}

bool OLSurpriseList::saveReady() const { return OLSaveRecordListFile(m_ready, OLPersistentHelper::surpriseContentPath()); }
