/*
 * Shows two lists, received and sent, of which the segment's index picks one. A successful fetch
 * stores its list without nulls in a member, updates the tip for empty lists and reloads the
 * table. The stored lists keep the order they arrived in: currentList() sorts a copy by m_sortType
 * on each call, and the rows, the header's total and the taps all read from there. So a change of
 * list, segment or sort has to be followed by a reload, or a tap would find another flower than
 * the one drawn.
 */
#include "FlowerViewController.h"

#include "BabyShow/Flower/FlowerStyle.h"
#include "BabyShow/Flower/FlowerViewCell.h"
#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/UIImage+Stretch.h"
#include "Common/UIImageView+Indicator.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLFlowerManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <QUrl>
#include <algorithm>

using namespace FlowerStyle;

namespace {

const QString kCellId = QStringLiteral("flowerCell");

OLFlowerManager* flowers() { return OLFactory::GetInstance()->flowerManager(); }

} // namespace

FlowerViewController::FlowerViewController() : BaseTableViewController(UITableViewStylePlain) {}

// viewDidLoad registers this screen with the manager's event, so it has to be taken off here, or
// the event would still name a destroyed screen. The manager is tested because the factory may
// have none to give.
FlowerViewController::~FlowerViewController()
{
    if (OLFlowerManager* m = flowers())
        m->eventFlowerReceived().detachEvent(this);
}

void FlowerViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initBackButton(this);
    m_recvFlowerList.clear();
    m_sendFlowerList.clear();
    m_sortType = kByTime;

    m_recordSegment = new UISegmentedControl({QStringLiteral("收到的鲜花"), QStringLiteral("送出的鲜花")});
    m_recordSegment->setFrame(CGRect(0, 0, kSegmentWidth, kSegmentHeight));
    m_recordSegment->setSelectedSegmentIndex(0);
    m_recordSegment->addTarget(this, &FlowerViewController::recordSegmentValueChanged, UIControlEventValueChanged);
    navigationItem()->setTitleView(m_recordSegment);

    m_btnMore = new UIButton(CGRect(0, 0, kSortButtonWidth, OLSpacing::kControlHeight));
    m_btnMore->setTitle(QStringLiteral("排序"), UIControlStateNormal);
    m_btnMore->titleLabel()->setFont(sortFont());
    m_btnMore->setTitleColor(sortTitleColor(), UIControlStateNormal);
    m_btnMore->addTarget(this, &FlowerViewController::btnMoreClicked, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(m_btnMore));

    const CGFloat w = view()->bounds().width();
    m_viewTip = new UIView(view()->bounds());
    m_viewTip->setBackgroundColor(tipBackground());
    // A view narrower than both margins gives a label of width 0, not a negative one.
    m_tipLabel = new UILabel(CGRect(kMargin, kTipTop, std::max<CGFloat>(0, w - 2 * kMargin), kTipTextHeight));
    m_tipLabel->setTag(10);
    m_tipLabel->setNumberOfLines(0);
    m_tipLabel->setTextAlignment(NSTextAlignmentCenter);
    m_tipLabel->setTextColor(tipTextColor());
    m_tipLabel->setFont(tipFont());
    m_tipLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_viewTip->addSubview(m_tipLabel);
    m_tipButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_tipButton->setTag(11);
    OLStylePrimaryButton(m_tipButton);
    m_tipButton->setFrame(CGRect((w - kTipButtonWidth) / 2, kTipTop + kTipTextHeight + kGap, kTipButtonWidth, kTipButtonHeight));
    // Both side margins flex, so the button stays centred when the width changes.
    m_tipButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    m_tipButton->addTarget(this, &FlowerViewController::btnFlowerTipDoItClicked, UIControlEventTouchUpInside);
    m_viewTip->addSubview(m_tipButton);
    // The tip is in no view yet: showNoFlowerTip() installs it as the table's header once a
    // fetched list proves empty.
    m_viewTip->setHidden(true);

    if (OLFlowerManager* m = flowers())
        m->eventFlowerReceived().attachEvent(this, &FlowerViewController::onFlowerReceived);
}

void FlowerViewController::viewWillAppear(bool animated)
{
    BaseTableViewController::viewWillAppear(animated);
    // Takes down the tip of the last visit until a new answer decides on it. The received list is
    // asked for whichever segment is selected.
    m_viewTip->setHidden(true);
    tableView()->setTableHeaderView(nullptr);
    requestRecvFlowerList();
}

void FlowerViewController::requestRecvFlowerList()
{
    OLError error;
    if (OLFlowerManager* m = flowers())
        m->asyncGetReceivedFlowerList(OLAsyncCallback(this, &FlowerViewController::asyncGetReceivedFlowerListCallback), &error);
}

