/*
 * Turns a list of shares into flat table rows and turns the user's touches on those rows into
 * calls on a delegate or on the app's navigation interface. setShareList stores the shares and
 * buildRows flattens them into m_rows, which the height, cell, tap and scroll methods then index
 * by row number, so rows and table must be rebuilt together. The comment counter
 * m_currentCommentsCount decides how many comments buildRows lays out; pulling up, scrolling a
 * detail page and sending a comment raise it. The inline input works through m_selectedShare and
 * m_selectedComment, which must be set before the bar opens and stay set until the text is sent.
 * Action sheets likewise keep their subject in members until the button callback arrives.
 */
#include "Share/NewShareListViewController.h"

#include "Common/BaseViewController.h"
#include "Common/OLShareServices.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/AnnouncementShareCell.h"
#include "Share/FamilyCommentCell.h"
#include "Share/ForwardShareCell.h"
#include "Share/OLComment+UI.h"
#include "Share/OLShare+NewUI.h"
#include "Share/ShareStyle.h"
#include "Share/SortCommentCell.h"

namespace {

constexpr int kRoleFamily = 0;
constexpr int kRoleAnonymous = 7;
constexpr int kTypeUnknown = -1;
// The categories a share's own page opens with: a family share's, and any other's.
constexpr int kCategoryFamily = 0;
// Taps that open an anonymous share pass kRoleAnonymous to showShare where the show-more action
// passes this constant. Both are 7, so a change to one has to be matched in the other.
constexpr int kCategoryOther = 7;
constexpr int kTypeAnnouncement = 19;
// A share with this status opens no long-press menu and its comment rows answer no tap; makeCell
// also compares it to decide on the separator line.
constexpr int kStatusTakenDown = 4;
// A comment of this type answers no tap, and its long-press menu gets the buttons of the share
// instead of those for a comment.
constexpr int kCommentReported = 9;
// The label of the placeholder row of an unknown or deleted share.
constexpr NSInteger kUnknownLabelTag = 9;
constexpr const char* kLongPressProperty = "ol.longPress";
constexpr double kLongPressSeconds = 0.6;

// The callers in this file handle a null result, so the table also works without the navigation
// interface, with fewer actions.
OrvaleUIDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }

bool isForward(const OLShare& s) { return s.type() == 40 || s.type() == 41; }
// makeCell tests this before it looks at the type, so a deleted announcement or forward gets the
// placeholder row and not its own cell.
bool isPlaceholder(const OLShare& s) { return s.type() == kTypeUnknown || s.deleted(); }

template <class Cell>
Cell* reuse(UITableView* table, const QString& identifier)
{
    // qobject_cast gives null both for an empty reuse queue and for a queued cell of another
    // class; either way a new cell is made under the same identifier, so it can be reused later.
    if (auto* cell = qobject_cast<Cell*>(table->dequeueReusableCellWithIdentifier(identifier)))
        return cell;
    return new Cell(identifier);
}

NewShareCell* unknownCell(UITableView* table)
{
    const QString id = QStringLiteral("UnknownShareCell");
    if (auto* cell = qobject_cast<NewShareCell*>(table->dequeueReusableCellWithIdentifier(id)))
        return cell;
    auto* cell = new NewShareCell(id);
    auto* label = new UILabel(CGRectMake(15, 0, 290, ShareStyle::kUnknownShareHeight));
    // The label is added once, when the cell is made. makeCell finds it again by this tag on a
    // reused cell and sets its text there.
    label->setTag(kUnknownLabelTag);
    label->setFont(ShareStyle::barFont());
    label->setTextColor(ShareStyle::timeText());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    cell->contentView()->addSubview(label);
    return cell;
}

} // namespace

NewShareListViewController::NewShareListViewController() = default;

NewShareListViewController::~NewShareListViewController()
{
    // The controls live in the table, which goes with the view.
    m_pull.reset();
}

QString NewShareListViewController::ownUserId() const
{
    // The test is isNull, not isEmpty: a set but empty id overrides the account's, and callers
    // that check isEmpty then treat no entry as the viewer's own.
    return m_ownUserId.isNull() ? OLShareServices::ownUserId() : m_ownUserId;
}

// Null until viewDidLoad has made the pull controls; the same holds for the footer.
OLRefreshView* NewShareListViewController::refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
OLRefreshView* NewShareListViewController::refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }

void NewShareListViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(ShareStyle::rowBackground());
    const CGRect b = root->bounds();
    tablView = new UITableView(b);
    tablView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tablView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    tablView->setBackgroundColor(ShareStyle::rowBackground());
    root->addSubview(tablView);
    const CGFloat bar = ChatInputViewController::kBarHeight;
    // Added after the table, so it lies over the table's lower edge. The flexible top margin keeps
    // it at the foot when the view changes height.
    viewSearch = new UIView(CGRectMake(0, b.height() - bar, b.width(), bar));
    viewSearch->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    viewSearch->setHidden(true);
    root->addSubview(viewSearch);
    setView(root);
}

void NewShareListViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    tablView->setDataSource(this);
    tablView->setDelegate(this);
    tablView->setTableFooterView(new UIView);
    // Made here because the controls need the table from loadView. One callback serves both ends;
    // any control other than the header counts as the footer.
    m_pull = std::make_unique<OLPullControls>(tablView, [this](OLRefreshView* control) {
        ShareListViewControllerDelegate* d = delegate();
        if (control == m_pull->header()) {
            if (d)
                d->requestShareList();
            return;
        }
        // The counter rises before the delegate is asked, so the list the screen answers with is
        // already laid out with the larger limit. From 50 it goes to 100; if a share has 70
        // comments, buildRows brings it back to 70.
        m_currentCommentsCount += kCommentPage;
        if (d)
            d->requestMoreShareList();
    });
}

void NewShareListViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    // Runs once, on the first appearance with reporting allowed. The reload sends the rows through
    // tableViewCellForRowAtIndexPath again, where cells get their recognizer. Nothing resets
    // m_longPressOn, so clearing allowReport later does not switch the long press off.
    if (m_allowReport && !m_longPressOn) {
        m_longPressOn = true;
        tablView->reloadData();
    }
    createInputView();
    if (m_showShareDetail) {
        // Scrolling reveals more comments only while the page is on screen; viewDidDisappear
        // clears the flag. Selecting the first share gives text typed straight into the bar a
        // target, since sending does nothing without a selected share.
        m_watchOffset = true;
        if (!m_shareList.isEmpty())
            m_selectedShare = m_shareList.first();
    }
}

void NewShareListViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    m_watchOffset = false;
}

// --- Rows

void NewShareListViewController::setShareList(const QList<OLSharePtr>& shares)
{
    m_shareList = shares;
    buildRows();
}

void NewShareListViewController::buildRows()
{
    // The counter is read and rewritten for each share in turn, so the order of the shares affects
    // how many comments later ones show.
    m_rows.clear();
    for (const OLSharePtr& share : std::as_const(m_shareList)) {
        if (!share)
            continue;
        m_rows.append(OFShareItem::initWithItem(share, OFShareItem::Share));
        // These shares get their own row and no more, and they leave the counter untouched for the
        // next share.
        if (!m_showComments || share->type() == kTypeUnknown || (share->role() == kRoleAnonymous && !m_showShareDetail))
            continue;
        const QList<OLCommentPtr>& comments = share->commentList();
        const unsigned count = unsigned(comments.size());
        unsigned shown = count;
        if (share->role() != kRoleFamily) {
            // Worked through for 120 comments: a counter of 50 shows 50, 100 shows 100, and 150 is
            // cut to 120. A counter of 0, left by a share without comments, starts again at 50. A
            // counter from 1 to 49 means that fewer than a page were shown last, and then all of
            // the share's comments are laid out, so newly arrived ones appear as well.
            unsigned c = m_currentCommentsCount;
            if (c == 0 && count > 0)
                c = kCommentPage;
            shown = c >= kCommentPage ? std::min(c, count) : count;
        }
        // Written back before the empty check, so a share without comments leaves 0 here and the
        // next one starts at a full page.
        m_currentCommentsCount = shown;
        if (shown == 0)
            continue;
        if (share->role() != kRoleFamily)
            m_rows.append(OFShareItem::initWithItem(share, OFShareItem::CommentOrder));
        // The comment row carries the share it is listed under, which may differ from what
        // comment->share() returns; replying and deleting prefer the row's share for that reason.
        for (unsigned i = 0; i < shown; ++i)
            m_rows.append(OFShareItem::initWithItem(share, comments.at(int(i))));
    }
    // Each rebuild ends a running pull, so the screen finishes a refresh simply by handing over a
    // list.
    refreshDone();
    // Shares may be set before the view is loaded; the rows then wait in m_rows until the table
    // gets its data source.
    if (tablView)
        tablView->reloadData();
}

void NewShareListViewController::refreshDone()
{
    if (m_pull)
        m_pull->done();
}

void NewShareListViewController::refreshTableView()
{
    if (tablView)
        tablView->reloadData();
}

void NewShareListViewController::deSelectTableView()
{
    if (tablView && tablView->indexPathForSelectedRow().isValid())
        tablView->deselectRowAtIndexPath(tablView->indexPathForSelectedRow(), false);
}

