#pragma once
// OLFactory: the process-wide registry of managers, for the screens.
//
// Initialize starts logging, lets its builder create the managers (the composition root, Session/OLSession.h,
// which fills the slots and hands every manager its collaborators through its constructor), sends initialize to
// each, and resets every manager when the login status becomes 0 (logged out). Managers never look each other
// up here.
//
// Getters return the manager or null. A slot is null until its manager lands, and the slots the registry never
// fills (picture wall, followed microblog users) always answer null: send operations
// through ol::call (Base/OLCall.h), which does nothing for
// null. Manager types are only declared here; include the manager's own header to use it.
#include "Base/OLManagerDelegate.h"

#include <QList>
#include <QObject>

#include <functional>

class OLNotification;

// Managers the composition root creates (Session/OLSession.cpp has their order).
class OLConfigManager;
class OLLoginManager;
class OLAppManager;
class OLAccountManager;
class OLBuddyManager;
class OLBlackListManager;
class OLGroupManager;
class OLGroupGameManager;
class OLWidgetManager;
class OLNoticeManager;
class OLMessageManager;
class OLShareManager;
class OLAnonyShareManger;
class OLBabyShareManger;
class OLMemberPointsManager;
class OLMessageInfoManager;
class OLMayknowManager;
class OLDiscoverManager;
class OLLocalPeopleManager;
class OLCallManager;
class OLVideoManager;
class OLFlowerManager;
class OLGiftManager;
class OLMessageBoardManager;
// The engine bridge: initialised after the managers and reset with them.
class SDKManager;

// Interfaces of slots the registry never fills.
class OLDiscoverManagerDelegate;
class OLPicWallManagerDelegate;
class OLRemindManagerDelegate;
class OLRemindManager;
class OLConversationManagerDelegate;
class OLConversationManager;
class OLGreetingManagerDelegate;
class OLGreetingManager;
class OLSurpriseManagerDelegate;
class OLSurpriseManager;
class OLFollowWBManagerDelegate;
class OLBottleManagerDelegate;

class OLFactory : public QObject
{
    Q_OBJECT
public:
    // The one registry of the process, created on first use and kept for the life of the process.
    static OLFactory* GetInstance();

    // Runs once; later calls do nothing. `build` creates the managers into the slots (OLSession::start passes
    // the composition root); createManagers() runs after it.
    void Initialize(const std::function<void(OLFactory&)>& build = {});
    bool isInitialized() const { return m_initialized; }

    OLConfigManager* configManager() const { return m_configManager; }
    OLLoginManager* loginManager() const { return m_loginManager; }
    OLAppManager* appManager() const { return m_appManager; }
    OLAccountManager* accountManager() const { return m_accountManager; }
    OLBuddyManager* buddyManager() const { return m_buddyManager; }
    OLBlackListManager* blackListManager() const { return m_blackListManager; }
    OLGroupManager* groupManager() const { return m_groupManager; }
    OLGroupGameManager* groupGameManager() const { return m_groupGameManager; }
    OLWidgetManager* widgetManager() const { return m_widgetManager; }
    OLNoticeManager* noticeManager() const { return m_noticeManager; }
    OLMessageManager* messageManager() const { return m_messageManager; }
    OLShareManager* shareManager() const { return m_shareManager; }
    OLAnonyShareManger* anonyShareManger() const { return m_anonyShareManger; }
    OLBabyShareManger* babyShareManger() const { return m_babyShareManger; }
    OLMemberPointsManager* memberPointsManager() const { return m_memberPointsManager; }
    OLMessageInfoManager* messageInfoManager() const { return m_messageInfoManager; }
    OLMayknowManager* mayknowManager() const { return m_mayknowManager; }
    OLLocalPeopleManager* localPeopleManager() const { return m_localPeopleManager; }
    OLCallManager* callManager() const { return m_callManager; }
    OLVideoManager* videoManager() const { return m_videoManager; }
    OLFlowerManager* flowerManager() const { return m_flowerManager; }
    OLGiftManager* giftManager() const { return m_giftManager; }
    // The message board: created here (the board slot is filled), reset at logout like every manager.
    OLMessageBoardManager* messageBoardManager() const { return m_messageBoardManager; }
    SDKManager* sdkManager() const { return m_sdkManager; }
    OLRemindManagerDelegate* remindManager() const { return m_remindManager; }
    OLConversationManagerDelegate* conversationManager() const { return m_conversationManager; }
    OLGreetingManagerDelegate* greetingManager() const { return m_greetingManager; }
    OLSurpriseManagerDelegate* surpriseManager() const { return m_surpriseManager; }
    // The drift bottles: created here (the bottle slot is filled), reset at logout like every manager.
    OLBottleManagerDelegate* bottleManager() const { return m_bottleManager; }

