#pragma once
// OLNoticeManager: routes everything the service pushes over SIP. Chat texts ("text/html-fragment-1.0") and
// surprise stickers ("text/x-surprise") go to their managers by content type; JSON notices ("text/plain",
// "text/voice") become OLSipNotification records and go to the manager that owns their type. Notices queued
// while the client was away are fetched ("GetNewMsg") each time the relatives list is ready.
//
// JSON notices are obeyed only from the service's own sender, the configuration value "sip-notice-sender"
// (none when the value is absent): anyone can send this client an instant message, and the edge vouches only
// for the From of a message, not for what it claims to be. Others are logged without their body and dropped.
//
// Routing: one entry per internal type (0..32) and one per content type; a manager fills its entries when it
// initialises (the notice manager fills those of the managers it is given), and an empty entry drops the notice.
#include "Base/OLManagerDelegate.h"
#include "Manager/Model/OLOriginalSipNotice.h"
#include "Manager/Model/OLSipNotification.h"

#include <QList>
#include <QObject>
#include <array>
#include <functional>

class OLAsyncResult;
class OLNotification;
class OLJsonParser;

namespace OLSipNotificationType {
inline constexpr int AutoAddBuddy = 0;
inline constexpr int MissCall = 1;
inline constexpr int MessageInfoNew = 4;
inline constexpr int OnlineStatus = 5;
inline constexpr int KickOut = 7;
inline constexpr int PasswordChanged = 9;
inline constexpr int BuddysDeleted = 10;
inline constexpr int BuddysAdded = 11;
inline constexpr int BuddyInfoChange = 12;
inline constexpr int UserInfoChange = 17;
inline constexpr int ConversationUpdate = 19;
inline constexpr int MessageRead = 21;
inline constexpr int MessageAudioPlayed = 22;
inline constexpr int ReceiveGreeting = 26;
inline constexpr int AddShare = 27;
inline constexpr int AddBoardMessage = 28;
inline constexpr int AddAnonyShare = 29;
inline constexpr int AddComment = 30;
inline constexpr int ReceivedFlower = 31;
inline constexpr int ReceivedFlowerCount = 32;
inline constexpr int Last = 32;
} // namespace OLSipNotificationType

inline constexpr const char* OLSipContentTypeText = "text/html-fragment-1.0";
inline constexpr const char* OLSipContentTypeSurprise = "text/x-surprise";
inline constexpr const char* OLSipContentTypePlain = "text/plain";
inline constexpr const char* OLSipContentTypeVoice = "text/voice";

class OLAccountManager;
class OLAnonyShareManger;
class OLBuddyManager;
class OLConfigManager;
class OLLoginManager;
class OLLoginState;
class OLFlowerManager;
class OLMessageBoardManager;
class OLShareManager;
class OLServerConfig;

// The managers the notice types are routed to, and the login (its clock and token) and configuration (the
// service's sender id); given by the composition root, a missing one leaves its types unrouted. The managers
// made after this one route their own types through setHandler.
struct OLNoticeManagerCollaborators {
    OLLoginManager* login = nullptr;
    OLAccountManager* accounts = nullptr;
    OLBuddyManager* buddies = nullptr;
    OLConfigManager* config = nullptr;
    OLShareManager* shares = nullptr;
    OLAnonyShareManger* anony = nullptr;
    OLMessageBoardManager* board = nullptr;
    OLFlowerManager* flowers = nullptr;
};

class OLNoticeManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    using Handler = std::function<void(const OLSipNotification&)>;
    using SipHandler = std::function<void(const OLOriginalSipNoticePtr&)>;

    using Collaborators = OLNoticeManagerCollaborators;

    explicit OLNoticeManager(Collaborators with = {}, QObject* parent = nullptr);
    ~OLNoticeManager() override;

    // Reads the login and the configuration of the collaborators unless set before, routes their types, and
    // attaches to the relatives-list event.
    void initialize() override;
    void reset() override {}

    // What the manager reads of the rest of the system; tests set their own. `state` gives the login token and
    // the service clock; `config` the service's sender id ("sip-notice-sender"; empty or none: none accepted).
    void setLoginState(const OLLoginState* state) { m_loginState = state; }
    void setServerConfig(const OLServerConfig* config) { m_serverConfig = config; }
    // The handler of an internal type (0..32); an empty handler drops.
    void setHandler(int type, Handler handler);
    // The handlers of chat texts and of surprise stickers.
    void setTextHandler(SipHandler handler) { m_textHandler = std::move(handler); }
    void setSurpriseHandler(SipHandler handler) { m_surpriseHandler = std::move(handler); }

    // Routes one received instant message (main thread).
    void processOriginalSipNotice(const OLOriginalSipNoticePtr& notice);
    // Fills notification from a JSON notice body; false when the body is not a JSON object with a "noticeType".
    bool parseOnlineNotification(const QString& body, OLSipNotification* notification) const;
    // Calls the handler of the notification's type, if any.
    void distributeNotification(const OLSipNotification& notification);
    // Posts "GetNewMsg"; every notice of the reply is distributed in order.
    void asyncGetOfflineNotifications();
    // The notices of an offline reply ("notices"), in order; elements that are not objects are skipped.
    static QList<OLSipNotification> parseOfflineNotifications(const OLJsonParser& reply);
    // The internal type of a service notice code (-1 for a code without one).
    static int typeOfNoticeCode(int code);

    void onNormalBuddyListReady(const OLNotification& notification);

private:
    Collaborators m_with;
    void cbGetOfflineNotifications(const QByteArray& body, const class OLError& transportError);

    const OLLoginState* m_loginState = nullptr;
    const OLServerConfig* m_serverConfig = nullptr;
    std::array<Handler, OLSipNotificationType::Last + 1> m_handlers;
    SipHandler m_textHandler;
    SipHandler m_surpriseHandler;
};