void FlowerViewController::requestSendFlowerList()
{
    OLError error;
    if (OLFlowerManager* m = flowers())
        m->asyncGetSendFlowerList(OLAsyncCallback(this, &FlowerViewController::asyncGetSendFlowerListCallback), &error);
}

void FlowerViewController::asyncGetReceivedFlowerListCallback(const OLAsyncResult& result)
{
    // A failed fetch changes nothing: the earlier list and tip stay.
    if (!result.successed())
        return;
    m_recvFlowerList = result.result().value<QList<OLFlowerPtr>>();
    // Sorting, summing and filling rows all dereference the flowers untested, so nulls must go
    // before the list is read.
    m_recvFlowerList.removeAll(nullptr);
    showNoFlowerTip();
    refreshTableView();
}

void FlowerViewController::asyncGetSendFlowerListCallback(const OLAsyncResult& result)
{
    if (!result.successed())
        return;
    m_sendFlowerList = result.result().value<QList<OLFlowerPtr>>();
    m_sendFlowerList.removeAll(nullptr);
    // The tip goes by the selected segment, not by the list just stored: if the user has switched
    // back to the received list meanwhile, that list decides.
    showNoFlowerTip();
    refreshTableView();
}

void FlowerViewController::onFlowerReceived(const OLNotification& notification)
{
    // Redraws from the lists already held, without a fetch, so a friend who is not in them yet
    // gets a row only after the next request.
    if (notification.object() && notification.object()->successed())
        refreshTableView();
}

void FlowerViewController::recordSegmentValueChanged()
{
    // Reset before the reload below, which sorts by it.
    m_sortType = kByTime;
    if (m_recordSegment->selectedSegmentIndex() == 1)
        requestSendFlowerList();
    else
        requestRecvFlowerList();
    // Shows at once what this segment's last fetch left, possibly nothing; the callback reloads
    // again when the answer comes.
    refreshTableView();
}

QList<OLFlowerPtr> FlowerViewController::sortFlowerList(QList<OLFlowerPtr> list, int sort)
{
    if (sort != kByTime && sort != kByCount)
        return list;
    // Larger keys come first, and the friend id settles equal ones so that rows don't change
    // places between reloads. By count, b with 5, a with 5 and c with 9 come out as c, a, b. LIST
    // is a copy, so the caller's order is untouched; it must hold no nulls.
    std::stable_sort(list.begin(), list.end(), [sort](const OLFlowerPtr& a, const OLFlowerPtr& b) {
        const qint64 ka = sort == kByTime ? a->lastUpdateAt() : a->totalCount();
        const qint64 kb = sort == kByTime ? b->lastUpdateAt() : b->totalCount();
        return ka != kb ? ka > kb : a->friendId() < b->friendId();
    });
    return list;
}

QList<OLFlowerPtr> FlowerViewController::getFlowerList(int type) const
{
    // Only the user's own lists as this screen fetched them: the manager's cache may hold other lists' flowers.
    if (type == kSent)
        return sortFlowerList(m_sendFlowerList, m_sortType);
    if (type == kReceived)
        return sortFlowerList(m_recvFlowerList, m_sortType);
    return {};
}

qint64 FlowerViewController::getFlowerCount(int type) const
{
    qint64 sum = 0;
    // Order doesn't matter to a sum, but going through getFlowerList() keeps the total on the very
    // rows shown: counts of 3 and 4 give 7, an empty list or unknown type 0.
    for (const OLFlowerPtr& f : getFlowerList(type))
        sum += f->totalCount();
    return sum;
}

QList<OLFlowerPtr> FlowerViewController::currentList() const
{
    // Anything but index 1 means received, and so does a segment that viewDidLoad has not built
    // yet.
    const bool sent = m_recordSegment && m_recordSegment->selectedSegmentIndex() == 1;
    return getFlowerList(sent ? kSent : kReceived);
}

NSInteger FlowerViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return NSInteger(currentList().size());
}

CGFloat FlowerViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return kRowHeight;
}

CGFloat FlowerViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger)
{
    // No height for an empty list, so no band with a total of 0 appears along with the tip.
    return currentList().isEmpty() ? 0 : kHeaderHeight;
}

