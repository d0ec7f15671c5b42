/*
 * Shows cached shares as table rows and turns the actions raised inside those rows into share
 * manager requests or new screens. Data takes one path: a successful reply or change event leads
 * to initData, which reads the cached list again, has loadCommonShareDataFrom replace m_datas with
 * newly built posts, and reloads the table. The callbacks therefore use their result only for
 * success or an error and never take shares from it. Row actions arrive through doWeibo and
 * comment texts through sendMessage, and both look their post up in m_datas by an id. viewDidLoad
 * creates the table, input bar and pull controls that the other methods check for null.
 */
#include "Dynamic/DynamicViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/QHAttributedLabel.h"
#include "Dynamic/DynamicStyle.h"
#include "Dynamic/DynamicTextViewController.h"
#include "Dynamic/ui/WeiboCell.h"
#include "Dynamic/ui/WeiboContentView.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecord/VideoPlayViewController.h"
#include "VideoRecord/VideoRecordScreens.h"

using namespace DynamicStyle;

namespace {
const QString kCellId = QStringLiteral("weiboCell");
constexpr int kRefreshCount = 20;
constexpr int kMoreCount = 10;
// A refresh that leaves fewer shares than a page has reached the end: there is nothing above to pull down for.
constexpr int kFullPage = 20;
constexpr int kRecordedToPostMs = 100;

// Looked up again at each use and can be null, so callers check it before sending a request or
// touching its events.
OLShareManager* shareManager() { return OLFactory::GetInstance()->shareManager(); }
} // namespace

// The same channel value serves the cache read, the refresh and the load-more. They must stay
// equal, or a reply would fill one list while initData shows another.
DynamicViewController::DynamicViewController(QObject* parent)
    : BaseUIViewController(parent), m_channelpara(OLChannelPara::initWithFamily(0))
{
}

DynamicViewController::~DynamicViewController()
{
    // Drops the timers scheduled on this page, such as the short wait between the recorder and the
    // posting screen, whose callback calls into the page.
    UIClock::cancelAll(this);
    // The manager comes from a global factory and does not belong to the page, so it could still
    // raise events later. Detaching stops it from calling a destroyed object.
    if (OLShareManager* shares = shareManager()) {
        shares->eventShareCommonUpdate().detachEvent(this);
        shares->eventShareCommonNew().detachEvent(this);
    }
    // The controls live in the table; they go before it.
    m_pull.reset();
}

void DynamicViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("家庭动态"));
    UIView* root = view();
    root->setBackgroundColor(background());

    weiboView = new WeiboView(root->bounds());
    weiboView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(weiboView);
    inputContainer = new UIView(CGRectMake(0, root->bounds().height() - kInputBarHeight, root->bounds().width(), kInputBarHeight));
    inputContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    root->addSubview(inputContainer);

    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("Dynamic"));
    m_input = qobject_cast<DynamicInputViewController*>(
        story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("DynamicInputView")) : nullptr);
    // Without the storyboard's input controller the page still lists posts: the container stays
    // empty, and the comment action in doWeibo returns early because m_input is null.
    if (OL_SOFT_ASSERT(m_input)) {
        m_input->setDelegate(this);
        m_input->view()->setFrame(inputContainer->bounds());
        inputContainer->addSubview(m_input->view());
        addChildViewController(m_input);
        m_input->hideInputViewHasAnimate(false);
    }

    // The handler is stored in the pull controls, so it holds a weak pointer and does nothing once
    // the page is gone.
    QPointer<DynamicViewController> self(this);
    m_pull = std::make_unique<OLPullControls>(weiboView, [self](OLRefreshView* c) {
        if (!self)
            return;
        // One handler serves both controls. The one that is not the header is taken as the footer,
        // so pulling the header asks for 20 shares and the other for 10.
        if (c == self->refreshHeader())
            self->refreshCommonShareList(kRefreshCount);
        else
            self->loadMoreCommonShareList(kMoreCount);
    });
    weiboView->setDataSource(this);
    weiboView->setDelegate(this);

    UIButton* back = OLStyleBackButton();
    back->addTarget(this, &DynamicViewController::btnBackClicked, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));
    btnNewDynamic = UIButton::buttonWithType(UIButtonTypeCustom);
    btnNewDynamic->setTitle(QStringLiteral("拍视频"), UIControlStateNormal);
    btnNewDynamic->setTitleColor(newDynamicTitle(), UIControlStateNormal);
    btnNewDynamic->titleLabel()->setFont(sendFont());
    btnNewDynamic->setFrame(CGRectMake(0, 0, kNewDynamicWidth, kSendHeight));
    btnNewDynamic->addTarget(this, &DynamicViewController::btnNewDynamicClicked, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(new UIBarButtonItem(btnNewDynamic));

    if (OLShareManager* shares = shareManager()) {
        // Attached last, when the table already exists, so an event that reaches initData has
        // something to reload.
        shares->eventShareCommonUpdate().attachEvent(this, &DynamicViewController::onShareCommonUpdate);
        // New posts only show after a pull: the channel's list is read again then.
    }
}

