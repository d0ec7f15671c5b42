/*
 * A round button that fans out into choices for a new video, picture, photo or text and folds up
 * again. m_newStatus is true while folded and decides what a tap on the main button does. Opening
 * widens the view to the left and lays masks around it; a tap on a mask, on the main button or on
 * a choice closes it through cancelNewShare, which restores the recorded frame. A choice reaches
 * the delegate only after that.
 */
#include "Share/ShareButtonView.h"

#include "Share/ShareStyle.h"
#include "Utils/OLAnalytics.h"

namespace {
UIButton* discButton(UIView* parent, const QString& image)
{
    auto* b = new UIButton(CGRectMake(0, 0, ShareButtonView::kSide, ShareButtonView::kSide));
    b->setImage(UIImage::imageNamed(image, CGSizeMake(ShareButtonView::kSide, ShareButtonView::kSide)), UIControlStateNormal);
    parent->addSubview(b);
    return b;
}
} // namespace

ShareButtonView::ShareButtonView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(OLPalette::clear());
    btnNewVideoShare = discButton(this, QStringLiteral("share_new_video"));
    btnNewImageShare = discButton(this, QStringLiteral("share_new_picture"));
    btnTakePhotoShare = discButton(this, QStringLiteral("share_new_capture"));
    btnNewText = discButton(this, QStringLiteral("share_text"));
    // Added last, the main button lies above the choices, which start out at the same place.
    btnNewShare = discButton(this, QStringLiteral("share_new"));
    btnNewShare->addTarget(this, &ShareButtonView::btnNewShareClicked, UIControlEventTouchUpInside);
    btnNewImageShare->addTarget(this, [this](UIControl*) { choose("E1225", &ShareButtonViewDelegate::doNewPicture); },
                                UIControlEventTouchUpInside);
    btnNewVideoShare->addTarget(this, [this](UIControl*) { choose("E1239", &ShareButtonViewDelegate::doNewVideo); },
                                UIControlEventTouchUpInside);
    btnTakePhotoShare->addTarget(this, [this](UIControl*) { choose(nullptr, &ShareButtonViewDelegate::doNewPhoto); },
                                 UIControlEventTouchUpInside);
    btnNewText->addTarget(this, [this](UIControl*) { choose(nullptr, &ShareButtonViewDelegate::doNewText); },
                          UIControlEventTouchUpInside);
    // Only the position of the given frame counts; the size is always one button.
    setFrame(CGRectMake(frame.left(), frame.top(), kSide, kSide));
    initButtons();
}

// The folded look: the plus image back at the view's origin and the choices hidden. The
// constructor and cancelNewShare both rely on it.
void ShareButtonView::initButtons()
{
    btnNewShare->setImage(UIImage::imageNamed(QStringLiteral("share_new"), CGSizeMake(kSide, kSide)), UIControlStateNormal);
    btnNewShare->setFrame(CGRectMake(0, 0, kSide, kSide));
    for (UIButton* b : {btnNewImageShare, btnNewVideoShare, btnTakePhotoShare})
        b->setHidden(true);
    if (!m_showTextButton)
        btnNewText->setHidden(true);
}

void ShareButtonView::btnNewShareClicked()
{
    if (m_newStatus)
        startNewShare();
    else
        cancelNewShare();
}

