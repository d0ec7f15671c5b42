#pragma once
// OLBuddy: the one record of a person other than the logged-in user (a relative, a friend, a stranger met in a
// search or a call, an address-book contact without account). The buddy lists hand out shared records, so a
// merge made through one holder is seen by all. Two records stand for the same person when their friendId()
// readings are equal.
//
// The stored user id starts as "-1" (a person without account); friendId() then reads as the mobile number, so
// such a contact is found by its number. Archived (buddylist.dat) under snake-case keys; weiboName, onlineStatus,
// groupState and groupRole are not archived.
#include "Utils/OLKeyedArchiver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <limits>
#include <memory>

class OLBuddy;
using OLBuddyPtr = std::shared_ptr<OLBuddy>;

class OLBuddy {
public:
    static constexpr qint64 kNoRelatedId = std::numeric_limits<qint64>::min();
    // Relation kinds (relationType).
    enum : int { RelationUnknown = -1, RelationStranger = 0, RelationRelative = 1, RelationWaiting = 2, RelationTV = 4 };

    // A fresh record: user id "-1", gender and the other enumerations unknown, both portraits the default
    // portrait of an unknown gender.
    OLBuddy();

    qint64 relatedId() const { return m_relatedId; }
    void setRelatedId(qint64 v) { m_relatedId = v; }
    // The stored user id, except that "-1" reads as the mobile number.
    QString friendId() const { return m_friendId == QLatin1String("-1") ? m_mobile : m_friendId; }
    const QString& storedFriendId() const { return m_friendId; }
    void setFriendId(const QString& v) { m_friendId = v; }
    const QString& mobile() const { return m_mobile; }
    void setMobile(const QString& v) { m_mobile = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& namePinyin() const { return m_namePinyin; }
    void setNamePinyin(const QString& v) { m_namePinyin = v; }
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& v) { m_alias = v; }
    const QString& aliasPinyin() const { return m_aliasPinyin; }
    void setAliasPinyin(const QString& v) { m_aliasPinyin = v; }
    // 1 male, 0 female, -1 unknown.
    int gender() const { return m_gender; }
    void setGender(int v) { m_gender = v; }
    const QString& portrait() const { return m_portrait; }
    void setPortrait(const QString& v) { m_portrait = v; }
    // The full-size portrait address (portrait is the small one).
    const QString& portraitOriginal() const { return m_portraitOriginal; }
    void setPortraitOriginal(const QString& v) { m_portraitOriginal = v; }
    const QString& email() const { return m_email; }
    void setEmail(const QString& v) { m_email = v; }
    const QString& signature() const { return m_signature; }
    void setSignature(const QString& v) { m_signature = v; }
    const QString& birthYear() const { return m_birthYear; }
    void setBirthYear(const QString& v) { m_birthYear = v; }
    const QString& birthMonth() const { return m_birthMonth; }
    void setBirthMonth(const QString& v) { m_birthMonth = v; }
    const QString& birthDay() const { return m_birthDay; }
    void setBirthDay(const QString& v) { m_birthDay = v; }
    int age() const { return m_age; }
    void setAge(int v) { m_age = v; }
    const QString& areaCode() const { return m_areaCode; }
    void setAreaCode(const QString& v) { m_areaCode = v; }
    // Star sign 0-11, -1 unknown.
    int constellation() const { return m_constellation; }
    void setConstellation(int v) { m_constellation = v; }
    // 0-2, -1 unknown.
    int maritalStatus() const { return m_maritalStatus; }
    void setMaritalStatus(int v) { m_maritalStatus = v; }
    const QString& job() const { return m_job; }
    void setJob(const QString& v) { m_job = v; }
    const QString& school() const { return m_school; }
    void setSchool(const QString& v) { m_school = v; }
    const QString& company() const { return m_company; }
    void setCompany(const QString& v) { m_company = v; }
    int accomplishmentDegree() const { return m_accomplishmentDegree; }
    void setAccomplishmentDegree(int v) { m_accomplishmentDegree = v; }
    // 1 relative, 0 stranger, 2 requested and waiting, 4 television account, 3 the service's own kind, -1 unknown.
    int relationType() const { return m_relationType; }
    void setRelationType(int v) { m_relationType = v; }
    bool isSelfRequestRelation() const { return m_isSelfRequestRelation; }
    void setIsSelfRequestRelation(bool v) { m_isSelfRequestRelation = v; }
    // The role code of the relation table naming the relation.
    const QString& relateionCode() const { return m_relateionCode; }
    void setRelateionCode(const QString& v) { m_relateionCode = v; }
    const QString& customRelation() const { return m_customRelation; }
    void setCustomRelation(const QString& v) { m_customRelation = v; }
    bool relConfirmed() const { return m_relConfirmed; }
    void setRelConfirmed(bool v) { m_relConfirmed = v; }
    const QString& weiboName() const { return m_weiboName; }
    void setWeiboName(const QString& v) { m_weiboName = v; }
    int onlineStatus() const { return m_onlineStatus; }
    void setOnlineStatus(int v) { m_onlineStatus = v; }
    qint8 groupState() const { return m_groupState; }
    void setGroupState(qint8 v) { m_groupState = v; }
    qint8 groupRole() const { return m_groupRole; }
    void setGroupRole(qint8 v) { m_groupRole = v; }
    const QString& maskName() const { return m_maskName; }
    void setMaskName(const QString& v) { m_maskName = v; }
    const QString& maskSign() const { return m_maskSign; }
    void setMaskSign(const QString& v) { m_maskSign = v; }
    const QString& maskPic() const { return m_maskPic; }
    void setMaskPic(const QString& v) { m_maskPic = v; }