void NewShareListViewController::scrollToTop()
{
    // Row 0 must exist before the table is asked to scroll to it.
    if (tablView && !m_rows.isEmpty())
        tablView->scrollToRowAtIndexPath(NSIndexPath(0, 0), UITableViewScrollPositionTop, true);
}

void NewShareListViewController::setTableHeaderView(UIView* header)
{
    m_header = header;
    // Asking for the view loads it if needed, and tablView is null until then.
    view();
    tablView->setTableHeaderView(header);
}

void NewShareListViewController::OnSizeChanged(UIView* header, const CGRect& rect)
{
    // The frame has to change before the header is handed to the table again: a table takes the
    // header's height when the header is assigned.
    header->setFrame(rect);
    setTableHeaderView(header);
}

CGFloat NewShareListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index)
{
    const OFShareItem& item = m_rows.at(index.row());
    switch (item.type) {
    case OFShareItem::Share: return OLShareNewUI::rowHeight(*item.share, m_showShareDetail);
    case OFShareItem::CommentOrder: return ShareStyle::kSortRowHeight;
    default: break;
    }
    // The same order of tests as in makeCell, anonymous first and then detail page. The two must
    // agree, or a cell gets the height of another layout.
    if (item.share->role() == kRoleAnonymous)
        return OLCommentNewAnony::NewAnonyContentHeight(*item.comment);
    if (m_showShareDetail)
        return OLCommentNewDetail::NewDetailCommentContentHeight(*item.comment);
    return OLCommentNewUI::NewListCommentContentHeight(*item.comment);
}

UITableViewCell* NewShareListViewController::tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    UITableViewCell* cell = makeCell(table, index);
    // A cell takes its own presses: the long press watches each cell (once) rather than the table.
    if (m_longPressOn && !cell->property(kLongPressProperty).toBool()) {
        // Cells are reused for many rows; without this mark each reuse would add another
        // recognizer and one press would open the menu several times.
        cell->setProperty(kLongPressProperty, true);
        auto* press = new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* g) { longPressed(g); });
        press->setMinimumPressDuration(kLongPressSeconds);
        cell->addGestureRecognizer(press);
    }
    return cell;
}

NSIndexPath NewShareListViewController::tableViewWillSelectRowAtIndexPath(UITableView*, const NSIndexPath& index)
{
    // The finger lifted after a long press ends no tap.
    if (m_pressBegan)
        return {};
    return index;
}

UITableViewCell* NewShareListViewController::makeCell(UITableView* table, const NSIndexPath& index)
{
    const OFShareItem& item = m_rows.at(index.row());
    const QString own = ownUserId();
    if (item.type == OFShareItem::Comment) {
        // The base pointer covers all three comment cells, so the setup below is written once. An
        // anonymous share's comment uses its own cell even on the detail page.
        FamilyCommentCell* cell = nullptr;
        if (item.share->role() == kRoleAnonymous)
            cell = reuse<AnonymCommentCell>(table, QStringLiteral("AnonymCommentCell"));
        else if (m_showShareDetail)
            cell = reuse<FamilyCommentDetailCell>(table, QStringLiteral("FamilyCommentDetailCell"));
        else
            cell = reuse<FamilyCommentCell>(table, QStringLiteral("FamilyCommentCell"));
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setOwnUserId(own);
        cell->setComment(item.comment);
        return cell;
    }
    if (item.type == OFShareItem::CommentOrder) {
        auto* cell = reuse<SortCommentCell>(table, QStringLiteral("SortCommentCell"));
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        cell->setDelegate(this);
        cell->setShare(item.share);
        return cell;
    }
    const OLShare& s = *item.share;
    NewShareCell* cell = nullptr;
    // Each branch applies the settings its cell class needs, and the common ones follow. A reused
    // cell still holds the values of its former row, so a setting made for one row has to be made
    // for every row of that class.
    if (isPlaceholder(s)) {
        cell = unknownCell(table);
        // The text is set in both cases: an unknown share clears what a deleted one may have left
        // on the reused label.
        if (auto* label = qobject_cast<UILabel*>(cell->contentView()->viewWithTag(kUnknownLabelTag)))
            label->setText(s.deleted() ? QStringLiteral("此动态已经被删除!") : QString());
        cell->setShowShareDetail(m_showShareDetail);
    } else if (s.type() == kTypeAnnouncement) {
        auto* a = reuse<AnnouncementShareCell>(table, QStringLiteral("AnnouncementShareCell"));
        a->setShowShareBackground(index.row() == 0);
        cell = a;
    } else if (isForward(s)) {
        cell = reuse<ForwardShareCell>(table, QStringLiteral("ForwardShareCell"));
    } else {
        cell = reuse<NewShareCell>(table, QStringLiteral("NewShareCell"));
        cell->setShowShareDetail(m_showShareDetail);
        cell->setShowForUser(m_showForUser);
    }
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setDelegate(this);
    cell->setOwnUserId(own);
    cell->setAllowDeleteShare(m_allowDeleteShare);
    cell->setShare(item.share);
    // The line above a share: none on the first row or under an announcement; always under comments; between
    // two shares only when both or neither were taken down.
    bool separator = index.row() > 0;
    // For two neighbouring shares the comparison is between two booleans: a taken-down share above
    // a normal one gives true == false, so the line is hidden, while two normal ones give false ==
    // false and show it.
    if (separator) {
        const OFShareItem& above = m_rows.at(index.row() - 1);
        if (above.type != OFShareItem::Share)
            separator = true;
        else if (above.share->type() == kTypeAnnouncement)
            separator = false;
        else
            separator = (above.share->status() == kStatusTakenDown) == (s.status() == kStatusTakenDown);
    }
    cell->viewSeprator->setHidden(!separator);
    return cell;
}