UIView* FlowerViewController::tableViewViewForHeaderInSection(UITableView* tableView, NSInteger)
{
    const bool sent = m_recordSegment->selectedSegmentIndex() == 1;
    auto* band = new UIImageView(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("bg_history_section"))));
    band->setFrame(CGRect(0, 0, tableView->bounds().width(), kHeaderBandHeight));
    auto* label = new UILabel;
    const QString text = sent ? QStringLiteral("送出%1朵鲜花") : QStringLiteral("收到%1朵鲜花");
    label->setText(text.arg(getFlowerCount(sent ? kSent : kReceived)));
    label->setTextColor(headerTextColor());
    label->setFont(headerFont());
    label->setBackgroundColor(UIColor::clearColor());
    // Text and font must be set by now, as the size comes from them; the frame below then uses the
    // height to centre the text, so a label 20 high starts 10 above kHeaderTextCentre.
    label->sizeToFit();
    label->setFrame(CGRect(kHeaderTextLeft, kHeaderTextCentre - label->frame().height() / 2, label->frame().width(),
                           label->frame().height()));
    band->addSubview(label);
    return band;
}

QString FlowerViewController::timeText(qint64 at, const QDateTime& now)
{
    // AT is cut to whole seconds and both times are written in local time with fixed columns: the
    // first 8 characters are the day, the 5 from position 9 the hour and minute. "24-03-05
    // 14:07:33" thus gives "14:07" on that day and "24-03-05" on another.
    const QString text = QDateTime::fromSecsSinceEpoch(at / 1000).toString(QStringLiteral("yy-MM-dd HH:mm:ss"));
    const QString today = now.toLocalTime().toString(QStringLiteral("yy-MM-dd HH:mm:ss"));
    return text.left(8) == today.left(8) ? text.mid(9, 5) : text.left(8);
}

bool FlowerViewController::canSendBack(const OLFlower& flower, qint64 todaySendTotal, qint64 flowerCountOneUser,
                                       qint64 flowerCountPerDay)
{
    // Both comparisons are strict. With limits of 3 per friend and 10 per day, 2 sent to the
    // friend and 9 in all still allow one more, while 3 or 10 refuse. A limit of 0 refuses from
    // the start.
    return flower.todaySendToFriendCount() < flowerCountOneUser && todaySendTotal < flowerCountPerDay;
}

// FLOWER must not be null, and the segment must exist. The counts and limits are read anew at each
// fill, so a reload is enough to bring the button up to date.
void FlowerViewController::fillCell(FlowerViewCell* cell, const OLFlowerPtr& flower)
{
    const OLBuddyPtr& buddy = flower->buddy();
    // Portrait
    if (buddy) {
        const UIImage placeholder = UIImage::imageNamed(buddy->gender() == 1 ? QStringLiteral("contacthead_male_default")
                                                                              : QStringLiteral("contacthead_female_default"));
        // Without an address there is nothing to load, so the placeholder is the final picture.
        if (buddy->portrait().isEmpty())
            cell->portraitView()->setImage(placeholder);
        else
            setImageWithURL(cell->portraitView(), QUrl(buddy->portrait()), placeholder, UIActivityIndicatorViewStyleGray);
    } else {
        cell->portraitView()->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
    }
    // Display name
    QString name;
    // The first non-empty of alias, name and friend id is shown. Without a buddy the name stays
    // empty, which also clears the one a reused cell had.
    if (buddy) {
        name = buddy->alias();
        if (name.isEmpty())
            name = buddy->name();
        if (name.isEmpty())
            name = buddy->friendId();
    }
    cell->nameLabel()->setText(name);
    // Detail
    if (buddy) {
        cell->genderView()->setImage(UIImage::imageNamed(buddy->gender() == 1 ? QStringLiteral("ico_male") : QStringLiteral("ico_female")));
        cell->ageLabel()->setText(QString::number(buddy->age()));
    }
    // Time
    cell->timeLabel()->setText(timeText(flower->lastUpdateAt(), UIClock::currentDateTime()));
    // Content
    const bool sent = m_recordSegment->selectedSegmentIndex() == 1;
    cell->contentLabel()->setText((sent ? QStringLiteral("我送TA鲜花：%1") : QStringLiteral("TA送您鲜花：%1")).arg(flower->totalCount()));
    // Send back
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    // Without a configuration both limits are 0, so canSendBack() refuses and the button is
    // disabled.
    const qint64 oneUser = config ? config->serverConfig().flowerCountOneUser() : 0;
    const qint64 perDay = config ? config->serverConfig().flowerCountPerDay() : 0;
    const qint64 total = flowers() ? flowers()->getTodaySendFlowerTotalCount() : 0;
    cell->setSendBackEnabled(canSendBack(*flower, total, oneUser, perDay));
    cell->sendBackButton()->setHidden(sent);
    // The row's layout depends on the width of the name and on whether the button is hidden, both
    // of which may have changed here.
    cell->setNeedsLayout();
}

