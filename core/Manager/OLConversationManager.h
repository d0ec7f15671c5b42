#pragma once
// The logged-in user's one-to-one conversation list: one OLConversation per peer (name, portrait, last message,
// unread count), fetched from the service after each login ("ConvHistoryLs") and stored per user
// (OLPersistentHelper::conversationListPath), deleted ("ConHistoryDelete", with the stored messages of the
// peer) and marked read ("ConHistoryRead"). Two notices keep it current: a conversation changed (419), whose
// call records also become call-record chat messages ("ol.event.messagereceived"), and messages were read
// (501). The list is ordered by the last message's time, the earlier first. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLListChanges.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLMessage.h"

#include <QJsonObject>
#include <QList>
#include <QObject>

#include <functional>

class OLMessageAnnouncer;
class OLNotification;
class OLOwnAccount;
class OLSipNotification;

inline constexpr char OLEventConversationListUpdate[] = "ol.event.conversationlistupdate";

using OLConversationList = QList<OLConversationPtr>;
Q_DECLARE_METATYPE(OLConversationList)

// What the screens call.
class OLConversationManagerDelegate : public OLManagerDelegate {
public:
    virtual bool asyncDeleteConversation(const QString& friendId, OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncSetConversationRead(const QString& friendId, OLAsyncCallback callback, OLError* error) = 0;
    virtual const OLEventHandler& eventConversationListUpdate() const = 0;
    virtual OLConversationList conversationList() const = 0;
};

class OLBuddyManager;
class OLNoticeManager;

class OLConversationManager : public QObject, public OLConversationManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kListCode = 48000000;
    static constexpr qint64 kDeleteCode = 49000000;
    static constexpr qint64 kReadCode = 50000000;

    // `buddies`: the peers' gender and portrait; `notices` routes the conversation notices here.
    explicit OLConversationManager(OLBuddyManager* buddies = nullptr, OLNoticeManager* notices = nullptr,
                                   QObject* parent = nullptr);

    void initialize() override;
    void reset() override { m_list.clear(); }

    OLConversationList conversationList() const override { return m_list; }
    const OLEventHandler& eventConversationListUpdate() const override { return m_event; }
    bool asyncDeleteConversation(const QString& friendId, OLAsyncCallback callback, OLError* error) override;
    bool asyncSetConversationRead(const QString& friendId, OLAsyncCallback callback, OLError* error) override;
    // The service's list replaces this one, unless the list changed (a notice, a read, a delete) while the
    // answer was on its way: then it is read again (OLListChanges).
    bool asyncGetConversationList(OLAsyncCallback callback, OLError* error);

    bool loadConversationList();
    void saveConversationList() const;
    OLConversationPtr getConversationByFriendId(const QString& friendId) const;
    OLConversationPtr deleteConversationByFriendId(const QString& friendId);
    OLConversationPtr deleteConversationByUserId(const QString& userId) { return deleteConversationByFriendId(userId); }
    OLConversationList deleteConversationsByUserIds(const QStringList& userIds);
    // True when the conversation exists and had unread messages (now none).
    bool clearConversationUnreadCountByFriendId(const QString& friendId);

    // A conversation object of the service, or null.
    OLConversationPtr parseConversationInDictionary(const QJsonObject& dict) const;
    // Applies a list reply ("historys", "unReadMap"): replaces, orders and stores the list.
    void applyListReply(const QJsonObject& json);

    // Notices: a conversation changed (419) and messages were read (501).
    void processNotificationConversationUpdate(const OLSipNotification& notification);
    void processNotificationMessageRead(const OLSipNotification& notification);

    void onLoginStatusChanged(const OLNotification& notification);

private:
    OLBuddyManager* m_buddies = nullptr;
    OLNoticeManager* m_notices = nullptr;
    void sortList();
    bool readConversationList(OLAsyncCallback callback, int rereads, OLError* error);
    OLListChanges m_changes;

    // The relative of a peer id (found, or made): its gender and portrait.
    void peerLook(const QString& id, int* gender, QString* portrait) const;
    // Who the user is (token, own id and mobile) and where the call records made of a notice go.
    const OLOwnAccount* m_account = nullptr;
    OLMessageAnnouncer* m_announcer = nullptr;
    OLEventHandler m_event{QString::fromLatin1(OLEventConversationListUpdate)};
    OLConversationList m_list;
};
