/*
 * Shows three fixed rows under a header that names the person, and leads on to the role list, the
 * typed relation or the removal of the person. The cells are made once while the view loads and
 * are handed out by row number, so the Row values, the titles and the cell array have to stay in
 * step. The first two rows go through performSegueWithIdentifier, which passes the person and the
 * opener to the next screen. The last row and its button share btnDonotKnowClick, which asks
 * before deleteBuddy sends the request and otherwise just goes back.
 */
#include "RelTypesTController.h"

#include "Base/OLAsyncResult.h"
#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Contact/RelationRequest.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"

#include <QPointer>

using namespace ContactStyle;

namespace {
// The row of the unknown-person button, which fills it inside the margins.
class DontKnowCell : public UITableViewCell {
public:
    DontKnowCell() : UITableViewCell(UITableViewCellStyleDefault, QString()) {}
    // Set by viewDidLoad, which also adds the button to the content view; layout skips it while
    // null.
    UIButton* button = nullptr;
    void layoutSubviews() override
    {
        // Runs first so that the content view has its final bounds when the button is fitted into
        // them.
        UITableViewCell::layoutSubviews();
        if (button)
            button->setFrame(contentView()->bounds().adjusted(kMargin, OLSpacing::kSmall / 2, -kMargin, -OLSpacing::kSmall / 2));
    }
};
} // namespace

void RelTypesTController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("确认关系"));
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    auto* header = new UIView(CGRect(0, 0, w, kRelDescHeight));
    m_lbDesc = new UILabel(CGRect(kMargin, 0, w - 2 * kMargin, kRelDescHeight));
    m_lbDesc->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_lbDesc->setFont(relDescFont());
    m_lbDesc->setTextColor(relButtonTitle());
    const OLBuddyPtr b = buddy(this);
    m_lbDesc->setText(QStringLiteral("您确认%1是您的:").arg(b ? displayName(*b) : QString()));
    header->addSubview(m_lbDesc);
    tableView()->setTableHeaderView(header);

    const QStringList titles{QStringLiteral("直系亲属"), QStringLiteral("其他亲属")};
    // The row number indexes both the titles and the cells, so the loop must stop at RowInput:
    // there are two titles, for rows 0 and 1.
    for (int r = RowSelect; r <= RowInput; ++r) {
        m_cells[r] = new UITableViewCell(UITableViewCellStyleDefault, QString());
        m_cells[r]->textLabel()->setText(titles[r]);
        m_cells[r]->textLabel()->setFont(relDescFont());
        m_cells[r]->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    auto* dontKnow = new DontKnowCell;
    m_cells[RowDontKnow] = dontKnow;
    // The tag is how the selection handler recognises this row, so a tap beside the button acts
    // like a tap on it.
    m_cells[RowDontKnow]->setTag(kDontKnowTag);
    m_cells[RowDontKnow]->setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_btnDontKnow = UIButton::buttonWithType(UIButtonTypeCustom);
    dontKnow->button = m_btnDontKnow;
    m_btnDontKnow->setTitle(QStringLiteral("不认识此人"), UIControlStateNormal);
    m_btnDontKnow->setTitleColor(relAccentTitle(), UIControlStateNormal);
    m_btnDontKnow->setBackgroundImage(UIImage::imageNamed(QStringLiteral("login_btn_newLogin")).resizableImageWithCapInsets(UIEdgeInsetsMake(15, 15, 15, 15)),
                                      UIControlStateNormal);
    m_btnDontKnow->setBackgroundImage(UIImage::imageNamed(QStringLiteral("login_btn_newLogin_down")).resizableImageWithCapInsets(UIEdgeInsetsMake(15, 15, 15, 15)),
                                      UIControlStateHighlighted);
    m_btnDontKnow->addTarget(this, &RelTypesTController::btnDonotKnowClick, UIControlEventTouchUpInside);
    m_cells[RowDontKnow]->contentView()->addSubview(m_btnDontKnow);
    m_cells[RowDontKnow]->setBackgroundColor(OLPalette::clear());
    // The table asks again now that the cell array is filled; before this point its entries are
    // null.
    tableView()->reloadData();
}

