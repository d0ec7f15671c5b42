/*
 * Shows one group and lets its owner edit it through two objects: m_group, the group as received,
 * and m_uigroup, a working copy that the labels, the edits and the save use. takeGroup replaces
 * both and records the copy's picture and description in m_bkPic and m_bkContent, the baseline
 * that tells whether something is unsaved. Whatever changes the copy then calls RefreshData, which
 * redraws the rows and picks the one button to offer. Requests to the manager end in callbacks
 * that hold a QPointer to the controller, and a request refused at once is passed to the same
 * callback as a failure.
 */
#include "GroupDetailVController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Chat/GroupVC.h"
#include "Group/GroupInfoPopController.h"
#include "Group/GroupPages.h"
#include "Group/GroupPicture.h"
#include "Group/GroupStyle.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <QPixmap>
#include <QPointer>

using namespace GroupStyle;

namespace {
// Looked up for each action instead of being stored; the result may be null, and the methods here
// test it before they call it.
OLGroupManager* groupManager() { return OLFactory::GetInstance()->groupManager(); }
// Which rows each section holds, as indexes of the cells.
constexpr int kSectionRows[4][4] = {{0}, {1, 2}, {3}, {4, 5, 6, 7}};
// The count is needed beside kSectionRows because short rows there are padded with 0, which is
// also the index of the picture cell. Section 1 holds cells 1 and 2, and its last two entries are
// padding.
constexpr int kSectionCount[4] = {1, 2, 1, 4};
} // namespace

GroupDetailVController::GroupDetailVController() : BaseTableViewController(UITableViewStyleGrouped) {}

// Ends the observation, so no event is delivered to a controller that is gone.
GroupDetailVController::~GroupDetailVController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// The state is tested first, so even the owner gets no button for a group under review or
// reported. Join is the fallback: it also covers a RoleMember whose myState is not Member, and
// roles this code does not know.
GroupDetailVController::Buttons GroupDetailVController::buttonsFor(qint64 state, int role, int myState)
{
    if (state == OLGroup::StateReview || state == OLGroup::StateReported)
        return Buttons::None;
    if (role == OLGroup::RoleOwner)
        return Buttons::Save;
    if (role == OLGroup::RoleMember && myState == OLGroup::Member)
        return Buttons::Leave;
    return Buttons::Join;
}

// 1 is male and 0 is female; another value gives an empty text, so the row shows no gender rather
// than a wrong one.
QString GroupDetailVController::getOwnerGender(qint64 gender)
{
    return gender == 1 ? QStringLiteral("男") : gender == 0 ? QStringLiteral("女") : QString();
}

// Uses the same codes as getOwnerGender, but here a value other than 0 and 1 means that there is
// no limit.
QString GroupDetailVController::getGenderString(qint64 genderForbid)
{
    return genderForbid == 1 ? QStringLiteral("男性可见") : genderForbid == 0 ? QStringLiteral("女性可见") : QStringLiteral("不限");
}

// Returns a clone, so edits on screen are set on the copy and not on the group held in m_group.
// For the owner, pending values replace the current ones where they are not empty: content "A"
// with updateContent "B" shows "B", while an empty updateContent leaves "A". The role is read from
// m_group, not from the argument.
OLGroupPtr GroupDetailVController::getUIgroup(const OLGroupPtr& group) const
{
    if (!group)
        return nullptr;
    OLGroupPtr copy = group->clone();
    // The owner sees what waits for review.
    if (m_group && m_group->myRole() == OLGroup::RoleOwner) {
        if (!m_group->updateContent().isEmpty())
            copy->setContent(m_group->updateContent());
        if (!m_group->updatePic().isEmpty())
            copy->setPic(m_group->updatePic());
    }
    return copy;
}

// Swaps in a newly received group. With keepUnsaved, edits to the picture or description survive
// the swap, while the baseline still moves to the new values. Example: baseline "A", edited to
// "B", then "C" arrives: the baseline becomes "C", the screen keeps "B", and the edit still counts
// as unsaved.
void GroupDetailVController::takeGroup(const OLGroupPtr& group, bool keepUnsaved)
{
    // The comparison and the two saved values must come before m_uigroup and the baseline are
    // overwritten below. Without a working copy there is nothing unsaved.
    const bool changed = m_uigroup && (m_uigroup->pic() != m_bkPic || m_uigroup->content() != m_bkContent);
    const QString pic = m_uigroup ? m_uigroup->pic() : QString(), content = m_uigroup ? m_uigroup->content() : QString();
    // Must be set before getUIgroup runs, since that method reads the owner role from m_group.
    m_group = group;
    m_uigroup = getUIgroup(group);
    if (!m_uigroup)
        return;
    // Taken from the copy, after the pending values were put in, so text waiting for review does
    // not count as an edit by itself.
    m_bkPic = m_uigroup->pic();
    m_bkContent = m_uigroup->content();
    if (keepUnsaved && changed) {
        m_uigroup->setPic(pic);
        m_uigroup->setContent(content);
    }
}

