/*
 * Lists the new comments of one feed, newest first, and opens the share a tapped comment belongs
 * to. The category picks the feed's manager, which owns the comments; the page keeps a snapshot of
 * the unread ones and reads the full list from the manager once earlier messages are asked for.
 * Changes go to the manager, and its unread-count event leads back to refreshTableView. Opening a
 * share uses the manager's cached record or requests it, and both ways end in one closure that
 * shows the share and marks its comments read.
 */
#include "Share/RealtimeCommentViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Common/UIView+Sizes.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/CommentListCell.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"

#include <algorithm>

namespace {

// Besides choosing the feed, the anonymous value is compared with a comment's category and a
// share's role, so these numbers must stay in step with the records.
constexpr int kFamily = 0, kBabyShow = 4, kAnonym = 7;
constexpr int kFloorIcons = 6;

} // namespace

// Two server codes get a fixed text of their own; for any other code the server's description is
// passed on unchanged.
QString RealtimeCommentViewController::shareErrorMessage(qint64 serverCode, const QString& description)
{
    if (serverCode == 79000002)
        return QStringLiteral("此内容被多人举报，相关的内容无法进行查看");
    if (serverCode == 79000001)
        return QStringLiteral("此内容已经被删除,，相关的内容无法进行查看");
    return description;
}

RealtimeCommentViewController::RealtimeCommentViewController() { setTitle(QStringLiteral("新消息")); }

// Ends the subscription made in viewDidLoad, so no unread-count event reaches a page that is gone.
RealtimeCommentViewController::~RealtimeCommentViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// Null for a category without a feed here; callers test the answer and then show an empty list or
// do nothing.
OLFeedPager* RealtimeCommentViewController::feed() const
{
    OLFactory* f = OLFactory::GetInstance();
    switch (m_category) {
    case kFamily: return f->shareManager();
    case kAnonym: return f->anonyShareManger();
    case kBabyShow: return f->babyShareManger();
    default: return nullptr;
    }
}

void RealtimeCommentViewController::loadView()
{
    using namespace ShareStyle;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* root = new UIView(screen);
    root->setBackgroundColor(OLPalette::background());
    setView(root);
    m_tableView = new UITableView(root->bounds());
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(m_tableView);

    // Built apart from the page's view: it appears only when showMoreCommentUI makes it the
    // table's footer.
    m_viewMoreComment = new UIView(CGRect(0, 0, screen.width(), kMoreCommentHeight));
    m_viewMoreComment->setBackgroundColor(OLPalette::background());
    m_btnMore = new UIButton(m_viewMoreComment->bounds());
    m_btnMore->setTitle(QStringLiteral("查看更早的消息"), UIControlStateNormal);
    m_btnMore->setTitleColor(moreCommentTitle(), UIControlStateNormal);
    m_btnMore->titleLabel()->setFont(moreCommentFont());
    m_btnMore->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_viewMoreComment->addSubview(m_btnMore);
}

void RealtimeCommentViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    initBackButton(this);
    m_btnClear = new UIButton(CGRect(0, 0, ShareStyle::kClearButtonWidth, OLSpacing::kControlHeight));
    m_btnClear->setTitle(QStringLiteral("清空"), UIControlStateNormal);
    m_btnClear->titleLabel()->setFont(OLType::font(OLType::kBody));
    m_btnClear->setTitleColor(ShareStyle::clearTitle(), UIControlStateNormal);
    m_btnClear->addTarget(this, &RealtimeCommentViewController::btnClearClicked, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(m_btnClear));
    m_btnMore->addTarget(this, &RealtimeCommentViewController::btnMoreRealtimeCommentClicked, UIControlEventTouchUpInside);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    m_tableView->setTableFooterView(new UIView(CGRect(0, 0, width(m_tableView), 0)));
    // The family, anonymous and baby-show feeds post their unread counts under one name.
    OLEventHandler(QLatin1String(OLEventShareUnReadCountChanged)).attachEvent(this, &RealtimeCommentViewController::onUnReadCountChanged);
    // The page starts with unread comments only. The flag is set before the refresh, which reads
    // it to choose both the footer and the rows.
    m_showAll = false;
    refreshTableView();
}

void RealtimeCommentViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    // Rows requested after the page has appeared start again from the first icon.
    m_floorIcon = 1;
}

void RealtimeCommentViewController::onUnReadCountChanged(const OLNotification&) { refreshTableView(); }

// The snapshot is renewed before reloadData, because the table's row count and cells are taken
// from it while only unread comments are shown. The icon restarts at 1 so that the reloaded rows
// are numbered from the beginning.
void RealtimeCommentViewController::refreshTableView()
{
    m_floorIcon = 1;
    showMoreCommentUI(!m_showAll);
    m_unread = getUnreadRealtimeCommentList();
    if (m_tableView)
        m_tableView->reloadData();
}

