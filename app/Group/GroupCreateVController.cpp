/*
 * Runs a form of five fixed rows that edits one OLGroup held in m_group and sends it to the group
 * manager. viewDidLoad builds the rows and footer, then gets the group in one of three ways: a new
 * one, a copy of the cached one, or a copy of one fetched asynchronously. Row taps push editors
 * that report back through settingFinished, which writes to m_group and calls RefreshData to
 * redraw everything from it. btnCreate_ validates and sends, and CBCreate receives each outcome,
 * including a request that could not be started.
 */
#include "GroupCreateVController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Group/GroupInfoPopController.h"
#include "Group/GroupPages.h"
#include "Group/GroupPicture.h"
#include "Group/GroupStyle.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLGroupManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLServerConfig.h"

#include <QPixmap>
#include <QPointer>

using namespace GroupStyle;

namespace {
// Returns null when there is no account manager or no account, so callers test the result before
// reading from it.
OLAccountPtr ownAccount()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->account() : nullptr;
}
} // namespace

GroupCreateVController::GroupCreateVController() : BaseTableViewController(UITableViewStyleGrouped) {}

// Tests each condition separately, so several messages can come back together; an empty list means
// the group may be sent. The own portrait stands in for a missing group picture.
QStringList GroupCreateVController::conditionMessages(const OLGroup& group, const QString& ownPortrait)
{
    QStringList messages;
    if (group.pic().isEmpty() && ownPortrait.isEmpty())
        messages << QStringLiteral("图片不能为空");
    if (group.name().isEmpty())
        messages << QStringLiteral("群名称不能为空");
    // Both bounds are allowed: 15 and 300 characters pass, 14 and 301 do not. An empty description
    // fails here too, so it needs no message of its own.
    if (group.content().size() < 15 || group.content().size() > 300)
        messages << QStringLiteral("群简介15到300字以内");
    return messages;
}

// Picks the two footer texts. Editing shows only the own name, a creation score of zero or less
// shows only a fixed sentence, and otherwise both lines are filled.
GroupCreateVController::PointsTexts GroupCreateVController::pointsTexts(bool editMode, qint64 createScore, qint64 score,
                                                                        const QString& ownName)
{
    PointsTexts t;
    if (editMode) {
        t.second = ownName;
        return t;
    }
    // This return also keeps zero from reaching the division below.
    if (createScore <= 0) {
        t.second = QStringLiteral("您可以创建一个群聊");
        return t;
    }
    // Integer division drops the remainder: 250 points at 100 a group give 2 groups.
    const QString a = QString::number(score), b = QString::number(score / createScore);
    t.firstHidden = false;
    t.first = NSAttributedString(QStringLiteral("你有%1个积分,还可以创建%2个群聊").arg(a, b));
    const QVariant orange = QVariant::fromValue(QColor(pointsHighlight()));
    // The first number follows the two characters "你有". With 250 and 2 it covers positions 2 to 4;
    // "创建" is then found at 12, so the second number is coloured at 14.
    t.first.addAttribute(NSForegroundColorAttributeName, orange, NSMakeRange(2, a.size()));
    const qsizetype at = t.first.string().indexOf(QStringLiteral("创建"));
    if (at >= 0)
        t.first.addAttribute(NSForegroundColorAttributeName, orange, NSMakeRange(at + 2, b.size()));
    t.second = QStringLiteral("%1积分可以创建一个群聊").arg(createScore);
    return t;
}

