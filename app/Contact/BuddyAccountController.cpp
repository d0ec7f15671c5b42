/*
 * Shows one person's account page and keeps it in step with the buddy manager. viewDidLoad builds
 * fixed cells and a footer of buttons, settles which record the page works on and attaches the
 * manager's events; RefreshData then redraws everything from that record. The record set with
 * setBuddy is the shared state: the later handlers read it without a null check, so it must be in
 * place before any of them runs. Actions go to the app delegate or the manager, and asynchronous
 * answers return through callbacks that hold the page weakly, since it may be closed by then.
 */
#include "BuddyAccountController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactStyle.h"
#include "Contact/BuddyHeaderView.h"
#include "Contact/ContactRemark.h"
#include "Contact/RelationRequest.h"
#include "Helper/OLRelationHelper.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageBoardManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLLibUtils.h"

#include <QPointer>

#include <algorithm>

using namespace ContactStyle;

namespace {

// Null when the factory does not exist, so callers test the result before using it.
OLBuddyManager* buddies() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr; }
OrvaleFaceAppDelegate* app() { return OrvaleFaceAppDelegate::shared(); }

void alert(const QString& title, const QString& message)
{
    (new UIAlertView(title, message, nullptr, QStringLiteral("确定")))->show();
}

// The cap is the border on each side that keeps its size while the middle stretches, which lets
// one small picture fill buttons of different widths without distorting its corners.
UIImage stretched(const char* name, CGFloat cap)
{
    return UIImage::imageNamed(QString::fromLatin1(name)).resizableImageWithCapInsets(UIEdgeInsetsMake(cap, cap, cap, cap));
}

} // namespace

BuddyAccountController::BuddyAccountController() : BaseTableViewController(UITableViewStyleGrouped) {}

BuddyAccountController::~BuddyAccountController()
{
    // Mirrors the registrations made in viewDidLoad. Without it the notification center and the
    // manager would keep calling into a destroyed page.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (OLBuddyManager* m = buddies()) {
        m->eventBuddysInfoChanged().detachEvent(this);
        m->eventBuddyListUpdate().detachEvent(this);
    }
}

// The record's id wins over the one set from outside, so setUserId no longer changes the answer
// once a record is attached.
QString BuddyAccountController::userId() const { return buddy(this) ? buddy(this)->friendId() : m_userId; }

void BuddyAccountController::setUserId(const QString& id) { m_userId = id; }

QString BuddyAccountController::getRealName(const OLBuddy& b)
{
    if (!b.alias().isEmpty())
        return b.alias();
    if (!b.name().isEmpty())
        return b.name();
    return b.isRegistered() ? b.friendId() : QStringLiteral("未知");
}

// Only gender 0 gives "她"; a person whose gender is not set to 0 or 1 is also called "他".
QString BuddyAccountController::getTa(const OLBuddy& b) { return b.gender() == 0 ? QStringLiteral("她") : QStringLiteral("他"); }

QString BuddyAccountController::getRelString(const OLBuddy& b)
{
    // A code with no matching role does not end the search: it falls through to the person's own
    // word, and then to "未知".
    if (!b.relateionCode().isEmpty())
        if (const OLRelationPtr role = OLRelationHelper::getInstance().roleByCode(b.relateionCode()))
            return role->name();
    if (!b.customRelation().isEmpty())
        return b.customRelation();
    return QStringLiteral("未知");
}

QString BuddyAccountController::relationText(const OLBuddy& b)
{
    // Types not listed share the default text with an unconfirmed relative.
    switch (b.relationType()) {
    case OLBuddy::RelationRelative:
        if (!b.relConfirmed())
            return QStringLiteral("还未备注亲友关系");
        // The side that asked decides the direction of the sentence. For gender 0 and the role
        // "妈妈", a request from this side reads "她是我的妈妈", while one from the other side reads
        // "我是她的妈妈".
        return b.isSelfRequestRelation() ? QStringLiteral("%1是我的%2").arg(getTa(b), getRelString(b))
                                         : QStringLiteral("我是%1的%2").arg(getTa(b), getRelString(b));
    case OLBuddy::RelationWaiting:
        return QStringLiteral("%1是我的%2 (等待对方确认)").arg(getTa(b), getRelString(b));
    case OLBuddy::RelationTV:
        return QStringLiteral("TV用户%1").arg(getRelString(b));
    case OLBuddy::RelationStranger:
    case OLBuddy::RelationUnknown:
        return QStringLiteral("还未确认");
    default:
        return QStringLiteral("还未备注亲友关系");
    }
}

