/*
 * Lists people with a line about how many acquaintances each has, first from what is already held
 * and then from a fresh answer. viewDidLoad fills m_list from m_source or the manager, shows it
 * and, without a source, sends the request whose callback replaces the list. The table reads only
 * m_list, so each change to it is followed by reloadData. A tap on a row pushes the contact page
 * with the person's buddy, while a tap on the portrait goes through the app delegate.
 */
#include "MayknowViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "BuddyHeaderView.h"
#include "Common/UIView+Sizes.h"
#include "ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMayknowManager.h"
#include "OrvaleFaceAppDelegate.h"

using namespace ContactStyle;

MayknowCell::MayknowCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    m_head = new UIImageView(CGRect(kMargin, (kGreetingRowHeight - kPortraitSide) / 2, kPortraitSide, kPortraitSide));
    m_head->layer()->setCornerRadius(6);
    m_head->setClipsToBounds(true);
    m_head->layer()->setBorderColor(Search::portraitBorder());
    m_head->layer()->setBorderWidth(0.5);
    contentView()->addSubview(m_head);
    // A clear button over the portrait takes its taps, so that they never select the row.
    m_headButton = new UIButton(m_head->frame());
    m_headButton->addTarget(this, &MayknowCell::headImageTapped, UIControlEventTouchUpInside);
    contentView()->addSubview(m_headButton);
    // Both labels get their frames in layoutSubviews, once the row's width is known.
    m_name = new UILabel(CGRectZero);
    m_name->setFont(nameFont());
    m_name->setTextColor(nameColor());
    contentView()->addSubview(m_name);
    m_count = new UILabel(CGRectZero);
    m_count->setFont(contentFont());
    m_count->setTextColor(contentColor());
    contentView()->addSubview(m_count);
}

void MayknowCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    // The texts take the whole width right of the portrait up to one margin, as this row has no
    // button at its right edge.
    const CGFloat w = contentView()->bounds().width() - kTextLeft - kMargin;
    m_name->setFrame(CGRect(kTextLeft, kGreetingRowHeight / 2 - 24, w, 22));
    m_count->setFrame(CGRect(kTextLeft, kGreetingRowHeight / 2 + 2, w, 20));
}

void MayknowCell::setMayknow(const OLMayknowPtr& m)
{
    // Stored before the null check, so that a tap on the portrait does nothing after a null entry.
    m_mayknow = m;
    if (!m)
        return;
    m_name->setText(m->name());
    // A count of 3 reads "3个可能认识的人".
    m_count->setText(QStringLiteral("%1个可能认识的人").arg(m->commCount()));
    // Gender 0 takes the female default picture; every other value takes the male one.
    OLShowBuddyPortrait(m_head, m->portraitUrl(),
                        UIImage::imageNamed(m->gender() != 0 ? QStringLiteral("contacthead_male_default")
                                                             : QStringLiteral("contacthead_female_default")));
}

void MayknowCell::headImageTapped()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_mayknow)
        app->showBuddyInfo(::viewController(this), m_mayknow->userId());
}

MayknowViewController::MayknowViewController() = default;

MayknowViewController::~MayknowViewController() { OLLog(OLLogLevelInfo, QStringLiteral("MayknowViewController 析构!")); }

OLMayknowManager* MayknowViewController::manager() const
{
    return m_manager ? m_manager : OLFactory::GetInstance()->mayknowManager();
}

void MayknowViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("可能认识的人"));
    initBackButton(this);
    tableView()->setTableFooterView(new UIView(CGRectZero));
    // A source set beforehand replaces the manager completely. With neither of them the list stays
    // empty.
    if (m_source)
        m_list = m_source();
    else if (OLMayknowManager* m = manager())
        m_list = m->mayknowList();
    // Shows the held people before the request is sent, so the page need not wait for the service.
    tableView()->reloadData();
    // With a source no request goes out, so no answer can overwrite its people.
    if (!m_source)
        requestMayknowList();
}

void MayknowViewController::requestMayknowList()
{
    if (OLMayknowManager* m = manager())
        m->asyncGetMayknowList(OLAsyncCallback(this, &MayknowViewController::asyncGetMayknowListCallback), nullptr);
}

// Replaces the rows only with a successful, non-empty answer. After a failure or an empty answer
// the earlier people stay, and the user is told nothing.
void MayknowViewController::asyncGetMayknowListCallback(const OLAsyncResult& result)
{
    // Reading the value before the success check does no harm: a result without such a list
    // converts to an empty one.
    const auto list = result.result().value<QList<OLMayknowPtr>>();
    if (!result.successed() || list.isEmpty())
        return;
    m_list = list;
    tableView()->reloadData();
}

NSInteger MayknowViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_list.size(); }

CGFloat MayknowViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kGreetingRowHeight; }

UITableViewCell* MayknowViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<MayknowCell*>(tableView->dequeueReusableCellWithIdentifier(MayknowCell::kIdentifier));
    if (!cell)
        cell = new MayknowCell;
    // A row outside the list gets a cell that is not filled, instead of a read past the end.
    if (indexPath.row() >= 0 && indexPath.row() < m_list.size())
        cell->setMayknow(m_list.at(int(indexPath.row())));
    return cell;
}

void MayknowViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (!buddies || indexPath.row() < 0 || indexPath.row() >= m_list.size())
        return;
    // Finds the person's buddy or creates one, so the page can also open for somebody who has none
    // yet.
    const OLBuddyPtr buddy = buddies->findOrCreateBuddyExt(m_list.at(int(indexPath.row()))->userId(), true);
    // The page is made only when there is a buddy to show on it.
    UIViewController* page = buddy ? UIStoryboard::storyboardWithName(QStringLiteral("Contact"))
                                         ->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView"))
                                   : nullptr;
    // Without a navigation controller nobody takes over the new page, so it is deleted here.
    // Deleting a null page does nothing.
    if (!page || !navigationController())
        return delete page;
    // Handed over before the push, so that the page already knows its person when it appears.
    setBuddy(page, buddy);
    navigationController()->pushViewController(page, true);
}
