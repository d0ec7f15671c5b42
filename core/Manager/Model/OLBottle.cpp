/*
 * Turns a bottle object of the service into an OLBottle and moves the record to and from a keyed
 * archive. Parsing starts from the constructor's defaults and fills the message, place and user
 * parts only when their nested objects are present. The archive holds the values as parsed, with
 * gender already converted and the portrait already resolved, so reading it back needs no further
 * conversion.
 */
#include "Manager/Model/OLBottle.h"

#include "Manager/Model/OLBuddy.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

namespace {

QString text(const QJsonObject& o, const char* key) { return OLJsonParser::stringValueInDictionary(o, QLatin1String(key)); }

} // namespace

// The -1 is the same unknown gender that m_gender starts with. Without a session configuration
// portraitAddress returns its source, so the address is then a null string.
OLBottle::OLBottle() : m_portraitUrl(OLBuddy::portraitAddress(QString(), -1, 3)) {}

OLBottlePtr OLBottle::parseBottleInDictionary(const std::optional<QJsonObject>& json)
{
    if (!json)
        return nullptr;
    const QJsonObject& o = *json;
    const qint64 userId = OLJsonParser::int64ValueInDictionary(o, QStringLiteral("userId"));
    // The user id is the one required member; it is read as a number and kept as decimal text, so
    // 1024 becomes "1024".
    if (userId == OLJsonParser::kAbsentInt64)
        return nullptr;
    auto b = std::make_shared<OLBottle>();
    b->m_bottleId = text(o, "id");
    b->m_userId = QString::number(userId);
    b->m_friendId = text(o, "friendId");
    b->m_msgId = text(o, "ktrlMsgId");
    // Without this object the time stays 0 and the content stays null.
    if (const auto msg = OLJsonParser::dictionaryValueInDictionary(o, QStringLiteral("ktrlTextMsg"))) {
        b->m_createtime = OLJsonParser::int64ValueInDictionary(*msg, QStringLiteral("createAt"));
        b->m_content = text(*msg, "content");
    }
    // Without "ip" the constructor's placeholder place remains. With it, both texts are
    // overwritten by whatever the object holds.
    if (const auto ip = OLJsonParser::dictionaryValueInDictionary(o, QStringLiteral("ip"))) {
        b->m_province = text(*ip, "province");
        b->m_city = text(*ip, "city");
    }
    if (const auto user = OLJsonParser::dictionaryValueInDictionary(o, QStringLiteral("userInfo"))) {
        b->m_name = text(*user, "realName");
        b->m_pinyin = text(*user, "pinyin");
        // Must be set before the portrait below, which is chosen with the converted gender.
        b->m_gender = OLLibUtils::convertGender(OLJsonParser::intValueInDictionary(*user, QStringLiteral("gender")));
        b->m_portraitUrl = OLBuddy::portraitAddress(text(*user, "picUrl"), b->m_gender, 3);
        b->m_age = OLJsonParser::intValueInDictionary(*user, QStringLiteral("age"));
    }
    return b;
}

// The keys are the stored format and must match those in initWithCoder. A key renamed on one side
// only makes its field read as missing.
void OLBottle::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeString(QStringLiteral("bottle_id"), m_bottleId);
    c.encodeString(QStringLiteral("user_id"), m_userId);
    c.encodeString(QStringLiteral("friend_id"), m_friendId);
    c.encodeString(QStringLiteral("msg_id"), m_msgId);
    c.encodeString(QStringLiteral("name"), m_name);
    c.encodeString(QStringLiteral("pinyin"), m_pinyin);
    c.encodeString(QStringLiteral("pic_url"), m_portraitUrl);
    c.encodeString(QStringLiteral("province"), m_province);
    c.encodeString(QStringLiteral("city"), m_city);
    c.encodeString(QStringLiteral("content"), m_content);
    c.encodeInt64(QStringLiteral("createtime"), m_createtime);
    c.encodeInt(QStringLiteral("age"), m_age);
    c.encodeInt(QStringLiteral("gender"), m_gender);
}

// Each field is assigned, so the constructor's defaults do not survive a missing key: the age then
// becomes 0, not -1.
void OLBottle::initWithCoder(const OLArchiveReader& c)
{
    m_bottleId = c.decodeString(QStringLiteral("bottle_id"));
    m_userId = c.decodeString(QStringLiteral("user_id"));
    m_friendId = c.decodeString(QStringLiteral("friend_id"));
    m_msgId = c.decodeString(QStringLiteral("msg_id"));
    m_name = c.decodeString(QStringLiteral("name"));
    m_pinyin = c.decodeString(QStringLiteral("pinyin"));
    m_portraitUrl = c.decodeString(QStringLiteral("pic_url"));
    m_province = c.decodeString(QStringLiteral("province"));
    m_city = c.decodeString(QStringLiteral("city"));
    m_content = c.decodeString(QStringLiteral("content"));
    m_createtime = c.decodeInt64(QStringLiteral("createtime"));
    m_age = c.decodeInt(QStringLiteral("age"));
    m_gender = c.decodeInt(QStringLiteral("gender"));
}