// Makes the cells once; later refreshes only change their contents and visibility. Must run before
// anything that reads m_cells or m_header.
void BuddyAccountController::buildCells()
{
    // Indexed by Row, so a row added to the enum needs an entry here and a caption below at the
    // same position. Rows tagged 0 have no action in tableViewDidSelectRowAtIndexPath.
    static const int tags[RowCount] = {0, TagDetail, TagRelation, 0, 0, TagActivity, 0};
    const QList<UITableViewCell*> rows =
        OLMakeBuddyRows(tableView(), {QString(), QStringLiteral("更多资料"), QString(), QStringLiteral("生日"), QStringLiteral("地区"),
                                      QStringLiteral("亲友动态"), QString()});
    for (int r = 0; r < RowCount; ++r) {
        m_cells[r] = rows.at(r);
        m_cells[r]->setTag(tags[r]);
    }
    for (Row r : {RowDetail, RowActivity})
        m_cells[r]->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    m_cells[RowThin]->setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_cells[RowHeader]->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The table may not be laid out yet and then has width 0; 320 stands in so that the header
    // does not start with an empty frame.
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    m_header = new BuddyHeaderView(CGRect(0, 0, w, kAccountHeaderHeight));
    m_cells[RowHeader]->contentView()->addSubview(m_header);
    // The recognizer keeps a weak pointer, so a tap delivered after the page is gone does nothing.
    QPointer<BuddyAccountController> self(this);
    m_header->portraitView()->addGestureRecognizer(new UITapGestureRecognizer(this, [self](UIGestureRecognizer*) {
        if (self)
            self->tapChangeHeadImage();
    }));
}

// Creates the footer's buttons without frames. placeButtons gives them their positions and decides
// which are visible, so it has to follow before the footer looks right.
void BuddyAccountController::buildButtons()
{
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    // Room for three rows of button height plus gap, and one more gap at the bottom. With a height
    // of 40 and a gap of 10, for example, that is the top offset plus 160.
    auto* footer = new UIView(CGRect(0, 0, w, kAccountButtonsTop + 3 * (kAccountButtonHeight + kAccountButtonGap) + kAccountButtonGap));
    // Each button joins the footer at once, so the footer view holds it and the members are plain
    // pointers into it.
    const auto button = [footer](const QString& title, const UIColor& color) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(color, UIControlStateNormal);
        footer->addSubview(b);
        return b;
    };
    m_btnAudioChat = button(QStringLiteral("发消息"), accountButtonTitle());
    m_btnVideoChat = button(QStringLiteral("视频通话"), accountButtonTitle());
    m_btnMessage = button(QStringLiteral("留言"), accountButtonTitle());
    m_btnMessageLong = button(QStringLiteral("留言板"), accountButtonTitle());
    m_btnUnknowHim = button(QStringLiteral("不是我的亲友"), accountButtonTitle());
    m_btnWaitConfirm = button(QStringLiteral("等待对方确认"), accountButtonTitle());
    m_btnAddFriend = button(QStringLiteral("加为亲友"), accountAddTitle());
    m_lbMsgCount = new UILabel(CGRectZero);
    m_lbMsgCount->setFont(accountDetailFont());
    m_lbMsgCount->setTextColor(accountDetailColor());
    footer->addSubview(m_lbMsgCount);
    const UIImage white = stretched("btn_bg_white", kAccountMessageCap / 2);
    for (UIButton* b : {m_btnAudioChat, m_btnVideoChat, m_btnMessage, m_btnMessageLong, m_btnUnknowHim})
        b->setBackgroundImage(white, UIControlStateNormal);
    m_btnAddFriend->setBackgroundImage(stretched("btn_bg_orange", kAccountMessageCap / 2), UIControlStateNormal);
    m_btnWaitConfirm->setBackgroundImage(stretched("setting_btn_gray_down", kAccountMessageCap / 2), UIControlStateDisabled);
    // This button is a notice, not an action: it stays disabled, which is why its background is
    // set for the disabled state and it gets no target.
    m_btnWaitConfirm->setEnabled(false);
    m_btnMessage->setBackgroundImage(stretched("login_btn_newLogin_down", kAccountMessageCap), UIControlStateHighlighted);
    m_btnAudioChat->addTarget(this, &BuddyAccountController::btnAudioChatClick, UIControlEventTouchUpInside);
    m_btnVideoChat->addTarget(this, &BuddyAccountController::btnVideoChatClick, UIControlEventTouchUpInside);
    m_btnMessage->addTarget(this, &BuddyAccountController::btnMessageChatClick, UIControlEventTouchUpInside);
    m_btnMessageLong->addTarget(this, &BuddyAccountController::btnMessageChatClick, UIControlEventTouchUpInside);
    m_btnUnknowHim->addTarget(this, &BuddyAccountController::btnUnKnowHim, UIControlEventTouchUpInside);
    m_btnAddFriend->addTarget(this, &BuddyAccountController::btnAddFriendClick, UIControlEventTouchUpInside);
    tableView()->setTableFooterView(footer);

    auto* more = UIButton::buttonWithType(UIButtonTypeCustom);
    more->setFrame(CGRect(0, 0, 40, 30));
    more->setImage(UIImage::imageNamed(QStringLiteral("topbar_btn_moreinfo")), UIControlStateNormal);
    more->setAccessibleName(QStringLiteral("更多")); // what names the picture-only button to a screen reader
    more->addTarget(this, &BuddyAccountController::rightBarButtonAction, UIControlEventTouchUpInside);
    m_barItem = new UIBarButtonItem(more);
    // RefreshData puts this item on the navigation bar and takes it off again, so the page is made
    // its parent to keep it alive while it is not shown.
    m_barItem->setParent(this);
}

