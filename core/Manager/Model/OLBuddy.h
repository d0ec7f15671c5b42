#pragma once
// A relative or friend as the account manager fills it from a user-detail or search answer. The buddy
// manager keeps these records in its lists; this is the part of the record those answers fill.
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <memory>

class OLBuddy {
public:
    const QString& friendId() const { return m_friendId; }
    void setFriendId(const QString& v) { m_friendId = v; }
    const QString& mobile() const { return m_mobile; }
    void setMobile(const QString& v) { m_mobile = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& namePinyin() const { return m_namePinyin; }
    void setNamePinyin(const QString& v) { m_namePinyin = v; }
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& v) { m_alias = v; }
    // 1 male, 0 female, -1 unknown.
    int gender() const { return m_gender; }
    void setGender(int v) { m_gender = v; }
    const QString& portrait() const { return m_portrait; }
    void setPortrait(const QString& v) { m_portrait = v; }
    // The full-size portrait address (portrait is the small one).
    const QString& portraitOriginal() const { return m_portraitOriginal; }
    void setPortraitOriginal(const QString& v) { m_portraitOriginal = v; }
    const QString& areaCode() const { return m_areaCode; }
    void setAreaCode(const QString& v) { m_areaCode = v; }
    const QString& signature() const { return m_signature; }
    void setSignature(const QString& v) { m_signature = v; }
    int accomplishmentDegree() const { return m_accomplishmentDegree; }
    void setAccomplishmentDegree(int v) { m_accomplishmentDegree = v; }

    // Takes the members of a user answer ("userId", "mobileNo", "realName", "pinyin", "alias", "gender",
    // "picUrl", "areaCode", "sign", "accomplishmentDegree"); true when a field changed.
    bool mergeWithDictionary(const QJsonObject& json);

private:
    QString m_friendId;
    QString m_mobile;
    QString m_name;
    QString m_namePinyin;
    QString m_alias;
    int m_gender = -1;
    QString m_portrait;
    QString m_portraitOriginal;
    QString m_areaCode;
    QString m_signature;
    int m_accomplishmentDegree = 0;
};
using OLBuddyPtr = std::shared_ptr<OLBuddy>;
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
