#pragma once
// OLBottle: a drift bottle as the service describes it (thrower, text, place). Archived in bottlelist.dat.
#include "Utils/OLKeyedArchiver.h"

#include <QJsonObject>
#include <QString>
#include <memory>

class OLBottle;
using OLBottlePtr = std::shared_ptr<OLBottle>;

class OLBottle {
public:
    // ids "-1", the place "未知城市" / "", unknown age and gender, the default portrait of an unknown gender.
    OLBottle();

    const QString& bottleId() const { return m_bottleId; }
    void setBottleId(const QString& v) { m_bottleId = v; }
    // The thrower's user id.
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& friendId() const { return m_friendId; }
    void setFriendId(const QString& v) { m_friendId = v; }
    const QString& msgId() const { return m_msgId; }
    void setMsgId(const QString& v) { m_msgId = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& pinyin() const { return m_pinyin; }
    void setPinyin(const QString& v) { m_pinyin = v; }
    const QString& portraitUrl() const { return m_portraitUrl; }
    void setPortraitUrl(const QString& v) { m_portraitUrl = v; }
    const QString& province() const { return m_province; }
    void setProvince(const QString& v) { m_province = v; }
    const QString& city() const { return m_city; }
    void setCity(const QString& v) { m_city = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    qint64 createtime() const { return m_createtime; }
    void setCreatetime(qint64 v) { m_createtime = v; }
    int age() const { return m_age; }
    void setAge(int v) { m_age = v; }
    int gender() const { return m_gender; }
    void setGender(int v) { m_gender = v; }

    // A bottle object of the service; null for a missing object or one without "userId".
    static OLBottlePtr parseBottleInDictionary(const std::optional<QJsonObject>& json);

    void encodeWithCoder(OLArchiveWriter& coder) const;
    // Starts from an empty record: a missing key reads as a null text or 0.
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_bottleId = QStringLiteral("-1");
    QString m_userId = QStringLiteral("-1");
    QString m_friendId = QStringLiteral("-1");
    QString m_msgId;
    QString m_name;
    QString m_pinyin;
    QString m_portraitUrl;
    QString m_province = QStringLiteral("未知城市");
    QString m_city = QStringLiteral("");
    QString m_content;
    qint64 m_createtime = 0;
    int m_age = -1;
    int m_gender = -1;
};
