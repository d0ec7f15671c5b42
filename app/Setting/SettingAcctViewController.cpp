/*
 * Runs a person's profile page: the user's own page with editable rows, or another user's page
 * with contact actions, both above a grid of wall photos. viewDidLoad builds the cells and views,
 * decides once which kind of page it is, and attaches the events. Account and buddy data both go
 * through showPerson into the same labels. An edit travels from openRow through prepareForSegue to
 * an editor and comes back in settingFinished, which updates the label before sending. Photo
 * deletion, upload and refill share m_picWalllist and m_picDeleteIndex, so the order of their
 * steps matters.
 */
#include "SettingAcctViewController.h"

#include "Base/OLAsyncResult.h"
#include "Common/OLStyle.h"
#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/UIImageView+Indicator.h"
#include "Helper/OLAreaHelper.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBlackListManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLPicWallManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Setting/SettingEditControllers.h"
#include "Setting/SettingStyle.h"
#include "Utils/OLBIData.h"
#include "Utils/OLLibUtils.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QUuid>
#include <QVariantAnimation>

namespace {

constexpr int kWallColumns = SettingStyle::kProfileWallColumns;
constexpr CGFloat kWallItem = SettingStyle::kProfileWallItem;
constexpr CGFloat kRowHeight = SettingStyle::kProfileRowHeight;
// Index 3 is kept as -10003. That is below the -100 tested in deletePhoto, so a second deletion is
// refused while one is running, and it matches no cell index.
constexpr int kDeleting = -10000; // a running delete animation keeps kDeleting - index

// Null while there is no factory. Callers test the result before using it, and new ones must do so
// too.
OLAccountManager* accounts() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->accountManager() : nullptr; }
OLBuddyManager* buddies() { return OLFactory::GetInstance() ? OLFactory::GetInstance()->buddyManager() : nullptr; }
OrvaleFaceAppDelegate* app() { return OrvaleFaceAppDelegate::shared(); }

// Tells a web picture from a local one. Any other non-empty text is taken by the callers as a file
// path.
bool isWebAddress(const QString& url) { return url.startsWith(QLatin1String("http:")) || url.startsWith(QLatin1String("https:")); }

void plainAlert(const QString& message) { (new UIAlertView(QString(), message, nullptr, QStringLiteral("确定")))->show(); }

// An empty address shows the default picture, a web address is loaded with the default handed
// along as the stand-by image, and anything else is read as a file.
void showPortrait(UIImageView* view, const QString& portrait)
{
    const UIImage fallback = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    if (portrait.isEmpty())
        view->setImage(fallback);
    else if (isWebAddress(portrait))
        setImageWithURL(view, QUrl(portrait), fallback, UIActivityIndicatorViewStyleGray);
    else
        view->setImage(UIImage::imageWithContentsOfFile(portrait));
}

} // namespace

// --- a cell of the wall

class PicWallCell::WobbleImageView : public UIImageView {
public:
    using UIImageView::UIImageView;
    // Only the painting turns. The view's frame stays as it is, so layout and touch area do not
    // move with the wobble.
    void setAngle(qreal radians)
    {
        m_angle = radians;
        update();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        // An upright picture is left to the base class, which also covers a view that has no image
        // yet.
        if (m_angle == 0 || image().isNull()) {
            UIImageView::paintEvent(e);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The origin moves to the centre first, so the picture turns about its middle and not its
        // top left corner. The drawing rectangle therefore starts at minus half the size. An angle
        // of 0.03 becomes about 1.7 degrees.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(qRadiansToDegrees(m_angle));
        p.drawPixmap(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), image().pixmap(), QRectF(image().pixmap().rect()));
    }

private:
    qreal m_angle = 0;
};

// Builds the views once for a cell that will be reused. The gesture handlers read the image's tag
// when they fire, so they report the index the cell holds at that moment; the page must set the
// tag at each fill.
PicWallCell::PicWallCell(const CGRect& frame) : UICollectionViewCell(frame)
{
    const CGRect b(0, 0, kWallItem, kWallItem);
    m_image = new WobbleImageView(b);
    m_image->setContentMode(UIViewContentModeScaleAspectFill);
    m_image->setClipsToBounds(true);
    m_image->setUserInteractionEnabled(true);
    m_addImage = new UIImageView(b);
    m_addImage->setHidden(true);
    m_deleteButton = UIButton::buttonWithType(UIButtonTypeCustom);
    // A square of 22 points flush with the top right corner. It is added after the picture and so
    // lies above it.
    m_deleteButton->setFrame(CGRect(kWallItem - 22, 0, 22, 22));
    m_deleteButton->setImage(UIImage::imageNamed(QStringLiteral("PicWall_Delete")), UIControlStateNormal);
    m_deleteButton->setHidden(true);
    contentView()->addSubview(m_image);
    contentView()->addSubview(m_addImage);
    contentView()->addSubview(m_deleteButton);
    m_image->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) {
        if (onTap)
            onTap(int(m_image->tag()));
    }));
    m_image->addGestureRecognizer(new UILongPressGestureRecognizer(this, [this](UIGestureRecognizer* g) {
        // A long press reports several states while the finger is held. Reacting to the first
        // alone makes one hold call onLongPress once; otherwise delete mode would flip on and off
        // again.
        if (g->state() == UIGestureRecognizerStateBegan && onLongPress)
            onLongPress(int(m_image->tag()));
    }));
}

UIImageView* PicWallCell::PicWallImage() const { return m_image; }

// An empty address stands for the add tile, which gets its own picture. A photo still uploading
// has a local path and is read from disk.
void PicWallCell::setPicWall(const QString& url)
{
    if (isWebAddress(url))
        setImageWithURL(m_image, QUrl(url), UIImage(), UIActivityIndicatorViewStyleGray);
    else if (url.isEmpty())
        m_image->setImage(UIImage::imageNamed(QStringLiteral("chat_more")));
    else
        m_image->setImage(UIImage::imageWithContentsOfFile(url));
}

void PicWallCell::setWobbling(bool on)
{
    // Each reload fills the cells again with the same state. Without this test a cell that is
    // already moving would get a second animation on top of the first.
    if (on == isWobbling())
        return;
    if (!on) {
        delete m_wobble;
        m_wobble = nullptr;
        // The picture may have been stopped at a slant, so it is set upright again.
        m_image->setAngle(0);
        return;
    }
    m_wobble = new QVariantAnimation(this);
    m_wobble->setStartValue(-0.03);
    m_wobble->setEndValue(0.03);
    // 0.12 s plus 0, 10 or 20 ms, so that neighbours do not move in step; there and back, without end.
    const int ms = 120 + 10 * int(QRandomGenerator::global()->bounded(3));
    m_wobble->setDuration(ms);
    m_wobble->setLoopCount(-1);
    connect(m_wobble, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { m_image->setAngle(v.toReal()); });
    connect(m_wobble, &QVariantAnimation::currentLoopChanged, this, [this](int loop) {
        m_wobble->setDirection(loop % 2 ? QAbstractAnimation::Backward : QAbstractAnimation::Forward);
    });
    m_wobble->start();
}

// --- the page

SettingAcctViewController::SettingAcctViewController() : BaseTableViewController(UITableViewStylePlain)
{
    m_picWallManager = new OLPicWallManager(this);
}

// Takes the page off the notification centre, so that nothing posted there later reaches a
// destroyed object.
SettingAcctViewController::~SettingAcctViewController() { OLNotificationCenter::defaultCenter().removeObserver(this); }