// Lays out the footer for a relation type and then shows the buttons that fit it: a relative gets
// the chat button across the full width, anyone else gets "不是我的亲友" beside a partner button. Needs
// the buttons from buildButtons, and may be called again whenever the type changes.
void BuddyAccountController::placeButtons(int type)
{
    const CGFloat w = tableView()->tableFooterView() ? tableView()->tableFooterView()->bounds().width() : 320;
    const CGFloat full = w - 2 * kMargin;
    // Two halves and the gap between them fill the full width. With a width of 320, a margin of 10
    // and a gap of 10, full is 300 and half is 145; the right button starts at 165 and ends at
    // 310, leaving the margin.
    const CGFloat half = (full - kAccountButtonGap) / 2;
    const CGFloat top = kAccountButtonsTop;
    const CGFloat below = top + kAccountButtonHeight + kAccountButtonGap;
    const auto place = [](UIView* v, CGFloat x, CGFloat y, CGFloat width) { v->setFrame(CGRect(x, y, width, kAccountButtonHeight)); };
    place(m_btnAudioChat, kMargin, top, full);
    place(m_btnVideoChat, kMargin, below, half);
    place(m_btnMessage, kMargin + half + kAccountButtonGap, below, half);
    if (type == OLBuddy::RelationRelative) {
        place(m_btnUnknowHim, kMargin, below, full);
        place(m_btnMessageLong, kMargin, below, full);
        m_lbMsgCount->setFrame(CGRect(kMargin, below + kAccountButtonHeight + kAccountButtonGap, full, kAccountNameHeight));
    } else {
        // The partner is the disabled wait notice after a request was sent, otherwise the add
        // button. Both use the same place, so only one of them may be visible.
        UIButton* partner = type == OLBuddy::RelationWaiting ? m_btnWaitConfirm : m_btnAddFriend;
        place(m_btnUnknowHim, kMargin, top, half);
        place(partner, kMargin + half + kAccountButtonGap, top, half);
        place(m_btnMessageLong, kMargin, below, full);
        m_lbMsgCount->setFrame(CGRect(kMargin, below + kAccountButtonHeight + kAccountButtonGap, full, kAccountNameHeight));
    }
    // Everything is hidden first because the previous call may have been for another type;
    // otherwise its buttons would stay and overlap the new ones.
    for (UIButton* b : {m_btnAudioChat, m_btnVideoChat, m_btnMessage, m_btnMessageLong, m_btnUnknowHim, m_btnWaitConfirm, m_btnAddFriend})
        b->setHidden(true);
    m_lbMsgCount->setHidden(true);
    if (type == OLBuddy::RelationRelative) {
        m_btnAudioChat->setHidden(false);
    } else {
        m_btnUnknowHim->setHidden(false);
        (type == OLBuddy::RelationWaiting ? m_btnWaitConfirm : m_btnAddFriend)->setHidden(false);
    }
}