void GroupDetailVController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    setTitle(QStringLiteral("群资料"));
    const QStringList titles = {QStringLiteral("群头像"), QStringLiteral("群名称"), QStringLiteral("群成员"), QStringLiteral("群简介"),
                                QStringLiteral("群主"),   QStringLiteral("群主性别"), QStringLiteral("性别限制"), QStringLiteral("地区限制")};
    // One tag per title, in the same order. Tagged rows react to a tap, and 0 marks a row that
    // does nothing.
    const int tags[] = {kTagPicture, 0, kTagMembers, kTagContent, 0, 0, 0, 0};
    // The order in which cells are appended is fixed by their users: kSectionRows, the label
    // getters and RefreshData all address them by index, so a new row must be added to each of
    // these.
    for (int i = 0; i < titles.size(); ++i)
        m_cells << OLGroupValueCell(tableView(), titles[i], tags[i]);
    m_cells[2]->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    m_picture = OLGroupPictureView(m_cells[0]);

    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    auto* foot = new UIView(CGRect(0, 0, w, kPageButtonHeight + 2 * kMargin));
    m_update = OLGroupLineButton(QStringLiteral("保存"));
    m_join = OLGroupLineButton(QStringLiteral("申请加入"));
    m_quit = OLGroupLineButton(QStringLiteral("退出该群"));
    m_update->addTarget(this, &GroupDetailVController::btnUpdateClick, UIControlEventTouchUpInside);
    m_join->addTarget(this, &GroupDetailVController::btnJoinClick, UIControlEventTouchUpInside);
    m_quit->addTarget(this, &GroupDetailVController::btnQuitClick, UIControlEventTouchUpInside);
    // The three buttons share one frame, which works because RefreshData shows at most one of
    // them. They start hidden and stay so while there is no group to show.
    for (UIButton* b : {m_update, m_join, m_quit}) {
        b->setFrame(CGRect(kMargin, kMargin, w - 2 * kMargin, kPageButtonHeight));
        b->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        b->setHidden(true);
        foot->addSubview(b);
    }
    tableView()->setTableFooterView(foot);

    auto* more = UIButton::buttonWithType(UIButtonTypeCustom);
    more->setFrame(CGRect(0, 0, kBarButtonWidth, kBarButtonHeight));
    more->setImage(UIImage::imageNamed(QStringLiteral("topbar_btn_moreinfo")), UIControlStateNormal);
    more->setAccessibleName(QStringLiteral("更多"));
    more->addTarget(this, &GroupDetailVController::rightBarButtonAction, UIControlEventTouchUpInside);
    m_barItem = new UIBarButtonItem(more);
    // RefreshData puts this item on the bar and takes it off again, so the controller is its
    // parent and keeps it for the next time.
    m_barItem->setParent(this);
    // With a screen underneath, the back button is replaced by one that calls btnBackClick, which
    // is where unsaved edits are noticed.
    if (navigationController() && navigationController()->viewControllers().size() > 1) {
        UIButton* back = OLStyleBackButton();
        back->addTarget(this, &GroupDetailVController::btnBackClick, UIControlEventTouchUpInside);
        navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));
    }

    OLGroupManager* groups = groupManager();
    // A group passed through setGroup wins over the manager's own. The manager may know none for
    // this id, and then the rows stay empty until the details arrive.
    if (!m_group)
        m_group = groups ? groups->findGroupbyId(m_groupId) : nullptr;
    // A group given without an id on the controller supplies it, because OnGroupMemberChange
    // compares events with m_groupId.
    if (m_groupId.isEmpty() && m_group)
        m_groupId = m_group->Id();
    m_uigroup = getUIgroup(m_group);
    m_editMode = m_group && m_group->myRole() == OLGroup::RoleOwner;
    // The baseline is not set yet, so the copy just made would look edited; false makes takeGroup
    // ignore that.
    takeGroup(m_group, false);
    RefreshData();
    OLError error;
    // A given group is never fetched. When the manager refuses the request at once, the error
    // takes the same path as a failed answer, and a group already on screen stays there.
    if (groups && !m_given && !groups->AsyncGetDetail(m_groupId, OLAsyncCallback(this, &GroupDetailVController::cbGetDetail), &error))
        cbGetDetail(OLAsyncResult::failure(error));
    OLEventHandler(QLatin1String(OLEventGroupMemberStatusChanged)).attachEvent(this, &GroupDetailVController::OnGroupMemberChange);
}

