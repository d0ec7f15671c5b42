#pragma once
// Greetings: short hellos between users, shown apart from the chat. OLGreetingManager keeps the received
// greetings of the logged-in user in memory (never stored): fetched after every fetch of the relatives list
// ("GetGreetings"), sent ("SayGreetings"), cleared ("ClearGreetings"), marked read per sender
// ("ReadGreetings") and added as they arrive (notice 801). Only greetings of type 2 enter the list; the other
// kinds are dropped wherever a greeting is read. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLManagerDelegate.h"
#include "Manager/OLOwnAccount.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>

class OLNotification;
class OLSipNotification;

inline constexpr char OLEventGreetingListUpdate[] = "ol.event.greetinglistupdate";

class OLGreeting {
public:
    QString greetingId;
    QString friendId;
    bool isRead = false;
    qint64 serverTime = std::numeric_limits<qint64>::min();
    QString name;
    int gender = -1;
    QString portrait; // the default portrait until read
    QString content;
    int type = 1;
    QString firstFrame;
    int length = std::numeric_limits<int>::min();

    OLGreeting();
    // A listed greeting object (fromNotice false) or a greeting notice's "extraInfo" (true).
    static std::shared_ptr<OLGreeting> fromJson(const QJsonObject& object, bool fromNotice);
};
using OLGreetingPtr = std::shared_ptr<OLGreeting>;
using OLGreetingList = QList<OLGreetingPtr>;
Q_DECLARE_METATYPE(OLGreetingList)

// What the screens call.
class OLGreetingManagerDelegate : public OLManagerDelegate {
public:
    virtual bool asyncClearGreetings(OLAsyncCallback callback, OLError* error) = 0;
    virtual bool asyncGreet(const QString& friendId, const QString& content, OLAsyncCallback callback,
                            OLError* error) = 0;
    virtual bool asyncSetGreetingsReadByUserId(const QString& friendId, OLAsyncCallback callback, OLError* error) = 0;
    virtual OLGreetingList greetingList() const = 0;
    virtual const OLEventHandler& eventGreetingListUpdate() const = 0;
};

class OLBuddyManager;
class OLNoticeManager;

class OLGreetingManager : public QObject, public OLGreetingManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kListCode = 52000000;
    static constexpr qint64 kClearCode = 53000000;
    static constexpr qint64 kGreetCode = 54000000;
    static constexpr qint64 kReadCode = 55000000;
    // The type of the greetings the list keeps.
    static constexpr int kListedType = 2;

    // `buddies`: a ready relatives list fetches the greetings; `notices` routes the greeting notices here.
    explicit OLGreetingManager(OLBuddyManager* buddies = nullptr, OLNoticeManager* notices = nullptr,
                               QObject* parent = nullptr);

    void initialize() override;
    void reset() override { m_list.clear(); }
    // Whose token the requests carry (the session's own account unless a test gives another; null restores it).
    void setOwnAccount(const OLOwnAccount* account);

    OLGreetingList greetingList() const override { return m_list; }
    const OLEventHandler& eventGreetingListUpdate() const override { return m_event; }
    OLGreetingPtr getGreeting(const QString& greetingId) const;
    void setGreetingRead(const QString& greetingId);

    bool asyncGetGreetingList(OLAsyncCallback callback, OLError* error);
    bool asyncClearGreetings(OLAsyncCallback callback, OLError* error) override;
    bool asyncGreet(const QString& friendId, const QString& content, OLAsyncCallback callback, OLError* error) override;
    bool asyncSetGreetingsRead(const QStringList& greetingIds, OLAsyncCallback callback, OLError* error);
    bool asyncSetGreetingsReadByUserId(const QString& friendId, OLAsyncCallback callback, OLError* error) override;

    void processNotificationReceiveGreeting(const OLSipNotification& notification);
    void onNormalBuddyListReady(const OLNotification& notification);

private:
    OLBuddyManager* m_buddies = nullptr;
    OLNoticeManager* m_notices = nullptr;
    const OLOwnAccount* m_account = nullptr;
    OLEventHandler m_event{QString::fromLatin1(OLEventGreetingListUpdate)};
    OLGreetingList m_list;
};
