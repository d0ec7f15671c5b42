/*
 * Builds a search bar, a search button and a table, and looks up one person by the typed text. The
 * button and the keyboard's search key both end in search(), which refuses some texts on the spot
 * and otherwise starts an asynchronous lookup under a waiting overlay. queryBuddyCallback() takes
 * the overlay down and either shows the failure or opens the found person's page.
 */
#include "AddMobileContactController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactAddCell.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"

using namespace ContactStyle;

namespace {
OrvaleFaceAppDelegate* app() { return OrvaleFaceAppDelegate::shared(); }
OLAccountManager* accounts() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr; }
} // namespace

void AddMobileContactController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    OLBIReportEvent(QStringLiteral("ADD_CONTACTER"), QStringLiteral("E075"));
    setTitle(QStringLiteral("手动添加"));
    // A view without a size yet is laid out as 320 by 480; the autoresizing masks then fit the
    // parts to later sizes.
    const CGFloat w = view()->bounds().width() > 0 ? view()->bounds().width() : 320;
    const CGFloat h = view()->bounds().height() > 0 ? view()->bounds().height() : 480;
    m_viewTop = new UIView(CGRect(0, 0, w, kAddSearchBarHeight));
    m_viewTop->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_viewTop->setBackgroundColor(searchBarBackground());
    view()->addSubview(m_viewTop);
    // Leaves room for the button and one margin; half of that margin falls between the two and
    // half to the right of the button.
    m_searchBar = new ContactSearchBar(CGRect(0, 0, w - kAddButtonWidth - kMargin, kAddSearchBarHeight));
    m_searchBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_searchBar->textField()->setPlaceholder(QStringLiteral("手机号/托维玛号"));
    m_searchBar->textField()->setKeyboardType(UIKeyboardTypeNumberPad);
    m_searchBar->setDelegate(this);
    m_viewTop->addSubview(m_searchBar);
    m_searchButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_searchButton->setFrame(CGRect(w - kAddButtonWidth - kMargin / 2, (kAddSearchBarHeight - kAddButtonHeight) / 2, kAddButtonWidth,
                                    kAddButtonHeight));
    m_searchButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_searchButton->setTitle(QStringLiteral("搜索"), UIControlStateNormal);
    m_searchButton->setTitleColor(addButtonTitle(), UIControlStateNormal);
    m_searchButton->titleLabel()->setFont(addButtonFont());
    // The caps of 7 at each edge keep their shape when the picture is stretched to the button's
    // size.
    m_searchButton->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_orange"))
                                           .resizableImageWithCapInsets(UIEdgeInsetsMake(7, 7, 7, 7)),
                                       UIControlStateNormal);
    m_searchButton->addTarget(this, &AddMobileContactController::searchMobile, UIControlEventTouchUpInside);
    m_viewTop->addSubview(m_searchButton);
    m_tableView = new UITableView(CGRect(0, kAddSearchBarHeight, w, h - kAddSearchBarHeight), UITableViewStylePlain);
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setRowHeight(kAddRowHeight);
    // An empty footer keeps the plain table from drawing separators for rows that do not exist.
    m_tableView->setTableFooterView(new UIView(CGRect(0, 0, w, 0)));
    view()->addSubview(m_tableView);
}

void AddMobileContactController::searchMobile()
{
    m_searchBar->resignFirstResponder();
    search(m_searchBar->text());
}

void AddMobileContactController::searchBarSearchButtonClicked(ContactSearchBar* bar)
{
    bar->resignFirstResponder();
    search(bar->text());
}

void AddMobileContactController::searchBarCancelButtonClicked(ContactSearchBar* bar) { bar->resignFirstResponder(); }

void AddMobileContactController::refuse(const QString& message)
{
    // Rows go before the alert comes up, so no earlier result stands behind the refusal.
    m_resultBuddies.clear();
    m_tableView->reloadData();
    if (OrvaleFaceAppDelegate* a = app())
        a->showAlert(this, message);
}

void AddMobileContactController::search(const QString& text)
{
    OLAccountManager* acc = accounts();
    const OLAccountPtr own = acc ? acc->account() : nullptr;
    // The test for empty text keeps an account without a mobile number from matching an empty
    // search.
    if (own && !text.isEmpty() && text == own->mobile()) {
        refuse(QStringLiteral("不能添加自己为联系人"));
        return;
    }
    // A contact's user id is refused here; their mobile number goes to the service and opens their page.
    OLBuddyManager* m = ContactInvite::buddies();
    // A hit from getBuddyInList() is not enough: it counts only when its friendId() is the typed
    // text, so a contact found by another key still goes on to the lookup.
    if (const OLBuddyPtr known = m && !text.isEmpty() ? m->getBuddyInList(text) : nullptr; known && known->friendId() == text) {
        refuse(QStringLiteral("%1(%2)已经是您的联系人了!").arg(known->mobile(), displayName(*known)));
        return;
    }
    OLError error;
    // A false return means the lookup did not start, and error holds the reason. The overlay is
    // put up only after a true return, because queryBuddyCallback() is what takes it down.
    if (!acc || !acc->asyncGetUserDetail(text, OLAsyncCallback(this, &AddMobileContactController::queryBuddyCallback), &error)) {
        if (OrvaleFaceAppDelegate* a = app())
            a->showAlert(this, error.getDescription());
        return;
    }
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QString());
}

QString AddMobileContactController::queryFailureText(const OLError& error)
{
    if (error.serverCode() == QLatin1String("ERROR_00001"))
        return QStringLiteral("该用户不存在");
    return error.getDescription();
}

void AddMobileContactController::queryBuddyCallback(const OLAsyncResult& result)
{
    OrvaleFaceAppDelegate* a = app();
    // Done before the outcome is looked at, so that neither a failure nor a missing record leaves
    // the overlay standing.
    if (a)
        a->hideWaiting(this);
    if (!result.successed()) {
        if (a)
            a->showAlert(this, queryFailureText(result.error()));
        return;
    }
    // A success that carries no record gives a null pointer here and opens nothing.
    if (const OLBuddyPtr found = result.result().value<OLBuddyPtr>(); found && a)
        a->showBuddyInfo(this, found->friendId());
}

UITableViewCell* AddMobileContactController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<ContactAddCell*>(tableView->dequeueReusableCellWithIdentifier(ContactAddCell::kReuseIdentifier));
    if (!cell)
        cell = new ContactAddCell;
    // Set on each pass, since a dequeued cell comes with the state of its last use.
    cell->setInviteToAdd(true);
    if (indexPath.row() >= 0 && indexPath.row() < m_resultBuddies.size())
        cell->setBuddy(m_resultBuddies.at(indexPath.row()));
    return cell;
}

void AddMobileContactController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // at() must not get an index outside the list, so the row is checked against the list as it is
    // now.
    if (indexPath.row() < 0 || indexPath.row() >= m_resultBuddies.size())
        return;
    if (OrvaleFaceAppDelegate* a = app())
        a->showBuddyInfo(this, m_resultBuddies.at(indexPath.row())->friendId());
}
