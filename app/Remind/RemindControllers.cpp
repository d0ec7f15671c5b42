/*
 * Runs the screens for listing, viewing, adding and changing family reminders. The list opens the
 * detail with a mode and, for an existing reminder, its id; the detail reads both when its view
 * loads, so they must be set before it is pushed. The detail edits its own copy of the record,
 * opens a setting screen for each field and takes the chosen value back through settingFinished.
 * Saving hands the copy to the shared reminder manager, whose change event makes the list read its
 * reminders again.
 */
#include "RemindControllers.h"

#include "Base/OLFactory.h"
#include "Contact/FamilyReminderViewController.h"
#include "Manager/OLRemindManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "RemindStyle.h"
#include "ui/RemindCells.h"

#include <QDateTime>

using namespace RemindStyle;

namespace {

// May be null; each caller here checks the result before using it.
OLRemindManagerDelegate* reminders() { return OLFactory::GetInstance()->remindManager(); }

// Takes the storyboard from the app delegate, or loads it by name when there is no delegate. The
// result is null without a storyboard, and callers cast it to the class they expect.
UIViewController* remindScene(const QString& identifier)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    const UIStoryboardPtr story = app ? app->remindStory() : UIStoryboard::storyboardWithName(QStringLiteral("Remind"));
    return story ? story->instantiateViewControllerWithIdentifier(identifier) : nullptr;
}

// Takes over TO: without a navigation controller to push it on, TO is deleted. Callers therefore
// finish setting it up first and do not touch it afterwards.
void push(UIViewController* from, UIViewController* to)
{
    if (from && to && from->navigationController())
        from->navigationController()->pushViewController(to, true);
    else
        delete to;
}

void pop(UIViewController* vc)
{
    if (vc && vc->navigationController())
        vc->navigationController()->popViewControllerAnimated(true);
}

// The texts of BITS from TEXTS, bit 1 first, each with its leading blank.
QString bitsText(int bits, const char* const (&texts)[5])
{
    // Bits 5 (1 and 4) with the ahead texts give " 定时提醒 提前12小时". Zero gives an empty string, and
    // bits above the fifth are ignored.
    QString out;
    for (int i = 0; i < 5; ++i)
        if (bits & (1 << i))
            out += QLatin1Char(' ') + QString::fromUtf8(texts[i]);
    return out;
}

// Entry i is the text of the bit 1 << i, so the order of both tables is fixed by the stored bits.
// The setting screens keep their own row texts, so a change of wording has to be made there as
// well.
constexpr const char* kAheadTexts[5] = {"定时提醒", "提前1小时", "提前12小时", "提前一天", "提前一周"};
constexpr const char* kPeriodTexts[5] = {"永不", "每天", "每周", "每月", "每年"};
constexpr const char* kGoneMessage = "这条提醒已经不在了，无法保存";

} // namespace

// --- the list

RemindListTController::RemindListTController() : BaseTableViewController(UITableViewStyleGrouped) {}

// The manager is shared and not owned by the list, so the attachment made in viewDidLoad is taken
// back here.
RemindListTController::~RemindListTController()
{
    if (OLRemindManagerDelegate* m = reminders())
        m->eventRemindChanged().detachEvent(this);
}

void RemindListTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("亲情提醒"));
    initBackButton(this);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(UIBarButtonSystemItemAdd, this, [this](UIBarButtonItem*) { btnAddRemind(); }));
    view()->setBackgroundColor(pageBackground());
    // Has to exist before the first RefreshData, which uses it without a check.
    m_empty = new RemindEmptyView(CGRect(0, 0, view()->bounds().width(), kEmptyHeight));
    tableView()->setTableFooterView(new UIView(CGRectZero));
    // Shows what the manager already holds, so the screen does not wait for the fetch started
    // below.
    RefreshData();
    if (OLRemindManagerDelegate* m = reminders()) {
        // Attached before the fetch is started, so that a change it announces is not missed; the
        // fetch itself gets an empty callback.
        m->eventRemindChanged().attachEvent(this, &RemindListTController::onRemindListChanged);
        m->AsyncGetRemindList(OLAsyncCallback(), nullptr);
    }
}

