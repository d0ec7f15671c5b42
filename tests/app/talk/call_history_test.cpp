// Call records and the history list: the records' time texts and kinds, deleting and clearing through the record
// source, a person's records read from and removed in the kept call records, the history's grouping into days
// and merged rows, the empty states of both tabs, the rows' texts and the edit mode.
#include "ol_test_wait.h"
#include "ui_driving.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Talk/ContactHistoryViewController.h"
#include "Manager/OLCallRecords.h"
#include "Talk/HistoryListViewController.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLCallManager.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// The text carries no zone, so it is read as local time. The reference times in these tests are
// parsed the same way, so day borders fall on the same midnight in whatever zone the tests run.
qint64 at(const QString& local) { return QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss")).toMSecsSinceEpoch(); }

// The type is passed as a bare number so that the grouping tests can mix kinds briefly; in the
// lists below 3 is the kind that the missed tab keeps. The mobile number and the type together
// decide whether neighbouring entries share a row, while the id breaks ties between equal times.
OLHistoryPtr entry(qint64 id, const QString& mobile, int type, const QString& when)
{
    auto h = std::make_shared<OLHistory>();
    h->setHistoryId(id);
    h->setFriendMobile(mobile);
    h->setHistoryType(type);
    h->setCreateAt(at(when));
    return h;
}

// Sets only the id, the kind and the time. That is enough for a screen fed through a record
// source, which shows whatever the source returns and does not filter it by person.
OLConfluencePtr record(qint64 id, int type, const QString& when)
{
    auto r = std::make_shared<OLConfluence>();
    r->setConfluenceId(id);
    r->setRecordType(type);
    r->setCreateAt(at(when));
    return r;
}

TEST(CallRecords, TimeTextsKindsAndUnsetIds)
{
    // The reference moment is passed in instead of read from the clock, so the expected texts hold
    // on whatever day the tests run.
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17 15:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The day is chosen by calendar date and not by elapsed hours. Midnight at the start of 12-16
    // lies 39 hours before the reference and still reads as yesterday, while 12-15 21:30, only two
    // and a half hours earlier, already gets its date. Entries of the reference day show seconds,
    // older dated ones do not.
    const std::pair<const char*, const char*> times[] = {
        {"2026-12-17 09:05:07", "09:05:07"},
        {"2026-12-17 00:00:00", "00:00:00"},
        {"2026-12-16 23:59:59", "昨天"},
        {"2026-12-16 00:00:00", "昨天"},
        {"2026-12-15 21:30:00", "12-15 21:30"},
    };
    for (const auto& [when, text] : times)
        EXPECT_EQ(ContactHistoryViewController::formatDate(at(QString::fromLatin1(when)), now), QString::fromUtf8(text)) << when;
    // Kind 1 has a picture but no text, so an empty text is a valid answer and not a sign of an
    // unknown kind.
    EXPECT_EQ(OLConfluence::typeText(1), "");
    EXPECT_EQ(OLConfluence::typePicture(1), "record_type_invite");
    EXPECT_EQ(OLConfluence::typeText(3), "未接");
    // An id that was not set reads as the smallest qint64 and not as 0 or -1, so code that tests
    // for a missing id has to compare with that value.
    EXPECT_EQ(OLConfluence().confluenceId(), std::numeric_limits<qint64>::min());
}

// Deleting and clearing follow different rules. A swipe takes the row out of the screen's list at
// once and only informs the source, whereas clearing leaves the list alone until an answer
// arrives, so a failed clear loses nothing on screen.
TEST(CallRecords, ASwipeDeletesAtOnceAndAFailedClearShowsItsError)
{
    // With animations finishing at once, the swipe, the sheet and the alert have reached their
    // final state by the time the next line inspects them.
    UIView::setAnimationsCompleteImmediately(true);
    // The delete callback below does not touch this list, so a source read again would still
    // return two records. The count of one after the swipe therefore proves that the screen
    // shortened its own list.
    QList<OLConfluencePtr> store = {record(5, 0, "2026-12-17 09:00:00"), record(6, 3, "2026-12-16 08:00:00")};
    QList<qint64> deleted;
    int clears = 0;
    auto* screen = new ContactHistoryViewController;
    // The three functions are, in order, reading the records, deleting one by id and clearing all.
    // They capture the locals by reference, so the screen must be gone before this test returns.
    screen->setRecordSource({[&] { return store; }, [&](qint64 id) { deleted.append(id); }, [&] { ++clears; }});
    auto* nav = new UINavigationController(screen);
    UIWindow window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    oltest::drainEvents();
    ASSERT_EQ(screen->callList().size(), 2);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);

    // Row 0 holds record 5, which is both the first in the source and the newest, hence the id
    // expected in the delete callback.
    uitest::swipeToDelete(screen->tableView(), NSIndexPath(0, 0));
    EXPECT_EQ(deleted, QList<qint64>{5});
    EXPECT_EQ(screen->callList().size(), 1) << "removed before any answer";
    EXPECT_TRUE(uitest::alertMessages().isEmpty());

    // Opens the clear menu by calling the button's action directly; the test of a person's history
    // goes through the button on the bar instead.
    screen->rightBarButtonAction();
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    uitest::tapSheetButtonAtIndex(UIActionSheet::visibleSheets().first(), 0);
    EXPECT_EQ(clears, 1);
    EXPECT_EQ(screen->callList().size(), 1) << "the screen does not empty the list itself";
    // The answer is delivered by hand, because the source's clear callback only counts. The
    // alert's text is the message carried by the error, not a fixed text of the screen.
    screen->asyncClearConfluenceCallback(OLAsyncResult::failure(OLMakeError(1, {}, QStringLiteral("清除失败"))));
    EXPECT_EQ(uitest::alertMessages(), QStringList{"清除失败"});
    uitest::dismissAlerts();
    // Taking the root away releases the screens, and the posted deletions are then run explicitly
    // because no event loop follows at the end of a test. This happens while the captured locals
    // still exist.
    window.setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A person's call history reads the kept call records: that person's calls only (by user id or mobile number),
// newest first; a swipe removes that call's record from the kept list and the clear menu every one of the
// person's, while the other people's calls stay.
TEST(CallRecords, APersonsHistoryReadsAndRemovesTheKeptCallRecords)
{
    UIView::setAnimationsCompleteImmediately(true);
    // Declared before the call manager and the window, so it is destroyed after them: C++ destroys
    // locals in reverse order, and the directory is removed only when nothing here uses it any
    // more.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Data root and user are static settings, put in place before the manager initializes and
    // before a call is recorded. They outlive this test, which is why its last lines reset both.
    OLPersistentHelper::setDataRoot(root.path());
    OLPersistentHelper::setCurrentUserId(QStringLiteral("7101"));
    OLCallManager calls;
    calls.initialize();
    // Call statuses as the bridge reports them: 1 ringing here, 2 calling out, 4 connected, 5 ended.
    auto call = [&](qint64 id, const char* peer, std::initializer_list<int> statuses) {
        // Each status arrives in a fresh info object under the same call id, as separate reports
        // of one call. The first status gives the direction (1 incoming, 2 outgoing), and whether
        // 4 comes before 5 separates an answered call from a missed one.
        for (int status : statuses) {
            auto info = std::make_shared<OLCallInfo>();
            info->setCallID(id);
            info->setRemoteNumber(QString::fromLatin1(peer));
            info->setCallStatus(status);
            calls.doCallStatusChange(info, true, nullptr);
            // Lets the work queued by one status finish before the next is reported, so the steps
            // of a call cannot overlap.
            oltest::drainEvents();
        }
    };
    call(1, "80001", {1, 4, 5});       // answered here
    call(2, "80002", {1, 4, 5});       // somebody else
    call(3, "13800000001", {1, 5});    // missed, by the person's mobile number
    call(4, "80001", {2, 4, 5});       // out
    ASSERT_EQ(calls.callRecords().size(), 4);
    // Both identifiers are needed: calls 1 and 4 were recorded under the user id and call 3 under
    // the mobile number. With either one missing, the list below would be short.
    auto person = std::make_shared<OLBuddy>();
    person->setFriendId(QStringLiteral("80001"));
    person->setMobile(QStringLiteral("13800000001"));

    auto* screen = new ContactHistoryViewController;
    // The manager and the person are both set before the window shows the screen, so the first
    // load already has its source and its filter.
    screen->setCallManager(&calls);
    screen->setBuddy(person);
    auto* nav = new UINavigationController(screen);
    UIWindow window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    oltest::drainEvents();
    // Reads the kinds from the screen's own list, top to bottom, which makes order and content
    // visible in one comparison.
    auto kinds = [&] {
        QList<int> out;
        for (const OLConfluencePtr& r : screen->callList())
            out << r->recordType();
        return out;
    };
    // Reads the manager's side and not the screen's. The kept list runs oldest first while the
    // screen runs newest first, so the two are compared in opposite orders.
    auto keptPeers = [&] {
        QStringList out;
        for (const OLCallRecord& c : calls.callRecords())
            out << c.peer();
        return out;
    };
    EXPECT_EQ(screen->title(), "通话记录");
    // Calls 4, 3 and 1 in that order; call 2 belongs to the other person and is left out.
    ASSERT_EQ(kinds(), QList<int>({OLConfluence::TypeOut, OLConfluence::TypeMissed, OLConfluence::TypeIn}));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);

    // Row 0 is call 4, the last one in the kept list. A delete that used the row number as an
    // index into the kept records would remove call 1 instead.
    uitest::swipeToDelete(screen->tableView(), NSIndexPath(0, 0));
    EXPECT_EQ(keptPeers(), QStringList({"80001", "80002", "13800000001"})) << "the newest call's record is gone";
    // The kept record is expected to be gone immediately, but the screen's list is given time to
    // follow, so it is polled instead of checked once.
    ASSERT_TRUE(oltest::waitUntil([&] { return kinds() == QList<int>({OLConfluence::TypeMissed, OLConfluence::TypeIn}); }));
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);

    // The button is looked up on the bar by its title and tapped, which covers the wiring from the
    // button to the menu as well as the action.
    UIButton* clear = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("清除"));
    ASSERT_TRUE(clear) << "the bar shows the clear menu's button";
    uitest::tap(clear);
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("清除通话记录"));
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->callList().isEmpty(); }));
    EXPECT_EQ(keptPeers(), QStringList{"80002"}) << "only the other person's call stays";
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    EXPECT_TRUE(uitest::alertMessages().isEmpty());

    window.setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Puts the static settings back to empty so that later tests do not inherit this user or a
    // directory that no longer exists.
    OLPersistentHelper::setCurrentUserId(QString());
    OLPersistentHelper::setDataRoot(QString());
}

