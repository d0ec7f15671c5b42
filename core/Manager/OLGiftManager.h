#pragma once
// OLGiftManager: gifts. Fetches the catalogue, the gifts the user received (my gifts) and sent, receives, sends
// and deletes gifts, fetches the recommended and carousel selections of the catalogue, and asks the service
// for new gifts every 120 seconds while logged in (the first check at login). Lists live in OLGiftList;
// events: "ol.event.giftlistupdate" (catalogue fetched), "ol.event.newgiftreceived" (the service reports new
// gifts), "ol.event.mygiftlistupdate" (my gifts changed), "ol.event.sendgiftlistupdate" (sent gifts fetched).
//
// At login (status 2) the stored catalogue and my gifts are loaded, 500 catalogue gifts are fetched and the
// check starts; logging out (status 4) and reset() stop it, so no request goes out without a user. A first
// page of my gifts replaces the list, a later one (with a last id) appends to it. Replies of requests sent
// before a logout reach their callbacks but change no list, file or event.
//
// The catalogue, my gifts, receive and check post to configuration endpoints ("gift_gifts", "gift_list",
// "gift_receive", "gift_checknew"); send, sent gifts, delete, recommended and carousel post to fixed paths
// under the gift API base address (the application setting "giftApiBaseAddress"). Failures: the send path's
// error unchanged, else the operation's code with no service code and an empty message (also for a list reply
// without "list"). Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLLoginState.h"
#include "Manager/Model/OLGift.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class OLNotification;
class QTimer;
struct OLFormReply;

namespace OLGiftError {
inline constexpr qint64 GiftList = 111000000;
inline constexpr qint64 CheckNew = 112000000;
inline constexpr qint64 MyGiftList = 113000000;
inline constexpr qint64 Send = 114000000;
inline constexpr qint64 SendList = 115000000;
inline constexpr qint64 Receive = 116000000;
inline constexpr qint64 Delete = 117000000;
inline constexpr qint64 Recommend = 118000000;
inline constexpr qint64 Turn = 119000000;
} // namespace OLGiftError

// The repeating timer of the new-gift check. Production uses a Qt timer on the main thread; tests inject their
// own and fire it.
class OLGiftCheckTimer {
public:
    virtual ~OLGiftCheckTimer() = default;
    // Starts (or restarts) the repeating timer; each tick calls tick.
    virtual void start(int intervalMs, std::function<void()> tick) = 0;
    virtual void stop() = 0;
    static std::unique_ptr<OLGiftCheckTimer> createSystemTimer();
};

class OLGiftManager : public QObject, public OLManagerDelegate {
    Q_OBJECT
public:
    static constexpr int kCheckIntervalMs = 120 * 1000;
    static constexpr int kLoginCatalogueCount = 500;

    // `login`: the token its requests carry.
    explicit OLGiftManager(const OLLoginState* login = nullptr, QObject* parent = nullptr);
    ~OLGiftManager() override;

    // Replaces the check timer; a running check carries on with the new one (its next check a whole interval on).
    void setCheckTimer(std::unique_ptr<OLGiftCheckTimer> timer);
    bool isCheckRunning() const { return m_checkRunning; }
    void initialize() override;
    void reset() override;

    // Result: QList<OLUserGiftPtr>. lastUserGiftId null: the first page.
    void asyncGetMyGiftList(int count, int userGiftStatus, const QString& lastUserGiftId, const OLAsyncCallback& callback,
                            OLError* error = nullptr);
    void asyncReceiveGift(qint64 userGiftId, const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncSendGift(const QStringList& userIds, int giftId, const QString& title, const QString& content,
                       const OLAsyncCallback& callback, OLError* error = nullptr);
    // Result: QList<OLUserGiftPtr>.
    void asyncGetSendGiftList(int count, int userGiftStatus, const QString& lastUserGiftId,
                              const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncDeleteGift(qint64 userGiftId, const OLAsyncCallback& callback, OLError* error = nullptr);
    // Result: QList<OLGiftPtr>.
    void asyncGetRecommendGiftList(int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncGetTurnGiftList(int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    void asyncGetGiftList(int count, const OLAsyncCallback& callback, OLError* error = nullptr);
    // Result: bool, true when the service holds new gifts.
    void asyncCheckNewGift(const OLAsyncCallback& callback, OLError* error = nullptr);

    const OLEventHandler& eventGiftListUpdate() const { return m_eventGiftListUpdate; }
    const OLEventHandler& eventNewGiftReceived() const { return m_eventNewGiftReceived; }
    const OLEventHandler& eventMyGiftListUpdate() const { return m_eventMyGiftListUpdate; }
    const OLEventHandler& eventSendGiftListUpdate() const { return m_eventSendGiftListUpdate; }
    QList<OLGiftPtr> giftList() const { return OLGiftList::getInstance()->giftList(); }
    QList<OLUserGiftPtr> myGiftList() const { return OLGiftList::getInstance()->myGiftList(); }
    QList<OLUserGiftPtr> sendGiftList() const { return OLGiftList::getInstance()->sendGiftList(); }

    void onLoginStatusChanged(const OLNotification& notification);
    void onTimerCheckNewGift();

    // Readers of the service's replies. The "list" array of a list reply; none when the reply has no array
    // there (an empty one is a list).
    static std::optional<QJsonArray> listOfReply(const QJsonObject& json);
    // A check reply: true when "hasNew" is 1 or more.
    static bool hasNewOfReply(const QJsonObject& json);

private:
    const OLLoginState* m_login = nullptr;
    using Done = std::function<void(const QJsonObject& json, bool stale)>;
    // Posts to a configuration endpoint (key) or a full address, logs, and hands a readable reply to done; a
    // failure goes to callback.
    void post(const QString& key, const QString& address, QList<QPair<QString, QString>> fields, qint64 code,
              const QString& what, const OLAsyncCallback& callback, Done done);
    void getUserGifts(bool received, int count, int userGiftStatus, const QString& lastUserGiftId,
                      const OLAsyncCallback& callback);
    void getGifts(const QString& key, const QString& address, int count, qint64 code, const QString& what,
                  bool catalogue, const OLAsyncCallback& callback);
    void stopCheck();

    std::unique_ptr<OLGiftCheckTimer> m_checkTimer;
    bool m_checkRunning = false;
    OLEventHandler m_eventGiftListUpdate;
    OLEventHandler m_eventNewGiftReceived;
    OLEventHandler m_eventMyGiftListUpdate;
    OLEventHandler m_eventSendGiftListUpdate;
    quint64 m_generation = 0; // raised at logout
};
