/*
 * Shows one list of people in two ways, as table rows and as picture tiles, with a filter panel,
 * pull to refresh and an offline tip. Both views draw from m_list, which is taken from the
 * discover manager when the view loads and again after each successful refresh. Choices in the
 * panel change only the pending m_ui states; the OK button copies them to the applied ones, and a
 * changed gender sends a new request. Requests are counted, so loading ends with the last answer.
 * loadView builds the views, viewDidLoad fills the table, and a later block wires the rest.
 */
#include "DiscoverViewController.h"


#include "Base/OLAsyncCallback.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/OLStyle.h"
#include "Common/UIImageView+Indicator.h"
#include "Discover/DiscoverStyle.h"
#include "Login/LoginCommon.h"
#include "Manager/OLDiscoverManager.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"

#include <QtMath>

namespace {

using DiscoverStyle::kDimAlpha;
using DiscoverStyle::kFilterBarHeight;
using DiscoverStyle::kMaskAnimation;
using DiscoverStyle::kNetTipHeight;
using DiscoverStyle::kPanelAnimation;
using DiscoverStyle::kPanelHeight;
using DiscoverStyle::kPullDistance;
using DiscoverStyle::kRowHeight;

// Each identifier must stay tied to one cell class, because dequeued cells are cast with
// static_cast and nothing checks their type.
const QString kListCell = QStringLiteral("cell");
const QString kImgCell = QStringLiteral("imgCell");

// A person without a portrait shows the placeholder of the gender (there is nothing to load, so no failed tile).
void showPortrait(UIImageView* view, const OLBuddyPtr& b, UIActivityIndicatorViewStyle style)
{
    const UIImage placeholder = UIImage::imageNamed(OLDiscoverPlaceholderName(b->gender()));
    if (b->portrait().isEmpty()) {
        // A reused cell may still be loading its former person's picture, which would replace the
        // placeholder when it arrived.
        cancelCurrentImageLoad(view);
        view->setImage(placeholder);
        return;
    }
    setImageWithURL(view, QUrl(OLBuddy::portraitAddress(b->portrait(), b->gender(), 3)), placeholder, style);
}

} // namespace

QString OLDiscoverPlaceholderName(int gender)
{
    // Only 1 counts as male; any other value, an unknown one included, gets the female picture.
    // The gender icon follows the same rule.
    return gender == 1 ? QStringLiteral("contacthead_male_default") : QStringLiteral("contacthead_female_default");
}

QString OLDiscoverGenderIconName(int gender) { return gender == 1 ? QStringLiteral("ico_male") : QStringLiteral("ico_female"); }

// --- DiscoverListCell

DiscoverListCell::DiscoverListCell(const QString& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier), m_portrait(new UIImageView), m_name(new UILabel),
      m_genderImage(new UIImageView), m_age(new UILabel), m_desc(new UILabel)
{
    using namespace DiscoverStyle;
    m_portrait->setContentMode(UIViewContentModeScaleAspectFill);
    m_portrait->setClipsToBounds(true);
    // Half of the side (48 / 2 = 24) makes the square portrait a circle.
    m_portrait->layer()->setCornerRadius(kListPortraitSide / 2);
    m_name->setFont(listNameFont());
    m_name->setTextColor(listName());
    m_age->setFont(listGenderFont());
    m_age->setTextColor(listGender());
    m_desc->setFont(listGenderFont());
    m_desc->setTextColor(listGender());
    // Centred in the row's height: (68 - 48) / 2 = 10 points above and below.
    m_portrait->setFrame(CGRect(kListMargin, (kRowHeight - kListPortraitSide) / 2, kListPortraitSide, kListPortraitSide));
    // The name has no size yet, and the icon and age no real x, since all of these depend on the
    // text that setBuddy puts in.
    m_name->setFrame(CGRect(kListTextLeft, kListNameTop, 0, 0));
    m_genderImage->setFrame(CGRect(0, kListNameTop + (kListLineHeight - kGenderIconSide) / 2, kGenderIconSide, kGenderIconSide));
    m_age->setFrame(CGRect(0, kListNameTop, kListAgeWidth, kListLineHeight));
    for (UIView* v : {static_cast<UIView*>(m_portrait), static_cast<UIView*>(m_name), static_cast<UIView*>(m_genderImage),
                      static_cast<UIView*>(m_age), static_cast<UIView*>(m_desc)})
        contentView()->addSubview(v);
}

