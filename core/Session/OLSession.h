#pragma once
// OLSession: the composition root of the core library. It creates every manager once, in the order of what
// each needs, hands each its collaborators (the other managers, or the small interfaces they implement) through
// its constructor, and fills the registry's slots for the screens. Managers never look each other up in the
// registry; a new manager takes what it uses as constructor parameters and lands here.
//
// Slots left empty by design: the picture wall, the followed microblog users and the bottles. A screen that
// needs one of them owns its own manager (as the profile screen owns its picture wall).
//
// The root is also the engine bridge's OLMessageReceiver: SIP notices go to the notice manager, send results to
// the message manager (the bridge is made before them, since the message manager sends through it).
#include "Manager/OLAppManager.h"
#include "Manager/OLMessageChannel.h"

#include <QObject>

class OLAnonyShareManger;
class OLFactory;
class SDKManager;
class OLMessageManager;
class OLNoticeManager;

class OLSession : public QObject, public OLMessageReceiver, public OLAppLifecycle
{
    Q_OBJECT
public:
    // Builds the managers into the process's registry and initialises them (once; later calls do nothing).
    static void start();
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

private:
    explicit OLSession(OLFactory& registry);

    OLNoticeManager* m_notices = nullptr;
    OLMessageManager* m_messages = nullptr;
    SDKManager* m_sdk = nullptr;
    OLAnonyShareManger* m_anony = nullptr;
};
