/*
 * Reads proposed persons from the service's JSON and archives them. Gender and portrait belong
 * together: the portrait address is worked out from the picture's address and the converted
 * gender, and the finished address is what gets archived.
 */
#include "Manager/Model/OLMayknow.h"

#include "Manager/Model/OLBuddy.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

// Passes a literal -1 instead of m_gender because members are initialised in declaration order:
// m_gender comes after m_portraitUrl and has no value yet at this point.
OLMayknow::OLMayknow() : m_portraitUrl(OLBuddy::portraitAddress(QString(), -1, 3)) {}

OLMayknowPtr OLMayknow::parseMayknowInDictionary(const QJsonObject& json)
{
    const qint64 id = OLJsonParser::int64ValueInDictionary(json, QStringLiteral("userId"));
    // The user id is the one required field. The reader reports its absence with a marker value,
    // which must be caught here before it is turned into text and looks like a real id.
    if (id == OLJsonParser::kAbsentInt64)
        return nullptr;
    auto m = std::make_shared<OLMayknow>();
    m->m_userId = QString::number(id);
    m->m_mobileNo = OLJsonParser::stringValueInDictionary(json, QStringLiteral("mobileNo"));
    m->m_name = OLJsonParser::stringValueInDictionary(json, QStringLiteral("realName"));
    m->m_pinyin = OLJsonParser::stringValueInDictionary(json, QStringLiteral("pinyin"));
    // Must come before the portrait, which is chosen with the converted gender and not with the
    // service's raw number.
    m->m_gender = OLLibUtils::convertGender(OLJsonParser::intValueInDictionary(json, QStringLiteral("gender")));
    m->m_portraitUrl = OLBuddy::portraitAddress(OLJsonParser::stringValueInDictionary(json, QStringLiteral("picUrl")), m->m_gender, 3);
    m->m_commCount = OLJsonParser::intValueInDictionary(json, QStringLiteral("commCount"));
    return m;
}

void OLMayknow::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("mobile_no"), m_mobileNo);
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("pinyin"), m_pinyin);
    coder.encodeString(QStringLiteral("pic_url"), m_portraitUrl);
    coder.encodeInt(QStringLiteral("comm_count"), m_commCount);
    coder.encodeInt(QStringLiteral("gender"), m_gender);
}

void OLMayknow::initWithCoder(const OLArchiveReader& coder)
{
    m_userId = coder.decodeString(QStringLiteral("user_id"));
    m_mobileNo = coder.decodeString(QStringLiteral("mobile_no"));
    m_name = coder.decodeString(QStringLiteral("name"));
    m_pinyin = coder.decodeString(QStringLiteral("pinyin"));
    // Taken as stored, without another call to portraitAddress: a record archived with a default
    // portrait keeps that address.
    m_portraitUrl = coder.decodeString(QStringLiteral("pic_url"));
    m_commCount = coder.decodeInt(QStringLiteral("comm_count"));
    m_gender = coder.decodeInt(QStringLiteral("gender"));
}
