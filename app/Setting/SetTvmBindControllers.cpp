/*
 * Lists the televisions bound to the account, removes them and binds new ones, on three screens
 * that follow each other on the navigation stack. The list works on a filtered copy of the buddy
 * manager's data, which RefreshData rebuilds at load, after a successful update event and after a
 * failed deletion. The second screen offers typing or scanning; as the scanner's delegate it turns
 * a code into an account and hands that to the form. Deleting and binding are asynchronous, and a
 * request that cannot start goes to the same callback as one that fails later. After a binding the
 * form finds its way back by its position on the stack.
 */
#include "SetTvmBindControllers.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Login/OLInputFilters.h"
#include "Login/RegisterCommon.h"
#include "Manager/OLBuddyManager.h"
#include "Setting/SettingStyle.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLLibUtils.h"

namespace {

const char* const kCell = "Cell";
constexpr CGFloat kEmptyHeader = SettingStyle::kBindEmptyHeader;
constexpr int kLabelTag = 1;
// Any character is accepted; only the length is limited, to kFieldLimit, for the account and the
// password alike.
constexpr OLInputFilter kTvFieldFilter{OLInputFilter::Any, SetTvmBindTVViewController::kFieldLimit};

// Null as long as there is no factory or no manager, so each caller checks the result before using
// it.
OLBuddyManager* buddies() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr; }

UIStoryboardPtr settingTVM() { return UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM")); }

// A plain cell with its text label tagged 1.
UITableViewCell* labelCell(UITableView* table)
{
    // The cell may be a recycled one that still carries the text and accessory of another row, so
    // callers have to set both each time, even when there is no accessory to show.
    UITableViewCell* cell = table->dequeueReusableCellWithIdentifier(QString::fromLatin1(kCell));
    if (!cell)
        cell = new UITableViewCell(UITableViewCellStyleDefault, QString::fromLatin1(kCell));
    cell->textLabel()->setTag(kLabelTag);
    cell->textLabel()->setFont(OLType::font(OLType::kBody));
    cell->textLabel()->setTextColor(OLPalette::textPrimary());
    return cell;
}

} // namespace

// --- the list

SetTvmBindListController::SetTvmBindListController() : BaseTableViewController(UITableViewStyleGrouped) {}

// Takes the list out of the notification center, which would otherwise keep an observer that no
// longer exists.
SetTvmBindListController::~SetTvmBindListController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void SetTvmBindListController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("绑定电视"));
    initBackButton(this);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(UIBarButtonSystemItemAdd, this, [this](UIBarButtonItem*) { addTV(); }));
    // The width of 320 is provisional; RefreshData sets the header to the table's real width.
    m_header = new UIView(CGRect(0, 0, 320, kEmptyHeader));
    auto* tip = new UILabel(CGRect(OLSpacing::kMargin, 60, 320 - 2 * OLSpacing::kMargin, 100));
    tip->setText(QStringLiteral("还没有绑定电视账号\n绑定后，亲人在电视上也能和您视频通话"));
    tip->setNumberOfLines(0);
    tip->setTextAlignment(NSTextAlignmentCenter);
    tip->setFont(OLType::font(OLType::kBody));
    tip->setTextColor(OLPalette::textSecondary());
    // Lets the text follow the header: when that grows from 320 to 375 points, the label gains the
    // same 55 and keeps its margins.
    tip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_header->addSubview(tip);
    m_noData = true;
    RefreshData();
    // Attached after the header exists, because the handler runs RefreshData, which uses m_header
    // unchecked.
    if (OLBuddyManager* m = buddies())
        m->eventBuddyListUpdate().attachEvent(this, &SetTvmBindListController::OnEventBuddyLsChanged);
}

void SetTvmBindListController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1027绑定电视账号页面"));
}

void SetTvmBindListController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1027绑定电视账号页面"));
}

