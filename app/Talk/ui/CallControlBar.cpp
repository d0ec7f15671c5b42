/*
 * Creates the four picture buttons of the call bar over a shade and spreads them over a given
 * width. The constructor sets pictures and stacking but no frames, so the bar shows properly after
 * layoutButtons has run, and it has to run again when the width changes. Actions and on/off states
 * are left to the owner of the bar.
 */
#include "CallControlBar.h"

#include "Talk/TalkStyle.h"

namespace {

// A bar button of the picture IMAGE, showing SELECTED when pressed or on (none for the hang-up).
UIButton* addBarButton(UIView* bar, const QString& image, const QString& selected)
{
    auto* b = new UIButton;
    b->setObjectName(image); // what names it to a driver from outside, which sees no title
    b->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    // Without a second picture the button keeps its normal one in the other states, and just the
    // background below marks a press.
    if (!selected.isEmpty()) {
        b->setImage(UIImage::imageNamed(selected), UIControlStateSelected);
        b->setImage(UIImage::imageNamed(selected), UIControlStateHighlighted);
    }
    b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("BottomBarBkSelected")), UIControlStateHighlighted);
    b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("BottomBarBkSelected")), UIControlStateSelected);
    bar->addSubview(b);
    return b;
}

} // namespace

CallControlBar::CallControlBar()
{
    // Added before the buttons so that it lies beneath them.
    background = new UIImageView;
    background->setBackgroundColor(TalkStyle::barBackground());
    addSubview(background);
    closeVideo = addBarButton(this, QStringLiteral("CloseVideo"), QStringLiteral("CloseVideoDisable"));
    switchCamera = addBarButton(this, QStringLiteral("SwitchCamera"), QStringLiteral("SwitchCameraDisable"));
    mute = addBarButton(this, QStringLiteral("MuteMic"), QStringLiteral("MuteDisable"));
    hangup = addBarButton(this, QStringLiteral("Hangup"), QString());
}

void CallControlBar::layoutButtons(CGFloat width)
{
    const CGFloat bw = TalkStyle::kCallBarButtonWidth, h = TalkStyle::kCallBarHeight;
    // Four buttons leave three gaps. At width 440 with 80-point buttons, g = (440 - 320) / 3 = 40,
    // so they start at 0, 120, 240 and 360; below 320 the gap turns negative and they overlap.
    const CGFloat g = (width - 4 * bw) / 3;
    background->setFrame(CGRect(0, 0, width, h));
    closeVideo->setFrame(CGRect(0, 0, bw, h));
    switchCamera->setFrame(CGRect(g + bw, 0, bw, h));
    mute->setFrame(CGRect(2 * g + 2 * bw, 0, bw, h));
    hangup->setFrame(CGRect(3 * g + 3 * bw, 0, bw, h));
}
