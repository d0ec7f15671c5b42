/*
 * Builds the manager graph of the core and connects the parts that cannot be connected through
 * constructors. start passes build to the registry; build runs the constructor, which makes the
 * managers in dependency order, fills slots and members, binds the shared helpers and finally has
 * the registry adopt the managers in a separate order. Afterwards the object is a thin relay:
 * notices and send results go to the managers that process them, and app lifecycle calls go to the
 * anonymous feed and the bridge.
 */
#include "Session/OLSession.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBottleManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLConversationManager.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLGiftManager.h"
#include "Manager/OLGreetingManager.h"
#include "Manager/OLGroupGameManager.h"
#include "Manager/OLGroupManager.h"
#include "Manager/OLLocalPeopleManager.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMayknowManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "Manager/OLMessageBoardManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLNoticeManager.h"
#include "Manager/OLRemindManager.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLSurpriseManager.h"
#include "Manager/OLVideoManager.h"
#include "Manager/OLWidgetManager.h"
#include "Manager/SDKManager.h"
#include "Utils/OLServerConfig.h"

namespace {

// Takes a manager the root made: owned by the registry and filled into its slot.
template <class M, class Slot>
M* own(OLFactory& registry, M* manager, Slot*& slot)
{
    // The Qt parent link makes the registry delete the manager. The slot may be of a base type,
    // while the returned pointer keeps the concrete type that later constructors ask for.
    manager->setParent(&registry);
    slot = manager;
    return manager;
}

} // namespace

// The root has no slot of its own, so it is found by type among the registry's direct children,
// which is where build puts it.
OLSession* OLSession::start()
{
    OLFactory* registry = OLFactory::GetInstance();
    registry->Initialize(&OLSession::build);
    return registry->findChild<OLSession*>(QString(), Qt::FindDirectChildrenOnly);
}

// The constructor has already parented the managers and filled the slots when the root itself gets
// its parent.
void OLSession::build(OLFactory& registry)
{
    (new OLSession(registry))->setParent(&registry);
}

// Relies on m_notices, which stays null until near the end of the constructor, although the bridge
// receives its pointer to the root much earlier.
void OLSession::receiveSipNotice(const OLOriginalSipNoticePtr& notice)
{
    m_notices->processOriginalSipNotice(notice);
}

void OLSession::receiveSendResult(const OLMessageSendResultPtr& result)
{
    m_messages->processMessageSendResult(result);
}

void OLSession::enterBackground()
{
    m_anony->applicationWillEnterBackground();
}

void OLSession::enterForeground()
{
    m_anony->applicationWillEnterForeground();
}

// Dialling counts as well as talking, so a call that is not yet answered is already reported.
bool OLSession::isInCall() const
{
    return m_sdk->isTalking() || m_sdk->isCalling();
}

void OLSession::terminate()
{
    m_sdk->sdkDestroy();
}