void SetTvmBindListController::RefreshData()
{
    // Keeps the manager's order and leaves out null entries and buddies that are not televisions.
    // Without a manager the list ends up empty and the help row appears.
    m_buddyList.clear();
    if (OLBuddyManager* m = buddies())
        for (const OLBuddyPtr& b : m->buddyList())
            if (b && b->isTV())
                m_buddyList.append(b);
    // The row count, the cell contents, editing and selection all go by this flag, so it is set
    // together with the list and before the table reloads. Three buddies with one television among
    // them give one row and false; three without any give the help row and true.
    m_noData = m_buddyList.isEmpty();
    // The header shows only while the list is empty; set again so that its height applies.
    m_header->setHidden(!m_noData);
    m_header->setFrame(CGRect(0, 0, tableView()->bounds().width(), m_noData ? kEmptyHeader : 0));
    tableView()->setTableHeaderView(m_header);
    tableView()->reloadData();
}

// After a failed update the list on screen stays as it is.
void SetTvmBindListController::OnEventBuddyLsChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        RefreshData();
}

NSInteger SetTvmBindListController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    // An empty list still has one row, the one that explains how to bind a television.
    return m_noData ? 1 : m_buddyList.size();
}

UITableViewCell* SetTvmBindListController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = labelCell(tableView);
    if (m_noData) {
        cell->textLabel()->setText(QStringLiteral("如何绑定电视账号"));
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    } else {
        // The row number is the index into m_buddyList, which is valid because the row count is
        // that list's size whenever m_noData is false.
        const OLBuddyPtr& tv = m_buddyList.at(indexPath.row());
        // Passing both values in one call fills the two places in a single pass, so a name that
        // itself contains "%1" is shown unchanged.
        cell->textLabel()->setText(QStringLiteral("电视账号:%1(%2)").arg(tv->friendId(), tv->name()));
        // Removes the arrow that a cell recycled from the help row would still show.
        cell->setAccessoryType(UITableViewCellAccessoryNone);
    }
    return cell;
}

CGFloat SetTvmBindListController::tableViewHeightForHeaderInSection(UITableView*, NSInteger) { return m_noData ? 15 : 20; }

void SetTvmBindListController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Only the help row leads anywhere; a tap on a television just clears the selection.
    if (m_noData && indexPath.row() == 0 && navigationController())
        if (UIStoryboardPtr board = settingTVM())
            navigationController()->pushViewController(board->instantiateViewControllerWithIdentifier(QStringLiteral("BindTVIntroduce")), true);
}

// The help row stands for no buddy, so it cannot be swiped away.
bool SetTvmBindListController::tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) { return !m_noData; }

void SetTvmBindListController::tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style,
                                                           const NSIndexPath& indexPath)
{
    if (style != UITableViewCellEditingStyleDelete || m_noData || indexPath.row() >= m_buddyList.size())
        return;
    // The local copy shrinks before the server has answered. m_noData is left alone, so with the
    // only television gone the list counts 0 rows, not the 1 of the help row, until RefreshData
    // runs again. The returned pointer keeps the buddy usable for the request.
    const OLBuddyPtr tv = m_buddyList.takeAt(indexPath.row());
    deleteBuddy(tv);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimationFade);
}

void SetTvmBindListController::deleteBuddy(const OLBuddyPtr& buddy)
{
    OLError error;
    OLBuddyManager* m = buddies();
    // The manager fills in the error when it refuses the request; with no manager at all the
    // callback gets a default one.
    if (!m || !m->asyncDeleteBuddy(buddy->friendId(), OLAsyncCallback(this, &SetTvmBindListController::CBDeleteBuddy), &error))
        CBDeleteBuddy(OLAsyncResult::failure(error));
}

void SetTvmBindListController::CBDeleteBuddy(const OLAsyncResult& result)
{
    // On success the buddy manager's update refills the list (the help row returns after the last television).
    if (result.successed())
        return;
    OLBindShowAlert(this, QStringLiteral("删除失败:%1").arg(result.error().getDescription()));
    // Brings back the television that was taken out of m_buddyList before the answer came, since
    // the manager's list still decides what is shown.
    RefreshData();
}