// --- Taps

void NewShareListViewController::tableViewDidSelectRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    // A copy, because the delegate calls below may hand over a new list and rebuild m_rows, which
    // would leave a reference dangling. value() yields an item without a share for a row out of
    // range, caught by the next test.
    const OFShareItem item = m_rows.value(index.row());
    if (!item.share)
        return;
    ShareListViewControllerDelegate* d = delegate();
    if (item.type == OFShareItem::Share) {
        const OLShare& s = *item.share;
        // In a feed only an anonymous share opens its page on a row tap; other shares have their
        // actions in the cell.
        if (m_showShareDetail || isPlaceholder(s) || s.role() != kRoleAnonymous)
            return;
        // The delegate can refuse before anything happens; after that it is told of the opening
        // first and the navigation follows.
        if (d && !d->prepareShowShareDetail(item.share))
            return;
        if (d)
            d->showShareDetail(item.share);
        if (OrvaleUIDelegate* nav = navigation())
            nav->showShare(this, QString(), item.share, kRoleAnonymous);
        return;
    }
    if (item.type == OFShareItem::CommentOrder) {
        table->deselectRowAtIndexPath(index, false);
        return;
    }
    if (item.share->status() == kStatusTakenDown || item.comment->type() == kCommentReported)
        return;
    const QString own = ownUserId();
    // The empty check keeps a viewer without an id from matching a comment that has no author id.
    if (!own.isEmpty() && item.comment->userId() == own) {
        // The sheet reports just a button, so the comment is kept here until
        // actionSheetClickedButtonAtIndex takes it out.
        m_deletingComment = item.comment;
        m_deleteSheet = new UIActionSheet(QString(), this, QStringLiteral("取消"), QStringLiteral("删除"));
        m_deleteSheet->showInView(view());
        return;
    }
    // No cell is passed; the comment alone leads to its share.
    shareListCellReplay(nullptr, item.comment);
}

void NewShareListViewController::longPressed(UIGestureRecognizer* g)
{
    if (g->state() == UIGestureRecognizerStateEnded || g->state() == UIGestureRecognizerStateCancelled) {
        // The lift reaches the cell after the recognizer: the tap it would make is refused until then.
        QPointer<NewShareListViewController> self(this);
        // Began sets the flag, Ended queues this reset, the lift then reaches the cell and
        // tableViewWillSelectRowAtIndexPath refuses the selection; after that the queue clears the
        // flag. Clearing it directly would let the lift count as a tap and open a page or the
        // input bar behind the menu.
        QMetaObject::invokeMethod(this, [self] { if (self) self->m_pressBegan = false; }, Qt::QueuedConnection);
        return;
    }
    // Later states such as a moving finger are ignored, so one press opens one menu.
    if (g->state() != UIGestureRecognizerStateBegan)
        return;
    m_pressBegan = true;
    // The row is looked up at the time of the press, since a reused cell no longer stands for the
    // row it was made for.
    const NSIndexPath index = tablView->indexPathForCell(qobject_cast<UITableViewCell*>(g->view()));
    if (!index.isValid() || index.row() >= m_rows.size())
        return;
    const OFShareItem item = m_rows.at(index.row());
    if (item.type == OFShareItem::CommentOrder)
        return;
    // The selection marks the comment the menu is about; deSelectTableView removes it once the
    // menu is answered.
    if (item.type == OFShareItem::Comment)
        tablView->selectRowAtIndexPath(index, false, UITableViewScrollPositionNone);
    ShareListViewControllerDelegate* d = delegate();
    if (d && !d->prepareShowShareLongPressedSheet(item.share, item.comment))
        return;
    showLongPressedSheet(item.share, item.comment);
}

