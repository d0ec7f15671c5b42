/*
 * Shows the call history grouped by day, with neighbouring calls of the same person and type
 * folded into one row. The source is read once per rebuild and gives two ready sets of sections
 * and rows, one for everything and one for missed calls. The segment in the table header decides
 * through sections() and rows() which set the table methods see. Deleting a row removes the
 * records folded into it and then rebuilds both sets. Names and portraits aren't stored in the
 * rows but looked up as each cell is drawn, so a change of people needs just a redraw.
 */
#include "HistoryListViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/UIView+BadgeView.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "TalkStyle.h"
#include "Utils/OLCollectionExt.h"

#include <QUrl>
#include <algorithm>

namespace {

// Day keys and times are cut out of this text by position, so a change of format must go with
// getSubDateString, getTimeString and getSectionText.
const QString kDateFormat = QStringLiteral("yyyy年MM月dd日 HH:mm:ss");
// The tags are how a reused cell's subviews are found again; they start at 1 because 0 is the tag
// a UIKit view has by default.
enum : NSInteger { kTagPortrait = 1, kTagName, kTagIcon, kTagContent, kTagCount, kTagDial };

// Drops the milliseconds and gives the device's local time, so the days of the list begin at local
// midnight.
QString dateString(qint64 ms) { return QDateTime::fromSecsSinceEpoch(ms / 1000).toString(kDateFormat); }

// Starts a row from one record. As the records come newest first, the row shows the time, content
// and unread count of the newest call; later ones add only their ids.
CombineHisRecordPtr createCombineHisRecord(const OLHistory& h)
{
    auto row = std::make_shared<CombineHisRecord>();
    row->historyId = h.historyId();
    row->historyType = h.historyType();
    row->displayTime = HistoryListViewController::getTimeString(h.createAt());
    row->mobileNo = h.friendMobile();
    row->combineHisIds.append(h.historyId());
    row->content = h.content();
    row->unreadIMMsgCount = h.unreadMessageCount();
    row->msgType = h.messageType();
    return row;
}

// Compares person and type but not the day; initRecordSection sees to it that a row stays within
// one day.
bool needCombineHistory(const OLHistory& a, const OLHistory& b)
{
    return a.friendMobile() == b.friendMobile() && a.historyType() == b.historyType();
}

// Returns the label so that the caller can go on to set its colour; the parent view already holds
// it.
UILabel* tagged(UIView* parent, NSInteger tag, const CGRect& frame, const UIFont& font)
{
    auto* l = new UILabel(frame);
    l->setTag(tag);
    l->setFont(font);
    l->setBackgroundColor(UIColor::clearColor());
    parent->addSubview(l);
    return l;
}

} // namespace

// By default both reading and removing go to the kept call records. The two belong together: a
// delete shows only if the source no longer returns what the remover was given.
HistoryListViewController::HistoryListViewController()
    : UITableViewController(UITableViewStylePlain), m_source([] { return OLHistory::ofCallRecords(); }),
      m_remover([](const QList<qint64>& ids) { OLHistory::removeCallRecords(ids); })
{
}

// Pairs with the attachment to the people's change event in viewDidLoad.
HistoryListViewController::~HistoryListViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