// A page without a buddy counts as the user's own, as does one whose buddy has the user's own id.
// With a buddy but no account the answer is false. viewDidLoad stores the result in m_ownPage, so
// a buddy has to be set before the view loads.
bool SettingAcctViewController::isCurrentUser() const
{
    const OLBuddyPtr b = buddy(this);
    if (!b)
        return true;
    OLAccountManager* m = accounts();
    return m && m->account() && b->friendId() == m->account()->userId();
}

// True when the shown person is already in the buddy list. The answer selects the buttons in
// adjustBuddyLayout and decides whether the remark can be edited.
bool SettingAcctViewController::isMayFriend() const
{
    const OLBuddyPtr b = buddy(this);
    OLBuddyManager* m = buddies();
    return b && m && m->getBuddyInList(b->friendId());
}

// Gives the identifier of the editor behind a row. An empty answer means the row has none, and
// openRow then does nothing.
QString SettingAcctViewController::segueOf(Row row)
{
    switch (row) {
    case RowName: return QStringLiteral("CName");
    case RowSignOrRemark: return QStringLiteral("CSign");
    case RowGender: return QStringLiteral("CGender");
    case RowBirthday: return QStringLiteral("CBirthday");
    case RowCity: return QStringLiteral("CProv");
    default: return QString();
    }
}

// Null until buildCells has run. The methods that write or read the texts use the result untested,
// so they may run only after it.
UILabel* SettingAcctViewController::valueLabel(Row row) const { return m_cells[row] ? m_cells[row]->detailTextLabel() : nullptr; }

void SettingAcctViewController::buildCells()
{
    // A caption's position is the number of its row, so this list has to keep the order of the Row
    // values.
    static const char16_t* const captions[RowCount] = {u"名字", u"签名", u"手机", u"性别", u"生日", u"星座", u"地区",
                                                       u"职业", u"公司", u"学校", u"标签", u"礼物", u"邮箱", u""};
    // The rows are made once; until the table shows them they wait in a hidden view, which owns them.
    auto* parking = new UIView(CGRectZero);
    parking->setHidden(true);
    tableView()->addSubview(parking);
    for (int r = 0; r < RowCount; ++r) {
        auto* c = new UITableViewCell(UITableViewCellStyleValue1, QStringLiteral("row%1").arg(r));
        parking->addSubview(c);
        c->textLabel()->setText(QString::fromUtf16(captions[r]));
        c->textLabel()->setFont(OLType::font(OLType::kBody));
        c->detailTextLabel()->setFont(OLType::font(OLType::kBody));
        c->detailTextLabel()->setTextColor(OLPalette::textSecondary());
        m_cells[r] = c;
    }
    // Rows the page never fills are left out of this desktop page: their values live on other screens.
    for (Row r : {RowJob, RowCompany, RowSchool, RowTag, RowGift, RowEMail})
        m_cells[r]->setHidden(true);
}

// Needs buildCells to have run, because the finished view goes into the cell of RowOperate.
void SettingAcctViewController::buildOperateRow()
{
    // The table may have no width yet at this point; 320 then serves as the width.
    m_operateView = new UIView(CGRect(0, 0, tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320, kRowHeight));
    const auto button = [this](const QString& title, CGFloat x, void (SettingAcctViewController::*action)()) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(CGRect(x, 10, 90, 40));
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(OLPalette::textPrimary(), UIControlStateNormal);
        b->layer()->setCornerRadius(3);
        b->setClipsToBounds(true);
        b->addTarget(this, action, UIControlEventTouchUpInside);
        m_operateView->addSubview(b);
        return b;
    };
    // The three buttons are 90 wide and start at 10, 115 and 220, which leaves gaps of 15 and ends
    // at 310.
    m_btnMessage = button(QStringLiteral("发消息"), 10, &SettingAcctViewController::btnMessagePressed);
    m_btnVideo = button(QStringLiteral("视频通话"), 115, &SettingAcctViewController::btnVideoPressed);
    m_btnAudio = button(QStringLiteral("语音通话"), 220, &SettingAcctViewController::btnAudioPressed);
    m_btnAddFriend = button(QStringLiteral("添加为联系人"), 10, &SettingAcctViewController::btnAddFriendPressed);
    // Covers the same stretch, 10 to 310, as the three buttons above. This works because
    // adjustBuddyLayout shows either this one or those three.
    m_btnAddFriend->setFrame(CGRect(10, 10, 300, 40));
    m_btnSendGift = button(QStringLiteral("送礼物"), 0, nullptr);
    m_btnSendGift->setHidden(true);
    m_cells[RowOperate]->contentView()->addSubview(m_operateView);
}

void SettingAcctViewController::buildHeader()
{
    const CGFloat w = tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320;
    // Top inset 10, two rows of photos, the line spacing of 8 between them and bottom inset 20.
    // These figures repeat the insets and line spacing of the layout below, so change them
    // together.
    const CGFloat wallHeight = 10 + 2 * kWallItem + 8 + 20;
    m_headerView = new UIView(CGRect(0, 0, w, 90 + wallHeight));
    m_headerView->setBackgroundColor(OLPalette::background());
    m_portraitView = new UIImageView(CGRect(OLSpacing::kMargin, 12, 66, 66));
    m_portraitView->setClipsToBounds(true);
    // Half of the side of 66, which makes the portrait a circle.
    m_portraitView->layer()->setCornerRadius(33);
    m_portraitView->layer()->setBorderWidth(0.5);
    m_portraitView->layer()->setBorderColor(UIColor::lightGrayColor());
    m_lbDispName = new UILabel(CGRect(95, 14, 120, 24));
    m_lbDispName->setFont(SettingStyle::profileNameFont());
    m_lbVelotaId = new UILabel(CGRect(95, 42, 200, 20));
    m_lbVelotaId->setFont(OLType::font(OLType::kCaption));
    m_lbVelotaId->setTextColor(OLPalette::textSecondary());
    m_genderImage = new UIImageView(CGRect(0, 16, 32, 18));
    m_ageLabel = new UILabel(CGRect(0, 16, 20, 18));
    m_ageLabel->setFont(OLType::font(OLType::kCaption));
    m_ageLabel->setTextColor(UIColor::whiteColor());
    m_lbStar = new UILabel(CGRect(95, 62, 120, 20));
    m_lbStar->setFont(OLType::font(OLType::kCaption));
    m_lbStar->setTextColor(OLPalette::textSecondary());
    for (UIView* v : std::initializer_list<UIView*>{m_portraitView, m_lbDispName, m_lbVelotaId, m_genderImage, m_ageLabel, m_lbStar})
        m_headerView->addSubview(v);
    m_headView = new UIView(CGRect(0, 90, w, wallHeight));
    m_headView->setBackgroundColor(OLPalette::warmBackground());
    // Added before the grid and so lies beneath it. The grid's clear background lets the pattern
    // show through.
    auto* pattern = new UIImageView(CGRect(0, 0, w, wallHeight));
    pattern->setImage(UIImage::imageNamed(QStringLiteral("PicWall_Background")));
    pattern->setContentMode(UIViewContentModeScaleToFill);
    m_headView->addSubview(pattern);
    UICollectionViewFlowLayout layout;
    layout.itemSize = CGSize(kWallItem, kWallItem);
    // Shares the width left after the side insets (8 and 8) and the photos among the gaps. With a
    // width of 320 and four photos of 70 it would be (320 - 16 - 280) / 3 - 1 = 7. The point taken
    // off each gap leaves some slack, since a flow layout moves a photo that does not fit to the
    // next line.
    layout.minimumInteritemSpacing = (w - 16 - kWallColumns * kWallItem) / (kWallColumns - 1) - 1;
    layout.minimumLineSpacing = 8;
    layout.sectionInset = UIEdgeInsetsMake(10, 8, 20, 8);
    m_picWallView = new UICollectionView(CGRect(0, 0, w, wallHeight), layout);
    m_picWallView->setBackgroundColor(UIColor::clearColor());
    m_picWallView->registerClassForCellWithReuseIdentifier<PicWallCell>(QStringLiteral("imgCell"));
    m_picWallView->setDataSource(this);
    m_picWallView->setDelegate(this);
    // A tap that reaches the grid itself, such as one between the photos, ends delete mode.
    m_picWallView->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { tapCollectionView(); }));
    m_headView->addSubview(m_picWallView);
    m_headerView->addSubview(m_headView);
    tableView()->setTableHeaderView(m_headerView);
}

