/*
 * Computes the frames of the call bar and the pictures, and implements the panel with the peer's
 * portrait and tips. The frame functions keep no state and work from the bounds passed in, so they
 * have to be asked again after a resize or rotation.
 */
#include "CallVideoLayout.h"

#include "Talk/TalkStyle.h"

namespace CallVideoLayout {

CGRect callBarFrame(const CGRect& b)
{
    return CGRect(0, b.height() - TalkStyle::kCallBarHeight, b.width(), TalkStyle::kCallBarHeight);
}

CGRect ownPortraitFrame(const CGRect& b)
{
    const CGFloat s = TalkStyle::kLocalPortraitSize, inset = TalkStyle::kLocalPortraitInset;
    return CGRect(b.width() - s - inset, b.height() - TalkStyle::kCallBarHeight - inset - s, s, s);
}

CGRect ownVideoFrame(CGFloat w, CGFloat h, CGSize videoSize, bool landscape)
{
    // Without a camera picture (no size yet) the picture is taken as 3:4, never divided by zero.
    const CGFloat s = TalkStyle::kLocalVideoShortSide;
    // Scales the camera's aspect to the fixed side s. A 640 x 480 picture with s = 80 gives d = 80
    // * 640 / 480, about 106.7, used as the width in landscape and as the height in portrait.
    const CGFloat d = videoSize.height() > 0 ? s * videoSize.width() / videoSize.height() : s * 3 / 4;
    const CGFloat inset = TalkStyle::kLocalPortraitInset;
    if (landscape)
        return CGRect(w - d - inset, h - TalkStyle::kCallBarHeight - inset - s, d, s);
    return CGRect(w - s - inset, h - d - TalkStyle::kCallBarHeight - inset, s, d);
}

CGRect remotePortraitFrame(const CGRect& b)
{
    // 50.5 is half of 101, the lower edge of the tips in RemotePortraitPanel (78 + 23), so
    // portrait and tip together are centred vertically. Change both together.
    return CGRect(b.center().x() - TalkStyle::kPortraitGroupWidth / 2, b.center().y() - 50.5,
                  TalkStyle::kPortraitGroupWidth, TalkStyle::kPortraitGroupHeight);
}

CGFloat slideDown(CGFloat progress, bool hiding)
{
    // Hiding runs from 0 to the bar's height and returning runs back: at progress 0.25 the offset
    // is a quarter of the height when hiding and three quarters when returning.
    return hiding ? TalkStyle::kCallBarHeight * progress : TalkStyle::kCallBarHeight - TalkStyle::kCallBarHeight * progress;
}

} // namespace CallVideoLayout

RemotePortraitPanel::RemotePortraitPanel()
{
    portrait = new UIImageView(CGRect(124, 0, 72, 72));
    addSubview(portrait);
    loadingTip = TalkStyle::makeLabel(this, TalkStyle::infoFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    loadingTip->setFrame(CGRect(0, 78, 320, 23));
    loadingTip->setText(QStringLiteral("正在加载对方视频..."));
    closedTip = TalkStyle::makeLabel(this, TalkStyle::infoFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    closedTip->setText(QStringLiteral("对方已关闭摄像头"));
    // Both tips share one place, so a caller should ask show() for one of them at a time.
    closedTip->setFrame(loadingTip->frame());
}

void RemotePortraitPanel::show(bool portraitShown, bool loading, bool closed)
{
    setHidden(!(portraitShown || loading || closed));
    portrait->setHidden(!portraitShown);
    loadingTip->setHidden(!loading);
    closedTip->setHidden(!closed);
}
