/*
 * Moves the account between its three forms: the service's JSON, the fields in memory and the
 * keyed archive. mergeWithDictionary is a partial update: the two read helpers let through only
 * usable members, and assign records whether a field really took a new value. The archive pair
 * works on the whole record instead, and its two methods depend on using the same keys. Codes are
 * converted once, while merging, so the archive holds the converted values and loading doesn't
 * convert them again.
 */
#include "Manager/Model/OLAccount.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLKeyedArchiver.h"

#include <QJsonValue>

namespace {

// Reads a member as text (numbers give their decimal text). Returns false when absent or null.
bool readText(const QJsonObject& json, const char* key, QString* out)
{
    // An absent member comes back as an undefined value, which is neither string nor double, so it
    // is refused just like null, a boolean, an array or an object. An empty string is accepted,
    // which lets the service clear a field.
    const QJsonValue v = json.value(QLatin1String(key));
    if (!v.isString() && !v.isDouble())
        return false;
    *out = OLJsonParser::textOf(v);
    return true;
}

// Reads a member as a 64-bit integer (numbers or texts of digits).
bool readInt(const QJsonObject& json, const char* key, qint64* out)
{
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isDouble()) {
        *out = v.toInteger();
        return true;
    }
    if (v.isString()) {
        bool ok = false;
        // The whole text must be a number: "30" gives 30, while "30a" or an empty text is refused
        // and leaves *out as it was.
        const qint64 n = v.toString().toLongLong(&ok);
        if (ok)
            *out = n;
        return ok;
    }
    return false;
}

// The flag is only ever raised here, so one flag can gather the result of many calls. QString
// treats null and empty as equal, so an empty text merged into a null field leaves it null and
// counts as no change.
template <typename T, typename V>
void assign(T& field, const V& value, bool* changed)
{
    if (field != value) {
        field = value;
        *changed = true;
    }
}

} // namespace

bool OLAccount::mergeWithDictionary(const QJsonObject& json)
{
    bool changed = false;
    QString s;
    qint64 n = 0;
    // Pairs each service key with the field it fills, since several differ in name, such as
    // "realName" and m_name. A new text field needs a row here and a line in both archive methods.
    const struct {
        const char* key;
        QString OLAccount::*field;
    } texts[] = {
        {"userId", &OLAccount::m_userId},       {"passport", &OLAccount::m_passport},
        {"realName", &OLAccount::m_name},       {"picUrl", &OLAccount::m_portrait},
        {"maskPic", &OLAccount::m_maskPic},     {"mobileNo", &OLAccount::m_mobile},
        {"sign", &OLAccount::m_signature},      {"birthYear", &OLAccount::m_birthYear},
        {"birthMonth", &OLAccount::m_birthMonth}, {"birthDay", &OLAccount::m_birthDay},
        {"areaCode", &OLAccount::m_areaCode},   {"email", &OLAccount::m_email},
        {"job", &OLAccount::m_job},             {"company", &OLAccount::m_company},
        {"school", &OLAccount::m_school},       {"webChatNo", &OLAccount::m_weChat},
        {"alias", &OLAccount::m_alias},
    };
    // s is reused for every row, but it is assigned to a field only after readText has just filled
    // it, so a value can't leak from one row into the next.
    for (const auto& t : texts)
        if (readText(json, t.key, &s))
            assign(this->*t.field, s, &changed);
    // A number other than 0 or 1 resets the field to -1; a member that can't be read keeps the old
    // value.
    if (readInt(json, "gender", &n))
        assign(m_gender, n == 1 ? 1 : n == 0 ? 0 : -1, &changed);
    if (readInt(json, "age", &n))
        assign(m_age, int(n), &changed);
    if (readInt(json, "constellation", &n))
        assign(m_constellation, n >= 0 && n <= 11 ? int(n) : -1, &changed);
    // Shifts the service's 1-3 down to 0-2: 1 is stored as 0 and 3 as 2, while 0 or 4 becomes -1.
    if (readInt(json, "maritalStatus", &n))
        assign(m_maritalStatus, n >= 1 && n <= 3 ? int(n - 1) : -1, &changed);
    if (readInt(json, "registerTime", &n))
        assign(m_registerTime, n, &changed);
    // Only 1 sets the flag; any other number clears it.
    if (readInt(json, "isBinded", &n))
        assign(m_isBinded, n == 1, &changed);
    return changed;
}