// Entries are first ordered newest first, then split by day, then merged where neighbours have the
// same number and the same kind. Merging looks at neighbours only, so one caller can own several
// rows on the same day.
TEST(HistoryList, EntriesGroupByDayAndMergeOnlyNeighbours)
{
    // The input is deliberately not in display order: 10:01 stands before 10:05, and id 7 before
    // id 9 at the same minute. The expected rows therefore show that the grouping sorts and does
    // not rely on its caller.
    const QList<OLHistoryPtr> list = {
        entry(1, "A", 0, "2026-12-17 10:01:00"), entry(2, "A", 0, "2026-12-17 10:05:00"),
        entry(3, "B", 0, "2026-12-17 09:00:00"), entry(4, "A", 0, "2026-12-17 08:00:00"),
        entry(5, "A", 2, "2026-12-16 20:00:00"), entry(6, "A", 3, "2026-12-16 19:00:00"),
        entry(7, "A", 2, "2026-12-16 18:00:00"), entry(9, "C", 0, "2026-12-16 18:00:00"),
    };
    // The sections are day texts in display order, and the same texts are the keys into the rows,
    // so the key format has to match in both.
    HistoryListViewController::Sections sections;
    HistoryListViewController::Rows rows;
    HistoryListViewController::initRecordSection(sections, rows, list);
    ASSERT_EQ(sections, QStringList({"2026年12月17日", "2026年12月16日"}));
    // Flattens a day's rows into "number kind time xcount" texts, so a failure prints the whole
    // day and not just one field.
    auto show = [&](const QString& day) {
        QStringList out;
        for (const CombineHisRecordPtr& r : rows.value(day))
            out << QStringLiteral("%1 %2 %3 x%4").arg(r->mobileNo).arg(r->historyType).arg(r->displayTime).arg(r->combineHisIds.size());
        return out;
    };
    // A, A, B, A give A (2), B, A; the newest entry of a run gives the time.
    EXPECT_EQ(show(sections[0]), QStringList({"A 0 10:05 x2", "B 0 09:00 x1", "A 0 08:00 x1"}));
    // A missed call between two answered ones keeps three rows; equal times list the larger id first.
    EXPECT_EQ(show(sections[1]), QStringList({"A 2 20:00 x1", "A 3 19:00 x1", "C 0 18:00 x1", "A 2 18:00 x1"}));
    // Only entry 6 has kind 3. The answered entries on either side of it and the kind 0 entries
    // are dropped.
    EXPECT_EQ(HistoryListViewController::getNotAnswerRecordFromHisList(list).size(), 1);

    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-17 15:00:00"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Today and yesterday are worked out from the section key and the given moment; other days
    // keep their key as the title, year included.
    EXPECT_EQ(HistoryListViewController::getSectionText(sections[0], now), "今天");
    EXPECT_EQ(HistoryListViewController::getSectionText(sections[1], now), "昨天");
    EXPECT_EQ(HistoryListViewController::getSectionText(QStringLiteral("2014年05月06日"), now), "2014年05月06日");
}

