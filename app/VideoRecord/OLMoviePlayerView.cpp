/*
 * Plays a movie inside a view, draws recording or playback progress as a line or a ring, and
 * assembles the layered review of a video. The playback object hands pictures to setPicture, which
 * keeps the latest one and asks for a repaint; drawRect then paints it. The end of playback is
 * remembered in m_ended, which makes the next play() start over. The progress views limit their
 * values in the setters, and the drawing code relies on that.
 */
#include "OLMoviePlayerView.h"

#include "VideoRecordStyle.h"

#include "multimedia/OLMultimedia.h"

#include <QPainter>

OLMoviePlayerView::OLMoviePlayerView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(UIColor::blackColor());
    OLMediaPlayback::Host host;
    host.pictures = true;
    // Sound only where there is a device to play it on (a machine without one plays the pictures alone).
    host.soundNeedsDevice = true;
    host.picture = [this](const QImage& picture) { setPicture(picture); };
    // m_autoplay is read when loading completes, so a change made before then still counts.
    host.loaded = [this] {
        if (m_autoplay)
            m_player->play();
    };
    host.ended = [this] {
        // Set before the signal, so that a slot calling play() directly starts again from the
        // beginning.
        m_ended = true;
        emit playbackDidFinish();
    };
    m_player = ol::makePlayback(host);
}

OLMoviePlayerView::~OLMoviePlayerView()
{
    if (m_player)
        m_player->stop();
    // The callbacks capture this, so playback is stopped and let go while the members they use
    // still exist.
    m_player.reset();
}

void OLMoviePlayerView::setContentURL(const QUrl& url)
{
    m_url = url;
    // A new source has not ended, so play() must not rewind it on account of the previous one.
    m_ended = false;
    if (m_player)
        m_player->setSource(url);
}

void OLMoviePlayerView::play()
{
    if (!m_player)
        return;
    // After the natural end, playback has to go back to 0 first. After pause() the flag is unset
    // and play() carries on from the current position.
    if (m_ended) {
        m_ended = false;
        m_player->setPosition(0);
    }
    m_player->play();
}

void OLMoviePlayerView::pause()
{
    if (m_player)
        m_player->pause();
}

void OLMoviePlayerView::stop()
{
    if (m_player)
        m_player->stop();
}

bool OLMoviePlayerView::isPlaying() const { return m_player && m_player->isPlaying(); }
// The player counts in milliseconds; callers get seconds, so 1500 becomes 1.5.
double OLMoviePlayerView::currentPlaybackTime() const { return m_player ? double(m_player->position()) / 1000.0 : 0; }
double OLMoviePlayerView::duration() const { return m_player ? double(m_player->duration()) / 1000.0 : 0; }

void OLMoviePlayerView::setPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void OLMoviePlayerView::drawRect(const CGRect& rect)
{
    UIView::drawRect(rect);
    // Until a picture arrives, the black background is all that shows.
    if (m_picture.isNull())
        return;
    QPainter painter(this);
    const QSizeF area = size();
    // Fits the whole picture and centres it: 1280 x 720 in a 320 x 320 view becomes 320 x 180,
    // with 70 points free above and below.
    const QSizeF fit = QSizeF(m_picture.size()).scaled(area, Qt::KeepAspectRatio);
    painter.drawImage(QRectF((area.width() - fit.width()) / 2, (area.height() - fit.height()) / 2, fit.width(),
                             fit.height()),
                      m_picture);
}

OLLineProgressView::OLLineProgressView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(VideoRecordStyle::lineProgressBackground());
}

void OLLineProgressView::setProgress(float progress)
{
    m_progress = std::clamp(progress, 0.0f, 1.0f);
    update();
}

void OLLineProgressView::drawRect(const CGRect& rect)
{
    UIView::drawRect(rect);
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width() * double(m_progress), height()), VideoRecordStyle::recordTrackColour());
}

OLRadialProgressView::OLRadialProgressView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(UIColor::clearColor());
}

void OLRadialProgressView::setProgressTotal(int total)
{
    // At least 1, because drawRect divides by the total.
    m_total = std::max(1, total);
    update();
}

void OLRadialProgressView::setProgressCounter(int counter)
{
    // Limited by the total of this moment, so the total has to be set before the counter.
    m_counter = std::clamp(counter, 0, m_total);
    update();
}

