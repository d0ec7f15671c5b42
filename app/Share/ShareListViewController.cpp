/*
 * Runs a table of shares, either as a list with shortened comments or as the detail of one share,
 * together with its header, empty-list tip and comment input bar. Shares come in through
 * setShareList or setShare, and the table callbacks turn them into ShareListCell rows and row
 * heights. What the user does in a row comes back through the shareListCell methods, which
 * remember the selected share and comment where needed and pass the work to the delegate or open
 * another screen. Server answers return through the asyncCallback methods, which rebuild the table
 * or show an alert. The number of comments to show is kept with the share, so it has to be set
 * before a row is measured or laid out.
 */
#include "Share/ShareListViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLError.h"
#include "Common/OLOutsideThumbnail.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/CommentListCell.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "outside/OutsideClients.h"

#include <algorithm>

namespace {

constexpr int kRoleFamily = 0;
constexpr int kRoleAnonymous = 7;
constexpr int kTypePictures = 2;
constexpr int kTypeVideo = 3;
constexpr int kCategoryFamily = 0;
constexpr int kCategoryOther = 7;
// The comment count given to a share before its list row is measured or filled. In detail the
// count set by setShare or after an added comment stands instead.
constexpr int kShownInList = 10;
const QString kCellId = QStringLiteral("shareCell");

OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }

} // namespace

ShareListViewController::ShareListViewController() = default;

ShareListViewController::~ShareListViewController()
{
    // The pull controls live in the table, which goes with the view.
    m_pull.reset();
}

// Builds the view tree by hand and installs it as the last step. Data source, delegate and pull
// controls follow in viewDidLoad, so nothing here may ask for rows.
void ShareListViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(ShareStyle::rowBackground());
    const CGRect b = root->bounds();
    tablView = new UITableView(b);
    tablView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tablView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    tablView->setBackgroundColor(ShareStyle::rowBackground());
    root->addSubview(tablView);

    // The empty-list tip, under the table.
    viewShareTip = new UIView(b);
    viewShareTip->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    imageviewShareTip = new UIImageView;
    viewShareTip->addSubview(imageviewShareTip);
    lblShareTip = new UILabel;
    lblShareTip->setFont(ShareStyle::emptyTipFont());
    lblShareTip->setTextColor(ShareStyle::emptyTipText());
    lblShareTip->setTextAlignment(NSTextAlignmentCenter);
    lblShareTip->setNumberOfLines(0);
    viewShareTip->addSubview(lblShareTip);
    viewShareTip->setHidden(true);
    // The table covers the tip, so the tip can be seen once refreshTableView hides the table.
    root->insertSubviewBelowSubview(viewShareTip, tablView);

    // The header: the new-comments tip (its label tagged 2) below the banner.
    m_header = new UIView(CGRectMake(0, 0, b.width(), 0));
    viewHeaderBanner = new UIView(CGRectMake(0, 0, b.width(), ShareStyle::kOlderBannerHeight));
    imageviewHeaderBanner = new UIImageView(viewHeaderBanner->bounds());
    imageviewHeaderBanner->setContentMode(UIViewContentModeScaleAspectFill);
    imageviewHeaderBanner->setClipsToBounds(true);
    viewHeaderBanner->addSubview(imageviewHeaderBanner);
    // The delegate is looked up at the moment of the tap, so one set or removed after loading is
    // respected.
    viewHeaderBanner->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (ShareListViewControllerDelegate* d = delegate())
            d->clickHeaderBanner();
    }));
    m_header->addSubview(viewHeaderBanner);
    viewHeaderTip = new UIView(CGRectMake(0, 0, b.width(), ShareStyle::kOlderTipHeight));
    viewHeaderTip->setBackgroundColor(ShareStyle::unreadBarBackground());
    // Both names point to the same view: hiding or moving one does so for the other.
    viewRealtimeCommentTip = viewHeaderTip;
    auto* tip = new UILabel(ShareStyle::unreadLabelFrame(b.width()));
    // showHeaderTip finds the label by this tag, so the two must stay in step.
    tip->setTag(ShareStyle::kOlderTipLabelTag);
    tip->setFont(ShareStyle::unreadFont());
    tip->setTextColor(ShareStyle::unreadText());
    tip->setBackgroundColor(ShareStyle::unreadLabelBackground());
    tip->setTextAlignment(NSTextAlignmentCenter);
    tip->setUserInteractionEnabled(true);
    viewHeaderTip->addSubview(tip);
    viewHeaderTip->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (ShareListViewControllerDelegate* d = delegate())
            d->clickRealtimeTip();
    }));
    m_header->addSubview(viewHeaderTip);

    const CGFloat bar = ChatInputViewController::kBarHeight;
    // Placed along the bottom edge; the flexible top margin keeps it there when the root view
    // changes height. It stays hidden until an answer is written or a detail screen appears.
    viewSearch = new UIView(CGRectMake(0, b.height() - bar, b.width(), bar));
    viewSearch->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    viewSearch->setHidden(true);
    root->addSubview(viewSearch);
    setView(root);
}

void ShareListViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    tablView->setDataSource(this);
    tablView->setDelegate(this);
    tablView->setTableFooterView(new UIView);
    // Created after the table has its delegate, which is why the scroll callbacks check m_pull for
    // null. The two callbacks ask for a fresh list and for more shares.
    m_pull = std::make_unique<OLPullControls>(tablView, [this] { requestShareList(); }, [this] { requestMoreShareList(); });
    createInputView();
    // Shows shares that were set before the view existed, since setShareList leaves the table
    // alone until then.
    refreshTableView();
}

void ShareListViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Makes the shown share the target of text sent from the bar. Without a single share this
    // clears the earlier selection.
    m_selectedShare = m_share;
    showHeaderTip();
    // Turns long presses on once. The reload is needed because rows built earlier have no handler;
    // later appearances skip it.
    if (m_allowReport && !m_longPressOn) {
        m_longPressOn = true;
        tablView->reloadData();
    }
    // The hidden bar doubles as the mark that the table has not been shortened yet. With a table
    // of 500 and a bar of 50 the first appearance gives 450; the bar is then visible, and
    // maskTapped leaves it so in detail, so the next appearance does not cut it to 400.
    if (m_showShareDetail && viewSearch->isHidden()) {
        viewSearch->setHidden(false);
        CGRect t = tablView->frame();
        t.setHeight(t.height() - viewSearch->frame().height());
        static_cast<UIView*>(tablView)->setFrame(t);
    }
}

void ShareListViewController::setShare(const OLSharePtr& share)
{
    // Rows still come from m_shareList; this share marks the screen as showing one share, which
    // hides the header, and is the default target for an answer. Its count is set to all its
    // comments, so detail does not shorten them.
    m_share = share;
    if (share)
        OLShareUI::setCurrentCommentListCount(*share, int(share->commentList().size()));
}

void ShareListViewController::setShareList(const QList<OLSharePtr>& shares)
{
    m_shareList = shares;
    // Ends a running pull even if the new list is empty or unchanged. Before viewDidLoad there are
    // no pull controls.
    if (m_pull)
        m_pull->done();
    if (!isViewLoaded())
        return;
    refreshTableView();
    // The table is reloaded a second time after a short delay. The guarded pointer covers a table
    // destroyed in the meantime.
    QPointer<UITableView> table(tablView);
    performBlock(this, [table] {
        if (table)
            table->reloadData();
    }, ShareStyle::kOlderReloadAgainSeconds);
}

// --- Header, empty-list tip and rows

void ShareListViewController::showHeaderTip()
{
    // Works out afresh which header parts are visible, so it can be called again whenever the
    // unread count or banner may have changed. Before loading there are no views to arrange.
    if (!isViewLoaded())
        return;
    const CGFloat w = view()->frame().width();
    bool tipShown = false;
    CGFloat tipHeight = 0;
    // Either condition suppresses both the tip and the banner, whatever the unread count or
    // m_showBanner says.
    const bool hidden = buddy(this) || m_share;
    if (!hidden) {
        const int count = delegate() ? delegate()->getRealtimeCommentCount() : 0;
        tipShown = count >= 1;
        if (tipShown) {
            auto* label = qobject_cast<UILabel*>(viewHeaderTip->viewWithTag(ShareStyle::kOlderTipLabelTag));
            label->layer()->setCornerRadius(ShareStyle::kUnreadCornerRadius);
            label->layer()->setBorderWidth(ShareStyle::kUnreadBorderWidth);
            label->layer()->setBorderColor(ShareStyle::unreadBorder());
            label->setText(QStringLiteral("%1条新消息").arg(count));
            tipHeight = ShareStyle::kOlderTipHeight;
        }
    }
    viewHeaderTip->setHidden(!tipShown);
    const bool banner = !hidden && m_showBanner;
    viewHeaderBanner->setHidden(!banner);
    if (banner)
        imageviewHeaderBanner->setImage(UIImage::imageNamed(m_bannerImage));
    // The tip sits below the banner, or at the top without one. With a banner of 100 and a tip of
    // 40, the tip starts at 100 and the header is 140 high; with the tip alone they are 0 and 40.
    const CGFloat tipTop = banner ? ShareStyle::kOlderBannerHeight : 0;
    viewHeaderTip->setFrame(CGRectMake(0, tipTop, w, tipHeight));
    const CGFloat height = tipHeight + (banner ? ShareStyle::kOlderBannerHeight : 0);
    m_header->setFrame(CGRectMake(0, 0, w, height));
    if (tipShown || banner) {
        m_header->setHidden(false);
        // Handed to the table again after its frame is set, because a table takes the header's
        // height when the header is assigned. The empty case below does the same with height 0 to
        // give the space back.
        tablView->setTableHeaderView(m_header);
    } else {
        m_header->setHidden(true);
        m_header->setFrame(CGRectMake(0, 0, w, 0));
        tablView->setTableHeaderView(m_header);
    }
}

