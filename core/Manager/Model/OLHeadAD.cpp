/*
 * Turns the service's banner array into OLHeadAD records and moves such records in and out of a
 * keyed archive. Parsing passes each element's type through convertToRole, so a record holds a
 * feed role and not the service's number. The two coder methods share their key texts, and a key
 * changed in one must change in the other.
 */
#include "Manager/Model/OLHeadAD.h"

#include "Utils/OLJsonParser.h"

int OLHeadAD::convertToRole(int type)
{
    switch (type) {
    case 1:
        return 7;
    case 2:
        return 0;
    case 3:
        return 4;
    default:
        return -1;
    }
}

QList<OLHeadADPtr> OLHeadAD::parseHeadADInArray(const QJsonArray& array)
{
    using P = OLJsonParser;
    QList<OLHeadADPtr> out;
    for (const QJsonValue& v : array) {
        const QJsonObject o = v.toObject();
        auto ad = std::make_shared<OLHeadAD>();
        ad->m_pic = P::stringValueInDictionary(o, QStringLiteral("pic"));
        // The argument is the service's type, not a role: 3 is stored as role 4, while 7, itself a
        // role number, would end up as -1.
        ad->m_role = convertToRole(P::intValueInDictionary(o, QStringLiteral("type")));
        ad->m_action = P::stringValueInDictionary(o, QStringLiteral("pageIOS"));
        ad->m_createAt = P::int64ValueInDictionary(o, QStringLiteral("createAt"));
        out.append(ad);
    }
    return out;
}

void OLHeadAD::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("id"), m_id);
    coder.encodeString(QStringLiteral("pic"), m_pic);
    coder.encodeString(QStringLiteral("action"), m_action);
    coder.encodeInt(QStringLiteral("role"), m_role);
    coder.encodeInt64(QStringLiteral("create_at"), m_createAt);
}

void OLHeadAD::initWithCoder(const OLArchiveReader& coder)
{
    m_id = coder.decodeString(QStringLiteral("id"));
    m_pic = coder.decodeString(QStringLiteral("pic"));
    m_action = coder.decodeString(QStringLiteral("action"));
    // The fallback is -1 as in a new record, because 0 is a real role and would put the banner in
    // the family feed.
    m_role = coder.decodeInt(QStringLiteral("role"), -1);
    m_createAt = coder.decodeInt64(QStringLiteral("create_at"), std::numeric_limits<qint64>::min());
}
