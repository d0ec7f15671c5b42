/*
 * Fills a buddy record from three shapes of service JSON and stores it in a keyed archive. One
 * parser reads contact entries, another reads user objects, and a merge applies a user detail to
 * an existing buddy and reports whether something changed. Absent JSON members show up as a null
 * string or as the parser's absent number, and the code tests for these to tell "not sent" from
 * "sent empty". Portrait addresses depend on the gender and on the session's server configuration,
 * so where both are read, gender is handled before the picture.
 */
#include "Manager/Model/OLBuddy.h"

#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"
#include "Utils/OLServerConfig.h"

namespace {

using P = OLJsonParser;

// Null means the key is absent, while an empty string is a value that was sent; the callers rely
// on that difference.
QString text(const QJsonObject& o, const char* key) { return P::stringValueInDictionary(o, QLatin1String(key)); }
// Gives P::kAbsentInt for an absent key, so compare with it before using or converting the result.
int integer(const QJsonObject& o, const char* key) { return P::intValueInDictionary(o, QLatin1String(key)); }

// Archive keys.
const QString kId = QStringLiteral("id");
// These literals are the stored format, shared by encodeWithCoder and initWithCoder. Changing one
// makes archives already written read that field as missing.
const QString kFriendId = QStringLiteral("friend_id");
const QString kMobile = QStringLiteral("mobile");
const QString kName = QStringLiteral("name");
const QString kNamePinyin = QStringLiteral("name_pinyin");
const QString kAlias = QStringLiteral("alias");
const QString kAliasPinyin = QStringLiteral("alias_pinyin");
const QString kGender = QStringLiteral("gender");
const QString kPortrait = QStringLiteral("portrait");
const QString kPortraitOriginal = QStringLiteral("portraitOriginal");
const QString kEmail = QStringLiteral("email");
const QString kSignature = QStringLiteral("signature");
const QString kBirthYear = QStringLiteral("birth_year");
const QString kBirthMonth = QStringLiteral("birth_month");
const QString kBirthDay = QStringLiteral("birth_day");
const QString kAge = QStringLiteral("age");
const QString kAreaCode = QStringLiteral("area_code");
const QString kConstellation = QStringLiteral("constellation");
const QString kMaritalStatus = QStringLiteral("maritalStatus");
const QString kJob = QStringLiteral("job");
const QString kSchool = QStringLiteral("school");
const QString kCompany = QStringLiteral("company");
const QString kAccomplishment = QStringLiteral("accomplishmentDegree");
const QString kRelationType = QStringLiteral("relation_type");
const QString kSelfRequest = QStringLiteral("is_self_request_relation");
// Stores m_relateionCode, which the service sends as "rname"; the key below stores the text sent
// as "rnameOther".
const QString kRelationInfo = QStringLiteral("relation_info");
const QString kCustomRelation = QStringLiteral("custom_relation_info");
const QString kRelConfirmed = QStringLiteral("relConfirmed");
const QString kMaskName = QStringLiteral("maskName");
const QString kMaskSign = QStringLiteral("maskSign");
const QString kMaskPic = QStringLiteral("maskPic");

// Asked for at each use rather than kept, and possibly null, so each caller tests it first.
const OLServerConfig* config() { return OLServerConfig::ofSession(); }

} // namespace

// Runs in the body, after the member initialisers, because the portrait choice reads m_gender.
OLBuddy::OLBuddy() { setPortraitsFrom(QString()); }

// Without a session configuration the source is returned unchanged, so a null source stays null.
QString OLBuddy::portraitAddress(const QString& source, int gender, int size)
{
    const OLServerConfig* c = config();
    return c ? c->getPortrait(source, gender, size) : source;
}

// Uses the current m_gender for both addresses, so set the gender before calling this.
void OLBuddy::setPortraitsFrom(const QString& source)
{
    m_portrait = portraitAddress(source, m_gender, 3);
    m_portraitOriginal = portraitAddress(source, m_gender, 0);
}

// The answer comes from matching the mobile number against the configured list, not from a stored
// flag; with no configuration it is false.
bool OLBuddy::isService() const
{
    const OLServerConfig* c = config();
    return c && OLLibUtils::isService(m_mobile, c->serviceList());
}

bool OLBuddy::isServiceTeam() const
{
    const OLServerConfig* c = config();
    return c && OLLibUtils::isService(m_mobile, c->serviceTeamList());
}

