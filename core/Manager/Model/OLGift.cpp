/*
 * Moves gifts between three forms: the service's JSON, objects in memory and the archive files.
 * The static parsers build shared records from JSON, the two coder pairs write and read them as
 * archives, and the singleton list holds the results for the rest of the program. Parsing stores
 * nothing in the lists; a caller passes the result to a setter or to appendMyGiftList. Changes to
 * a list stay in memory until the matching save is called.
 */
#include "Manager/Model/OLGift.h"

#include "Base/OLList.h"
#include "Helper/OLPersistentHelper.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QSet>

namespace {
using P = OLJsonParser;

// These keys are the archive format: renaming one makes files already written lose that field on
// reading. They differ from the service's JSON keys, for example "gift_id" here and "id" there.
const QString kGiftId = QStringLiteral("gift_id");
const QString kTitle = QStringLiteral("title");
const QString kType = QStringLiteral("type");
const QString kCategory = QStringLiteral("category");
const QString kContent = QStringLiteral("content");
const QString kPicUrl = QStringLiteral("pic_url");
const QString kVideoUrl = QStringLiteral("video_url");
const QString kStatus = QStringLiteral("status");
const QString kCreateAt = QStringLiteral("create_at");
const QString kCategoryDescription = QStringLiteral("category_description");

// A user gift also uses kTitle and kContent from above. They do not clash with the catalogue
// gift's own, which are stored inside the nested object under kGift.
const QString kUserGiftId = QStringLiteral("user_gift_id");
const QString kUserGiftCategory = QStringLiteral("user_gift_category");
const QString kFromUserId = QStringLiteral("from_user_id");
const QString kToUserId = QStringLiteral("to_user_id");
const QString kValidStart = QStringLiteral("valid_start");
const QString kValidEnd = QStringLiteral("valid_end");
const QString kUserGiftStatus = QStringLiteral("user_gift_status");
const QString kUserGiftCreateAt = QStringLiteral("user_gift_create_at");
const QString kGift = QStringLiteral("gift");

const QString kLoadFailed = QStringLiteral("加载本地礼物列表失败：%1.");

QString text(const QJsonObject& o, const char* key)
{
    return P::stringValueInDictionary(o, QLatin1String(key));
}
} // namespace

// Type and status are written as held, after the parser's conversion, so decoding reads them back
// without converting again.
void OLGift::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeInt(kGiftId, m_giftId);
    c.encodeString(kTitle, m_title);
    c.encodeInt(kType, m_type);
    c.encodeInt(kCategory, m_category);
    c.encodeString(kContent, m_content);
    c.encodeString(kPicUrl, m_picUrl);
    c.encodeString(kVideoUrl, m_videoUrl);
    c.encodeInt(kStatus, m_status);
    c.encodeInt64(kCreateAt, m_createAt);
    c.encodeString(kCategoryDescription, m_categoryDescription);
}

// Must mirror encodeWithCoder key for key and width for width. Each field is assigned, so the
// in-class defaults such as INT_MIN do not survive a decode.
void OLGift::initWithCoder(const OLArchiveReader& c)
{
    m_giftId = c.decodeInt(kGiftId);
    m_title = c.decodeString(kTitle);
    m_type = c.decodeInt(kType);
    m_category = c.decodeInt(kCategory);
    m_content = c.decodeString(kContent);
    m_picUrl = c.decodeString(kPicUrl);
    m_videoUrl = c.decodeString(kVideoUrl);
    m_status = c.decodeInt(kStatus);
    m_createAt = c.decodeInt64(kCreateAt);
    m_categoryDescription = c.decodeString(kCategoryDescription);
}

void OLUserGift::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeInt64(kUserGiftId, m_userGiftId);
    c.encodeInt(kUserGiftCategory, m_userGiftCategory);
    c.encodeString(kFromUserId, m_fromUserId);
    c.encodeString(kToUserId, m_toUserId);
    c.encodeString(kTitle, m_title);
    c.encodeString(kContent, m_content);
    c.encodeInt64(kValidStart, m_validStart);
    c.encodeInt64(kValidEnd, m_validEnd);
    c.encodeInt(kUserGiftStatus, m_userGiftStatus);
    c.encodeInt64(kUserGiftCreateAt, m_userGiftCreateAt);
    c.encodeObject(kGift, m_gift);
}

void OLUserGift::initWithCoder(const OLArchiveReader& c)
{
    m_userGiftId = c.decodeInt64(kUserGiftId);
    m_userGiftCategory = c.decodeInt(kUserGiftCategory);
    m_fromUserId = c.decodeString(kFromUserId);
    m_toUserId = c.decodeString(kToUserId);
    m_title = c.decodeString(kTitle);
    m_content = c.decodeString(kContent);
    m_validStart = c.decodeInt64(kValidStart);
    m_validEnd = c.decodeInt64(kValidEnd);
    m_userGiftStatus = c.decodeInt(kUserGiftStatus);
    m_userGiftCreateAt = c.decodeInt64(kUserGiftCreateAt);
    // The screens draw the gift's picture: a record stored without one keeps a default gift.
    if (OLGiftPtr gift = c.decodeObject<OLGift>(kGift))
        m_gift = gift;
    else
        m_gift = std::make_shared<OLGift>();
}

OLGiftList* OLGiftList::getInstance()
{
    static OLGiftList instance;
    return &instance;
}

