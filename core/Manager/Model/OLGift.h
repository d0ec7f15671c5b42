#pragma once
// Gifts: OLGift is one gift of the service's catalogue; OLUserGift one gift given by a user to a user (a
// catalogue gift with sender, receiver, text and validity period); OLGiftList the process's cache of the
// catalogue ("giftList.dat" at the storage root, shared by all users), the gifts the user received
// ("myGiftList.dat" in the user's folder) and the gifts the user sent (memory only). Ids of users are decimal
// text. Main thread only.
#include "Utils/OLKeyedArchiver.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <climits>
#include <memory>

class OLGift {
public:
    // Values outside the service's ranges read as these.
    static constexpr int kUnknownType = -1;
    static constexpr int kUnknownStatus = -10;

    int giftId() const { return m_giftId; }
    void setGiftId(int v) { m_giftId = v; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    // 1..3, else -1.
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    int category() const { return m_category; }
    void setCategory(int v) { m_category = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    const QString& picUrl() const { return m_picUrl; }
    void setPicUrl(const QString& v) { m_picUrl = v; }
    const QString& videoUrl() const { return m_videoUrl; }
    void setVideoUrl(const QString& v) { m_videoUrl = v; }
    // -3..1, else -10.
    int status() const { return m_status; }
    void setStatus(int v) { m_status = v; }
    // The section title the catalogue screen groups by (only an archive fills it).
    const QString& categoryDescription() const { return m_categoryDescription; }
    void setCategoryDescription(const QString& v) { m_categoryDescription = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }

    // Snake-case keys; decoding starts from zero values.
    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    int m_giftId = INT_MIN;
    QString m_title;
    int m_type = kUnknownType;
    int m_category = INT_MIN;
    QString m_content;
    QString m_picUrl;
    QString m_videoUrl;
    int m_status = kUnknownStatus;
    QString m_categoryDescription;
    qint64 m_createAt = LLONG_MIN;
};
using OLGiftPtr = std::shared_ptr<OLGift>;

class OLUserGift {
public:
    OLUserGift() : m_gift(std::make_shared<OLGift>()) {}

    qint64 userGiftId() const { return m_userGiftId; }
    void setUserGiftId(qint64 v) { m_userGiftId = v; }
    // 1, 2, else -1.
    int userGiftCategory() const { return m_userGiftCategory; }
    void setUserGiftCategory(int v) { m_userGiftCategory = v; }
    const QString& fromUserId() const { return m_fromUserId; }
    void setFromUserId(const QString& v) { m_fromUserId = v; }
    const QString& toUserId() const { return m_toUserId; }
    void setToUserId(const QString& v) { m_toUserId = v; }
    const QString& title() const { return m_title; }
    void setTitle(const QString& v) { m_title = v; }
    const QString& content() const { return m_content; }
    void setContent(const QString& v) { m_content = v; }
    qint64 validStart() const { return m_validStart; }
    void setValidStart(qint64 v) { m_validStart = v; }
    qint64 validEnd() const { return m_validEnd; }
    void setValidEnd(qint64 v) { m_validEnd = v; }
    // 0, 1, else -1.
    int userGiftStatus() const { return m_userGiftStatus; }
    void setUserGiftStatus(int v) { m_userGiftStatus = v; }
    qint64 userGiftCreateAt() const { return m_userGiftCreateAt; }
    void setUserGiftCreateAt(qint64 v) { m_userGiftCreateAt = v; }
    // The catalogue gift given; never null (a record read without one holds a default gift).
    const OLGiftPtr& gift() const { return m_gift; }
    void setGift(const OLGiftPtr& v) { m_gift = v; }

    void encodeWithCoder(OLArchiveWriter& coder) const;
    void initWithCoder(const OLArchiveReader& coder);

private:
    qint64 m_userGiftId = LLONG_MIN;
    int m_userGiftCategory = -1;
    QString m_fromUserId;
    QString m_toUserId;
    QString m_title;
    QString m_content;
    qint64 m_validStart = LLONG_MIN;
    qint64 m_validEnd = LLONG_MAX;
    int m_userGiftStatus = -1;
    qint64 m_userGiftCreateAt = LLONG_MIN;
    OLGiftPtr m_gift;
};
using OLUserGiftPtr = std::shared_ptr<OLUserGift>;

class OLGiftList {
public:
    static OLGiftList* getInstance();

    // Readers of the service's objects; null for a value that is not an object.
    static OLGiftPtr parseGiftInDictionary(const QJsonValue& value);
    static OLUserGiftPtr parseUserGiftInDictionary(const QJsonValue& value);
    static QList<OLGiftPtr> parseGiftInArray(const QJsonArray& array);
    static QList<OLUserGiftPtr> parseUserGiftInArray(const QJsonArray& array);

    // Empties my gifts and sent gifts; the catalogue stays.
    void reset();
    // A missing file keeps the list; a damaged one is logged and keeps it.
    void loadGiftList();
    void saveGiftList() const;
    void loadMyGiftList();
    void saveMyGiftList() const;
    // Removes and answers the first of my gifts with the id; null when none has it.
    OLUserGiftPtr deleteMyGift(qint64 userGiftId);
    // Appends the gifts whose ids my gifts do not hold yet (a later page).
    void appendMyGiftList(const QList<OLUserGiftPtr>& page);

    const QList<OLGiftPtr>& giftList() const { return m_giftList; }
    void setGiftList(const QList<OLGiftPtr>& v) { m_giftList = v; }
    const QList<OLUserGiftPtr>& myGiftList() const { return m_myGiftList; }
    void setMyGiftList(const QList<OLUserGiftPtr>& v) { m_myGiftList = v; }
    const QList<OLUserGiftPtr>& sendGiftList() const { return m_sendGiftList; }
    void setSendGiftList(const QList<OLUserGiftPtr>& v) { m_sendGiftList = v; }

private:
    QList<OLGiftPtr> m_giftList;
    QList<OLUserGiftPtr> m_myGiftList;
    QList<OLUserGiftPtr> m_sendGiftList;
};

Q_DECLARE_METATYPE(OLGiftPtr)
Q_DECLARE_METATYPE(QList<OLGiftPtr>)
Q_DECLARE_METATYPE(OLUserGiftPtr)
Q_DECLARE_METATYPE(QList<OLUserGiftPtr>)