    // The recommended people of the discover page.
    OLDiscoverManagerDelegate* discoverManager() const { return m_discoverManager; }

    // Never filled.
    OLPicWallManagerDelegate* picWallManager() const { return nullptr; }
    OLFollowWBManagerDelegate* followWBMnager() const { return nullptr; }

    // Every manager the registry holds, in creation order (SDKManager last).
    const QList<OLManagerDelegate*>& managers() const { return m_managers; }

    // Handler of "ol.event.loginstatuschanged": a successful post whose new status is 0 resets every manager.
    void onLoginStatusChanged(const OLNotification& notification);

    explicit OLFactory(QObject* parent = nullptr);
    ~OLFactory() override;

protected:
    // Starts the log manager (files under the logs folder, writer thread, crash handler) and logs the version.
    virtual void startLogging();
    // Adds managers after the builder's (default: none).
    virtual void createManagers() {}

    // Appends a manager to the initialise/reset order (the registry does not own it).
    void adopt(OLManagerDelegate* manager);

private:
    friend class OLSession; // the composition root fills the slots
    bool m_initialized = false;
    QList<OLManagerDelegate*> m_managers;

    OLConfigManager* m_configManager = nullptr;
    OLLoginManager* m_loginManager = nullptr;
    OLAppManager* m_appManager = nullptr;
    OLAccountManager* m_accountManager = nullptr;
    OLBuddyManager* m_buddyManager = nullptr;
    OLBlackListManager* m_blackListManager = nullptr;
    OLGroupManager* m_groupManager = nullptr;
    OLGroupGameManager* m_groupGameManager = nullptr;
    OLWidgetManager* m_widgetManager = nullptr;
    OLNoticeManager* m_noticeManager = nullptr;
    OLMessageManager* m_messageManager = nullptr;
    OLShareManager* m_shareManager = nullptr;
    OLAnonyShareManger* m_anonyShareManger = nullptr;
    OLBabyShareManger* m_babyShareManger = nullptr;
    OLMemberPointsManager* m_memberPointsManager = nullptr;
    OLMessageInfoManager* m_messageInfoManager = nullptr;
    OLMayknowManager* m_mayknowManager = nullptr;
    OLDiscoverManagerDelegate* m_discoverManager = nullptr;
    OLLocalPeopleManager* m_localPeopleManager = nullptr;
    OLCallManager* m_callManager = nullptr;
    OLVideoManager* m_videoManager = nullptr;
    OLFlowerManager* m_flowerManager = nullptr;
    OLGiftManager* m_giftManager = nullptr;
    OLMessageBoardManager* m_messageBoardManager = nullptr;
    SDKManager* m_sdkManager = nullptr;
    OLRemindManagerDelegate* m_remindManager = nullptr;
    OLConversationManagerDelegate* m_conversationManager = nullptr;
    OLGreetingManagerDelegate* m_greetingManager = nullptr;
    OLSurpriseManagerDelegate* m_surpriseManager = nullptr;
    OLBottleManagerDelegate* m_bottleManager = nullptr;
};
