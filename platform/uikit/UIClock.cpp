/*
 * Delayed calls wait in one table keyed by id, driven by a Qt timer per entry in real mode and by
 * advance() in fake mode. Both routes end in runEntry(), which takes the entry out before calling
 * it, so a call is made at most once and an id found in the table is still pending. The table has
 * no lock, so it has to be used from one thread.
 */
#include "UIClock.h"
#include "UIClockLateness.h"

#include <QElapsedTimer>
#include <QTimer>
#include <map>

namespace {

struct Entry {
    QPointer<QObject> guard;
    // A QPointer is null both when no guard was given and when the guard has died; this flag tells
    // the two apart.
    bool guarded = false;
    qint64 due = 0;
    std::function<void()> fn;
    QTimer* timer = nullptr;
};

struct ClockState {
    bool fake = false;
    qint64 fakeNow = 0;
    qint64 fakeLateness = 0;
    QDateTime fakeBase;
    quint64 nextId = 1;
    std::map<quint64, Entry> entries;
    QElapsedTimer elapsed;
    QObject timerOwner;
    ClockState() { elapsed.start(); }
};

ClockState& st()
{
    static ClockState* s = new ClockState; // lives for the process; its timers die with the application
    return *s;
}

bool runEntry(quint64 id)
{
    auto it = st().entries.find(id);
    if (it == st().entries.end())
        return false;
    // Moved out and erased first, because the call may itself schedule, cancel or switch modes and
    // so change the table.
    Entry e = std::move(it->second);
    st().entries.erase(it);
    // This may be running inside the timer's own timeout signal, so the timer cannot be deleted on
    // the spot.
    if (e.timer)
        e.timer->deleteLater();
    if (e.guarded && e.guard.isNull())
        return true; // the target went away: the call is dropped
    if (e.fn)
        e.fn();
    return true;
}

} // namespace

qint64 UIClock::nowMs() { return st().fake ? st().fakeNow : st().elapsed.elapsed(); }

QDateTime UIClock::currentDateTime()
{
    if (st().fake)
        return st().fakeBase.addMSecs(st().fakeNow);
    return QDateTime::currentDateTime();
}

void UIClock::setFake(bool fake)
{
    auto& s = st();
    // Pending calls of the other mode are dropped: tests switch modes between cases only.
    for (auto& [id, e] : s.entries)
        delete e.timer;
    s.entries.clear();
    s.fake = fake;
    s.fakeNow = 0;
    s.fakeLateness = 0;
    s.fakeBase = QDateTime::currentDateTime();
}

bool UIClock::isFake() { return st().fake; }

void UIClock::advance(qint64 ms)
{
    auto& s = st();
    if (!s.fake)
        return;
    const qint64 target = s.fakeNow + qMax<qint64>(0, ms);
    // The table is searched again after each call, since a call can add or cancel others. With
    // advance(100) from 0, a call due at 30 that schedules another 50 later has that one run at 80
    // in the same pass. Ids are walked in rising order and the comparison is strict, so equal due
    // times run in the order scheduled.
    for (;;) {
        quint64 bestId = 0;
        qint64 bestDue = 0;
        for (const auto& [id, e] : s.entries) {
            if (e.due <= target && (bestId == 0 || e.due < bestDue)) {
                bestId = id;
                bestDue = e.due;
            }
        }
        if (bestId == 0)
            break;
        s.fakeNow = qMax(s.fakeNow, bestDue);
        runEntry(bestId);
    }
    s.fakeNow = target;
}

void UIClockSetFakeLateness(qint64 lateMs) { st().fakeLateness = qMax<qint64>(0, lateMs); }

int UIClock::pendingCount() { return int(st().entries.size()); }

quint64 UIClock::schedule(QObject* guard, qint64 delayMs, std::function<void()> fn)
{
    auto& s = st();
    const quint64 id = s.nextId++;
    Entry e;
    e.guard = guard;
    e.guarded = guard != nullptr;
    e.fn = std::move(fn);
    e.due = nowMs() + qMax<qint64>(0, delayMs) + (s.fake ? s.fakeLateness : 0);
    if (!s.fake) {
        e.timer = new QTimer(&s.timerOwner);
        e.timer->setSingleShot(true);
        QObject::connect(e.timer, &QTimer::timeout, [id] { runEntry(id); });
        // QTimer takes an int, so longer delays are cut to INT_MAX and negative ones become 0.
        e.timer->start(int(qBound(qint64(0), delayMs, qint64(INT_MAX))));
    }
    s.entries.emplace(id, std::move(e));
    return id;
}

void UIClock::cancel(quint64 id)
{
    auto it = st().entries.find(id);
    if (it == st().entries.end())
        return;
    if (it->second.timer)
        it->second.timer->deleteLater();
    st().entries.erase(it);
}

void UIClock::cancelAll(QObject* guard)
{
    auto& s = st();
    for (auto it = s.entries.begin(); it != s.entries.end();) {
        // Testing the flag too keeps a null GUARD from matching the calls scheduled without one.
        if (it->second.guarded && it->second.guard == guard) {
            if (it->second.timer)
                it->second.timer->deleteLater();
            it = s.entries.erase(it);
        } else {
            ++it;
        }
    }
}

quint64 performSelectorAfterDelay(QObject* target, std::function<void()> fn, NSTimeInterval delaySeconds)
{
    UIKIT_SOFT_ASSERT(target);
    return UIClock::schedule(target, qRound64(delaySeconds * 1000), std::move(fn));
}

void cancelPreviousPerformRequestsWithTarget(QObject* target) { UIClock::cancelAll(target); }