// Fills the row and places its first line from the measured name. A null buddy changes nothing, so
// a reused cell keeps what it showed before.
void DiscoverListCell::setBuddy(const OLBuddyPtr& buddy)
{
    if (!buddy)
        return;
    m_name->setText(displayName(*buddy));
    m_genderImage->setImage(UIImage::imageNamed(OLDiscoverGenderIconName(buddy->gender())));
    m_age->setText(buddy->birthYear()); // the recommendation's age text
    m_desc->setText(buddy->signature());
    showPortrait(m_portrait, buddy, UIActivityIndicatorViewStyleGray);
    // The first line: the name as large as its text, the icon 10 points after it, the age 13 after the icon's left.
    CGRect name = m_name->frame();
    // A null text is given no size at all, so the icon then starts from the row's text edge.
    name.setSize(m_name->text().isNull() ? CGSize(0, 0) : m_name->sizeThatFits(CGSize(DiscoverStyle::kNameFitWidth, DiscoverStyle::kNameFitHeight)));
    m_name->setFrame(name);
    CGRect icon = m_genderImage->frame();
    icon.setX(name.right() + kIconGap);
    m_genderImage->setFrame(icon);
    CGRect age = m_age->frame();
    age.setX(icon.x() + kAgeAfterIcon);
    m_age->setFrame(age);
}

// Only the description depends on the row's width, so it alone is placed here; the first line
// belongs to setBuddy.
void DiscoverListCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    using namespace DiscoverStyle;
    // In a row 320 wide this leaves 320 - 72 - 12 = 236 points, and the line runs from y 36 to 56
    // of the row's 68.
    const CGFloat w = contentView()->frame().width() - kListTextLeft - kListMargin;
    m_desc->setFrame(CGRect(kListTextLeft, kListNameTop + kListLineHeight + 4, w, kListLineHeight));
}

// --- DiscoverImgsCell

DiscoverImgsCell::DiscoverImgsCell()
    : m_portrait(new UIImageView), m_name(new UILabel), m_genderImage(new UIImageView), m_age(new UILabel), m_mask(new UIView)
{
    m_age->setFont(DiscoverStyle::tileNameFont());
    m_age->setTextColor(UIColor::whiteColor());
    m_portrait->setContentMode(UIViewContentModeScaleAspectFill);
    m_portrait->setClipsToBounds(true);
    m_name->setFont(DiscoverStyle::tileNameFont());
    m_name->setTextColor(UIColor::whiteColor());
    m_name->setTextAlignment(NSTextAlignmentCenter);
    m_name->setBackgroundColor(DiscoverStyle::tileNameBand());
    m_mask->setBackgroundColor(DiscoverStyle::tileMask());
    m_mask->layer()->setBorderColor(OLPalette::accent());
    m_mask->layer()->setBorderWidth(2);
    // The mask starts hidden; the controller turns it on or off each time it hands the cell out.
    m_mask->setHidden(true);
    contentView()->addSubview(m_portrait);
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_genderImage);
    contentView()->addSubview(m_age);
    // Added last so that it covers the portrait, the name band and the labels alike.
    contentView()->addSubview(m_mask);
}

// Keeps the buddy even when it is null, but then leaves the views as they were. Positions don't
// depend on the texts here, so layoutSubviews can do all of the placing.
void DiscoverImgsCell::setBuddy(const OLBuddyPtr& buddy)
{
    m_buddy = buddy;
    if (!buddy)
        return;
    m_name->setText(displayName(*buddy));
    m_genderImage->setImage(UIImage::imageNamed(OLDiscoverGenderIconName(buddy->gender())));
    m_age->setText(buddy->birthYear());
    showPortrait(m_portrait, buddy, UIActivityIndicatorViewStyleWhite);
}

void DiscoverImgsCell::showMask() { m_mask->setHidden(false); }
void DiscoverImgsCell::hideMask() { m_mask->setHidden(true); }

void DiscoverImgsCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const CGSize s = frame().size();
    m_portrait->setFrame(CGRect(0, 0, s.width(), s.height()));
    // For a tile of side 101 the name band starts at y 81, the icon sits at (2, 65), and the age
    // runs from x 18 to 99, leaving 2 points at the right as at the left.
    const CGFloat band = DiscoverStyle::kTileBandHeight, icon = DiscoverStyle::kGenderIconSide;
    m_name->setFrame(CGRect(0, s.height() - band, s.width(), band));
    m_genderImage->setFrame(CGRect(2, s.height() - band - icon - 2, icon, icon));
    m_age->setFrame(CGRect(icon + 4, s.height() - band - icon - 2, s.width() - icon - 6, icon));
    m_mask->setFrame(CGRect(0, 0, s.width(), s.height()));
}