// The cells come first, because the operate row is placed in one of them and showPerson writes
// into the others. The header must also exist before any data is shown.
void SettingAcctViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    initBackButton(this);
    buildCells();
    buildHeader();
    buildOperateRow();
    // This field has three kinds of value: -1 for no deletion, an index from 0 up for a photo
    // whose animation is to start at the next fill, and kDeleting minus the index while the
    // animation runs.
    m_picDeleteIndex = -1;
    // 0 means that a picked picture becomes the portrait, 1 that it joins the wall.
    m_photoPickMode = 0;
    // Listened to on both kinds of page, so that a call can close an open picture picker.
    if (OLCallManager* calls = OLFactory::GetInstance() ? OLFactory::GetInstance()->callManager() : nullptr)
        calls->eventCallStatusChange().attachEvent(this, &SettingAcctViewController::onCallStatusChange);
    // Decided once. Later methods trust the stored value, and the two branches below attach
    // different events.
    m_ownPage = isCurrentUser();
    if (m_ownPage) {
        if (OrvaleFaceAppDelegate* a = app())
            a->hideFloatingBar();
        OLBIReportEvent(QStringLiteral("SETING"), QStringLiteral("E102"));
        for (Row r : {RowOperate, RowPhone, RowSignOrRemark})
            m_cells[r]->setHidden(true);
        m_cells[RowName]->setHidden(false);
        setTitle(QStringLiteral("个人信息"));
        m_picWalllist = m_picWallManager->getPicWallList();
        for (Row r : {RowName, RowBirthday, RowCity})
            m_cells[r]->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        OLAccountManager* m = accounts();
        refreshAccount(m ? m->account() : nullptr);
        if (m)
            m->eventAccountInfoChanged().attachEvent(this, &SettingAcctViewController::onAccountInfoChanged);
        // Attached before the fetch below. That fetch has an empty callback, so this event is the
        // way its answer reaches the grid.
        m_picWallManager->eventPicWallChanged().attachEvent(this, &SettingAcctViewController::onPicWallChanged);
        // The page's own manager starts empty: the own wall is fetched once, and its event fills the grid.
        OLError ignored;
        m_picWallManager->asyncGetPicList(QString(), OLAsyncCallback(), &ignored);
        return;
    }
    // From here on the page has a buddy, since isCurrentUser answers true without one. That is why
    // buddy(this) is used untested below and in the handlers for the buttons of this branch.
    for (Row r : {RowOperate, RowPhone, RowSignOrRemark})
        m_cells[r]->setHidden(false);
    m_cells[RowName]->setHidden(true);
    setTitle(QStringLiteral("详细资料"));
    const UIImage gray = UIImage::imageNamed(QStringLiteral("setting_btn_gray")).resizableImageWithCapInsets(UIEdgeInsetsMake(8, 8, 8, 8));
    const UIImage grayDown = UIImage::imageNamed(QStringLiteral("setting_btn_gray_down")).resizableImageWithCapInsets(UIEdgeInsetsMake(8, 8, 8, 8));
    for (UIButton* b : {m_btnMessage, m_btnAddFriend, m_btnVideo, m_btnAudio}) {
        b->setBackgroundImage(gray, UIControlStateNormal);
        b->setBackgroundImage(grayDown, UIControlStateHighlighted);
    }
    if (OLBuddyManager* m = buddies()) {
        m->eventBuddysInfoChanged().attachEvent(this, &SettingAcctViewController::buddysInfoChanged);
        m->eventBuddyListUpdate().attachEvent(this, &SettingAcctViewController::buddysListChanged);
        // If the manager returns a record for this id, it replaces the one the page was opened
        // with, and the rest of the setup works on it.
        if (OLBuddyPtr known = m->findOrCreateBuddyExt(buddy(this)->friendId(), true))
            setBuddy(this, known);
    }
    m_picWalllist.clear();
    OLError ignored;
    // Another user's wall arrives through this callback, not through the wall event, which is
    // attached on the own page alone.
    m_picWallManager->asyncGetPicList(buddy(this)->friendId(), OLAsyncCallback(this, &SettingAcctViewController::cbAsyncGetPicList), &ignored);
    // The black list sits at the foot of another user's page.
    auto* footer = new UIView(CGRect(0, 0, tableView()->bounds().width() > 0 ? tableView()->bounds().width() : 320, 70));
    m_btnBlackList = UIButton::buttonWithType(UIButtonTypeCustom);
    m_btnBlackList->setFrame(CGRect(10, 15, footer->frame().width() - 20, 40));
    m_btnBlackList->setTitle(QStringLiteral("加入黑名单"), UIControlStateNormal);
    m_btnBlackList->setTitleColor(OLPalette::destructive(), UIControlStateNormal);
    m_btnBlackList->setBackgroundImage(gray, UIControlStateNormal);
    m_btnBlackList->addTarget(this, &SettingAcctViewController::addToBlackList, UIControlEventTouchUpInside);
    footer->addSubview(m_btnBlackList);
    tableView()->setTableFooterView(footer);
    auto* more = UIButton::buttonWithType(UIButtonTypeCustom);
    more->setFrame(CGRect(0, 0, 40, 30));
    more->setImage(UIImage::imageNamed(QStringLiteral("topbar_btn_moreinfo")), UIControlStateNormal);
    more->addTarget(this, &SettingAcctViewController::rightBarButtonAction, UIControlEventTouchUpInside);
    m_rightItem = new UIBarButtonItem(more);
    // The page owns the item, because adjustBuddyLayout takes it out of the navigation bar for a
    // person who is not a contact and may need it again later.
    m_rightItem->setParent(this);
    // Comes after the item is made, since it is passed on to the navigation bar for a contact.
    adjustBuddyLayout();
    refreshBuddyInfo(buddy(this));
}

// Switches another user's page between contact and stranger. A contact gets the message, video and
// voice buttons, an editable remark and the menu; a stranger gets the add button. It is run again
// on buddy events, as the relation can change while the page is open.
void SettingAcctViewController::adjustBuddyLayout()
{
    const bool contact = isMayFriend();
    for (UIButton* b : {m_btnVideo, m_btnAudio, m_btnMessage})
        b->setHidden(!contact);
    m_btnAddFriend->setHidden(contact);
    m_cells[RowSignOrRemark]->setAccessoryType(contact ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone);
    navigationItem()->setRightBarButtonItem(contact ? m_rightItem : nullptr);
}

// Values other than 1 and 0 read as not set. The own page uses -1 for a gender not given yet.
QString SettingAcctViewController::genderText(int gender)
{
    return gender == 1 ? QStringLiteral("男") : gender == 0 ? QStringLiteral("女") : QStringLiteral("未设置");
}