// A success that carries no group is handled like a failure: the current group and its rows are
// left as they are.
void GroupDetailVController::cbGetDetail(const OLAsyncResult& result)
{
    const OLGroupPtr g = result.result().value<OLGroupPtr>();
    if (!result.successed() || !g) {
        OLGroupSayError(this, result);
        return;
    }
    // The answer may come after the owner changed the picture or the description: those stay until saved.
    takeGroup(g, true);
    RefreshData();
}

// Events that failed, carry no group or concern another group are dropped without a message,
// unlike a failed answer in cbGetDetail.
void GroupDetailVController::OnGroupMemberChange(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed())
        return;
    const OLGroupPtr g = n.object()->result().value<OLGroupPtr>();
    if (!g || g->Id() != m_groupId)
        return;
    takeGroup(g, true);
    RefreshData();
}

UITableViewCell* GroupDetailVController::cellWithTag(int tag) const { return OLGroupCellWithTag(m_cells, tag); }

// Redraws from m_uigroup alone and may be called again at any time after viewDidLoad has built the
// cells. Without a group it changes nothing.
void GroupDetailVController::RefreshData()
{
    if (!m_uigroup)
        return;
    OLGroupShowPicture(m_picture, m_uigroup->pic());
    lbName()->setText(m_uigroup->name());
    // A negative count is shown as 0.
    lbCount()->setText(QString::number(std::max(0, int(m_uigroup->userCount()))));
    lbContent()->setText(m_uigroup->content());
    lbOwner()->setText(m_uigroup->ownerRealName());
    lbOwnerGender()->setText(getOwnerGender(m_uigroup->ownerGender()));
    lbGender()->setText(getGenderString(m_uigroup->genderForbid()));
    lbArea()->setText(OLGroupAreaText(m_uigroup->areaForbid()));
    navigationItem()->setRightBarButtonItem(nullptr);
    // Everything that depends on the viewer's rights is switched off first, here and around this
    // loop, so a change from member to non-member leaves no old button, bar item or arrow behind.
    for (UIButton* b : {m_update, m_join, m_quit})
        b->setHidden(true);
    m_cells[3]->setAccessoryType(UITableViewCellAccessoryNone);
    const Buttons buttons = buttonsFor(m_uigroup->state(), m_uigroup->myRole(), m_uigroup->myState());
    switch (buttons) {
    case Buttons::None: break;
    case Buttons::Join:
        // Join is also what buttonsFor returns for an unexpected role, so such a role is logged,
        // yet the button is still offered.
        if (m_uigroup->myRole() != OLGroup::RoleNone && m_uigroup->myRole() != OLGroup::RoleMember)
            OLLog(OLLogLevelInfo, QStringLiteral("当前访问者状态未知:%1").arg(int(m_uigroup->myRole())));
        m_join->setHidden(false);
        break;
    case Buttons::Leave:
        m_quit->setHidden(false);
        navigationItem()->setRightBarButtonItem(m_barItem);
        break;
    case Buttons::Save:
        m_update->setHidden(false);
        m_cells[3]->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        break;
    }
    for (UITableViewCell* c : m_cells)
        c->setNeedsLayout(); // a value row sizes its value label to the text when it lays out
    tableView()->reloadData();
}

NSInteger GroupDetailVController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    return section >= 0 && section < 4 ? kSectionCount[section] : 0;
}

UITableViewCell* GroupDetailVController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const int s = int(indexPath.section()), r = int(indexPath.row());
    // The bounds are checked before the table is read. Example: section 3, row 2 gives cell 6, the
    // gender limit.
    UITableViewCell* cell = s >= 0 && s < 4 && r >= 0 && r < kSectionCount[s] ? m_cells.value(kSectionRows[s][r]) : nullptr;
    if (cell == m_cells.value(0)) {
        OLGroupPlacePicture(m_picture);
    }
    // An index outside the table yields a blank cell instead of null, which lets the selection
    // handler read the tag without a test.
    return cell ? cell : new UITableViewCell(UITableViewCellStyleDefault, QString());
}

