/*
 * Shows one person's profile: a header with a panning picture wall, portrait, praise and flowers,
 * then account rows and action buttons. The page works from the person read with buddy(this) and
 * from state(), which sorts them into in the list, stranger or unregistered and so decides the
 * rows and buttons. viewDidLoad resolves the person first, builds the header next and asks for
 * pictures last, because each step uses what the one before set up. Manager events and async
 * answers then update the header or reload the table, whose cells are cached. The wall is a chain
 * of animations that a run number can call off.
 */
#include "ContactInfoViewController.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Common/UIImage+Stretch.h"
#include "Contact/BuddyHeaderView.h"
#include "Contact/ContactRemark.h"
#include "Contact/ContactStyle.h"
#include "Manager/Model/OLFlower.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLPicWallManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"
#include "Utils/OLServerConfig.h"

#include <QDesktopServices>
#include <algorithm>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrl>

using namespace ContactStyle;

namespace {

// The factory can be absent, so the helpers below pass a null on and their callers test for it
// before each use.
OLFactory* factory() { return OLFactory::GetInstance(); }
OLBuddyManager* buddies() { return factory() ? factory()->buddyManager() : nullptr; }
OLFlowerManager* flowers() { return factory() ? factory()->flowerManager() : nullptr; }
OrvaleFaceAppDelegate* app() { return OrvaleFaceAppDelegate::shared(); }

// Reads one number of the session's config through a pointer to its getter. Without a session
// config the answer is 0, which the flower code takes as a limit of no flowers: no wiggle, and a
// press ends in a tip instead of a request.
qint64 configValue(qint64 (OLServerConfig::*getter)() const)
{
    const OLServerConfig* config = OLServerConfig::ofSession();
    return config ? (config->*getter)() : 0;
}

void alertOk(const QString& message) { (new UIAlertView(QString(), message, nullptr, QStringLiteral("确定")))->show(); }

// The slideshow and the wiggle step on the layer's clock; with animations off or ending at once they cannot.
bool animationsRunInTime() { return UIView::areAnimationsEnabled() && !UIView::animationsCompleteImmediately(); }

} // namespace

ContactInfoViewController::ContactInfoViewController() : BaseTableViewController(UITableViewStyleGrouped) {}

// Detaches both handlers that viewDidLoad attached, since the manager outlives the page and would
// otherwise call into a destroyed object. The manager is fetched anew and may already be gone, in
// which case there is nothing to detach from.
ContactInfoViewController::~ContactInfoViewController()
{
    if (OLBuddyManager* m = buddies()) {
        m->eventBuddysInfoChanged().detachEvent(this);
        m->eventBuddyListUpdate().detachEvent(this);
    }
}

// Works the state out afresh on each call instead of storing it, so it follows the manager's list
// at once. No person at all counts as unregistered, and a registered person counts as a stranger
// when there is no manager to ask. m_buttonsState holds the state the button cells were built for,
// and the two are compared to notice a change.
ContactInfoViewController::State ContactInfoViewController::state() const
{
    const OLBuddyPtr b = buddy(this);
    if (!b || !b->isRegistered())
        return StateUnregistered;
    OLBuddyManager* m = buddies();
    return m && m->getBuddyInList(b->friendId()) ? StateInList : StateStranger;
}

// Sets the page up in a fixed order: events, person, menu button, header, pictures. The header and
// the state both read the person, so resolvePerson has to come before them.
void ContactInfoViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    OLBIReportEvent(QStringLiteral("CONTACTER_LIST"), QStringLiteral("E042"));
    if (OLBuddyManager* m = buddies()) {
        m->eventBuddysInfoChanged().attachEvent(this, &ContactInfoViewController::buddysInfoChanged);
        m->eventBuddyListUpdate().attachEvent(this, &ContactInfoViewController::buddysListChanged);
    }
    // An empty user id means the opener has set the person on the page itself, so there is nothing
    // to look up.
    if (!m_userId.isEmpty())
        resolvePerson();

    auto* more = UIButton::buttonWithType(UIButtonTypeCustom);
    more->setFrame(CGRect(0, 0, 40, 30));
    more->setImage(UIImage::imageNamed(QStringLiteral("topbar_btn_moreinfo")), UIControlStateNormal);
    more->addTarget(this, &ContactInfoViewController::rightBarButtonAction, UIControlEventTouchUpInside);
    m_menuItem = new UIBarButtonItem(more);
    m_menuItem->setParent(this);
    navigationItem()->setRightBarButtonItem(m_menuItem);

    // Recorded before any button cell exists, so the first buttonCell call finds a matching state
    // and has nothing to drop.
    m_buttonsState = state();
    buildHeader();
    tableView()->setTableFooterView(new UIView(CGRect(0, 0, 320, kProfileFooterHeight)));
    // Asked for only after buildHeader, because the answer goes straight to the wall's image
    // views. If the request cannot start, the error is dropped and the wall keeps its random
    // background.
    if (const OLBuddyPtr b = buddy(this)) {
        m_picWallManager = new OLPicWallManager(this);
        OLError ignored;
        m_picWallManager->asyncGetPicList(b->friendId(), OLAsyncCallback(this, &ContactInfoViewController::cbAsyncGetPicList), &ignored);
    }
}

// Turns m_userId into the person the page shows. Someone the manager already holds is shown at
// once from that record while fresh details are requested. That request has an empty callback: the
// page learns of new details through the manager's info event, which buddysInfoChanged handles.
void ContactInfoViewController::resolvePerson()
{
    OLBuddyManager* m = buddies();
    if (!m)
        return;
    if (m->findBuddy(m_userId)) {
        OLError ignored;
        m->asyncGetBuddyDetail(m_userId, OLAsyncCallback(), &ignored);
    }
    // A person nobody knows becomes a stranger record whose details the manager asks for itself.
    setBuddy(this, m->findOrCreateBuddy(m_userId));
}

// Restarts the wall that viewWillDisappear stopped, and sets the title again so that a remark
// changed on a page above is shown on return.
void ContactInfoViewController::viewDidAppear(bool animated)
{
    BaseTableViewController::viewDidAppear(animated);
    // Goes on with the picture after the one in front, wrapping at the end: with 3 pictures and
    // index 2 in front, (2 + 1) % 3 gives 0. A wall that was not paused is left running, as a
    // second start would begin its fade again.
    if (m_picWallPause && !m_picWallImages.isEmpty())
        startWall((m_curPicIndex + 1) % int(m_picWallImages.size()));
    // The remark, when there is one, takes precedence over the person's own name, here as in
    // buildHeader.
    if (const OLBuddyPtr b = buddy(this))
        setTitle(b->alias().isEmpty() ? b->name() : b->alias());
}

void ContactInfoViewController::viewWillDisappear(bool animated)
{
    BaseTableViewController::viewWillDisappear(animated);
    // The loops stop at their next step: a step started before this run belongs to no run any more.
    m_picWallPause = true;
    // The pause flag and the new run number are set before the animations are removed. If the
    // removal runs their completion blocks, those find wallRuns false and do not start another
    // step.
    ++m_wallRun;
    for (UIView* v : {m_wallView, static_cast<UIView*>(m_picWallImgView), static_cast<UIView*>(m_picWallbgImgView)})
        if (v)
            v->removeAllAnimations();
}

