/*
 * Brings the managers up once and resets them at logout. Initialize starts logging, lets the
 * builder and then createManagers() fill the list through adopt, and sends initialize in list
 * order. Only then does it subscribe to login status changes, whose handler walks the same list to
 * reset.
 */
#include "Base/OLFactory.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLVersion.h"
#include "Helper/OLPersistentHelper.h"

OLFactory* OLFactory::GetInstance()
{
    // Kept for the life of the process (never destroyed: managers may be reached until the very end).
    static OLFactory* instance = new OLFactory();
    return instance;
}

OLFactory::OLFactory(QObject* parent) : QObject(parent) {}

OLFactory::~OLFactory()
{
    OLNotificationCenter::defaultCenter().removeObserver(this);
}

void OLFactory::adopt(OLManagerDelegate* manager)
{
    // Skipping duplicates keeps initialize and reset to one call per manager in each pass.
    if (manager && !m_managers.contains(manager))
        m_managers.append(manager);
}

void OLFactory::startLogging()
{
    auto* log = OLLogManager::GetInstance();
    log->start(OLPersistentHelper::logsPath());
    log->installCrashHandler();
    // The date and time are those of compiling this source file, not of linking the program.
    OLLog(OLLogLevelInfo, QStringLiteral("%1 version %2 build %3 %4")
                              .arg(OLVersion::productCodeName(), OLVersion::version(), QStringLiteral(__DATE__),
                                   QStringLiteral(__TIME__)));
}

void OLFactory::Initialize(const std::function<void(OLFactory&)>& build)
{
    if (m_initialized)
        return;
    // Set before the builder runs, so a nested Initialize call returns at once.
    m_initialized = true;
    startLogging();
    if (build)
        build(*this);
    createManagers();
    for (OLManagerDelegate* manager : std::as_const(m_managers))
        manager->initialize();
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLFactory::onLoginStatusChanged);
    OLLog(OLLogLevelInfo, QStringLiteral("registry up with %1 managers").arg(m_managers.size()));
}

void OLFactory::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    // Changes to any other status leave the managers as they are.
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedOut)
        return;
    OLLog(OLLogLevelInfo, QStringLiteral("logged out: resetting %1 managers").arg(m_managers.size()));
    for (OLManagerDelegate* manager : std::as_const(m_managers))
        manager->reset();
}