void NewShareListViewController::showLongPressedSheet(const OLSharePtr& share, const OLCommentPtr& comment)
{
    if (!share || share->status() == kStatusTakenDown)
        return;
    const QString own = ownUserId();
    const bool ownShare = !own.isEmpty() && share->userId() == own;
    // Reporting is offered in every menu. On the viewer's own share, another person's comment adds
    // two buttons, while the viewer's own comment adds none. On someone else's share, a comment
    // adds none, and the share row or a reported comment adds the button to hide the author.
    QStringList buttons{QStringLiteral("举报")};
    if (comment && comment->type() != kCommentReported) {
        if (ownShare && comment->userId() != own)
            buttons << QStringLiteral("不让他参与评论") << QStringLiteral("删除Ta的评论");
    } else if (!ownShare) {
        buttons << QStringLiteral("不看他发的内容");
    }
    // actionSheetClickedButtonAtIndex recognises the choice by its title, so a changed button text
    // must be changed there too.
    m_menuShare = share;
    m_menuComment = comment;
    m_menu = new UIActionSheet(QString(), this, QStringLiteral("取消"), QString(), buttons);
    m_menu->showInView(view());
}

void NewShareListViewController::actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index)
{
    const QString title = sheet->buttonTitleAtIndex(index);
    // Both sheets answer through this callback and are told apart by pointer. Each pointer is
    // cleared on its answer, and a sheet that is neither is ignored.
    if (sheet == m_deleteSheet) {
        m_deleteSheet = nullptr;
        // The comment is taken out of the member whichever button was pressed, so cancelling
        // leaves nothing behind for the next sheet.
        const OLCommentPtr comment = std::exchange(m_deletingComment, nullptr);
        if (comment && index == sheet->destructiveButtonIndex())
            shareListCellDeleteComment(nullptr, comment);
        return;
    }
    if (sheet != m_menu)
        return;
    m_menu = nullptr;
    // Both members are emptied before the delegate is called, so a handler that opens another menu
    // does not have its subject wiped afterwards.
    const OLSharePtr share = std::exchange(m_menuShare, nullptr);
    const OLCommentPtr comment = std::exchange(m_menuComment, nullptr);
    ShareListViewControllerDelegate* d = delegate();
    if (d && title == QStringLiteral("举报"))
        d->reportShare(share, comment);
    else if (d && (title == QStringLiteral("不让他参与评论") || title == QStringLiteral("不看他发的内容")))
        d->blockShare(share, comment);
    else if (title == QStringLiteral("删除Ta的评论"))
        shareListCellDeleteComment(nullptr, comment);
    // Also reached on cancel, whose title matches no branch, so the long press's selection is
    // removed in that case too.
    deSelectTableView();
}

// --- The cells' actions

OLSharePtr NewShareListViewController::shareOfCell(const NewShareCell* cell) const { return cell ? cell->share() : nullptr; }

void NewShareListViewController::shareListCellDeleteShare(NewShareCell*, const OLSharePtr& share)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->deleteShare(share);
}

void NewShareListViewController::shareListCellVoteShare(NewShareCell*, const OLSharePtr& share)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->voteShare(share);
}

void NewShareListViewController::shareListCellGroupShare(NewShareCell*, const OLSharePtr& share)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->groupShare(share);
}

void NewShareListViewController::shareListCellTransmit(NewShareCell* cell, const UIImage& thumbnail)
{
    m_selectedShare = shareOfCell(cell);
    if (ShareListViewControllerDelegate* d = delegate())
        d->transmitShare(m_selectedShare, thumbnail);
}

void NewShareListViewController::shareListCellParise(NewShareCell* cell, const QString&)
{
    const OLSharePtr share = shareOfCell(cell);
    m_selectedShare = share;
    ShareListViewControllerDelegate* d = delegate();
    OrvaleUIDelegate* nav = navigation();
    // Asked before the login prompt, so nobody is asked to log in for a praise the screen would
    // not take.
    if (!d || !d->answersPraiseShare() || !share)
        return;
    QPointer<NewShareListViewController> self(this);
    // The block may run after the login, when the table could be gone: self is checked, the
    // delegate is fetched afresh, and the captured pointer keeps the share alive.
    const OLBlock praise = [self, share] {
        if (self && self->delegate())
            self->delegate()->praiseShare(share);
    };
    if (nav)
        nav->tryLogin(this, QStringLiteral("登录后就可以投票了啦~"), QStringLiteral("login_icon_share"), praise);
    else
        praise();
}

