// The reminder screens offscreen through the window against devserver: the family panel's reminder button opens
// the list (its empty view first); a reminder made on the detail (father, a time turned on the date picker, lead
// time "at the time" and "twelve hours before", weekly) shows in the list and in the local notifications; edits
// left with the back button change nothing; a swipe deletes; a reminder gone while its detail is open, or a detail
// opened for a reminder that is not there, alerts on save and keeps the edits. Without the service: the bit texts,
// the lead-time floor and the check marks of the setting screens.
#include "contact_pages.h"
#include "main_fixture.h"
#include "Main/OLStoryboards.h"
#include "recording_scheduler.h"
#include "ui_driving.h"

#include "Common/OLApplicationNotifications.h"
#include "Contact/FamilyReminderViewController.h"
#include "Manager/OLRemindManager.h"
#include "Relationship/FamilyArrangeViewController.h"
#include "Relationship/ui/FamilyArrangeView.h"
#include "Remind/RemindControllers.h"
#include "Remind/ui/RemindCells.h"

#include <QTimeZone>

#include "qstring_print.h"

namespace {

// Drives the reminder screens by taps and typing and compares what they show with what the manager
// holds. The first fixture signs in, gives the manager a scheduler that records notifications, and
// walks from the home screen to the list, so its helpers need `openList()` to have succeeded.
// Saves and deletes finish asynchronously, so tests wait for the manager or the list to change
// before they read it. The second fixture loads single scenes onto a bare navigation stack, sets
// their values directly and records what they report to their delegate. Both lay the window out
// before they tap or read cells.
class RemindScreens : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        // The manager comes from the factory and can outlive this fixture, while the scheduler is
        // a member here. Clearing the pointer first keeps the manager from calling a scheduler
        // that has been destroyed.
        if (auto* m = manager())
            m->setScheduler(nullptr);
        MainScreenFixture::TearDown();
    }
    // Null when the factory's manager is of another type, which is why `openList()` and
    // `TearDown()` test the result before they use it.
    static OLRemindManager* manager() { return dynamic_cast<OLRemindManager*>(OLFactory::GetInstance()->remindManager()); }

    // Signed in, the list opened from the home screen's family panel.
    RemindListTController* openList()
    {
        FYMainViewController* home = signIn();
        if (!home || !manager())
            return nullptr;
        // Set before the list opens, so that whatever the screens schedule from here on lands in
        // the recorder.
        manager()->setScheduler(&scheduler);
        uitest::tap(home->btnBuddyList());
        auto* panel = qobject_cast<FamilyArrangeViewController*>(home->familyArrangeVC());
        if (!panel)
            return nullptr;
        // The panel needs its frames before the tap, because touches are aimed at the button's
        // place in the window.
        window->layoutTreeIfNeeded();
        uitest::tap(panel->panelView()->functionButton(FamilyArrangeViewController::TagRemind));
        RemindListTController* list = waitForPushed<RemindListTController>();
        if (list)
            window->layoutTreeIfNeeded();
        return list;
    }
    // Finds the button by its visible title in the shared navigation bar, so it acts on whichever
    // screen is on top. A missing button is recorded as a failure but does not stop the calling
    // test.
    void tapBarButton(const QString& title)
    {
        window->layoutTreeIfNeeded();
        UIButton* b = uitest::buttonTitled(stack()->navigationBar(), title);
        if (!b) {
            ADD_FAILURE() << "no bar button " << title.toStdString();
            return;
        }
        uitest::tap(b);
    }
    void tapField(RemindDetailTController* detail, int tag)
    {
        window->layoutTreeIfNeeded();
        UITableViewCell* cell = detail->cellWithTag(tag);
        // A fatal assertion in a helper returns from the helper alone. The test itself goes on,
        // and the caller's check of the next top screen is what ends it.
        ASSERT_TRUE(cell);
        uitest::tapRow(detail->tableView(), detail->tableView()->indexPathForCell(cell));
        window->layoutTreeIfNeeded();
    }
    // Null when the top screen is of another type, so a comparison with a known pointer checks
    // both the type and that it is the same instance.
    template <class T>
    T* top()
    {
        window->layoutTreeIfNeeded();
        return qobject_cast<T*>(stack()->topViewController());
    }
    void tapChoice(UITableViewController* screen, int row)
    {
        window->layoutTreeIfNeeded();
        uitest::tapRow(screen->tableView(), NSIndexPath::indexPathForRow(row, 0));
        window->layoutTreeIfNeeded();
    }
    // Adds a reminder through the window: the detail from "+", the person and title chosen, saved.
    void addThroughWindow(const QString& title)
    {
        tapBarButton(QStringLiteral("+"));
        auto* detail = top<RemindDetailTController>();
        ASSERT_TRUE(detail);
        tapField(detail, RemindDetailTController::RowTitle);
        auto* input = top<RmdInputTitleTController>();
        ASSERT_TRUE(input);
        // The field opens with the reminder's current title, so it is emptied first. Otherwise the
        // saved title might not equal the one searched for below.
        input->txtTitle()->setText(QString());
        uitest::type(input->txtTitle(), title);
        tapBarButton(QStringLiteral("确定"));
        ASSERT_EQ(top<RemindDetailTController>(), detail);
        tapBarButton(QStringLiteral("保存"));
        ASSERT_TRUE(waitForPushed<RemindListTController>());
        // The return to the list does not prove that the manager holds the reminder yet. Polling
        // by title for up to 15 seconds lets callers read `getRemindList()` straight afterwards.
        ASSERT_TRUE(oltest::waitUntil([this, title] {
            for (const OLRemindPtr& r : manager()->getRemindList())
                if (r->title == title)
                    return true;
            return false;
        }, 15000));
    }
    // Reads row 0 of each section, as the list gives every reminder a section of its own. A
    // section without a `RemindListCell` at that row is left out, so a missing cell shows up as a
    // shorter list.
    static QStringList titlesShown(RemindListTController* list)
    {
        QStringList out;
        for (NSInteger s = 0; s < list->tableView()->numberOfSections(); ++s)
            if (auto* cell = qobject_cast<RemindListCell*>(list->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, s))))
                out << cell->lbPerson()->text() + QLatin1Char('|') + cell->lbTitle()->text();
        return out;
    }
    oltest::RecordingScheduler scheduler;
};

