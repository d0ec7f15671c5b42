#pragma once
// The call manager: places, answers and ends calls through the engine bridge, posts the call status and the
// network quality of the running call as events on the main thread, and serves the random-call pool (users
// willing to be called by strangers) over four endpoints.
//
// Threads: every operation and event on the main thread; the bridge reports call status and network quality
// on the engine's event thread, where only the result is built before the post to main.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLCallRecords.h"
#include "Manager/OLEngineSinks.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLStrangerBuddyList.h"
#include "Manager/OLOwnAccount.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <functional>

class SDKManager;

class OLCallManager : public QObject, public OLManagerDelegate, public OLCallEventSink {
    Q_OBJECT
public:
    // `login`: the token its requests carry (unless an own account is set).
    explicit OLCallManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);

    // Loads the user's call records at each sign-in; logout drops them from memory (the file stays).
    void initialize() override;
    void reset() override { m_records.clear(); }

    // The bridge calls go through (the composition root sets its own; tests theirs). Wires the bridge's call
    // status and network quality to this manager's events.
    void setSdkManager(SDKManager* sdk);
    // The login token the pool requests carry (the login manager's by default).
    void setOwnAccount(const OLOwnAccount* account) { m_account = account; }

    qint64 asyncMakeCall(const QString& number, bool withVideo, OLError* error);
    void asyncAnswerCall();
    void asyncHangup();
    // A random call: the INVITE carries the "randomcall" flag, which the callee's call info reports.
    qint64 asyncMakeRandomCall(const QString& number, bool withVideo, OLError* error);
    // Ends the call of that id (the engine's token), refusing it as busy while it still rings; the engine's
    // current call is left alone.
    void asyncRejectCallBusy(qint64 callID);

    // Any thread: build the result and post the event on main.
    void doCallStatusChange(const OLCallInfoPtr& info, bool succeeded, const OLError* error) override;
    void doNetworkIndication(int level) override;

    const OLEventHandler& eventCallStatusChange() const { return m_eventCallStatusChange; }
    // Every ended call of the signed-in user, oldest first; each ended call is saved at once.
    const QList<OLCallRecord>& callRecords() const { return m_records.records(); }
    // Removes the records at those positions of callRecords() and saves the list.
    void removeCallRecords(const QList<int>& positions);
    const OLEventHandler& eventNetworkIndication() const { return m_eventNetworkIndication; }

    // The random-call pool. Results: enter a boolean (the answer's "type"), exit none, random call an
    // OLBuddyPtr (null when nobody could be picked), members a QStringList of user ids.
    bool asyncEnterRandomCallState(int expire, OLAsyncCallback callback, OLError* error);
    bool asyncExitRandomCallState(OLAsyncCallback callback, OLError* error);
    bool asyncRandomCall(OLAsyncCallback callback, OLError* error);
    bool asyncGetRandomCallMobiles(int count, OLAsyncCallback callback, OLError* error);

    // The paging cursor of asyncGetRandomCallMobiles (process-wide).
    static int randomCallCursor();
    static void resetRandomCallCursor();
    // Pool members met by asyncGetRandomCallMobiles.
    static OLStrangerBuddyList& strangerBuddyList();

private:
    const OLLoginState* m_login = nullptr;
    QString token() const;
    // The buddy of a pool answer's user object (portraits through the server configuration).
    static void fillBuddy(OLBuddy& buddy, const QJsonObject& json);
    void onCallStatusForRecords(const OLNotification& notification);
    void onLoginStatusChanged(const OLNotification& notification);

    OLEventHandler m_eventCallStatusChange{QString::fromLatin1(OLEventCallStatusChange)};
    OLEventHandler m_eventNetworkIndication{QString::fromLatin1(OLEventNetworkIndication)};
    QPointer<SDKManager> m_sdk;
    const OLOwnAccount* m_account = nullptr;
    OLCallRecords m_records;
};