// A new manager needs two entries: its creation below, after the managers it takes, and a place in
// the list at the end. With the first alone it would have an owner and a slot but would not be
// adopted.
OLSession::OLSession(OLFactory& r)
{
    // Each manager is made after the ones it is given; no constructor does more than keep what it is given.
    auto* config = own(r, new OLConfigManager(), r.m_configManager);
    auto* login = own(r, new OLLoginManager(), r.m_loginManager);
    auto* app = own(r, new OLAppManager(login), r.m_appManager);
    auto* accounts = own(r, new OLAccountManager(), r.m_accountManager);
    // The root passes itself as receiver while m_notices and m_messages are still null. Nothing
    // may be delivered through it before they are set below.
    auto* sdk = own(r, new SDKManager({.login = login, .accounts = accounts, .config = config, .app = app, .receiver = this}),
                    r.m_sdkManager);
    auto* buddies = own(r, new OLBuddyManager(login, config), r.m_buddyManager);
    auto* blackList = own(r, new OLBlackListManager(login, buddies), r.m_blackListManager);
    auto* groups = own(r, new OLGroupManager(login, accounts), r.m_groupManager);
    auto* groupGames = own(r, new OLGroupGameManager(login), r.m_groupGameManager);
    auto* widgets = own(r, new OLWidgetManager(config), r.m_widgetManager);
    auto* calls = own(r, new OLCallManager(login), r.m_callManager);
    // The feeds come before the notice manager that routes their notices; the contests send flowers and spend
    // member points.
    auto* points = own(r, new OLMemberPointsManager(login), r.m_memberPointsManager);
    auto* flowers = own(r, new OLFlowerManager(login, buddies), r.m_flowerManager);
    // One description of the current user, given alike to the anonymous feed, the contests and the
    // shares.
    const OLFeedUser feedUser{.login = login, .accounts = accounts};
    auto* anony = own(r, new OLAnonyShareManger(feedUser), r.m_anonyShareManger);
    auto* baby = own(r, new OLBabyShareManger(feedUser, flowers, points), r.m_babyShareManger);
    // Takes the two feeds made just above, so it has to follow both.
    auto* shares = own(r, new OLShareManager(feedUser, anony, baby), r.m_shareManager);
    auto* board = own(r, new OLMessageBoardManager(login, accounts), r.m_messageBoardManager);
    auto* notices = own(r, new OLNoticeManager({.login = login, .accounts = accounts, .buddies = buddies, .config = config,
                                                .shares = shares, .anony = anony, .board = board, .flowers = flowers}),
                        r.m_noticeManager);
    // Needs the notices as well as the groups, and is itself needed by the message manager; it
    // cannot move out of this stretch.
    auto* box = own(r, new OLMessageInfoManager(login, buddies, groups, notices, app), r.m_messageInfoManager);
    auto* conversations = own(r, new OLConversationManager(buddies, notices), r.m_conversationManager);
    // Closes the message loop: sending goes out through the bridge, and the result returns through
    // the root's receiveSendResult to this same manager.
    auto* messages = own(r, new OLMessageManager({.sender = sdk, .login = login, .accounts = accounts, .box = box,
                                                  .conversations = conversations, .buddies = buddies, .notices = notices}),
                         r.m_messageManager);
    auto* mayknow = own(r, new OLMayknowManager(login), r.m_mayknowManager);
    auto* discover = own(r, new OLDiscoverManager(buddies, login), r.m_discoverManager);
    auto* local = own(r, new OLLocalPeopleManager(login, accounts), r.m_localPeopleManager);
    auto* reminds = own(r, new OLRemindManager(login), r.m_remindManager);
    auto* bottles = own(r, new OLBottleManager(login), r.m_bottleManager);
    auto* greetings = own(r, new OLGreetingManager(buddies, notices), r.m_greetingManager);
    auto* surprises = own(r, new OLSurpriseManager(notices), r.m_surpriseManager);
    auto* video = own(r, new OLVideoManager(), r.m_videoManager);
    auto* gifts = own(r, new OLGiftManager(login), r.m_giftManager);
    // From here on the receiver methods have their targets.
    m_notices = notices;
    m_messages = messages;
    // Designated initialisers must follow the order in which the struct declares its fields, so a
    // field added there has to be inserted at the matching place here.
    m_managers = {.login = login, .app = app, .accounts = accounts, .sdk = sdk, .buddies = buddies,
                  .blackList = blackList, .groups = groups, .groupGames = groupGames, .calls = calls, .points = points,
                  .flowers = flowers, .anony = anony, .contests = baby, .shares = shares, .board = board, .box = box,
                  .conversations = conversations, .messages = messages, .greetings = greetings, .gifts = gifts};
    // What the helpers and the model records read of the session: the login helpers their managers, the records
    // the service's configuration and the user's id.
    OLLoginEnvironment::bind({.login = login, .accounts = accounts, .app = app, .config = config});
    // An address is handed over, not a copy, so the configuration manager has to live as long as
    // the records read from it.
    OLServerConfig::setSession(&config->serverConfig());
    // The id is looked up at each call of the function rather than fixed now, so a later change of
    // account is seen. The captured pointer is plain; the registry's ownership keeps the manager
    // alive.
    OLChannelBag::getInstance()->setOwnUserId([accounts] { return OLOwnUserIdOf(accounts); });

    // The login and the bridge need each other: the bridge is given the login, the login is told the bridge.
    login->setSdkManager(sdk);
    // Neither the call manager nor the video manager gets the bridge in its constructor, so both
    // are told here, before the registry adopts them.
    calls->setSdkManager(sdk);
    video->setSdkManager(sdk);
    m_sdk = sdk;
    m_anony = anony;
    // Comes after m_sdk and m_anony are set, because the lifecycle methods use them without a null
    // check.
    app->setLifecycle(this);

    // The order managers are initialised and reset in (the bridge last).
    for (OLManagerDelegate* m : std::initializer_list<OLManagerDelegate*>{
             config, login, app, accounts, buddies, blackList, groups, groupGames, widgets, calls, notices, messages,
             shares, anony, baby, board, points, box, mayknow, discover, local, reminds, bottles, conversations, greetings,
             surprises, video, gifts, flowers, sdk})
        r.adopt(m);
}