void SetTvmBindListController::addTV()
{
    OLAnalyticsEvent(QStringLiteral("E1166"));
    if (UIStoryboardPtr board = settingTVM(); board && navigationController())
        navigationController()->pushViewController(board->instantiateViewControllerWithIdentifier(QStringLiteral("BindTV")), true);
}

// --- the ways of binding

SetTvmBindTypesController::SetTvmBindTypesController() : BaseTableViewController(UITableViewStyleGrouped) {}

void SetTvmBindTypesController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("绑定电视"));
    initBackButton(this);
}

UITableViewCell* SetTvmBindTypesController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = labelCell(tableView);
    // Row 0 is typing and any other row is scanning; the tap handler uses the same rule, so a new
    // row needs a change in both.
    const bool typed = indexPath.row() == 0;
    cell->setTag(typed ? kTagTyped : kTagScanned);
    cell->textLabel()->setText(typed ? QStringLiteral("输入电视账号和密码") : QStringLiteral("扫描电视上的二维码"));
    cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    return cell;
}

void SetTvmBindTypesController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row() == 0) {
        OLAnalyticsEvent(QStringLiteral("E1167"));
        openForm(QString());
    } else {
        OLAnalyticsEvent(QStringLiteral("E1168"));
        openScanner();
    }
}

void SetTvmBindTypesController::openScanner()
{
    UIStoryboardPtr board = settingTVM();
    auto* scanner = board ? qobject_cast<QRCodeTvmVController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("QRCodeViewController")))
                          : nullptr;
    if (!scanner || !navigationController())
        return;
    // Set before the scanner is shown, so that its result reaches QRCodeParsered.
    scanner->setDelegate(this);
    navigationController()->pushViewController(scanner, true);
}

// An empty PRESETACCOUNT means the user types everything; a scanned one fills the first field.
void SetTvmBindTypesController::openForm(const QString& presetAccount)
{
    if (!navigationController())
        return;
    auto* form = new SetTvmBindTVViewController;
    // Has to come before the push, as the form reads the preset when its view loads.
    form->setPresetAccount(presetAccount);
    navigationController()->pushViewController(form, true);
}

// The flag from the scanner is not used; what counts is whether the code yields a television
// account, and an empty one means it does not.
void SetTvmBindTypesController::QRCodeParsered(bool, const QString& code)
{
    const QString account = OLLibUtils::televisionCodeAccount(code);
    if (account.isEmpty()) {
        // The scanner comes back under the alert, so that another code can be held up.
        openScanner();
        OLBindShowAlert(this, QStringLiteral("该二维码不能被托维玛识别"));
        return;
    }
    openForm(account);
}

// --- the form

void SetTvmBindTVViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("输入电视账号"));
    OLBindBackItem(this, [this] { btnBackPressed(); });
    UIView* root = view();
    root->setBackgroundColor(BindStyle::background());
    const CGFloat w = OLBindContentWidth(this);
    // The position runs downwards from 24: each field adds its height and a gap, and the button
    // gets a double gap, which puts it at 24 + 2 * kFieldHeight + 3 * kRowGap.
    CGFloat y = 24;
    m_txtName = OLBindField(root, CGRect(BindStyle::kMargin, y, w, BindStyle::kFieldHeight), QStringLiteral("电视账号"));
    y += BindStyle::kFieldHeight + BindStyle::kRowGap;
    m_txtPassword = OLBindField(root, CGRect(BindStyle::kMargin, y, w, BindStyle::kFieldHeight), QStringLiteral("电视密码"));
    m_txtPassword->setSecureTextEntry(true);
    y += BindStyle::kFieldHeight + 2 * BindStyle::kRowGap;
    m_btnOk = OLBindMainButton(root, CGRect(BindStyle::kMargin, y, w, BindStyle::kButtonHeight), QStringLiteral("绑定"));
    m_btnOk->addTarget(this, &SetTvmBindTVViewController::btnOkClick, UIControlEventTouchUpInside);
    // Being the delegate of both fields is what brings their edits to the length filter.
    m_txtName->setDelegate(this);
    m_txtPassword->setDelegate(this);
    root->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { viewClicked(); }));
    if (!m_presetAccount.isEmpty())
        m_txtName->setText(m_presetAccount);
}