// Turns COLUMN of WHEEL by STEPS rows with taps on the rows under the chosen one.
void turnByTaps(UIDatePicker* wheel, int column, int steps)
{
    // A tap reaches at most two rows below the chosen one, so longer turns are split: 5 steps
    // become taps of 2, 2 and 1. Each tap moves the wheel, and the next is measured from the new
    // middle row. Zero or negative steps do nothing.
    const CGRect c = wheel->columnRect(column);
    while (steps > 0) {
        const int by = std::min(steps, 2);
        uitest::tap(wheel, QPoint(int(c.x() + c.width() / 2), int(c.height() / 2 + by * UIDatePicker::kRowHeight)));
        steps -= by;
    }
}

// Follows one reminder through its whole life: defaults, each setting screen, the save, the
// manager's copy, the scheduled alerts and back to the detail from an alert. Later steps rest on
// earlier ones, so each change of screen is asserted before going on.
TEST_F(RemindScreens, ANewReminderMadeOnTheDetailShowsInTheListAndTheLocalNotifications)
{
    RemindListTController* list = openList();
    ASSERT_TRUE(list) << "the family panel's reminder button opens the list";
    EXPECT_TRUE(list->noData());
    EXPECT_FALSE(list->emptyView()->isHidden());
    EXPECT_EQ(list->emptyView()->frame().height(), 214);
    EXPECT_EQ(list->tableView()->numberOfSections(), 0);
    QPoint at;
    EXPECT_TRUE(uitest::touchPoint(list->emptyView()->lbTip(), &at)) << "the empty view's help is on screen";

    tapBarButton(QStringLiteral("+"));
    auto* detail = top<RemindDetailTController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->lbpersion()->text(), "母亲");
    EXPECT_EQ(detail->lbtitle()->text(), "日常沟通");
    EXPECT_EQ(detail->lbahead()->text(), " 定时提醒");
    EXPECT_EQ(detail->lbperiod()->text(), " 永不");
    EXPECT_TRUE(detail->txtContent()->text().isEmpty());

    tapField(detail, RemindDetailTController::RowPerson);
    auto* person = top<RmdSelPersonTController>();
    ASSERT_TRUE(person);
    tapChoice(person, 0);
    ASSERT_EQ(top<RemindDetailTController>(), detail) << "a person's tap goes back";
    EXPECT_EQ(detail->lbpersion()->text(), "父亲");

    // Tomorrow at the hour after the current one, on the shared date picker.
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(detail->remind().remindTime);
    tapField(detail, RemindDetailTController::RowTime);
    auto* picker = top<DatePickerViewController>();
    ASSERT_TRUE(picker);
    turnByTaps(picker->datePicker(), 2, 1);
    turnByTaps(picker->timePicker(), 0, 1);
    // Read before the confirm, while the picker is still on the stack; the label, the saved time
    // and the alert times are all compared with this value.
    const QDateTime chosen = picker->selectedDate();
    uitest::tap(picker->btnConfirmButton());
    ASSERT_EQ(top<RemindDetailTController>(), detail);
    // One day and one hour on is about 25 hours, so 20 leaves room for a clock change. It also
    // puts the alert twelve hours early more than 8 hours after the start time.
    EXPECT_GT(chosen, start.addSecs(3600 * 20));
    EXPECT_EQ(detail->lbfireTime()->text(), chosen.toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    tapField(detail, RemindDetailTController::RowAhead);
    auto* ahead = top<RmdSelAheadTController>();
    ASSERT_TRUE(ahead);
    // Row 2 stands for bit 4. The reminder already has bit 1, and lead times add up, so the set
    // becomes 1 | 4 = 5 and the label shows both texts.
    tapChoice(ahead, 2);
    EXPECT_EQ(top<RmdSelAheadTController>(), ahead) << "the lead time waits for its confirm";
    tapBarButton(QStringLiteral("确定"));
    ASSERT_EQ(top<RemindDetailTController>(), detail);
    EXPECT_EQ(detail->lbahead()->text(), " 定时提醒 提前12小时");

    tapField(detail, RemindDetailTController::RowPeriod);
    auto* period = top<RmdSelPeriodTController>();
    ASSERT_TRUE(period);
    // A period is a single choice: the tap replaces the old value and goes back at once, with no
    // confirm as for the lead time.
    tapChoice(period, 2);
    ASSERT_EQ(top<RemindDetailTController>(), detail);
    EXPECT_EQ(detail->lbperiod()->text(), " 每周");

    uitest::type(detail->txtContent(), QStringLiteral("记得带药"));
    tapBarButton(QStringLiteral("保存"));
    ASSERT_EQ(waitForPushed<RemindListTController>(), list) << "a saved reminder closes the detail";
    ASSERT_TRUE(oltest::waitUntil([list] { return !list->noData(); }, 15000));
    window->layoutTreeIfNeeded();
    EXPECT_EQ(titlesShown(list), QStringList{QStringLiteral("父亲|日常沟通")});
    EXPECT_TRUE(list->emptyView()->isHidden());
    // Hiding alone is not enough: the height must fall from 214 to 0 as well.
    EXPECT_EQ(list->emptyView()->frame().height(), 0);

    const OLRemindPtr saved = manager()->getRemindList().value(0);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->person, "父亲");
    EXPECT_EQ(saved->remindTypes, OLRemindAtTime | OLRemindHalfDayEarly);
    EXPECT_EQ(saved->remindPeriod, OLRemindWeekly);
    EXPECT_EQ(saved->content, "记得带药");
    EXPECT_EQ(saved->remindTime, chosen.toMSecsSinceEpoch());
    // The alerts may be scheduled after the list has refreshed, so they are waited for separately.
    ASSERT_TRUE(oltest::waitUntil([this] { return !scheduler.scheduled.empty(); }, 15000));
    bool atTime = false, halfDay = false;
    for (const OLLocalNotification& n : scheduler.scheduled) {
        EXPECT_EQ(n.alertBody, "父亲 日常沟通");
        // The flags are gathered over all alerts because a weekly reminder can have more than
        // these two, and the test does not depend on their order. With a chosen time of 11:00
        // tomorrow, the early alert is due at 23:00 today.
        atTime |= n.fireDate == chosen;
        halfDay |= n.fireDate == chosen.addSecs(-12 * 3600);
    }
    EXPECT_TRUE(atTime && halfDay) << "the first week's alerts at the time and twelve hours before";

    // Opening one of its notifications opens the reminder's detail.
    delegate->applicationDidReceiveLocalNotification(UIApplication::sharedApplication(),
                                                     OLApplicationNotificationScheduler::toUILocalNotification(scheduler.scheduled.front()));
    auto* opened = waitForPushed<RemindDetailTController>();
    ASSERT_TRUE(opened) << "the notification opens the detail";
    EXPECT_EQ(opened->type(), RemindDetailTController::ModeEdit);
    // The id ties the alert to the saved reminder; matching texts alone could come from another
    // one.
    EXPECT_EQ(opened->remindId(), saved->Id);
    EXPECT_EQ(opened->lbpersion()->text(), "父亲");
    EXPECT_EQ(opened->lbperiod()->text(), " 每周");
}