void BuddyAccountController::viewDidLoad()
{
    // The order below matters: cells and buttons come first because RefreshData writes into them,
    // and the record is settled before the events are attached because their handlers read it.
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("详细资料"));
    buildCells();
    buildButtons();
    // The manager's record of the person, its detail asked for; a handed record the manager does not know is kept.
    OLBuddyManager* m = buddies();
    const QString id = buddy(this) ? buddy(this)->friendId() : m_userId;
    // With only an id, the manager finds or creates the record. With a handed record, the
    // manager's own replaces it only if the manager already knows the id, so opening the page does
    // not create an entry for a stranger.
    if (m && !id.isEmpty() && (!buddy(this) || m->findBuddy(id)))
        setBuddy(this, m->findOrCreateBuddyExt(id, true));
    if (!buddy(this)) {
        // Without a record the page has nothing to show but the id it was opened with.
        auto b = std::make_shared<OLBuddy>();
        b->setFriendId(m_userId);
        setBuddy(this, b);
    }
    // Without a manager the page still draws what it has, but receives no updates.
    if (m) {
        m->eventBuddysInfoChanged().attachEvent(this, &BuddyAccountController::buddysInfoChanged);
        m->eventBuddyListUpdate().attachEvent(this, &BuddyAccountController::buddysListChanged);
    }
    RefreshData();
    NSNotificationCenter::defaultCenter()->addObserver(this, &BuddyAccountController::selectComfirmMode, kComfirmRelectMode);
    OLMessageBoardManager* board = OLFactory::GetInstance() ? OLFactory::GetInstance()->messageBoardManager() : nullptr;
    // The count is asked only for a registered person. The answer may come after the page is
    // closed, hence the weak pointer.
    if (board && buddy(this)->isRegistered()) {
        QPointer<BuddyAccountController> self(this);
        OLError ignored;
        board->asyncGetBoardMessageCount(buddy(this)->friendId(), OLAsyncCallback([self](const OLAsyncResult& r) {
            if (self && r.successed() && r.result().toInt() != 0)
                self->m_lbMsgCount->setText(QStringLiteral("他有%1条留言").arg(r.result().toInt()));
        }), &ignored);
    }
}

void BuddyAccountController::viewDidAppear(bool animated)
{
    BaseTableViewController::viewDidAppear(animated);
    OLAnalyticsBeginPage(QStringLiteral("P1037详细资料页面"));
}

void BuddyAccountController::viewDidDisappear(bool animated)
{
    BaseTableViewController::viewDidDisappear(animated);
    OLAnalyticsEndPage(QStringLiteral("P1037详细资料页面"));
}

// Valid only after buildCells, because the cell pointers are null until then.
UILabel* BuddyAccountController::lbRelection() const { return m_cells[RowRelation]->textLabel(); }

