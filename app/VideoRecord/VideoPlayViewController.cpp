/*
 * Builds a square player and takes it through downloading, playing, paused and ended, with m_state
 * deciding whether a pause counts. viewDidLoad resolves the source to a local file: a found file
 * goes straight to startPlaying, otherwise a manager is asked to download it and
 * asyncDownloadVideoCallback starts playback later. While a video plays, updateProgress re-arms
 * itself through UIClock, and m_progressTimer holds the pending tick so that it can be cancelled.
 * The source must be set before the view loads, since viewDidLoad reads it once.
 */
#include "VideoPlayViewController.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLShareManager.h"
#include "OLMoviePlayerView.h"
#include "OrvaleFaceAppDelegate.h"
#include "VideoRecordScreens.h"
#include "VideoRecordStyle.h"

#include <QUrl>

using namespace VideoRecordStyle;

VideoPlayViewController* VideoPlayViewController::controllerFromStoryboard()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->chatStory() : UIStoryboard::storyboardWithName(QStringLiteral("Chat"));
    UIViewController* vc = story ? story->instantiateViewControllerWithIdentifier(QStringLiteral("VideoPlayView")) : nullptr;
    // A scene of another type is deleted and replaced by a plain instance, so the caller gets a
    // player even when the storyboard gives none.
    if (auto* player = qobject_cast<VideoPlayViewController*>(vc))
        return player;
    delete vc;
    return new VideoPlayViewController;
}

VideoPlayViewController::VideoPlayViewController(QObject* parent) : BaseUIViewController(parent) {}

VideoPlayViewController::~VideoPlayViewController()
{
    // Pending ticks capture this and would otherwise run on a destroyed screen.
    UIClock::cancelAll(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

QString VideoPlayViewController::localFile() const
{
    if (m_message) {
        OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
        // The server id wins, and localId serves a message that has no messageTid yet. viewDidLoad
        // picks the download id by the same rule, so the finished file is found here again.
        const QString id = m_message->messageTid().isEmpty() ? m_message->localId() : m_message->messageTid();
        return messages && !id.isEmpty() ? messages->getMessageVideoById(id) : QString();
    }
    if (m_share) {
        OLShareManager* shares = OLFactory::GetInstance()->shareManager();
        return shares ? shares->getShareVideoByUrl(m_share->videoUrl()) : QString();
    }
    return m_tempVFile ? m_tempVFile->fileName() : QString();
}

void VideoPlayViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());
    const CGFloat w = UIScreen::mainScreen()->bounds().width();
    // Both sides come from the screen width, which keeps the area square: a width of 320 with an
    // inset of 10 would give 300 by 300.
    const CGRect area(kPlayerInset, kPlayerInset, w - 2 * kPlayerInset, w - 2 * kPlayerInset);

    const OLVideoReviewViews review = OLBuildVideoReview(
        root, area, (w - kProgressWidth) / 2, this, [this] { pause(); }, [this] { playAgain(); },
        [this] { myMovieFinishedCallback(); });
    m_player = review.player;
    // startPlaying only sets the content URL and never calls play(), so the first playback depends
    // on this flag.
    m_player->setShouldAutoplay(true);
    m_previewImage = review.previewImage;
    m_pauseButton = review.pauseButton;
    m_playButton = review.playButton;
    m_progress = review.progress;
    NSNotificationCenter::defaultCenter()->addObserver(this, &VideoPlayViewController::enterBackground,
                                                       OFNotifyEnterBackground);

    // The first picture: the message's, else the post's first picture, else the record's file.
    const UIImage placeholder;
    if (m_message && !m_message->firstFrame().isEmpty())
        loadImageWithURL(m_previewImage, QUrl(m_message->firstFrame()), placeholder, 0, nullptr, nullptr);
    else if (m_share && !m_share->pictures().isEmpty())
        loadImageWithURL(m_previewImage, QUrl(m_share->pictures().first()), placeholder, 0, nullptr, nullptr);
    else if (m_tempVFile)
        m_previewImage->setImage(UIImage::imageWithContentsOfFile(m_tempVFile->firstFrameFile()));

    const QString path = localFile();
    if (!path.isEmpty()) {
        startPlaying(path);
        return;
    }
    OLAsyncCallback callback(this, &VideoPlayViewController::asyncDownloadVideoCallback);
    if (m_message) {
        const QString id = m_message->messageTid().isEmpty() ? m_message->localId() : m_message->messageTid();
        if (OLMessageManager* messages = OLFactory::GetInstance()->messageManager())
            messages->asyncDownloadMessageVideo(m_message->content(), id, callback);
    } else if (m_share) {
        if (OLShareManager* shares = OLFactory::GetInstance()->shareManager())
            shares->asyncDownloadShareVideo(m_share->videoUrl(), callback);
    }
    m_state = State::Downloading;
    m_previewImage->setHidden(false);
    m_loadPreogress = new OLRadialProgressView(CGRect(0, 0, kRingSize, kRingSize));
    // With a total of 100 the counter reads as a percentage.
    m_loadPreogress->setProgressTotal(100);
    m_loadPreogress->setProgressCounter(0);
    m_loadPreogress->setLabelColour(UIColor::whiteColor());
    m_loadPreogress->setShowsDividers(false);
    m_loadPreogress->setShowsText(false);
    m_loadPreogress->setCenter(m_previewImage->center());
    root->addSubview(m_loadPreogress);
}