void NewShareListViewController::shareListCellDeleteComment(NewShareCell*, const OLCommentPtr& comment)
{
    if (!comment)
        return;
    // The comment's own share is the fallback for one that is in no row, for example beyond the
    // counter. If it is listed, the share of its row wins, as that is the object the screen handed
    // over.
    OLSharePtr share = comment->share();
    for (const OFShareItem& item : std::as_const(m_rows))
        if (item.comment == comment)
            share = item.share;
    if (ShareListViewControllerDelegate* d = delegate())
        d->deleteShareComment(share, comment);
}

void NewShareListViewController::shareListCellShowPictures(NewShareCell* cell, int index)
{
    const OLSharePtr share = shareOfCell(cell);
    if (!share)
        return;
    // The delegate has first claim; the built-in viewers open only when it is absent or returns
    // false.
    if (ShareListViewControllerDelegate* d = delegate(); d && d->showSharePictures(share, index))
        return;
    OrvaleUIDelegate* nav = navigation();
    if (!nav)
        return;
    // In a feed, an anonymous share's pictures open in the explorer, which gets the share itself;
    // elsewhere the viewer gets just the list of pictures.
    if (share->role() == kRoleAnonymous && !m_showShareDetail)
        nav->showPictureExplorer(this, share, unsigned(index), nullptr);
    else
        nav->showPictures(this, share->pictures(), index, UIImage(), nullptr);
}

void NewShareListViewController::shareListCellSortShare(NewShareCell* cell)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->sortShareCommentlist(shareOfCell(cell));
}

// The share's own page lists all its comments: a family share opens as one (category 0), any other as 7.
void NewShareListViewController::shareListCellShowMore(NewShareCell* cell, bool)
{
    const OLSharePtr share = shareOfCell(cell);
    OrvaleUIDelegate* nav = navigation();
    if (share && nav)
        nav->showShare(this, QString(), share, share->role() == kRoleFamily ? kCategoryFamily : kCategoryOther);
}

void NewShareListViewController::shareListCellScrolltoShare(NewShareCell*, const OLSharePtr& share)
{
    if (!share || !tablView)
        return;
    for (int row = 0; row < m_rows.size(); ++row) {
        const OFShareItem& item = m_rows.at(row);
        // The type test skips comment and order rows, which carry the same share. Comparing ids
        // and not pointers also finds a share that was loaded again as a new object. Without a
        // match the table stays where it is.
        if (item.type == OFShareItem::Share && item.share && item.share->objectId() == share->objectId()) {
            tablView->scrollToRowAtIndexPath(NSIndexPath(0, row), UITableViewScrollPositionBottom, true);
            return;
        }
    }
}

// --- Paging on a share's own page

void NewShareListViewController::scrollViewDidScroll(UIScrollView* sv)
{
    if (m_pull)
        m_pull->scrolled(sv);
    // Paging needs exactly one share, since there is one counter for the whole table.
    if (!m_showShareDetail || !m_watchOffset || m_shareList.size() != 1 || !m_shareList.first())
        return;
    // With an offset of 700 and a height of 500, end is 1280: content 1250 high reveals more,
    // content 1300 high does not yet.
    const CGFloat end = sv->contentOffset().y() + sv->frame().height() + kRevealDistance;
    // These comments are already loaded, so no request is made. With 70 comments and a counter of
    // 50, the counter goes to 100, buildRows cuts it to 70, and 70 > 70 then stops further
    // rebuilding.
    if (end > sv->contentSize().height() && unsigned(m_shareList.first()->commentList().size()) > m_currentCommentsCount) {
        m_currentCommentsCount += kCommentPage;
        buildRows();
    }
}

void NewShareListViewController::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

// --- The inline comment input

void OLShowInputMask(UIButton*& mask, UIViewController* owner, UIView* holder, CGFloat height, unsigned events,
                     std::function<void()> tapped)
{
    // The action and its events are bound when the button is made; later calls with the same MASK
    // change only its place and height, whatever they pass for TAPPED and EVENTS.
    if (!mask) {
        mask = new UIButton;
        mask->setBackgroundColor(OLPalette::clear());
        mask->addTarget(owner, [tapped = std::move(tapped)](UIControl*) { tapped(); }, events);
    }
    // Taken out and inserted again each time, so it lies directly below the holder and above
    // whatever was added in between.
    mask->removeFromSuperview();
    mask->setFrame(CGRectMake(0, 0, owner->view()->frame().width(), height));
    owner->view()->insertSubviewBelowSubview(mask, holder);
}