// The kept call records as the history list reads them: each kind keeps its row, and the missed tab holds the
// incoming calls nobody answered here.
TEST(HistoryList, KeptCallRecordsKeepTheirKindAndOnlyMissedOnesReachTheMissedTab)
{
    // One kept call, described by direction and outcome, with the history kind it must become.
    struct Row {
        bool outgoing;
        OLCallRecord::Outcome outcome;
        int type;
    };
    // For outgoing calls the outcome does not matter: answered or not, they become the same kind.
    // Only the incoming, missed row at index 3 may reach the missed tab.
    const Row rows[] = {
        {true, OLCallRecord::Answered, OLHistory::TypeCall},   {true, OLCallRecord::Missed, OLHistory::TypeCall},
        {false, OLCallRecord::Answered, OLHistory::TypeAnswer}, {false, OLCallRecord::Missed, OLHistory::TypeMissed},
        {false, OLCallRecord::Refused, OLHistory::TypeForbidden},
    };
    QList<OLCallRecord> calls;
    for (const Row& r : rows) {
        OLCallRecord c;
        // The size is read before the append, so the numbers end in 0 to 4 and the start times run
        // from 1000 to 5000. Distinct values reveal an entry that was swapped or taken from the
        // wrong call.
        c.setPeer(QStringLiteral("1380000000%1").arg(calls.size()));
        c.setOutgoing(r.outgoing);
        c.setOutcome(r.outcome);
        c.setStartAt(1000 * (calls.size() + 1));
        calls.append(c);
    }
    const QList<OLHistoryPtr> entries = OLHistory::ofCallRecords(calls);
    // Must hold before the loop, which uses one index for the entries, the calls and the expected
    // rows.
    ASSERT_EQ(entries.size(), calls.size());
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i]->historyType(), rows[i].type);
        EXPECT_EQ(entries[i]->friendMobile(), calls[i].peer());
        EXPECT_EQ(entries[i]->createAt(), calls[i].startAt());
    }
    const QList<OLHistoryPtr> missed = HistoryListViewController::getNotAnswerRecordFromHisList(entries);
    ASSERT_EQ(missed.size(), 1);
    EXPECT_EQ(missed[0]->friendMobile(), calls[3].peer());
}