TEST_F(RemindScreens, EditsLeftWithTheBackButtonChangeNothingAndASwipeDeletes)
{
    RemindListTController* list = openList();
    ASSERT_TRUE(list);
    addThroughWindow(QStringLiteral("量血压"));
    ASSERT_TRUE(oltest::waitUntil([list] { return list->remindList().size() == 1; }, 15000));
    // A copy of the value, not the shared pointer. Holding the pointer would compare the reminder
    // with itself and miss an edit made in place.
    const OLRemind before = *manager()->getRemindList().value(0);

    window->layoutTreeIfNeeded();
    uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* detail = top<RemindDetailTController>();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->lbtitle()->text(), "量血压");
    tapField(detail, RemindDetailTController::RowPerson);
    tapChoice(top<RmdSelPersonTController>(), 0);
    tapField(detail, RemindDetailTController::RowPeriod);
    // Row 4 is the yearly period, so two fields differ from the stored reminder when the back
    // button is tapped.
    tapChoice(top<RmdSelPeriodTController>(), 4);
    EXPECT_EQ(detail->lbpersion()->text(), "父亲");
    uitest::tapBack(detail);
    ASSERT_EQ(top<RemindListTController>(), list);
    const OLRemind after = *manager()->getRemindList().value(0);
    EXPECT_TRUE(after.sameAs(before)) << "the cached reminder is untouched";
    EXPECT_EQ(after.person, "母亲");
    EXPECT_EQ(titlesShown(list), QStringList{QStringLiteral("母亲|量血压")});

    uitest::swipeToDelete(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
    // The row goes once the deletion has come through, so the list is waited for before the
    // manager is checked.
    ASSERT_TRUE(oltest::waitUntil([list] { return list->noData(); }, 15000));
    EXPECT_TRUE(manager()->getRemindList().isEmpty());
    EXPECT_FALSE(list->emptyView()->isHidden());
}