// ---------------------------------------------------------------------------------------------------------
// The header

void ContactInfoViewController::buildHeader()
{
    // Builds the header once and keeps it in m_nameCell; later calls only refill or shift its
    // views. Views are stacked in the order they are added: wall, shade, ring, portrait, texts,
    // corner buttons. Most of them get a tag, by which headerView finds them again.
    m_nameCell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("nameCell"));
    park(m_nameCell);
    m_nameCell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_nameCell->setClipsToBounds(true);
    UIView* content = m_nameCell->contentView();
    const CGFloat screenHeight = UIScreen::mainScreen()->bounds().height();
    // A screen height of 0 means the size is unknown. It does not count as a short screen, so the
    // wall is not lifted, but the height chosen below is still the short one.
    const bool shortScreen = screenHeight > 0 && screenHeight <= kProfileShortScreen;
    const CGFloat w = tableWidth();
    const CGFloat h = shortScreen || screenHeight <= 0 ? kProfileHeaderHeightShort : kProfileHeaderHeight;
    m_nameCell->setFrame(CGRect(0, 0, w, h));

    // The wall: the back picture under the front one, both larger than the header by the pan's reach. They pan
    // together in one view (an animation of a view replaces the view's running one, and the pictures fade apart).
    const CGRect wallFrame(0, 0, std::max(w, UIScreen::mainScreen()->bounds().width()) + kProfileWallOverscan,
                           kProfileHeaderHeight + kProfileWallOverscan);
    // The wall keeps its full size on a short screen too and is moved up instead; the cell's
    // clipping cuts off what sticks out.
    m_wallView = new UIView(CGRect(0, shortScreen ? -kProfileShortLift : 0, wallFrame.width(), wallFrame.height()));
    m_wallView->setUserInteractionEnabled(true);
    content->addSubview(m_wallView);
    m_picWallbgImgView = new UIImageView(wallFrame);
    m_picWallbgImgView->setTag(TagWallBack);
    // The back picture starts invisible and is shown only during a fade, when picWallAniChange
    // swaps the two alphas.
    m_picWallbgImgView->setAlpha(0);
    m_picWallImgView = new UIImageView(wallFrame);
    m_picWallImgView->setTag(TagWall);
    static const char* backgrounds[] = {"profile_bg_blue", "profile_bg_green", "profile_bg_yellow"};
    // One of the three backgrounds is picked at random and stands in until pictures arrive.
    // bounded(3) gives 0 to 2, so its argument must match the length of the array.
    m_picWallImgView->setImage(UIImage::imageNamed(QString::fromLatin1(backgrounds[QRandomGenerator::global()->bounded(3)])));
    // The back view comes first in this list because the order of adding decides which one lies on
    // top.
    for (UIImageView* v : {m_picWallbgImgView, m_picWallImgView}) {
        v->setContentMode(UIViewContentModeScaleAspectFill);
        v->setClipsToBounds(true);
        m_wallView->addSubview(v);
    }
    // A shade keeps the white texts readable over any picture.
    auto* shade = m_shade = new UIView(CGRect(0, 0, w, h));
    shade->setBackgroundColor(profileHeaderShade());
    // The shade covers the whole wall, so it must let touches through, or the tap that opens the
    // picture viewer would never reach the front picture.
    shade->setUserInteractionEnabled(false);
    content->addSubview(shade);

    const CGRect portraitFrame((w - kProfilePortraitSide) / 2, kProfilePortraitTop, kProfilePortraitSide, kProfilePortraitSide);
    // The ring is a disc behind the portrait, larger by kProfileRingGrow on each side. Both have a
    // corner radius of half their width, which makes them circles, so a change of size has to keep
    // them square.
    auto* ring = new UIView(CGRect(portraitFrame.x() - kProfileRingGrow, portraitFrame.y() - kProfileRingGrow,
                                   kProfilePortraitSide + 2 * kProfileRingGrow, kProfilePortraitSide + 2 * kProfileRingGrow));
    ring->setTag(TagRing);
    ring->setBackgroundColor(profileRing());
    ring->layer()->setCornerRadius(ring->frame().width() / 2);
    content->addSubview(ring);
    auto* portrait = new UIImageView(portraitFrame);
    portrait->setTag(TagPortrait);
    portrait->layer()->setCornerRadius(kProfilePortraitSide / 2);
    portrait->layer()->setBorderWidth(0);
    portrait->setClipsToBounds(true);
    content->addSubview(portrait);

    const CGFloat textTop = portraitFrame.bottom() + kProfileRingGrow + 6;
    // Makes one centred line of header text across the width, less the margins, and tags it so
    // that refreshHeader can fill or hide it later.
    const auto line = [&](int tag, CGFloat y, const UIFont& font) {
        auto* l = new UILabel(CGRect(kMargin, y, w - 2 * kMargin, kProfileLineHeight));
        l->setTag(tag);
        l->setFont(font);
        l->setTextColor(profileOnHeader());
        l->setTextAlignment(NSTextAlignmentCenter);
        content->addSubview(l);
        return l;
    };
    line(TagSignature, textTop, profileSignFont());
    // Lies exactly where the signature does. refreshHeader shows one of the two for a person,
    // never both.
    line(TagNotRegistered, textTop, profileSignFont())->setText(QStringLiteral("该用户还未注册"));
    const CGFloat onlineTop = textTop + kProfileLineHeight + 2;
    // The online text starts a little left of the middle and the icon sits before it with a gap of
    // 4. At a width of 320 the text begins at 152 and the icon ends at 148. layoutHeader repeats
    // these sums, so both places must change together.
    auto* onlineText = new UILabel(CGRect(w / 2 - 8, onlineTop, 60, kProfileLineHeight));
    onlineText->setTag(TagOnlineText);
    onlineText->setFont(profileOnlineFont());
    onlineText->setTextColor(profileOnHeader());
    content->addSubview(onlineText);
    auto* onlineIcon = new UIImageView(CGRect(w / 2 - 8 - kProfileOnlineIconSide - 4, onlineTop + (kProfileLineHeight - kProfileOnlineIconSide) / 2,
                                              kProfileOnlineIconSide, kProfileOnlineIconSide));
    onlineIcon->setTag(TagOnlineIcon);
    content->addSubview(onlineIcon);

    // The praise (bottom left) and the flowers (bottom right).
    const CGFloat cornerTop = h - kProfileCornerSide - kMargin;
    m_praiseImgView = new UIImageView(CGRect(kMargin, cornerTop, kProfileCornerSide, kProfileCornerSide));
    m_praiseImgView->setTag(TagPraise);
    m_praiseImgView->setImage(UIImage::imageNamed(QStringLiteral("profile_praise")));
    m_praiseImgView->setUserInteractionEnabled(true);
    // The tap handler holds a guarded pointer, which turns null when the page is destroyed, and
    // tests it before calling back.
    QPointer<ContactInfoViewController> self(this);
    m_praiseImgView->addGestureRecognizer(new UITapGestureRecognizer(this, [self](UIGestureRecognizer*) {
        if (self)
            self->praiseTaped();
    }));
    content->addSubview(m_praiseImgView);
    // The badge is centred on the right edge of the praise picture and sits directly above it. It
    // stays hidden until praiseTaped lets it rise.
    m_praiseAddLab = new UILabel(CGRect(kMargin + kProfileCornerSide - kProfileBadgeWidth / 2, cornerTop - kProfileBadgeHeight,
                                        kProfileBadgeWidth, kProfileBadgeHeight));
    m_praiseAddLab->setTag(TagPraiseLabel);
    m_praiseAddLab->setText(QStringLiteral("+1"));
    m_praiseAddLab->setFont(profileBadgeFont());
    m_praiseAddLab->setTextColor(profileOnHeader());
    m_praiseAddLab->setTextAlignment(NSTextAlignmentCenter);
    m_praiseAddLab->setBackgroundColor(profileBadgeBackground());
    m_praiseAddLab->layer()->setCornerRadius(kProfileBadgeCorner);
    m_praiseAddLab->setClipsToBounds(true);
    m_praiseAddLab->setHidden(true);
    content->addSubview(m_praiseAddLab);

    m_flowerButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_flowerButton->setTag(TagFlower);
    m_flowerButton->setFrame(CGRect(w - kMargin - kProfileCornerWidth, cornerTop, kProfileCornerWidth, kProfileCornerSide));
    m_flowerButton->setImage(UIImage::imageNamed(QStringLiteral("profile_flower")), UIControlStateNormal);
    // Shows 0 until the flower count arrives, and keeps it if that request fails.
    m_flowerButton->setTitle(QStringLiteral("0"), UIControlStateNormal);
    m_flowerButton->setTitleColor(profileOnHeader(), UIControlStateNormal);
    m_flowerButton->titleLabel()->setFont(profileFlowerFont());
    m_flowerButton->addTarget(this, &ContactInfoViewController::btnSendFlowerClicked, UIControlEventTouchUpInside);
    content->addSubview(m_flowerButton);
    m_flowerTip = UIButton::buttonWithType(UIButtonTypeCustom);
    m_flowerTip->setTag(TagFlowerTip);
    m_flowerTip->setFrame(CGRect(w - kMargin - kProfileTipWidth, cornerTop - kProfileLineHeight - 4, kProfileTipWidth, kProfileLineHeight));
    m_flowerTip->titleLabel()->setFont(profileTipFont());
    m_flowerTip->titleLabel()->setTextAlignment(NSTextAlignmentRight);
    m_flowerTip->setTitleColor(profileTipTitle(), UIControlStateNormal);
    // The tip is a button only for its look; it takes no touches, so it cannot get in the way of
    // what lies below it.
    m_flowerTip->setUserInteractionEnabled(false);
    m_flowerTip->setHidden(true);
    content->addSubview(m_flowerTip);

    // Runs once here to record the width in m_headerWidth, so that the first header row is not
    // laid out again unless the table's width has changed since.
    layoutHeader(w);
    if (const OLBuddyPtr b = buddy(this)) {
        // Comes after the flower button is made, because the answer writes the count into its
        // title.
        getUserFlowerCount(b->friendId());
        setTitle(b->alias().isEmpty() ? b->name() : b->alias());
    }
}