TEST(HistoryList, EmptyTabsAndRows)
{
    // No calls kept (no call manager here): both tabs show their empty texts and the bar carries no buttons.
    {
        auto* screen = new HistoryListViewController;
        auto* nav = new UINavigationController(screen);
        UIWindow window;
        window.setRootViewController(nav);
        window.makeKeyAndVisible();
        oltest::drainEvents();
        EXPECT_EQ(screen->title(), "历史记录");
        EXPECT_FALSE(screen->emptyRecordView->isHidden());
        EXPECT_EQ(screen->emptyRecordLabel->text(), "还没有任何记录\n 立即给您的朋友\n 拨打一个视频电话吧!");
        EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);
        EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
        // The handler is called directly after the selection is set, in this order, because it
        // brings the list and the empty text in line with the segment chosen at that moment.
        screen->recordSegment->setSelectedSegmentIndex(1);
        screen->allOrNotAnswerValueChanged();
        EXPECT_EQ(screen->emptyRecordLabel->text(), "暂无未接来电");
        window.setRootViewController(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // With entries: rows with counts, the welcome row without a dial button, the missed tab only missed calls.
    auto* screen = new HistoryListViewController;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    auto welcome = std::make_shared<OLHistory>();
    welcome->setHistoryId(1);
    welcome->setHistoryType(OLHistory::TypeWelcome);
    welcome->setCreateAt(now - 3000);
    // Copies the welcome entry and replaces the fields that differ, leaving the original untouched
    // because the copy is of the object and not of the pointer.
    auto missed = std::make_shared<OLHistory>(*welcome);
    missed->setHistoryId(2);
    missed->setFriendMobile(QStringLiteral("13800000001"));
    missed->setHistoryType(OLHistory::TypeMissed);
    missed->setCreateAt(now - 2000);
    // Keeps the number and the kind of the previous entry, so the two are neighbours that merge
    // into one row.
    auto again = std::make_shared<OLHistory>(*missed);
    again->setHistoryId(3);
    again->setCreateAt(now - 1000);
    // The entries are captured by value, so the source holds its own references to them and does
    // not depend on these locals.
    screen->setRecordSource([=] { return QList<OLHistoryPtr>{welcome, missed, again}; });
    auto* nav = new UINavigationController(screen);
    UIWindow window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    oltest::drainEvents();
    EXPECT_TRUE(screen->emptyRecordView->isHidden());
    EXPECT_NE(screen->navigationItem()->rightBarButtonItem(), nullptr);
    UITableView* table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 1);
    // Three entries give two rows: the two missed calls merge into the upper one, and the older
    // welcome entry stands below.
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    // Cells are created by the layout, so it has to run before a cell is asked for by its index
    // path.
    table->layoutIfNeeded();
    UITableViewCell* first = table->cellForRowAtIndexPath(NSIndexPath(0, 0));
    ASSERT_TRUE(first);
    // Subviews are found by tag: 5 is the count of merged entries, 6 the dial button and 2 the
    // row's main text. The tags are a contract between the cell and this test.
    EXPECT_EQ(static_cast<UILabel*>(first->contentView()->viewWithTag(5))->text(), "(2)");
    EXPECT_FALSE(first->contentView()->viewWithTag(6)->isHidden());
    UITableViewCell* second = table->cellForRowAtIndexPath(NSIndexPath(0, 1));
    ASSERT_TRUE(second);
    EXPECT_EQ(static_cast<UILabel*>(second->contentView()->viewWithTag(2))->text(), "欢迎加入托维玛");
    EXPECT_TRUE(second->contentView()->viewWithTag(6)->isHidden());
    screen->recordSegment->setSelectedSegmentIndex(1);
    screen->allOrNotAnswerValueChanged();
    // The merged missed calls still form one row, and the welcome entry is filtered out.
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    screen->editButtonClicked();
    EXPECT_TRUE(screen->isEdit());
    window.setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Editing mode, tapped through the window: "编辑" puts a delete button on every row; a row's delete hands the ids of
// every entry it merges to the remover and the list is read again; the last delete leaves editing and the empty
// state.
TEST(HistoryList, EditModeShowsEachRowsDeleteButtonAndDeletesTheRow)
{
    UIView::setAnimationsCompleteImmediately(true);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Takes the age in milliseconds, so a smaller number means a newer entry and a higher row.
    auto make = [&](qint64 id, const char* mobile, int type, qint64 ago) {
        auto h = std::make_shared<OLHistory>();
        h->setHistoryId(id);
        h->setFriendMobile(QString::fromLatin1(mobile));
        h->setHistoryType(type);
        h->setCreateAt(now - ago);
        return h;
    };
    // Newest first: B's call, then A's two missed calls merged into one row.
    QList<OLHistoryPtr> kept = {make(1, "13800000001", OLHistory::TypeMissed, 3000),
                                make(2, "13800000001", OLHistory::TypeMissed, 2000),
                                make(3, "13800000002", OLHistory::TypeCall, 1000)};
    // Receives one inner list per call of the remover, which tells a single call with two ids from
    // two calls with one id each.
    QList<QList<qint64>> removed;
    auto* screen = new HistoryListViewController;
    // Returns the current state of the kept list on each read, so a reload after a removal sees
    // the shorter list.
    screen->setRecordSource([&] { return kept; });
    // Records the ids and really removes the entries. Without the removal, the reload that follows
    // a delete would bring the row back.
    screen->setRecordRemover([&](const QList<qint64>& ids) {
        removed.append(ids);
        kept.removeIf([&](const OLHistoryPtr& h) { return ids.contains(h->historyId()); });
    });
    auto* nav = new UINavigationController(screen);
    UIWindow window;
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    oltest::drainEvents();
    UITableView* table = screen->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    // Counts over the visible cells only, which is enough here because both rows fit on the
    // screen. The layout runs first so that cells created by a reload are included.
    auto deleteButtonsShown = [&] {
        table->layoutIfNeeded();
        int shown = 0;
        for (UITableViewCell* cell : table->visibleCells())
            shown += cell->isShowingDeleteConfirmation() ? 1 : 0;
        return shown;
    };
    EXPECT_EQ(deleteButtonsShown(), 0);

    UIButton* edit = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("编辑"));
    ASSERT_TRUE(edit) << "the bar shows the edit button";
    uitest::tap(edit);
    EXPECT_TRUE(screen->isEdit());
    EXPECT_TRUE(uitest::buttonTitled(nav->navigationBar(), QStringLiteral("完成")));
    ASSERT_EQ(deleteButtonsShown(), 2) << "every row shows its delete button";

    // Row 1 is the merged one, since the single call to the other number is newer.
    UITableViewCell* merged = table->cellForRowAtIndexPath(NSIndexPath(0, 1));
    ASSERT_TRUE(merged && merged->isShowingDeleteConfirmation());
    EXPECT_EQ(merged->deleteConfirmationButton()->currentTitle(), "删除");
    uitest::tap(merged->deleteConfirmationButton());
    // One call with both ids, newest first, in the order in which the row merged them.
    ASSERT_EQ(removed, QList<QList<qint64>>({{2, 1}})) << "the merged row's entries go together";
    ASSERT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_EQ(deleteButtonsShown(), 1) << "the rest stays in editing";

    // The cell is fetched again because the table was reloaded after the first delete and the
    // earlier pointer may no longer belong to a row.
    uitest::tap(table->cellForRowAtIndexPath(NSIndexPath(0, 0))->deleteConfirmationButton());
    EXPECT_EQ(removed.size(), 2);
    // Removing the last row takes its day section along, so the table has no sections at all
    // instead of one that is empty.
    EXPECT_EQ(table->numberOfSections(), 0);
    EXPECT_FALSE(screen->isEdit());
    EXPECT_FALSE(table->isEditing());
    EXPECT_FALSE(screen->emptyRecordView->isHidden());
    window.setRootViewController(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
