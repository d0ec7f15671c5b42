#pragma once
// OLFactory: the process-wide registry of managers.
//
// Initialize starts logging, creates the managers in a fixed order (OLFactoryManagers.cpp), sends initialize to
// each, and resets every manager when the login status becomes 0 (logged out).
//
// Getters return the manager or null. A slot is null until its manager lands, and the slots the registry never
// fills (picture wall, followed microblog users, bottle) always answer null: send operations
// through ol::call (Base/OLCall.h), which does nothing for
// null. Manager types are only declared here; include the manager's own header to use it.
#include "Base/OLManagerDelegate.h"

#include <QList>
#include <QObject>

class OLNotification;

// Managers the registry creates (in this order).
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

    // Runs once; later calls do nothing.
    void Initialize();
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
    OLRemindManagerDelegate* remindManager() const;
    OLConversationManagerDelegate* conversationManager() const;
    OLGreetingManagerDelegate* greetingManager() const;
    OLSurpriseManagerDelegate* surpriseManager() const;

    // The recommended people of the discover page.
    OLDiscoverManagerDelegate* discoverManager() const;

    // Never filled.
    OLPicWallManagerDelegate* picWallManager() const { return nullptr; }
    OLFollowWBManagerDelegate* followWBMnager() const { return nullptr; }
    OLBottleManagerDelegate* bottleManager() const { return nullptr; }

    // Every manager the registry holds, in creation order (SDKManager last).
    const QList<OLManagerDelegate*>& managers() const { return m_managers; }

    // Handler of "ol.event.loginstatuschanged": a successful post whose new status is 0 resets every manager.
    void onLoginStatusChanged(const OLNotification& notification);

    explicit OLFactory(QObject* parent = nullptr);
    ~OLFactory() override;

protected:
    // Starts the log manager (files under the logs folder, writer thread, crash handler) and logs the version.
    virtual void startLogging();
    // Creates the managers in their fixed order (defined in OLFactoryManagers.cpp).
    virtual void createManagers();

    // Creates M (a QObject and an OLManagerDelegate), owned by the registry, into slot.
    template <class M>
    M* create(M*& slot)
    {
        M* manager = new M();
        manager->setParent(this);
        slot = manager;
        adopt(manager);
        return manager;
    }
    // Appends a manager to the initialise/reset order (the registry does not own it).
    void adopt(OLManagerDelegate* manager);

private:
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
    OLDiscoverManager* m_discoverManager = nullptr;
    OLLocalPeopleManager* m_localPeopleManager = nullptr;
    OLCallManager* m_callManager = nullptr;
    OLVideoManager* m_videoManager = nullptr;
    OLFlowerManager* m_flowerManager = nullptr;
    OLGiftManager* m_giftManager = nullptr;
    OLMessageBoardManager* m_messageBoardManager = nullptr;
    SDKManager* m_sdkManager = nullptr;
    OLRemindManager* m_remindManager = nullptr;
    OLConversationManager* m_conversationManager = nullptr;
    OLGreetingManager* m_greetingManager = nullptr;
    OLSurpriseManager* m_surpriseManager = nullptr;
};