TEST_F(RemindScreens, SavingAReminderThatIsGoneAlertsAndKeepsTheEdits)
{
    RemindListTController* list = openList();
    ASSERT_TRUE(list);
    addThroughWindow(QStringLiteral("复诊"));
    window->layoutTreeIfNeeded();
    uitest::tapRow(list->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* detail = top<RemindDetailTController>();
    ASSERT_TRUE(detail);
    const QString id = detail->remindId();

    // Deleted elsewhere (another device of the user) while the detail is open.
    bool deleted = false;
    OLError error;
    // Deletes through the manager and not the list, so the open detail keeps an id that no longer
    // exists.
    manager()->AsyncDeleteRemind(id, OLAsyncCallback([&deleted](const OLAsyncResult& r) { deleted = r.successed(); }), &error);
    ASSERT_TRUE(oltest::waitUntil([&deleted] { return deleted; }, 15000));

    tapField(detail, RemindDetailTController::RowPerson);
    tapChoice(top<RmdSelPersonTController>(), 0);
    uitest::type(detail->txtContent(), QStringLiteral("带上病历"));
    tapBarButton(QStringLiteral("保存"));
    oltest::drainEvents();
    // Comparing the whole list also shows that there was exactly one alert. It is dismissed next
    // so that the second half starts from none.
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("这条提醒已经不在了，无法保存")});
    uitest::dismissAlerts();
    EXPECT_EQ(top<RemindDetailTController>(), detail) << "the screen stays";
    EXPECT_EQ(detail->lbpersion()->text(), "父亲");
    EXPECT_EQ(detail->txtContent()->text(), "带上病历");

    // The detail a notification opens for a reminder that is not there: the same.
    uitest::tapBack(detail);
    delegate->showRemind(list, QStringLiteral("no-such-reminder"));
    auto* gone = top<RemindDetailTController>();
    ASSERT_TRUE(gone);
    // An unknown id still opens a detail, in a mode of its own that can be edited like the others.
    // The save is what refuses it.
    EXPECT_EQ(gone->type(), RemindDetailTController::ModeNotFound);
    tapField(gone, RemindDetailTController::RowPerson);
    tapChoice(top<RmdSelPersonTController>(), 0);
    tapBarButton(QStringLiteral("保存"));
    oltest::drainEvents();
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("这条提醒已经不在了，无法保存")});
    uitest::dismissAlerts();
    EXPECT_EQ(top<RemindDetailTController>(), gone);
    EXPECT_EQ(gone->lbpersion()->text(), "父亲");
    EXPECT_TRUE(manager()->getRemindList().isEmpty()) << "nothing was added in its place";
}