void ShareButtonView::startNewShare()
{
    OLAnalyticsEvent(QStringLiteral("E1224"));
    m_newStatus = false;
    showMaskView();
    // A zero width means no folded frame has been recorded. The first opening records it, and
    // later openings and closings start from that same frame.
    if (m_orginRect.width() == 0)
        m_orginRect = frame();
    // With photos alone there is one choice, placed directly to the left without animation.
    if (m_photoOnly) {
        const CGFloat w = 50;
        setFrame(CGRectMake(m_orginRect.left() - w, m_orginRect.top(), w + kSide, m_orginRect.height()));
        btnNewShare->setFrame(CGRectMake(w, 0, kSide, kSide));
        btnTakePhotoShare->setFrame(CGRectMake(0, 0, kSide, kSide));
        btnTakePhotoShare->setHidden(false);
        for (UIButton* b : {btnNewImageShare, btnNewVideoShare, btnNewText})
            b->setHidden(true);
        btnNewShare->setImage(UIImage::imageNamed(QStringLiteral("share_new_cancel"), CGSizeMake(kSide, kSide)), UIControlStateNormal);
        return;
    }
    const CGFloat w = m_showTextButton ? 200 : 150;
    // The view grows left by w and the main button moves right by w inside it, so it stays put on
    // the screen: with a recorded left of 300 and w of 200, the view starts at 100 and the button
    // is still at 300. The frame has to cover the choices, because touches outside a view's bounds
    // do not reach its subviews.
    setFrame(CGRectMake(m_orginRect.left() - w, m_orginRect.top(), w + kSide, m_orginRect.height()));
    btnNewShare->setFrame(CGRectMake(w, 0, kSide, kSide));
    // All choices start under the main button, so the animations spread them out from there.
    for (UIButton* b : {btnNewImageShare, btnNewVideoShare, btnTakePhotoShare, btnNewText})
        b->setFrame(CGRectMake(w, 0, kSide, kSide));
    for (UIButton* b : {btnNewImageShare, btnNewVideoShare, btnTakePhotoShare})
        b->setHidden(false);
    // Durations follow the distance, 250 points a second on average. With the text button, video
    // travels 200 in 0.8 s, picture 150 in 0.6, photo 100 in 0.4 and text 50 in 0.2; without it,
    // the first three travel 150, 100 and 50 in 0.6, 0.4 and 0.2.
    const double d = m_showTextButton ? 0.8 : 0.6;
    const struct {
        UIButton* button;
        double duration;
        CGFloat left;
    } moves[] = {{btnNewVideoShare, d, 0}, {btnNewImageShare, d - 0.2, 50}, {btnTakePhotoShare, d - 0.4, 100}};
    for (const auto& m : moves)
        UIView::animateWithDuration(m.duration, [b = m.button, x = m.left] { b->setFrame(CGRectMake(x, 0, kSide, kSide)); });
    btnNewText->setHidden(!m_showTextButton);
    if (m_showTextButton)
        UIView::animateWithDuration(d - 0.6, [b = btnNewText] { b->setFrame(CGRectMake(150, 0, kSide, kSide)); });
    btnNewShare->setImage(UIImage::imageNamed(QStringLiteral("share_new_cancel"), CGSizeMake(kSide, kSide)), UIControlStateNormal);
}

void ShareButtonView::cancelNewShare()
{
    OLAnalyticsEvent(QStringLiteral("E1240"));
    m_newStatus = true;
    // Before any opening there is no recorded frame, and the current one is kept.
    if (m_orginRect.width() > 0)
        setFrame(m_orginRect);
    hideMaskView();
    initButtons();
}

void ShareButtonView::showMaskView()
{
    UIView* parent = superview();
    if (!parent)
        return;
    // Both masks are created on first use and kept for later openings; closing only detaches them.
    if (!m_maskView) {
        m_maskView = new UIView(parent->bounds());
        m_maskView->setBackgroundColor(ShareStyle::shareButtonMask());
        m_maskView->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { cancelNewShare(); }));
    }
    m_maskView->setFrame(parent->bounds());
    // The mask goes right below this view, so it covers the parent's other content while the
    // choices stay tappable.
    parent->insertSubviewBelowSubview(m_maskView, this);
    // The strip at the top of the window needs a mask of its own, since the first one covers only
    // the parent's bounds.
    if (UIWindow* w = window()) {
        if (!m_navigationMaskView) {
            m_navigationMaskView = new UIView(CGRectMake(0, 0, w->bounds().width(), ShareStyle::kShareButtonBarMask));
            m_navigationMaskView->setBackgroundColor(ShareStyle::shareButtonBarMask());
            m_navigationMaskView->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { cancelNewShare(); }));
        }
        w->addSubview(m_navigationMaskView);
    }
}

void ShareButtonView::hideMaskView()
{
    if (m_maskView)
        m_maskView->removeFromSuperview();
    if (m_navigationMaskView)
        m_navigationMaskView->removeFromSuperview();
}

void ShareButtonView::choose(const char* event, void (ShareButtonViewDelegate::*choice)())
{
    if (event)
        OLAnalyticsEvent(QString::fromLatin1(event));
    // The choices fold up and the masks go before the delegate acts, so nothing of the menu
    // remains over what it opens. A null event, as for photo and text, skips only the choice's own
    // analytics event; closing still logs E1240.
    cancelNewShare();
    if (m_delegate)
        (m_delegate->*choice)();
}