void HistoryListViewController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    setTitle(QStringLiteral("历史记录"));
    const CGFloat w = view()->bounds().width();
    auto* header = new UIView(CGRect(0, 0, w, 44));
    recordSegment = new UISegmentedControl({QStringLiteral("全部"), QStringLiteral("未接来电")});
    recordSegment->setFrame(CGRect(40, 7, w - 80, 30));
    // Segment 0 is the full list and 1 the missed calls; sections(), rows() and the empty text
    // test for 1.
    recordSegment->setSelectedSegmentIndex(0);
    recordSegment->addTarget(this, &HistoryListViewController::allOrNotAnswerValueChanged, UIControlEventValueChanged);
    header->addSubview(recordSegment);
    tableView()->setTableHeaderView(header);

    // Starts at 44, just below the header, so the segment stays within reach while the list is
    // empty.
    emptyRecordView = new UIView(CGRect(0, 44, w, 200));
    emptyRecordLabel = new UILabel(CGRect(20, 40, w - 40, 100));
    emptyRecordLabel->setNumberOfLines(0);
    emptyRecordLabel->setTextAlignment(NSTextAlignmentCenter);
    emptyRecordLabel->setTextColor(TalkStyle::historyText());
    emptyRecordLabel->setFont(TalkStyle::historyEmptyFont());
    emptyRecordView->addSubview(emptyRecordLabel);
    tableView()->addSubview(emptyRecordView);

    // Kept here so that they survive being taken off the bar while the list is empty.
    m_copyClearBtn = new UIBarButtonItem(QStringLiteral("清空"), UIBarButtonItemStylePlain, this,
                                         [this](UIBarButtonItem*) { clearButtonClicked(); });
    m_copyEditBtn = new UIBarButtonItem(QStringLiteral("编辑"), UIBarButtonItemStylePlain, this,
                                        [this](UIBarButtonItem*) { editButtonClicked(); });
    // With this screen as parent the buttons live as long as it does, whether or not the bar holds
    // them.
    m_copyClearBtn->setParent(this);
    m_copyEditBtn->setParent(this);
    m_isEdit = false;
    OLEventHandler(QLatin1String(OLEventBuddysInfoChanged)).attachEvent(this, &HistoryListViewController::onBuddysInfoChanged);
    // The data comes first, then the table, then the empty state, which needs the segment, the
    // labels and both buttons made above.
    initHisDataStructure();
    tableView()->reloadData();
    updateEmptyState();
}

// Missed calls are picked out before the folding, so the two sets can fold differently. A missed,
// an outgoing and a missed call with one person on one day make three rows in the full list, but a
// single row of two among the missed ones.
void HistoryListViewController::initHisDataStructure()
{
    const QList<OLHistoryPtr> all = m_source ? m_source() : QList<OLHistoryPtr>();
    initRecordSection(m_recordSec, m_recordDic, all);
    initRecordSection(m_notAnsRecordSec, m_notAnsRecordDic, getNotAnswerRecordFromHisList(all));
}

// The full refresh, for when the records themselves have changed; onBuddysInfoChanged and the
// segment need less.
void HistoryListViewController::onHistoryChanged()
{
    initHisDataStructure();
    tableView()->reloadData();
    updateEmptyState();
}

void HistoryListViewController::onBuddysInfoChanged(const OLNotification&) { tableView()->reloadData(); }

void HistoryListViewController::initRecordSection(Sections& sections, Rows& rows, QList<OLHistoryPtr> list)
{
    // Cleared before the test for an empty list, so that a source without records also empties the
    // screen.
    sections.clear();
    rows.clear();
    // The sort and the loop dereference the entries, so nulls must go first.
    list.removeAll(nullptr);
    if (list.isEmpty())
        return;
    // Newest first; of two records with the same time the one with the higher id comes first,
    // which keeps the order the same between reloads.
    std::stable_sort(list.begin(), list.end(), [](const OLHistoryPtr& a, const OLHistoryPtr& b) {
        return a->createAt() != b->createAt() ? a->createAt() > b->createAt() : a->historyId() > b->historyId();
    });
    for (int i = 0; i < list.size(); ++i) {
        const OLHistory& h = *list[i];
        const QString key = getSubDateString(h.createAt());
        // The first record of a day always opens a new row, so a run of calls across midnight is
        // split. Example, one person in one day: missed at 10:05 and 10:03, outgoing at 09:00 give
        // two rows, the first showing 10:05 with two ids.
        if (!sections.contains(key)) {
            sections.append(key);
            rows[key].append(createCombineHisRecord(h));
            continue;
        }
        QList<CombineHisRecordPtr>& day = rows[key];
        // Only neighbours in the sorted order merge.
        if (i > 0 && needCombineHistory(h, *list[i - 1]) && !day.isEmpty())
            day.last()->combineHisIds.append(h.historyId());
        else
            day.append(createCombineHisRecord(h));
    }
}

// Takes TypeMissed alone; TypeForbidden records stay out, although both are drawn in red.
QList<OLHistoryPtr> HistoryListViewController::getNotAnswerRecordFromHisList(const QList<OLHistoryPtr>& list)
{
    QList<OLHistoryPtr> out;
    for (const OLHistoryPtr& h : list)
        if (h && h->historyType() == OLHistory::TypeMissed)
            out.append(h);
    return out;
}