// Falls back to 320 while the table has no width yet. The header and the buttons are fitted again
// when their rows are asked for, so this first guess does not last.
CGFloat ContactInfoViewController::tableWidth() { return tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320; }

// Shifts the header's views for a new table width without building them again. From 320 to 375,
// for example, the centred portrait moves right by 27.5. The praise picture and its badge are not
// touched, since they hang on the left margin.
void ContactInfoViewController::layoutHeader(CGFloat w)
{
    // The header's views keep their heights and rows; across they follow the table's width.
    m_headerWidth = w;
    // The wall is left alone: it is made wide enough for the screen, and a new frame would stop its pan.
    const auto moveX = [](UIView* v, CGFloat x, CGFloat width = -1) {
        // Sets a frame only if it really differs. A width of -1 means that the view keeps the one
        // it has.
        if (v && (v->frame().x() != x || (width >= 0 && v->frame().width() != width)))
            v->setFrame(CGRect(x, v->frame().y(), width < 0 ? v->frame().width() : width, v->frame().height()));
    };
    m_nameCell->setFrame(CGRect(m_nameCell->frame().x(), m_nameCell->frame().y(), w, m_nameCell->frame().height()));
    moveX(m_shade, 0, w);
    moveX(headerView(TagRing), (w - kProfilePortraitSide) / 2 - kProfileRingGrow);
    moveX(headerView(TagPortrait), (w - kProfilePortraitSide) / 2);
    moveX(headerView(TagSignature), kMargin, w - 2 * kMargin);
    moveX(headerView(TagNotRegistered), kMargin, w - 2 * kMargin);
    moveX(headerView(TagOnlineText), w / 2 - 8);
    moveX(headerView(TagOnlineIcon), w / 2 - 8 - kProfileOnlineIconSide - 4);
    moveX(m_flowerButton, w - kMargin - kProfileCornerWidth);
    moveX(m_flowerTip, w - kMargin - kProfileTipWidth);
}

// Puts a new cell into a hidden view inside the table, made on first use. This gives each cached
// cell a parent, and so an owner, even while its row is not on screen.
void ContactInfoViewController::park(UITableViewCell* cell)
{
    // The cached cells live in a hidden view of the table until the table shows them (and again after).
    if (!m_parking) {
        m_parking = new UIView(CGRectZero);
        m_parking->setHidden(true);
        tableView()->addSubview(m_parking);
    }
    m_parking->addSubview(cell);
}

// Finds a header view by its tag, or gives null before buildHeader has made the cell.
UIView* ContactInfoViewController::headerView(HeaderTag tag) const
{
    return m_nameCell ? m_nameCell->contentView()->viewWithTag(tag) : nullptr;
}