// Runs at every appearance, so it checks that the scanned account is unchanged and the password
// still empty; once the user has edited either, the focus is left alone.
void SetTvmBindTVViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    // A scanned account needs only the password; the field can take the focus once it is on screen.
    if (!m_presetAccount.isEmpty() && m_txtName->text() == m_presetAccount && m_txtPassword->text().isEmpty())
        m_txtPassword->becomeFirstResponder();
}

void SetTvmBindTVViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1028输入账号页面"));
}

void SetTvmBindTVViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1028输入账号页面"));
}

// Gets the text before the edit along with the range and its replacement, so a refused edit leaves
// the field as it was.
bool SetTvmBindTVViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    return kTvFieldFilter.accepts(field->text(), range, text);
}

// Checks the account first and stops at the first empty field, so the user sees one alert at a
// time with the focus already on the field to fill.
void SetTvmBindTVViewController::btnOkClick()
{
    if (m_txtName->text().isEmpty()) {
        OLBindShowAlert(this, QStringLiteral("请输入账号"));
        m_txtName->becomeFirstResponder();
        return;
    }
    if (m_txtPassword->text().isEmpty()) {
        OLBindShowAlert(this, QStringLiteral("请输入密码"));
        m_txtPassword->becomeFirstResponder();
        return;
    }
    OLAnalyticsEvent(QStringLiteral("E1170"));
    viewClicked();
    // Shown before the request, because one that cannot start calls CBModifyPassword straight
    // away, and that hides it again.
    OLBindShowWaiting(this, QStringLiteral("绑定中"));
    OLError error;
    OLBuddyManager* m = buddies();
    if (!m || !m->asyncBindTV(m_txtName->text(), m_txtPassword->text(), OLAsyncCallback(this, &SetTvmBindTVViewController::CBModifyPassword), &error))
        CBModifyPassword(OLAsyncResult::failure(error));
}

// Receives the answer to the binding, whatever the name suggests. After a failure the form stays
// open with both fields filled, ready for another try.
void SetTvmBindTVViewController::CBModifyPassword(const OLAsyncResult& result)
{
    // Comes first so that both outcomes end the waiting display, and the alert does not appear
    // together with it.
    OLBindHideWaiting(this);
    if (!result.successed()) {
        OLBindShowAlert(this, QStringLiteral("绑定电视失败,原因:%1").arg(result.error().getDescription()));
        return;
    }
    // The message goes on the window because the form is about to leave the stack; the form's own
    // view serves only when it is in no window.
    UIView* window = view()->window() ? static_cast<UIView*>(view()->window()) : view();
    makeToast(window, QStringLiteral("电视绑定已成功"), 1.0, QStringLiteral("bottom"));
    // The 1,000 ms match the message's 1.0 second, so the screen changes as the message ends.
    UIClock::schedule(this, 1000, [this] { timeTicked(); });
}

// Asks both fields to give up the focus, which spares finding out which one has it.
void SetTvmBindTVViewController::viewClicked()
{
    m_txtName->resignFirstResponder();
    m_txtPassword->resignFirstResponder();
}

void SetTvmBindTVViewController::timeTicked()
{
    // Back to the screen two places below the form (the list, through the ways of binding), or to the root.
    UINavigationController* nav = navigationController();
    // The user may have left the form during that second; without a navigation controller there is
    // nothing to go back from.
    if (!nav)
        return;
    const QList<UIViewController*> stack = nav->viewControllers();
    const qsizetype at = stack.indexOf(this);
    // With home, list, ways of binding and form on the stack, the form is at 3 and the list at 1.
    // A form at 2 has the root two places below it, so the other branch lands there too, and it
    // also covers lower positions and a form that is not on the stack, where the subtraction would
    // give no valid index.
    if (at >= 3)
        nav->popToViewController(stack.at(at - 2), true);
    else
        nav->popToRootViewControllerAnimated(true);
}

// Goes back a single screen, unlike the return after a successful binding.
void SetTvmBindTVViewController::btnBackPressed()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