CGFloat GroupDetailVController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    return indexPath.section() == 0 ? kFormPictureRow : kFormRow;
}

// Acts on the cell's tag instead of its position, so rows can move between sections without a
// change here. The picture and description handlers check edit mode themselves, while the member
// list opens for every viewer.
void GroupDetailVController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    UITableViewCell* cell = tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (cell->tag() == kTagPicture) {
        doSelectPhoto();
    } else if (cell->tag() == kTagContent) {
        btnClickInfo();
    } else if (cell->tag() == kTagMembers) {
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
        UIViewController* users = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("GroupUsers")) : nullptr;
        if (users && navigationController()) {
            users->setProperty("groupId", m_group ? m_group->Id() : m_groupId);
            navigationController()->pushViewController(users, true);
        }
    }
}

void GroupDetailVController::doSelectPhoto()
{
    if (!m_editMode)
        return;
    QPointer<GroupDetailVController> self(this);
    // The first callback only previews the chosen image; the second gets the result, whose string
    // becomes the copy's picture.
    OLPickGroupPicture(
        this, [self](const QImage& image) { self->m_picture->setImage(UIImage(QPixmap::fromImage(image))); },
        [self](const OLAsyncResult& r) {
            if (!r.successed() || !self->m_uigroup) {
                OLGroupSayError(self, r);
                return;
            }
            // m_bkPic is left alone, so the new picture counts as unsaved until the group is
            // saved.
            self->m_uigroup->setPic(r.result().toString());
            self->RefreshData();
        });
}

void GroupDetailVController::btnClickInfo()
{
    if (!m_editMode || !m_uigroup)
        return;
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
    UIViewController* editor = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("SetEditText")) : nullptr;
    if (!editor || !navigationController())
        return;
    // "CSign" is the type under which settingFinished stores a description, and the limits 15 and
    // 300 below match those in checkCondition, so the three places must change together.
    editor->setProperty("cType", QStringLiteral("CSign"));
    editor->setProperty("cTitle", QStringLiteral("群简介"));
    editor->setProperty("cMinNum", 15);
    editor->setProperty("cMaxNum", 300);
    editor->setProperty("cValue", m_uigroup->content());
    editor->setProperty("delegate", QVariant::fromValue<QObject*>(this));
    navigationController()->pushViewController(editor, true);
}

// Stores an edited value in the working copy only; nothing is sent until btnUpdateClick. A type
// that is not listed changes nothing.
void GroupDetailVController::settingFinished(const QString& type, const QString& value)
{
    if (!m_uigroup)
        return;
    if (type == QLatin1String("CName")) {
        m_uigroup->setName(value);
    } else if (type == QLatin1String("CSign")) {
        m_uigroup->setContent(value);
    } else if (type == QLatin1String("CProv")) {
        OLGroupAreaChosen(this, value);
        m_uigroup->setAreaForbid(value);
    }
    RefreshData();
}

// Besides answering, it opens the pop-up when the length is wrong, so call it only when the user
// should see that. 15 and 300 pass, 14 and 301 do not. QString counts UTF-16 units, so many emoji
// count as two or more, and a missing copy counts as 0.
bool GroupDetailVController::checkCondition()
{
    const qsizetype n = m_uigroup ? m_uigroup->content().size() : 0;
    if (n >= 15 && n <= 300)
        return true;
    GroupInfoPopController::CreateView(this, {QStringLiteral("群简介15到300字以内")});
    return false;
}

void GroupDetailVController::btnUpdateClick()
{
    OLGroupManager* groups = groupManager();
    // The length is checked before the overlay is shown, so a rejected description leaves no
    // overlay with no answer to remove it.
    if (!groups || !m_uigroup || !checkCondition())
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(this, QString());
    const std::function<void(const OLAsyncResult&)> done = closingAnswer();
    OLError error;
    // A false return is answered here with the error, which hides the overlay just as a late
    // failure would.
    if (!groups->AsyncEditGroup(m_uigroup, OLAsyncCallback(done), &error))
        done(OLAsyncResult::failure(error));
}