// --- DiscoverViewController

DiscoverViewController::DiscoverViewController() = default;

// A manager set on the page wins over the factory's. It is looked up at each use and not kept, and
// callers must be ready for null.
OLDiscoverManagerDelegate* DiscoverViewController::discoverManager() const
{
    return m_manager ? m_manager : OLFactory::GetInstance()->discoverManager();
}

DiscoverViewController::~DiscoverViewController()
{
    // The page must be unhooked before it goes, or a later notification would call into a deleted
    // object. A manager set on the page has to outlive it, because it is still asked for its event
    // here.
    OLNotificationCenter::defaultCenter().removeObserver(this);
    if (OLDiscoverManagerDelegate* m = discoverManager())
        if (const OLEventHandler* changed = m->eventDiscoveredChanged())
            changed->detachEvent(this);
}

// Adds the button to the filter panel, which must therefore exist already. The background and
// title colour come later, from highlightbutton.
UIButton* DiscoverViewController::makeChoice(const QString& title, const CGRect& frame)
{
    auto* b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(frame);
    b->setTitle(title, UIControlStateNormal);
    b->titleLabel()->setFont(DiscoverStyle::choiceFont());
    m_filterView->addSubview(b);
    return b;
}

// The scene's layout: the filter title bar at the top, the two lists below it, the dimming view over them and
// the panel above everything, out of view (its origin above the page) until opened.
void DiscoverViewController::loadView()
{
    // Subviews are added from back to front, so the order of the addSubview calls below decides
    // what covers what.
    const CGRect screen = UIScreen::mainScreen()->bounds();
    auto* v = new UIView(screen);
    v->setBackgroundColor(UIColor::whiteColor());
    setView(v);
    const CGFloat w = screen.width();
    m_btnFilterItem = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnFilterItem->setFrame(CGRect(0, 0, w, kFilterBarHeight));
    m_btnFilterItem->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    m_btnFilterItem->titleLabel()->setFont(DiscoverStyle::filterBarFont());
    m_btnFilterItem->setBackgroundColor(DiscoverStyle::filterBarBackground());
    v->addSubview(m_btnFilterItem);

    const CGRect lists(0, kFilterBarHeight, w, screen.height() - kFilterBarHeight);
    m_tableView = new UITableView(lists);
    v->addSubview(m_tableView);
    UICollectionViewFlowLayout layout;
    // Three tiles in a row share the width with two gaps and two side insets of 4 points each. At
    // 320 wide, (320 - 16) / 3 is rounded down to 101, and 3 * 101 + 16 = 319 still fits; rounding
    // up would push the third tile to the next row.
    const CGFloat side = qFloor((w - 4 * 4) / 3);
    layout.itemSize = CGSize(side, side);
    layout.minimumInteritemSpacing = 4;
    layout.minimumLineSpacing = 4;
    layout.sectionInset = UIEdgeInsetsMake(4, 4, 4, 4);
    m_imgsView = new UICollectionView(lists, layout);
    m_imgsView->setBackgroundColor(UIColor::whiteColor());
    // Registration lets the collection view make its own cells, which is why the item callback,
    // unlike the table's, never creates one.
    m_imgsView->registerClassForCellWithReuseIdentifier<DiscoverImgsCell>(kImgCell);
    v->addSubview(m_imgsView);
    // Made at the screen's size, the lists follow the view under the navigation bar to the window's bottom.
    m_tableView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_imgsView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    m_maskView = new UIView(screen);
    m_maskView->setBackgroundColor(UIColor::blackColor());
    // Transparent as well as hidden, so that the first opening can fade it in from nothing.
    m_maskView->setAlpha(0);
    m_maskView->setHidden(true);
    v->addSubview(m_maskView);

    // The sign of the panel's y is the only record of whether it is open: below zero is closed.
    // filterBtnPoped and filterTitleAdjust both read it.
    m_filterView = new UIView(CGRect(0, -kPanelHeight, w, kPanelHeight));
    m_filterView->setBackgroundColor(UIColor::whiteColor());
    m_filterView->setHidden(true);
    v->addSubview(m_filterView);
    const auto caption = [this](const QString& text, CGFloat y) {
        auto* l = new UILabel(CGRect(12, y, 60, 32));
        l->setText(text);
        l->setFont(DiscoverStyle::captionFont());
        l->setTextColor(DiscoverStyle::caption());
        m_filterView->addSubview(l);
    };
    // The captions take the left 72 points and the margin the right 12; three columns share the
    // rest. Each button is 6 narrower than its column, which makes the gap.
    const CGFloat bw = (w - 84) / 3;
    caption(QStringLiteral("显示"), 12);
    m_btnDisplayList = makeChoice(QStringLiteral("列表"), CGRect(72, 12, bw - 6, 32));
    m_btnDisplayImgs = makeChoice(QStringLiteral("图片"), CGRect(72 + bw, 12, bw - 6, 32));
    caption(QStringLiteral("性别"), 56);
    m_btnGenAll = makeChoice(QStringLiteral("全部"), CGRect(72, 56, bw - 6, 32));
    m_btnGenFemale = makeChoice(QStringLiteral("女"), CGRect(72 + bw, 56, bw - 6, 32));
    m_btnGenMale = makeChoice(QStringLiteral("男"), CGRect(72 + 2 * bw, 56, bw - 6, 32));
    caption(QStringLiteral("地区"), 100);
    m_btnAddrAll = makeChoice(QStringLiteral("全部"), CGRect(72, 100, bw - 6, 32));
    m_btnAddrCity = makeChoice(QStringLiteral("同城"), CGRect(72 + bw, 100, bw - 6, 32));
    m_btnOk = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnOk->setFrame(CGRect(12, 148, w - 24, 40));
    m_btnOk->setTitle(QStringLiteral("确定"), UIControlStateNormal);
    m_btnOk->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    m_btnOk->setBackgroundColor(OLPalette::accent());
    m_btnOk->layer()->setCornerRadius(4);
    m_filterView->addSubview(m_btnOk);
    // The last button of each call is painted as chosen, so the panel opens on list, all genders
    // and all regions. This has to agree with the states set in viewDidLoad.
    highlightbutton({m_btnDisplayImgs, m_btnDisplayList});
    highlightbutton({m_btnGenFemale, m_btnGenMale, m_btnGenAll});
    highlightbutton({m_btnAddrCity, m_btnAddrAll});
}

void DiscoverViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    m_upIcon = UIImage::imageNamed(QStringLiteral("upArrow"));
    m_downIcon = UIImage::imageNamed(QStringLiteral("downArrow"));
    m_filterIcon = UIImage::imageNamed(QStringLiteral("filter"));
    // Read once here, so it has to be set before the view is loaded.
    if (m_fromContactView) {
        auto* item = new UIBarButtonItem(m_filterIcon, UIBarButtonItemStyleBordered, this, [this](UIBarButtonItem*) { filterBtnPoped(); });
        item->setTintColor(UIColor::whiteColor());
        setTitle(QStringLiteral("推荐的人"));
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setRightBarButtonItem(item);
        initBackButton(this);
    }
    // Gender codes are -1 for all, 0 for female and 1 for male; the address state is 0 for all and
    // 1 for the same city. Pending and applied values start out equal, so pressing OK at once
    // fetches nothing.
    m_genState = m_uiGenState = -1;
    m_addrState = m_uiAddrState = 0;
    m_reloading = false;
    m_queryStart = 0;
    m_reloadingCount = 0;
    if (OLDiscoverManagerDelegate* m = discoverManager())
        m_list = m->getDiscoverList();
    // Needs the icons loaded above and the panel made in loadView, as it picks the arrow from the
    // panel's position.
    filterTitleAdjust();
    m_tableView->setDelegate(this);
    m_tableView->setDataSource(this);
    m_tableView->reloadData();
    filerShowList();

    // The rest once the view has been laid out.
    performBlock(this, [this] {
        // The tip label has to exist before netTipCheck, which shows or hides it.
        netTipRepare();
        // The event attached below tells only of later changes, so the present status is asked for
        // once.
        if (OLLoginManager* login = OLFactory::GetInstance()->loginManager())
            netTipCheck(login->currentLoginStatus());
        m_imgsView->setDelegate(this);
        m_imgsView->setDataSource(this);
        for (UIButton* b : {m_btnDisplayList, m_btnDisplayImgs, m_btnGenAll, m_btnGenFemale, m_btnGenMale, m_btnAddrAll, m_btnAddrCity})
            b->addTarget(this, &DiscoverViewController::onFilterChanged, UIControlEventTouchUpInside);
        m_btnFilterItem->addTarget(this, &DiscoverViewController::filterBtnPoped, UIControlEventTouchUpInside);
        m_btnOk->addTarget(this, &DiscoverViewController::filterBtnOkClicked, UIControlEventTouchUpInside);
        repareHeaderAndFooter();
        // Attached after the tip is made, because the handler may go straight on to change the
        // label.
        OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &DiscoverViewController::onLoginStatusChanged);
        m_imgsView->reloadData();
        // A full cached page is shown as it stands; a shorter one is fetched again.
        if (m_list.size() < kPageSize)
            asyncRefreshList();
    }, 0);
}

