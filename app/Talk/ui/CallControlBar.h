#pragma once
// The call bar along the foot of the call screen: the own video off, the camera switch, the microphone mute and
// the hang-up, four 80-point buttons spread across a dark bar. The screen wires the buttons and places the bar.
#include "uikit/UIKit.h"

class CallControlBar : public UIView {
    Q_OBJECT
public:
    CallControlBar();

    // Spreads the buttons across WIDTH: the first at the left edge, the last at the right.
    void layoutButtons(CGFloat width);

    UIImageView* background = nullptr;
    UIButton* closeVideo = nullptr;
    UIButton* switchCamera = nullptr;
    UIButton* mute = nullptr;
    UIButton* hangup = nullptr;
};