// Works on its own copy, so the manager's order is untouched. Comments with equal times keep the
// order they came in, which keeps rows from swapping places between calls.
QList<OLRealTimeCommentPtr> RealtimeCommentViewController::sortRealtimeCommentListByTime(QList<OLRealTimeCommentPtr> list)
{
    std::stable_sort(list.begin(), list.end(), [](const OLRealTimeCommentPtr& a, const OLRealTimeCommentPtr& b) {
        return a->commentCreateAt > b->commentCreateAt;
    });
    return list;
}

// Asks the manager anew on every call, unlike the m_unread snapshot, so it reflects comments
// marked read since the last refresh.
QList<OLRealTimeCommentPtr> RealtimeCommentViewController::getUnreadRealtimeCommentList() const
{
    QList<OLRealTimeCommentPtr> unread;
    if (OLFeedPager* f = feed())
        for (const OLRealTimeCommentPtr& c : sortRealtimeCommentListByTime(f->getRealTimeCommentList()))
            if (c && !c->commentIsRead)
                unread << c;
    return unread;
}

// The source of every row lookup, so that an index means the same comment in all table callbacks.
// In unread mode it is the snapshot: a comment marked read keeps its row until the next refresh,
// and the indexes stay valid. In show-all mode the list is fetched and sorted on each call.
QList<OLRealTimeCommentPtr> RealtimeCommentViewController::getRealtimeCommentList() const
{
    if (!m_showAll)
        return m_unread;
    OLFeedPager* f = feed();
    return f ? sortRealtimeCommentListByTime(f->getRealTimeCommentList()) : QList<OLRealTimeCommentPtr>();
}

void RealtimeCommentViewController::showMoreCommentUI(bool show)
{
    if (!m_tableView)
        return;
    if (show) {
        if (m_viewMoreComment) {
            setHeight(m_viewMoreComment, ShareStyle::kMoreCommentHeight);
            m_tableView->setTableFooterView(m_viewMoreComment);
        }
    } else if (m_viewMoreComment && m_tableView->tableFooterView() == m_viewMoreComment) {
        // The table lets its former footer go: "more" is gone for the page's life, as the show-all flag stays on.
        m_tableView->setTableFooterView(new UIView(CGRect(0, 0, width(m_tableView), 0)));
    }
}

// Opening a share covers all its unread comments, not just the tapped one: with three unread, two
// of them on this share, those two are marked. The loop runs over its own list, so a refresh set
// off by the marking can replace m_unread without disturbing it.
void RealtimeCommentViewController::updateRealtimeCommentRead(const OLRealTimeCommentPtr& comment)
{
    OLFeedPager* f = feed();
    if (!comment || !f)
        return;
    for (const OLRealTimeCommentPtr& c : getUnreadRealtimeCommentList())
        if (c->shareId == comment->shareId)
            f->setRealTimeCommentRead(c->commentId);
}

void RealtimeCommentViewController::btnMoreRealtimeCommentClicked()
{
    m_showAll = true;
    refreshTableView();
}

void RealtimeCommentViewController::btnClearClicked()
{
    if (OLFeedPager* f = feed())
        f->clearRealTimeComments();
    // Refreshes directly, so the emptied list shows without depending on an event from the
    // manager.
    refreshTableView();
}

void RealtimeCommentViewController::btnBackClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

NSInteger RealtimeCommentViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return NSInteger(getRealtimeCommentList().size());
}

UITableViewCell* RealtimeCommentViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // A row beyond the list gives a null comment, which takes the ordinary cell kind. The two
    // identifiers keep cells of anonymous and other comments in separate reuse pools.
    const OLRealTimeCommentPtr comment = getRealtimeCommentList().value(int(indexPath.row()));
    const QString id = comment && comment->shareCategory == kAnonym ? QStringLiteral("realtimeAnonymCommentCell")
                                                                    : QStringLiteral("realtimeCommentCell");
    auto* cell = qobject_cast<RealtimeCommentCell*>(tableView->dequeueReusableCellWithIdentifier(id));
    if (!cell)
        cell = new RealtimeCommentCell(id);
    cell->setRealtimeComment(comment);
    // Rows take the floor icons 1 to 6 in the order the table asks for them.
    cell->setIndexIconFloor(m_floorIcon);
    // Counts 1, 2 and so on to 6, then 6 % 6 + 1 brings it back to 1.
    m_floorIcon = m_floorIcon % kFloorIcons + 1;
    return cell;
}

CGFloat RealtimeCommentViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return ShareStyle::kRealtimeCommentRowHeight;
}

