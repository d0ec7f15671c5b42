/*
 * Keeps the heights of its two rows in m_dicHeight and derives the whole layout from them. The
 * check methods refresh a row's content and its height there, and TriggerEvent then places the
 * rows, resizes the header and tells the size delegate, so a check has to be followed by
 * TriggerEvent to show. Data is read from the managers when the role is set, on login and on the
 * managers' update events. The banner row opens later than the rest, from the completion of the
 * first picture's load.
 */
#include "Share/HeadADView.h"

#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Main/FYMainViewController.h"
#include "Manager/OLAnonyShareManger.h"
#include "Manager/OLBabyShareManger.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLWidgetManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/OLFeedCommand.h"
#include "Share/ShareStyle.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLServerConfig.h"
#include "uikit/UIWebImage.h"

#include <QMetaObject>
#include <QPointer>

namespace {

// Callers of rowHeight pass these same texts, so a change here has to be made there too.
const QString kHeadPic = QStringLiteral("headpic");
const QString kUnread = QStringLiteral("unread");

// The configuration's switch of each feed's banners.
QString switchKeyOf(int role)
{
    switch (role) {
    case 0: return QStringLiteral("share");
    case 7: return QStringLiteral("global");
    case 4: return QStringLiteral("babyshow");
    // A role without a key has no switch, and bannersSwitchedOff then answers false.
    default: return {};
    }
}

// A feed without a manager and an unknown role both count 0, which keeps the unread bar hidden.
int unreadCountOf(int role)
{
    OLFactory* f = OLFactory::GetInstance();
    switch (role) {
    case 7: return f->anonyShareManger() ? f->anonyShareManger()->countUnreadRealTimeComment() : 0;
    case 0: return f->shareManager() ? f->shareManager()->countUnreadRealTimeComment() : 0;
    case 4: return f->babyShareManger() ? f->babyShareManger()->countUnreadRealTimeComment() : 0;
    default: return 0;
    }
}

// A notification that carries no result counts as failed, and the handlers leave the header as it
// is.
bool succeeded(const OLNotification& notification) { return notification.object() && notification.object()->successed(); }

} // namespace

HeadADView* HeadADView::createAdView(int role)
{
    return createAdView(role, int(UIScreen::mainScreen()->bounds().width()));
}

// The first layout runs inside setRole, before the caller can set a size delegate, so that one is
// reported to nobody. A caller that sets a delegate afterwards reads the frame itself or calls
// TriggerEvent.
HeadADView* HeadADView::createAdView(int role, int picWidth)
{
    auto* header = new HeadADView(picWidth);
    header->setRole(role);
    return header;
}

HeadADView::HeadADView(int picWidth) : UIView(CGRectMake(0, 0, picWidth, 0)), m_picWidth(picWidth)
{
    // Both rows start closed, matching the frame's height of 0.
    m_dicHeight = {{kHeadPic, 0}, {kUnread, 0}};
    // The rows keep their full size while the header is lower, so without clipping they would be
    // drawn over whatever lies below.
    setClipsToBounds(true);
    setAutoresizingMask(0xFFFF);

    scrollView = new UIScrollView(CGRectMake(0, 0, picWidth, ShareStyle::kBannerRowHeight));
    scrollView->setPagingEnabled(true);
    scrollView->setShowsHorizontalScrollIndicator(false);
    scrollView->setShowsVerticalScrollIndicator(false);
    scrollView->setDelegate(this);
    addSubview(scrollView);
    pageControl = new UIPageControl(ShareStyle::bannerPageControlFrame(picWidth));
    pageControl->setHidesForSinglePage(true);
    pageControl->setPageIndicatorTintColor(ShareStyle::bannerPageDot());
    pageControl->setCurrentPageIndicatorTintColor(ShareStyle::bannerCurrentPageDot());
    pageControl->setUserInteractionEnabled(false);
    addSubview(pageControl);

    viewUnRead = new UIView(CGRectMake(0, 0, picWidth, ShareStyle::kUnreadBarHeight));
    viewUnRead->setBackgroundColor(ShareStyle::unreadBarBackground());
    viewUnRead->setHidden(true);
    addSubview(viewUnRead);
    lbNum = new UILabel(ShareStyle::unreadLabelFrame(picWidth));
    lbNum->setFont(ShareStyle::unreadFont());
    lbNum->setTextColor(ShareStyle::unreadText());
    lbNum->setTextAlignment(NSTextAlignmentCenter);
    viewUnRead->addSubview(lbNum);
    // Added after the label and as large as the bar, so a tap anywhere on the bar counts.
    btnUnRead = new UIButton(CGRectMake(0, 0, picWidth, ShareStyle::kUnreadBarHeight));
    btnUnRead->addTarget(this, [this](UIControl*) { btnUnreadClick(); }, UIControlEventTouchUpInside);
    viewUnRead->addSubview(btnUnRead);
}