    bool isRegistered() const { return !m_friendId.isEmpty() && m_friendId != QLatin1String("-1"); }
    bool isTV() const { return m_mobile.startsWith(QLatin1String("600")); }
    // The customer-service account ("DEFAULT_USER_MOBILE") and the service team ("addmobiles").
    bool isService() const;
    bool isServiceTeam() const;

    // Sets both portrait addresses (small, original) from one source address and the current gender.
    void setPortraitsFrom(const QString& source);
    // The configured portrait address of a source at a size (3 small, 0 original); the source itself while no
    // configuration is loaded.
    static QString portraitAddress(const QString& source, int gender, int size);

    // Takes a user-detail object ("userId", "mobileNo", "realName", ...): every member present and different is
    // written; "rtype" and "rconfirmed" only when given, so a detail without them keeps the relation. True when
    // a field was written.
    bool mergeWithDictionary(const QJsonObject& json);

    // Readers of the service's objects. A contact object names the id "friendId" (a number), the mobile
    // "friendMobile", the portrait "picture"; a user object "userId", "mobileNo", "picUrl", "countryCode".
    static OLBuddyPtr parseBuddyInDictionary(const QJsonObject& contact);
    static OLBuddyPtr parseUserInDictionary(const QJsonObject& user);
    // Every object of the array as a contact; other items are skipped.
    static QList<OLBuddyPtr> parseBuddysInArray(const QJsonArray& contacts);
    // The member "contacts" of a reply (empty when missing or not an array).
    static QList<OLBuddyPtr> parseBuddys(const QJsonObject& reply);

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    qint64 m_relatedId = kNoRelatedId;
    QString m_friendId = QStringLiteral("-1");
    QString m_mobile;
    QString m_name;
    QString m_namePinyin;
    QString m_alias;
    QString m_aliasPinyin;
    int m_gender = -1;
    QString m_portrait;
    QString m_portraitOriginal;
    QString m_email;
    QString m_signature;
    QString m_birthYear;
    QString m_birthMonth;
    QString m_birthDay;
    int m_age = 0;
    QString m_areaCode;
    int m_constellation = -1;
    int m_maritalStatus = -1;
    QString m_job;
    QString m_school;
    QString m_company;
    int m_accomplishmentDegree = 0;
    int m_relationType = RelationUnknown;
    bool m_isSelfRequestRelation = true;
    QString m_relateionCode;
    QString m_customRelation;
    bool m_relConfirmed = false;
    QString m_weiboName;
    int m_onlineStatus = 0;
    qint8 m_groupState = 0;
    qint8 m_groupRole = 0;
    QString m_maskName;
    QString m_maskSign;
    QString m_maskPic;
};
Q_DECLARE_METATYPE(OLBuddyPtr)

// The answer of a user search.
class OLSearchBuddyResult {
public:
    bool isFromBigData() const { return m_isFromBigData; }
    void setIsFromBigData(bool v) { m_isFromBigData = v; }
    bool hasRelation() const { return m_hasRelation; }
    void setHasRelation(bool v) { m_hasRelation = v; }
    const OLBuddyPtr& buddy() const { return m_buddy; }
    void setBuddy(const OLBuddyPtr& v) { m_buddy = v; }

private:
    bool m_isFromBigData = false;
    bool m_hasRelation = false;
    OLBuddyPtr m_buddy;
};
using OLSearchBuddyResultPtr = std::shared_ptr<OLSearchBuddyResult>;
Q_DECLARE_METATYPE(OLSearchBuddyResultPtr)
