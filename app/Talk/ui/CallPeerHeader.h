#pragma once
// The band along the top of the call screen while a call is dialled or rings: the peer's round portrait, their
// name and the state line ("正在拨号...", "邀请您进行视频通话..."), over a dark shade. 90 points high.
#include "uikit/UIKit.h"

class CallPeerHeader : public UIView {
    Q_OBJECT
public:
    static constexpr CGFloat kHeight = 90;

    // A band of WIDTH at TOP.
    CallPeerHeader(CGFloat top, CGFloat width);

    UIImageView* shade = nullptr;
    UIImageView* portrait = nullptr;
    UILabel* name = nullptr;
    UILabel* state = nullptr;
};