// Makes each list's header once; later calls find them in place and only renew the time shown.
void DiscoverViewController::repareHeaderAndFooter()
{
    const auto make = [this](UIScrollView* list) {
        auto* header = new OLRefreshView(true);
        // As tall as the list and placed just above its content, the header stays out of sight
        // until a pull or a top inset brings it down.
        header->setFrame(CGRect(0, -list->frame().height(), view()->frame().width(), list->frame().height()));
        list->addSubview(header);
        return header;
    };
    if (!m_refreshHeader)
        m_refreshHeader = make(m_tableView);
    if (!m_refreshHeaderImage)
        m_refreshHeaderImage = make(m_imgsView);
    const QString now = UIClock::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (OLRefreshView* h : {m_refreshHeader, m_refreshHeaderImage})
        h->lastUpdateTimeLabel()->setText(QStringLiteral("最后更新: ") + now);
}

// Sends a request with the applied gender, so callers must set m_genState first. Every call adds
// one to m_reloadingCount, and one refusal or one answer takes it away again.
void DiscoverViewController::asyncRefreshList()
{
    m_reloading = true;
    ++m_reloadingCount;
    OLDiscoverManagerDelegate* m = discoverManager();
    OLError error;
    // A missing manager is treated just like a refusal.
    if (!m || !m->AsyncRefreshList(m_queryStart, kPageSize, m_genState, kSort,
                                   OLAsyncCallback(this, &DiscoverViewController::asyncRefreshListCallback), &error)) {
        // Refused at once: nothing comes back for it, so it must not keep the headers loading.
        if (--m_reloadingCount <= 0)
            endLoading();
    }
}

// Puts both lists back to rest, whichever of them started the loading. The count is set to zero
// outright, so it can't stay below zero and upset the next request.
void DiscoverViewController::endLoading()
{
    m_reloadingCount = 0;
    m_reloading = false;
    repareHeaderAndFooter();
    for (OLRefreshView* h : {m_refreshHeader, m_refreshHeaderImage})
        if (h)
            h->endRefreshing();
    // Any top inset is taken to be the one opened for a loading header, so a list given a top
    // inset of its own would lose it here.
    for (UIScrollView* list : {static_cast<UIScrollView*>(m_tableView), static_cast<UIScrollView*>(m_imgsView)})
        if (list->contentInset().top > 0)
            list->setContentInset(UIEdgeInsetsMake(0, 0, 0, 0));
}

void DiscoverViewController::asyncRefreshListCallback(const OLAsyncResult& result)
{
    // Counted down before the result is looked at, so a failure ends the loading too. With two
    // requests under way, the first answer leaves the count at 1 and the headers go on; the second
    // brings it to 0 and stops them.
    if (--m_reloadingCount <= 0)
        endLoading();
    if (result.successed()) {
        if (OLDiscoverManagerDelegate* m = discoverManager())
            m_list = m->getDiscoverList();
        // The hidden view is reloaded as well, so that switching between list and pictures needs
        // no reload.
        m_tableView->reloadData();
        m_imgsView->reloadData();
    } else {
        // After a failure m_list is left alone, and the people already shown stay on the page.
        auto* alert = new UIAlertView(QStringLiteral("提示"), result.error().getDescription(), nullptr, QString(),
                                      {QStringLiteral("确定")});
        alert->show();
    }
}

// --- filter panel

void DiscoverViewController::filterBtnPoped()
{
    if (m_filterView->frame().y() < 0)
        filterViewPopShow();
    else
        filterViewPopHide();
}

