/*
 * Lists address-book contacts and opens a text message asking the chosen one for votes. The screen
 * requests the contacts when its view loads, keeps them in reading order, by number and sorted,
 * and fills its last section from the sorted list. A row holds its own contact, starts the
 * composer from the screen that contains it and, as the composer's delegate, closes it and reports
 * the result. The first two sections do not depend on the address book, and the WeChat row hands
 * over to the application delegate.
 */
#include "BabyShowActivityInviteViewController.h"

#include "Common/OLBuddy+Ext.h"
#include "Common/UIView+Sizes.h"
#include "Contact/ContactInvite.h"
#include "Contact/RelativesAddressBook.h"
#include "MyBabyStyle.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLServerConfig.h"
#include "uikit/UIWebImage.h"

using namespace MyBabyStyle;

// ---- a contact's row

BabyShowActivityInviteCell::BabyShowActivityInviteCell()
    : UITableViewCell(UITableViewCellStyleDefault, kIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    m_portrait = new UIImageView(CGRect(0, 0, kInvitePortrait, kInvitePortrait));
    m_portrait->layer()->setCornerRadius(kInvitePortrait / 2);
    m_portrait->setClipsToBounds(true);
    m_portrait->layer()->setBorderColor(portraitBorder());
    m_portrait->layer()->setBorderWidth(OLSpacing::kHairline);
    // Image views ignore touches by default, so the recognizer added below would get no taps
    // without this.
    m_portrait->setUserInteractionEnabled(true);
    // A tap on the portrait does nothing: the contact may have no account to show.
    m_portrait->addGestureRecognizer(new UITapGestureRecognizer(this, [](UIGestureRecognizer*) {}));
    contentView()->addSubview(m_portrait);
    m_name = new UILabel(CGRectZero);
    m_name->setFont(inviteNameFont());
    m_name->setTextColor(inviteName());
    contentView()->addSubview(m_name);
    m_invite = new UILabel(CGRectZero);
    m_invite->setFont(buttonFont());
    m_invite->setTextColor(rankingColor());
    // Shares the button's frame in layoutSubviews, so just one of the two may be visible at a
    // time.
    m_invite->setHidden(true);
    contentView()->addSubview(m_invite);
    m_button = new UIButton(CGRectZero);
    m_button->titleLabel()->setFont(buttonFont());
    m_button->setTitleColor(voteTitle(), UIControlStateNormal);
    m_button->setBackgroundColor(voteBackground());
    m_button->layer()->setCornerRadius(kShareCorner);
    m_button->addTarget(this, &BabyShowActivityInviteCell::btnInviteClicked, UIControlEventTouchUpInside);
    contentView()->addSubview(m_button);
}

QString BabyShowActivityInviteCell::messageBody()
{
    // Without a session configuration the message still goes out, ending right after "下载地址:" with
    // no address.
    const OLServerConfig* config = OLServerConfig::ofSession();
    return QStringLiteral("我参加了托维玛秀萌宝大赛，快来帮我投票，你也有机会获得钻戒大奖~ 下载地址:%1")
        .arg(config ? config->getInvitationSMSUrl() : QString());
}

void BabyShowActivityInviteCell::setBuddy(const OLBuddyPtr& buddy)
{
    // Stored before the null check, so a null contact also clears the old one and btnInviteClicked
    // then does nothing, while the views keep what they showed.
    m_buddy = buddy;
    if (!buddy)
        return;
    // Gender 0 gets the female picture and any other value the male one.
    const UIImage placeholder = UIImage::imageNamed(buddy->gender() == 0 ? QStringLiteral("contacthead_female_default")
                                                                         : QStringLiteral("contacthead_male_default"));
    // Only a portrait that starts with "http" is loaded; an empty or local value gets the
    // placeholder at once, which also replaces the picture left from the row's previous contact.
    if (buddy->portrait().startsWith(QLatin1String("http")))
        loadImageWithURL(m_portrait, QUrl(buddy->portrait()), placeholder, 0, {}, {});
    else
        m_portrait->setImage(placeholder);
    m_name->setText(displayName(*buddy));
    // Resets both views of the shared place, because a reused row may come from another contact.
    m_invite->setHidden(true);
    m_button->setHidden(false);
    m_button->setTitle(QStringLiteral("拉票"), UIControlStateNormal);
}

void BabyShowActivityInviteCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat m = OLSpacing::kMargin;
    m_portrait->setFrame(CGRect(m, (b.height() - kInvitePortrait) / 2, kInvitePortrait, kInvitePortrait));
    m_button->setFrame(CGRect(b.width() - m - kInviteButtonWidth, (b.height() - kInviteButtonHeight) / 2, kInviteButtonWidth, kInviteButtonHeight));
    m_invite->setFrame(m_button->frame());
    const CGFloat x = m_portrait->frame().right() + OLSpacing::kSmall;
    // The name takes what lies between portrait and button, less a small gap on either side, and
    // never gets a negative width in a narrow row.
    m_name->setFrame(CGRect(x, 0, qMax<CGFloat>(0, m_button->frame().x() - OLSpacing::kSmall - x), b.height()));
}

void BabyShowActivityInviteCell::alertWithTitle(const QString& title, const QString& message)
{
    auto* alert = new UIAlertView(title, message, nullptr, QStringLiteral("确定"));
    alert->show();
}

void BabyShowActivityInviteCell::btnInviteClicked()
{
    if (!m_buddy)
        return;
    // Asked before the composer is created, so a device that cannot send texts gets an explanation
    // instead of a composer.
    if (!MFMessageComposeViewController::canSendText()) {
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("设备没有短信功能"));
        return;
    }
    // The number is read at the moment of the tap, so a reused row writes to the contact it shows
    // now. The row passes itself along as the one that receives the composer's result.
    ContactInvite::presentSMS(viewController(this), m_buddy->mobile(), messageBody(), this);
}

void BabyShowActivityInviteCell::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                                 MessageComposeResult result)
{
    // The composer leaves from whoever presented it (the owning screen's presenter).
    if (controller)
        controller->dismissViewControllerAnimated(true);
    // Sent and failed each get an alert; any other result, such as a cancelled message, closes the
    // composer without a word.
    if (result == MessageComposeResultSent)
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("发送成功"));
    else if (result == MessageComposeResultFailed)
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("发送失败"));
}

// ---- the screen

BabyShowActivityInviteViewController::BabyShowActivityInviteViewController(): UITableViewController(UITableViewStyleGrouped)
{
    setTitle(QStringLiteral("拉票"));
}

void BabyShowActivityInviteViewController::viewDidLoad()
{
    UITableViewController::viewDidLoad();
    navigationItem()->setRightBarButtonItem(
        new UIBarButtonItem(QStringLiteral("活动详情"), UIBarButtonItemStylePlain, this, [this](UIBarButtonItem*) { btnViewBonusClicked(); }));
    // Comes last, as the table may be reloaded from the answer; until then the contacts section
    // has no rows.
    loadAddressBook();
}

void BabyShowActivityInviteViewController::loadAddressBook()
{
    // Asked without waiting: the answer may come later and on another thread; the cards are read only when granted.
    RelativesAddressBook::open(this, [this](const QList<ABPerson>& people) {
        const RelativesAddressBook::Entries entries = RelativesAddressBook::read(people, RelativesAddressBook::Reading::Named);
        m_records = entries.records;
        // The hash is filled by insertion, so numbers from an earlier load have to go first,
        // whereas m_records is replaced as a whole.
        m_byMobile.clear();
        for (const OLBuddyPtr& b : m_records)
            m_byMobile.insert(b->mobile(), b); // a later card with the same number takes the entry; both are listed
        // Sorting works on a copy of the list, so m_records keeps the order of the address book.
        // Both lists point to the same contacts.
        m_sorted = m_records;
        RelativesAddressBook::sortByDisplayName(m_sorted);
        tableView()->reloadData();
    }, [] {});
}

void BabyShowActivityInviteViewController::btnViewBonusClicked()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showBabaAcitvityViewController(this);
}

NSInteger BabyShowActivityInviteViewController::tableViewNumberOfRowsInSection(UITableView*, NSInteger section)
{
    switch (section) {
    case kIntroSection:
    case kWeixinSection: return 1;
    // Counts the sorted list, the same one that the rows are taken from; the two must stay
    // together.
    case kContactsSection: return m_sorted.size();
    default: return 0;
    }
}

