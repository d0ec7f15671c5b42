/*
 * Shows one user's cached channel shares grouped by day and keeps that cache filled from the
 * service. The first load and the pulls ask the share manager for a page; whatever the answer, the
 * callback runs refreshTabliew, which reads the cache again and rebuilds the days, so no list is
 * taken from the answer itself. The user id must be set before the view loads, because title,
 * portrait, menu and channel follow from it. The own page can also post: a menu item leads through
 * the login to the composer, which hands its result to publish.
 */
#include "Share/UserShareListViewController.h"

#include "Base/OLFactory.h"
#include "Common/BaseViewController.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/OLShareServices.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIViewController+ShareText.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLShareManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareStyle.h"
#include "Share/UserShareListCell.h"
#include "Utils/OLAnalytics.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace {

const QString kCellIdentifier = QStringLiteral("shareCell");
const QString kDefaultPortrait = QStringLiteral("DefaultPortrait");

OrvaleFaceAppDelegate* navigation() { return OrvaleFaceAppDelegate::shared(); }
OLShareManager* shareManager() { return OLFactory::GetInstance()->shareManager(); }
OLBuddyManager* buddyManager() { return OLFactory::GetInstance()->buddyManager(); }
OLAccountPtr ownAccount()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->account() : nullptr;
}

} // namespace

// Judges a web address by its prefix, in capitals or not, and a file by its resolved path. With a
// data root of /data, the own text "/data/a/../../etc/p.png" gives the default portrait because it
// leads outside, and so does "/database/p.png", because the slash after the root is part of the
// comparison.
UserShareListViewController::PortraitSource UserShareListViewController::portraitSource(const QString& text, bool own,
                                                                                        const QString& dataRoot)
{
    if (text.isEmpty())
        return {};
    if (text.startsWith(QLatin1String("http:"), Qt::CaseInsensitive) || text.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
        return {PortraitSource::Web, text};
    // Another user's text never names a file here; the own one only a file that really lies under the data root
    // (links and ".." resolved).
    if (!own || dataRoot.isEmpty())
        return {};
    // canonicalFilePath() is empty for a path that does not exist, so a missing root or file ends
    // in the default portrait.
    const QString root = QFileInfo(dataRoot).canonicalFilePath();
    const QString file = QFileInfo(text).canonicalFilePath();
    if (root.isEmpty() || file.isEmpty() || !file.startsWith(root + QLatin1Char('/')))
        return {};
    return {PortraitSource::File, file};
}

// Defined here, where OLPullControls is a complete type; the header knows it by name alone.
UserShareListViewController::UserShareListViewController() = default;

UserShareListViewController::~UserShareListViewController()
{
    OLNotificationCenter::defaultCenter().removeObserver(this);
    // Released while the other members still exist, since the pull callbacks use this page.
    m_pull.reset();
}

OLRefreshView* UserShareListViewController::refreshHeader() const { return m_pull ? m_pull->header() : nullptr; }
OLRefreshView* UserShareListViewController::refreshFooter() const { return m_pull ? m_pull->footer() : nullptr; }

bool UserShareListViewController::isOwnPage() const
{
    // With an empty own id the answer is no, so a page without a user id is not taken for the own
    // one.
    const QString own = OLShareServices::ownUserId();
    return !own.isEmpty() && own == m_shareUserID;
}

void UserShareListViewController::loadView()
{
    auto* root = new UIView(UIScreen::mainScreen()->bounds());
    root->setBackgroundColor(OLPalette::background());
    const CGRect b = root->bounds();
    tablView = new UITableView(b);
    tablView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    tablView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    auto* header = new UIView(CGRectMake(0, 0, b.width(), ShareStyle::kUserShareHeaderHeight));
    header->setBackgroundColor(ShareStyle::userShareHeaderBackground());
    imgPortrait = new UIImageView(ShareStyle::userSharePortraitFrame(b.width()));
    imgPortrait->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin);
    imgPortrait->setImage(UIImage::imageNamed(kDefaultPortrait));
    // Image views ignore touches by default; without this the tap recognizer would not fire.
    imgPortrait->setUserInteractionEnabled(true);
    imgPortrait->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { portraitTaped(); }));
    header->addSubview(imgPortrait);
    tablView->setTableHeaderView(header);
    root->addSubview(tablView);
    shareButtonView = new ShareButtonView(CGRectMake(b.width() - 60, b.height() - 60, 0, 0));
    root->addSubview(shareButtonView);
    setView(root);
}

void UserShareListViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    // An id given through setShareUserID wins over the property. It has to be settled before the
    // channel and the user info below read it.
    if (m_shareUserID.isEmpty())
        m_shareUserID = property("shareUserID").toString();
    shareButtonView->setDelegate(this);
    shareButtonView->setHidden(true);
    m_channelPara = OLChannelPara::initWithFamily(1);
    m_channelPara.setUserId(m_shareUserID);

    // The portrait: a circle with a light grey rim.
    imgPortrait->layer()->setCornerRadius(imgPortrait->width() / 2);
    imgPortrait->layer()->setBorderColor(ShareStyle::userSharePortraitBorder());
    imgPortrait->layer()->setBorderWidth(ShareStyle::kUserSharePortraitBorderWidth);
    imgPortrait->setClipsToBounds(true);
    showUserInfo();

    tablView->setDataSource(this);
    tablView->setDelegate(this);
    tablView->setTableFooterView(new UIView);
    m_pull = std::make_unique<OLPullControls>(tablView, [this] { requestShareList(); }, [this] { requestMoreShareList(); });
    // The request goes out first, then the cached days are shown at once instead of an empty page
    // until the answer.
    requestShareList();
    refreshTabliew();
}

void UserShareListViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    if (!m_menuCreated)
        createMenu();
    // Later appearances reuse the menu that viewWillDisappear hid, so the own page has to show it
    // again here.
    if (m_menu)
        m_menu->setHidden(!isOwnPage());
    shareButtonView->setShowTextButton(false);
    refreshTabliew();
    // Attached here and detached in viewWillDisappear, so a page out of sight gets no buddy
    // changes.
    if (OLBuddyManager* buddies = buddyManager())
        buddies->eventBuddysInfoChanged().attachEvent(this, &UserShareListViewController::buddysInfoChanged);
}

void UserShareListViewController::viewDidAppear(bool animated)
{
    UIViewController::viewDidAppear(animated);
    // Kept so that the page ended later is the one begun here, even if the login or the buddy list
    // changes in between.
    m_openedPage = analyticsPage();
    if (!m_openedPage.isEmpty())
        OLAnalyticsBeginPage(m_openedPage);
}

void UserShareListViewController::viewWillDisappear(bool animated)
{
    UIViewController::viewWillDisappear(animated);
    if (OLBuddyManager* buddies = buddyManager())
        buddies->eventBuddysInfoChanged().detachEvent(this);
    if (m_menu)
        m_menu->setHidden(true);
}

void UserShareListViewController::viewDidDisappear(bool animated)
{
    UIViewController::viewDidDisappear(animated);
    // The exchange empties the name, so a second disappearance without an appearance ends nothing.
    if (!m_openedPage.isEmpty())
        OLAnalyticsEndPage(std::exchange(m_openedPage, QString()));
}

QString UserShareListViewController::analyticsPage() const
{
    if (m_shareUserID.isEmpty())
        return {};
    if (isOwnPage())
        return QStringLiteral("P1019我的动态页面");
    OLBuddyManager* buddies = buddyManager();
    // A user who is neither the own account nor a known buddy gets no page name, and the page is
    // then not counted.
    return buddies && buddies->findBuddy(m_shareUserID) ? QStringLiteral("P1039动态好友页面") : QString();
}

// --- The header

