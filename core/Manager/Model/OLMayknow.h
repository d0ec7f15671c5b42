#pragma once
// OLMayknow: one person the service proposes because they share relatives with the user (a plain record; a
// screen asks the buddy manager for the buddy by userId). Archived in mayknowlist.dat.
#include "Utils/OLKeyedArchiver.h"

#include <QJsonObject>
#include <QString>
#include <memory>

class OLMayknow;
using OLMayknowPtr = std::shared_ptr<OLMayknow>;

class OLMayknow {
public:
    // userId "-1", gender unknown, the default portrait of an unknown gender.
    OLMayknow();

    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QString& mobileNo() const { return m_mobileNo; }
    void setMobileNo(const QString& v) { m_mobileNo = v; }
    const QString& name() const { return m_name; }
    void setName(const QString& v) { m_name = v; }
    const QString& pinyin() const { return m_pinyin; }
    void setPinyin(const QString& v) { m_pinyin = v; }
    const QString& portraitUrl() const { return m_portraitUrl; }
    void setPortraitUrl(const QString& v) { m_portraitUrl = v; }
    // Relatives in common with the user.
    int commCount() const { return m_commCount; }
    void setCommCount(int v) { m_commCount = v; }
    int gender() const { return m_gender; }
    void setGender(int v) { m_gender = v; }

    // One element of the service's "mayknows": null without "userId".
    static OLMayknowPtr parseMayknowInDictionary(const QJsonObject& json);

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    QString m_userId = QStringLiteral("-1");
    QString m_mobileNo;
    QString m_name;
    QString m_pinyin;
    QString m_portraitUrl;
    int m_commCount = 0;
    int m_gender = -1;
};
