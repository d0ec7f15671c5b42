// The managers the registry creates, in their fixed order. A manager lands by including its header here and
// replacing its comment line with `create(m_<name>);` (the class must be a QObject with a default constructor
// and implement OLManagerDelegate). SDKManager, the engine bridge, comes last through adopt().
#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/SDKManager.h"

void OLFactory::createManagers()
{
    create(m_configManager);
    create(m_loginManager);
    create(m_appManager);
    create(m_accountManager);
    // create(m_buddyManager);
    // create(m_blackListManager);
    // create(m_groupManager);
    // create(m_groupGameManager);
    // create(m_widgetManager);
    // create(m_noticeManager);
    // create(m_messageManager);
    // create(m_shareManager);
    // create(m_anonyShareManger);
    // create(m_babyShareManger);
    // create(m_memberPointsManager);
    // create(m_messageInfoManager);
    // create(m_mayknowManager);
    // create(m_localPeopleManager);
    // create(m_callManager);
    // create(m_videoManager);
    // create(m_flowerManager);
    m_sdkManager = SDKManager::getInstance();
    adopt(m_sdkManager);
}