// Updates only what the object carries and returns true if at least one field was written, so a
// caller can tell whether the record differs from before. With a stored job "cook", an absent
// "job" keeps it, an empty one clears it and counts as a change, and "cook" again changes nothing.
bool OLBuddy::mergeWithDictionary(const QJsonObject& json)
{
    bool changed = false;
    // A present member differing from the field (an absent field differs from everything) is written.
    auto differs = [](const QString& field, const QString& v) { return !v.isNull() && (field.isNull() || field != v); };
    auto textRule = [&](const char* key, QString& field) {
        const QString v = text(json, key);
        if (differs(field, v)) {
            field = v;
            changed = true;
        }
    };
    // Has no notion of absence, so each caller must rule out an absent value before passing it in.
    auto number = [&](int& field, int v) {
        if (field != v) {
            field = v;
            changed = true;
        }
    };

    const QString userId = text(json, "userId");
    if (differs(friendId(), userId)) {
        m_friendId = userId;
        changed = true;
    }
    // Two spellings of the key are accepted. The second is tried when the first is absent or
    // empty; if the second is absent too, the text is null and the stored number stays.
    QString mobile = text(json, "mobileno");
    if (mobile.isEmpty())
        mobile = text(json, "mobileNo");
    if (differs(m_mobile, mobile)) {
        m_mobile = mobile;
        changed = true;
    }
    const QString name = text(json, "realName");
    if (differs(m_name, name)) {
        m_name = name;
        // The pinyin is replaced together with the name, even by a null text, so a new name is
        // never paired with the pinyin of the old one.
        m_namePinyin = text(json, "pinyin");
        changed = true;
    }
    const QString alias = text(json, "aliasName");
    if (differs(m_alias, alias)) {
        m_alias = alias;
        // Same pairing as for the name: the alias pinyin changes only along with the alias.
        m_aliasPinyin = text(json, "aliasPinyin");
        changed = true;
    }
    // The code is converted before the comparison because m_gender holds converted values;
    // comparing the raw code could report a change where there is none.
    if (const int g = integer(json, "gender"); g != P::kAbsentInt)
        number(m_gender, OLLibUtils::convertGender(g));
    if (const QString pic = text(json, "picUrl"); !pic.isNull()) {
        // The stored portrait is a resolved address, so the incoming picture is resolved with the
        // gender just merged before the two are compared. The second address is recomputed only
        // when the first one differs.
        const QString small = portraitAddress(pic, m_gender, 3);
        if (small != m_portrait) {
            m_portrait = small;
            m_portraitOriginal = portraitAddress(pic, m_gender, 0);
            changed = true;
        }
    }
    textRule("email", m_email);
    textRule("areaCode", m_areaCode);
    textRule("birthYear", m_birthYear);
    textRule("birthMonth", m_birthMonth);
    textRule("birthDay", m_birthDay);
    textRule("sign", m_signature);
    // Read as text so that absence can be seen as null. Text that is not a number becomes 0
    // through toInt() and is converted as code 0.
    if (const QString v = text(json, "constellation"); !v.isNull())
        number(m_constellation, OLLibUtils::convertConstellation(v.toInt()));
    textRule("rname", m_relateionCode);
    // Handled like the constellation: a null text skips the field, anything else goes through
    // toInt() and the conversion.
    if (const QString v = text(json, "maritalStatus"); !v.isNull())
        number(m_maritalStatus, OLLibUtils::convertMaritalStatus(v.toInt()));
    textRule("rnameOther", m_customRelation);
    // A detail that does not carry the relation leaves it as it is (a relative is not demoted by a profile).
    if (const int c = integer(json, "rconfirmed"); c != P::kAbsentInt && (c != 0) != m_relConfirmed) {
        // A sent value that agrees with the flag never gets here. With the flag true, a sent 0
        // turns it false and counts as a change, while an absent member leaves it true.
        m_relConfirmed = c != 0;
        changed = true;
    }
    // Also taken through text, but stored without a conversion.
    if (const QString v = text(json, "age"); !v.isNull())
        number(m_age, v.toInt());
    textRule("job", m_job);
    textRule("school", m_school);
    textRule("company", m_company);
    // Only 1 means true; other sent values mean false, and an absent member leaves the flag alone.
    if (const int f = integer(json, "fromSelf"); f != P::kAbsentInt && (f == 1) != m_isSelfRequestRelation) {
        m_isSelfRequestRelation = f == 1;
        changed = true;
    }
    if (const int t = integer(json, "rtype"); t != P::kAbsentInt)
        number(m_relationType, OLLibUtils::convertRelationType(t));
    textRule("maskName", m_maskName);
    textRule("maskSign", m_maskSign);
    textRule("maskPic", m_maskPic);
    // Stored as received, unlike the gender and relation type, which are converted first.
    if (const int d = integer(json, "accomplishmentDegree"); d != P::kAbsentInt)
        number(m_accomplishmentDegree, d);
    return changed;
}