void GroupDetailVController::btnJoinClick()
{
    OLGroupManager* groups = groupManager();
    if (!groups || !m_uigroup)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(this, QString());
    const std::function<void(const OLAsyncResult&)> done = closingAnswer();
    OLError error;
    if (!groups->AsyncJoinGroup(m_uigroup->Id(), OLAsyncCallback(done), &error))
        done(OLAsyncResult::failure(error));
}

// Does not use closingAnswer, because success here may have to close two screens instead of one.
void GroupDetailVController::btnQuitClick()
{
    OLGroupManager* groups = groupManager();
    if (!groups || !m_uigroup)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showWaiting(this, QString());
    QPointer<GroupDetailVController> self(this);
    // The id is copied now, since m_uigroup can be replaced by an event before the answer comes.
    const QString id = m_uigroup->Id();
    const auto done = [self, id](const OLAsyncResult& r) {
        if (!self)
            return;
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->hideWaiting(self);
        if (!r.successed()) {
            OLGroupSayError(self, r);
            return;
        }
        // Closes the details and, when it lies just under them, this group's chat; nothing further down.
        UINavigationController* nav = self->navigationController();
        if (!nav)
            return;
        const QList<UIViewController*> stack = nav->viewControllers();
        const int at = int(stack.indexOf(self.data()));
        // keep is the index of the screen to return to. For list, this group's chat, details, at
        // is 2 and keep goes from 1 to 0, the list; with another group's chat in the middle it
        // stays 1.
        int keep = at - 1;
        if (auto* chat = qobject_cast<GroupVC*>(stack.value(keep)); chat && chat->forGroup() && chat->toID() == id)
            --keep;
        // A negative index means that no screen is left to return to, and then nothing is popped.
        if (keep >= 0)
            nav->popToViewController(stack[keep], true);
    };
    OLError error;
    if (!groups->AsyncDeleteGroup(id, OLAsyncCallback(done), &error))
        done(OLAsyncResult::failure(error));
}

void GroupDetailVController::rightBarButtonAction()
{
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("返回"), QString(), {QStringLiteral("举报该群")});
    sheet->setTag(200);
    const NSInteger first = sheet->firstOtherButtonIndex();
    QPointer<GroupDetailVController> self(this);
    // Only the report button's index goes on; the return button ends here. The group is tested
    // again because the sheet may stay open for a while.
    QObject::connect(sheet, &UIActionSheet::clickedButtonAtIndex, this, [self, first](NSInteger index) {
        OLGroupManager* groups = groupManager();
        if (!self || index != first || !groups || !self->m_uigroup)
            return;
        const auto done = [self](const OLAsyncResult& r) {
            if (!self)
                return;
            if (r.successed())
                makeToast(self->view(), QStringLiteral("已举报"), 1.5, QStringLiteral("center"));
            else
                OLGroupSayError(self, r);
        };
        OLError error;
        if (!groups->asyncReport(self->m_uigroup->userId(), self->m_uigroup->Id(), 999, OLAsyncCallback(done), &error))
            done(OLAsyncResult::failure(error));
    });
    sheet->showInView(view());
}

// Builds the callback shared by saving and joining. It is returned as a function so the caller can
// both hand it to the manager and run it directly when the request is refused.
std::function<void(const OLAsyncResult&)> GroupDetailVController::closingAnswer()
{
    // The waiting overlay goes; success closes the details, a failure is said.
    QPointer<GroupDetailVController> self(this);
    return [self](const OLAsyncResult& r) {
        if (!self)
            return;
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->hideWaiting(self);
        if (r.successed())
            self->leaveScreen();
        else
            OLGroupSayError(self, r);
    };
}

void GroupDetailVController::leaveScreen()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// Compares the picture and description with the baseline from takeGroup. If both match, or no
// group was ever loaded, the screen closes without a question.
void GroupDetailVController::btnBackClick()
{
    if (!m_uigroup || (m_uigroup->pic() == m_bkPic && m_uigroup->content() == m_bkContent)) {
        leaveScreen();
        return;
    }
    auto* alert = new UIAlertView(QString(), QStringLiteral("群资料已经修改,是否放弃"), nullptr, QStringLiteral("取消"), {QStringLiteral("放弃")});
    QPointer<GroupDetailVController> self(this);
    QObject::connect(alert, &UIAlertView::clickedButtonAtIndex, this, [self](NSInteger index) {
        // The cancel button has index 0 and the single other button, which gives up the edits, has
        // index 1.
        if (self && index == 1)
            self->leaveScreen();
    });
    alert->show();
}
