#pragma once
// VideoPlayViewController: plays one short video in a square on a black screen: a chat video message, the video
// of a feed post, or a freshly recorded video (a CVideoFile). A video not on the phone yet is downloaded first by
// the message or share manager, with a ring over its first picture, and then played.
//
// Only ids and addresses reach the managers: the message's file name comes from its id inside the message
// manager's video folder (an id that cannot name a file is replaced by its MD5 there), the share video's from the
// MD5 of its address.
#include "Common/BaseViewController.h"
#include "CVideoFile.h"
#include "Manager/Model/OLMessage.h"

class NSNotification;
class OLAsyncResult;
class OLLineProgressView;
class OLMoviePlayerView;
class OLRadialProgressView;

class VideoPlayViewController : public BaseUIViewController {
    Q_OBJECT
public:
    enum class State { Downloading, Playing, Paused, Ended };

    // A new player from the chat storyboard.
    static VideoPlayViewController* controllerFromStoryboard();
    explicit VideoPlayViewController(QObject* parent = nullptr);
    ~VideoPlayViewController() override;

    // Exactly one source, set before the view loads (message first, then share, then the local record).
    void setMessage(const OLMessagePtr& message) { m_message = message; }
    void setShare(const OLSharePtr& share) { m_share = share; }
    void setTempVFile(const CVideoFilePtr& file) { m_tempVFile = file; }
    OLMessagePtr message() const { return m_message; }
    OLSharePtr share() const { return m_share; }
    CVideoFilePtr tempVFile() const { return m_tempVFile; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void playAgain();
    void pause();
    void asyncDownloadVideoCallback(const OLAsyncResult& result);
    void myMovieFinishedCallback();
    void enterBackground(const NSNotification& notification);

    // The local file of the source, empty when it is not on the phone.
    QString localFile() const;
    State state() const { return m_state; }
    OLMoviePlayerView* player() const { return m_player; }
    UIImageView* previewImage() const { return m_previewImage; }
    UIButton* playButton() const { return m_playButton; }
    UIButton* pauseButton() const { return m_pauseButton; }
    OLLineProgressView* progress() const { return m_progress; }
    OLRadialProgressView* loadProgress() const { return m_loadPreogress; }

private:
    void startPlaying(const QString& path);
    void updateProgress();

    OLMessagePtr m_message;
    OLSharePtr m_share;
    CVideoFilePtr m_tempVFile;
    State m_state = State::Downloading;
    OLMoviePlayerView* m_player = nullptr;
    UIImageView* m_previewImage = nullptr;
    UIButton* m_playButton = nullptr;
    UIButton* m_pauseButton = nullptr;
    OLLineProgressView* m_progress = nullptr;
    OLRadialProgressView* m_loadPreogress = nullptr;
    quint64 m_progressTimer = 0;
};