// Replaces the list before the table reloads, because the cells read from m_remindList. Without a
// manager the list is empty and the empty view shows.
void RemindListTController::RefreshData()
{
    m_remindList = reminders() ? reminders()->getRemindList() : OLRemindList();
    m_noData = m_remindList.isEmpty();
    m_empty->setHidden(!m_noData);
    // Hiding the view alone would keep its space at the top of the table, so its height goes to 0
    // too.
    m_empty->setFrame(CGRect(0, 0, tableView()->bounds().width(), m_noData ? kEmptyHeight : 0));
    tableView()->setTableHeaderView(m_empty); // set again so that the new height applies
    tableView()->reloadData();
}

// A notification without a result, or with a failed one, leaves the shown list as it is.
void RemindListTController::onRemindListChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        RefreshData();
}

void RemindListTController::btnAddRemind()
{
    auto* detail = qobject_cast<RemindDetailTController*>(remindScene(QStringLiteral("RemindDetail")));
    if (!detail)
        return;
    detail->setType(RemindDetailTController::ModeNew);
    push(this, detail);
}

// Reached as the manager's callback and also directly when a delete is refused at once. Either way
// it ends the waiting display started with the delete; the list is read again only after a
// success.
void RemindListTController::CBDeleteRemind(const OLAsyncResult& result)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
    if (result.successed())
        RefreshData();
}

UITableViewCell* RemindListTController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("Cell");
    auto* cell = qobject_cast<RemindListCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new RemindListCell(id);
    // Each reminder has a section of its own, so the section is the index into the list. value()
    // gives a null pointer for an index out of range, which leaves the cell blank.
    const OLRemindPtr r = m_remindList.value(indexPath.section());
    // Both texts are set on each pass, blank ones included, because a reused cell still holds
    // those of another reminder.
    cell->lbPerson()->setText(r ? r->person : QString());
    cell->lbTitle()->setText(r ? r->title : QString());
    return cell;
}

CGFloat RemindListTController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kListRowHeight; }
CGFloat RemindListTController::tableViewHeightForHeaderInSection(UITableView*, NSInteger) { return kSectionGap; }

void RemindListTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const OLRemindPtr r = m_remindList.value(indexPath.section());
    // A section without a reminder creates no scene, so such a tap only clears the selection.
    auto* detail = r ? qobject_cast<RemindDetailTController*>(remindScene(QStringLiteral("RemindDetail"))) : nullptr;
    if (!detail)
        return;
    detail->setType(RemindDetailTController::ModeEdit);
    detail->setRemindId(r->Id);
    push(this, detail);
}

void RemindListTController::tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    const OLRemindPtr r = m_remindList.value(indexPath.section());
    if (style != UITableViewCellEditingStyleDelete || !r || !reminders())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(this, QString());
    // The manager can report a failure through this error right away; it is then passed through
    // the same callback so that the waiting display goes away.
    OLError error;
    reminders()->AsyncDeleteRemind(r->Id, OLAsyncCallback(this, &RemindListTController::CBDeleteRemind), &error);
    if (error)
        CBDeleteRemind(OLAsyncResult::failure(error));
}

// --- the detail

RemindDetailTController::RemindDetailTController() : BaseTableViewController(UITableViewStyleGrouped) {}