// These keys are the stored format: a renamed key no longer finds the value in an archive written
// earlier, and initWithCoder must change along with it.
void OLAccount::encodeWithCoder(OLArchiveWriter& coder) const
{
    coder.encodeString(QStringLiteral("user_id"), m_userId);
    coder.encodeString(QStringLiteral("passport"), m_passport);
    coder.encodeString(QStringLiteral("name"), m_name);
    coder.encodeString(QStringLiteral("portrait"), m_portrait);
    coder.encodeString(QStringLiteral("mask_pic"), m_maskPic);
    coder.encodeString(QStringLiteral("mobile"), m_mobile);
    coder.encodeString(QStringLiteral("signature"), m_signature);
    coder.encodeString(QStringLiteral("birth_year"), m_birthYear);
    coder.encodeString(QStringLiteral("birth_month"), m_birthMonth);
    coder.encodeString(QStringLiteral("birth_day"), m_birthDay);
    coder.encodeString(QStringLiteral("area_code"), m_areaCode);
    coder.encodeString(QStringLiteral("email"), m_email);
    coder.encodeString(QStringLiteral("job"), m_job);
    coder.encodeString(QStringLiteral("company"), m_company);
    coder.encodeString(QStringLiteral("school"), m_school);
    coder.encodeString(QStringLiteral("we_chat"), m_weChat);
    coder.encodeString(QStringLiteral("alias"), m_alias);
    coder.encodeInt(QStringLiteral("gender"), m_gender);
    coder.encodeInt(QStringLiteral("age"), m_age);
    coder.encodeInt(QStringLiteral("marital_status"), m_maritalStatus);
    coder.encodeInt(QStringLiteral("constellation"), m_constellation);
    coder.encodeBool(QStringLiteral("is_binded"), m_isBinded);
    coder.encodeInt64(QStringLiteral("register_time"), m_registerTime);
}

// Unlike the merge, this overwrites every field, so a key missing from the archive replaces the
// current value with the default.
void OLAccount::initWithCoder(const OLArchiveReader& coder)
{
    m_userId = coder.decodeString(QStringLiteral("user_id"));
    m_passport = coder.decodeString(QStringLiteral("passport"));
    m_name = coder.decodeString(QStringLiteral("name"));
    m_portrait = coder.decodeString(QStringLiteral("portrait"));
    m_maskPic = coder.decodeString(QStringLiteral("mask_pic"));
    m_mobile = coder.decodeString(QStringLiteral("mobile"));
    m_signature = coder.decodeString(QStringLiteral("signature"));
    m_birthYear = coder.decodeString(QStringLiteral("birth_year"));
    m_birthMonth = coder.decodeString(QStringLiteral("birth_month"));
    m_birthDay = coder.decodeString(QStringLiteral("birth_day"));
    m_areaCode = coder.decodeString(QStringLiteral("area_code"));
    m_email = coder.decodeString(QStringLiteral("email"));
    m_job = coder.decodeString(QStringLiteral("job"));
    m_company = coder.decodeString(QStringLiteral("company"));
    m_school = coder.decodeString(QStringLiteral("school"));
    m_weChat = coder.decodeString(QStringLiteral("we_chat"));
    m_alias = coder.decodeString(QStringLiteral("alias"));
    // The explicit defaults repeat the initial values of the fields. For gender this matters
    // because 0 is a real answer, so a missing key must read as -1.
    m_gender = coder.decodeInt(QStringLiteral("gender"), -1);
    m_age = coder.decodeInt(QStringLiteral("age"), 0);
    m_maritalStatus = coder.decodeInt(QStringLiteral("marital_status"), -1);
    m_constellation = coder.decodeInt(QStringLiteral("constellation"), -1);
    m_isBinded = coder.decodeBool(QStringLiteral("is_binded"));
    m_registerTime = coder.decodeInt64(QStringLiteral("register_time"), kNoTime);
}
