/*
 * Builds the talk time badge at fixed positions and maps the engine's network indication to an
 * icon. The owner writes the time text itself and passes indications to showNetworkIndication.
 */
#include "TalkTimeBadge.h"

#include "Talk/TalkStyle.h"

TalkTimeBadge::TalkTimeBadge()
{
    shade = new UIImageView(CGRect(0, 0, 73, 24));
    shade->setBackgroundColor(TalkStyle::talkTimeShade());
    // Half the height of 24, which makes the ends round.
    shade->layer()->setCornerRadius(12);
    addSubview(shade);
    time = TalkStyle::makeLabel(this, TalkStyle::timeFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    time->setFrame(CGRect(2, 0, 49, 24));
    network = new UIImageView(CGRect(52, 3, 18, 18));
    // Starts with the good icon, shown until an indication arrives.
    network->setImage(UIImage::imageNamed(networkImageName(0)));
    addSubview(network);
}

QString TalkTimeBadge::networkImageName(int indication)
{
    switch (indication) {
    case 1:
        return QStringLiteral("NetworkBad");
    case 2:
    case 3:
        return QStringLiteral("NetworkWorse");
    default:
        return QStringLiteral("NetworkGood");
    }
}

void TalkTimeBadge::showNetworkIndication(int indication) { network->setImage(UIImage::imageNamed(networkImageName(indication))); }