// Builds a new buddy from one contact entry. Most members are written only when sent, so the
// constructor's value remains for the others. The keys differ from those of the merge: the number
// is "friendMobile", the name is "name" and the picture is "picture".
OLBuddyPtr OLBuddy::parseBuddyInDictionary(const QJsonObject& o)
{
    auto b = std::make_shared<OLBuddy>();
    if (const qint64 id = P::int64ValueInDictionary(o, QStringLiteral("id")); id != P::kAbsentInt64)
        b->m_relatedId = id;
    // The id arrives as a number but is kept as decimal text, the form that the merge compares
    // with "userId".
    if (const qint64 id = P::int64ValueInDictionary(o, QStringLiteral("friendId")); id != P::kAbsentInt64)
        b->m_friendId = QString::number(id);
    // Skips only null, so a text that was sent empty still overwrites the field.
    auto present = [&](const char* key, QString& field) {
        if (const QString v = text(o, key); !v.isNull())
            field = v;
    };
    present("friendMobile", b->m_mobile);
    present("name", b->m_name);
    present("aliasName", b->m_alias);
    present("pinyin", b->m_namePinyin);
    present("aliasPinyin", b->m_aliasPinyin);
    if (const int g = integer(o, "gender"); g != P::kAbsentInt)
        b->m_gender = OLLibUtils::convertGender(g);
    // Comes after the gender, which the addresses depend on. It is called even without a
    // "picture"; the null source then goes through the same lookup as in the constructor.
    b->setPortraitsFrom(text(o, "picture"));
    present("sign", b->m_signature);
    if (const int a = integer(o, "age"); a != P::kAbsentInt)
        b->m_age = a;
    if (const int t = integer(o, "rtype"); t != P::kAbsentInt)
        b->m_relationType = OLLibUtils::convertRelationType(t);
    if (const int f = integer(o, "fromSelf"); f != P::kAbsentInt)
        b->m_isSelfRequestRelation = f == 1;
    present("rname", b->m_relateionCode);
    present("rnameOther", b->m_customRelation);
    // Only 1 counts as confirmed in a contact entry.
    b->m_relConfirmed = integer(o, "rconfirmed") == 1;
    // The three mask texts are assigned without a presence test, so an absent one becomes null.
    b->m_maskName = text(o, "maskName");
    b->m_maskSign = text(o, "maskSign");
    b->m_maskPic = text(o, "maskPic");
    return b;
}

// Builds a buddy from a user object, whose keys differ again: "userId", "mobileNo", "realName",
// "alias", and "countryCode" for the area code. Texts are assigned directly, so an absent one
// replaces the constructor's value with null.
OLBuddyPtr OLBuddy::parseUserInDictionary(const QJsonObject& o)
{
    auto b = std::make_shared<OLBuddy>();
    b->m_friendId = text(o, "userId");
    b->m_mobile = text(o, "mobileNo");
    b->m_portrait = text(o, "picUrl");
    b->m_name = text(o, "realName");
    // The test keeps the absent marker from being stored as if it were a gender code.
    if (const int g = integer(o, "gender"); g != P::kAbsentInt)
        b->m_gender = g;
    b->m_areaCode = text(o, "countryCode");
    b->m_alias = text(o, "alias");
    b->m_maskName = text(o, "maskName");
    b->m_maskSign = text(o, "maskSign");
    b->m_maskPic = text(o, "maskPic");
    return b;
}

QList<OLBuddyPtr> OLBuddy::parseBuddysInArray(const QJsonArray& contacts)
{
    QList<OLBuddyPtr> out;
    // Elements that are not objects are skipped and the order of the rest is kept. The result can
    // therefore be shorter than the array, so do not match the two by index.
    for (const QJsonValue& v : contacts)
        if (v.isObject())
            out.append(parseBuddyInDictionary(v.toObject()));
    return out;
}