void DynamicViewController::viewWillLayoutSubviews()
{
    const CGRect b = view()->bounds();
    // The container is put back at the bottom edge only while the input bar is hidden. In any
    // other status its frame is left alone, so a layout pass does not undo the position it has
    // then.
    if (inputContainer && m_input && m_input->status() == DynamicInputViewController::kHidden)
        inputContainer->setFrame(CGRectMake(0, b.height() - kInputBarHeight, b.width(), kInputBarHeight));
}

void DynamicViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    initData();
}

// --- Rows

void DynamicViewController::initData()
{
    // With no manager the list is empty, which clears the rows instead of leaving old ones on
    // screen.
    OLShareManager* shares = shareManager();
    loadCommonShareDataFrom(shares ? shares->getShareListChannel(m_channelpara) : QList<OLSharePtr>());
    if (weiboView)
        weiboView->LoadData();
}

// Builds a new DynamicData for each share and keeps none of the old ones. A post pointer obtained
// earlier, for instance by a cell, still refers to the old object and not to the one now in
// m_datas.
void DynamicViewController::loadCommonShareDataFrom(const QList<OLSharePtr>& shares)
{
    m_datas.clear();
    for (const OLSharePtr& share : shares) {
        auto post = std::make_shared<DynamicData>();
        post->setData(share);
        m_datas.append(post);
    }
}

// Returns null when no post matches. If two posts carry the same id, the later one in the list
// wins, since the loop runs to the end. A post that is returned has a non-null share, and the
// play, like and comment code relies on that when it uses getData without a check.
DynamicDataPtr DynamicViewController::getDataByShareObjectId(const QString& objectId) const
{
    DynamicDataPtr found;
    for (const DynamicDataPtr& post : m_datas)
        if (post->getData() && post->getData()->objectId() == objectId)
            found = post;
    return found;
}

UITableViewCell* DynamicViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    auto* cell = qobject_cast<WeiboCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new WeiboCell(kCellId);
    // The frame comes before the data because WeiboCell sizes its content holder and measures its
    // views from the cell's current width and height.
    cell->setFrame(CGRectMake(0, 0, tableView->frame().width(), tableViewHeightForRowAtIndexPath(tableView, indexPath)));
    cell->setDelegate(this);
    // A row beyond the list gets null data, which empties a reused cell. Its height is 0, as
    // tableViewHeightForRowAtIndexPath applies the same bound.
    cell->setData(indexPath.row() < m_datas.size() ? m_datas.at(indexPath.row()) : nullptr);
    return cell;
}

CGFloat DynamicViewController::tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    if (indexPath.row() >= m_datas.size())
        return 0;
    return WeiboCell::getHeight(m_datas.at(indexPath.row()), int(tableView->frame().width()));
}

void DynamicViewController::scrollViewWillBeginDragging(UIScrollView*)
{
    if (m_input)
        m_input->resignInputView();
}

void DynamicViewController::scrollViewDidScroll(UIScrollView* sv)
{
    if (m_pull)
        m_pull->scrolled(sv);
}

void DynamicViewController::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

// --- Refresh and more

void DynamicViewController::refreshCommonShareList(int count)
{
    // The pull control must be released on every path. When the request starts, the callback does
    // that; when there is no manager or the call returns false, it is done here.
    OLShareManager* shares = shareManager();
    if (!shares || !shares->asyncGetShareListChannelRefresh(
                       count, m_channelpara, OLAsyncCallback(this, &DynamicViewController::asyncCallbackGetShareListCommonRefresh)))
        refreshDone();
}

