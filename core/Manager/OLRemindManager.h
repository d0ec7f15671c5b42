#pragma once
// The logged-in user's reminders: kept in step with the service ("AlertList", "AlertAdd", "AlertUpdate",
// "AlertDelete"), stored per user (OLPersistentHelper::remindListPath), announced through
// "ol.event.remind.list.update", and turned into local notifications (OLRemindWalk) through the scheduler the
// application sets. Every change reschedules the whole list; a list reply that changes nothing a notification
// shows (ids, start, alerts, creation, period, person, title) changes nothing. An add reply without the stored
// reminder fails with 170000000 and adds nothing. Main thread only.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLListChanges.h"
#include "Base/OLManagerDelegate.h"
#include "Base/OLWallClock.h"
#include "Manager/OLRemind.h"

#include <QObject>

inline constexpr char OLEventRemindListUpdate[] = "ol.event.remind.list.update";

class OLRemindManagerDelegate : public OLManagerDelegate {
public:
    virtual OLRemindList getRemindList() const = 0;
    virtual OLRemindPtr findRemind(const QString& remindId) const = 0;
    virtual void AsyncGetRemindList(OLAsyncCallback callback, OLError* error) = 0;
    virtual void AsyncAddRemind(const OLRemind& remind, OLAsyncCallback callback, OLError* error) = 0;
    virtual void AsyncUpdateRemind(const OLRemind& remind, OLAsyncCallback callback, OLError* error) = 0;
    virtual void AsyncDeleteRemind(const QString& remindId, OLAsyncCallback callback, OLError* error) = 0;
    virtual QString appRemindId() const = 0;
    virtual void setAppRemindId(const QString& remindId) = 0;
    virtual const OLEventHandler& eventRemindChanged() const = 0;
};

class OLLoginManager;
class OLLoginState;

class OLRemindManager : public QObject, public OLRemindManagerDelegate {
    Q_OBJECT
public:
    static constexpr qint64 kListCode = 172000000;
    static constexpr qint64 kAddUnreadableCode = 170000000;
    static constexpr qint64 kAddCode = 51000000;
    static constexpr qint64 kDeleteCode = 173000000;

    // `login`: its status event loads and clears the reminders.
    explicit OLRemindManager(OLLoginManager* login = nullptr, QObject* parent = nullptr);

    void initialize() override;
    void reset() override { m_remindList.clear(); }

    OLRemindList getRemindList() const override { return m_remindList; }
    OLRemindPtr findRemind(const QString& remindId) const override;
    void AsyncGetRemindList(OLAsyncCallback callback, OLError* error) override;
    void AsyncAddRemind(const OLRemind& remind, OLAsyncCallback callback, OLError* error) override;
    void AsyncUpdateRemind(const OLRemind& remind, OLAsyncCallback callback, OLError* error) override;
    void AsyncDeleteRemind(const QString& remindId, OLAsyncCallback callback, OLError* error) override;
    QString appRemindId() const override { return m_appRemindId; }
    void setAppRemindId(const QString& remindId) override { m_appRemindId = remindId; }
    const OLEventHandler& eventRemindChanged() const override { return m_eventRemindChanged; }

    bool load();
    void save() const;
    // Cancels every local notification, then schedules the list's fire dates (only cancels without a scheduler).
    void updateScheduleNotification();
    void clearScheduleNotification();
    void onLoginStatusChanged(const OLNotification& notification);

    // What the manager reads of the rest of the system; tests set their own. The token comes from `state`
    // (nullptr: the login again), the fire dates from `clock`'s time and zone (nullptr: the system's); the
    // application sets the scheduler (nullptr: none).
    void setLoginState(const OLLoginState* state);
    void setClock(const OLWallClock* clock) { m_clock = clock ? clock : &OLWallClock::system(); }
    void setScheduler(OLLocalNotificationScheduler* scheduler) { m_scheduler = scheduler; }

private:
    OLLoginManager* m_login = nullptr;
    void changed();
    // The list read; REREADS: how many reads in a row came back computed before a change.
    bool readList(OLAsyncCallback callback, int rereads, OLError* error);
    QString token() const;

    const OLLoginState* m_loginState = nullptr;
    const OLWallClock* m_clock = &OLWallClock::system();
    OLLocalNotificationScheduler* m_scheduler = nullptr;
    OLEventHandler m_eventRemindChanged{QString::fromLatin1(OLEventRemindListUpdate)};
    OLRemindList m_remindList;
    // The user's changes applied from their answers (add, update, delete), against which a list read is checked.
    OLListChanges m_changes;
    QString m_appRemindId;
};