void GroupCreateVController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    // The mode is settled once, here, so editGroupId has to be set before the view loads.
    m_editMode = !m_editGroupId.isEmpty();
    setTitle(m_editMode ? QStringLiteral("修改群资料") : QStringLiteral("创建群"));
    initBackButton(this);
    // The order is fixed: lbName to lbArea index into this list, and the data source maps rows
    // onto it. The tags, not the positions, decide which editor a tap opens.
    m_cells = {OLGroupValueCell(tableView(), QStringLiteral("群头像"), kTagPicture), OLGroupValueCell(tableView(), QStringLiteral("群名称"), kTagName),
               OLGroupValueCell(tableView(), QStringLiteral("群简介"), kTagContent), OLGroupValueCell(tableView(), QStringLiteral("性别限制"), kTagGender),
               OLGroupValueCell(tableView(), QStringLiteral("地区限制"), kTagArea)};
    for (UITableViewCell* c : m_cells)
        c->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    m_picture = OLGroupPictureView(m_cells[0]);

    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    // The footer starts at screen width, and the flexible widths let its parts follow when the
    // footer is resized. With kGap 8 and lines of 20, the texts start at 8 and 28 and the button
    // at 56.
    auto* foot = new UIView(CGRect(0, 0, w, kFormFooterHeight));
    m_scoreDesc = OLGroupPageLabel();
    m_scoreDesc->setFrame(CGRect(kMargin, kGap, w - 2 * kMargin, kPopLineHeight));
    m_scoreDesc->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_scoreDesc2 = OLGroupPageLabel();
    m_scoreDesc2->setFrame(CGRect(kMargin, kGap + kPopLineHeight, w - 2 * kMargin, kPopLineHeight));
    m_scoreDesc2->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_create = OLGroupLineButton(m_editMode ? QStringLiteral("保存") : QStringLiteral("创建"));
    m_create->setFrame(CGRect(kMargin, kGap + 2 * kPopLineHeight + kGap, w - 2 * kMargin, kPageButtonHeight));
    m_create->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_create->addTarget(this, &GroupCreateVController::btnCreate_, UIControlEventTouchUpInside);
    // The casts give the braced list a single element type, which the loop needs.
    for (UIView* v : {static_cast<UIView*>(m_scoreDesc), static_cast<UIView*>(m_scoreDesc2), static_cast<UIView*>(m_create)})
        foot->addSubview(v);
    tableView()->setTableFooterView(foot);

    const OLAccountPtr own = ownAccount();
    if (!m_editMode) {
        // A new group starts with the user's own area as its limit, or an empty one when no
        // account is available.
        m_group = std::make_shared<OLGroup>();
        m_group->setGenderForbid(-1);
        m_group->setAreaForbid(own ? own->areaCode() : QString());
        RefreshData();
        return;
    }
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    const OLGroupPtr cached = groups ? groups->findGroupbyId(m_editGroupId) : nullptr;
    if (cached) {
        startEditing(cached);
        return;
    }
    // Not cached: the form waits for the group's details, and closes when they cannot be had.
    m_create->setEnabled(false);
    // m_group is still null here, so this draws the picture and footer but leaves the value rows
    // alone. Row taps are ignored until startEditing supplies the group.
    RefreshData();
    // The answer may come after the form is gone; the QPointer then reads null and the callbacks
    // return without touching it.
    QPointer<GroupCreateVController> self(this);
    // Shared by the two ways to fail: a request that cannot be started, and an answer without a
    // usable group.
    const auto failed = [self](const OLError& error) {
        if (!self)
            return;
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showAlert(self, error.getDescription());
        if (self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    };
    OLError error;
    if (!groups || !groups->AsyncGetDetail(m_editGroupId, OLAsyncCallback([self, failed](const OLAsyncResult& r) {
                                               if (!self)
                                                   return;
                                               const OLGroupPtr g = r.result().value<OLGroupPtr>();
                                               // A successful answer that carries no group counts
                                               // as a failure too.
                                               if (!r.successed() || !g)
                                                   return failed(r.error());
                                               self->startEditing(g);
                                           }),
                                           &error))
        failed(error);
}

// Common end of the cached and the fetched path. It needs the cells and footer to exist, since it
// finishes by redrawing them.
void GroupCreateVController::startEditing(const OLGroupPtr& cached)
{
    // The editors write into this clone, so the manager's cached object does not change while the
    // user types.
    m_group = cached->clone();
    // An empty area limit is filled with the user's own area, in the copy only.
    if (m_group->areaForbid().isEmpty())
        if (const OLAccountPtr own = ownAccount())
            m_group->setAreaForbid(own->areaCode());
    // Turns the button back on after the wait for a fetched group, unless a save is running.
    m_create->setEnabled(!m_saving);
    RefreshData();
}