void DynamicViewController::asyncCallbackGetShareListCommonRefresh(const OLAsyncResult& result)
{
    if (result.successed())
        initData();
    // This counts the channel's whole cached list after the reply, not the shares the reply
    // brought. With 19 listed the header is removed; with 20 it stays. A failed refresh never
    // removes it, so the user can pull again.
    OLShareManager* shares = shareManager();
    const int listed = shares ? int(shares->getShareListChannel(m_channelpara).size()) : 0;
    if (result.successed() && listed < kFullPage) {
        // The control is finished while the header still exists, and only then is the header taken
        // away.
        refreshDone();
        dropRefreshHeader();
    }
    refreshDone();
}

void DynamicViewController::loadMoreCommonShareList(int count)
{
    // Released as in the refresh: here if the request does not start, otherwise in its callback.
    OLShareManager* shares = shareManager();
    if (!shares || !shares->asyncGetShareListChannelMore(
                       count, m_channelpara, OLAsyncCallback(this, &DynamicViewController::asyncCallbackGetShareListCommonMore)))
        refreshDone();
}

void DynamicViewController::asyncCallbackGetShareListCommonMore(const OLAsyncResult& result)
{
    if (result.successed())
        initData();
    refreshDone();
}

void DynamicViewController::refreshDone()
{
    if (m_pull)
        m_pull->done();
}

void DynamicViewController::dropRefreshHeader()
{
    if (m_pull)
        m_pull->removeHeader();
}

void DynamicViewController::onShareCommonUpdate(const OLNotification& n)
{
    // An event with no result object, or with a failed one, leaves the rows as they are.
    if (n.object() && n.object()->successed())
        initData();
}

// --- What the posts ask

void DynamicViewController::updateWeibo(UITableViewCell* cell, WeiboContentView* view)
{
    // WeiboCell calls this for each new view before giving it its node, so a text view already has
    // the post's own label when its content is set. Other kinds of view, and posts without a
    // label, pass through unchanged.
    auto* postCell = qobject_cast<WeiboCell*>(cell);
    auto* text = qobject_cast<WeiboTextContentView*>(view);
    if (!postCell || !text || view->getType() != WeiboName::kText)
        return;
    auto post = std::dynamic_pointer_cast<DynamicData>(postCell->getData());
    if (post && post->contentLable())
        text->lbTextContent = post->contentLable();
}

void DynamicViewController::doWeibo(const QString& action, const ObjDataList& params)
{
    // Empty when the action carries no object id. Play and like then find no post and return,
    // while the forward action uses the weibo id instead.
    const QString objectId = ContentData::getObjDataValue(params, WeiboName::kObjectId);
    if (action == WeiboName::kVideoPlay) {
        DynamicDataPtr post = objectId.isEmpty() ? nullptr : getDataByShareObjectId(objectId);
        if (!post || !navigationController())
            return;
        VideoPlayViewController* player = VideoPlayViewController::controllerFromStoryboard();
        if (!OL_SOFT_ASSERT(player))
            return;
        player->setShare(post->getData());
        navigationController()->pushViewController(player, true);
    } else if (action == WeiboName::kComment) {
        if (!m_input)
            return;
        // A username entry means a reply to that person: the name 小明 gives the opening text
        // "回复小明：". Without the entry the bar opens with no text. The params go along, as
        // sendMessage needs them to find the post.
        const ObjDataPtr name = ContentData::getObjData(params, QStringLiteral("username"));
        const QString text = name ? QStringLiteral("回复%1：").arg(name->data) : QString();
        m_input->showInputViewWithContent(text, params);
    } else if (action == WeiboName::kLike) {
        // The like button names only the post: its author comes from the row's share.
        DynamicDataPtr post = objectId.isEmpty() ? nullptr : getDataByShareObjectId(objectId);
        OLShareManager* shares = shareManager();
        if (!post || !shares)
            return;
        OLError error;
        // A false return means the request was refused at once, with the reason in error. It is
        // wrapped as a failed result so that showError handles it like a late failure.
        if (!shares->asyncPraiseShare(post->getData()->userId(), objectId,
                                      OLAsyncCallback(this, &DynamicViewController::asyncCallbackPraiseShare), &error))
            showError(OLAsyncResult(QVariant(), false, error));
    } else if (action == WeiboName::kReply) {
        const QString weiboId = ContentData::getObjDataValue(params, WeiboName::kWeiboId);
        // Matches on the post's weiboId, not the share's object id, and stops at the first match.
        // The empty file name with a share opens the posting screen for a forward; if the post has
        // no share, nothing opens.
        for (const DynamicDataPtr& post : m_datas) {
            if (post->weiboId != weiboId)
                continue;
            if (post->getData())
                pushTextView(QString(), post->getData());
            return;
        }
    } else if (action == WeiboName::kShowAllComments) {
        // Only reloads the table, so rows are measured and filled again from the same post
        // objects. Calling initData here would replace those objects.
        if (weiboView)
            weiboView->LoadData();
    }
}