void ShareListViewController::refreshTableView()
{
    if (!isViewLoaded())
        return;
    showHeaderTip();
    if (!m_shareList.isEmpty()) {
        showShareTip(false, QString(), QString());
        tablView->setHidden(false);
        tablView->reloadData();
    } else {
        showShareTip(true, QStringLiteral("login_icon_nologin"), QStringLiteral("您的亲友还没有发布过和视频"));
        // Hiding the table uncovers the tip; the header goes with it, as it is part of the table.
        tablView->setHidden(true);
    }
}

void ShareListViewController::showShareTip(bool shown, const QString& image, const QString& content)
{
    // Asking for the view loads it if needed, so the tip's views exist before they are used.
    view();
    viewShareTip->setHidden(!shown);
    const CGFloat w = viewShareTip->frame().width();
    const CGFloat side = ShareStyle::kOlderEmptyTipPicture;
    imageviewShareTip->setImage(image.isEmpty() ? UIImage() : UIImage::imageNamed(image, CGSize(side, side)));
    // Centred across the width: a width of 320 and a side of 100 give a left edge of 110. The text
    // is placed from this frame, so the picture has to be positioned first.
    imageviewShareTip->setFrame(CGRectMake((w - side) / 2, ShareStyle::kOlderEmptyTipTop, side, side));
    lblShareTip->setText(content);
    lblShareTip->setFrame(CGRectMake(ShareStyle::kEmptyTipMargin, CGRectGetMaxY(imageviewShareTip->frame()) + ShareStyle::kEmptyTipGap,
                                     w - 2 * ShareStyle::kEmptyTipMargin, ShareStyle::kOlderEmptyTipTextHeight));
}

UITableViewCell* ShareListViewController::tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    auto* cell = qobject_cast<ShareListCell*>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new ShareListCell(kCellId);
    if (m_longPressOn) {
        // Cells are reused for other shares, so the handler keeps a guarded pointer to the cell
        // and reads its share at the time of the press, not the one it had when the handler was
        // set.
        QPointer<ShareListCell> pressed(cell);
        cell->setLongPressHandler([this, pressed](const OLCommentPtr& comment) {
            if (pressed)
                showReportSheet(pressed->share(), comment);
        });
    }
    const OLSharePtr& share = m_shareList.at(index.row());
    // Must match the count used for the row height, or the laid-out content and the row would
    // differ in size.
    if (!m_showShareDetail)
        OLShareUI::setCurrentCommentListCount(*share, kShownInList);
    cell->setAllowDeleteShare(m_allowDeleteShare);
    cell->setBShowPraise(m_showPraise);
    cell->setStrBtnCommentTitle(m_commentTitle);
    cell->setStrBtnShareTitle(m_shareTitle);
    cell->setDelegate(this);
    cell->setShowShareDetail(m_showShareDetail);
    // Comes last because it lays the cell out, using the flags, titles and delegate set above.
    cell->setShare(share);
    return cell;
}