QList<OLBuddyPtr> OLBuddy::parseBuddys(const QJsonObject& reply)
{
    // A reply without "contacts" gives an empty list, the same as one with an empty array; a
    // caller cannot tell them apart from the result.
    const auto contacts = P::arrayValueInDictionary(reply, QStringLiteral("contacts"));
    return contacts ? parseBuddysInArray(*contacts) : QList<OLBuddyPtr>();
}

// Writes the fields as they stand, with codes already converted. Each key needs a line of the same
// type in initWithCoder, so add or change fields in both.
void OLBuddy::encodeWithCoder(OLArchiveWriter& c) const
{
    c.encodeInt64(kId, m_relatedId);
    c.encodeString(kFriendId, m_friendId);
    c.encodeString(kMobile, m_mobile);
    c.encodeString(kName, m_name);
    c.encodeString(kNamePinyin, m_namePinyin);
    c.encodeString(kAlias, m_alias);
    c.encodeString(kAliasPinyin, m_aliasPinyin);
    c.encodeInt(kGender, m_gender);
    // Both portraits are saved as the addresses held in memory, not as the source they were made
    // from.
    c.encodeString(kPortrait, m_portrait);
    c.encodeString(kPortraitOriginal, m_portraitOriginal);
    c.encodeString(kEmail, m_email);
    c.encodeString(kSignature, m_signature);
    c.encodeString(kBirthYear, m_birthYear);
    c.encodeString(kBirthMonth, m_birthMonth);
    c.encodeString(kBirthDay, m_birthDay);
    c.encodeInt(kAge, m_age);
    c.encodeString(kAreaCode, m_areaCode);
    c.encodeInt(kConstellation, m_constellation);
    c.encodeInt(kMaritalStatus, m_maritalStatus);
    c.encodeString(kJob, m_job);
    c.encodeString(kSchool, m_school);
    c.encodeString(kCompany, m_company);
    c.encodeInt(kAccomplishment, m_accomplishmentDegree);
    c.encodeInt(kRelationType, m_relationType);
    c.encodeBool(kSelfRequest, m_isSelfRequestRelation);
    c.encodeString(kRelationInfo, m_relateionCode);
    c.encodeString(kCustomRelation, m_customRelation);
    c.encodeBool(kRelConfirmed, m_relConfirmed);
    c.encodeString(kMaskName, m_maskName);
    c.encodeString(kMaskSign, m_maskSign);
    c.encodeString(kMaskPic, m_maskPic);
}

void OLBuddy::initWithCoder(const OLArchiveReader& c)
{
    // An archive starts from an empty record: a missing key reads as an absent text, 0 or false.
    *this = OLBuddy();
    // From here each key written by encodeWithCoder is read back, replacing the constructor's
    // values even where the archive lacks the key.
    m_relatedId = c.decodeInt64(kId);
    m_friendId = c.decodeString(kFriendId);
    m_mobile = c.decodeString(kMobile);
    m_name = c.decodeString(kName);
    m_namePinyin = c.decodeString(kNamePinyin);
    m_alias = c.decodeString(kAlias);
    m_aliasPinyin = c.decodeString(kAliasPinyin);
    m_gender = c.decodeInt(kGender);
    // Taken from the archive as stored, replacing the addresses the constructor has just made.
    // They are not resolved again, so a different server configuration does not alter them here.
    m_portrait = c.decodeString(kPortrait);
    m_portraitOriginal = c.decodeString(kPortraitOriginal);
    m_email = c.decodeString(kEmail);
    m_signature = c.decodeString(kSignature);
    m_birthYear = c.decodeString(kBirthYear);
    m_birthMonth = c.decodeString(kBirthMonth);
    m_birthDay = c.decodeString(kBirthDay);
    m_age = c.decodeInt(kAge);
    m_areaCode = c.decodeString(kAreaCode);
    m_constellation = c.decodeInt(kConstellation);
    m_maritalStatus = c.decodeInt(kMaritalStatus);
    m_job = c.decodeString(kJob);
    m_school = c.decodeString(kSchool);
    m_company = c.decodeString(kCompany);
    m_accomplishmentDegree = c.decodeInt(kAccomplishment);
    m_relationType = c.decodeInt(kRelationType);
    m_isSelfRequestRelation = c.decodeBool(kSelfRequest);
    m_relateionCode = c.decodeString(kRelationInfo);
    m_customRelation = c.decodeString(kCustomRelation);
    m_relConfirmed = c.decodeBool(kRelConfirmed);
    m_maskName = c.decodeString(kMaskName);
    m_maskSign = c.decodeString(kMaskSign);
    m_maskPic = c.decodeString(kMaskPic);
}