// Fills the header from the person each time its row is asked for, so a reload is enough to show
// changed details. It needs buildHeader to have run, since it uses the tagged views without
// testing them.
void ContactInfoViewController::refreshHeader()
{
    const OLBuddyPtr b = buddy(this);
    auto* portrait = static_cast<UIImageView*>(headerView(TagPortrait));
    auto* sign = static_cast<UILabel*>(headerView(TagSignature));
    auto* icon = static_cast<UIImageView*>(headerView(TagOnlineIcon));
    auto* text = static_cast<UILabel*>(headerView(TagOnlineText));
    UIView* mark = headerView(TagNotRegistered);
    // Without a person the texts and marks are hidden and the method ends, as everything below
    // reads the record.
    if (!b) {
        for (UIView* v : {static_cast<UIView*>(sign), static_cast<UIView*>(icon), static_cast<UIView*>(text), mark})
            v->setHidden(true);
        return;
    }
    // Gender 0 gets the female default head, and any other value, including an unknown one, gets
    // the male one.
    OLShowBuddyPortrait(portrait, b->portrait(),
                        UIImage::imageNamed(b->gender() == 0 ? QStringLiteral("contacthead_female_default") : QStringLiteral("contacthead_male_default")));
    sign->setText(b->signature().isEmpty() ? QStringLiteral("暂无签名") : b->signature());
    // Values 0, 2 and 3 have their own texts. Everything else, 1 as well as values not known here,
    // reads as online. Only offline has an icon of its own; away and busy share the online one.
    switch (b->onlineStatus()) {
    case 0:
        icon->setImage(UIImage::imageNamed(QStringLiteral("contact_icon_offline")));
        text->setText(QStringLiteral("离线"));
        break;
    case 2:
        icon->setImage(UIImage::imageNamed(QStringLiteral("contact_icon_online")));
        text->setText(QStringLiteral("离开"));
        break;
    case 3:
        icon->setImage(UIImage::imageNamed(QStringLiteral("contact_icon_online")));
        text->setText(QStringLiteral("忙碌"));
        break;
    default:
        icon->setImage(UIImage::imageNamed(QStringLiteral("contact_icon_online")));
        text->setText(QStringLiteral("在线"));
        break;
    }
    const bool registered = b->isRegistered();
    const OLServerConfig* config = OLServerConfig::ofSession();
    // The status is shown only for a registered person and only when the session's config allows
    // it. With no config it stays hidden, although the icon and text have been filled above.
    const bool online = registered && config && config->showOnlineStatus();
    mark->setHidden(registered);
    sign->setHidden(!registered);
    icon->setHidden(!online);
    text->setHidden(!online);
}

// ---------------------------------------------------------------------------------------------------------
// The table

NSInteger ContactInfoViewController::historyRow() const { return state() == StateUnregistered ? 2 : 3; }

// The counts must agree with historyRow and with the rows that the cell and selection methods hand
// out. An unregistered person has account, remark and calls, which makes 3; anyone else has
// account, details, shares and calls, which makes 4. The last section holds two buttons for
// someone in the list and one for others.
NSInteger ContactInfoViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    const State s = state();
    switch (section) {
    case 0:
        return 1;
    case 1: // the account, the details (the remark for a number without an account), the shares, the calls
        return s == StateUnregistered ? 3 : 4;
    case 2:
        return s == StateInList ? 2 : 1;
    default:
        return 0;
    }
}

CGFloat ContactInfoViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // Uses the height buildHeader gave the cell; layoutHeader changes only widths and positions
    // across, so this height stays the same.
    if (indexPath.section() == 0)
        return m_nameCell ? m_nameCell->frame().height() : kProfileHeaderHeightShort;
    return indexPath.section() == 2 ? kProfileButtonRowHeight : kProfileRowHeight;
}

// Hands out the page's own cached cells instead of the table's reusable ones. Texts that depend on
// the person are set on every call, while captions and fonts are set once when a cell is made.
UITableViewCell* ContactInfoViewController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const OLBuddyPtr b = buddy(this);
    const State s = state();
    if (indexPath.section() == 0) {
        // The header may have been built before the table had its final width, or the width may
        // have changed since, so it is fitted here before it is shown.
        if (tableWidth() != m_headerWidth)
            layoutHeader(tableWidth());
        refreshHeader();
        return m_nameCell;
    }
    if (indexPath.section() == 2) {
        UITableViewCell* cell = buttonCell(indexPath.row());
        // The button spans the table's width as it is now.
        if (UIView* button = cell->contentView()->viewWithTag(1))
            button->setFrame(CGRect(kMargin, button->frame().y(), tableWidth() - 2 * kMargin, button->frame().height()));
        return cell;
    }
    // Takes the cell member by reference: the first call creates the cell and stores it in that
    // member, and later calls return the same one. What changes with the person must therefore be
    // set by the caller after this returns.
    const auto row = [this](UITableViewCell*& cell, const char* identifier, const QString& caption) {
        if (!cell) {
            cell = new UITableViewCell(UITableViewCellStyleValue1, QString::fromLatin1(identifier));
            park(cell);
            cell->textLabel()->setText(caption);
            cell->textLabel()->setFont(accountRowFont());
            cell->detailTextLabel()->setFont(accountDetailFont());
            cell->detailTextLabel()->setTextColor(accountDetailColor());
            cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        }
        return cell;
    };
    // Tested before the switch because the calls row moves with the state. Row 2 is the calls for
    // an unregistered person but the shares for anyone else.
    if (indexPath.row() == historyRow())
        return row(m_historyCell, "historyCell", QStringLiteral("通话记录"));
    switch (indexPath.row()) {
    case 0: {
        UITableViewCell* c = row(m_mobileCell, "mobileCell", QStringLiteral("账号"));
        c->detailTextLabel()->setText(b ? b->friendId() : QString());
        // The arrow is set on each call because the cell outlives a change of state. It appears
        // only when a tap on the row opens the call sheet, which matches the selection method.
        c->setAccessoryType(s == StateInList ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone);
        return c;
    }
    case 1:
        if (s == StateUnregistered) {
            UITableViewCell* c = row(m_memoCell, "memoCell", QStringLiteral("备注"));
            c->detailTextLabel()->setText(b ? b->alias() : QString());
            return c;
        }
        return row(m_detailCell, "detailCell", QStringLiteral("详细资料"));
    default:
        return row(m_shareCell, "shareCell", QStringLiteral("个人动态"));
    }
}

// Makes a cell with one wide button that calls the given method of the page. With a background
// name the button gets stretched pictures, and a pressed name is then needed too; with null it
// gets a bordered look and the pressed name is not read. The image is optional, and the insets
// count only when there is one.
UITableViewCell* ContactInfoViewController::makeButtonCell(const QString& identifier, const QString& title, const char* background,
                                                           const char* pressed, const char* image, const UIEdgeInsets& insets,
                                                           void (ContactInfoViewController::*action)())
{
    auto* cell = new UITableViewCell(UITableViewCellStyleDefault, identifier);
    park(cell);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    const CGFloat w = tableWidth();
    cell->setFrame(CGRect(0, 0, w, kProfileButtonRowHeight));
    UIButton* button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The other methods find the button in its cell by this tag, both to stretch it to the table's
    // width and to return it from rowButton.
    button->setTag(1);
    button->setFrame(CGRect(kMargin, (kProfileButtonRowHeight - kProfileButtonHeight) / 2, w - 2 * kMargin, kProfileButtonHeight));
    button->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(profileButtonFont());
    if (background) {
        button->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QString::fromLatin1(background))), UIControlStateNormal);
        button->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QString::fromLatin1(pressed))), UIControlStateHighlighted);
        button->setTitleColor(profileButtonTitle(), UIControlStateNormal);
        button->setTitleColor(profileButtonPressedTitle(), UIControlStateHighlighted);
        button->setTitleColor(profileButtonPressedTitle(), UIControlStateDisabled);
    } else {
        button->layer()->setBorderColor(profileChatBorder());
        button->layer()->setBorderWidth(1);
        button->layer()->setCornerRadius(kProfileChatCorner);
        button->setTitleColor(profileChatTitle(), UIControlStateNormal);
    }
    if (image) {
        button->setImage(UIImage::imageNamed(QString::fromLatin1(image)), UIControlStateNormal);
        button->setImageEdgeInsets(insets);
    }
    button->addTarget(this, action, UIControlEventTouchUpInside);
    cell->contentView()->addSubview(button);
    return cell;
}