CGFloat ShareListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index)
{
    const OLShare& s = *m_shareList.at(index.row());
    // Set here as well as in the cell callback, so the height does not depend on which of the two
    // the table calls first.
    if (!m_showShareDetail)
        OLShareUI::setCurrentCommentListCount(s, kShownInList);
    // Anonymous shares have their own height functions, and both kinds differ between list and
    // detail. A new layout needs its matching height here.
    if (s.role() == kRoleAnonymous)
        return m_showShareDetail ? OLShareUI::anonymDetailContentHeight(s) : OLShareUI::anonymContentHeight(s);
    return m_showShareDetail ? OLShareUI::contentDetailHeight(s) : OLShareUI::contentHeight(s);
}

void ShareListViewController::tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    table->deselectRowAtIndexPath(index, false);
    // A tap on a row does nothing in detail, and in the list it opens anonymous shares alone. The
    // range check covers a row number that no longer fits the current list.
    if (m_showShareDetail || index.row() >= m_shareList.size())
        return;
    const OLSharePtr share = m_shareList.at(index.row());
    if (share->role() == kRoleAnonymous)
        openShare(share, kCategoryOther);
}

void ShareListViewController::scrollViewDidScroll(UIScrollView* sv)
{
    if (m_pull)
        m_pull->scrolled(sv);
}

void ShareListViewController::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

void ShareListViewController::requestShareList()
{
    // The answer is expected through setShareList, which also ends the pull; without a delegate no
    // request goes out.
    if (ShareListViewControllerDelegate* d = delegate())
        d->requestShareList();
}

void ShareListViewController::requestMoreShareList()
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->requestMoreShareList();
}

int ShareListViewController::rowOf(const OLSharePtr& share) const
{
    // Compares object ids, not pointers, so a newly loaded copy of a share is still found. Gives
    // the first match, or -1 for a null or unlisted share.
    if (!share)
        return -1;
    for (int i = 0; i < m_shareList.size(); ++i)
        if (m_shareList.at(i)->objectId() == share->objectId())
            return i;
    return -1;
}

void ShareListViewController::scrollToShare(const OLSharePtr& share, UITableViewScrollPosition position)
{
    const int row = rowOf(share);
    if (row >= 0)
        tablView->scrollToRowAtIndexPath(NSIndexPath(0, row), position, true);
}

void ShareListViewController::scrollToTop()
{
    // An empty list has no row 0 to scroll to.
    if (!m_shareList.isEmpty())
        tablView->scrollToRowAtIndexPath(NSIndexPath(0, 0), UITableViewScrollPositionTop, true);
}

QList<OLSharePtr> ShareListViewController::sortShareListByTime(const QList<OLSharePtr>& shares)
{
    QList<OLSharePtr> sorted = shares;
    // Newest first, with equal times keeping their given order: times 5a, 9, 5b become 9, 5a, 5b.
    // The caller's list is left as it was.
    std::stable_sort(sorted.begin(), sorted.end(), [](const OLSharePtr& a, const OLSharePtr& b) { return a->createAt() > b->createAt(); });
    return sorted;
}

void ShareListViewController::openShare(const OLSharePtr& share, int category)
{
    if (OrvaleUIDelegate* nav = navigation())
        nav->showShare(this, QString(), share, category);
}

// --- Long press: a report of the share or of the comment under the finger

void ShareListViewController::showReportSheet(const OLSharePtr& share, const OLCommentPtr& comment)
{
    if (!share)
        return;
    // The sheet later reports just a button index, so what it is about is kept here until then. A
    // null comment means the share itself is reported.
    m_reportShare = share;
    m_reportComment = comment;
    m_reportSheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("举报"));
    m_reportSheet->showInView(view());
}

void ShareListViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    // An answer from a sheet that has since been replaced is ignored.
    if (sheet != m_reportSheet)
        return;
    m_reportSheet = nullptr;
    // Both are taken out before the button is checked, so cancelling clears them too and the
    // delegate is called with no report pending.
    const OLSharePtr share = std::exchange(m_reportShare, nullptr);
    const OLCommentPtr comment = std::exchange(m_reportComment, nullptr);
    if (index == sheet->destructiveButtonIndex() && share)
        if (ShareListViewControllerDelegate* d = delegate())
            d->reportShare(share, comment);
}

// --- The cells' actions

void ShareListViewController::shareListCellDeleteShare(ShareListCell*, const OLSharePtr& share)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->deleteShare(share);
}

void ShareListViewController::shareListCellDeleteComment(ShareListCell* cell, const OLCommentPtr& comment)
{
    // The comment is passed with the share its cell is showing, so a missing cell stops the
    // deletion.
    if (ShareListViewControllerDelegate* d = delegate(); d && cell)
        d->deleteShareComment(cell->share(), comment);
}