// Names the area with its direct parent in front, for example "广东 深圳" for a city below a province.
// An area without a parent stands alone, and an unknown code gives an empty text.
QString SettingAcctViewController::getAreaStringBycode(const QString& code)
{
    const OLAreaPtr area = OLAreaHelper::getInstance().areaByCode(code);
    if (!area)
        return QString();
    return area->parent() ? QStringLiteral("%1 %2").arg(area->parent()->name(), area->name()) : area->name();
}

QString SettingAcctViewController::getConstellationString(int sign) { return OLLibUtils::getConstellationString(sign); }

// Fills the header and the rows for both kinds of page. signOrAlias is the signature on the own
// page and the remark on another's, and the caption of that row changes with it.
void SettingAcctViewController::showPerson(const QString& name, const QString& id, const QString& portrait, int gender, int age,
                                           const QString& year, const QString& month, const QString& day, const QString& signOrAlias,
                                           int constellation, const QString& area, const QString& mobile)
{
    // This method runs at every refresh. The property marks that the tap is installed; without it
    // each refresh would add a recognizer, and one tap would open several sheets.
    if (m_ownPage && !m_portraitView->property("tapInstalled").toBool()) {
        m_portraitView->setUserInteractionEnabled(true);
        m_portraitView->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { tapChangeHeadImage(); }));
        m_portraitView->setProperty("tapInstalled", true);
    }
    m_cells[RowSignOrRemark]->textLabel()->setText(m_ownPage ? QStringLiteral("签名") : QStringLiteral("备注"));
    showPortrait(m_portraitView, portrait);
    // An age below 1 counts as unknown and is left out, so the label shows either "name 30岁" or
    // just the name.
    m_lbDispName->setText(age >= 1 ? QStringLiteral("%1 %2岁").arg(name).arg(age) : name);
    const QSize text = QFontMetrics(m_lbDispName->font()).size(Qt::TextSingleLine, m_lbDispName->text());
    // The label is made as wide as its text, up to 320, before the gender picture and the age are
    // placed, because their positions are counted from its right edge.
    m_lbDispName->setFrame(CGRect(m_lbDispName->frame().x(), m_lbDispName->frame().y(), qMin<CGFloat>(text.width() + 2, 320), m_lbDispName->frame().height()));
    const bool overlaps = m_lbDispName->frame().right() > m_lbVelotaId->frame().x();
    m_lbVelotaId->setFrame(CGRect(m_lbVelotaId->frame().x(), overlaps ? 42 : 14, m_lbVelotaId->frame().width(), m_lbVelotaId->frame().height()));
    m_lbVelotaId->setText(id);
    // Sits 10 points after the name. The age goes 13 points into the picture: a name ending at 200
    // puts the picture at 210 and the age at 223.
    m_genderImage->setFrame(CGRect(m_lbDispName->frame().right() + 10, m_genderImage->frame().y(), m_genderImage->frame().width(), m_genderImage->frame().height()));
    m_genderImage->setImage(UIImage::imageNamed(gender == 1 ? QStringLiteral("ico_male") : gender == 0 ? QStringLiteral("ico_female") : QString()));
    m_ageLabel->setFrame(CGRect(m_genderImage->frame().x() + 13, m_ageLabel->frame().y(), m_ageLabel->frame().width(), m_ageLabel->frame().height()));
    if (!year.isEmpty())
        m_ageLabel->setText(QString::number(QDate::currentDate().year() - year.toInt()));
    valueLabel(RowName)->setText(name);
    valueLabel(RowSignOrRemark)->setText(signOrAlias);
    valueLabel(RowGender)->setText(genderText(gender));
    // Without a year the row stays blank. "1990", "05" and "20" give "1990-05-20", and
    // prepareForSegue hands this same text to the birthday editor.
    valueLabel(RowBirthday)->setText(year.isEmpty() ? QString(QLatin1String("")) : QStringLiteral("%1-%2-%3").arg(year, month, day));
    const int sign = OLLibUtils::constellationOfBirthday(month, day, constellation);
    valueLabel(RowConstellation)->setText(getConstellationString(sign));
    m_lbStar->setText(getConstellationString(sign));
    valueLabel(RowCity)->setText(getAreaStringBycode(area));
    valueLabel(RowPhone)->setText(mobile);
    // The value column is laid out by its text.
    for (UITableViewCell* c : m_cells)
        c->setNeedsLayout();
    // The own page reloads its table here. On another user's page the buddy event handlers do it
    // after their refresh.
    if (m_ownPage) {
        // The gender is given once: its editor opens only while it is not given.
        m_cells[RowGender]->setAccessoryType(gender == -1 ? UITableViewCellAccessoryDisclosureIndicator : UITableViewCellAccessoryNone);
        tableView()->reloadData();
    }
}

// Without an account the labels keep what they show.
void SettingAcctViewController::refreshAccount(const OLAccountPtr& a)
{
    if (!a)
        return;
    showPerson(a->name(), a->userId(), a->portrait(), a->gender(), a->age(), a->birthYear(), a->birthMonth(), a->birthDay(),
               a->signature(), a->constellation(), a->areaCode(), a->mobile());
}

void SettingAcctViewController::refreshBuddyInfo(const OLBuddyPtr& b)
{
    if (!b)
        return;
    // The buddy's alias takes the place that the signature has for the own account.
    showPerson(b->name(), b->friendId(), b->portrait(), b->gender(), b->age(), b->birthYear(), b->birthMonth(), b->birthDay(),
               b->alias(), b->constellation(), b->areaCode(), b->mobile());
}

UITableViewCell* SettingAcctViewController::tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    // The cells are fixed objects and not reused ones, so a text written through valueLabel stays
    // until it is replaced. The bound keeps the index inside the array.
    return m_cells[qBound(0, int(indexPath.row()), RowCount - 1)];
}

CGFloat SettingAcctViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const int r = int(indexPath.row());
    // A hidden row stays in the table with height 0, so that row numbers keep matching the Row
    // values. The range is tested first, which protects the array access.
    return r < 0 || r >= RowCount || m_cells[r]->isHidden() ? 0 : kRowHeight;
}

void SettingAcctViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const int r = int(indexPath.row());
    if (r >= 0 && r < RowCount)
        openRow(Row(r));
}

// Does by hand what a storyboard segue would: asks whether the editor may open, creates the scene,
// lets prepareForSegue fill it and pushes it. A failed step ends the method without a message.
void SettingAcctViewController::openRow(Row row)
{
    const QString id = segueOf(row);
    if (id.isEmpty() || !shouldPerformSegueWithIdentifier(id, m_cells[row]))
        return;
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("Setting"));
    // Gender and city are chosen from a list and share a scene, the birthday has its own, and the
    // name and the signature or remark use the text editor.
    const QString scene = row == RowGender || row == RowCity ? QStringLiteral("SetEditMulti")
                        : row == RowBirthday                 ? QStringLiteral("SetEditBirth")
                                                             : QStringLiteral("SetEditText");
    UIViewController* dest = board ? board->instantiateViewControllerWithIdentifier(scene) : nullptr;
    if (!dest || !navigationController())
        return;
    UIStoryboardSegue segue(id, this, dest);
    // Comes before the push, so that the editor already has its key and value when it appears.
    prepareForSegue(&segue, m_cells[row]);
    navigationController()->pushViewController(dest, true);
}