// Clears the cached button cells so that buttonCell makes new ones. Each cell is taken out of its
// parent at once but deleted later, since this can run while the table or one of the buttons is
// still busy. The members are nulled so that no stale cell is handed out.
void ContactInfoViewController::dropButtonCells()
{
    for (UITableViewCell** c : {&m_dialCell, &m_chatCell, &m_inviteCell})
        if (*c) {
            (*c)->removeFromSuperview();
            (*c)->deleteLater();
            *c = nullptr;
        }
}

// Returns the cell for a button row and makes it on first use. m_dialCell holds the video call
// button for someone in the list and the greeting button for a stranger, so it cannot be kept when
// the state changes.
UITableViewCell* ContactInfoViewController::buttonCell(NSInteger row)
{
    const State s = state();
    // The rows fit the person as the page reads them now: a change of state makes them again.
    if (s != m_buttonsState) {
        dropButtonCells();
        m_buttonsState = s;
    }
    if (s == StateUnregistered) {
        if (!m_inviteCell)
            m_inviteCell = makeButtonCell(QStringLiteral("inviteCell"), QStringLiteral("发送短信邀请"), "contact_btn_invite_bg_nor",
                                          "contact_btn_invite_bg_press", "profile_icon_mail", UIEdgeInsetsMake(0, 3, 0, 50),
                                          &ContactInfoViewController::inviteButtonClick);
        return m_inviteCell;
    }
    // The second row exists only for a person in the list; every other registered case ends in the
    // first button below.
    if (row == 1 && s == StateInList) {
        if (!m_chatCell)
            m_chatCell = makeButtonCell(QStringLiteral("chatCell"), QStringLiteral("发消息"), nullptr, nullptr, nullptr, UIEdgeInsets(),
                                        &ContactInfoViewController::chatButtonClick);
        return m_chatCell;
    }
    if (!m_dialCell) {
        m_dialCell = s == StateInList
                   ? makeButtonCell(QStringLiteral("dialCell"), QStringLiteral("视频通话"), "contact_btn_add_bg_nor", "contact_btn_add_bg_press",
                                    "profile_icon_videochat", UIEdgeInsetsMake(0, 10, 0, 50), &ContactInfoViewController::callButtonClick)
                   : makeButtonCell(QStringLiteral("sayhelloCell"), QStringLiteral("打招呼"), "contact_btn_add_bg_nor", "contact_btn_add_bg_press",
                                    nullptr, UIEdgeInsetsMake(0, 10, 0, 50), &ContactInfoViewController::sayhelloButtonClick);
    }
    return m_dialCell;
}

// Finds the button of a row as it was last built. It goes by m_buttonsState and not by state(),
// because the cells match the former until the table asks for them again. The answer is null for a
// row without a button or a cell not made yet.
UIButton* ContactInfoViewController::rowButton(NSInteger row) const
{
    UITableViewCell* cell = nullptr;
    if (m_buttonsState == StateUnregistered)
        cell = row == 0 ? m_inviteCell : nullptr;
    else
        cell = row == 0 ? m_dialCell : row == 1 && m_buttonsState == StateInList ? m_chatCell : nullptr;
    return cell ? qobject_cast<UIButton*>(cell->contentView()->viewWithTag(1)) : nullptr;
}

// Only the middle section reacts to a tap on the row; the last one has real buttons that handle
// their own touches. Without a person no row does anything.
void ContactInfoViewController::tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const OLBuddyPtr b = buddy(this);
    if (indexPath.section() != 1 || !b)
        return;
    // Has to come before the switch, for otherwise row 2 of an unregistered person would open the
    // shares instead of the calls.
    if (indexPath.row() == historyRow()) {
        // The calls with the person, on their own page.
        if (OrvaleFaceAppDelegate* a = app())
            a->showCallHistory(this, b);
        return;
    }
    switch (indexPath.row()) {
    case 0:
        // For anyone not in the list the account row is plain text, and a tap on it has no effect.
        if (state() == StateInList)
            showMenu(SheetCall, {QStringLiteral("拨打视频电话"), QStringLiteral("拨打电话")});
        break;
    case 1:
        if (state() == StateUnregistered) {
            openRemarkEditor();
        } else if (UINavigationController* nav = navigationController()) {
            // The details are the contact detail page.
            UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
            // The page is made by its storyboard name and may come back null. It is given the
            // person before it is pushed, so that it has one when it loads.
            if (UIViewController* info = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("ContactDetail")) : nullptr) {
                setBuddy(info, b);
                nav->pushViewController(info, true);
            }
        }
        break;
    case 2:
        if (OrvaleFaceAppDelegate* a = app())
            a->showShare(this, b->friendId(), nullptr);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Changes of the person

void ContactInfoViewController::buddysInfoChanged(const OLNotification& n)
{
    const OLBuddyPtr shown = buddy(this);
    if (!shown || !n.object() || !n.object()->successed())
        return;
    for (const OLBuddyPtr& b : n.object()->result().value<QList<OLBuddyPtr>>())
        if (b && b->friendId() == shown->friendId()) {
            tableView()->reloadData();
            return;
        }
}

void ContactInfoViewController::buddysListChanged(const OLNotification&)
{
    // Joining or leaving the list changes the person's state: the rows follow.
    if (buddy(this) && state() != m_buttonsState)
        tableView()->reloadData();
}

// ---------------------------------------------------------------------------------------------------------
// The picture wall

void ContactInfoViewController::cbAsyncGetPicList(const OLAsyncResult& result)
{
    // When the request fails or brings no pictures, the page simply keeps its background and the
    // wall stays without a tap.
    if (!result.successed())
        return;
    m_picWallImages = result.result().value<OLPicWallList>();
    if (m_picWallImages.isEmpty())
        return;
    m_picWallImgView->setUserInteractionEnabled(true);
    // The recognizer is added only if there is none, so that a further answer would not open the
    // viewer twice on one tap.
    if (m_picWallImgView->gestureRecognizers().isEmpty()) {
        QPointer<ContactInfoViewController> self(this);
        m_picWallImgView->addGestureRecognizer(new UITapGestureRecognizer(this, [self](UIGestureRecognizer*) {
            if (self)
                self->tapProfileImage();
        }));
    }
    // A negative index asks picWallAniChange to put the first picture in front at once, with no
    // fade from the background.
    startWall(-1);
    tableView()->reloadData();
}

// Starts the pan and the fades together under a new run number. Steps of an earlier run may still
// end later, but they carry the old number and go no further, so two chains never drive the same
// views.
void ContactInfoViewController::startWall(int index)
{
    m_picWallPause = false;
    const quint64 run = ++m_wallRun;
    picWallAniLoc(run);
    picWallAniChange(index, run);
}

// The test each step makes before it goes on. For example, a step of run 4 that ends after
// startWall has moved the counter to 5 fails here and its chain dies out.
bool ContactInfoViewController::wallRuns(quint64 run) const { return !m_picWallImages.isEmpty() && !m_picWallPause && run == m_wallRun; }