// The single redraw path, used for the first display, after the page's own changes and for the
// manager's events. It takes every value from the record again, so callers change the record and
// then call this instead of touching the views.
void BuddyAccountController::RefreshData()
{
    ++m_refreshCount;
    // The manager's current record of the person; a record it does not know stays as handed.
    if (OLBuddyManager* m = buddies(); m && !buddy(this)->friendId().isEmpty())
        if (OLBuddyPtr current = m->findBuddy(buddy(this)->friendId()))
            setBuddy(this, current);
    // Taken after the record may have been swapped above; a reference made earlier could point
    // into a record that was just released.
    const OLBuddy& b = *buddy(this);
    m_header->lbId()->setText(b.friendId());
    // Gender 1 and 0 have icons; any other value leaves the icon empty, and the portrait falls
    // back to the neutral placeholder.
    const QString gender = b.gender() == 1 ? QStringLiteral("setting_gen_male") : b.gender() == 0 ? QStringLiteral("setting_gen_female") : QString();
    // The mask setting picks the source of the name, the signature and, further down, the
    // portrait, so the three must be switched together.
    m_header->showPerson(m_useMask ? displayName(b) : getRealName(b), m_useMask ? displaySign(b) : b.signature(),
                         gender.isEmpty() ? UIImage() : UIImage::imageNamed(gender));
    const QString placeholder = b.gender() == 1 ? QStringLiteral("contacthead_male_default")
                              : b.gender() == 0 ? QStringLiteral("contacthead_female_default")
                                                : QStringLiteral("DefaultPortrait");
    OLShowBuddyPortrait(m_header->portraitView(), m_useMask ? displayPortrait(b) : b.portrait(), UIImage::imageNamed(placeholder));
    // An empty year blanks the whole text, even if month and day are set. The parts are inserted
    // as they are: 1990, 5 and 1 give "1990年5月1号".
    m_cells[RowBirthday]->detailTextLabel()->setText(
        b.birthYear().isEmpty() ? QString() : QStringLiteral("%1年%2月%3号").arg(b.birthYear(), b.birthMonth(), b.birthDay()));
    m_cells[RowCity]->detailTextLabel()->setText(OLLibUtils::getAreaStringBycode(b.areaCode()));
    lbRelection()->setText(relationText(b));
    // The birthday and the area are on the info page.
    m_cells[RowBirthday]->setHidden(true);
    m_cells[RowCity]->setHidden(true);
    const int type = b.relationType();
    const bool relative = type == OLBuddy::RelationRelative;
    m_cells[RowActivity]->setHidden(!relative);
    m_cells[RowRelation]->setHidden(!relative);
    // While a request is waiting, the separator keeps the inset it had before.
    if (type != OLBuddy::RelationWaiting)
        m_cells[RowRelation]->setSeparatorInset(UIEdgeInsetsMake(0, relative ? kMargin : 0, 0, 0));
    placeButtons(type);
    // A confirmed relation is final on this page: the row loses its arrow, its highlight and its
    // touch. A relative without confirmation keeps all three, and a tap leads to the relation
    // screens.
    const bool settled = relative && b.relConfirmed();
    m_cells[RowRelation]->setAccessoryType(settled ? UITableViewCellAccessoryNone : UITableViewCellAccessoryDisclosureIndicator);
    m_cells[RowRelation]->setUserInteractionEnabled(!settled);
    m_cells[RowRelation]->setSelectionStyle(settled ? UITableViewCellSelectionStyleNone : UITableViewCellSelectionStyleDefault);
    // Null takes the menu button off again, which matters when a relative turns into another type
    // while the page is open.
    navigationItem()->setRightBarButtonItem(relative ? m_barItem : nullptr);
    // Must come last: the reload asks for the row heights again, and those depend on the hidden
    // flags set above.
    tableView()->reloadData();
}

UITableViewCell* BuddyAccountController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // The cells are fixed, so none is dequeued. An index outside the rows is clamped to the first
    // or last cell instead of reading past the array.
    return m_cells[std::clamp<NSInteger>(indexPath.row(), 0, RowCount - 1)];
}

CGFloat BuddyAccountController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const NSInteger row = indexPath.row();
    if (row == RowHeader)
        return kAccountHeaderHeight;
    if (row == RowThin)
        return kAccountThinRowHeight;
    // Hidden rows stay in the table and collapse to height 0, so the row numbers keep matching the
    // Row enum. For a stranger, the relation and activity rows take no space this way. An index
    // out of range gets the normal height.
    return row >= 0 && row < RowCount && m_cells[row]->isHidden() ? 0 : kAccountRowHeight;
}