// Only the manager's record is deleted here; no row is taken out of the table directly.
void RealtimeCommentViewController::tableViewCommitEditingStyle(UITableView*, UITableViewCellEditingStyle style, const NSIndexPath& indexPath)
{
    if (style != UITableViewCellEditingStyleDelete)
        return;
    const OLRealTimeCommentPtr comment = getRealtimeCommentList().value(int(indexPath.row()));
    // The manager's unread-count event refreshes the page.
    if (OLFeedPager* f = feed(); f && comment)
        f->deleteRealTimeComment(comment->commentId);
}

void RealtimeCommentViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    openShare(getRealtimeCommentList().value(int(indexPath.row())));
}

// The steps after the lookup are built first as closures: finish shows the share and marks its
// comments, fetched wraps finish for a request's answer. Each category then looks in its manager's
// cache and calls finish at once, or sends the request. The answer may come after the page has
// been closed, so both closures hold a guarded pointer and stop when it is null.
void RealtimeCommentViewController::openShare(const OLRealTimeCommentPtr& comment)
{
    if (!comment)
        return;
    OLFactory* f = OLFactory::GetInstance();
    QPointer<RealtimeCommentViewController> guard(this);
    // The share shown once known (a contest entry on the contest's page); the comments of the share are read
    // whatever the answer.
    const auto finish = [guard, comment](const OLSharePtr& share, int category) {
        if (!guard)
            return;
        OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared();
        // A failed request arrives here with a null share: no page opens, but the comments are
        // still marked below, so those of a deleted share don't stay unread.
        if (share && nav) {
            if (category == kBabyShow)
                nav->showShowViewControler(guard, share);
            else
                nav->showShare(guard, QString(), share, category);
        }
        guard->updateRealtimeCommentRead(comment);
    };
    // The share's request: the waiting overlay until it answers; a refusal is told only on the anonymous feed.
    const auto fetched = [this, guard, finish](int category) {
        // The overlay goes up when fetched is called, that is, while the request's arguments are
        // being put together and before anything is sent.
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showWaiting(this, QString());
        return OLAsyncCallback([guard, finish, category](const OLAsyncResult& r) {
            if (!guard)
                return;
            OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared();
            if (nav)
                nav->hideWaiting(guard);
            if (!r.successed() && nav && category == kAnonym)
                nav->showAlert(guard, shareErrorMessage(r.error().serverCode().toLongLong(), r.error().getDescription()));
            // The result is read only after success; every failure becomes a null share.
            const OLSharePtr share = r.successed() ? r.result().value<OLSharePtr>() : nullptr;
            // Row rectangles cached with the record would hold the layout to its former content,
            // so they are dropped before the page is shown. Contest entries skip this.
            if (share && category != kBabyShow)
                OLShareNewUI::clearUIContent(*share);
            finish(share, category);
        });
    };
    switch (m_category) {
    case kFamily:
        if (OLShareManager* shares = f->shareManager()) {
            // A cached share with the anonymous role opens as an anonymous one even from the
            // family feed; a fetched one opens under the family category.
            if (const OLSharePtr cached = shares->getShareByShareId(comment->shareId))
                finish(cached, cached->role() == kAnonym ? kAnonym : kFamily);
            else if (!shares->asyncGetShareInfo(comment->shareId, comment->shareCategory, fetched(kFamily))) {
                // Not sent (no login): nothing to wait for.
                if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
                    app->hideWaiting(this);
                // Still run without a share, so the comments are marked read although nothing
                // opens.
                finish(nullptr, kFamily);
            }
        }
        return;
    case kAnonym:
        if (OLAnonyShareManger* shares = f->anonyShareManger()) {
            if (const OLSharePtr cached = shares->getShareByShareId(comment->shareId))
                finish(cached, kAnonym);
            else
                shares->asyncGetShareInfo(comment->shareId, comment->shareCategory, false, fetched(kAnonym));
        }
        return;
    case kBabyShow:
        // A contest entry is looked up by its role and id.
        if (OLBabyShareManger* contests = f->babyShareManger()) {
            if (const OLSharePtr cached = contests->getShareByShareId(comment->shareCategory, comment->shareId)) {
                finish(cached, kBabyShow);
            } else {
                // This request takes a share record instead of an id, so a blank one carries the
                // two values the lookup needs. The role is the comment's category, as in the cache
                // lookup above.
                auto wanted = std::make_shared<OLShare>();
                wanted->setShareId(comment->shareId);
                wanted->setRole(comment->shareCategory);
                contests->asyncGetShareInfo(wanted, fetched(kBabyShow));
            }
        }
        return;
    // A category without a feed opens nothing and marks nothing read.
    default: return;
    }
}