// With the text "2024年01月05日 09:07:03" the first 11 characters are "2024年01月05日", the day key.
// Position 11 is the space, and the 5 characters from 12 are "09:07".
QString HistoryListViewController::getSubDateString(qint64 ms) { return dateString(ms).left(11); }
QString HistoryListViewController::getTimeString(qint64 ms) { return dateString(ms).mid(12, 5); }

// Compares day keys, not spans of time: at 00:10 a call from 23:50 is already "昨天". Any other day
// is shown as its key.
QString HistoryListViewController::getSectionText(const QString& dayKey, const QDateTime& now)
{
    if (dayKey == now.toString(kDateFormat).left(11))
        return QStringLiteral("今天");
    if (dayKey == now.addSecs(-86400).toString(kDateFormat).left(11))
        return QStringLiteral("昨天");
    return dayKey;
}

// Types without a case of their own, TypeWelcome among them, get the "add" picture.
QString HistoryListViewController::getHisTypeIconString(int historyType)
{
    switch (historyType) {
    case OLHistory::TypeCall: return QStringLiteral("record_type_call");
    case OLHistory::TypeAnswer: return QStringLiteral("record_type_answer");
    case OLHistory::TypeMissed: return QStringLiteral("record_type_miss_call");
    case OLHistory::TypeForbidden: return QStringLiteral("record_type_forbbiden");
    case OLHistory::TypeMessage: return QStringLiteral("record_type_msg");
    default: return QStringLiteral("record_type_add");
    }
}

// Must choose by the same test as rows(), since the keys of one set are looked up in the other.
// Until the segment is made, both give the full list.
const HistoryListViewController::Sections& HistoryListViewController::sections() const
{
    return recordSegment && recordSegment->selectedSegmentIndex() == 1 ? m_notAnsRecordSec : m_recordSec;
}

const HistoryListViewController::Rows& HistoryListViewController::rows() const
{
    return recordSegment && recordSegment->selectedSegmentIndex() == 1 ? m_notAnsRecordDic : m_recordDic;
}

// value() answers an index out of range with a default, so a bad section or row ends in a null
// record instead of a failure. Callers have to test for null.
CombineHisRecordPtr HistoryListViewController::getComHisRecord(const NSIndexPath& indexPath) const
{
    const QString key = sections().value(int(indexPath.section()));
    return rows().value(key).value(int(indexPath.row()));
}

// Judged by the set on show: with no missed calls the clear and edit buttons leave the bar even if
// the full list has records, and switching back returns them.
void HistoryListViewController::updateEmptyState()
{
    if (!emptyRecordView)
        return;
    const bool empty = sections().isEmpty();
    emptyRecordView->setHidden(!empty);
    if (empty) {
        emptyRecordLabel->setText(recordSegment->selectedSegmentIndex() == 1
                                      ? QStringLiteral("暂无未接来电")
                                      : QStringLiteral("还没有任何记录\n 立即给您的朋友\n 拨打一个视频电话吧!"));
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setRightBarButtonItem(nullptr);
    } else {
        navigationItem()->setLeftBarButtonItem(m_copyClearBtn);
        navigationItem()->setRightBarButtonItem(m_copyEditBtn);
    }
}

NSInteger HistoryListViewController::numberOfSectionsInTableView(UITableView*)
{
    return NSInteger(sections().size());
}

NSInteger HistoryListViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    // An unknown section yields an empty list here, and so 0 rows.
    return NSInteger(rows().value(sections().value(int(section))).size());
}

UIView* HistoryListViewController::tableViewViewForHeaderInSection(UITableView*, NSInteger section)
{
    auto* header = new UIImageView(CGRect(0, 0, 320, 24));
    header->setImage(UIImage::imageNamed(QStringLiteral("bg_history_section")));
    auto* label = new UILabel;
    label->setTextColor(TalkStyle::historyText());
    label->setFont(TalkStyle::historySectionFont());
    label->setBackgroundColor(UIColor::clearColor());
    label->setText(getSectionText(sections().value(int(section))));
    label->sizeToFit();
    // Centres the text in the header's height of 24: a label 16 high gets a top of 4. Its size is
    // valid only after sizeToFit.
    label->setFrame(CGRect(7, 12 - label->height() / 2, label->width(), label->height()));
    header->addSubview(label);
    return header;
}