void ShareListViewController::shareListCellParise(ShareListCell* cell, const QString&)
{
    if (!cell)
        return;
    m_selectedShare = cell->share();
    if (ShareListViewControllerDelegate* d = delegate())
        d->praiseShare(cell->share());
}

void ShareListViewController::shareListCellTransmit(ShareListCell* cell, const UIImage& thumbnail)
{
    if (!cell)
        return;
    m_selectedShare = cell->share();
    if (ShareListViewControllerDelegate* d = delegate())
        d->transmitShare(cell->share(), thumbnail);
}

void ShareListViewController::shareListCellVoteShare(ShareListCell*, const OLSharePtr& share)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->voteShare(share);
}

void ShareListViewController::shareListCellShowMore(ShareListCell* cell, bool)
{
    // The role picks the category: role 0 opens as 0, while 7 or any other value opens as 7. The
    // flag saying whether more comments exist is not used.
    if (cell && cell->share())
        openShare(cell->share(), cell->share()->role() != kRoleFamily ? kCategoryOther : kCategoryFamily);
}

void ShareListViewController::shareListCellScrolltoShare(ShareListCell*, const OLSharePtr& share)
{
    scrollToShare(share, UITableViewScrollPositionBottom);
}

void ShareListViewController::shareListCellReplay(ShareListCell* cell, const OLCommentPtr& comment)
{
    if (!cell || !cell->share())
        return;
    m_selectedShare = cell->share();
    // A null comment means the answer is to the share itself. Both selections are set before the
    // bar opens, because sending reads them later.
    m_selectedComment = comment;
    ShareListViewControllerDelegate* d = delegate();
    // In the list an anonymous share is not answered in place; its own screen opens instead, and
    // the delegate is not asked.
    if (!m_showShareDetail && m_selectedShare->role() == kRoleAnonymous) {
        openShare(m_selectedShare, kCategoryOther);
        return;
    }
    // The delegate can refuse the answer by returning false. With no delegate the bar still opens.
    if (d && !d->prepareCommentShare(m_selectedShare, comment))
        return;
    showInputView();
}

// --- The input bar

void ShareListViewController::createInputView()
{
    // Called both on loading and before the bar is shown; the check keeps a single input
    // controller.
    if (m_inputController)
        return;
    m_inputController = OLCreateCommentInputBar(this, viewSearch, this);
}

int ShareListViewController::setMaxTextCount() { return ShareStyle::kOlderMaxTextCount; }

void ShareListViewController::showInputView()
{
    createInputView();
    viewSearch->setHidden(false);
    m_inputController->setFocus();
    // Called directly with the bar's current top edge, so the scrolling and the mask are in place
    // for this answer.
    chatInputViewWillShow(nullptr, int(viewSearch->frame().y()), 0);
}

void ShareListViewController::chatInputViewWillShow(UIView*, int top, float)
{
    if (m_selectedComment && m_selectedShare) {
        // The answered comment's bottom edge in the table's content, to sit right above the bar.
        int edge = int(m_header && !m_header->isHidden() ? m_header->frame().height() : 0);
        // Adds the heights of the rows above the share. If the share is not in the list, row is -1
        // and the loop adds nothing.
        const int row = rowOf(m_selectedShare);
        for (int i = 0; i < row; ++i)
            edge += OLShareUI::contentHeight(*m_shareList.at(i));
        const OLShare& s = *m_selectedShare;
        // Moves from the row's top to where its comments begin, by taking the comment list's
        // height and 15 off the row height. With 540 above, a row of 400 and comments of 100, the
        // edge becomes 540 + 285 = 825.
        edge += OLShareUI::contentHeight(s) - 15 - OLShareUI::commentListHeight(s);
        for (const OLCommentPtr& c : s.commentList()) {
            edge += int(CommentListCell::heightOf(*c, m_showShareDetail));
            // Compared by pointer, so the selected comment must be the same object as in the
            // share's list; otherwise the heights of all the comments are added.
            if (c == m_selectedComment)
                break;
        }
        // The content offset that puts the comment's bottom at the bar's top: an edge of 885 and a
        // top of 500 give 385. Below 1 the comment already fits with the table at its start, so
        // nothing moves.
        const int by = edge - top;
        if (by >= 1) {
            // Stops the scroll at the end of the content: content of 900 in a table of 600 allows
            // 300, so 385 becomes 300. Content shorter than the table gives 0.
            const CGFloat limit = std::max<CGFloat>(0, tablView->contentSize().height() - tablView->frame().height());
            const CGPoint to(0, std::min<CGFloat>(by, limit));
            QPointer<UITableView> table(tablView);
            UIView::animateWithDuration(ShareStyle::kOlderScrollSeconds, [table, to] {
                if (table)
                    table->setContentOffset(to);
            });
        }
    }
    // Shown even when no comment is selected and the table did not scroll.
    showMaskButton(top);
}