ChatInputViewController* OLCreateCommentInputBar(UIViewController* owner, UIView* holder, ChatInputViewDelegate* delegate)
{
    OrvaleUIDelegate* nav = navigation();
    UIStoryboardPtr story = nav ? nav->chatStory() : UIStoryboard::storyboardWithName(QStringLiteral("Chat"));
    auto* input = qobject_cast<ChatInputViewController*>(
        story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("ChatInputView")) : nullptr);
    // A missing storyboard, a missing controller or one of another class all end in null from the
    // cast, and a plain bar is made instead, so the result is never null.
    ChatInputViewController* bar = input ? input : new ChatInputViewController;
    bar->setInputType(1);
    bar->setDelegate(delegate);
    const CGRect c = holder->frame();
    bar->view()->setFrame(CGRectMake(0, 0, c.width(), c.height()));
    bar->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    holder->addSubview(bar->view());
    owner->addChildViewController(bar);
    return bar;
}

void NewShareListViewController::shareListCellReplay(NewShareCell* cell, const OLCommentPtr& comment)
{
    OLSharePtr share = cell ? cell->share() : nullptr;
    if (comment) {
        share = comment->share();
        // A comment decides the share even if a cell was passed, and the share of its row takes
        // precedence over the comment's own, as in shareListCellDeleteComment.
        for (const OFShareItem& item : std::as_const(m_rows))
            if (item.comment == comment)
                share = item.share;
    }
    if (!share)
        return;
    // Set before the bar opens: showInputView builds the placeholder from them, keyboardShown
    // scrolls to the comment, and sending passes both on. A null comment means a comment on the
    // share itself.
    m_selectedShare = share;
    m_selectedComment = comment;
    if (m_showShareDetail || share->role() != kRoleAnonymous) {
        ShareListViewControllerDelegate* d = delegate();
        if (d && !d->prepareCommentShare(share, comment))
            return;
        showInputView();
        return;
    }
    // An anonymous share in a feed shows no comments, so answering it leads to its page instead of
    // the bar.
    if (OrvaleUIDelegate* nav = navigation())
        nav->showShare(this, QString(), share, kRoleAnonymous);
}

void NewShareListViewController::setInitInputView(bool v)
{
    m_initInputView = v;
    // Loads the view if needed, because viewSearch is null before that. With false,
    // createInputView also makes no bar.
    view();
    viewSearch->setHidden(!v);
}

void NewShareListViewController::setInputTopView(UIView* v)
{
    if (m_inputTopView)
        m_inputTopView->removeFromSuperview();
    m_inputTopView = v;
    if (!v)
        return;
    v->setHidden(!m_showInputBar);
    view()->addSubview(v);
    placeInputTopView();
}

void NewShareListViewController::placeInputTopView()
{
    if (!m_inputTopView || !viewSearch)
        return;
    const CGRect c = viewSearch->frame();
    const CGFloat h = m_inputTopView->frame().height();
    // The extra view sits directly on top of the bar: with the container at y 460 and a height of
    // 40 it is placed at y 420.
    m_inputTopView->setFrame(CGRectMake(c.x(), c.y() - h, c.width(), h));
}

void NewShareListViewController::createInputView()
{
    // Called on every appearance and again from showInputView, so an existing bar must end it
    // here.
    if (!m_initInputView || m_inputController)
        return;
    m_inputController = OLCreateCommentInputBar(this, viewSearch, this);
    const CGRect c = viewSearch->frame();
    m_inputController->setPlaceHolderString(QStringLiteral("评论"));
    // Without a permanent bar the container stays hidden until showInputView opens it for a reply.
    if (!m_showInputBar) {
        viewSearch->setHidden(true);
        if (m_inputTopView)
            m_inputTopView->setHidden(true);
    } else if (viewSearch->isHidden() && m_showShareDetail) {
        // On a detail page the bar is permanent, so the table gives up its height and that of the
        // view above it: 500 less 50 and 30 leaves 420, and the last rows are not covered. A
        // container that is already visible skips this.
        viewSearch->setHidden(false);
        CGRect t = tablView->frame();
        t.setHeight(t.height() - c.height() - (m_inputTopView ? m_inputTopView->frame().height() : 0));
        static_cast<UIView*>(tablView)->setFrame(t);
        placeInputTopView();
    }
}

void NewShareListViewController::showInputView()
{
    if (!m_inputController)
        createInputView();
    // Still null when initInputView is off; there is then no bar to open.
    if (!m_inputController)
        return;
    QString placeholder = QStringLiteral("评论");
    // Anonymous comments are addressed by the number from rows(), others by name: rows() of 3
    // gives "回复3楼".
    if (m_selectedComment)
        placeholder = m_selectedShare && m_selectedShare->role() == kRoleAnonymous
                          ? QStringLiteral("回复%1楼").arg(m_selectedComment->rows())
                          : QStringLiteral("回复%1").arg(m_selectedComment->name());
    m_inputController->setPlaceHolderString(placeholder);
    viewSearch->setHidden(false);
    placeInputTopView();
    m_inputController->setFocus();
    // The bar stands at the foot of the view: what lies above it is the view's height less the bar's.
    keyboardShown(int(viewSearch->frame().y()));
}