// Sorts the params by type into the arguments of the comment request. Names that are absent stay
// empty and are passed on so, but without an object id that matches a listed post nothing is sent.
void DynamicViewController::sendMessage(const QString& text, const ObjDataList& params)
{
    if (params.isEmpty())
        return;
    QString objectId;
    QString toUserId;
    QString toName;
    QString toAlias;
    DynamicDataPtr post;
    for (const ObjDataPtr& item : params) {
        if (!item)
            continue;
        if (item->type == WeiboName::kObjectId) {
            objectId = item->data;
            post = getDataByShareObjectId(objectId);
        } else if (item->type == QLatin1String("userid")) {
            toUserId = item->data;
        } else if (item->type == QLatin1String("username")) {
            toName = item->data;
        } else if (item->type == QLatin1String("useralias")) {
            toAlias = item->data;
        }
    }
    OLShareManager* shares = shareManager();
    if (!post || !shares)
        return;
    OLError error;
    // The category comes from the post's own share and not from the params. As with a like, a
    // refusal is reported here and a later failure in the callback.
    if (!shares->asyncAddComment(objectId, toUserId, toName, toAlias, post->getData()->category(), text,
                                 OLAsyncCallback(this, &DynamicViewController::asyncCallbackAddComment), &error))
        showError(OLAsyncResult(QVariant(), false, error));
}

void DynamicViewController::asyncCallbackAddComment(const OLAsyncResult& result)
{
    if (result.successed())
        initData();
    else
        showError(result);
}

void DynamicViewController::asyncCallbackPraiseShare(const OLAsyncResult& result)
{
    if (result.successed())
        initData();
    else
        showError(result);
}

void DynamicViewController::showError(const OLAsyncResult& result)
{
    // A failure that carries no error is dropped silently, so no empty alert appears.
    if (result.error().isNull())
        return;
    if (OrvaleFaceAppDelegate* nav = OrvaleFaceAppDelegate::shared())
        nav->showAlert(this, result.error().getDescription());
}

// --- New post and back

void DynamicViewController::btnNewDynamicClicked()
{
    // The posting screen follows a moment after the recorder has gone.
    QPointer<DynamicViewController> self(this);
    OLPushVideoRecorder(navigationController(), this, [self](const QString& path) {
        UIClock::schedule(self, kRecordedToPostMs, [self, path] { self->showTextView(path); });
    });
}

void DynamicViewController::showTextView(const QString& videoFileName) { pushTextView(videoFileName, nullptr); }

void DynamicViewController::pushTextView(const QString& videoFileName, const OLSharePtr& share)
{
    UIStoryboardPtr story = UIStoryboard::storyboardWithName(QStringLiteral("Dynamic"));
    auto* screen = qobject_cast<DynamicTextViewController*>(
        story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("DynamicTextView")) : nullptr);
    // The screen has no owner until it is pushed, so it is deleted here when there is no
    // navigation controller to take it. Deleting null is harmless if the storyboard gave none.
    if (!OL_SOFT_ASSERT(screen) || !navigationController()) {
        delete screen;
        return;
    }
    screen->setVideoFileName(videoFileName);
    screen->setShare(share);
    navigationController()->pushViewController(screen, true);
}

void DynamicViewController::btnBackClicked()
{
    // Inside a navigation controller, that controller is what was presented, so its presenter is
    // asked to dismiss; otherwise the page's own is. With no presenter the button does nothing.
    UIViewController* presented = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    if (UIViewController* presenter = presented->presentingViewController())
        presenter->dismissViewControllerAnimated(false);
}
