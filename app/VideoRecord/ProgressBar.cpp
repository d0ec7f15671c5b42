/*
 * Draws the clips of a recording as coloured segments laid left to right on a track, with a tip
 * image marking the end of the last one. A clip starts with addProgressView, grows through
 * setLastProgressToWidth and can be marked and then taken off the end, so edits touch only the
 * newest segments. The segments sit in the track and the tip in the bar itself; both start at x 0,
 * so one x value fits both. The tip blinks on a timer between startShining and stopShining.
 */
#include "ProgressBar.h"

#include "SBCaptureToolKit.h"
#include "VideoRecordStyle.h"

ProgressBar* ProgressBar::getInstance()
{
    return new ProgressBar(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), VideoRecordStyle::kBarHeight));
}

ProgressBar::ProgressBar(const CGRect& frame) : UIView(frame) { initalize(); }

ProgressBar::~ProgressBar() { stopShining(); }

void ProgressBar::initalize()
{
    setAutoresizingMask(UIViewAutoresizingNone);
    setBackgroundColor(VideoRecordStyle::barBackground());
    const CGFloat w = frame().width();
    m_barView = new UIView(CGRect(0, VideoRecordStyle::kTrackTop, w, VideoRecordStyle::kTrackHeight));
    m_barView->setBackgroundColor(VideoRecordStyle::trackColour());
    addSubview(m_barView);
    auto* mark = new UIView(CGRect(w / 6, 0, 1, VideoRecordStyle::kTrackHeight));
    mark->setBackgroundColor(UIColor::whiteColor());
    m_barView->addSubview(mark);
    m_progressIndicator = new UIImageView(CGRect(0, 0, VideoRecordStyle::kTipWidth, VideoRecordStyle::kTipHeight));
    m_progressIndicator->setCenter(CGPoint(0, frame().height() / 2));
    m_progressIndicator->setImage(UIImage::imageNamed(QStringLiteral("record_progressbar_front")));
    m_progressIndicator->setBackgroundColor(UIColor::clearColor());
    addSubview(m_progressIndicator);
}

UIView* ProgressBar::getProgressView()
{
    auto* segment = new UIView(CGRect(0, 0, 1, VideoRecordStyle::kTrackHeight));
    segment->setBackgroundColor(VideoRecordStyle::segmentColour(StyleNormal));
    segment->setAutoresizesSubviews(true);
    return segment;
}

void ProgressBar::addProgressView()
{
    UIView* segment = getProgressView();
    if (!m_progressViewArray.isEmpty()) {
        UIView* last = m_progressViewArray.last();
        // The frame is read before the last segment is narrowed: one at x 0 and 80 wide shrinks to
        // 79, and the new one starts at 80.
        const CGRect f = last->frame();
        SBCaptureToolKit::setViewToSizeWidth(last, f.width() - 1);
        SBCaptureToolKit::setViewToOriginX(segment, f.x() + f.width());
    }
    m_barView->addSubview(segment);
    m_progressViewArray.append(segment);
}

void ProgressBar::setLastProgressToWidth(CGFloat width)
{
    if (m_progressViewArray.isEmpty())
        return;
    SBCaptureToolKit::setViewToSizeWidth(m_progressViewArray.last(), width);
    refreshIndicatorPosition();
}

void ProgressBar::setLastProgressToStyle(int style)
{
    if (m_progressViewArray.isEmpty() || (style != StyleNormal && style != StyleDelete))
        return;
    m_progressViewArray.last()->setBackgroundColor(VideoRecordStyle::segmentColour(style));
    m_progressIndicator->setHidden(style == StyleDelete);
}

void ProgressBar::deleteLastProgress()
{
    if (m_progressViewArray.isEmpty())
        return;
    UIView* last = m_progressViewArray.takeLast();
    last->removeFromSuperview();
    last->deleteLater();
    // The delete style had hidden the tip; it comes back at the end of the segment before.
    m_progressIndicator->setHidden(false);
    refreshIndicatorPosition();
}

void ProgressBar::refreshIndicatorPosition()
{
    CGFloat x = 0;
    if (!m_progressViewArray.isEmpty()) {
        const CGRect f = m_progressViewArray.last()->frame();
        // Stops the centre so that no more than 2 points of the tip pass the right edge: a tip 20
        // wide on a bar of 320 goes no further than 312.
        x = std::min(f.x() + f.width(), frame().width() - VideoRecordStyle::kTipWidth / 2 + 2);
    }
    m_progressIndicator->setCenter(CGPoint(x, frame().height() / 2));
}

void ProgressBar::startShining()
{
    // A second start would otherwise leave the first timer running with nothing left to stop it.
    stopShining();
    m_shiningTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, this, [this](NSTimer*) { onTimer(); }, true);
}

void ProgressBar::stopShining()
{
    if (m_shiningTimer) {
        m_shiningTimer->invalidate();
        m_shiningTimer = nullptr;
    }
    // The timer may be stopped in mid-blink, while the tip is faded.
    m_progressIndicator->setAlpha(1);
}

void ProgressBar::onTimer()
{
    // Half a second out and half a second in fill the timer's one-second period. The guarded
    // pointer covers a tip deleted during the animation.
    QPointer<UIImageView> tip = m_progressIndicator;
    UIView::animateWithDuration(0.5, [tip] { if (tip) tip->setAlpha(0); }, [tip](bool) {
        UIView::animateWithDuration(0.5, [tip] { if (tip) tip->setAlpha(1); });
    });
}
