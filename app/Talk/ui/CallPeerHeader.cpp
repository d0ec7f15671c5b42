/*
 * Lays out the header band once, in its constructor: shade first so that it lies under the
 * portrait and the two labels. The owner fills in picture and texts.
 */
#include "CallPeerHeader.h"

#include "Talk/TalkStyle.h"

CallPeerHeader::CallPeerHeader(CGFloat top, CGFloat width) : UIView(CGRect(0, top, width, kHeight))
{
    shade = new UIImageView(CGRect(0, 0, width, kHeight));
    shade->setBackgroundColor(TalkStyle::topInfoShade());
    addSubview(shade);
    portrait = new UIImageView(CGRect(15, 10, 70, 70));
    addSubview(portrait);
    name = TalkStyle::makeLabel(this, TalkStyle::nameFont(), TalkStyle::infoText(), NSTextAlignmentLeft);
    // Starts right of the portrait and leaves 15 points at the right: width 320 gives a label from
    // 100 to 305.
    name->setFrame(CGRect(100, 14, width - 115, 28));
    state = TalkStyle::makeLabel(this, TalkStyle::infoFont(), TalkStyle::infoSecondary(), NSTextAlignmentLeft);
    state->setFrame(CGRect(100, 48, width - 115, 22));
}