void VideoPlayViewController::startPlaying(const QString& path)
{
    m_player->setContentURL(QUrl::fromLocalFile(path));
    m_state = State::Playing;
    m_progress->setHidden(false);
    // One chain of ticks at a time: m_progressTimer remembers a single id, so a second chain could
    // not be cancelled through it.
    UIClock::cancel(m_progressTimer);
    m_progressTimer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { updateProgress(); });
}

void VideoPlayViewController::updateProgress()
{
    const double d = m_player->duration();
    // A duration of 0 shows an empty bar instead of dividing by zero; 3 seconds into a 12 second
    // video gives 0.25.
    m_progress->setProgress(d > 0 ? float(m_player->currentPlaybackTime() / d) : 0.0f);
    m_progressTimer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { updateProgress(); });
}

void VideoPlayViewController::asyncDownloadVideoCallback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        // A failure that carries no error ends without an alert.
        if (!result.error().isNull())
            OLVideoAlert(this, result.error().getDescription());
        return;
    }
    const OLDownloadingVideoResult progress = result.result().value<OLDownloadingVideoResult>();
    // State 1 reports a fraction, cut to whole percent (0.625 becomes 62); state 2 means the
    // download is complete.
    if (progress.state == 1) {
        if (m_loadPreogress)
            m_loadPreogress->setProgressCounter(int(progress.progress * 100));
    } else if (progress.state == 2) {
        if (m_loadPreogress)
            m_loadPreogress->setProgressCounter(100);
        // The path is looked up afresh through the manager, as the result is used only for its
        // state and progress.
        const QString path = localFile();
        if (path.isEmpty())
            return;
        if (m_loadPreogress) {
            m_loadPreogress->removeFromSuperview();
            m_loadPreogress->deleteLater();
            // Cleared because deleteLater frees the ring later, and the null checks above then
            // skip it if another result arrives.
            m_loadPreogress = nullptr;
        }
        m_previewImage->setHidden(true);
        m_playButton->setHidden(true);
        startPlaying(path);
    }
}

// Takes effect only in Playing, so a tap while downloading, paused or ended changes nothing. The
// progress ticks keep running during the pause.
void VideoPlayViewController::pause()
{
    if (!m_player->isPlaying() && m_state != State::Playing)
        return;
    if (m_state != State::Playing)
        return;
    m_player->pause();
    m_state = State::Paused;
    m_playButton->setHidden(false);
}

// Serves both a paused and an ended video. The zero on the bar lasts until the next tick, which
// sets it from the player's real position.
void VideoPlayViewController::playAgain()
{
    m_previewImage->setHidden(true);
    m_playButton->setHidden(true);
    m_progress->setProgress(0);
    m_progress->setHidden(false);
    m_player->play();
    m_state = State::Playing;
    // After a pause the old ticks are still running, so they are cancelled before new ones start.
    UIClock::cancel(m_progressTimer);
    m_progressTimer = UIClock::schedule(this, qint64(kTimerStep * 1000), [this] { updateProgress(); });
}

void VideoPlayViewController::myMovieFinishedCallback()
{
    m_state = State::Ended;
    m_previewImage->setHidden(false);
    m_playButton->setHidden(false);
    m_progress->setHidden(true);
    // updateProgress re-arms itself without looking at the state, so the ticks have to be stopped
    // here.
    UIClock::cancel(m_progressTimer);
}

void VideoPlayViewController::enterBackground(const NSNotification&) { m_player->stop(); }

void VideoPlayViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // viewWillDisappear takes the player out of the view, so a return puts it back, below the
    // first picture so that the picture can still cover it. On the first appearance a player
    // already in place is left alone.
    if (m_player && !m_player->superview())
        view()->insertSubviewBelowSubview(m_player, m_previewImage);
}

void VideoPlayViewController::viewWillDisappear(bool animated)
{
    BaseUIViewController::viewWillDisappear(animated);
    m_player->removeFromSuperview();
    m_player->stop();
}
