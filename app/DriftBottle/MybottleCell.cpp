/*
 * Turns a bottle into the place, text, date and portrait that a row shows. setBottle runs the
 * static helpers and writes their results into the labels of the base row; as the helpers use no
 * row state, the card can share them. The row also keeps the bottle, because a later tap on the
 * portrait needs its friend id.
 */
#include "MybottleCell.h"

#include "Base/OLLog.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBottleContent.h"

#include <QDateTime>
#include <QUrl>

MybottleCell::MybottleCell(const QString& reuseIdentifier) : BottleRowCell(reuseIdentifier)
{
    // The tap can arrive because BottleRowCell switches on user interaction for the portrait.
    headImageView()->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { headImageTapped(); }));
}

QString MybottleCell::placeText(const OLBottle& bottle)
{
    return QStringLiteral("%1 %2").arg(bottle.province(), bottle.city());
}

QString MybottleCell::contentText(const OLBottle& bottle)
{
    const OLBottleContent::Reading r = OLBottleContent::read(bottle.content());
    // A refused reading still carries text to show; the refusal is just logged with its reason.
    if (r.verdict == OLBottleContent::Verdict::Refused)
        OLLog(OLLogLevelInfo, QStringLiteral("bottle %1 shown as its text: %2").arg(bottle.bottleId(), r.reason));
    return r.text;
}

QString MybottleCell::dateText(qint64 createtime)
{
    // Integer division drops the milliseconds: 1999 becomes second 1.
    return QDateTime::fromSecsSinceEpoch(createtime / 1000).toString(QStringLiteral("yyyy-MM-dd"));
}

QString MybottleCell::placeholderPortrait(const OLBottle& bottle)
{
    return bottle.gender() != 0 ? QStringLiteral("contacthead_male_default") : QStringLiteral("contacthead_female_default");
}

void MybottleCell::showPortrait(UIImageView* view, const OLBottle& bottle)
{
    const UIImage placeholder = UIImage::imageNamed(placeholderPortrait(bottle));
    if (bottle.portraitUrl().isEmpty())
        view->setImage(placeholder);
    else
        setImageWithURL(view, QUrl(bottle.portraitUrl()), placeholder, UIActivityIndicatorViewStyleGray);
}

void MybottleCell::setBottle(const OLBottlePtr& bottle)
{
    // Stored before the null check, so a row given no bottle forgets the previous one and its
    // portrait tap does nothing.
    m_bottle = bottle;
    if (!bottle)
        return;
    cityLabel()->setText(placeText(*bottle));
    contentLabel()->setText(contentText(*bottle));
    showPortrait(headImageView(), *bottle);
    timeLable()->setText(dateText(bottle->createtime()));
}

void MybottleCell::headImageTapped()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIViewController* screen = ::viewController(this);
    if (app && screen && m_bottle)
        app->showBuddyInfo(screen, m_bottle->friendId());
}