// --- without the service

class RemindSettings : public contacttest::PagesWindow {
protected:
    // Keeps the reports in order with their setting number, so a test can check both what was
    // reported and how often. Cancels are ignored.
    struct Recorder : RemindDelegate {
        QList<QPair<int, QVariant>> finished;
        void settingFinished(int setting, const QVariant& value) override { finished.append({setting, value}); }
        void settingCanceled(int) override {}
    };
    template <class T>
    T* scene(const char* identifier)
    {
        auto* s = qobject_cast<T*>(UIStoryboard::storyboardWithName(QStringLiteral("Remind"))->instantiateViewControllerWithIdentifier(QLatin1String(identifier)));
        EXPECT_TRUE(s) << identifier;
        return s;
    }
    void show(UIViewController* s)
    {
        nav->pushViewController(s, false);
        window->layoutTreeIfNeeded();
    }
    // A row counts as checked when its cell says so and also carries its own check mark as the
    // accessory view. A row without a `RemindChoiceCell` counts as unchecked.
    static QList<bool> checks(UITableViewController* s)
    {
        QList<bool> out;
        for (NSInteger r = 0; r < s->tableView()->numberOfRowsInSection(0); ++r) {
            auto* cell = qobject_cast<RemindChoiceCell*>(s->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
            out << (cell && cell->isChecked() && cell->accessoryView() == cell->checkMark());
        }
        return out;
    }
    void tapRow(UITableViewController* s, int row)
    {
        uitest::tapRow(s->tableView(), NSIndexPath::indexPathForRow(row, 0));
        window->layoutTreeIfNeeded();
    }
    Recorder recorder;
};

// Texts are joined from the lowest bit up, each with a leading space: 10 is 2 + 8 and gives the
// second and fourth. 48 leaves just the text for 16, and -1, with all bits set, gives the five
// known ones.
TEST_F(RemindSettings, BitSetsReadAsTheirTextsInAscendingOrder)
{
    const struct {
        int bits;
        const char* ahead;
        const char* period;
    } cases[] = {
        {0, "", ""},
        {1, " 定时提醒", " 永不"},
        {4, " 提前12小时", " 每周"},
        {10, " 提前1小时 提前一天", " 每天 每月"},
        {31, " 定时提醒 提前1小时 提前12小时 提前一天 提前一周", " 永不 每天 每周 每月 每年"},
        {32 | 16, " 提前一周", " 每年"}, // bits above 16 add nothing
        {-1, " 定时提醒 提前1小时 提前12小时 提前一天 提前一周", " 永不 每天 每周 每月 每年"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemindDetailTController::convertAhead(c.bits), QString::fromUtf8(c.ahead)) << c.bits;
        EXPECT_EQ(RemindDetailTController::convertPeriod(c.bits), QString::fromUtf8(c.period)) << c.bits;
    }
}

// Row n stands for bit 1 << n: a lead time of 10 checks rows 1 and 3, and a period of 4 checks row
// 2. A period of 3 has two bits and matches no row, as does a person who is not in the list.
TEST_F(RemindSettings, CheckMarksFollowTheValueEachScreenOpensWith)
{
    const struct {
        const char* scene;
        const char* property;
        QVariant value;
        QList<bool> checked;
    } cases[] = {
        {"RemindPerson", "person", QStringLiteral("母亲"), {false, true}},
        {"RemindPerson", "person", QStringLiteral("外婆"), {false, false}},
        {"RemindAhead", "ahead", 10, {false, true, false, true, false}},
        {"RemindPeriod", "period", 4, {false, false, true, false, false}},
        {"RemindPeriod", "period", 3, {false, false, false, false, false}}, // no single choice
    };
    for (const auto& c : cases) {
        auto* s = scene<UITableViewController>(c.scene);
        ASSERT_TRUE(s);
        // Set by property name so one loop serves three screen classes, and before the push, so
        // the rows are first drawn with this value.
        s->setProperty(c.property, c.value);
        show(s);
        EXPECT_EQ(checks(s), c.checked) << c.scene << " " << c.value.toString().toStdString();
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(RemindSettings, TheLeadTimeKeepsOneChoiceAndReportsOnlyOnConfirm)
{
    auto* ahead = scene<RmdSelAheadTController>("RemindAhead");
    ASSERT_TRUE(ahead);
    ahead->setAhead(1);
    ahead->setDelegate(&recorder);
    show(ahead);
    // Row 0 is the one bit set, and turning it off would leave 0, a reminder with no alert time.
    // The tap is therefore refused.
    tapRow(ahead, 0);
    EXPECT_EQ(ahead->ahead(), 1) << "the last choice stays";
    EXPECT_EQ(checks(ahead), (QList<bool>{true, false, false, false, false}));
    tapRow(ahead, 2);
    // 1 | 4 = 5: a second choice is added and the first is kept.
    EXPECT_EQ(ahead->ahead(), 5);
    EXPECT_EQ(checks(ahead), (QList<bool>{true, false, true, false, false}));
    EXPECT_TRUE(recorder.finished.isEmpty()) << "nothing before the confirm";
    UIButton* ok = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("确定"));
    ASSERT_TRUE(ok);
    uitest::tap(ok);
    ASSERT_EQ(recorder.finished.size(), 1);
    EXPECT_EQ(recorder.finished[0].first, RemindDelegate::SettingAhead);
    EXPECT_EQ(recorder.finished[0].second.toInt(), 5);
    EXPECT_NE(nav->topViewController(), ahead);

    // The title: an empty field stays; a blank is reported.
    auto* title = scene<RmdInputTitleTController>("RemindTitle");
    ASSERT_TRUE(title);
    title->setDelegate(&recorder);
    show(title);
    title->txtTitle()->setText(QString());
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("确定"));
    EXPECT_EQ(nav->topViewController(), title);
    // A single space is not empty, so it is accepted and reported untrimmed.
    uitest::type(title->txtTitle(), QStringLiteral(" "));
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("确定"));
    // The count goes from 1 to 2, which also proves that the confirm on the empty field reported
    // nothing.
    ASSERT_EQ(recorder.finished.size(), 2);
    EXPECT_EQ(recorder.finished[1].first, RemindDelegate::SettingTitle);
    EXPECT_EQ(recorder.finished[1].second.toString(), " ");
}

// With 45.600 seconds, the 600 milliseconds are dropped and the 45 seconds stay. The label shows
// minutes only, so the stored value has to be checked as well.
TEST_F(RemindSettings, ATimeReportedToTheDetailIsKeptInWholeSeconds)
{
    auto* detail = scene<RemindDetailTController>("RemindDetail");
    ASSERT_TRUE(detail);
    show(detail);
    const QDateTime t(QDate(2026, 5, 1), QTime(8, 30, 45, 600), QTimeZone::systemTimeZone());
    detail->settingFinished(RemindDelegate::SettingTime, t);
    EXPECT_EQ(detail->remind().remindTime, t.toMSecsSinceEpoch() - 600);
    EXPECT_EQ(detail->lbfireTime()->text(), "2026-05-01 08:30");
}

} // namespace
