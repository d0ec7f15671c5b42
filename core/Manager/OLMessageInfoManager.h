#pragma once
// OLMessageInfoManager: the message box. It fetches the user's entries ("conmessage_list", the first 500) into
// the cache OLMessageInfoList after each login, marks entries read, deletes them or clears the box on the
// service and then in the cache, adds the entries that arrive by notice (106) at the front, and announces every
// change: "ol.event.messageInfoListUpdate" (the list changed), "ol.event.messageinfonew" (an entry arrived by
// notice) and "ol.event.messageinfopushed" (a push carried an entry; the cache is not touched).
//
// The relatives and group side effects of a notice go to the buddy and group managers it is given; without
// one they are dropped. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLMessageInfo.h"

#include <QObject>
#include <functional>
#include <optional>

class OLNotification;
class OLSipNotification;
struct OLPushedMessageInfo;

// Library error codes of the message-box operations (a refused delete has the read's code).
namespace OLMessageInfoError {
inline constexpr qint64 List = 134000000;
inline constexpr qint64 Read = 135000000;
inline constexpr qint64 ReadAll = 136000000;
inline constexpr qint64 Clear = 137000000;
} // namespace OLMessageInfoError

class OLAppManager;
class OLBuddyManager;
class OLGroupManager;
class OLNoticeManager;

class OLMessageInfoManager : public QObject, public OLManagerDelegate, public OLPushedMessageInfoSink {
    Q_OBJECT
public:
    static constexpr int kListCount = 500;

    // `login`: the token its requests carry; `buddies` and `groups` take the relation and group entries; `notices`
    // routes the message-box notices here; `app` hands it the pushed entries.
    explicit OLMessageInfoManager(const OLLoginState* login = nullptr, OLBuddyManager* buddies = nullptr, OLGroupManager* groups = nullptr, OLNoticeManager* notices = nullptr, OLAppManager* app = nullptr,
                                  QObject* parent = nullptr);
    ~OLMessageInfoManager() override;

    // Takes notice 106 and the pushed-entry hook. The user is the one whose folder is open
    // (OLPersistentHelper::currentUserId).
    void initialize() override;
    // Empties the cache (no event).
    void reset() override;

    const OLEventHandler& eventMessageInfoListUpdate() const { return m_listUpdate; }
    const OLEventHandler& eventMessageInfoNew() const { return m_new; }
    const OLEventHandler& eventMessageInfoPushed() const { return m_pushed; }

    // The service first, the cache on success (then the list event); the callback gets the service's answer.
    // The list is read again when the box changed (a notice, a mark) while its answer was on its way
    // (OLListChanges).
    void asyncGetMessageInfoList(const OLAsyncCallback& callback);
    void asyncReadMessageInfo(const QString& messageInfoId, const OLAsyncCallback& callback);
    void asyncReadMessageInfoAll(const OLAsyncCallback& callback);
    void asyncDeleteMessageInfo(const QString& messageInfoId, const OLAsyncCallback& callback);
    void asyncClearMessageInfo(const OLAsyncCallback& callback);

    OLMessageInfoArray& messageInfoList() { return OLMessageInfoList::getInstance()->messageInfoList(); }
    // The conversation's chat entry: role 2 a group's 625 entry, else a person's 602, 603 or 655 entry.
    OLMessageInfoPtr getLastMsgInfo(int role, const QString& peerId) const;
    // Zeroes the unread count of the conversation's chat entry (role 1 or 2), in the cache only.
    void setMessageAllRead(const QString& peerId, int role);

    void processNotificationMessageInfoNew(const OLSipNotification& notification);
    void onLoginStatusChanged(const OLNotification& notification);
    void trigerMessageInfoPushedEvent(const OLPushedMessageInfo& pushed);
    void messageInfoPushed(const OLPushedMessageInfo& pushed) override { trigerMessageInfoPushedEvent(pushed); }

private:
    const OLLoginState* m_login = nullptr;
    OLBuddyManager* m_buddies = nullptr;
    OLGroupManager* m_groups = nullptr;
    OLNoticeManager* m_notices = nullptr;
    OLAppManager* m_app = nullptr;
    // Posts one box operation; apply runs on success before the list event, then the callback gets the answer
    // (apply answers nothing when a newer request took the callback over: then no event and no answer).
    void post(const QString& key, const OLFormFields& fields, qint64 code, const QString& what,
              std::function<std::optional<QVariant>(const QJsonObject&)> apply, const OLAsyncCallback& callback);
    void readMessageInfoList(const OLAsyncCallback& callback, int rereads);

    OLEventHandler m_listUpdate;
    OLEventHandler m_new;
    OLEventHandler m_pushed;
};
