#pragma once
// OLSession: the composition root of the core library. It creates every manager once, in the order of what
// each needs, hands each its collaborators (the other managers, or the small interfaces they implement) through
// its constructor, and fills the registry's slots for the screens. Managers never look each other up in the
// registry; a new manager takes what it uses as constructor parameters and lands here.
//
// Slots left empty by design: the picture wall and the followed microblog users. A screen that needs one of
// them owns its own manager (as the profile screen owns its picture wall).
//
// The root is also the engine bridge's OLMessageReceiver: SIP notices go to the notice manager, send results to
// the message manager (the bridge is made before them, since the message manager sends through it).
#include "Manager/OLAppManager.h"
#include "Manager/OLMessageChannel.h"

#include <QObject>

class OLAccountManager;
class OLAnonyShareManger;
class OLBabyShareManger;
class OLBlackListManager;
class OLBuddyManager;
class OLCallManager;
class OLConversationManagerDelegate;
class OLFactory;
class OLFlowerManager;
class OLGiftManager;
class OLGreetingManagerDelegate;
class OLGroupGameManager;
class OLGroupManager;
class OLLoginManager;
class OLMemberPointsManager;
class OLMessageBoardManager;
class OLMessageInfoManager;
class SDKManager;
class OLMessageManager;
class OLNoticeManager;
class OLShareManager;

// The managers the root made, for a program that drives the core itself (the olcore tool); screens use the
// registry's slots.
struct OLSessionManagers {
    OLLoginManager* login = nullptr;
    OLAppManager* app = nullptr;
    OLAccountManager* accounts = nullptr;
    SDKManager* sdk = nullptr;
    OLBuddyManager* buddies = nullptr;
    OLBlackListManager* blackList = nullptr;
    OLGroupManager* groups = nullptr;
    OLGroupGameManager* groupGames = nullptr;
    OLCallManager* calls = nullptr;
    OLMemberPointsManager* points = nullptr;
    OLFlowerManager* flowers = nullptr;
    OLAnonyShareManger* anony = nullptr;
    OLBabyShareManger* contests = nullptr;
    OLShareManager* shares = nullptr;
    OLMessageBoardManager* board = nullptr;
    OLMessageInfoManager* box = nullptr;
    OLConversationManagerDelegate* conversations = nullptr;
    OLMessageManager* messages = nullptr;
    OLGreetingManagerDelegate* greetings = nullptr;
    OLGiftManager* gifts = nullptr;
};

class OLSession : public QObject, public OLMessageReceiver, public OLAppLifecycle
{
    Q_OBJECT
public:
    // Builds the managers into the process's registry and initialises them (once; later calls do nothing);
    // answers the root (null when the registry was built by another builder).
    static OLSession* start();
    // Creates the root and the managers into `registry`'s slots, all owned by it, in their initialise and reset
    // order.
    static void build(OLFactory& registry);

    void receiveSipNotice(const OLOriginalSipNoticePtr& notice) override;
    void receiveSendResult(const OLMessageSendResultPtr& result) override;

    // The lifecycle: the bridge is in a call while talking or calling and is destroyed at the end; the anonymous
    // feed refreshes its newest list after a long time in the background.
    void enterBackground() override;
    void enterForeground() override;
    bool isInCall() const override;
    void terminate() override;

    const OLSessionManagers& managers() const { return m_managers; }

private:
    explicit OLSession(OLFactory& registry);

    OLNoticeManager* m_notices = nullptr;
    OLMessageManager* m_messages = nullptr;
    SDKManager* m_sdk = nullptr;
    OLAnonyShareManger* m_anony = nullptr;
    OLSessionManagers m_managers;
};
