// The managers the registry creates, in their fixed order. A manager lands by including its header here and
// adding `create(m_<name>);` at its place in the order (the class must be a QObject with a default constructor
// and implement OLManagerDelegate). Slots without a manager stay null. SDKManager, the engine bridge, comes
// last; the registry hands it to the login manager, whose status its account reports move.
#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLocalPeopleManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLGiftManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMayknowManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLRemindManager.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLSurpriseManager.h"
#include "Manager/OLVideoManager.h"
#include "Manager/OLWidgetManager.h"
#include "Manager/SDKManager.h"

void OLFactory::createManagers()
{
    create(m_configManager);
    create(m_loginManager);
    create(m_appManager);
    create(m_accountManager);
    create(m_buddyManager);
    create(m_blackListManager);
    create(m_groupManager);
    create(m_groupGameManager);
    create(m_widgetManager);
    create(m_callManager);
    create(m_noticeManager);
    create(m_messageManager);
    create(m_shareManager);
    create(m_anonyShareManger);
    create(m_babyShareManger);
    create(m_messageBoardManager);
    create(m_memberPointsManager);
    create(m_messageInfoManager);
    create(m_mayknowManager);
    create(m_discoverManager);
    create(m_localPeopleManager);
    create(m_remindManager);
    create(m_conversationManager);
    create(m_greetingManager);
    create(m_surpriseManager);
    create(m_videoManager);
    create(m_giftManager);
    create(m_flowerManager);
    create(m_sdkManager);
    m_loginManager->setSdkManager(m_sdkManager);
    m_callManager->setSdkManager(m_sdkManager);
    m_videoManager->setSdkManager(m_sdkManager);
    SDKManager* sdk = m_sdkManager;
    m_appManager->hooks().isInCall = [sdk] { return sdk->isTalking() || sdk->isCalling(); };
    m_appManager->hooks().terminate = [sdk] { sdk->sdkDestroy(); };
    // The anonymous feed refreshes its newest list after a long time in the background.
    OLAnonyShareManger* anony = m_anonyShareManger;
    auto& hooks = m_appManager->hooks();
    hooks.enterBackground = [anony, before = hooks.enterBackground] {
        if (before)
            before();
        anony->applicationWillEnterBackground();
    };
    hooks.enterForeground = [anony, before = hooks.enterForeground] {
        if (before)
            before();
        anony->applicationWillEnterForeground();
    };
}

OLRemindManagerDelegate* OLFactory::remindManager() const { return m_remindManager; }
OLConversationManagerDelegate* OLFactory::conversationManager() const { return m_conversationManager; }
OLGreetingManagerDelegate* OLFactory::greetingManager() const { return m_greetingManager; }
OLSurpriseManagerDelegate* OLFactory::surpriseManager() const { return m_surpriseManager; }
OLDiscoverManagerDelegate* OLFactory::discoverManager() const { return m_discoverManager; }
