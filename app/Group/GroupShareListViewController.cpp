/*
 * Lets the user pick one of their groups, posts m_shareObject into it and offers a choice of where
 * to go next. RefreshData filters the group manager's list into m_myGroups, which feeds the table.
 * A tap stores m_selectGroup and calls send(), which hands the group's id to m_sender; the
 * sender's callback reaches tryShowViewTip, and btnEnterGroupClicked later reads the same
 * m_selectGroup to open the chat. The share object has to be set before the view loads, because
 * viewDidLoad works out the back button's title from it just once.
 */
#include "GroupShareListViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Common/OLShareServices.h"
#include "Group/GroupStyle.h"
#include "Group/QuizShareSender.h"
#include "Manager/Model/OLQuestion.h"
#include "Manager/Model/OLShare.h"
#include "Manager/OLGroupManager.h"
#include "Main/FYMainViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UILayoutView.h"
#include "uikit/UIWebImage.h"

using namespace GroupStyle;

namespace {
const QString kCell = QStringLiteral("MyGroupCell");
constexpr CGFloat kTipWidth = 260;
constexpr CGFloat kTipHeight = 140;
} // namespace

// Keeps the incoming order and drops null entries, so rows built from the result can be
// dereferenced. For example, myState 1 with state 1 passes, while myState 1 with state 5, or
// myState 0 with state 1, is left out.
QList<OLGroupPtr> GroupShareListViewController::filterMyGroup(const QList<OLGroupPtr>& groups)
{
    QList<OLGroupPtr> out;
    for (const OLGroupPtr& g : groups)
        if (g && g->myState() == 1 && g->state() != 5 && g->state() != 0 && g->state() != 2)
            out << g;
    return out;
}

// The first match wins: a non-null question, then a share with role 4 or 7. An empty variant, a
// null pointer or another role falls through to the plain title.
QString GroupShareListViewController::backTitle(const QVariant& object)
{
    // canConvert looks only at the type, and a variant of the right type can still hold a null
    // pointer, hence the second test.
    if (object.canConvert<OLQuestionPtr>() && object.value<OLQuestionPtr>())
        return QStringLiteral("继续抢答");
    // The share's role as the share services read it (the sheets that open this list read it the same way).
    if (const OLSharePtr share = object.value<OLSharePtr>()) {
        const int role = OLShareServices::factsOf(share).role;
        if (role == 4)
            return QStringLiteral("返回宝宝秀");
        if (role == 7)
            return QStringLiteral("返回匿名圈");
    }
    return QStringLiteral("返回");
}

void GroupShareListViewController::loadView()
{
    // The root view reports its layout through this lambda, so the frames are computed in one
    // place and viewDidLoad can create its subviews without any.
    setView(new UILayoutView([this] { viewWillLayoutSubviews(); }));
}

void GroupShareListViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("分享到我的群"));
    view()->setBackgroundColor(OLPalette::background());
    m_table = new UITableView(CGRect(), UITableViewStylePlain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    // An empty footer stops a plain table from drawing separators for rows that don't exist.
    m_table->setTableFooterView(new UIView);
    view()->addSubview(m_table);
    // Later subviews lie above earlier ones, so the order table, mask, panel lets the mask dim the
    // list and leaves the panel clear.
    m_viewTipMask = new UIView;
    m_viewTipMask->setBackgroundColor(OLPalette::dimming());
    view()->addSubview(m_viewTipMask);
    m_viewTip = new UIView;
    m_viewTip->setBackgroundColor(OLPalette::background());
    m_viewTip->layer()->setCornerRadius(5);
    m_viewTip->setClipsToBounds(true);
    m_viewTip->layer()->setBorderWidth(OLSpacing::kHairline);
    m_viewTip->layer()->setBorderColor(OLPalette::portraitBorder());
    view()->addSubview(m_viewTip);
    m_lbTip = new UILabel;
    m_lbTip->setText(QStringLiteral("已分享到群"));
    m_lbTip->setFont(quizResultFont());
    m_lbTip->setTextColor(quizText());
    m_lbTip->setTextAlignment(NSTextAlignmentCenter);
    m_viewTip->addSubview(m_lbTip);
    m_btnEnterGroup = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnEnterGroup->setTitle(QStringLiteral("进入群聊"), UIControlStateNormal);
    m_btnBack = UIButton::buttonWithType(UIButtonTypeCustom);
    for (UIButton* b : {m_btnEnterGroup, m_btnBack}) {
        b->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
        b->setBackgroundColor(OLPalette::accent());
        b->titleLabel()->setFont(quizOptionFont());
        b->layer()->setCornerRadius(OLSpacing::kCorner);
        m_viewTip->addSubview(b);
    }
    m_btnEnterGroup->addTarget(this, &GroupShareListViewController::btnEnterGroupClicked, UIControlEventTouchUpInside);
    m_btnBack->addTarget(this, &GroupShareListViewController::btnBackClicked, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(
        new UIBarButtonItem(QStringLiteral("返回"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnBackClicked(); }));
    // Needs the table, the mask and the panel to exist, since hiding the tip touches all three.
    showViewTip(false);
    // The reply may come after this screen is gone. The QPointer is null by then and the reply is
    // dropped. The result isn't examined: after a failure the list is simply rebuilt from what the
    // manager holds.
    QPointer<GroupShareListViewController> self(this);
    if (OLGroupManager* groups = OLFactory::GetInstance()->groupManager())
        groups->AsyncGetMyGroupListRefresh(1000, OLAsyncCallback([self](const OLAsyncResult&) {
            if (self)
                self->RefreshData();
        }));
    // Shows the groups the manager already has, without waiting for the reply above.
    RefreshData();
    m_sender = new QuizShareSender(this, [this] { tryShowViewTip(); });
    m_hadShowTip = false;
    m_btnBack->setTitle(backTitle(m_shareObject), UIControlStateNormal);
}

// Each appearance starts without a tip and without a chosen group. m_hadShowTip is left alone, so
// a tip that was already shown stays used up.
void GroupShareListViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    showViewTip(false);
    m_selectGroup.reset();
}

