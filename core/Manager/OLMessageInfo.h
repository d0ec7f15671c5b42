#pragma once
// The message box's records: one entry (OLMessageInfo) with its group companion (OLGroupMessageInfo), the
// reader of the service's entry object, and the process's in-memory cache of entries (OLMessageInfoList).
//
// Entry types: 600 relation request (or its confirmation for a relative), 601 text notice, 606 request for
// photos, 608 request to confirm a relation, 609 invitation reward, 620 request to join a group, 625 latest
// message of a group chat, 630 group audit result, 655 latest message of a person-to-person chat. Any other
// type reads as -1 and such an entry is never kept. 1100 (a comment notice) only travels with a push.
#include "Base/OLListChanges.h"
#include "Manager/Model/OLGroupStatusMessageInfo.h"
#include "Manager/Model/OLMessage.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

// A group chat record as a message-box entry of type 620 or 625 carries it.
struct OLGroupMessageInfo {
    QString infoId;
    QString tId;
    QString fromUser;
    QString fromUserName;
    QString toGroup;
    QString fromUserPic;
    QString toGroupName;
    QString toGroupPic;
    QString content;     // for a status message (type 0) the display text of the change
    int type = 0;        // the chat message type (-1 unknown); 0 a group status message
    int length = 0;
    QString pic;
    int unread = 0;
    OLGroupStatusMessageInfoPtr statusInfo; // type 0 only
};
using OLGroupMessageInfoPtr = std::shared_ptr<OLGroupMessageInfo>;

struct OLMessageInfo {
    QString messageInfoId;
    QString userId;
    QString friendId;
    QString friendMobile;
    QString friendName;       // 630: the group's name
    QString friendAliasName;
    QString friendPic;        // 630: the group's picture
    int gender = 0;           // 1, 0, or -1 when not given
    int type = 0;             // the entry type, -1 for one that is not kept
    QString content;          // the content text as received
    int relationType = 0;     // 0..4 (1 a relative), -1 otherwise
    bool isSelfRequestRelation = false;
    QString relateionCode;
    QString customRelation;
    bool relConfirm = false;
    qint64 relationId = 0;
    qint64 createAt = 0;      // ms since 1970
    int msgType = 0;
    int msgUnread = 0;        // unread chat messages behind the entry (never negative)
    QString tid;              // 620/625: the group record's tid; 655: the chat message's tid
    QString pic;
    qint64 fsize = 0;
    QString spec;
    int reply = 0;
    int origin = 0;
    bool msgRead = false;
    QVariant context;         // set on entries built from a push only
    OLGroupMessageInfoPtr message;          // 620, 625
    OLGroupStatusMessageInfoPtr statusInfo; // the status change of 620/625, or the audit result of 630
    OLMessagePtr chatMessage;               // 625 (role 2), 655 (role 1)
    QString maskName;
    QString maskSign;
    QString maskPic;
};
using OLMessageInfoPtr = std::shared_ptr<OLMessageInfo>;
using OLMessageInfoArray = QList<OLMessageInfoPtr>;
Q_DECLARE_METATYPE(OLMessageInfoPtr)
Q_DECLARE_METATYPE(OLMessageInfoArray)

namespace OLMessageInfoReader {
// The entry of a service object (the message-box entry record); ownUserId words a group status line.
// Integer members must be JSON numbers; the 64-bit ones ("id", "userId", "friendId", "relationId", "createAt")
// also take a text of digits.
OLMessageInfoPtr parseMessageInfoInDictionary(const QJsonObject& dict, const QString& ownUserId = {});
// Every entry that could be built and whose type is kept, in order; elements that are not objects are skipped.
OLMessageInfoArray parseMessageInfoInArray(const QJsonArray& array, const QString& ownUserId = {});
} // namespace OLMessageInfoReader

// The process's message box, in memory only: the order of the last list reply, entries that arrive by notice
// at the front. Main thread only.
class OLMessageInfoList {
public:
    static OLMessageInfoList* getInstance();

    OLMessageInfoArray& messageInfoList() { return m_list; }
    // The service's whole list (not counted as a change).
    void setMessageInfoList(const OLMessageInfoArray& list) { m_list = list; }
    void reset() { m_list.clear(); }
    void clearMessageInfoList()
    {
        m_list.clear();
        m_changes.changed();
    }
    // A notice's entry: it replaces the entry of the same type about the same friend, at the front.
    void putNewEntry(const OLMessageInfoPtr& entry);
    // The changes made here since the service's list was read (each mark below counts as one; a writer of an
    // entry's fields from outside counts its own).
    OLListChanges& changes() { return m_changes; }
    // The box is not kept in a file: both do nothing.
    void saveMessageInfoList() {}
    void loadMessageInfoList() {}
    // The first entry with the id only.
    void deleteMessageInfo(const QString& messageInfoId);
    void readMessageInfo(const QString& messageInfoId);
    void readMessageInfoAll();
    // Every entry of the friend, of any type: read, and relation type 1 / relation confirmed.
    void confirmRelation(const QString& friendId);
    void confirmModifyRelation(const QString& friendId);

private:
    OLMessageInfoArray m_list;
    OLListChanges m_changes;
};