// setRole attaches this view to three events; without the removal the center could still call it
// after its deletion.
HeadADView::~HeadADView() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// More than a setter: it loads the data and attaches the event handlers. createAdView calls it
// once for each header; a second call would attach the handlers again.
void HeadADView::setRole(int role)
{
    m_role = role;
    lbNum->layer()->setCornerRadius(ShareStyle::kUnreadCornerRadius);
    lbNum->setClipsToBounds(true);
    lbNum->layer()->setBorderWidth(ShareStyle::kUnreadBorderWidth);
    lbNum->layer()->setBorderColor(ShareStyle::unreadBorder());
    lbNum->setBackgroundColor(ShareStyle::unreadLabelBackground());
    refreshData();
    OLEventHandler(QString::fromLatin1(OLEventLoginStatusChanged)).attachEvent(this, &HeadADView::onLoginStatusChanged);
    OLEventHandler(QString::fromLatin1(OLEventHeadADUpdate)).attachEvent(this, &HeadADView::headADInfoChanged);
    // The three feeds post their unread counts under one name; the header reads its own feed's.
    OLEventHandler(QString::fromLatin1(OLEventShareUnReadCountChanged)).attachEvent(this, &HeadADView::unShareReadCountChanged);
}

void HeadADView::refreshData()
{
    checkHeadPic();
    checkUnAbleCount();
    TriggerEvent();
}

bool HeadADView::bannersSwitchedOff() const
{
    const OLServerConfig* config = OLServerConfig::ofSession();
    const QString key = switchKeyOf(m_role);
    // A configuration without the switches (the usual case) leaves the banners on, and is no parse failure.
    const QString switches = config ? config->headADConfig() : QString();
    OLJsonParser parser;
    if (key.isEmpty() || switches.isNull() || !parser.parseStr(switches))
        return false;
    const QJsonValue value = parser.dict().value(key);
    // Off is the number 0 or the text "0", blanks around it ignored: {"share": 0} and {"share": "
    // 0 "} close the family banners. A missing key, false or "00" leaves them on.
    return value.isDouble() ? value.toDouble() == 0 : (value.isString() && value.toString().trimmed() == QLatin1String("0"));
}

// Rebuilds the strip from the manager's list. It closes the row itself when the banners are
// switched off, but opening it is left to the first picture's completion.
void HeadADView::checkHeadPic()
{
    if (bannersSwitchedOff()) {
        m_dicHeight[kHeadPic] = 0; // the pictures stay in the strip
        return;
    }
    OLWidgetManager* widgets = OLFactory::GetInstance()->widgetManager();
    const QList<OLHeadADPtr> list = widgets ? widgets->getHeadADList(m_role) : QList<OLHeadADPtr>();
    // An empty list changes nothing: banners built earlier stay, and so does their row's height.
    if (list.isEmpty())
        return;
    m_headADInfos = list;
    for (UIView* v : scrollView->subviews())
        delete v;
    const CGFloat h = ShareStyle::kBannerRowHeight;
    // One page for each banner: three banners at a width of 320 make a strip 960 wide, with
    // pictures at 0, 320 and 640.
    scrollView->setContentSize(CGSize(m_headADInfos.size() * m_picWidth, h));
    static_cast<UIView*>(scrollView)->setFrame(CGRectMake(0, 0, m_picWidth, h));
    // Back to the first page, in step with the page control's reset below.
    scrollView->setContentOffset(CGPointZero);
    setUserInteractionEnabled(true);
    QPointer<HeadADView> self(this);
    for (int i = 0; i < m_headADInfos.size(); ++i) {
        const OLHeadADPtr& ad = m_headADInfos.at(i);
        auto* picture = new UIImageView(CGRectMake(i * m_picWidth, 0, m_picWidth, h));
        picture->setContentMode(UIViewContentModeScaleAspectFill);
        picture->setClipsToBounds(true);
        scrollView->addSubview(picture);
        OLLog(OLLogLevelInfo, QStringLiteral("load pic %1- %2 ").arg(ad->role()).arg(ad->pic()));
        UIWebImageCompleted done;
        // The row shows once the first picture of this build is there, whatever earlier builds did.
        if (i == 0)
            done = [self](const UIImage& image, const QString&, UIImageCacheType) {
                // The load may end after the header is deleted or after the configuration has
                // changed, so both are checked again here. A null image means the load failed; the
                // row then keeps the height it had, even if later pictures arrive.
                if (!self || image.isNull() || self->bannersSwitchedOff())
                    return;
                self->m_dicHeight[kHeadPic] = ShareStyle::kBannerRowHeight;
                self->TriggerEvent();
            };
        loadImageWithURL(picture, QUrl(ad->pic()), UIImage(), UIWebImageOptionsNone, {}, done);
        picture->setUserInteractionEnabled(true);
        // The tag is the banner's index in m_headADInfos, which imageTapGesture uses to find the
        // command. List and pictures are replaced together, so the two keep matching.
        picture->setTag(i);
        picture->setAutoresizingMask(0xFFFF);
        picture->addGestureRecognizer(new UITapGestureRecognizer(this, &HeadADView::imageTapGesture));
    }
    pageControl->setNumberOfPages(m_headADInfos.size());
    pageControl->setCurrentPage(0);
}