// Builds the static rows first and fills them last, since showInfo finds the labels through the
// rows. Type and id are read only here, so setting them later does not load another reminder.
void RemindDetailTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("提醒详情"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    auto* save = new UIBarButtonItem(QStringLiteral("保存"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnAddOrEdit(); });
    navigationItem()->setRightBarButtonItem(save);
    m_btnSave = save;

    m_txtContent = new UITextView(CGRect(0, 0, 0, kRemarkHeight));
    m_txtContent->setFont(rowFont());
    auto* remark = new RemindInputCell(m_txtContent);
    remark->setFrame(CGRect(0, 0, view()->bounds().width(), kRemarkHeight));
    // The tag given to each field row is what field() and the tap handler go by, so a row can move
    // to another place without a change in either.
    setStaticSections({
        {QString(), QString(), {new RemindFieldCell(QStringLiteral("提醒谁"), RowPerson), new RemindFieldCell(QStringLiteral("提醒事项"), RowTitle)}},
        {QString(), QString(),
         {new RemindFieldCell(QStringLiteral("提醒时间"), RowTime), new RemindFieldCell(QStringLiteral("提前提醒"), RowAhead),
          new RemindFieldCell(QStringLiteral("重复"), RowPeriod)}},
        {QStringLiteral("备注"), QString(), {remark}},
    });

    const OLRemindPtr found = m_type == ModeEdit && reminders() ? reminders()->findRemind(m_remindId) : nullptr;
    if (found) {
        // A copy of the record: edits stay in this screen until they are saved, and going back
        // drops them.
        m_remind = *found;
    } else {
        // An id that is no longer known still opens the screen, with the same defaults as a new
        // reminder, but in this mode btnAddOrEdit refuses to save.
        if (m_type == ModeEdit)
            m_type = ModeNotFound;
        m_remind = OLRemind();
        m_remind.person = QStringLiteral("母亲");
        m_remind.title = QStringLiteral("日常沟通");
        // Milliseconds since the epoch, the unit fireTimeText and the date picker call convert
        // from.
        m_remind.remindTime = QDateTime::currentMSecsSinceEpoch();
        m_remind.remindTypes = OLRemindAtTime;
        m_remind.remindPeriod = OLRemindOnce;
    }
    showInfo(m_remind);
}

// Null when no row with this tag exists; the label getters below pass that null on.
RemindFieldCell* RemindDetailTController::field(Row row) const { return qobject_cast<RemindFieldCell*>(cellWithTag(row)); }
UILabel* RemindDetailTController::lbpersion() const { return field(RowPerson) ? field(RowPerson)->lbValue() : nullptr; }
UILabel* RemindDetailTController::lbtitle() const { return field(RowTitle) ? field(RowTitle)->lbValue() : nullptr; }
UILabel* RemindDetailTController::lbfireTime() const { return field(RowTime) ? field(RowTime)->lbValue() : nullptr; }
UILabel* RemindDetailTController::lbahead() const { return field(RowAhead) ? field(RowAhead)->lbValue() : nullptr; }
UILabel* RemindDetailTController::lbperiod() const { return field(RowPeriod) ? field(RowPeriod)->lbValue() : nullptr; }

// Shows local time down to the minute and drops the rest: 90000 ms reads "1970-01-01 00:01" where
// local time is UTC.
QString RemindDetailTController::fireTimeText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The person label stands for all of the rows: if it is missing they are not built yet and nothing
// is written. The remark field is overwritten from REMIND, so callers must first copy typed text
// into the record.
void RemindDetailTController::showInfo(const OLRemind& remind)
{
    if (!lbpersion())
        return;
    lbpersion()->setText(remind.person);
    lbtitle()->setText(remind.title);
    lbahead()->setText(convertAhead(remind.remindTypes));
    lbperiod()->setText(convertPeriod(remind.remindPeriod));
    lbfireTime()->setText(fireTimeText(remind.remindTime));
    m_txtContent->setText(remind.content);
    tableView()->reloadData();
}

QString RemindDetailTController::convertAhead(int bits) { return bitsText(bits, kAheadTexts); }
QString RemindDetailTController::convertPeriod(int bits) { return bitsText(bits, kPeriodTexts); }

void RemindDetailTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
    m_txtContent->resignFirstResponder();
    m_remind.content = m_txtContent->text(); // the remark typed so far stays when the fields are shown again
    UITableViewCell* cell = staticCellAt(indexPath);
    // A setting screen with the detail as its delegate and the working copy's value.
    const auto openSetting = [this](const char* scene, const char* property, const QVariant& value) {
        // The choice screens and the title input have different base classes, so each is tried in
        // turn for its delegate. A missing scene or one of another class is not opened.
        UIViewController* s = remindScene(QLatin1String(scene));
        if (auto* choice = qobject_cast<RemindChoiceTController*>(s))
            choice->setDelegate(this);
        else if (auto* input = qobject_cast<RmdInputTitleTController*>(s))
            input->setDelegate(this);
        else
            return;
        // Set before the push because a screen may read its value while loading, as the title
        // input does. The name must match a property declared by that screen: Qt accepts an
        // unknown name without an error and merely stores a dynamic property.
        s->setProperty(property, value);
        push(this, s);
    };
    // A path without a cell counts as tag 0.
    switch (cell ? cell->tag() : 0) {
    case RowPerson: openSetting("RemindPerson", "person", m_remind.person); break;
    case RowTitle: openSetting("RemindTitle", "remindTitle", m_remind.title); break;
    case RowTime: {
        // Becomes null when the detail is destroyed, so a date chosen after that is dropped
        // instead of reaching a dead object.
        QPointer<RemindDetailTController> self(this);
        push(this, DatePickerViewController::datePickerControllerWithTitle(
                       QStringLiteral("提醒时间"), QStringLiteral("时间选择"), QDateTime::fromMSecsSinceEpoch(m_remind.remindTime),
                       [self](const QDateTime& chosen) {
                           if (!self)
                               return;
                           self->m_remind.remindTime = chosen.toMSecsSinceEpoch();
                           // The remark was copied into m_remind at the tap, so writing the record
                           // back to the fields keeps it.
                           self->showInfo(self->m_remind);
                       }));
        break;
    }
    case RowAhead: openSetting("RemindAhead", "ahead", m_remind.remindTypes); break;
    case RowPeriod: openSetting("RemindPeriod", "period", m_remind.remindPeriod); break;
    default:
        break;
    }
}

// Writes one value into the working copy; nothing reaches the manager before saving. An unknown
// setting returns early and leaves both copy and fields alone.
void RemindDetailTController::settingFinished(int setting, const QVariant& value)
{
    switch (setting) {
    case SettingPerson: m_remind.person = value.toString(); break;
    case SettingAhead: m_remind.remindTypes = value.toInt(); break;
    case SettingPeriod: m_remind.remindPeriod = value.toInt(); break;
    case SettingTitle: m_remind.title = value.toString(); break;
    // Cuts the time to whole seconds: 61500 ms becomes 61000.
    case SettingTime: m_remind.remindTime = value.toDateTime().toSecsSinceEpoch() * 1000; break;
    default: return;
    }
    // Reads the remark back first, because showInfo would otherwise replace typed text with the
    // older copy.
    m_remind.content = m_txtContent->text();
    showInfo(m_remind);
}

void RemindDetailTController::alertGone()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, QString::fromUtf8(kGoneMessage));
}

void RemindDetailTController::btnAddOrEdit()
{
    OLRemindManagerDelegate* m = reminders();
    // A reminder deleted since the screen opened (or never found) cannot be saved: say so and keep the edits.
    if (m_type == ModeNotFound || (m_type == ModeEdit && (!m || !m->findRemind(m_remindId)))) {
        alertGone();
        return;
    }
    // Only a new reminder gets here without a manager; an edit has already been turned back above.
    if (!m)
        return;
    // Stays disabled until CBRemindAdd runs, so a second tap cannot send the same reminder twice.
    if (m_btnSave)
        m_btnSave->setEnabled(false);
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(this, QString());
    m_remind.content = m_txtContent->text();
    OLError error;
    const OLAsyncCallback cb(this, &RemindDetailTController::CBRemindAdd);
    if (m_type == ModeEdit)
        m->AsyncUpdateRemind(m_remind, cb, &error);
    else
        m->AsyncAddRemind(m_remind, cb, &error);
    // A failure reported at once takes the same way as a late one, which enables the button again
    // and ends the waiting display.
    if (error)
        CBRemindAdd(OLAsyncResult::failure(error));
}

// The button and the waiting display are restored for both outcomes. Success closes the screen; a
// failure keeps it open with the edits so that the user can try again.
void RemindDetailTController::CBRemindAdd(const OLAsyncResult& result)
{
    if (m_btnSave)
        m_btnSave->setEnabled(true);
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
    if (result.successed())
        pop(this);
    else
        handleLoginError(result.error());
}

// Despite its name it is not tied to logging in: it shows the description of whichever error the
// save returned.
void RemindDetailTController::handleLoginError(const OLError& error)
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(this, error.getDescription());
}

// --- the setting screens

void RemindChoiceTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    tableView()->setTableFooterView(new UIView(CGRectZero));
}