void BuddyAccountController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const NSInteger row = indexPath.row();
    // A collapsed row still exists in the table, so a selection of it is rejected here along with
    // bad indexes.
    if (row < 0 || row >= RowCount || m_cells[row]->isHidden())
        return;
    switch (m_cells[row]->tag()) {
    case TagDetail:
        if (UINavigationController* nav = navigationController()) {
            OLAnalyticsEvent(QStringLiteral("E1181"));
            UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
            if (UIViewController* info = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("BuddyInfo")) : nullptr) {
                // The info page gets the record before it is pushed, so it has it by the time it
                // appears.
                setBuddy(info, buddy(this));
                nav->pushViewController(info, true);
            }
        }
        break;
    case TagRelation:
        // Backs up the flag set in RefreshData: a settled relation does not open the relation
        // screens even if the selection arrives.
        if (!m_cells[row]->isUserInteractionEnabled())
            return;
        OLAnalyticsEvent(QStringLiteral("E1182"));
        if (OrvaleFaceAppDelegate* a = app())
            a->showSelectRelation(this, buddy(this));
        break;
    case TagActivity:
        OLAnalyticsEvent(QStringLiteral("E1219"));
        if (OrvaleFaceAppDelegate* a = app())
            a->showShare(this, buddy(this)->friendId(), nullptr);
        break;
    default:
        break;
    }
}

void BuddyAccountController::btnAudioChatClick()
{
    // With the flag set, the button returns to the page below instead of opening a chat, which
    // avoids stacking a second chat on the first.
    if (m_backToChat) {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
        return;
    }
    if (OrvaleFaceAppDelegate* a = app())
        a->makeChatUserId(this, buddy(this)->friendId());
}

void BuddyAccountController::btnVideoChatClick()
{
    OLAnalyticsEvent(QStringLiteral("E1212"));
    if (OrvaleFaceAppDelegate* a = app())
        a->makeCall(buddy(this)->friendId(), true);
}

void BuddyAccountController::btnMessageChatClick()
{
    OLAnalyticsEvent(QStringLiteral("E1203"));
    if (OrvaleFaceAppDelegate* a = app())
        a->showMessageBoard(this, buddy(this)->friendId());
}

void BuddyAccountController::btnUnKnowHim()
{
    // With an unknown relation the page simply closes, without a question or a delete request.
    if (buddy(this)->relationType() == OLBuddy::RelationUnknown) {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
        return;
    }
    askDelete(QStringLiteral("确认他不是你的亲友吗？"));
}

void BuddyAccountController::askDelete(const QString& question)
{
    auto* ask = new UIAlertView(QString(), question, nullptr, QStringLiteral("取消"), {QStringLiteral("确定")});
    ask->setTag(201);
    QPointer<BuddyAccountController> self(this);
    connect(ask, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger i) {
        // Index 0 is the cancel button and 1 is "确定", so any other way of closing the alert
        // deletes nothing.
        if (self && i == 1) {
            OLAnalyticsEvent(QStringLiteral("1258"));
            self->deleteBuddy();
        }
    });
    ask->show();
}

void BuddyAccountController::deleteBuddy()
{
    // Holds its own reference to the record for the length of the call.
    const OLBuddyPtr b = buddy(this);
    // Service accounts are refused here, before any request goes out. Both ways to delete, the
    // button and the menu, pass through this check.
    if (b->isService()) {
        alert(QString(), QStringLiteral("客服无法删除!"));
        return;
    }
    QPointer<BuddyAccountController> self(this);
    const OLAsyncCallback done([self](const OLAsyncResult& r) {
        if (!self)
            return;
        OrvaleFaceAppDelegate* a = app();
        // The waiting display is taken down for success and failure alike, before the page closes
        // or the error is shown.
        if (a)
            a->hideWaiting(self);
        if (r.successed()) {
            if (self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
        } else if (a) {
            a->showAlert(self, r.error().getDescription());
        }
    });
    OLError error;
    OLBuddyManager* m = buddies();
    // A false return means the request was not started; the reason is in error and the page stays
    // open.
    if (!m || !m->asyncDeleteBuddy(b->friendId(), done, &error)) {
        if (OrvaleFaceAppDelegate* a = app())
            a->showAlert(this, error.getDescription());
        return;
    }
    // Raised only after the request was accepted, so the refusal above has nothing to take down.
    // btnAddFriendClick works the other way round.
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QString());
}