void GroupShareListViewController::viewWillLayoutSubviews()
{
    const CGRect b = view()->bounds();
    static_cast<UIView*>(m_table)->setFrame(b);
    m_viewTipMask->setFrame(b);
    // Centres the panel: in a view of 320 by 480 it starts at x (320 - 260) / 2 = 30 and y (480 -
    // 140) / 2 = 170.
    m_viewTip->setFrame(CGRect((b.width() - kTipWidth) / 2, (b.height() - kTipHeight) / 2, kTipWidth, kTipHeight));
    const CGFloat m = OLSpacing::kMargin;
    m_lbTip->setFrame(CGRect(m, m, kTipWidth - 2 * m, kQuizResultLine));
    // Three margins are taken off: left, between the buttons and right. With a margin of 10 each
    // button is (260 - 30) / 2 = 115 wide; they start at 10 and 135, and the second ends at 250,
    // 10 short of the edge.
    const CGFloat half = (kTipWidth - 3 * m) / 2;
    const CGFloat y = kTipHeight - m - OLSpacing::kControlHeight;
    m_btnEnterGroup->setFrame(CGRect(m, y, half, OLSpacing::kControlHeight));
    m_btnBack->setFrame(CGRect(2 * m + half, y, half, OLSpacing::kControlHeight));
}

// Without a group manager the list becomes empty. The reload comes last because the row count and
// the cells are read from m_myGroups.
void GroupShareListViewController::RefreshData()
{
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    m_myGroups = groups ? filterMyGroup(groups->getMyGroupsList()) : QList<OLGroupPtr>();
    m_table->reloadData();
}

UITableViewCell* GroupShareListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(kCell);
    if (!cell)
        cell = new UITableViewCell(UITableViewCellStyleSubtitle, kCell);
    // A row past the end of the list gives a null group, and the cell is returned without being
    // filled.
    const OLGroupPtr g = indexPath.row() < m_myGroups.size() ? m_myGroups[indexPath.row()] : nullptr;
    if (!g)
        return cell;
    cell->textLabel()->setText(g->name());
    cell->textLabel()->setFont(rankNameFont());
    cell->detailTextLabel()->setText(g->content());
    cell->detailTextLabel()->setFont(rankContentFont());
    cell->detailTextLabel()->setTextColor(OLPalette::textPlaceholder());
    loadImageWithURL(cell->imageView(), QUrl(g->pic()), UIImage::imageNamed(QStringLiteral("DefaultPortrait")), UIWebImageOptionsNone, {}, {});
    return cell;
}

void GroupShareListViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Comes before the checks, so the highlight clears even when the tap leads to nothing.
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row() >= m_myGroups.size() || !m_shareObject.isValid())
        return;
    // Has to be stored before send(), which reads the target from this field.
    m_selectGroup = m_myGroups[indexPath.row()];
    send();
}

// Returns silently unless the variant holds a non-null question or share and a group is selected;
// no tip follows then, as the sender is never called.
void GroupShareListViewController::send()
{
    const bool question = m_shareObject.canConvert<OLQuestionPtr>() && m_shareObject.value<OLQuestionPtr>();
    const bool share = m_shareObject.value<OLSharePtr>() != nullptr;
    if ((!question && !share) || !m_selectGroup)
        return;
    m_sender->send(m_selectGroup->Id(), 2, m_shareObject, this, QStringLiteral("正在分享到群..."));
}

void GroupShareListViewController::tryShowViewTip()
{
    if (m_hadShowTip)
        return;
    // Set before any interface work, so a second trigger stops at the test above.
    m_hadShowTip = true;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->hideWaiting(this);
    showViewTip(true);
}

void GroupShareListViewController::showViewTip(bool show)
{
    m_viewTipMask->setHidden(!show);
    m_viewTip->setHidden(!show);
    if (show) {
        // The mask goes first and the panel second; the other way round the mask would cover the
        // panel and its buttons.
        view()->bringSubviewToFront(m_viewTipMask);
        view()->bringSubviewToFront(m_viewTip);
    } else {
        view()->bringSubviewToFront(m_table);
    }
}

void GroupShareListViewController::btnEnterGroupClicked()
{
    if (!m_selectGroup)
        return;
    showViewTip(false);
    // The id is copied and the app delegate fetched before the dismissal, so the steps after it
    // use only locals and don't depend on this screen still being there.
    const QString groupId = m_selectGroup->Id();
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIViewController* presenter = navigationController() ? navigationController()->presentingViewController() : nullptr;
    // Dismissed without animation because the chat is opened on the main controller straight
    // afterwards.
    if (presenter)
        presenter->dismissViewControllerAnimated(false);
    if (app && app->mainViewController())
        app->makeChatGroupId(app->mainViewController(), groupId);
}

// Serves both the bar button and the panel's button. Without a navigation controller, or when
// nothing presented it, the tap does nothing.
void GroupShareListViewController::btnBackClicked()
{
    UIViewController* presenter = navigationController() ? navigationController()->presentingViewController() : nullptr;
    if (presenter)
        presenter->dismissViewControllerAnimated(true);
}