UITableViewCell* RemindChoiceTController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    const QString id = QStringLiteral("Cell");
    auto* cell = qobject_cast<RemindChoiceCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new RemindChoiceCell(id);
    cell->lbText()->setText(m_itemtexts.value(indexPath.row()));
    // Asked afresh for each cell, so reloading the table is enough to show a changed choice.
    cell->setChecked(isChosen(int(indexPath.row())));
    return cell;
}

CGFloat RemindChoiceTController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRowHeight; }

// Reports before closing, so the detail already shows the new value when it comes back into view.
// Without a delegate the screen just closes.
void RemindChoiceTController::finish(int setting, const QVariant& value)
{
    if (m_delegate)
        m_delegate->settingFinished(setting, value);
    pop(this);
}

RmdSelPersonTController::RmdSelPersonTController()
{
    setTitle(QStringLiteral("提醒谁"));
    // These texts are also the values: the chosen one is stored as the reminder's person.
    m_itemtexts = {QStringLiteral("父亲"), QStringLiteral("母亲")};
}

void RmdSelPersonTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    finish(RemindDelegate::SettingPerson, m_itemtexts.value(indexPath.row()));
}

RmdSelAheadTController::RmdSelAheadTController()
{
    setTitle(QStringLiteral("提前提醒"));
    m_itemtexts = {QStringLiteral("准时提醒"), QStringLiteral("提前1小时"), QStringLiteral("提前12小时"), QStringLiteral("提前一天"),
                   QStringLiteral("提前一周")};
    // Runs parallel to m_itemtexts: row i shows text i and stands for bit i, so an entry is added
    // or moved in both lists together.
    m_itemdatas = {OLRemindAtTime, OLRemindHourEarly, OLRemindHalfDayEarly, OLRemindDayEarly, OLRemindWeekEarly};
}

void RmdSelAheadTController::viewDidLoad()
{
    RemindChoiceTController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(QStringLiteral("确定"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnOkclicked(); }));
}

void RmdSelAheadTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const int bit = m_itemdatas.value(indexPath.row());
    // Flips one bit and leaves the others. With 1 chosen, tapping the row of bit 2 gives 3, and
    // tapping the row of bit 1 then gives 2. Tapping bit 2 again would give 0, so the line below
    // puts it back.
    m_ahead ^= bit;
    if (m_ahead == 0)
        m_ahead = bit; // at least one choice stays
    tableView->reloadData();
}

// The choices add up in m_ahead and reach the detail only here; leaving by the back button drops
// them.
void RmdSelAheadTController::btnOkclicked() { finish(RemindDelegate::SettingAhead, m_ahead); }

RmdSelPeriodTController::RmdSelPeriodTController()
{
    setTitle(QStringLiteral("重复"));
    m_itemtexts = {QStringLiteral("永不"), QStringLiteral("每天"), QStringLiteral("每周"), QStringLiteral("每月"), QStringLiteral("每年")};
    // Paired with the texts by row, as in the ahead screen.
    m_itemdatas = {OLRemindOnce, OLRemindDaily, OLRemindWeekly, OLRemindMonthly, OLRemindYearly};
}

// Only one period can be chosen, so the tap itself reports the value and closes the screen, with
// no confirm button.
void RmdSelPeriodTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    finish(RemindDelegate::SettingPeriod, m_itemdatas.value(indexPath.row()));
}

void RmdInputTitleTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("提醒事项"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(QStringLiteral("确定"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnOkclick(); }));
    m_txtTitle = new UITextField(CGRect(0, 0, 0, kFieldHeight));
    m_txtTitle->setFont(rowFont());
    m_txtTitle->setPlaceholder(QStringLiteral("输入提醒事项"));
    // Read once while loading, so the title has to be set before the view loads.
    m_txtTitle->setText(m_title);
    auto* row = new RemindInputCell(m_txtTitle);
    setStaticSections({{QString(), QString(), {row}}});
}

// An empty title is not accepted: the screen stays open and the old title is kept. Blanks are not
// trimmed, so a title of spaces alone passes.
void RmdInputTitleTController::btnOkclick()
{
    const QString text = m_txtTitle->text();
    if (text.isEmpty())
        return;
    if (m_delegate)
        m_delegate->settingFinished(RemindDelegate::SettingTitle, text);
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
