#pragma once
// A reminder of the logged-in user (title and remark about a person, a first occurrence, alert offsets and a
// repeat period) and the walk that turns reminders into the fire dates of local notifications.
//
// The walk steps on the local calendar of the given time zone: daily and weekly by calendar days at the same
// local time (across daylight-saving changes), monthly to the same day in the next month that has it, yearly to
// the same date in the next year that has it. Each walk starts near now rather than at the first occurrence, so
// old reminders cost no more than new ones; a reminder without a start time, or one whose start lies outside the
// calendar, has no fire date. Each (reminder, alert offset) series yields at most six fire dates after now and
// before now + 400 days.
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

#include <limits>
#include <memory>
#include <vector>

inline constexpr qint64 OLRemindTimeUnset = std::numeric_limits<qint64>::min();

// Alert offsets (bits of remindTypes) and repeat codes (remindPeriod).
enum OLRemindType { OLRemindAtTime = 1, OLRemindHourEarly = 2, OLRemindHalfDayEarly = 4, OLRemindDayEarly = 8,
                    OLRemindWeekEarly = 16 };
enum OLRemindPeriod { OLRemindOnce = 1, OLRemindDaily = 2, OLRemindWeekly = 4, OLRemindMonthly = 8, OLRemindYearly = 16 };

class OLRemind {
public:
    QString Id;
    QString userId;
    QString person;
    QString title;
    QString content;
    qint64 remindTime = OLRemindTimeUnset; // ms since 1970, the first occurrence
    int remindTypes = 0;
    int remindPeriod = OLRemindOnce;
    qint64 createAt = 0;

    // From a reply object ("id", "userId", "friend", "title", "remark", "startTime", "alertEarly", "period",
    // "createAt"); missing numbers give the unset start and the 32-bit minimum.
    static std::shared_ptr<OLRemind> fromJson(const QJsonObject& json);
    // Keyed-archive coding (OLKeyedArchiver), keys the field names.
    void encodeWithCoder(class OLArchiveWriter& coder) const;
    void initWithCoder(const class OLArchiveReader& coder);

    // Same reminder as far as anything the user sees or is notified of goes.
    bool sameAs(const OLRemind& other) const;
};
using OLRemindPtr = std::shared_ptr<OLRemind>;
using OLRemindList = QList<OLRemindPtr>;
Q_DECLARE_METATYPE(OLRemindPtr)
Q_DECLARE_METATYPE(OLRemindList)

// One local notification: a timed reminder (alert action "定时提醒", body "person title", default sound, badge 1,
// user info "id").
struct OLLocalNotification {
    QDateTime fireDate;
    QString alertBody;
    QString alertAction;
    QString soundName;
    int badge = 0;
    QVariantMap userInfo;
};

// Where local notifications go: the application sets one (the platform's local notifications); without one
// reminders are only cancelled.
class OLLocalNotificationScheduler {
public:
    virtual ~OLLocalNotificationScheduler() = default;
    virtual void scheduleLocalNotification(const OLLocalNotification& notification) = 0;
    virtual void cancelAllLocalNotifications() = 0;
};

struct OLRemindFire {
    OLRemindPtr remind;
    QDateTime fireDate;
};

namespace OLRemindWalk {
inline constexpr qint64 HorizonMs = 34'560'000'000; // 400 days
inline constexpr int MaxPerSeries = 6;

// Milliseconds an alert bit fires before the occurrence (0 for unknown bits).
qint64 aheadInterval(int bit);
// The occurrence after `occurrence` (local calendar of `zone`); invalid when the period does not repeat.
QDateTime nextOccurrence(int period, const QDateTime& occurrence);
// Every fire date of `list` after `nowMs` and before the horizon, in list order, then alert bit, then time.
std::vector<OLRemindFire> fireDates(const OLRemindList& list, qint64 nowMs, const QTimeZone& zone);
// The notification of one fire date.
OLLocalNotification notificationFor(const OLRemind& remind, const QDateTime& fireDate);
} // namespace OLRemindWalk