void OLRadialProgressView::drawRect(const CGRect& rect)
{
    UIView::drawRect(rect);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    // The 6-point pen reaches 3 points outside the ring's path, as do the dividers, so the inset
    // of 5 keeps the ring from being clipped at the view's edge.
    const QRectF ring((width() - side) / 2 + 5, (height() - side) / 2 + 5, side - 10, side - 10);
    painter.setPen(QPen(VideoRecordStyle::ringTrackColour(), 6));
    painter.drawEllipse(ring);
    painter.setPen(QPen(VideoRecordStyle::recordTrackColour(), 6, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise when positive. The minus sign
    // makes the arc run clockwise from 90 * 16, the top: counter 15 of 60 gives -1440, a quarter
    // turn.
    const int span = -int(360.0 * 16 * m_counter / m_total);
    painter.drawArc(ring, 90 * 16, span);
    if (m_dividers) {
        painter.setPen(QPen(VideoRecordStyle::ringDividerColour(), 1));
        // Above 60 steps no dividers are drawn. With a total of 4 they stand at 0, 90, 180 and 270
        // degrees.
        for (int i = 0; i < m_total && m_total <= 60; ++i) {
            painter.save();
            painter.translate(ring.center());
            painter.rotate(360.0 * i / m_total);
            painter.drawLine(QPointF(0, -ring.height() / 2 - 3), QPointF(0, -ring.height() / 2 + 3));
            painter.restore();
        }
    }
    if (m_text) {
        painter.setPen(m_labelColour);
        // Integer division rounds down, so 1 of 3 shows 33% and 100% appears only at the full
        // count.
        painter.drawText(ring, Qt::AlignCenter, QStringLiteral("%1%").arg(m_counter * 100 / m_total));
    }
}

// Stacks the review from back to front: player, preview picture, pause button, play button. The
// order matters, because the two buttons cover the same area: while the play button is shown it
// takes the touches, and once hidden they reach the pause button. The caller switches the hidden
// views as playback changes.
OLVideoReviewViews OLBuildVideoReview(UIView* root, const CGRect& area, CGFloat progressX, QObject* target,
                                      const std::function<void()>& pause, const std::function<void()>& play,
                                      const std::function<void()>& finished)
{
    OLVideoReviewViews v;
    v.player = new OLMoviePlayerView(area);
    // The review fills the area and follows it when its view is resized; the progress line stays below it.
    const unsigned fill = UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight;
    v.player->setAutoresizingMask(fill);
    root->addSubview(v.player);
    // With target as the context object, the connection ends when target is destroyed.
    QObject::connect(v.player, &OLMoviePlayerView::playbackDidFinish, target, finished);
    v.previewImage = new UIImageView(area);
    v.previewImage->setContentMode(UIViewContentModeScaleAspectFit);
    v.previewImage->setHidden(true);
    v.previewImage->setAutoresizingMask(fill);
    root->addSubview(v.previewImage);
    v.pauseButton = UIButton::buttonWithType(UIButtonTypeCustom);
    v.pauseButton->setFrame(area);
    v.pauseButton->setAutoresizingMask(fill);
    // The callback is captured by copy, since the parameter is a reference that may not outlive
    // this call.
    v.pauseButton->addTarget(target, [pause](UIControl*) { pause(); }, UIControlEventTouchUpInside);
    root->addSubview(v.pauseButton);
    v.playButton = UIButton::buttonWithType(UIButtonTypeCustom);
    v.playButton->setFrame(area);
    v.playButton->setAutoresizingMask(fill);
    // The layer's button draws its 64-point picture in the middle of the area by itself.
    v.playButton->setImage(UIImage::imageNamed(QStringLiteral("video_play")), UIControlStateNormal);
    v.playButton->setHidden(true);
    v.playButton->addTarget(target, [play](UIControl*) { play(); }, UIControlEventTouchUpInside);
    root->addSubview(v.playButton);
    v.progress = new OLLineProgressView(CGRect(progressX, area.bottom() + VideoRecordStyle::kProgressGap,
                                               VideoRecordStyle::kProgressWidth, VideoRecordStyle::kProgressHeight));
    v.progress->setHidden(true);
    // The flexible top margin keeps the line's distance from the bottom edge, while the flexible
    // sides let it move horizontally without changing its width.
    v.progress->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin |
                                    UIViewAutoresizingFlexibleRightMargin);
    root->addSubview(v.progress);
    return v;
}