// Decides who may edit what. On the own page everything opens except a gender already given; on
// another's page the listed fields stay closed and the remark opens for a contact.
bool SettingAcctViewController::shouldPerformSegueWithIdentifier(const QString& identifier, QObject*)
{
    // Tested before the general answer for the own page, which would otherwise open the editor for
    // a gender already given.
    if (identifier == QLatin1String("CGender")) {
        // Editable only while not given, on the own page.
        OLAccountManager* m = accounts();
        return m_ownPage && m && m->account() && m->account()->gender() == -1;
    }
    if (m_ownPage)
        return true;
    static const QStringList ownOnly = {"CGift", "CName", "CBirthday", "CConstellation", "CMarital", "CProv",
                                        "CSchool", "CJob", "CCompany", "CTag"};
    if (ownOnly.contains(identifier))
        return false;
    if (identifier == QLatin1String("CSign"))
        return isMayFriend();
    return true;
}

// Hands the editor its data as properties: cType is the key that settingFinished later branches
// on, cValue the starting value and delegate this page. An unknown identifier leaves the
// destination untouched.
void SettingAcctViewController::prepareForSegue(UIStoryboardSegue* segue, QObject*)
{
    UIViewController* dest = segue->destinationViewController();
    const QString id = segue->identifier();
    OLAccountManager* m = accounts();
    const OLAccountPtr own = m ? m->account() : nullptr;
    const OLBuddyPtr other = buddy(this);
    QString key, value;
    if (id == QLatin1String("CName")) {
        key = id, value = valueLabel(RowName)->text();
    } else if (id == QLatin1String("CSign")) {
        // The same row edits two different things, so on another user's page the key changes to
        // the remark.
        key = m_ownPage ? QStringLiteral("CSign") : QStringLiteral("CRemark"), value = valueLabel(RowSignOrRemark)->text();
    } else if (id == QLatin1String("CBirthday")) {
        key = id, value = valueLabel(RowBirthday)->text();
    } else if (id == QLatin1String("CGender")) {
        key = id, value = valueLabel(RowGender)->text();
    } else if (id == QLatin1String("CProv")) {
        // The area goes out as its code and not as the text shown, and settingFinished expects a
        // code back as well.
        key = id, value = m_ownPage ? (own ? own->areaCode() : QString()) : (other ? other->areaCode() : QString());
    } else if (id == QLatin1String("CQRCode")) {
        // This destination takes a person's name, id and portrait in place of the editor's
        // properties, hence the early return.
        dest->setProperty("name", m_ownPage ? (own ? own->name() : QString()) : (other ? displayName(*other) : QString()));
        dest->setProperty("userID", m_ownPage ? (own ? own->userId() : QString()) : (other ? other->friendId() : QString()));
        dest->setProperty("portraitURL", m_ownPage ? (own ? own->portrait() : QString()) : (other ? other->portrait() : QString()));
        return;
    } else {
        return;
    }
    dest->setProperty("cType", key);
    dest->setProperty("cValue", value);
    dest->setProperty("delegate", QVariant::fromValue<QObject*>(this));
}

// Sends one field of the own account. The label has been changed by then, and CBSetting puts the
// stored value back if the change fails.
void SettingAcctViewController::sendItem(int item, const QVariant& value)
{
    OLError error;
    OLAccountManager* m = accounts();
    // A value refused before it is sent comes back as the same failure as a refusal by the service.
    if (!m || !m->asyncModifyAccountDetail(item, value, OLAsyncCallback(this, &SettingAcctViewController::CBSetting), &error))
        CBSetting(OLAsyncResult::failure(error));
}

void SettingAcctViewController::sendBirthday(const QDate& date)
{
    // The account keeps year, month and day as three items: each goes once the one before it was stored.
    if (!date.isValid()) {
        CBSetting(OLAsyncResult::failure(OLMakeError(0, QString(), QStringLiteral("参数无效！"))));
        return;
    }
    sendBirthdayItem(date, OLAccountItemBirthYear);
}

// Sends one part and, from its callback, the next: year, month, day, then 0 for the end. The whole
// date goes along each time, and the item tells which part is meant.
void SettingAcctViewController::sendBirthdayItem(const QDate& date, int item)
{
    OLAccountManager* m = accounts();
    const int next = item == OLAccountItemBirthYear ? OLAccountItemBirthMonth : item == OLAccountItemBirthMonth ? OLAccountItemBirthDay : 0;
    // The answer may come after the page has been closed. The guarded pointer is then null and the
    // chain stops.
    QPointer<SettingAcctViewController> self(this);
    OLAsyncCallback done([self, date, next](const OLAsyncResult& r) {
        if (!self)
            return;
        // CBSetting hears of the first failure or of the last success. If the month fails, the
        // year is already stored and the day is not sent.
        if (!r.successed() || next == 0)
            self->CBSetting(r);
        else
            self->sendBirthdayItem(date, next);
    });
    OLError error;
    if (!m || !m->asyncModifyAccountDetail(item, date, done, &error))
        CBSetting(OLAsyncResult::failure(error));
}

// Takes the value back from an editor under the key given in prepareForSegue. The label and the
// table change at once, and the request follows without the page waiting for it. An unknown key
// does nothing.
void SettingAcctViewController::settingFinished(const QString& key, const QString& value)
{
    if (key == QLatin1String("CName")) {
        valueLabel(RowName)->setText(value);
        tableView()->reloadData();
        sendItem(OLAccountItemRealName, value);
    } else if (key == QLatin1String("CSign") || key == QLatin1String("CRemark")) {
        valueLabel(RowSignOrRemark)->setText(value);
        tableView()->reloadData();
        if (m_ownPage) {
            sendItem(OLAccountItemSign, value);
        } else {
            OLError error;
            OLBuddyManager* m = buddies();
            // The remark belongs to the buddy and not to the account, so it goes to the buddy
            // manager and has its own callback.
            if (!m || !m->asyncModifyBuddyAlias(buddy(this)->friendId(), value,
                                                OLAsyncCallback(this, &SettingAcctViewController::asyncModifyBuddyAliasCallback), &error))
                handleModifyBuddyAliasError(error);
        }
    } else if (key == QLatin1String("CBirthday")) {
        valueLabel(RowBirthday)->setText(value);
        tableView()->reloadData();
        // A text that is no real date, such as "1990-02-30", becomes an invalid date, which
        // sendBirthday reports as a failure.
        sendBirthday(QDate::fromString(value, QStringLiteral("yyyy-MM-dd")));
    } else if (key == QLatin1String("CGender")) {
        valueLabel(RowGender)->setText(value);
        tableView()->reloadData();
        // The editor returns the word shown, and the service item takes a number: "男" becomes 1,
        // any other text 0.
        sendItem(OLAccountItemGender, value == QStringLiteral("男") ? 1 : 0);
    } else if (key == QLatin1String("CProv")) {
        // The value is an area code: the row shows its name, while the code itself is sent.
        valueLabel(RowCity)->setText(getAreaStringBycode(value));
        tableView()->reloadData();
        sendItem(OLAccountItemAreaCode, value);
    }
}

// The common end of account changes. Success needs nothing here, because the label was changed
// beforehand.
void SettingAcctViewController::CBSetting(const OLAsyncResult& result)
{
    if (result.successed())
        return;
    plainAlert(result.error().getDescription());
    // The labels show the stored values again.
    if (OLAccountManager* m = accounts())
        refreshAccount(m->account());
}

void SettingAcctViewController::asyncModifyBuddyAliasCallback(const OLAsyncResult& result)
{
    if (!result.successed())
        handleModifyBuddyAliasError(result.error());
}