void UserShareListViewController::showUserInfo()
{
    // Without an own account the title and the portrait stay as they are.
    const OLAccountPtr own = ownAccount();
    if (!own)
        return;
    if (isOwnPage()) {
        // Still null when viewDidLoad calls this, since the menu is made at the first appearance.
        if (m_menu)
            m_menu->setHidden(false);
        navigationItem()->setTitle(QStringLiteral("我的实名圈"));
        showPortrait(own->portrait());
        return;
    }
    if (m_menu)
        m_menu->setHidden(true);
    OLBuddyManager* buddies = buddyManager();
    const OLBuddyPtr buddy = buddies ? buddies->findOrCreateBuddy(m_shareUserID) : nullptr;
    if (!buddy)
        return;
    navigationItem()->setTitle(displayName(*buddy));
    showPortrait(buddy->portrait());
}

void UserShareListViewController::showPortrait(const QString& text)
{
    const PortraitSource source = portraitSource(text, isOwnPage(), OLPersistentHelper::dataRoot());
    const UIImage fallback = UIImage::imageNamed(kDefaultPortrait);
    switch (source.kind) {
    case PortraitSource::Web: setImageWithURL(imgPortrait, QUrl(source.location), fallback, UIActivityIndicatorViewStyleGray); break;
    case PortraitSource::File: imgPortrait->setImage(UIImage::imageWithContentsOfFile(source.location)); break;
    case PortraitSource::Default: imgPortrait->setImage(fallback); break;
    }
}

void UserShareListViewController::buddysInfoChanged(const OLNotification&) { showUserInfo(); }

void UserShareListViewController::portraitTaped()
{
    OLAnalyticsEvent(QStringLiteral("E1214"));
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->showBuddyInfo(this, m_shareUserID);
}

// --- The days

void UserShareListViewController::refreshTabliew()
{
    // Tells the pull controls that loading is over. requestListCallback comes through here without
    // looking at its result, so a failed request ends the pull too and the page shows what the
    // cache holds.
    if (m_pull)
        m_pull->done();
    m_channelPara.setUserId(m_shareUserID);
    OLShareManager* shares = shareManager();
    // An emptied channel empties the page: the days are always those of the cache.
    showShares(shares ? shares->getShareListChannel(m_channelPara) : QList<OLSharePtr>());
}

void UserShareListViewController::showShares(const QList<OLSharePtr>& shares)
{
    m_days = OLGroupSharesByDay(shares);
    tablView->reloadData();
}

void UserShareListViewController::requestShareList()
{
    OLShareManager* shares = shareManager();
    if (m_shareUserID.isEmpty() || !shares)
        return;
    m_channelPara.setUserId(m_shareUserID);
    shares->asyncGetShareListChannelRefresh(kPageSize, m_channelPara, OLAsyncCallback(this, &UserShareListViewController::requestListCallback));
}

void UserShareListViewController::requestMoreShareList()
{
    OLShareManager* shares = shareManager();
    if (m_shareUserID.isEmpty() || !shares)
        return;
    m_channelPara.setUserId(m_shareUserID);
    shares->asyncGetShareListChannelMore(kPageSize, m_channelPara, OLAsyncCallback(this, &UserShareListViewController::requestListCallback));
}

void UserShareListViewController::requestListCallback(const OLAsyncResult&) { refreshTabliew(); }

UITableViewCell* UserShareListViewController::tableViewCellForRowAtIndexPath(UITableView* table, const NSIndexPath& index)
{
    auto* cell = qobject_cast<UserShareListCell*>(table->dequeueReusableCellWithIdentifier(kCellIdentifier));
    if (!cell)
        cell = new UserShareListCell(kCellIdentifier);
    // The frame comes before the day, because setDayShareList sizes the inner table from the
    // cell's width and height. A day of 3 shares gets 3 x 85 = 255 points.
    cell->setFrame(CGRectMake(0, 0, table->width(), tableViewHeightForRowAtIndexPath(table, index)));
    cell->setDayShareList(m_days.value(int(index.row())));
    return cell;
}

CGFloat UserShareListViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& index)
{
    // A row beyond the list yields an empty day and so a height of 0.
    return UserShareListCell::heightOf(int(m_days.value(int(index.row())).shareList.size()));
}

void UserShareListViewController::scrollViewDidScroll(UIScrollView* sv)
{
    // The table gets its delegate before viewDidLoad makes the pull controls, so a scroll event
    // may find none.
    if (m_pull)
        m_pull->scrolled(sv);
}