void ContactInfoViewController::picWallAniLoc(quint64 run)
{
    // With animations off a step would end at once and call the next without a pause, so the loop
    // is not started at all.
    if (!wallRuns(run) || !animationsRunInTime())
        return;
    // The four stops trace a rectangle: left, up, right and back down to the start. No shift
    // exceeds kProfileWallOverscan, the amount by which the pictures were made larger, so the pan
    // shows no bare edge.
    static const CGPoint steps[] = {CGPoint(-kProfileWallOverscan, 0), CGPoint(-kProfileWallOverscan, -kProfileWallOverscan),
                                    CGPoint(0, -kProfileWallOverscan), CGPoint(0, 0)};
    const CGPoint to = steps[m_directionIndex % 4];
    QPointer<ContactInfoViewController> self(this);
    // Starting from the current state lets a resumed run move on from where the wall stands
    // instead of jumping. User interaction stays allowed, as the pan hardly ever rests and the
    // front picture must still take taps.
    UIView::animateWithDuration(
        kPanStepMs / 1000.0, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionAllowUserInteraction,
        [this, to] { m_wallView->setTransform(CGAffineTransformMakeTranslation(to.x(), to.y())); },
        [self, run](bool) {
            if (!self || !self->wallRuns(run))
                return;
            // Moves on only after a finished step of a valid run. An interrupted step keeps its
            // index, so the next run heads for the same corner.
            self->m_directionIndex = (self->m_directionIndex + 1) % 4;
            self->picWallAniLoc(run);
        });
}

// Shows picture after picture by loading the next one into the back view, holding, fading across
// and then calling itself. With 3 pictures a start at -1 puts 0 in front, fades to 1, then (1 + 1)
// % 3 gives 2, and after that 0 again.
void ContactInfoViewController::picWallAniChange(int index, quint64 run)
{
    if (!wallRuns(run))
        return;
    if (index < 0) {
        OLShowBuddyPortrait(m_picWallImgView, m_picWallImages.first()->url(), m_picWallImgView->image());
        m_curPicIndex = 0;
        index = 1;
    }
    // A single picture has nothing to fade to, and without timed animations the chain would call
    // itself without a pause. In both cases the front picture simply stays.
    const int count = int(m_picWallImages.size());
    if (count == 1 || !animationsRunInTime())
        return;
    index %= count;
    // Loaded into the hidden back view before the hold starts, which gives the picture that time
    // to arrive before the fade.
    OLShowBuddyPortrait(m_picWallbgImgView, m_picWallImages.at(index)->url(), m_picWallImgView->image());
    m_picWallbgImgView->setAlpha(0);
    m_picWallImgView->setAlpha(1);
    QPointer<ContactInfoViewController> self(this);
    // This animation is only the waiting time: the back picture goes from 0 to 0.01, which the eye
    // does not notice, and the fade begins in its completion block.
    UIView::animateWithDuration(
        kHoldMs / 1000.0, 0, UIViewAnimationOptionNone,
        [this] {
            m_picWallbgImgView->setAlpha(0.01);
            m_picWallImgView->setAlpha(1);
        },
        [self, index, run](bool) {
            if (!self || !self->wallRuns(run))
                return;
            self->m_picWallbgImgView->setAlpha(0);
            UIView::animateWithDuration(
                kFadeMs / 1000.0, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionBeginFromCurrentState,
                [self] {
                    self->m_picWallImgView->setAlpha(0);
                    self->m_picWallbgImgView->setAlpha(1);
                },
                [self, index, run](bool) {
                    if (!self || !self->wallRuns(run))
                        return;
                    self->m_curPicIndex = index;
                    // The front view takes over the picture that has just faded in, and the alphas
                    // go back in the same step. Both views show the same image at that moment, so
                    // the swap is not seen, and the back view is free for the next picture.
                    self->m_picWallImgView->setImage(self->m_picWallbgImgView->image());
                    self->m_picWallImgView->setAlpha(1);
                    self->m_picWallbgImgView->setAlpha(0);
                    self->picWallAniChange((index + 1) % int(self->m_picWallImages.size()), run);
                });
        });
}

// Opens the viewer at the picture now in front. During a fade that is still the old one, since
// m_curPicIndex changes only when the fade is done.
void ContactInfoViewController::tapProfileImage()
{
    if (m_picWallImages.isEmpty() || !navigationController())
        return;
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("PictureWall"));
    UIViewController* viewer = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("PicWallSBD")) : nullptr;
    if (!viewer)
        return;
    QStringList urls;
    for (const OLPicWallPtr& p : m_picWallImages)
        urls.append(p->url());
    // The viewer comes from a storyboard as a plain controller, so its values are passed as
    // properties by name, before it is pushed.
    viewer->setProperty("picWallList", urls);
    viewer->setProperty("curPageIndex", m_curPicIndex);
    viewer->setProperty("showPageIndex", true);
    navigationController()->pushViewController(viewer, true);
}

// ---------------------------------------------------------------------------------------------------------
// Praise and flowers

void ContactInfoViewController::praiseTaped()
{
    QPointer<ContactInfoViewController> self(this);
    // The picture grows to one and a half times its size, then returns to normal with a new image
    // while the +1 badge rises by 30 and vanishes. All of this happens on the page alone; no
    // request is sent.
    UIView::animateWithDuration(
        0.6, 0, UIViewAnimationOptionCurveEaseIn,
        [this] { m_praiseImgView->setTransform(CGAffineTransformScale(m_praiseImgView->transform(), 1.5, 1.5)); },
        [self](bool) {
            if (!self)
                return;
            self->m_praiseImgView->setTransform(CGAffineTransformIdentity);
            self->m_praiseImgView->setImage(UIImage::imageNamed(QStringLiteral("emoji_0")));
            self->m_praiseAddLab->setHidden(false);
            UIView::animateWithDuration(
                0.4, [self] { self->m_praiseAddLab->setTransform(CGAffineTransformMakeTranslation(0, -30)); },
                [self](bool) {
                    if (!self)
                        return;
                    // Hidden before it is moved back, so the badge is not seen dropping to its
                    // start, where the next tap needs it.
                    self->m_praiseAddLab->setHidden(true);
                    self->m_praiseAddLab->setTransform(CGAffineTransformIdentity);
                });
        });
}

// Asks for the count of a single person. buildHeader uses it for the first number, and
// asyncSendFlowerCallback again after each flower sent.
void ContactInfoViewController::getUserFlowerCount(const QString& userId)
{
    if (OLFlowerManager* f = flowers()) {
        OLError ignored;
        f->asyncGetUserFlowerCount({userId}, OLAsyncCallback(this, &ContactInfoViewController::asyncGetUserFlowerCountCallback), &ignored);
    }
}

