#pragma once
// OLSurpriseManager: keeps the downloadable sticker groups in step with the service. After each login it lists
// the groups ("listSurpriseGroup") and the stickers of each valid group ("listSurprise"), keeps the groups whose
// folder is unpacked with the service's times as ready, and downloads the others' packages one after the other
// (resumable). Each package is checked against its MD5 and unpacked into its group's folder
// (OLUnpackSurprisePackage) on the queue "surprise package"; the ready list, "surprise.dat" and the event
// "ol.event.surpriselistupdate" change on the main thread. An incoming sticker ("text/x-surprise") becomes a
// chat message of type 14 on "ol.event.messagereceived". The catalogue is OLSurpriseList.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Base/OLSerialQueue.h"
#include "Base/OLWallClock.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/Model/OLOriginalSipNotice.h"
#include "Manager/Model/OLSurprise.h"
#include "Utils/OLSurprisePackage.h"

#include <QObject>

#include <functional>

class OLMessageAnnouncer;
class OLNotification;
class OLOwnAccount;

inline constexpr char OLEventSurpriseListUpdate[] = "ol.event.surpriselistupdate";

// What the screens call.
class OLSurpriseManagerDelegate : public OLManagerDelegate {
public:
    virtual OLSurprisePtr getSurprise(const QString& surpriseCode) const = 0;
    virtual OLSurpriseGroupList surpriseList() const = 0;
    virtual const OLEventHandler& eventSurpriseListUpdate() const = 0;
};

struct OLGetSurpriseListParameters {
    QString groupCode;
    qint64 updateAt = 0;
    int firstNumber = 0;
    int countNumber = 500;
};

class OLNoticeManager;
class OLMessageAnnouncer;
class OLOwnAccount;

class OLSurpriseManager : public QObject, public OLSurpriseManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kGroupListCode = 56000000;
    static constexpr qint64 kListCode = 57000000;
    static constexpr qint64 kGroupInfoCode = 58000000;

    // What the manager reads of the rest of the system; initialize fills what is unset from the collaborators.
    // The catalogue is the process's one unless a test gives its own.
    // `notices` routes the surprise messages here.
    explicit OLSurpriseManager(OLNoticeManager* notices = nullptr, QObject* parent = nullptr);
    ~OLSurpriseManager() override;

    void initialize() override;
    void reset() override {}
    // What the manager reads of the rest of the system; tests set their own (nullptr: the default again). The
    // token and the addressee of a received sticker come from `account` (the session's), its local time from
    // `clock` (the system's); `announcer` takes it (the chat manager's event).
    void setOwnAccount(const OLOwnAccount* account);
    void setClock(const OLWallClock* clock) { m_clock = clock ? clock : &OLWallClock::system(); }
    void setAnnouncer(OLMessageAnnouncer* announcer);
    void setCatalogue(OLSurpriseList* catalogue) { m_catalogue = catalogue; }
    OLSurpriseList* catalogue() const { return m_catalogue; }
    void setPackageLimits(const OLSurprisePackageLimits& limits) { m_limits = limits; }

    OLSurprisePtr getSurprise(const QString& surpriseCode) const override;
    OLSurpriseGroupList surpriseList() const override;
    const OLEventHandler& eventSurpriseListUpdate() const override { return m_event; }

    // One synchronisation; `done` (optional) runs on the main thread when its last package has been handled
    // or the synchronisation stopped.
    void asyncUpdateSurpriseGroups(std::function<void()> done = {});
    bool asyncGetSurpriseGroupList(OLAsyncCallback callback, OLError* error);
    bool asyncGetSurpriseList(const QList<OLGetSurpriseListParameters>& parameters, OLAsyncCallback callback,
                              OLError* error);
    bool asyncGetSurpriseGroupInfo(const QString& code, OLAsyncCallback callback, OLError* error);
    bool asyncDownloadSurpriseGroupFile(const QString& url, OLAsyncCallback callback, OLError* error);

    void processNotificationMessageSurpriseReceived(const OLOriginalSipNoticePtr& notice);
    void onLoginStatusChanged(const OLNotification& notification);

private:
    OLNoticeManager* m_notices = nullptr;
    void asyncDownloadGroupsRecursive();
    void downloadSurpriseGroupFileCallback(const OLSurpriseGroupPtr& group, const OLAsyncResult& result);
    void packageHandled();
    void syncStopped();

    const OLOwnAccount* m_account = nullptr;
    const OLWallClock* m_clock = &OLWallClock::system();
    OLMessageAnnouncer* m_announcer = nullptr;
    OLSurpriseList* m_catalogue = nullptr;
    OLSurprisePackageLimits m_limits;
    OLEventHandler m_event{QString::fromLatin1(OLEventSurpriseListUpdate)};
    int m_packagesInHand = 0; // downloads and unpacks not yet handled
    std::function<void()> m_syncDone;
    OLSerialQueue m_queue{QStringLiteral("surprise package")};
};