// A null error is passed over. That happens when there was no buddy manager to fill it in.
void SettingAcctViewController::handleModifyBuddyAliasError(const OLError& error)
{
    if (!error.isNull())
        plainAlert(error.getDescription());
}

void SettingAcctViewController::onAccountInfoChanged(const OLNotification& n)
{
    if (n.object() && n.object()->successed())
        if (OLAccountManager* m = accounts())
            refreshAccount(m->account());
}

// The event carries a list of changed buddies. The page looks for its own by id, takes over the
// new object and then redraws from it; other people's changes are ignored.
void SettingAcctViewController::buddysInfoChanged(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed() || !buddy(this))
        return;
    for (const OLBuddyPtr& b : n.object()->result().value<QList<OLBuddyPtr>>())
        if (b && b->friendId() == buddy(this)->friendId()) {
            setBuddy(this, b);
            adjustBuddyLayout();
            refreshBuddyInfo(b);
            tableView()->reloadData();
            return;
        }
}

// The shown person may have been added or removed, so the buttons are chosen again before the data
// and the table are refreshed.
void SettingAcctViewController::buddysListChanged(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed())
        return;
    adjustBuddyLayout();
    refreshBuddyInfo(buddy(this));
    tableView()->reloadData();
}

void SettingAcctViewController::onCallStatusChange(const OLNotification& n)
{
    // Of interest only while the picker is open; m_isPickingImg is set when it is presented and
    // cleared on every way out.
    if (!n.object() || !m_isPickingImg)
        return;
    const OLCallInfoPtr call = n.object()->result().value<OLCallInfoPtr>();
    if (!call || call->callStatus() != 1)
        return;
    // Only the picker closes here; the home screen presents the incoming call, as for any other call.
    if (navigationController())
        navigationController()->dismissViewControllerAnimated(false);
    m_isPickingImg = false;
}

// Finds the widest view for sheets and toasts: the key window, else the window of this view, else
// the view itself.
UIView* SettingAcctViewController::windowView()
{
    if (UIWindow* w = UIApplication::sharedApplication()->keyWindow())
        return w;
    return view()->window() ? static_cast<UIView*>(view()->window()) : view();
}

void SettingAcctViewController::backBtnClicked()
{
    ::setInvokeCallback(this, false);
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// Deleting a contact takes two answers: index 0 in the sheet, then index 1, the confirming button,
// in the alert. The page may go away between them, so both handlers work through a guarded
// pointer.
void SettingAcctViewController::rightBarButtonAction()
{
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("返回"), QStringLiteral("删除联系人"));
    sheet->setTag(124);
    QPointer<SettingAcctViewController> self(this);
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [self](NSInteger index) {
        if (!self || index != 0)
            return;
        auto* ask = new UIAlertView(QString(), QStringLiteral("确定删除联系人？"), nullptr, QStringLiteral("取消"), {QStringLiteral("确定")});
        ask->setTag(223);
        QObject::connect(ask, &UIButtonSheetBase::clickedButtonAtIndex, self, [self](NSInteger i) {
            if (self && i == 1)
                self->deleteContact();
        });
        ask->show();
    });
    sheet->showInView(view()->window() ? static_cast<UIView*>(view()->window()) : view());
}

// If the screen just below this one is a chat, the page goes back to it; opening another would
// stack a second chat on the first. The test for an index above 0 makes sure there is a screen
// below.
void SettingAcctViewController::btnMessagePressed()
{
    UINavigationController* nav = navigationController();
    const QList<UIViewController*> stack = nav ? nav->viewControllers() : QList<UIViewController*>();
    const qsizetype at = stack.indexOf(this);
    if (at > 0 && OLIsScreen(stack.at(at - 1), "ChatViewController", QString())) {
        nav->popViewControllerAnimated(true);
        return;
    }
    if (OrvaleFaceAppDelegate* a = app())
        a->makeChatUserId(this, buddy(this)->friendId());
}

void SettingAcctViewController::btnVideoPressed()
{
    // The last argument selects the kind of call: true for video here, false for voice in
    // btnAudioPressed.
    if (OrvaleFaceAppDelegate* a = app())
        a->makeCall(buddy(this)->friendId(), true);
}

void SettingAcctViewController::btnAudioPressed()
{
    if (OrvaleFaceAppDelegate* a = app())
        a->makeCall(buddy(this)->friendId(), false);
}

// The person is added by mobile number, not by id. The waiting sign goes up first, and both the
// callback and handleError take it down again, also when the request does not start.
void SettingAcctViewController::btnAddFriendPressed()
{
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QStringLiteral("添加中..."));
    OLError error;
    OLBuddyManager* m = buddies();
    if (!m || !m->asyncAddBuddy(buddy(this)->mobile(), OLAsyncCallback(this, &SettingAcctViewController::asyncAddBuddyCallback), &error))
        handleError(error);
}

void SettingAcctViewController::asyncAddBuddyCallback(const OLAsyncResult& result)
{
    if (OrvaleFaceAppDelegate* a = app())
        a->hideWaiting(this);
    if (!result.successed()) {
        handleError(result.error());
        return;
    }
    const OLBuddyPtr added = result.result().value<OLBuddyPtr>();
    // The toast is placed on the window because the page itself is left right after it. The name
    // comes from the buddy the service returned, or from the shown one if there is none.
    makeToast(windowView(), QStringLiteral("%1已成为您的联系人").arg(added ? added->name() : buddy(this)->name()), 1.0, QStringLiteral("bottom"));
    if (navigationController())
        navigationController()->popToRootViewControllerAnimated(true);
}

void SettingAcctViewController::handleError(const OLError& error)
{
    if (OrvaleFaceAppDelegate* a = app())
        a->hideWaiting(this);
    (new UIAlertView(QStringLiteral("提示"), error.getDescription(), nullptr, QStringLiteral("确定")))->show();
}

// Wraps the end of a request that shows the waiting sign: it takes the sign down, then runs
// onSuccess or shows the error. If the page is gone nothing runs, which is why the functions
// passed in can use their guarded pointer without a test.
OLAsyncCallback SettingAcctViewController::afterWaiting(std::function<void()> onSuccess)
{
    QPointer<SettingAcctViewController> self(this);
    return OLAsyncCallback([self, onSuccess = std::move(onSuccess)](const OLAsyncResult& r) {
        if (!self)
            return;
        if (OrvaleFaceAppDelegate* a = app())
            a->hideWaiting(self);
        if (r.successed())
            onSuccess();
        else
            plainAlert(r.error().getDescription());
    });
}

// Service contacts are refused before anything is sent. On success the page closes, since its
// person is no longer a contact.
void SettingAcctViewController::deleteContact()
{
    const OLBuddyPtr b = buddy(this);
    if (b->isService()) {
        plainAlert(QStringLiteral("客服无法删除!"));
        return;
    }
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QStringLiteral("删除中..."));
    QPointer<SettingAcctViewController> self(this);
    const OLAsyncCallback done = afterWaiting([self] {
        if (self->navigationController())
            self->navigationController()->popViewControllerAnimated(true);
    });
    OLError error;
    OLBuddyManager* m = buddies();
    // A request that could not start is sent through the same callback, so the waiting sign
    // disappears and the error is shown in this case too.
    if (!m || !m->asyncDeleteBuddy(b->friendId(), done, &error))
        done.invoke(OLAsyncResult::failure(error));
}