// Only type and status go through a converter; category is kept as the service sent it.
OLGiftPtr OLGiftList::parseGiftInDictionary(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject o = value.toObject();
    auto g = std::make_shared<OLGift>();
    g->setGiftId(P::intValueInDictionary(o, QStringLiteral("id")));
    g->setTitle(text(o, "title"));
    g->setType(OLLibUtils::convertGiftType(P::intValueInDictionary(o, QStringLiteral("type"))));
    g->setCategory(P::intValueInDictionary(o, QStringLiteral("category")));
    g->setCategoryDescription(text(o, "categoryDescription"));
    g->setContent(text(o, "content"));
    g->setPicUrl(text(o, "picUrl"));
    g->setVideoUrl(text(o, "videoUrl"));
    g->setStatus(OLLibUtils::convertGiftStatus(P::intValueInDictionary(o, QStringLiteral("status"))));
    g->setCreateAt(P::int64ValueInDictionary(o, QStringLiteral("createAt")));
    return g;
}

// The service's "id" and "category" become userGiftId and userGiftCategory, because the nested
// gift has an id and a category of its own.
OLUserGiftPtr OLGiftList::parseUserGiftInDictionary(const QJsonValue& value)
{
    if (!value.isObject())
        return nullptr;
    const QJsonObject o = value.toObject();
    auto g = std::make_shared<OLUserGift>();
    g->setUserGiftId(P::int64ValueInDictionary(o, QStringLiteral("id")));
    g->setUserGiftCategory(OLLibUtils::convertUserGiftCategory(P::intValueInDictionary(o, QStringLiteral("category"))));
    // User ids arrive as numbers and are held as decimal text: 1024 becomes "1024". The text is
    // never empty, since even a fallback number is turned into digits.
    g->setFromUserId(QString::number(P::int64ValueInDictionary(o, QStringLiteral("fromUser"))));
    g->setToUserId(QString::number(P::int64ValueInDictionary(o, QStringLiteral("userId"))));
    g->setTitle(text(o, "title"));
    g->setContent(text(o, "content"));
    g->setValidStart(P::int64ValueInDictionary(o, QStringLiteral("validStart")));
    g->setValidEnd(P::int64ValueInDictionary(o, QStringLiteral("validEnd")));
    g->setUserGiftStatus(OLLibUtils::convertUserGiftStatus(P::intValueInDictionary(o, QStringLiteral("status"))));
    g->setUserGiftCreateAt(P::int64ValueInDictionary(o, QStringLiteral("createAt")));
    // A missing "gift" key gives an undefined value, for which the parser returns null. Skipping
    // the setter then leaves the default gift made by the constructor, so gift() stays non-null.
    if (OLGiftPtr gift = parseGiftInDictionary(o.value(QLatin1String("gift"))))
        g->setGift(gift);
    return g;
}

// Entries that are not objects are skipped, so the result can be shorter than the array and
// indexes need not match: object, null, object gives two gifts. Order is kept.
QList<OLGiftPtr> OLGiftList::parseGiftInArray(const QJsonArray& array)
{
    QList<OLGiftPtr> out;
    for (const QJsonValue& v : array)
        if (OLGiftPtr g = parseGiftInDictionary(v))
            out.append(g);
    return out;
}

// Skips non-objects in the same way, so the lists filled from it hold no null records. Repeated
// ids are kept here; appendMyGiftList is what filters them.
QList<OLUserGiftPtr> OLGiftList::parseUserGiftInArray(const QJsonArray& array)
{
    QList<OLUserGiftPtr> out;
    for (const QJsonValue& v : array)
        if (OLUserGiftPtr g = parseUserGiftInDictionary(v))
            out.append(g);
    return out;
}

// Touches memory only, not the files. Calling saveMyGiftList afterwards would hand over the
// emptied list for the user's file.
void OLGiftList::reset()
{
    m_myGiftList.clear();
    m_sendGiftList.clear();
}

void OLGiftList::loadGiftList()
{
    OLLoadRecordListFile(m_giftList, OLPersistentHelper::giftListPath(), kLoadFailed);
}

void OLGiftList::saveGiftList() const
{
    OLSaveRecordListFile(m_giftList, OLPersistentHelper::giftListPath());
}

// A missing file leaves the list as it was, so on a change of user reset() has to come first, or
// the previous user's gifts remain.
void OLGiftList::loadMyGiftList()
{
    OLLoadRecordListFile(m_myGiftList, OLPersistentHelper::myGiftListPath(), kLoadFailed);
}

// deleteMyGift, appendMyGiftList and setMyGiftList do not save; call this after them to keep the
// change.
void OLGiftList::saveMyGiftList() const
{
    OLSaveRecordListFile(m_myGiftList, OLPersistentHelper::myGiftListPath());
}

OLUserGiftPtr OLGiftList::deleteMyGift(qint64 userGiftId)
{
    for (qsizetype i = 0; i < m_myGiftList.size(); ++i) {
        // takeAt shifts the later entries down, which is harmless because the loop is left at
        // once. The caller receives the removed record and can still read it.
        if (m_myGiftList[i]->userGiftId() == userGiftId)
            return m_myGiftList.takeAt(i);
    }
    return nullptr;
}

void OLGiftList::appendMyGiftList(const QList<OLUserGiftPtr>& page)
{
    // Collecting the ids once makes each check below a hash lookup instead of a scan of the whole
    // list.
    QSet<qint64> held;
    for (const OLUserGiftPtr& g : m_myGiftList)
        held.insert(g->userGiftId());
    for (const OLUserGiftPtr& g : page)
        if (!held.contains(g->userGiftId())) {
            // Recording the id also drops a repeat within the page. With 5 and 7 held, a page of
            // 7, 9, 9 appends one 9; the held 7 stays and its newer copy is ignored.
            held.insert(g->userGiftId());
            m_myGiftList.append(g);
        }
}