// Takes the first entry, as only one person was asked about. The same answer sets the number and
// decides the wiggle, which runs while more flowers may go to this person: with a limit of 3 it
// runs at 2 sent and stops at 3.
void ContactInfoViewController::asyncGetUserFlowerCountCallback(const OLAsyncResult& result)
{
    const QList<OLFlowerCountPtr> counts = result.result().value<QList<OLFlowerCountPtr>>();
    if (!result.successed() || counts.isEmpty() || !counts.first())
        return;
    const OLFlowerCountPtr& count = counts.first();
    m_flowerButton->setTitle(QString::number(count->total()), UIControlStateNormal);
    setFlowerWiggle(count->sendCountToUser() < configValue(&OLServerConfig::flowerCountOneUser));
}

void ContactInfoViewController::setFlowerWiggle(bool on)
{
    // Repeated answers with the same outcome must not start the animation again, because each
    // start adds its shift to the transform the button already has.
    if (on == m_flowerWiggling)
        return;
    m_flowerWiggling = on;
    if (!on) {
        // The repeating animation has no end of its own and has to be removed. The transform is
        // then reset, or the button would stay shifted.
        m_flowerButton->removeAllAnimations();
        m_flowerButton->setTransform(CGAffineTransformIdentity);
        return;
    }
    if (!animationsRunInTime())
        return;
    QPointer<ContactInfoViewController> self(this);
    UIView::animateWithDuration(
        0.6, 0,
        UIViewAnimationOptionCurveLinear | UIViewAnimationOptionRepeat | UIViewAnimationOptionAutoreverse | UIViewAnimationOptionAllowUserInteraction,
        [this] { m_flowerButton->setTransform(CGAffineTransformTranslate(m_flowerButton->transform(), 2, 1)); },
        [self](bool) {
            if (self)
                self->m_flowerButton->setTransform(CGAffineTransformIdentity);
        });
}

// Checks the limits on the page before it asks the manager to send a flower. The day's total is
// tested first, so when both limits are reached the tip names the daily one.
void ContactInfoViewController::btnSendFlowerClicked()
{
    const OLBuddyPtr b = buddy(this);
    if (!m_flowerButton || !b)
        return;
    // The press: a small push that springs back (the wiggle, when it runs, takes over again).
    if (!m_flowerWiggling) {
        QPointer<ContactInfoViewController> self(this);
        UIView::animateWithDuration(
            0.1, 0, UIViewAnimationOptionCurveLinear, [this] { m_flowerButton->setTransform(CGAffineTransformTranslate(m_flowerButton->transform(), 1, 1)); },
            [self](bool) {
                // The wiggle may have started during this short push; it then owns the transform,
                // and a reset here would disturb it.
                if (self && !self->m_flowerWiggling)
                    self->m_flowerButton->setTransform(CGAffineTransformIdentity);
            });
    }
    OLFlowerManager* f = flowers();
    // The limits can only be tested with a count for this person, so without one the press ends
    // here and nothing is sent.
    const OLFlowerCountPtr counts = f ? f->getFlowerCount(b->friendId()) : nullptr;
    if (!counts)
        return;
    const qint64 perDay = configValue(&OLServerConfig::flowerCountPerDay);
    // The limit itself is still allowed: with 5 a day, the fifth press finds 4 sent and passes,
    // and the sixth finds 5 and shows the tip.
    if (f->getTodaySendFlowerTotalCount() >= perDay) {
        showFlowerTip(QStringLiteral("一天最多只能送%1朵鲜花哦").arg(perDay));
        return;
    }
    const qint64 perUser = configValue(&OLServerConfig::flowerCountOneUser);
    if (counts->sendCountToUser() >= perUser) {
        showFlowerTip(QStringLiteral("同一人一天只能送%1朵鲜花哦").arg(perUser));
        return;
    }
    OLError ignored;
    f->asyncSendFlower(b->friendId(), OLAsyncCallback(this, &ContactInfoViewController::asyncSendFlowerCallback), &ignored);
}

// Asks for the count again instead of adding one, so the number and the wiggle both follow the
// service's answer. A failed sending leaves them as they are.
void ContactInfoViewController::asyncSendFlowerCallback(const OLAsyncResult& result)
{
    if (result.successed() && buddy(this))
        getUserFlowerCount(buddy(this)->friendId());
}

// Shows the text above the flower button, lets it drift up for a second and a half and hides it
// again. The transform is reset at the end, or each further tip would start higher than the last.
void ContactInfoViewController::showFlowerTip(const QString& text)
{
    m_flowerTip->setHidden(false);
    m_flowerTip->setTitle(text, UIControlStateNormal);
    m_flowerTip->setBackgroundColor(UIColor::clearColor());
    QPointer<ContactInfoViewController> self(this);
    UIView::animateWithDuration(
        1.5, 0, UIViewAnimationOptionCurveLinear, [this] { m_flowerTip->setTransform(CGAffineTransformTranslate(m_flowerTip->transform(), 1, -10)); },
        [self](bool) {
            if (!self)
                return;
            self->m_flowerTip->setTransform(CGAffineTransformIdentity);
            self->m_flowerTip->setHidden(true);
        });
}

// ---------------------------------------------------------------------------------------------------------
// Buttons

void ContactInfoViewController::callButtonClick()
{
    OLBIReportEvent(QStringLiteral("CONTACTER_DETAIL"), QStringLiteral("E033"));
    if (OrvaleFaceAppDelegate* a = app(); a && buddy(this))
        a->makeCall(buddy(this)->friendId(), true);
}

// When the page was opened from a chat, that chat lies below it on the stack, so going back is
// enough and no second one is opened.
void ContactInfoViewController::chatButtonClick()
{
    if (m_isFromChatView) {
        if (navigationController())
            navigationController()->popViewControllerAnimated(true);
        return;
    }
    if (OrvaleFaceAppDelegate* a = app(); a && buddy(this))
        a->makeChatUserId(this, buddy(this)->friendId());
}

void ContactInfoViewController::sayhelloButtonClick()
{
    // The greeting writer, for this page's person, on this page's stack.
    const OLBuddyPtr b = buddy(this);
    const UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    UIViewController* page = b && board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("ContactSayHelloTextView")) : nullptr;
    if (!page || !navigationController())
        return;
    ::setBuddy(page, b);
    navigationController()->pushViewController(page, true);
}

// Sends the invitation and reports the outcome in two ways. A request that cannot start returns
// false and fills the error right here, while one that started reports through the callback, which
// does nothing if the page has gone.
void ContactInfoViewController::inviteButtonClick()
{
    const OLBuddyPtr b = buddy(this);
    OLBuddyManager* m = buddies();
    if (!b || !m)
        return;
    QPointer<ContactInfoViewController> self(this);
    const OLAsyncCallback done([self](const OLAsyncResult& r) {
        if (!self)
            return;
        if (r.successed())
            alertOk(QStringLiteral("邀请短信已发"));
        else
            self->showError(r.error());
    });
    OLError error;
    if (!m->asyncInviteBuddy(b->mobile(), done, &error))
        showError(error);
}

// Shows an error's description. An empty error is passed over silently, which covers callers whose
// request returned false without giving a reason.
void ContactInfoViewController::showError(const OLError& error)
{
    if (error.isNull())
        return;
    if (OrvaleFaceAppDelegate* a = app())
        a->showAlert(this, error.getDescription());
}