void DiscoverViewController::filterViewPopShow()
{
    // Both must be unhidden before the animation starts, or there would be nothing to see moving.
    m_filterView->setHidden(false);
    m_maskView->setHidden(false);
    // The order counts: first the dimming view, then the panel over it. The network tip, if shown,
    // ends up beneath the dimming.
    view()->bringSubviewToFront(m_maskView);
    view()->bringSubviewToFront(m_filterView);
    // The panel comes down from under the filter bar, which stays on top: tapping it again closes the panel.
    view()->bringSubviewToFront(m_btnFilterItem);
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    const CGFloat h = m_filterView->frame().height();
    UIView::animateWithDuration(
        kPanelAnimation,
        [this, w, h] {
            // The panel stops at the lower edge of the bar, at y 40, and with its height of 200
            // reaches down to 240.
            m_filterView->setFrame(CGRect(0, kFilterBarHeight, w, h));
            m_maskView->setAlpha(kDimAlpha);
        },
        [this](bool) { filterTitleAdjust(); });
}

// Closes the panel and drops choices of gender and display that were not applied. After OK the
// pending and applied values are already equal, so the reset changes nothing and one method serves
// both ways of closing.
void DiscoverViewController::filterViewPopHide()
{
    filterResetButton();
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    const CGFloat h = m_filterView->frame().height();
    UIView::animateWithDuration(
        kPanelAnimation,
        [this, w, h] {
            m_filterView->setFrame(CGRect(0, -h, w, h));
            m_maskView->setAlpha(0);
        },
        [this](bool) {
            // Hidden only once the animation is over; done earlier, the panel would vanish instead
            // of sliding away.
            m_filterView->setHidden(true);
            m_maskView->setHidden(true);
            filterTitleAdjust();
        });
}

// Shows the pending gender, not the applied one, so the title follows each tap in the open panel;
// a pending 1 gives "最新上线( 男 )". The arrow comes from the panel's position, which is why both
// animations call this when they finish.
void DiscoverViewController::filterTitleAdjust()
{
    const QString gender = m_uiGenState == -1 ? QStringLiteral("全部") : m_uiGenState == 1 ? QStringLiteral(" 男 ") : QStringLiteral(" 女 ");
    m_btnFilterItem->setTitle(QStringLiteral("最新上线(") + gender + QStringLiteral(")"), UIControlStateNormal);
    m_btnFilterItem->setImage(m_filterView->frame().y() < 0 ? m_downIcon : m_upIcon, UIControlStateNormal);
}

// Paints every button as not chosen, then the last one as chosen. Callers pass the whole group and
// then the chosen button a second time: {pictures, list, pictures} leaves pictures chosen. Moving
// that last entry would mark the wrong button.
void DiscoverViewController::highlightbutton(const QList<UIButton*>& buttons)
{
    for (UIButton* b : buttons) {
        b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("disc_btn_bg")), UIControlStateNormal);
        b->setTitleColor(DiscoverStyle::choiceChosen(), UIControlStateNormal);
    }
    // last() must not be called on an empty list.
    if (buttons.isEmpty())
        return;
    buttons.last()->setBackgroundImage(UIImage::imageNamed(QStringLiteral("disc_btn_seleted_bg")), UIControlStateNormal);
    buttons.last()->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
}

// Records a tap as pending only; neither the lists nor the request change before OK. The sender is
// compared with the known buttons, so a button outside the three groups does nothing.
void DiscoverViewController::onFilterChanged(UIButton* sender)
{
    if (sender == m_btnDisplayImgs || sender == m_btnDisplayList) {
        highlightbutton({m_btnDisplayImgs, m_btnDisplayList, sender});
        m_uiDisplayState = sender == m_btnDisplayImgs ? 1 : 0;
    } else if (sender == m_btnAddrAll || sender == m_btnAddrCity) {
        highlightbutton({m_btnAddrAll, m_btnAddrCity, sender});
        m_uiAddrState = sender == m_btnAddrAll ? 0 : 1;
    } else if (sender == m_btnGenAll || sender == m_btnGenFemale || sender == m_btnGenMale) {
        highlightbutton({m_btnGenAll, m_btnGenFemale, m_btnGenMale, sender});
        m_uiGenState = sender == m_btnGenAll ? -1 : sender == m_btnGenFemale ? 0 : 1;
        filterTitleAdjust();
    }
}