// The page stays open after success and only a toast tells of it. As with deletion, a service
// contact is refused beforehand.
void SettingAcctViewController::addToBlackList()
{
    const OLBuddyPtr b = buddy(this);
    if (!b || m_ownPage)
        return;
    if (b->isService()) {
        plainAlert(QStringLiteral("客服无法加入黑名单!"));
        return;
    }
    QPointer<SettingAcctViewController> self(this);
    const OLAsyncCallback done = afterWaiting([self] {
        makeToast(self->windowView(), QStringLiteral("已成功加入到黑名单"), 1.0, QStringLiteral("bottom"));
    });
    if (OrvaleFaceAppDelegate* a = app())
        a->showWaiting(this, QStringLiteral("提交中"));
    OLError error;
    OLBlackListManager* m = OLFactory::GetInstance() ? OLFactory::GetInstance()->blackListManager() : nullptr;
    if (!m || !m->asyncAddBuddy(b, done, &error))
        done.invoke(OLAsyncResult::failure(error));
}

// --- the picture wall

NSInteger SettingAcctViewController::collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger)
{
    const int photos = int(m_picWalllist.size());
    // The own page has one more cell for adding a photo. Three photos give four cells there and
    // three on another's page; at kMaxWallPhotos photos the add tile is gone.
    return m_ownPage ? qMin(photos + 1, kMaxWallPhotos) : qMin(photos, kMaxWallPhotos);
}

UICollectionViewCell* SettingAcctViewController::collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath)
{
    // The cast relies on buildHeader having registered PicWallCell under this identifier.
    auto* cell = static_cast<PicWallCell*>(collectionView->dequeueReusableCellWithReuseIdentifier(QStringLiteral("imgCell"), indexPath));
    const int i = int(indexPath.item());
    // A reused cell may still have the small frame from a delete animation, so it gets its place
    // in the layout back.
    cell->setFrame(collectionView->layoutFrameForItemAtIndexPath(indexPath));
    if (i < m_picWalllist.size()) {
        const OLPicWallPtr& photo = m_picWalllist.at(i);
        cell->setPicWall(photo->url());
        // A photo still uploading has no id to delete it by: no badge until the service has listed it.
        cell->deleteButton()->setHidden(!m_picWallDelete || photo->Id() < 0);
        cell->setWobbling(m_picWallDelete);
        if (i == m_picDeleteIndex) {
            // Marks the deletion as running before the animation starts. For index 2 the value
            // becomes -10002, so filling this cell again does not start a second animation.
            m_picDeleteIndex = kDeleting - i;
            const CGRect f = cell->frame();
            // The cell shrinks within 0.1 s to a tenth of its size about its own centre.
            const CGSize small(f.width() * 0.1, f.height() * 0.1);
            QPointer<SettingAcctViewController> self(this);
            UIView::animateWithDuration(0.1, 0, UIViewAnimationOptionCurveEaseIn,
                                        [cell, f, small] { cell->setFrame(CGRect(f.center() - CGPoint(small.width() / 2, small.height() / 2), small)); },
                                        [self, i](bool) {
                                            // After the grid has finished filling its cells.
                                            if (self)
                                                QMetaObject::invokeMethod(self, [self, i] { if (self) self->finishDeleteAnimation(i); }, Qt::QueuedConnection);
                                        });
        }
    } else {
        // An index past the photos is the add tile, which has no badge and stands still even in
        // delete mode.
        cell->setPicWall(QString());
        cell->deleteButton()->setHidden(true);
        cell->setWobbling(false);
    }
    // The gestures and the delete button read these tags when they are used, so a reused cell acts
    // on its present photo and not on an earlier one.
    cell->PicWallImage()->setTag(i);
    cell->deleteButton()->setTag(i);
    QPointer<SettingAcctViewController> self(this);
    cell->onTap = [self](int index) { if (self) self->tapProfileImage(index); };
    // Long press is the way into delete mode, so leaving it out on another user's page keeps those
    // photos from being deleted there.
    cell->onLongPress = m_ownPage ? std::function<void(int)>([self](int index) { if (self) self->longPressProfileImage(index); }) : nullptr;
    // A reused cell still has the target of its last fill. If it were kept, one press would call
    // deletePhoto several times.
    cell->deleteButton()->removeTarget(nullptr, UIControlEventTouchUpInside);
    cell->deleteButton()->addTarget(this, [self, cell](UIControl*) { if (self) self->deletePhoto(int(cell->deleteButton()->tag())); },
                                    UIControlEventTouchUpInside);
    return cell;
}

// Whichever photo is pressed, the mode changes for the whole grid. The reload then gives the cells
// their wobble and badges or takes them away.
void SettingAcctViewController::longPressProfileImage(int)
{
    m_picWallDelete = !m_picWallDelete;
    m_picWallView->reloadData();
}

void SettingAcctViewController::tapCollectionView()
{
    if (!m_picWallDelete)
        return;
    m_picWallDelete = false;
    m_picWallView->reloadData();
}

// In delete mode a tap on a photo does nothing, and a tap on the add tile ends the mode and offers
// the picture sources. Otherwise a photo opens the viewer at its own page.
void SettingAcctViewController::tapProfileImage(int index)
{
    // The add tile is the cell right after the last photo, so its index equals the number of
    // photos.
    const bool addTile = m_ownPage && index == m_picWalllist.size();
    if (m_picWallDelete) {
        if (addTile) {
            m_picWallDelete = false;
            m_picWallView->reloadData();
            showPicOperations(1);
        }
        return;
    }
    if (addTile) {
        showPicOperations(1);
        return;
    }
    if (index < 0 || index >= m_picWalllist.size() || !navigationController())
        return;
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("PictureWall"));
    UIViewController* viewer = board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("PicWallSBD")) : nullptr;
    if (!viewer)
        return;
    viewer->setProperty("picWallList", QVariant::fromValue(m_picWalllist));
    viewer->setProperty("curPageIndex", index);
    viewer->setProperty("showPageIndex", true);
    navigationController()->pushViewController(viewer, true);
}

// Only marks the photo. The reload fills its cell, which sees the mark and starts the animation,
// and finishDeleteAnimation does the actual removal. Refused are a press during a running
// deletion, an index outside the list and a photo without an id from the service.
void SettingAcctViewController::deletePhoto(int index)
{
    if (m_picDeleteIndex < -100 || index < 0 || index >= m_picWalllist.size() || m_picWalllist.at(index)->Id() < 0)
        return;
    m_picDeleteIndex = index;
    m_picWallView->reloadData();
}

// Runs from the event queue after the animation. The photo leaves the list without waiting for the
// service; if the service refuses, cbdeletePicWall brings the manager's list back.
void SettingAcctViewController::finishDeleteAnimation(int index)
{
    m_picDeleteIndex = index;
    if (index < m_picWalllist.size()) {
        OLError ignored;
        // The id is read before the entry is removed; afterwards the same index would name the
        // next photo.
        m_picWallManager->asyncDeletePicture(QString::number(m_picWalllist.at(index)->Id()),
                                             OLAsyncCallback(this, &SettingAcctViewController::cbdeletePicWall), &ignored);
        m_picWalllist.removeAt(index);
    }
    // Must come before the reload. With the index still set, the photo that has moved up into this
    // place would be animated and deleted as well.
    m_picDeleteIndex = -1;
    m_picWallView->reloadData();
}

// The grid has already dropped the photo, so only a failure needs work: the list is taken again
// from the manager.
void SettingAcctViewController::cbdeletePicWall(const OLAsyncResult& result)
{
    if (result.successed())
        return;
    (new UIAlertView(QStringLiteral("图片删除失败，请检查相关网络设置。"), QString(), nullptr, QStringLiteral("确定")))->show();
    PicWallReload(false);
}