void ShareListViewController::showMaskButton(CGFloat height)
{
    OLShowInputMask(m_mask, this, viewSearch, height, UIControlEventTouchUpInside, [this] { maskTapped(); });
}

void ShareListViewController::maskTapped()
{
    // In detail the bar stays on screen and just loses the input; in the list it disappears again.
    if (!m_showShareDetail)
        viewSearch->setHidden(true);
    if (m_inputController)
        m_inputController->resignInputView();
    if (m_mask)
        m_mask->removeFromSuperview();
}

void ShareListViewController::chatInputViewSendMessageText(UIView*, const QString& text)
{
    // Closes the input before handing the text on, so it is closed even if no share is selected or
    // no delegate is set. A null selected comment makes the text an answer to the share.
    maskTapped();
    if (m_selectedShare)
        if (ShareListViewControllerDelegate* d = delegate())
            d->commentShare(m_selectedShare, m_selectedComment, text);
}

// --- Completions and errors

void ShareListViewController::handleAsyncError(const OLError* error)
{
    // A null pointer and an error object that is itself null both count as no error, and no alert
    // appears.
    if (!error || error->isNull())
        return;
    if (OrvaleUIDelegate* nav = navigation())
        nav->showAlert(this, error->getDescription());
}

void ShareListViewController::asyncCallbackAddComment(const OLAsyncResult& result)
{
    if (!result.successed()) {
        handleAsyncError(&result.error());
        return;
    }
    // The result may hold the share or just the new comment; in the second case the share is taken
    // from the comment.
    OLSharePtr share = result.result().value<OLSharePtr>();
    if (!share)
        if (const OLCommentPtr comment = result.result().value<OLCommentPtr>())
            share = comment->share();
    // Raises the count so that the new comment is included. This lasts in detail; in the list,
    // building the row sets it back to 10.
    if (share)
        OLShareUI::setCurrentCommentListCount(*share, int(share->commentList().size()));
    refreshTableView();
    // Has to follow the refresh, since the added comment can change the row's height. A null share
    // scrolls nowhere.
    scrollToShare(share, UITableViewScrollPositionBottom);
}

void ShareListViewController::asyncCallbackPraiseShare(const OLAsyncResult& result)
{
    // The table is rebuilt because the praise line is part of the row and can change its height.
    if (result.successed())
        refreshTableView();
    else
        handleAsyncError(&result.error());
}

void ShareListViewController::asyncCallbackCancelPraiseShare(const OLAsyncResult& result)
{
    asyncCallbackPraiseShare(result);
}

// --- Weibo

QVariantMap ShareListViewController::weiboRequest(const OLShare& share, const UIImage& image)
{
    // The text goes out for all share types. Pictures add the image as JPEG at full quality,
    // videos add a titled link with a thumbnail and stream address, and other types stay text
    // alone.
    QVariantMap request{{QStringLiteral("type"), QStringLiteral("share")}, {QStringLiteral("text"), share.content()}};
    if (share.type() == kTypePictures) {
        request.insert(QStringLiteral("imageData"), UIImageJPEGRepresentation(image, 1.0));
    } else if (share.type() == kTypeVideo) {
        request.insert(QStringLiteral("objectID"), share.tid());
        request.insert(QStringLiteral("title"), QStringLiteral("托维玛视频"));
        request.insert(QStringLiteral("thumbnailData"), OLOutsideThumbnail(image));
        request.insert(QStringLiteral("webpageUrl"), share.createVideoPlayUrl());
        request.insert(QStringLiteral("videoStreamUrl"), share.videoUrl());
    }
    return request;
}

void ShareListViewController::doWeiBo(const OLSharePtr& share, const UIImage& image)
{
    if (share)
        WeiboSDK::sendRequest(weiboRequest(*share, image));
}