// Sets the bar's text, visibility and height entry only; its place and the header's height follow
// in TriggerEvent.
void HeadADView::checkUnAbleCount()
{
    const int count = unreadCountOf(m_role);
    if (count > 0) {
        lbNum->setText(QStringLiteral("%1条新消息").arg(count));
        viewUnRead->setHidden(false);
        m_dicHeight[kUnread] = ShareStyle::kUnreadBarHeight;
    } else {
        viewUnRead->setHidden(true);
        m_dicHeight[kUnread] = 0;
    }
}

// Lays out both rows from their heights. With 115 and 48 the bar stands at 115 and the header is
// 163 high; without banners the bar moves up to 0 and the height is 48; with neither it is 0. The
// delegate is told on each call, even when the height is the same as before.
void HeadADView::TriggerEvent()
{
    const int banners = m_dicHeight.value(kHeadPic);
    viewUnRead->setFrame(CGRectMake(0, banners, m_picWidth, ShareStyle::kUnreadBarHeight));
    scrollView->setHidden(banners == 0);
    pageControl->setHidden(banners == 0 || m_headADInfos.size() < 2);
    int sum = 0;
    for (int h : m_dicHeight)
        sum += h;
    CGRect rect = frame();
    rect.setHeight(sum);
    setFrame(rect);
    if (SizeChangedDelegate* d = m_sizeDelegate.get())
        d->OnSizeChanged(this, rect);
}

UIViewController* HeadADView::viewController() const
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    return app ? app->mainViewController() : nullptr;
}

void HeadADView::runCommand(const QString& command)
{
    const OLFeedCommand::Resolved resolved = OLFeedCommand::resolve(command);
    if (resolved.kind == OLFeedCommand::Nothing)
        return;
    // Outside the tap, as the home screen may change the page the header stands in.
    QPointer<HeadADView> self(this);
    // Queued, so it runs on a later turn of the event loop. The header may be deleted by then,
    // hence the guarded pointer, and the home screen is looked up at that moment rather than at
    // the tap.
    QMetaObject::invokeMethod(
        this,
        [self, resolved] {
            if (self)
                OLFeedCommand::run(resolved, OrvaleFaceAppDelegate::shared(), self->viewController());
        },
        Qt::QueuedConnection);
}

void HeadADView::imageTapGesture(UIGestureRecognizer* tap)
{
    const NSInteger index = tap && tap->view() ? tap->view()->tag() : -1;
    // The -1 of a tap without a view fails this check, as does an index beyond the list.
    if (index >= 0 && index < m_headADInfos.size())
        runCommand(m_headADInfos.at(index)->action());
}

void HeadADView::btnUnreadClick()
{
    // The same three feeds that unreadCountOf can count.
    if (m_role != 7 && m_role != 4 && m_role != 0)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showShareRealtimeComment(viewController(), m_role);
}

void HeadADView::scrollViewDidScroll(UIScrollView* strip)
{
    const CGFloat width = strip->bounds().width();
    if (width <= 0 || m_headADInfos.isEmpty())
        return;
    // The division is cut to a whole number, so the dot moves on only when the next picture
    // reaches the left edge: at a width of 320, offset 319 is page 0 and 320 is page 1. Dragging
    // beyond either end is held to the first or last page. The upper bound needs a list that is
    // not empty, which the check above ensures.
    const int page = qBound(0, int(strip->contentOffset().x() / width), int(m_headADInfos.size()) - 1);
    pageControl->setCurrentPage(page);
}

void HeadADView::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    // Only a login reloads; on a logout the rows stay as they are.
    if (change && change->newLoginStatus == OLLoginStatus::LoggedIn)
        refreshData();
}

void HeadADView::headADInfoChanged(const OLNotification& notification)
{
    if (!succeeded(notification))
        return;
    checkHeadPic();
    TriggerEvent();
}

void HeadADView::unShareReadCountChanged(const OLNotification& notification)
{
    if (!succeeded(notification))
        return;
    // The count is read afresh from this feed's manager, so another feed's event merely repeats
    // the present state.
    checkUnAbleCount();
    TriggerEvent();
}