// Takes the pending gender and display back to the applied values and repaints a group only where
// they differ.
void DiscoverViewController::filterResetButton()
{
    if (m_uiGenState != m_genState) {
        m_uiGenState = m_genState;
        UIButton* applied = m_genState == -1 ? m_btnGenAll : m_genState == 1 ? m_btnGenMale : m_btnGenFemale;
        highlightbutton({m_btnGenAll, m_btnGenFemale, m_btnGenMale, applied});
    }
    if (m_uiDisplayState != m_displayState) {
        m_uiDisplayState = m_displayState;
        highlightbutton({m_btnDisplayImgs, m_btnDisplayList, m_displayState == 1 ? m_btnDisplayImgs : m_btnDisplayList});
    }
}

void DiscoverViewController::filterBtnOkClicked()
{
    // Changing the display needs no request, since both views already hold the same people.
    if (m_uiDisplayState != m_displayState) {
        m_displayState = m_uiDisplayState;
        if (m_displayState == 1)
            filerShowImgs();
        else
            filerShowList();
    }
    m_addrState = m_uiAddrState;
    if (m_uiGenState != m_genState) {
        // Must come before the request, which reads m_genState.
        m_genState = m_uiGenState;
        asyncRefreshList();
        // The list now shown shows its header loading until the answer.
        UIScrollView* list = m_displayState == 1 ? static_cast<UIScrollView*>(m_imgsView) : m_tableView;
        OLRefreshView* header = m_displayState == 1 ? m_refreshHeaderImage : m_refreshHeader;
        // A request refused at once has already ended the loading, so m_reloading is false by now.
        // Without this test the header would go on loading with no answer to stop it.
        if (header && m_reloading) {
            header->setState(OLRefreshView::Refreshing);
            list->setContentInset(UIEdgeInsetsMake(kPullDistance, 0, 0, 0));
        }
    }
    // Has to come last: closing resets the pending choices to the applied ones, so an earlier call
    // would throw away what was just chosen.
    filterViewPopHide();
}

void DiscoverViewController::filerShowList()
{
    m_tableView->setHidden(false);
    m_imgsView->setHidden(true);
}

void DiscoverViewController::filerShowImgs()
{
    m_tableView->setHidden(true);
    m_imgsView->setHidden(false);
}

void DiscoverViewController::randomCallBtnClicked()
{
    // Without an application delegate the tap does nothing.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->startRandomCall();
}

// --- network tip

void DiscoverViewController::netTipRepare()
{
    // The place given here is provisional; netTipShow moves the label below the filter bar when it
    // shows it.
    m_lbNetTip = new UILabel(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), kNetTipHeight));
    m_lbNetTip->setBackgroundColor(DiscoverStyle::netTipBackground());
    m_lbNetTip->setFont(DiscoverStyle::netTipFont());
    m_lbNetTip->setTextAlignment(NSTextAlignmentCenter);
    m_lbNetTip->setText(QStringLiteral("网络无法连接，请稍后再试"));
    view()->insertSubviewAboveSubview(m_lbNetTip, m_maskView);
}

// A status other than these two leaves the tip as it stands.
void DiscoverViewController::netTipCheck(OLLoginStatus status)
{
    if (status == OLLoginStatus::Offline)
        netTipShow(true);
    else if (status == OLLoginStatus::LoggedIn)
        netTipShow(false);
}

void DiscoverViewController::netTipShow(bool show)
{
    m_lbNetTip->setHidden(!show);
    // The lists start at 40 without the tip and at 84 with it, and lose the same amount in height,
    // so their bottom edge stays put. In a view 504 high they are 464 or 420 tall.
    const CGFloat top = kFilterBarHeight + (show ? kNetTipHeight : 0);
    const CGFloat h = view()->frame().height() - top;
    for (UIView* list : {static_cast<UIView*>(m_tableView), static_cast<UIView*>(m_imgsView)})
        list->setFrame(CGRect(list->frame().x(), top, list->frame().width(), h));
    if (show)
        m_lbNetTip->setFrame(CGRect(0, kFilterBarHeight, m_lbNetTip->frame().width(), kNetTipHeight));
}

void DiscoverViewController::onLoginStatusChanged(const OLNotification& notification)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(notification);
    // A failed event, or one that carries no status, says nothing about the connection and is
    // passed over.
    if (e.succeeded && e.status)
        netTipCheck(*e.status);
}