UITableViewCell* GroupCreateVController::cellWithTag(int tag) const { return OLGroupCellWithTag(m_cells, tag); }

// Redraws the rows and footer from m_group, the account and the configuration. It reaches the
// labels through m_cells, so it may be called only after viewDidLoad has filled that list. Code
// that changes m_group calls it afterwards, as nothing watches the group.
void GroupCreateVController::RefreshData()
{
    const OLAccountPtr own = ownAccount();
    OLGroupShowPicture(m_picture, m_group && !m_group->pic().isEmpty() ? m_group->pic() : (own ? own->portrait() : QString()));
    if (m_group) {
        lbName()->setText(m_group->name());
        lbContent()->setText(m_group->content());
        lbGender()->setText(OLGroupGenderLimitText(m_group->genderForbid()));
        lbArea()->setText(OLGroupAreaText(m_group->areaForbid()));
    }
    const OLServerConfig* config = OLServerConfig::ofSession();
    // Without a session configuration the creation score counts as 0, which selects the fixed
    // sentence when creating.
    const PointsTexts t = pointsTexts(m_editMode, config ? config->groupCreateScore() : 0, m_score, own ? own->name() : QString());
    m_scoreDesc->setHidden(t.firstHidden);
    m_scoreDesc->setAttributedText(t.first);
    m_scoreDesc2->setText(t.second);
    for (UITableViewCell* c : m_cells)
        c->setNeedsLayout(); // a value row sizes its value label to the text when it lays out
    tableView()->reloadData();
}

UITableViewCell* GroupCreateVController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // Section 0 holds the picture; row r of section 1 is cell 1 + r, so row 3 gives cell 4, the
    // area. The same cell objects are handed out each time, which is why RefreshData can write to
    // their labels directly.
    UITableViewCell* cell = m_cells.value(indexPath.section() == 0 ? 0 : 1 + int(indexPath.row()));
    if (cell == m_cells[0]) {
        OLGroupPlacePicture(m_picture);
    }
    return cell;
}

CGFloat GroupCreateVController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    return indexPath.section() == 0 ? kFormPictureRow : kFormRow;
}

// Pushes a scene of the "Setting" storyboard, configured through Qt properties by name, so this
// class needs no editor header. The keys in props must match the editor's property names. They are
// set in the map's sorted key order, not in the order the caller wrote them.
void GroupCreateVController::openEditor(const QString& scene, const QVariantMap& props)
{
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
    UIViewController* editor = board ? board->instantiateViewControllerWithIdentifier(scene) : nullptr;
    if (!editor || !navigationController())
        return;
    for (auto it = props.begin(); it != props.end(); ++it)
        editor->setProperty(it.key().toUtf8().constData(), it.value());
    // The explicit QObject* makes the variant hold the base pointer type instead of this class's
    // own.
    editor->setProperty("delegate", QVariant::fromValue<QObject*>(this));
    navigationController()->pushViewController(editor, true);
}