// ---------------------------------------------------------------------------------------------------------
// The menu

void ContactInfoViewController::rightBarButtonAction()
{
    OLBuddyManager* m = buddies();
    // Decides between the full menu and reporting alone. A page opened without a user id gets the
    // full menu; with one, the person must be in the manager's list at the moment of the tap.
    const bool inList = m_userId.isEmpty() || (m && m->getBuddyInList(m_userId));
    if (inList)
        showMenu(SheetMenu, {QStringLiteral("修改备注"), QStringLiteral("删除联系人"), QStringLiteral("加入黑名单"), QStringLiteral("举报")});
    else
        showMenu(SheetReportOnly, {QStringLiteral("举报")});
}

// Opens a sheet and passes the choice on to menuChosen as an index into titles. The tag tells that
// method which menu was open, since index 0 means a video call, a remark or a report depending on
// the sheet.
void ContactInfoViewController::showMenu(int tag, const QStringList& titles)
{
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("返回"), QString(), titles);
    sheet->setTag(tag);
    QPointer<ContactInfoViewController> self(this);
    const NSInteger first = sheet->firstOtherButtonIndex();
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self, tag, first, count = titles.size()](NSInteger index) {
        // Turns the sheet's button number into a title number and drops everything outside the
        // titles, such as the back button. If the first title were button 1, button 3 would become
        // choice 2.
        if (self && index >= first && index - first < count)
            self->menuChosen(tag, index - first);
    });
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

// Carries out a menu choice. The indexes follow the order of the titles given to showMenu, so the
// two must be changed together. The person is read again because time has passed since the sheet
// opened.
void ContactInfoViewController::menuChosen(int tag, NSInteger index)
{
    const OLBuddyPtr b = buddy(this);
    if (!b)
        return;
    if (tag == SheetCall) {
        if (index == 0) {
            if (OrvaleFaceAppDelegate* a = app())
                a->makeCall(b->friendId(), true);
        } else if (index == 1 && !b->mobile().isEmpty()) {
            // An ordinary phone call is handed to the system through a tel address, and only when
            // the person has a number.
            QDesktopServices::openUrl(QUrl(QStringLiteral("tel://%1").arg(b->mobile())));
        }
        return;
    }
    if (tag == SheetReportOnly) {
        if (index == 0)
            openReport();
        return;
    }
    switch (index) {
    case 0:
        OLBIReportEvent(QStringLiteral("CONTACTER_DETAIL"), QStringLiteral("E039"));
        openRemarkEditor();
        break;
    case 1: {
        OLBIReportEvent(QStringLiteral("CONTACTER_DETAIL"), QStringLiteral("E036"));
        auto* ask = new UIAlertView(QString(), QStringLiteral("确定删除联系人？"), nullptr, QStringLiteral("取消"), {QStringLiteral("确定")});
        ask->setTag(AlertDelete);
        QPointer<ContactInfoViewController> self(this);
        connect(ask, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger i) {
            // Button 0 is cancel and button 1 the confirmation, so only the latter deletes.
            if (self && i == 1)
                self->deleteContact();
        });
        ask->show();
        break;
    }
    case 2:
        addToBlackList();
        break;
    case 3:
        openReport();
        break;
    default:
        break;
    }
}

// Takes the page's own storyboard if it came from one, and otherwise loads the contact storyboard
// by name. The person is handed over before the push.
void ContactInfoViewController::openReport()
{
    UIStoryboardPtr board = storyboard() ? storyboard() : UIStoryboard::storyboardWithName(QStringLiteral("Contact"));
    UIViewController* report = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("ReportViewController")) : nullptr;
    if (!report || !navigationController())
        return;
    setBuddy(report, buddy(this));
    navigationController()->pushViewController(report, true);
}

void ContactInfoViewController::openRemarkEditor() { OLOpenRemarkEditor(this, this, buddy(this) ? buddy(this)->alias() : QString()); }

// Takes the values that come back from an editor page. Only the remark key is handled, and the
// table is reloaded from the callback given to OLSaveRemark.
void ContactInfoViewController::settingFinished(const QString& key, const QString& value)
{
    const OLBuddyPtr b = buddy(this);
    if (key == QLatin1String("CRemark") && b)
        OLSaveRemark(this, b->friendId(), value, [this] { tableView()->reloadData(); });
}

// The common course of deleting and blocking: refuse for a service account, send, show the waiting
// sign, then act on the answer. The page must have a person when this is called, as the record is
// read without a test. The send function returns false if the request could not start.
void ContactInfoViewController::changeRelation(const QString& serviceRefusal,
                                               const std::function<bool(const OLAsyncCallback&, OLError*)>& send,
                                               const std::function<void()>& succeeded)
{
    if (buddy(this)->isService()) {
        alertOk(serviceRefusal);
        return;
    }
    // The page waits for the service: the success acts, a refusal shows its text and the page stays.
    QPointer<ContactInfoViewController> self(this);
    const OLAsyncCallback done([self, succeeded](const OLAsyncResult& r) {
        if (!self)
            return;
        // Taken away before the outcome is looked at, so the waiting sign goes on success and on
        // refusal alike.
        if (OrvaleFaceAppDelegate* a = app())
            a->hideWaiting(self);
        if (r.successed())
            succeeded();
        else
            self->showError(r.error());
    });
    OLError error;
    // A request that did not start will not call back, so the waiting sign is put up only after
    // this test; nothing would take it down otherwise.
    if (!send(done, &error)) {
        showError(error);
        return;
    }
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QString());
}

// Deletes the person and, once the service agrees, leaves the page. The request uses the record
// taken here, and the success step tests the page again before it pops.
void ContactInfoViewController::deleteContact()
{
    const OLBuddyPtr b = buddy(this);
    QPointer<ContactInfoViewController> self(this);
    changeRelation(
        QStringLiteral("客服无法删除!"),
        [b](const OLAsyncCallback& done, OLError* error) {
            OLBuddyManager* m = buddies();
            return m && m->asyncDeleteBuddy(b->friendId(), done, error);
        },
        [self] {
            if (self && self->navigationController())
                self->navigationController()->popViewControllerAnimated(true);
        });
}

// Adds the person to the black list. Unlike deleting, success leaves the page open and only shows
// a short message.
void ContactInfoViewController::addToBlackList()
{
    const OLBuddyPtr b = buddy(this);
    QPointer<ContactInfoViewController> self(this);
    changeRelation(
        QStringLiteral("客服无法加入黑名单!"),
        [b](const OLAsyncCallback& done, OLError* error) {
            OLBlackListManager* list = factory() ? factory()->blackListManager() : nullptr;
            return list && list->asyncAddBuddy(b, done, error);
        },
        [self] {
            if (!self)
                return;
            OrvaleFaceAppDelegate* a = app();
            // The message goes on the app's window when there is one, so it stays visible even if
            // this page is left meanwhile; the page's own view is the fallback.
            UIView* where = a && a->window() ? static_cast<UIView*>(a->window()) : static_cast<UIView*>(self->view());
            makeToast(where, QStringLiteral("已成功加入到黑名单"), 1.0, QStringLiteral("bottom"));
        });
}