UITableViewCell* HistoryListViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("recordCell"));
    // The subviews are built once per cell. What depends on the record is set below on each pass,
    // since a reused cell still carries another row's look.
    if (!cell) {
        cell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("recordCell"));
        UIView* c = cell->contentView();
        auto* portrait = new UIImageView(CGRect(10, 8, 44, 44));
        portrait->setTag(kTagPortrait);
        portrait->layer()->setCornerRadius(22);
        portrait->layer()->setMasksToBounds(true);
        c->addSubview(portrait);
        tagged(c, kTagName, CGRect(64, 8, 150, 22), TalkStyle::historyNameFont());
        auto* icon = new UIImageView(CGRect(64, 35, 16, 16));
        icon->setTag(kTagIcon);
        c->addSubview(icon);
        tagged(c, kTagContent, CGRect(84, 32, 170, 22), TalkStyle::historyContentFont())->setTextColor(TalkStyle::historyText());
        tagged(c, kTagCount, CGRect(0, 8, 40, 22), TalkStyle::historyCountFont())->setTextColor(UIColor::lightGrayColor());
        auto* dial = new UIButton(CGRect(tableView->bounds().width() - 54, 8, 44, 44));
        dial->setTag(kTagDial);
        dial->setImage(UIImage::imageNamed(QStringLiteral("dial_row_video")), UIControlStateNormal);
        // The button keeps the cell, not an index path: the cell is reused for other rows, so its
        // row is looked up at the moment of the touch.
        dial->addTarget(this, [this, cell](UIControl*) { dialRow(this->tableView()->indexPathForCell(cell)); },
                        UIControlEventTouchUpInside);
        c->addSubview(dial);
    }
    const CombineHisRecordPtr row = getComHisRecord(indexPath);
    if (!row)
        return cell;
    UIView* c = cell->contentView();
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    // Looked up anew for each drawing, which is why a table reload is enough after a change of
    // people.
    const OLBuddyPtr person = buddies ? buddies->findOrCreateBuddy(row->mobileNo) : nullptr;

    auto* portrait = static_cast<UIImageView*>(c->viewWithTag(kTagPortrait));
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    if (person && !person->portrait().isEmpty())
        loadImageWithURL(portrait, QUrl(person->portrait()), placeholder, 0, nullptr, nullptr);
    else
        portrait->setImage(placeholder);
    const bool badge = row->historyType == OLHistory::TypeMessage && row->unreadIMMsgCount != 0;
    // Set for rows without unread messages too, so that a reused cell doesn't keep the previous
    // row's number.
    setBadgeValue(portrait, badge ? QString::number(row->unreadIMMsgCount) : QString());

    auto* name = static_cast<UILabel*>(c->viewWithTag(kTagName));
    QString nameText = row->mobileNo;
    // The alias comes before the name, and the name before the mobile number. Without a people's
    // manager the record's own number stays.
    if (person)
        nameText = !person->alias().isEmpty() ? person->alias() : !person->name().isEmpty() ? person->name() : person->mobile();
    if (row->historyType == OLHistory::TypeWelcome)
        nameText = QStringLiteral("欢迎加入托维玛");
    name->setText(nameText);
    const bool red = row->historyType == OLHistory::TypeMissed || row->historyType == OLHistory::TypeForbidden;
    name->setTextColor(red ? UIColor::redColor() : UIColor::blackColor());
    // The count label is placed by this label's right edge, so the name must have its final width
    // before that.
    name->sizeToFit();

    static_cast<UIImageView*>(c->viewWithTag(kTagIcon))->setImage(UIImage::imageNamed(getHisTypeIconString(row->historyType)));

    auto* content = static_cast<UILabel*>(c->viewWithTag(kTagContent));
    if (row->historyType != OLHistory::TypeMessage) {
        content->setText(row->displayTime);
    } else if (row->msgType == 1) {
        const QString text = OLCollectionExt::innerText(row->content.toUtf8());
        // Null and empty differ here: null means the content couldn't be parsed, so it is logged
        // and shown raw, while an empty text is shown as empty.
        if (text.isNull())
            OLLog(OLLogLevelError, QStringLiteral("parse im message content error:%1").arg(row->content));
        content->setText(text.isNull() ? row->content : text);
    } else if (row->msgType == 4) {
        content->setText(QStringLiteral("语音消息"));
    } else {
        // Other message types clear the label, or a reused cell would show the previous row's
        // text.
        content->setText(QString());
    }

    auto* count = static_cast<UILabel*>(c->viewWithTag(kTagCount));
    // Message rows carry the unread badge instead of a count. A call row with three ids shows
    // "(3)", 4 to the right of the name; a single call shows none.
    const bool merged = row->historyType != OLHistory::TypeMessage && row->combineHisIds.size() > 1;
    count->setHidden(!merged);
    if (merged) {
        count->setText(QStringLiteral("(%1)").arg(row->combineHisIds.size()));
        count->sizeToFit();
        count->setFrame(CGRect(name->frame().right() + 4, name->y(), count->width(), name->height()));
    }
    // A welcome record has nobody to call; selecting its row does nothing either.
    c->viewWithTag(kTagDial)->setHidden(row->historyType == OLHistory::TypeWelcome);
    return cell;
}

