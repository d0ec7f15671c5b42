#pragma once
// VideoPlayerViewController: one movie (a file or a web address) in a square under a back button, on a dark
// screen. Playback starts only when the play button over the picture is pressed; the button hides while the movie
// plays and fades back when this screen's own movie reaches its end.
#include "Common/BaseViewController.h"

#include <QMetaObject>
#include <QUrl>

class OLMoviePlayerView;

class VideoPlayerViewController : public BaseUIViewController {
    Q_OBJECT
public:
    explicit VideoPlayerViewController(const QUrl& videoFileURL = QUrl(), QObject* parent = nullptr);
    ~VideoPlayerViewController() override;

    QUrl videoFileURL() const { return m_videoFileURL; }
    // Where a share's video at ADDRESS plays from: the phone when it was downloaded before, else the address.
    static QUrl urlOfShareVideo(const QString& address);

    void viewDidLoad() override;
    // The root lays its pieces out again on every change of its size.
    void loadView() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const { return true; }

    void pressPlayButton();
    void pressBackButton();
    // The end of a movie: only the end of this screen's own player brings the play button back.
    void avPlayerItemDidPlayToEnd(const OLMoviePlayerView* item);

    UIButton* backButton() const { return m_backButton; }
    UIButton* playButton() const { return m_playButton; }
    // Null without an address.
    OLMoviePlayerView* player() const { return m_player; }

private:
    QUrl m_videoFileURL;
    UIButton* m_backButton = nullptr;
    OLMoviePlayerView* m_player = nullptr;
    UIButton* m_playButton = nullptr;
    QMetaObject::Connection m_endObserver;
};
