#pragma once
// Flowers: OLFlower is one entry of a flower list (flowers exchanged with another person, who is held as the
// buddy manager's shared OLBuddy); OLFlowerCount the counters of one user (received in all, sent to that user
// today and sent today in all, both by the logged-in user); OLFlowerList the process's cache of the counters
// fetched so far (one per user), the last received list and today's number of flowers sent. Memory only; ids
// are decimal text. Main thread only.
#include "Manager/Model/OLBuddy.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <climits>
#include <functional>
#include <memory>

class OLFlower {
public:
    // 1 and 2 are the kinds the service sends; -1 any other.
    static constexpr int kUnknownType = -1;

    const QString& flowerId() const { return m_flowerId; }
    void setFlowerId(const QString& v) { m_flowerId = v; }
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    // The other person: the sender of a received flower, the receiver of a sent one.
    const QString& friendId() const { return m_friendId; }
    void setFriendId(const QString& v) { m_friendId = v; }
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    const OLBuddyPtr& buddy() const { return m_buddy; }
    void setBuddy(const OLBuddyPtr& v) { m_buddy = v; }
    qint64 totalCount() const { return m_totalCount; }
    void setTotalCount(qint64 v) { m_totalCount = v; }
    // Flowers the logged-in user sent to the other person today.
    qint64 todaySendToFriendCount() const { return m_todaySendToFriendCount; }
    void setTodaySendToFriendCount(qint64 v) { m_todaySendToFriendCount = v; }
    qint64 lastUpdateAt() const { return m_lastUpdateAt; }
    void setLastUpdateAt(qint64 v) { m_lastUpdateAt = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }

private:
    QString m_flowerId;
    QString m_userId;
    QString m_friendId;
    int m_type = kUnknownType;
    OLBuddyPtr m_buddy;
    qint64 m_totalCount = 0;
    qint64 m_todaySendToFriendCount = 0;
    qint64 m_lastUpdateAt = LLONG_MIN;
    qint64 m_createAt = LLONG_MIN;
};
using OLFlowerPtr = std::shared_ptr<OLFlower>;

class OLFlowerCount {
public:
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    // Flowers this user received in all.
    qint64 total() const { return m_total; }
    void setTotal(qint64 v) { m_total = v; }
    // Flowers the logged-in user sent to this user today.
    qint64 sendCountToUser() const { return m_sendCountToUser; }
    void setSendCountToUser(qint64 v) { m_sendCountToUser = v; }
    // Flowers the logged-in user sent today in all.
    qint64 sendCountTotal() const { return m_sendCountTotal; }
    void setSendCountTotal(qint64 v) { m_sendCountTotal = v; }

private:
    QString m_userId;
    qint64 m_total = 0;
    qint64 m_sendCountToUser = 0;
    qint64 m_sendCountTotal = 0;
};
using OLFlowerCountPtr = std::shared_ptr<OLFlowerCount>;

class OLFlowerList {
public:
    // Finds or creates the shared record of a user (the buddy manager's findOrCreateBuddyExt without a detail
    // fetch). Empty: a record of its own.
    using BuddyLookup = std::function<OLBuddyPtr(const QString& userId)>;

    static OLFlowerList* getInstance();

    // One flower object; null for a value that is not an object. The other person's shared record gets only the
    // members the object carries ("friend": "realName", "pinyin", "alias", "age", "sign", "picUrl"; the object's
    // own "gender"), so an answer without them never blanks what is known of that person.
    static OLFlowerPtr parseFlowerInDictionary(const QJsonValue& value, const BuddyLookup& buddyOf = {});
    // The records of kind 1 or 2, in order.
    static QList<OLFlowerPtr> parseFlowerInArray(const QJsonArray& array, const BuddyLookup& buddyOf = {});
    static OLFlowerCountPtr parseFlowerCountInDictionary(const QJsonValue& value);
    static QList<OLFlowerCountPtr> parseFlowerCountInArray(const QJsonArray& array);

    // The counters of a user; null when they were never fetched.
    OLFlowerCountPtr getFlowerCountByUserId(const QString& userId) const;
    // Replaces the user's counters (the new entry goes to the end).
    void addFlowerCount(const OLFlowerCountPtr& count);
    void deleteFlowerCountByUserId(const QString& userId);
    // The received flower from a person; null when the received list has none.
    OLFlowerPtr getFlowerReceivedByUserId(const QString& userId) const;
    // Empties both lists and sets today's total to 0.
    void reset();

    const QList<OLFlowerCountPtr>& flowerCountList() const { return m_flowerCountList; }
    void setFlowerCountList(const QList<OLFlowerCountPtr>& v) { m_flowerCountList = v; }
    const QList<OLFlowerPtr>& flowerListReceived() const { return m_flowerListReceived; }
    void setFlowerListReceived(const QList<OLFlowerPtr>& v) { m_flowerListReceived = v; }
    qint64 todaySendCount() const { return m_todaySendCount; }
    void setTodaySendCount(qint64 v) { m_todaySendCount = v; }

private:
    QList<OLFlowerCountPtr> m_flowerCountList;
    QList<OLFlowerPtr> m_flowerListReceived;
    qint64 m_todaySendCount = 0;
};

Q_DECLARE_METATYPE(OLFlowerPtr)
Q_DECLARE_METATYPE(QList<OLFlowerPtr>)
Q_DECLARE_METATYPE(OLFlowerCountPtr)
Q_DECLARE_METATYPE(QList<OLFlowerCountPtr>)