// Message rows open the chat and other rows the person's profile. Calling from the list is left to
// the row's own button.
void HistoryListViewController::tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const CombineHisRecordPtr row = getComHisRecord(indexPath);
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!row || !app || row->historyType == OLHistory::TypeWelcome)
        return;
    if (row->historyType == OLHistory::TypeMessage)
        app->makeChatUserId(this, row->mobileNo);
    else
        app->showBuddyInfo(this, row->mobileNo);
}

void HistoryListViewController::dialRow(const NSIndexPath& indexPath)
{
    const CombineHisRecordPtr row = getComHisRecord(indexPath);
    // The cell may have no row any more when the touch arrives; the record is then null and no
    // call is made.
    if (!row)
        return;
    m_callMobileNo = row->mobileNo;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->makeCall(m_callMobileNo, true);
}

// One button both starts and ends editing, so m_isEdit, the button's title and the table's state
// change together here. Calling it a second time restores all three.
void HistoryListViewController::editButtonClicked()
{
    m_isEdit = !m_isEdit;
    if (m_copyEditBtn)
        m_copyEditBtn->setTitle(m_isEdit ? QStringLiteral("完成") : QStringLiteral("编辑"));
    tableView()->setEditing(m_isEdit, true);
}

void HistoryListViewController::tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style,
                                                            const NSIndexPath& indexPath)
{
    const CombineHisRecordPtr row = getComHisRecord(indexPath);
    if (style != UITableViewCellEditingStyleDelete || !row)
        return;
    // All the ids folded into the row go at once; removing just the first would leave a shorter
    // row behind.
    if (m_remover)
        m_remover(row->combineHisIds);
    // The row isn't taken out by hand: the source is read again, so the remover must have dropped
    // the records by now. Rebuilding both sets also takes a deleted missed call out of the full
    // list.
    onHistoryChanged();
    if (m_isEdit && sections().isEmpty())
        editButtonClicked(); // nothing left to edit, and the edit button has left the bar
}

// Removes nothing itself; it puts the question, with this screen as the alert's delegate.
void HistoryListViewController::clearButtonClicked()
{
    auto* alert = new UIAlertView(QStringLiteral("提示"), QStringLiteral("您确定要清空所有通话记录吗？"), this,
                                  QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->setTag(0);
    alert->show();
}

// Both sets are kept ready, so switching needs no new read of the source. The empty state is
// worked out again because one set may be empty while the other isn't.
void HistoryListViewController::allOrNotAnswerValueChanged()
{
    tableView()->reloadData();
    updateEmptyState();
}

// Speaks up only on failure, with the error's own description; a success changes nothing on the
// screen here.
void HistoryListViewController::asyncClearHistoryCallback(const OLAsyncResult& result)
{
    if (!result.successed())
        (new UIAlertView(QStringLiteral("提示"), result.error().getDescription(), nullptr, QStringLiteral("确定"), {}))->show();
}

// A failed delete is reported in the same way as a failed clear.
void HistoryListViewController::asyncDeleteHistoryCallback(const OLAsyncResult& result) { asyncClearHistoryCallback(result); }