void UserShareListViewController::scrollViewDidEndDragging(UIScrollView*, bool)
{
    if (m_pull)
        m_pull->endDragging();
}

// --- Publishing

void UserShareListViewController::createMenu()
{
    m_menuCreated = true;
    const CGRect b = view()->bounds();
    UIView* window = view()->window() ? static_cast<UIView*>(view()->window()) : nullptr;
    // The view need not be in a window yet when viewWillAppear runs, so the key window stands in.
    if (!window)
        if (UIApplication* app = UIApplication::sharedApplication())
            window = app->keyWindow();
    const CGSize side(ShareStyle::kUserShareMenuButtonSide, ShareStyle::kUserShareMenuButtonSide);
    QList<UIImage> items;
    for (const char* name : {"share_new_cancel", "share_new_picture", "share_new_capture", "share_new_video"})
        items << UIImage::imageNamed(QString::fromLatin1(name), side);
    m_menu = new ButtonMenuView(view(), window,
                                CGPointMake(b.width() - ShareStyle::kUserShareMenuInset, b.height() - ShareStyle::kUserShareMenuInset),
                                UIImage::imageNamed(QStringLiteral("BabyShow_Publish"), side), items);
    // The closed button keeps its place at the foot of the right edge as the page takes its size.
    m_menu->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    m_menu->setDelegate(this);
}

// The tag is not read: whichever menu item is reported, the same composer opens, and the kind of
// post is known once publish is called. The menu is hidden during the login and comes back after
// the composer has been opened.
void UserShareListViewController::doNewShare(NSInteger)
{
    // Remembered before hiding, so that showMenuAgain does not bring up a menu that was already
    // out of sight.
    const bool menuShown = m_menu && !m_menu->isHidden();
    if (m_menu)
        m_menu->setHidden(true);
    // The login may outlast the page, so the callbacks hold it weakly and do nothing once it is
    // gone.
    QPointer<UserShareListViewController> self(this);
    const auto showMenuAgain = [self, menuShown] {
        if (self && self->m_menu && menuShown)
            self->m_menu->setHidden(false);
    };
    const OLBlock compose = [self, showMenuAgain] {
        if (!self)
            return;
        auto param = std::make_shared<ShareTextViewParam>();
        param->placeHolder = QStringLiteral("说点什么吧～");
        param->bShowShareToAnonym = true;
        param->delegate = self.data();
        ShareText::openComposer(self, param);
        showMenuAgain();
    };
    // Both callbacks bring the menu back. Without the navigation interface there is no login step
    // and the composer opens directly.
    if (OrvaleFaceAppDelegate* nav = navigation())
        nav->tryLogin(this, QStringLiteral("登录后就可以分享照片和视频给你的亲友啦"), QStringLiteral("login_icon_share_anoynm"), compose,
                      showMenuAgain);
    else
        compose();
}

void UserShareListViewController::publish(int kind, const ShareTextDataObject* data)
{
    OLShareManager* shares = shareManager();
    if (!data || !shares)
        return;
    // The manager puts the new post at the head of this channel; it shows when the page comes back into view.
    const OLAsyncCallback none;
    // The kind picks the manager call: 1 is refused with an alert, 2 sends pictures, 3 sends a
    // video, and another value posts nothing.
    if (kind == 1) {
        // A text alone is not a post of this page, as on the family feed.
        if (OrvaleFaceAppDelegate* nav = navigation())
            nav->showAlert(this, QStringLiteral("暂不支持只发文字，添加一段视频或图片吧"));
    } else if (kind == 2) {
        // int() drops a fraction of the picture size: a width of 639.9 would be sent as 639.
        shares->asyncAddSharePictures(0, data->msgContent, data->pictures, int(data->pictureSize.width()), int(data->pictureSize.height()),
                                      false, data->publishBothShare, none);
    } else if (kind == 3) {
        shares->asyncAddShareVideo(data->msgContent, data->videoFile, data->videoLength, int(data->videoPixelSize.width()),
                                   int(data->videoPixelSize.height()), data->videoFirstFrameFile, data->publishBothShare, none);
    }
}