UITableViewCell* RelTypesTController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // Keeps the index inside the array: row -1 gives the first cell and row 5 the last, at index
    // 2.
    return m_cells[std::clamp<NSInteger>(indexPath.row(), 0, RowCount - 1)];
}

CGFloat RelTypesTController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return kRelRowHeight; }

void RelTypesTController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const NSInteger row = indexPath.row();
    if (row < 0 || row >= RowCount)
        return;
    if (m_cells[row]->tag() == kDontKnowTag)
        btnDonotKnowClick();
    else
        performSegueWithIdentifier(row == RowSelect ? QStringLiteral("Select") : QStringLiteral("Input"));
}

void RelTypesTController::performSegueWithIdentifier(const QString& identifier)
{
    const bool select = identifier == QLatin1String("Select");
    // An unknown identifier ends here, before any event is recorded.
    if (!select && identifier != QLatin1String("Input"))
        return;
    OLAnalyticsEvent(select ? QStringLiteral("E1026") : QStringLiteral("E1071"));
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
    UIViewController* next = board ? board->instantiateViewControllerWithIdentifier(select ? QStringLiteral("RelSelect") : QStringLiteral("RelInput"))
                                   : nullptr;
    if (!next || !navigationController())
        return;
    // The person and opener are set before the push because the typed relation screen reads the
    // person while its view loads.
    RelationRequest::handOn(this, next);
    navigationController()->pushViewController(next, true);
}

void RelTypesTController::btnDonotKnowClick()
{
    OLAnalyticsEvent(QStringLiteral("E1072"));
    const OLBuddyPtr b = buddy(this);
    // With no person, or one who is not in the user's list, there is nothing to delete, so the
    // screen just closes without a question.
    if (!b || !RelationRequest::isMyFriend(*b)) {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
        return;
    }
    auto* ask = new UIAlertView(QString(), QStringLiteral("确认对方不是你的亲友么？确认后，对方将会从你的亲友列表中删除"), nullptr,
                                QStringLiteral("取消"), {QStringLiteral("确定")});
    ask->setTag(kDeleteAlertTag);
    QPointer<RelTypesTController> self(this);
    // Index 0 is the cancel button and 1 the confirming one; the guarded pointer covers an answer
    // that comes after the screen is gone.
    connect(ask, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger i) {
        if (self && i == 1)
            self->deleteBuddy();
    });
    ask->show();
}

void RelTypesTController::deleteBuddy()
{
    const OLBuddyPtr b = buddy(this);
    // The service account is refused here, before a request is made, and the screen stays open.
    if (b->isService()) {
        (new UIAlertView(QString(), QStringLiteral("客服无法删除!"), nullptr, QStringLiteral("确定")))->show();
        return;
    }
    QPointer<RelTypesTController> self(this);
    // Copied out so that the reply can name the person without holding the record.
    const QString friendId = b->friendId();
    const OLAsyncCallback done([self, friendId](const OLAsyncResult& r) {
        if (!self)
            return;
        OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared();
        if (a)
            a->hideWaiting(self);
        // On failure the screen stays open with the message, so the user can try again; only a
        // success reaches the pop below.
        if (!r.successed()) {
            if (a)
                a->showAlert(self, r.error().getDescription());
            return;
        }
        // The manager is looked up again at reply time instead of being kept from when the request
        // was made.
        if (OLBuddyManager* m = ContactInvite::buddies())
            m->findOrCreateBuddyExt(friendId, true);
        if (self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    });
    OLError error;
    OLBuddyManager* m = ContactInvite::buddies();
    OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared();
    if (!m || !m->asyncDeleteBuddy(friendId, done, &error)) {
        if (a)
            a->showAlert(this, error.getDescription());
        return;
    }
    // The overlay goes up only once the request was accepted, so the refusal above has none to
    // take down.
    if (a)
        a->showWaiting(this, QString());
}
