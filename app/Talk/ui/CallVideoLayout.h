#pragma once
// Where the call screen's pictures go. The peer's picture fills the screen; the own picture sits at the bottom
// right above the call bar (a 72-point portrait without video, an 80-point-wide video when connected), and it
// slides down and back with the call bar when the controls hide over a running video and return on a touch.
#include "uikit/UIKit.h"

namespace CallVideoLayout {

// The call bar at the foot of BOUNDS.
CGRect callBarFrame(const CGRect& bounds);
// The own portrait, 11 points from the right and above the bar.
CGRect ownPortraitFrame(const CGRect& bounds);
// The own video of a connected call in a screen W × H: its short side 80 points, its long side following the
// camera's aspect VIDEOSIZE (3:4 without a camera picture yet).
CGRect ownVideoFrame(CGFloat w, CGFloat h, CGSize videoSize, bool landscape);
// The peer's portrait group, centred in BOUNDS.
CGRect remotePortraitFrame(const CGRect& bounds);
// How far the bar and the own picture are moved down at PROGRESS (0 to 1) of the controls' hiding (HIDING) or
// their return.
CGFloat slideDown(CGFloat progress, bool hiding);

} // namespace CallVideoLayout

// The peer's portrait in the middle of the screen while no picture of theirs shows, with the tips under it:
// their video loading, or their camera closed.
class RemotePortraitPanel : public UIView {
    Q_OBJECT
public:
    RemotePortraitPanel();

    // Shows the portrait and the tips asked; the panel itself hides when none is.
    void show(bool portrait, bool loadingTip, bool closedTip);

    UIImageView* portrait = nullptr;
    UILabel* loadingTip = nullptr;
    UILabel* closedTip = nullptr;
};
