/*
 * Builds demo histories in memory and photographs the two list screens that show them. Small
 * helpers turn a day offset and a clock time into milliseconds and wrap them in records, which
 * reach each controller through its record source. Every picture follows the same order: feed the
 * controller, make it the window's root, let the event loop run, then save. The controllers are
 * shown one after another in the same window, so each replaces the one before.
 */
#include "HistoryScreenshots.h"

#include "ContactHistoryViewController.h"
#include "HistoryListViewController.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>

namespace {

// Runs a nested event loop for 50 ms, so pending events and short timers are handled before the
// picture is taken. Without it the save would follow in the same turn as the root change.
void settle()
{
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
}

// Today at HH:MM, DAYS days back.
qint64 at(int daysBack, int hour, int minute)
{
    // Dates count back from the local today, so the demo rows keep their distance from the current
    // day on whatever day this runs.
    const QDate day = QDate::currentDate().addDays(-daysBack);
    return QDateTime(day, QTime(hour, minute)).toMSecsSinceEpoch();
}

OLConfluencePtr record(qint64 id, int type, qint64 when)
{
    auto r = std::make_shared<OLConfluence>();
    r->setConfluenceId(id);
    r->setRecordType(type);
    r->setCreateAt(when);
    return r;
}

OLHistoryPtr entry(qint64 id, const QString& mobile, int type, qint64 when, const QString& content = QString())
{
    auto h = std::make_shared<OLHistory>();
    h->setHistoryId(id);
    h->setFriendMobile(mobile);
    h->setHistoryType(type);
    h->setCreateAt(when);
    // Tests for null, not empty: the default argument is null and leaves a plain call entry, while
    // an empty but non-null text would still make a message with two unread.
    if (!content.isNull()) {
        h->setContent(content);
        h->setMessageType(4);
        h->setUnreadMessageCount(2);
    }
    return h;
}

} // namespace

int OLRenderHistoryScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save)
{
    int count = 0;
    {
        auto* records = new ContactHistoryViewController;
        const QList<OLConfluencePtr> list = {record(6, OLConfluence::TypeOut, at(0, 9, 5)), record(5, OLConfluence::TypeMissed, at(0, 8, 12)),
                                             record(4, OLConfluence::TypeIn, at(1, 20, 30)), record(3, OLConfluence::TypeFriends, at(3, 21, 30)),
                                             record(2, OLConfluence::TypeInvited, at(5, 10, 0))};
        // The lambda holds its own copy of the list, so the source stays valid after this block
        // ends.
        records->setRecordSource({[list] { return list; }, {}, {}});
        window.setRootViewController(new UINavigationController(records));
        settle();
        count += save(&window, QStringLiteral("CallRecords_list"));
    }
    {
        auto* history = new HistoryListViewController;
        // Entries run newest first. Ids 9 and 8 are neighbours with the same person and kind, so
        // they merge: seven entries give six rows under three days.
        const QList<OLHistoryPtr> list = {
            entry(9, QStringLiteral("13912345678"), OLHistory::TypeCall, at(0, 10, 5)),
            entry(8, QStringLiteral("13912345678"), OLHistory::TypeCall, at(0, 10, 1)),
            entry(7, QStringLiteral("13800000001"), OLHistory::TypeMissed, at(0, 9, 40)),
            entry(6, QStringLiteral("13800000002"), OLHistory::TypeMessage, at(0, 8, 30), QStringLiteral("voice")),
            entry(5, QStringLiteral("13800000001"), OLHistory::TypeAnswer, at(1, 21, 15)),
            entry(4, QStringLiteral("13700000003"), OLHistory::TypeForbidden, at(1, 18, 2)),
            entry(3, QString(), OLHistory::TypeWelcome, at(4, 12, 0)),
        };
        history->setRecordSource([list] { return list; });
        window.setRootViewController(new UINavigationController(history));
        settle();
        count += save(&window, QStringLiteral("History_list"));
    }
    // With no source set, the controller falls back on the signed-in user's call records; the
    // empty texts appear when there are none.
    window.setRootViewController(new UINavigationController(new HistoryListViewController));
    settle();
    count += save(&window, QStringLiteral("History_empty"));
    window.setRootViewController(nullptr);
    return count;
}