UITableViewCell* BabyShowActivityInviteViewController::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // Each kind of row has its own reuse identifier, and a new cell is made when none is waiting
    // for reuse.
    if (indexPath.section() == kIntroSection) {
        auto* intro = qobject_cast<BabyShowActivityIntroCell*>(tableView->dequeueReusableCellWithIdentifier(BabyShowActivityIntroCell::kIdentifier));
        return intro ? intro : new BabyShowActivityIntroCell;
    }
    if (indexPath.section() == kWeixinSection) {
        UITableViewCell* cell = tableView->dequeueReusableCellWithIdentifier(QStringLiteral("weixinCell"));
        // The WeChat row's content never changes, so it is set up once on creation and a reused
        // cell is returned as it is.
        if (!cell) {
            cell = new UITableViewCell(UITableViewCellStyleDefault, QStringLiteral("weixinCell"));
            cell->imageView()->setImage(UIImage::imageNamed(QStringLiteral("babyshow_icon_weixin")));
            cell->textLabel()->setText(QStringLiteral("邀请微信好友投票"));
            cell->textLabel()->setFont(inviteNameFont());
            cell->textLabel()->setTextColor(inviteName());
            cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        }
        return cell;
    }
    auto* cell = qobject_cast<BabyShowActivityInviteCell*>(tableView->dequeueReusableCellWithIdentifier(BabyShowActivityInviteCell::kIdentifier));
    if (!cell)
        cell = new BabyShowActivityInviteCell;
    // For a row past the end, value() gives a null contact instead of failing, and setBuddy
    // accepts null.
    cell->setBuddy(m_sorted.value(int(indexPath.row())));
    return cell;
}

QString BabyShowActivityInviteViewController::tableViewTitleForHeaderInSection(UITableView*, NSInteger section)
{
    // Has the same words as the header drawn in tableViewViewForHeaderInSection, so a change of
    // wording belongs in both places.
    return section == kContactsSection ? QStringLiteral("去拉手机通讯录亲友") : QString();
}

CGFloat BabyShowActivityInviteViewController::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    return indexPath.section() == kIntroSection ? kIntroRowHeight : kInviteRowHeight;
}

CGFloat BabyShowActivityInviteViewController::tableViewHeightForHeaderInSection(UITableView*, NSInteger section)
{
    // Must match the height of the header view built below, which places its bottom line by the
    // same constant.
    return section == kContactsSection ? kInviteRowHeight : 0;
}

CGFloat BabyShowActivityInviteViewController::tableViewHeightForFooterInSection(UITableView*, NSInteger section)
{
    // The gaps between sections are made from footers, since the first two sections have no header
    // height; the contacts section ends without one.
    return section == kIntroSection || section == kWeixinSection ? kInviteSectionGap : 0;
}

UIView* BabyShowActivityInviteViewController::tableViewViewForHeaderInSection(UITableView* tableView, NSInteger section)
{
    if (section != kContactsSection)
        return nullptr;
    const CGFloat w = tableView->bounds().width();
    auto* header = new UIImageView(CGRect(0, 0, w, kInviteRowHeight));
    header->setBackgroundColor(OLPalette::background());
    header->addSubview(new UIImageView(UIImage::imageNamed(QStringLiteral("babyshare_icon_addressbook"))));
    // The icon was added just before this, so it is the last subview; adding another view in
    // between would move that one instead.
    header->subviews().last()->setFrame(CGRect(kHeaderIconX, kHeaderIconY, kHeaderIcon, kHeaderIcon));
    auto* text = new UILabel(CGRectZero);
    text->setText(QStringLiteral("去拉手机通讯录亲友"));
    text->setTextColor(headerText());
    text->setFont(headerFont());
    text->setBackgroundColor(OLPalette::clear());
    // Sizes the label to its text first, because the next line keeps that width and height and
    // changes just the position.
    text->sizeToFit();
    text->setFrame(CGRect(kHeaderTextLeft, kHeaderTextTop, text->frame().width(), text->frame().height()));
    header->addSubview(text);
    auto* line = new UIView(CGRect(0, kInviteRowHeight - 1, w, 1));
    line->setBackgroundColor(headerLine());
    header->addSubview(line);
    return header;
}

void BabyShowActivityInviteViewController::tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Contacts are invited by the button in their row, so a tap elsewhere on such a row merely
    // clears the selection.
    if (indexPath.section() != kWeixinSection)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->doCanvass(this);
}
