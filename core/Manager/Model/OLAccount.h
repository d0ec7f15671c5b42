#pragma once
// The logged-in user's own account record. Filled from the service's camel-case JSON (login reply,
// account detail, user-info notices) and archived with snake-case keys.
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <limits>
#include <memory>

class OLArchiveReader;
class OLArchiveWriter;

class OLAccount {
public:
    static constexpr qint64 kNoTime = std::numeric_limits<qint64>::min();

    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& passport() const { return m_passport; }
    void setPassport(const QString& v) { m_passport = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    // An address beginning "http:" or "https:", a local file path, or empty.
    const QString& portrait() const { return m_portrait; }
    void setPortrait(const QString& v) { m_portrait = v; }
    const QString& maskPic() const { return m_maskPic; }
    void setMaskPic(const QString& v) { m_maskPic = v; }
    // Empty when no number is bound.
    const QString& mobile() const { return m_mobile; }
    void setMobile(const QString& v) { m_mobile = v; }
    bool isBinded() const { return m_isBinded; }
    void setIsBinded(bool v) { m_isBinded = v; }
    const QString& signature() const { return m_signature; }
    void setSignature(const QString& v) { m_signature = v; }
    // 1 male, 0 female, -1 not chosen.
    int gender() const { return m_gender; }
    void setGender(int v) { m_gender = v; }
    int age() const { return m_age; }
    void setAge(int v) { m_age = v; }
    const QString& birthYear() const { return m_birthYear; }
    void setBirthYear(const QString& v) { m_birthYear = v; }
    const QString& birthMonth() const { return m_birthMonth; }
    void setBirthMonth(const QString& v) { m_birthMonth = v; }
    const QString& birthDay() const { return m_birthDay; }
    void setBirthDay(const QString& v) { m_birthDay = v; }
    // A code of the area table; null when never set.
    const QString& areaCode() const { return m_areaCode; }
    void setAreaCode(const QString& v) { m_areaCode = v; }
    const QString& email() const { return m_email; }
    void setEmail(const QString& v) { m_email = v; }
    const QString& job() const { return m_job; }
    void setJob(const QString& v) { m_job = v; }
    const QString& company() const { return m_company; }
    void setCompany(const QString& v) { m_company = v; }
    const QString& school() const { return m_school; }
    void setSchool(const QString& v) { m_school = v; }
    // 0-2 (the service counts 1-3); -1 when not given.
    int maritalStatus() const { return m_maritalStatus; }
    void setMaritalStatus(int v) { m_maritalStatus = v; }
    // 0 to 11; -1 when not given.
    int constellation() const { return m_constellation; }
    void setConstellation(int v) { m_constellation = v; }
    const QString& weChat() const { return m_weChat; }
    void setWeChat(const QString& v) { m_weChat = v; }
    // The own alias for anonymous posts.
    const QString& alias() const { return m_alias; }
    void setAlias(const QString& v) { m_alias = v; }
    // Milliseconds since 1970; kNoTime when the service gave none.
    qint64 registerTime() const { return m_registerTime; }
    void setRegisterTime(qint64 v) { m_registerTime = v; }

    // Takes every member the service's JSON holds (absent and null members leave the field alone).
    // Returns true when a field changed.
    bool mergeWithDictionary(const QJsonObject& json);

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_userId;
    QString m_passport;
    QString m_name;
    QString m_portrait;
    QString m_maskPic;
    QString m_mobile;
    bool m_isBinded = false;
    QString m_signature;
    int m_gender = -1;
    int m_age = 0;
    QString m_birthYear;
    QString m_birthMonth;
    QString m_birthDay;
    QString m_areaCode;
    QString m_email;
    QString m_job;
    QString m_company;
    QString m_school;
    int m_maritalStatus = -1;
    int m_constellation = -1;
    QString m_weChat;
    QString m_alias;
    qint64 m_registerTime = kNoTime;
};
using OLAccountPtr = std::shared_ptr<OLAccount>;
Q_DECLARE_METATYPE(OLAccountPtr)