void GroupCreateVController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Asks the data source for the row's cell, so the mapping from row to cell stays in one place.
    UITableViewCell* cell = tableViewCellForRowAtIndexPath(tableView, indexPath);
    if (!cell || !m_group)
        return;
    switch (cell->tag()) {
    case kTagName:
        openEditor(QStringLiteral("SetEditText"), {{"cType", "CName"}, {"cTitle", QStringLiteral("群名称")}, {"cMaxNum", 10},
                                                   {"cTint", QString("")}, {"cValue", m_group->name()}});
        break;
    case kTagContent:
        // 15 and 300 repeat the limits in conditionMessages; change them together.
        openEditor(QStringLiteral("SetEditText"), {{"cType", "CSign"}, {"cTitle", QStringLiteral("群简介")}, {"cMinNum", 15},
                                                   {"cMaxNum", 300}, {"cValue", m_group->content()}});
        break;
    case kTagGender:
        // The gender limit goes out as display text and settingFinished turns it back into a
        // number, while the area limit travels in its stored form both ways.
        openEditor(QStringLiteral("SetEditMulti"), {{"cType", "CGenderLimit"}, {"cTitle", QStringLiteral("性别限制")},
                                                    {"cFooterTitle", QStringLiteral("资料项只能设置一次, 以后不能编辑")},
                                                    {"cValue", OLGroupGenderLimitText(m_group->genderForbid())}});
        break;
    case kTagArea:
        openEditor(QStringLiteral("SetEditMulti"), {{"cType", "CProv"}, {"cTitle", QStringLiteral("地区限制")}, {"cValue", m_group->areaForbid()}});
        break;
    case kTagPicture: doSelectPhoto(); break;
    default: break;
    }
}

// type is the cType that openEditor handed to the editor, so the strings here and in
// tableViewDidSelectRowAtIndexPath must agree. An unknown type changes nothing in the group and
// only redraws.
void GroupCreateVController::settingFinished(const QString& type, const QString& value)
{
    if (!m_group)
        return;
    if (type == QLatin1String("CName")) {
        m_group->setName(value);
    } else if (type == QLatin1String("CSign")) {
        m_group->setContent(value);
    } else if (type == QLatin1String("CGenderLimit")) {
        m_group->setGenderForbid(OLGroupGenderLimitOf(value));
    } else if (type == QLatin1String("CProv")) {
        OLGroupAreaChosen(this, value);
        m_group->setAreaForbid(value);
    }
    RefreshData();
}

void GroupCreateVController::doSelectPhoto()
{
    QPointer<GroupCreateVController> self(this);
    // The first callback changes only what the row shows. The group itself gets its picture from
    // the second one, whose result is the string stored as pic.
    OLPickGroupPicture(
        this, [self](const QImage& image) { self->m_picture->setImage(UIImage(QPixmap::fromImage(image))); },
        [self](const OLAsyncResult& r) {
            // After a failure the group keeps the picture it had.
            if (!r.successed() || !self->m_group)
                return;
            self->m_group->setPic(r.result().toString());
            self->RefreshData();
        });
}

// Returns true when nothing is missing, otherwise opens the pop-up and returns false. A null group
// yields no messages and so passes, which is why btnCreate_ tests m_group first.
bool GroupCreateVController::checkCondition()
{
    const OLAccountPtr own = ownAccount();
    const QStringList messages = m_group ? conditionMessages(*m_group, own ? own->portrait() : QString()) : QStringList();
    if (messages.isEmpty())
        return true;
    GroupInfoPopController::CreateView(this, messages);
    return false;
}

void GroupCreateVController::btnCreate_()
{
    OLGroupManager* groups = OLFactory::GetInstance()->groupManager();
    // checkCondition stands last because it can open the pop-up; a tap during a save, or without a
    // group or manager, stops before that.
    if (m_saving || !m_group || !groups || !checkCondition())
        return;
    // Set before sending, so that CBCreate clears it whichever way the request ends.
    m_saving = true;
    m_create->setEnabled(false);
    OLError error;
    const OLAsyncCallback done(this, &GroupCreateVController::CBCreate);
    const bool sent = m_editMode ? groups->AsyncEditGroup(m_group, done, &error) : groups->AsyncCreateGroup(m_group, done, &error);
    // A request that could not be started gets no other answer here, so CBCreate is called
    // directly to restore the button and report the error.
    if (!sent)
        CBCreate(OLAsyncResult::failure(error));
}

// Releases the saving state first, for success and failure alike. Success leaves the form; a
// failure keeps it open with the edits still in m_group, so the user can try again.
void GroupCreateVController::CBCreate(const OLAsyncResult& result)
{
    m_saving = false;
    m_create->setEnabled(true);
    if (result.successed()) {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
        return;
    }
    OLGroupSayError(this, result);
}
