/*
 * Draws the head of an account page and offers two helpers for building such pages. The view
 * creates its labels and pictures once, and showPerson fills in the name, signature and gender and
 * lays them out again, because their places depend on the text. The portrait is loaded separately
 * through OLShowBuddyPortrait, and the id text is set by the owner on its label.
 */
#include "BuddyHeaderView.h"

#include "Common/UIImageView+Indicator.h"
#include "Contact/ContactStyle.h"

#include <algorithm>

using namespace ContactStyle;

void OLShowBuddyPortrait(UIImageView* view, const QString& address, const UIImage& placeholder)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        setImageWithURL(view, url, placeholder, UIActivityIndicatorViewStyleGray);
    else
        view->setImage(placeholder);
}

// Returns one cell per caption in the same order, empty captions included, so callers can index
// the result by their own row numbers.
QList<UITableViewCell*> OLMakeBuddyRows(UITableView* table, const QStringList& captions)
{
    // The hidden view gives the cells a parent inside the table before the table displays them.
    auto* parking = new UIView(CGRectZero);
    parking->setHidden(true);
    table->addSubview(parking);
    QList<UITableViewCell*> rows;
    for (const QString& caption : captions) {
        auto* c = new UITableViewCell(UITableViewCellStyleValue1, QStringLiteral("row%1").arg(rows.size()));
        parking->addSubview(c);
        c->textLabel()->setText(caption);
        c->textLabel()->setFont(accountRowFont());
        c->detailTextLabel()->setFont(accountRowFont());
        c->detailTextLabel()->setTextColor(accountDetailColor());
        rows.append(c);
    }
    return rows;
}

BuddyHeaderView::BuddyHeaderView(const CGRect& frame) : UIView(frame)
{
    const CGFloat top = (kAccountHeaderHeight - kAccountPortraitSide) / 2;
    m_portrait = new UIImageView(CGRect(kMargin, top, kAccountPortraitSide, kAccountPortraitSide));
    m_portrait->setClipsToBounds(true);
    // Half the side as radius makes the square a circle; clipping to bounds is needed for the
    // picture to follow it.
    m_portrait->layer()->setCornerRadius(kAccountPortraitSide / 2);
    m_portrait->layer()->setBorderWidth(0.5);
    m_portrait->layer()->setBorderColor(accountPortraitBorder());
    // Image views ignore touches by default, and the owner attaches a tap recognizer to this one.
    m_portrait->setUserInteractionEnabled(true);
    m_name = new UILabel(CGRect(kAccountNameLeft, kAccountNameTopAlone, 100, kAccountNameHeight));
    m_name->setFont(accountNameFont());
    m_name->setTextColor(nameColor());
    m_gender = new UIImageView(CGRect(0, kAccountGenderTopAlone, kAccountGenderSide, kAccountGenderSide));
    m_id = new UILabel(CGRect(kAccountNameLeft, kAccountNameTopAlone + kAccountNameHeight + 2, 200, kAccountIdHeight));
    m_id->setFont(accountIdFont());
    m_id->setTextColor(accountDetailColor());
    m_sign = new UILabel(CGRect(kAccountNameLeft, kAccountNameTop + kAccountNameHeight + 2, 230, kAccountSignHeight));
    m_sign->setFont(accountDetailFont());
    m_sign->setTextColor(accountDetailColor());
    for (UIView* v : std::initializer_list<UIView*>{m_portrait, m_name, m_gender, m_id, m_sign})
        addSubview(v);
}

void BuddyHeaderView::showPerson(const QString& name, const QString& sign, const UIImage& gender)
{
    m_name->setText(name);
    // The frame fits the text up to the maximum, so the gender icon sits right behind a short name
    // and a long one cannot push it off.
    const CGFloat width = std::min(m_name->sizeThatFits(CGSize(kAccountNameMaxWidth, kAccountNameHeight)).width(), kAccountNameMaxWidth);
    m_gender->setImage(gender);
    m_sign->setText(sign);
    m_sign->setHidden(sign.isEmpty());
    CGFloat nameTop = kAccountNameTopAlone, genderTop = kAccountGenderTopAlone;
    if (!sign.isEmpty()) {
        // A signature at or over the length limit moves name and icon up. The length counts UTF-16
        // units, so an emoji may count as two.
        const CGFloat lift = sign.size() >= kAccountLongSignLength ? kAccountLongSignLift : 0;
        nameTop = kAccountNameTop - lift;
        genderTop = kAccountGenderTop - lift;
    }
    m_name->setFrame(CGRect(kAccountNameLeft, nameTop, width, kAccountNameHeight));
    m_gender->setFrame(CGRect(kAccountNameLeft + width + kAccountGenderGap, genderTop, kAccountGenderSide, kAccountGenderSide));
    // The signature, then the id, under the name.
    const CGFloat right = std::max<CGFloat>(bounds().width() - kMargin, kAccountNameLeft + 100);
    // Running top edge: the signature, if there is one, takes its height plus 2 and pushes the id
    // down; without it the id sits directly under the name.
    CGFloat y = nameTop + kAccountNameHeight + 2;
    if (!sign.isEmpty()) {
        m_sign->setFrame(CGRect(kAccountNameLeft, y, right - kAccountNameLeft, kAccountSignHeight));
        y += kAccountSignHeight + 2;
    }
    m_id->setFrame(CGRect(kAccountNameLeft, y, right - kAccountNameLeft, kAccountIdHeight));
}