void SettingAcctViewController::onPicWallChanged(const OLNotification& n)
{
    if (!n.object() || !n.object()->successed())
        return;
    // The service's list gives the photos just uploaded their ids (and with them their delete badges).
    if (m_picDeleteIndex == -1)
        m_picWalllist = m_picWallManager->getPicWallList();
    m_picWallView->reloadData();
}

// Receives another user's photos. A failure is only logged, and the wall stays as it is.
void SettingAcctViewController::cbAsyncGetPicList(const OLAsyncResult& result)
{
    if (!result.successed()) {
        OLLog(OLLogLevelInfo, QStringLiteral("cbAsyncGetPicList failed: %1").arg(result.error().getDescription()));
        return;
    }
    m_picWalllist = result.result().value<OLPicWallList>();
    if (!m_picWalllist.isEmpty()) {
        m_picWallView->reloadData();
        tableView()->reloadData();
    }
}

void SettingAcctViewController::tapChangeHeadImage() { showPicOperations(0); }

void SettingAcctViewController::showPicOperations(int mode)
{
    // Kept in a field because the picture comes back much later, in a delegate method that is not
    // told its purpose.
    m_photoPickMode = mode;
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(), {QStringLiteral("拍照"), QStringLiteral("从手机相册选择")});
    sheet->setTag(123);
    connect(sheet, &UIButtonSheetBase::clickedButtonAtIndex, this, [this, sheet](NSInteger index) {
        // By title, whatever the order the sheet lists them in.
        const QString title = sheet->buttonTitleAtIndex(index);
        // The sources become 0 for the camera and 1 for the album. Anything else, such as
        // cancelling, becomes 2, which pickSource ignores.
        pickSource(title == QStringLiteral("拍照") ? 0 : title == QStringLiteral("从手机相册选择") ? 1 : 2);
    });
    sheet->showInView(windowView());
}

void SettingAcctViewController::pickSource(NSInteger buttonIndex)
{
    if (buttonIndex != 0 && buttonIndex != 1)
        return;
    OLBIReportEvent(QStringLiteral("PERSONAL_PAGE"), buttonIndex == 0 ? QStringLiteral("E029") : QStringLiteral("E030"));
    const auto type = buttonIndex == 0 ? OLImagePickerController::SourceTypeCamera : OLImagePickerController::SourceTypePhotoLibrary;
    // Checked before the picker is made. A missing source and a missing navigation controller both
    // end in the same alert.
    if (!OLImagePickerController::isSourceTypeAvailable(type) || !navigationController()) {
        (new UIAlertView(QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"), QString(), nullptr, QStringLiteral("确定")))->show();
        return;
    }
    auto* picker = new OLImagePickerController(type);
    // The front camera is asked for when the picture is to be the portrait, not for the wall.
    picker->setFrontCamera(m_photoPickMode == 0);
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    m_picker = picker;
    navigationController()->presentViewController(picker, true);
    // Lets onCallStatusChange know that there is a picker to close.
    m_isPickingImg = true;
}

// Limits the size of an upload. A picture of 200 by 200 is returned unchanged, and one of 640 by
// 640 is drawn into 320 by 320. One side of 320 or more is enough for the redraw.
UIImage SettingAcctViewController::imageWithImage(const UIImage& image)
{
    const CGSize s = image.size();
    if (s.width() < 320 && s.height() < 320)
        return image;
    QPixmap out(320, 320);
    // A new pixmap has undefined contents, and transparent parts of the picture would let them
    // through; they come out white instead.
    out.fill(Qt::white);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QRect(0, 0, 320, 320), image.pixmap());
    // Painting has to end before the pixmap is copied into the result.
    p.end();
    return UIImage(out);
}

// Writes the reduced picture to a temporary file, since both uploads take a path. The random name
// keeps several uploads from sharing one file. The mode chosen in showPicOperations decides where
// the picture goes, and then the picker is closed.
void SettingAcctViewController::imagePickerControllerDidFinishPickingImage(OLImagePickerController*, const UIImage& image)
{
    // PNG: the upload form declares its picture as PNG, and the service checks that the bytes are what they claim.
    const QString path = QDir::tempPath() + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png");
    UIImage small;
    if (!image.isNull()) {
        small = imageWithImage(image);
        small.pixmap().save(path, "PNG");
    }
    if (m_photoPickMode == 1)
        PhotoPickedPicWall(small, path);
    else
        PhotoPickedModify(small, path);
    if (navigationController())
        navigationController()->dismissViewControllerAnimated(true);
    m_isPickingImg = false;
}

void SettingAcctViewController::imagePickerControllerDidCancel(OLImagePickerController*)
{
    if (navigationController())
        navigationController()->dismissViewControllerAnimated(true);
    m_isPickingImg = false;
}

void SettingAcctViewController::PhotoPickedModify(const UIImage& image, const QString& path)
{
    // Shown at once, before the service has answered.
    m_portraitView->setImage(image);
    // The file was written only to be uploaded: it goes once the service has answered, or at once when the upload
    // does not start.
    OLError ignored;
    OLAccountManager* m = accounts();
    // The callback holds the path alone and not the page, so the file is removed even if the page
    // has been closed by then.
    if (!m || !m->asyncModifyCustomPortrait(path, OLAsyncCallback([path](const OLAsyncResult&) { QFile::remove(path); }), &ignored))
        QFile::remove(path);
}

// Puts a local entry into the list so that the photo is visible during the upload. Its address is
// the file path, which setPicWall reads from disk, and its id of -1 keeps it from being deleted.
void SettingAcctViewController::PhotoPickedPicWall(const UIImage&, const QString& path)
{
    auto local = std::make_shared<OLPicWall>();
    local->setId(-1);
    local->setUrl(path);
    m_picWalllist.append(local);
    m_picWallView->reloadData();
    OLError error;
    // An upload that does not start is treated like one that failed, so the alert appears and the
    // list is taken from the manager again.
    if (!m_picWallManager->asyncUploadPicture(path, OLAsyncCallback(this, &SettingAcctViewController::cbUploadPicWall), &error))
        cbUploadPicWall(OLAsyncResult::failure(error));
}

void SettingAcctViewController::cbUploadPicWall(const OLAsyncResult& result)
{
    if (!result.successed()) {
        (new UIAlertView(QStringLiteral("上传图片失败，请检查相关网络设置。"), QString(), nullptr, QStringLiteral("确定")))->show();
        PicWallReload(false);
        return;
    }
    // The web image cache takes the uploaded photo once, so that the grid shows it from there.
    UIWebImageManager::sharedManager()->loadImageWithURL(QUrl(result.result().toString()), 0, nullptr, [](const UIImage&, const QString&, UIImageCacheType) {});
    OLError ignored;
    // The fetch has no callback of its own. Its answer arrives in onPicWallChanged, where the
    // service's list takes the place of the local entry.
    m_picWallManager->asyncGetPicList(QString(), OLAsyncCallback(), &ignored);
}

// Drops local changes by taking the manager's list. With fetch set it also asks the service again;
// a failure then goes to CBSetting for its alert, and new photos come through the wall event.
void SettingAcctViewController::PicWallReload(bool fetch)
{
    m_picWalllist = m_picWallManager->getPicWallList();
    m_picWallView->reloadData();
    if (fetch) {
        OLError ignored;
        m_picWallManager->asyncGetPicList(QString(), OLAsyncCallback(this, &SettingAcctViewController::CBSetting), &ignored);
    }
}