// --- lists

NSInteger DiscoverViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger) { return m_list.size(); }

UITableViewCell* DiscoverViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& ip)
{
    auto* cell = static_cast<DiscoverListCell*>(tableView->dequeueReusableCellWithIdentifier(kListCell));
    // The table has no class registered, so with no cell free for reuse a new one is made here.
    if (!cell)
        cell = new DiscoverListCell(kListCell);
    cell->setAccessoryType(UITableViewCellAccessoryNone);
    // Guards against a row asked for beyond the present list, which at() would not allow.
    if (ip.row() < m_list.size())
        cell->setBuddy(m_list.at(ip.row()));
    return cell;
}

void DiscoverViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& ip)
{
    tableView->deselectRowAtIndexPath(ip, true);
    if (ip.row() < m_list.size())
        pushProfile(m_list.at(ip.row()));
}

NSInteger DiscoverViewController::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) { return m_list.size(); }

UICollectionViewCell* DiscoverViewController::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView,
                                                                                   const NSIndexPath& ip)
{
    // The cast holds because only DiscoverImgsCell is registered under this identifier.
    auto* cell = static_cast<DiscoverImgsCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(kImgCell, ip));
    if (ip.item() < m_list.size())
        cell->setBuddy(m_list.at(ip.item()));
    // The chosen place is kept in the controller, as cells are reused. Both branches are needed:
    // without hideMask a cell last used for the chosen tile would carry its mask to another
    // person.
    if (ip == m_imgSelect)
        cell->showMask();
    else
        cell->hideMask();
    return cell;
}

void DiscoverViewController::collectionViewDidSelectItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& ip)
{
    OLLog(OLLogLevelInfo, QStringLiteral("DiscoverViewController::collectionViewDidSelectItemAtIndexPath"));
    if (ip.item() >= m_list.size())
        return;
    // Held by its own pointer, so a refresh that replaces m_list during the animation can't change
    // whose profile opens.
    const OLBuddyPtr buddy = m_list.at(ip.item());
    // The choice is recorded in the update step and the profile is pushed only on completion,
    // which leaves the mask time to be seen.
    collectionView->performBatchUpdates(
        [this, ip] { m_imgSelect = ip; },
        [this, buddy](bool) { pushProfile(buddy); }, kMaskAnimation);
}

// Opens a person's profile from either view. If the scene can't be made, or the page is in no
// navigation controller, nothing happens.
void DiscoverViewController::pushProfile(const OLBuddyPtr& buddy)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->contactStory() : UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    UIViewController* info = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("ContactInfoView")) : nullptr;
    if (!info || !navigationController())
        return;
    // The profile is known here only as a UIViewController, so the id is passed by property name;
    // a name that differs from the profile's own would not fail to compile. It is set before the
    // push so that the page has it when it appears.
    info->setProperty("userId", buddy->friendId());
    navigationController()->pushViewController(info, true);
}

// Pulling a list's header down past its height and letting go refreshes; the header shows the pull.
void DiscoverViewController::scrollViewDidScroll(UIScrollView* sv)
{
    OLRefreshView* header = sv == m_tableView ? m_refreshHeader : m_refreshHeaderImage;
    // While refreshing, the list still scrolls, and without this test that would set the header
    // back to Normal before the answer came.
    if (!header || header->state() == OLRefreshView::Refreshing)
        return;
    // The limit itself does not count: an offset of -61 is Pulling, while -60 is still Normal.
    // Moving back up before letting go therefore cancels the refresh.
    header->setState(sv->contentOffset().y() < -kPullDistance ? OLRefreshView::Pulling : OLRefreshView::Normal);
}

void DiscoverViewController::scrollViewDidEndDragging(UIScrollView* sv, bool)
{
    OLRefreshView* header = sv == m_tableView ? m_refreshHeader : m_refreshHeaderImage;
    // Only a pull past the limit has left the header in Pulling, so a shorter drag ends here, as
    // does one made during a refresh.
    if (!header || header->state() != OLRefreshView::Pulling)
        return;
    // The header and inset are set before the request on purpose: a refusal ends the loading
    // inside asyncRefreshList, and must find both in place to undo them.
    header->setState(OLRefreshView::Refreshing);
    sv->setContentInset(UIEdgeInsetsMake(kPullDistance, 0, 0, 0));
    asyncRefreshList();
}
