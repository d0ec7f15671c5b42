/*
 * Shows a given list of people in a table and leads from a row either to the person's page or to a
 * greeting page. The list may arrive before or after the view is loaded: setBuddyList stores it
 * and reloads if the table exists, and viewDidLoad reloads for the other case. Cells are reused,
 * so the table hands a cell its screen and person each time it asks for one. The cell keeps the
 * screen weakly and finds the navigation controller through it when the button is tapped.
 */
#include "RecommendFriendViewController.h"

#include "BuddyHeaderView.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/UIImage+Stretch.h"
#include "ContactStyle.h"
#include "OrvaleFaceAppDelegate.h"

using namespace ContactStyle;

namespace {
constexpr CGFloat kSayHelloWidth = 60, kSayHelloHeight = 28, kMaxNameWidth = 320, kMaxNameHeight = 2000;
}

// Builds the parts once; frames that depend on the row's width are left to layoutSubviews. A
// radius of half the side makes the portrait round, and clipping is needed for the image to follow
// it.
RecommendedFriendCell::RecommendedFriendCell() : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    const CGFloat side = kPortraitSide;
    m_head = new UIImageView(CGRect(kMargin, (RecommendFriendViewController::kRowHeight - side) / 2, side, side));
    m_head->layer()->setCornerRadius(side / 2);
    m_head->setClipsToBounds(true);
    contentView()->addSubview(m_head);
    m_name = new UILabel(CGRectZero);
    m_name->setFont(nameFont());
    m_name->setTextColor(LocalPeople::nameColor());
    contentView()->addSubview(m_name);
    m_desc = new UILabel(CGRectZero);
    m_desc->setFont(contentFont());
    m_desc->setTextColor(contentColor());
    contentView()->addSubview(m_desc);
    m_sayHello = new UIButton(CGRectZero);
    m_sayHello->setTitle(QStringLiteral("打招呼"), UIControlStateNormal);
    m_sayHello->setTitleColor(LocalPeople::chatTitle(), UIControlStateNormal);
    m_sayHello->titleLabel()->setFont(contentFont());
    m_sayHello->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("btn_bg_org_line"))), UIControlStateNormal);
    m_sayHello->layer()->setCornerRadius(6);
    m_sayHello->setClipsToBounds(true);
    m_sayHello->addTarget(this, &RecommendedFriendCell::btnSayHelloPressed, UIControlEventTouchUpInside);
    contentView()->addSubview(m_sayHello);
}

// Needs setBuddy to have sized the name label first, since the name's place and width start from
// its present frame.
void RecommendedFriendCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = RecommendFriendViewController::kRowHeight;
    // The button is centred in the row: (68 - 28) / 2 puts its top at 20.
    m_sayHello->setFrame(CGRect(w - kMargin - kSayHelloWidth, (h - kSayHelloHeight) / 2, kSayHelloWidth, kSayHelloHeight));
    // What is left for text after the left text edge, the button, the margin right of it and the
    // margin between text and button.
    const CGFloat room = w - kTextLeft - 2 * kMargin - kSayHelloWidth;
    CGRect name = m_name->frame();
    name.setX(kTextLeft);
    // Name and second line meet around the middle with 4 points between them. In a row of 68 a
    // name 18 high starts at 34 - 18 - 2 = 14 and ends at 32; the line below runs from 36 to 56.
    name.setY(h / 2 - name.height() - 2);
    // A short name keeps its measured width; a long one is cut to the room so that it does not run
    // under the button.
    name.setWidth(qMin(name.width(), room));
    m_name->setFrame(name);
    m_desc->setFrame(CGRect(kTextLeft, h / 2 + 2, room, 20));
}

// Fills the cell and measures the name; a null name counts as size zero. A null person leaves the
// earlier texts in place, and the greeting button then does nothing.
void RecommendedFriendCell::setBuddy(const OLBuddyPtr& buddy)
{
    m_buddy = buddy;
    if (!buddy)
        return;
    m_name->setText(displayName(*buddy));
    // The name label is as large as its text needs.
    const CGSize fits = m_name->text().isNull() ? CGSize(0, 0) : m_name->sizeThatFits(CGSize(kMaxNameWidth, kMaxNameHeight));
    CGRect f = m_name->frame();
    f.setSize(fits);
    m_name->setFrame(f);
    OLShowBuddyPortrait(m_head, buddy->portrait(),
                        UIImage::imageNamed(buddy->gender() == 1 ? QStringLiteral("contacthead_male_default")
                                                                 : QStringLiteral("contacthead_female_default")));
    m_desc->setText(buddy->weiboName());
    // The name label has just taken its raw measured size, so layoutSubviews must run again to
    // place it and limit its width.
    setNeedsLayout();
}

// Does nothing when the screen is gone, is not in a navigation controller, or the cell has no
// person. The leading "::" on setBuddy is required: inside this class the plain name would find
// the cell's own method.
void RecommendedFriendCell::btnSayHelloPressed()
{
    UINavigationController* nav = m_navigationVC ? m_navigationVC->navigationController() : nullptr;
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    if (!nav || !board || !m_buddy)
        return;
    if (UIViewController* page = board->instantiateViewControllerWithIdentifier(QStringLiteral("ContactSayHelloTextView"))) {
        ::setBuddy(page, m_buddy); // the greeting is for this row's person
        nav->pushViewController(page, true);
    }
}

void RecommendFriendViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("推荐好友"));
    m_table = new UITableView(view()->bounds(), UITableViewStylePlain);
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setRowHeight(kRowHeight);
    // An empty footer stops a plain table from drawing separator lines for rows that do not exist.
    m_table->setTableFooterView(new UIView(CGRectZero));
    view()->addSubview(m_table);
    navigationItem()->setLeftBarButtonItem(
        new UIBarButtonItem(QStringLiteral("返回"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnReturnPressed(); }));
    m_table->reloadData();
}

void RecommendFriendViewController::setBuddyList(const QList<OLBuddyPtr>& list)
{
    m_list = list;
    if (m_table)
        m_table->reloadData();
}

void RecommendFriendViewController::btnReturnPressed()
{
    // The dismissal goes to the navigation controller because that is what was presented; as its
    // first screen this one has nothing to pop back to.
    if (UINavigationController* nav = navigationController())
        nav->dismissViewControllerAnimated(true);
}

NSInteger RecommendFriendViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_list.size(); }

UITableViewCell* RecommendFriendViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The cast gives null both when no cell waits for reuse and when the waiting one has another
    // class; a new cell is made in either case.
    auto* cell = qobject_cast<RecommendedFriendCell*>(tableView->dequeueReusableCellWithIdentifier(RecommendedFriendCell::kIdentifier));
    if (!cell)
        cell = new RecommendedFriendCell;
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    cell->setNavigationVC(this);
    // A row outside the list gets its cell without a person being set, which avoids reading past
    // the end.
    if (indexPath.row() >= 0 && indexPath.row() < m_list.size())
        cell->setBuddy(m_list.at(int(indexPath.row())));
    return cell;
}

void RecommendFriendViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Done before the checks, so the row does not stay highlighted when no page can be opened.
    tableView->deselectRowAtIndexPath(indexPath, true);
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    if (!board || !navigationController() || indexPath.row() < 0 || indexPath.row() >= m_list.size())
        return;
    UIViewController* page = board->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView"));
    if (!page)
        return;
    // The id is passed as a Qt property by name, so the page's class need not be known here. It is
    // set before the push, so the page has it by the time it appears.
    page->setProperty("userId", m_list.at(int(indexPath.row()))->friendId());
    navigationController()->pushViewController(page, true);
}