UITableViewCell* FlowerViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<FlowerViewCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell) {
        cell = new FlowerViewCell(kCellId);
        // Attached only when the cell is made: adding it on each reuse would send several flowers
        // for one tap. It captures the cell, not a flower, because the cell serves different rows
        // over time.
        cell->sendBackButton()->addTarget(this, [this, cell](UIControl*) { btnSendbackFlowerClicked(cell); },
                                          UIControlEventTouchUpInside);
    }
    const QList<OLFlowerPtr> list = currentList();
    // A row beyond the list yields null, and the cell is returned unfilled.
    const OLFlowerPtr flower = list.value(int(indexPath.row()));
    cell->setFlower(flower);
    if (flower)
        fillCell(cell, flower);
    return cell;
}

void FlowerViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const OLFlowerPtr flower = currentList().value(int(indexPath.row()));
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && flower)
        app->showBuddyInfo(this, flower->friendId());
}

void FlowerViewController::btnSendbackFlowerClicked(FlowerViewCell* cell)
{
    // The row's flower as the list holds it now (the cell may have been reused for another row).
    const NSIndexPath index = tableView()->indexPathForCell(cell);
    // An index outside the list gives null, and nothing is sent.
    const OLFlowerPtr flower = currentList().value(int(index.row()));
    if (!flower || !flowers())
        return;
    OLError error;
    // The answer may come after the screen is gone; the guarded pointer is null by then and the
    // callback stops.
    QPointer<FlowerViewController> self(this);
    flowers()->asyncSendFlower(
        flower->friendId(),
        OLAsyncCallback([self](const OLAsyncResult& result) {
            if (!self)
                return;
            // A refusal is toasted only when it has a text, but the table reloads after success
            // and failure alike, so the button is judged anew.
            if (!result.successed()) {
                const QString text = result.error().getDescription();
                if (!text.isEmpty())
                    makeToast(self->view(), text, kRefusalToastSeconds, QStringLiteral("center"));
            }
            self->refreshTableView();
        }),
        &error);
}

void FlowerViewController::btnMoreClicked()
{
    // The order of these two titles is what actionSheetClickedButtonAtIndex() reads as options 0
    // and 1; change both together.
    auto* sheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("按时间排序"), QStringLiteral("按数量排序")});
    sheet->setTag(1);
    // A view that is in no window shows the sheet in itself.
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

void FlowerViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    if (sheet->tag() != 1 || index == sheet->cancelButtonIndex())
        return;
    // INDEX counts all of the sheet's buttons, so the offset of the first sort button comes off:
    // if that one is at 1, index 2 is option 1, sorting by count.
    const NSInteger option = index - sheet->firstOtherButtonIndex();
    if (option == 0)
        m_sortType = kByTime;
    else if (option == 1)
        m_sortType = kByCount;
    else
        return;
    // No list is reordered here; the reload reads them through the new m_sortType.
    refreshTableView();
}

void FlowerViewController::btnFlowerTipDoItClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (!app)
        return;
    if (m_recordSegment->selectedSegmentIndex() == 1)
        app->showDiscover(this);
    else
        app->showContactList(this);
}

void FlowerViewController::showNoFlowerTip()
{
    // Rows and tip exclude each other: as soon as the current list has a flower, the tip leaves
    // the table's header.
    if (!currentList().isEmpty()) {
        m_viewTip->setHidden(true);
        tableView()->setTableHeaderView(nullptr);
        return;
    }
    const bool sent = m_recordSegment->selectedSegmentIndex() == 1;
    // Takes the table's size before it becomes the header, so that the tip fills the empty screen.
    m_viewTip->setFrame(tableView()->frame());
    m_viewTip->setHidden(false);
    m_tipLabel->setText(sent ? QStringLiteral("您心仪的TA在这里哦，快给TA送花吧") : QStringLiteral("您还没有鲜花哦，快请好友给你送花吧"));
    m_tipButton->setTitle(sent ? QStringLiteral("快去看看") : QStringLiteral("邀请好友"), UIControlStateNormal);
    tableView()->setTableHeaderView(m_viewTip);
}

void FlowerViewController::showLists(const QList<OLFlowerPtr>& received, const QList<OLFlowerPtr>& sent)
{
    // viewDidLoad must have run, as the tip is used below, and neither list may hold nulls, since
    // none are removed here. A later successful fetch replaces what is shown.
    m_recvFlowerList = received;
    m_sendFlowerList = sent;
    showNoFlowerTip();
    refreshTableView();
}

void FlowerViewController::refreshTableView() { tableView()->reloadData(); }