// keyboardShown can run twice for one opening, from showInputView and from here. That does no
// harm, as it computes positions afresh and adds nothing to earlier ones.
void NewShareListViewController::chatInputViewWillShow(UIView*, int top, float) { keyboardShown(top); }

void NewShareListViewController::keyboardShown(int heightAbove)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->showChatInputBar(true);
    int h = heightAbove;
    if (m_inputTopView)
        h -= int(m_inputTopView->frame().height());
    if (m_selectedComment) {
        // If the comment has dropped out of the rows, row 0 is used.
        int row = 0;
        for (int i = 0; i < m_rows.size(); ++i)
            if (m_rows.at(i).comment == m_selectedComment)
                row = i;
        const CGRect r = tablView->rectForRowAtIndexPath(NSIndexPath(0, row));
        // The table's content starts at the table's top; the answered comment ends just above the bar.
        const CGFloat bottom = CGRectGetMaxY(r) + tablView->frame().y();
        // With the row's bottom at 900 and 300 free above the bar, the offset becomes 600 and the
        // comment ends at 300. A bottom at 200 would give a negative offset, so the table is left
        // alone.
        if (bottom - h > 0) {
            // The animation block holds a guarded pointer in case the table is gone when it runs.
            QPointer<UITableView> table(tablView);
            const CGPoint to(0, bottom - h);
            UIView::animateWithDuration(0.2, [table, to] {
                if (table)
                    table->setContentOffset(to);
            });
        }
    }
    showMaskButton(h);
}

void NewShareListViewController::showMaskButton(CGFloat height)
{
    OLShowInputMask(m_mask, this, viewSearch, height, UIControlEventTouchDown, [this] { hideMaskButton(); });
}

void NewShareListViewController::chatInputViewTopChanged(UIView*, int top)
{
    // Keeps the mask ending at the bar as the bar moves or grows; a mask that is not on screen
    // gets its height when it is next shown.
    if (m_mask && m_mask->superview())
        m_mask->setFrame(CGRectMake(0, 0, view()->frame().width(),
                                    top - (m_inputTopView ? m_inputTopView->frame().height() : 0)));
}

void NewShareListViewController::chatInputViewSendMessageText(UIView*, const QString& text)
{
    // An accepted comment raises the counter by one, so that a share with 50 of 50 shown can show
    // all 51 when the screen hands over the new list.
    if (m_selectedShare)
        if (ShareListViewControllerDelegate* d = delegate(); d && d->commentShare(m_selectedShare, m_selectedComment, text))
            ++m_currentCommentsCount;
    // Must come after the delegate call, since it clears m_selectedComment. The selected share
    // stays, so a detail page can send again.
    hideMaskButton();
}

void NewShareListViewController::chatInputViewWillHide(UIView*, int, float)
{
    if (ShareListViewControllerDelegate* d = delegate())
        d->showChatInputBar(false);
    if (m_inputTopView)
        m_inputTopView->setHidden(true);
    hideMaskButton();
    const CGFloat content = tablView->contentSize().height(), h = tablView->frame().height();
    // Opening the bar may have scrolled past the end of the rows. With content 800 high, a table
    // of 500 and an offset of 450, the offset goes back to 300, so the last row meets the table's
    // foot. Content shorter than the table is left alone.
    if (content < tablView->contentOffset().y() + h && content - h > 0)
        tablView->setContentOffset(CGPoint(0, content - h), false);
}

void NewShareListViewController::resignInputView()
{
    if (m_inputController)
        m_inputController->resignInputView();
}

void NewShareListViewController::hideMaskButton()
{
    // Shared ending for a touch beside the bar, a sent text and a hidden keyboard, so it must cope
    // with a bar or mask that was never made. Forgetting the comment makes the next text a comment
    // on the share and not a reply.
    m_selectedComment = nullptr;
    deSelectTableView();
    // A detail page keeps its bar in view; in a feed it goes with the reply.
    if (!m_showShareDetail)
        viewSearch->setHidden(true);
    resignInputView();
    if (m_mask)
        m_mask->removeFromSuperview();
    // Drops the name or number of the comment that was being answered.
    if (m_inputController)
        m_inputController->setPlaceHolderString(QStringLiteral("评论"));
}
