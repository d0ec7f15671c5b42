#pragma once
// The movie views of the recorder and the player: a view that plays a movie file (the multimedia layer's player,
// Qt Multimedia loaded with the first view; its pictures drawn aspect fit so that they stay inside the screen
// layer's views and its screenshots), a thin
// progress line, and the radial download ring (a ring filled by a counter out of a total).
#include "uikit/UIKit.h"

#include <QImage>
#include <QUrl>

#include <functional>
#include <memory>

class OLMediaPlayback;

class OLMoviePlayerView : public UIView {
    Q_OBJECT
public:
    explicit OLMoviePlayerView(const CGRect& frame = CGRectZero);
    ~OLMoviePlayerView() override;

    // The movie to play; with autoplay it starts as soon as it is loaded.
    void setContentURL(const QUrl& url);
    QUrl contentURL() const { return m_url; }
    void setShouldAutoplay(bool autoplay) { m_autoplay = autoplay; }
    // Plays from where it paused, or from the start after the end.
    void play();
    void pause();
    void stop();
    bool isPlaying() const;
    double currentPlaybackTime() const; // seconds
    double duration() const;            // seconds, 0 while unknown
    // The picture on show (first picture before playing), for tests.
    QImage picture() const { return m_picture; }
    void setPicture(const QImage& picture);
    void drawRect(const CGRect& rect) override;

signals:
    // The movie played to its end.
    void playbackDidFinish();

private:
    // Null without the multimedia layer's module: the view then stays dark and plays nothing.
    std::unique_ptr<OLMediaPlayback> m_player;
    QUrl m_url;
    bool m_autoplay = false;
    bool m_ended = false;
    QImage m_picture;
};

class OLLineProgressView : public UIView {
    Q_OBJECT
public:
    explicit OLLineProgressView(const CGRect& frame = CGRectZero);
    float progress() const { return m_progress; }
    void setProgress(float progress);
    void drawRect(const CGRect& rect) override;

private:
    float m_progress = 0;
};

// The review area both screens build over AREA of ROOT: the player, the first picture over it (hidden), a pause
// button over the whole area, the play button with its picture in the middle (hidden) and the progress line
// (hidden) 18 points below the area at PROGRESS_X. The buttons call PAUSE and PLAY with TARGET as guard; the
// player's end of playback calls FINISHED.
struct OLVideoReviewViews {
    OLMoviePlayerView* player = nullptr;
    UIImageView* previewImage = nullptr;
    UIButton* pauseButton = nullptr;
    UIButton* playButton = nullptr;
    OLLineProgressView* progress = nullptr;
};
OLVideoReviewViews OLBuildVideoReview(UIView* root, const CGRect& area, CGFloat progressX, QObject* target,
                                      const std::function<void()>& pause, const std::function<void()>& play,
                                      const std::function<void()>& finished);

class OLRadialProgressView : public UIView {
    Q_OBJECT
public:
    explicit OLRadialProgressView(const CGRect& frame = CGRectZero);
    int progressTotal() const { return m_total; }
    void setProgressTotal(int total);
    int progressCounter() const { return m_counter; }
    void setProgressCounter(int counter);
    void setLabelColour(const UIColor& colour) { m_labelColour = colour; }
    void setShowsDividers(bool shows) { m_dividers = shows; }
    void setShowsText(bool shows) { m_text = shows; }
    void drawRect(const CGRect& rect) override;

private:
    int m_total = 100;
    int m_counter = 0;
    UIColor m_labelColour = UIColor::whiteColor();
    bool m_dividers = false;
    bool m_text = false;
};