void BuddyAccountController::btnAddFriendClick()
{
    // Goes up before the request, so every way out has to lower it: failed does so for a refused
    // start and a failed answer, done for a success.
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QString());
    QPointer<BuddyAccountController> self(this);
    const auto failed = [self](const OLError& error) {
        if (!self)
            return;
        if (OrvaleFaceAppDelegate* a = app())
            a->hideWaiting(self);
        alert(QStringLiteral("提示"), error.getDescription());
    };
    const OLAsyncCallback done([self, failed](const OLAsyncResult& r) {
        if (!self)
            return;
        if (!r.successed()) {
            failed(r.error());
            return;
        }
        if (OrvaleFaceAppDelegate* a = app())
            a->hideWaiting(self);
        // The type has to change before the redraw, which then shows the disabled wait notice in
        // place of the add button. RefreshData looks the record up again, so this relies on the
        // manager handing back the same record.
        buddy(self)->setRelationType(OLBuddy::RelationWaiting);
        self->RefreshData();
    });
    OLError error;
    OLBuddyManager* m = buddies();
    if (!m || !m->asyncRelationRequest(buddy(this)->friendId(), QString(), QString(), done, &error))
        failed(error);
}

void BuddyAccountController::rightBarButtonAction()
{
    OLBuddyManager* m = buddies();
    // The menu is only for people in the manager's list; for anyone else the button does nothing.
    if (!m || !m->getBuddyInList(buddy(this)->friendId()))
        return;
    // The order of these titles is the contract with the switch below, which works by position;
    // moving one means moving its case.
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("返回"), QString(),
                                    {QStringLiteral("备注姓名"), QStringLiteral("解除亲友关系"), QStringLiteral("视频通话"), QStringLiteral("语音通话")});
    sheet->setTag(200);
    QPointer<BuddyAccountController> self(this);
    // Subtracting the first title's index makes the cases independent of where the sheet numbers
    // its cancel button. If first is 1, index 3 gives 2, the video call; the cancel button falls
    // outside 0 to 3 and reaches the default.
    const NSInteger first = sheet->firstOtherButtonIndex();
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self, first](NSInteger index) {
        if (!self)
            return;
        switch (index - first) {
        case 0:
            OLAnalyticsEvent(QStringLiteral("1243"));
            OLOpenRemarkEditor(self, self, buddy(self)->alias());
            break;
        case 1:
            self->askDelete(QStringLiteral("确认对方不是你的亲友？"));
            break;
        case 2:
        case 3:
            // Both call entries share this line: position 2 passes true for video, position 3
            // passes false for voice.
            if (OrvaleFaceAppDelegate* a = app())
                a->makeCall(buddy(self)->friendId(), index - first == 2);
            break;
        default:
            break;
        }
    });
    // Shown in the window when there is one, so the sheet covers the bars too; a view not in a
    // window serves as its own host.
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

void BuddyAccountController::tapChangeHeadImage()
{
    const QString portrait = buddy(this)->portrait();
    if (portrait.isEmpty())
        return;
    // The large picture's address is derived from the small one: "a_tel_s.jpg" becomes
    // "a_src.jpg". An address without that marker is used unchanged. The replacement works on a
    // copy, because replace changes its string.
    if (OrvaleFaceAppDelegate* a = app())
        a->showPicture(this, QString(portrait).replace(QStringLiteral("_tel_s"), QStringLiteral("_src")));
}

void BuddyAccountController::settingFinished(const QString& key, const QString& value)
{
    // Only the remark is saved here; results under other keys are ignored.
    if (key != QLatin1String("CRemark"))
        return;
    OLSaveRemark(this, buddy(this)->friendId(), value, [this] { RefreshData(); });
}

void BuddyAccountController::buddysInfoChanged(const OLNotification& n)
{
    // A failed notice carries no usable list, so the page keeps what it shows.
    if (!n.object() || !n.object()->successed())
        return;
    // The list is only searched for this person's id; RefreshData fetches the record itself. Null
    // entries are skipped, and the first match ends the search so that a repeated entry does not
    // cause a second redraw.
    for (const OLBuddyPtr& b : n.object()->result().value<QList<OLBuddyPtr>>())
        if (b && b->friendId() == buddy(this)->friendId()) {
            RefreshData();
            return;
        }
}

void BuddyAccountController::buddysListChanged(const OLNotification& n)
{
    // Redraws without looking for the person, since a list change can add or remove them and so
    // alter the relation type and the buttons.
    if (n.object() && n.object()->successed())
        RefreshData();
}
