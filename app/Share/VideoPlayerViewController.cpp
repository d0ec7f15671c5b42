/*
 * Shows one movie whose address is fixed at construction. viewDidLoad builds the views once and
 * makes the player only for a usable address; otherwise m_player stays null, and the code that
 * uses it tests for that first. pressPlayButton hides the play button through its alpha, and the
 * player's end signal leads to avPlayerItemDidPlayToEnd, which fades it back. That signal is
 * connected from viewDidAppear to viewDidDisappear, so an end is heard only while the screen is
 * up.
 */
#include "Share/VideoPlayerViewController.h"

#include "Base/OLFactory.h"
#include "Manager/OLShareManager.h"
#include "Share/ShareStyle.h"
#include "uikit/UILayoutView.h"
#include "VideoRecord/OLMoviePlayerView.h"

VideoPlayerViewController::VideoPlayerViewController(const QUrl& videoFileURL, QObject* parent)
    : BaseUIViewController(parent), m_videoFileURL(videoFileURL)
{
}

// A missing share manager and an empty local path are treated alike: ADDRESS itself becomes the
// URL. If ADDRESS is empty too, the result is an empty QUrl, for which viewDidLoad makes no
// player.
QUrl VideoPlayerViewController::urlOfShareVideo(const QString& address)
{
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    const QString local = shares ? shares->getShareVideoByUrl(address) : QString();
    return local.isEmpty() ? QUrl(address) : QUrl::fromLocalFile(local);
}

// Disconnecting a handle that was never connected, or was already dropped by viewDidDisappear,
// does nothing.
VideoPlayerViewController::~VideoPlayerViewController() { QObject::disconnect(m_endObserver); }

// The root calls back into this controller for its layout; a pass that comes before viewDidLoad
// has made the player returns at once.
void VideoPlayerViewController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void VideoPlayerViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(ShareStyle::moviePlayerBackground());
    const CGFloat side = ShareStyle::kMoviePlayerBackSide;
    m_backButton = new UIButton(CGRectMake(0, 0, side, side));
    m_backButton->setObjectName(QStringLiteral("moviePlayerBack"));
    m_backButton->setImage(UIImage::imageNamed(QStringLiteral("vedio_nav_btn_back_nor")), UIControlStateNormal);
    m_backButton->setImage(UIImage::imageNamed(QStringLiteral("vedio_nav_btn_back_pre")), UIControlStateHighlighted);
    m_backButton->addTarget(this, &VideoPlayerViewController::pressBackButton, UIControlEventTouchUpInside);
    root->addSubview(m_backButton);

    // Both tests guard the player: without an address the screen still gets its back button and
    // can be left.
    if (m_videoFileURL.isValid() && !m_videoFileURL.isEmpty()) {
        m_player = new OLMoviePlayerView;
        m_player->setBackgroundColor(ShareStyle::moviePlayerBackground());
        m_player->setContentURL(m_videoFileURL);
        root->addSubview(m_player);
    }
    m_playButton = new UIButton;
    m_playButton->setObjectName(QStringLiteral("moviePlayerPlay"));
    m_playButton->setImage(UIImage::imageNamed(QStringLiteral("video_icon")), UIControlStateNormal);
    m_playButton->addTarget(this, &VideoPlayerViewController::pressPlayButton, UIControlEventTouchUpInside);
    // Added after the player so that it lies over the picture and takes the presses there.
    root->addSubview(m_playButton);
    // Places the player and the play button at once, as neither was given a frame when it was
    // made.
    viewWillLayoutSubviews();
}

// The movie fills the square of the screen's width under the back button; the play button covers it (it has no
// place without a movie).
void VideoPlayerViewController::viewWillLayoutSubviews()
{
    if (!m_player)
        return;
    // The width alone sets the square: a root 320 wide gives a 320 by 320 picture whose top edge
    // is kMoviePlayerBackSide.
    const CGFloat a = view()->bounds().width();
    m_player->setFrame(CGRectMake(0, ShareStyle::kMoviePlayerBackSide, a, a));
    m_playButton->setFrame(m_player->frame());
}

void VideoPlayerViewController::viewDidAppear(bool animated)
{
    BaseUIViewController::viewDidAppear(animated);
    // Drops the connection of an earlier appearance first, so one end of the movie runs the
    // handler once.
    QObject::disconnect(m_endObserver);
    if (m_player)
        m_endObserver = connect(m_player, &OLMoviePlayerView::playbackDidFinish, this,
                                [this] { avPlayerItemDidPlayToEnd(m_player); });
}

// The screen draws its own back button over the dark screen: the navigation bar hides while it shows.
void VideoPlayerViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    if (UINavigationController* nav = navigationController())
        nav->setNavigationBarHidden(true, false);
}

void VideoPlayerViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    if (UINavigationController* nav = navigationController())
        nav->setNavigationBarHidden(false, false);
}

void VideoPlayerViewController::viewDidDisappear(bool animated)
{
    BaseUIViewController::viewDidDisappear(animated);
    QObject::disconnect(m_endObserver);
    if (m_player)
        m_player->pause();
}

void VideoPlayerViewController::pressPlayButton()
{
    if (!m_player)
        return;
    // From the beginning each time: stopping puts the movie back at its start.
    m_player->stop();
    m_player->play();
    m_playButton->setAlpha(0);
}

void VideoPlayerViewController::avPlayerItemDidPlayToEnd(const OLMoviePlayerView* item)
{
    // The null test comes first because without a movie m_player is null as well, and a null ITEM
    // would otherwise count as a match.
    if (!item || item != m_player)
        return;
    UIView::animateWithDuration(ShareStyle::kMoviePlayButtonFadeSeconds, [this] { m_playButton->setAlpha(1); });
}

void VideoPlayerViewController::pressBackButton()
{
    // A pushed screen is popped and a presented one dismissed; with neither a navigation
    // controller nor a presenter the press does nothing.
    if (UINavigationController* nav = navigationController())
        nav->popViewControllerAnimated(true);
    else if (presentingViewController())
        dismissViewControllerAnimated(true);
}
