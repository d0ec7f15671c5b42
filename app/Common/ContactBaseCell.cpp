/*
 * Builds and fills the list row of one person. The constructor makes the subviews once, setBuddy
 * rewrites their content whenever the row is given a person, and layoutSubviews places them from
 * the content view's current size. The highlighted digits are one value shared by all rows and
 * read inside setBuddy, so a visible row shows new digits only after its next setBuddy.
 */
#include "ContactBaseCell.h"

#include "Base/OLFactory.h"
#include "Common/OLStyle.h"
#include "Manager/OLConfigManager.h"
#include "OLBuddy+Ext.h"
#include "OrvaleFaceAppDelegate.h"

namespace {
QString& highlightDigits()
{
    static QString digits;
    return digits;
}

// Climbs the superviews to the nearest view that has an owning controller; null while the row
// hangs in no such tree.
UIViewController* owningScreen(const UIView* view)
{
    for (const UIView* v = view; v; v = v->superview())
        if (v->owningController())
            return v->owningController();
    return nullptr;
}
} // namespace

ContactBaseCell::ContactBaseCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    headImageView = new UIImageView;
    headImageView->setContentMode(UIViewContentModeScaleAspectFill);
    // Without the mask the corner radius set in layoutSubviews would not clip the picture to a
    // circle.
    headImageView->layer()->setMasksToBounds(true);
    headImageView->layer()->setBorderWidth(0.5);
    headImageView->layer()->setBorderColor(UIColor::lightGrayColor());
    headImageView->setUserInteractionEnabled(true);
    headImageView->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { headImageTapped(); }));
    onlineImageView = new UIImageView;
    onlineImageView->setHidden(true);
    nameLabel = new UILabel;
    nameLabel->setTextColor(OLCommonStyle::contactName());
    nameLabel->setFont(OLType::font(OLType::kButton));
    phoneLabel = new UILabel;
    phoneLabel->setTextColor(OLPalette::textSecondary());
    phoneLabel->setFont(OLType::font(OLType::kFootnote));
    dialButton = new UIButton;
    for (UIView* v : QList<UIView*>{headImageView, onlineImageView, nameLabel, phoneLabel, dialButton})
        contentView()->addSubview(v);
}

void ContactBaseCell::setMobileHighlightNumbers(const QString& digits) { highlightDigits() = digits; }
QString ContactBaseCell::mobileHighlightNumbers() { return highlightDigits(); }

void ContactBaseCell::setBuddy(const OLBuddyPtr& buddy)
{
    // Stored before the null check, so after a null person a tap on the portrait opens nothing.
    m_buddy = buddy;
    if (!buddy)
        return;
    nameLabel->setText(displayName(*buddy));
    const QString mobile = buddy->mobile();
    phoneLabel->setText(mobile);
    const QString digits = highlightDigits();
    // An empty search text would be found at 0, hence the -1. Only the first occurrence is
    // coloured: digits 123 in 5512355123 give 2, so characters 2 to 4 change colour.
    const qsizetype at = digits.isEmpty() ? -1 : mobile.indexOf(digits);
    if (at >= 0) {
        NSAttributedString text(mobile, {{NSForegroundColorAttributeName, QColor(phoneLabel->textColor())}});
        text.addAttribute(NSForegroundColorAttributeName, QColor(OLPalette::accentWarm()), NSMakeRange(at, digits.size()));
        phoneLabel->setAttributedText(text);
    }
    const UIImage placeholder = UIImage::imageNamed(buddy->gender() == 0 ? QStringLiteral("contacthead_female_default")
                                                                          : QStringLiteral("contacthead_male_default"));
    if (buddy->portrait().isEmpty())
        headImageView->setImage(placeholder);
    else
        loadImageWithURL(headImageView, QUrl(buddy->portrait()), placeholder, 0, nullptr, nullptr);
    // A configuration handed in wins and the registry is then not asked; with neither, the icon
    // stays hidden.
    const OLConfigManager* registry = m_config ? nullptr : OLFactory::GetInstance()->configManager();
    const OLServerConfig* config = m_config ? m_config : registry ? &registry->serverConfig() : nullptr;
    const bool online = config && config->showOnlineStatus();
    onlineImageView->setHidden(!online);
    if (online)
        onlineImageView->setImage(UIImage::imageNamed(buddy->onlineStatus() != 0 ? QStringLiteral("contact_icon_online")
                                                                                 : QStringLiteral("contact_icon_offline")));
}

void ContactBaseCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = contentView()->bounds().height();
    const CGFloat side = 50;
    headImageView->setFrame(CGRect(OLSpacing::kMargin, (h - side) / 2, side, side));
    headImageView->layer()->setCornerRadius(side / 2);
    // The icon's lower right corner meets that of the portrait's square: in a content view 75 high
    // the portrait spans 12.5 to 62.5 and the icon 50.5 to 62.5.
    onlineImageView->setFrame(CGRect(OLSpacing::kMargin + side - 12, (h + side) / 2 - 12, 12, 12));
    const CGFloat x = OLSpacing::kMargin + side + 12;
    // Both texts end 70 before the right edge, 10 short of the dial button, which starts at w -
    // 60.
    nameLabel->setFrame(CGRect(x, h / 2 - 24, w - x - 70, 24));
    phoneLabel->setFrame(CGRect(x, h / 2 + 2, w - x - 70, 20));
    dialButton->setFrame(CGRect(w - 60, (h - 44) / 2, 44, 44));
}

void ContactBaseCell::headImageTapped()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app && m_buddy)
        app->showBuddyInfo(owningScreen(this), m_buddy->friendId());
}
