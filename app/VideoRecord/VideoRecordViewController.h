#pragma once
// VideoRecordViewController: records a video message of 2 to 12 seconds with the camera and the microphone, plays
// it back, and hands the exported MP4 to the screen that opened it (recordFinish, once, on "使用").
//
// Preview → Recording (the countdown and the track grow every 0.1 s on UIClock) → Exporting (stopped by a tap
// after 2 s or by itself at 12 s; the movie is exported to an MP4 of at most 614,400 bytes on a worker thread) →
// Review (first picture, play and pause, "使用"). A tap before 2 s shows "录制视频时长最少2秒" and records on;
// going to the background throws the recording away and returns to Preview; a recording or an export that fails
// shows "视频处理失败，请重新录制" and returns to Preview.
//
// Each export goes to a new file of its own in the user's folder, so a file handed to an opener is never written
// again; exports that were not used, and the recorded movie, are deleted when the screen goes.
//
// An incoming call closes the recorder and brings the call screen up over whatever is then the window's top screen
// (unless a call screen is already up there).
//
// Camera controls: the lens switch (only with a front and a rear camera, and only in the preview), the torch button
// (enabled only when the rear camera is in use and has a torch; the switch to the front camera puts the torch out),
// and a touch in the preview that focuses and exposes at that point and shows the focus rectangle there. The torch
// goes out whenever the recorder stops the camera.
//
// The screen turns with the device in every orientation, except while a recording runs; the camera records in the
// orientation the screen had when the recording started.
#include "Common/BaseViewController.h"
#include "capture/OLCaptureSession.h"
#include "movie/OLMovieExport.h"
#include "uikit/UIInterfaceOrientation.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class AVCamPreviewView;
class NSNotification;
class OLLineProgressView;
class OLMoviePlayerView;
class OLNotification;

class VideoRecordViewController : public BaseUIViewController, public UIAutorotating {
    Q_OBJECT
public:
    enum class State { Preview, Recording, Exporting, Review };
    static inline const QString kPageName = QStringLiteral("P1033视频录制页面");
    static inline const QString kShortTip = QStringLiteral("录制视频时长最少2秒");
    static inline const QString kFailed = QStringLiteral("视频处理失败，请重新录制");

    explicit VideoRecordViewController(QObject* parent = nullptr);
    ~VideoRecordViewController() override;

    void setRecordFinish(std::function<void(const QString&)> finish) { m_recordFinish = std::move(finish); }

Q_SIGNALS:
    // A stopped recording's export ended: OK with the screen in Review, else back in Preview.
    void exportEnded(bool ok);

public:
    // The folder of the exports: the user's folder, or the temporary folder without a user.
    static QString exportFolder();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotate() const override { return !m_lockInterfaceRotation; }
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation orientation, NSTimeInterval duration) override;

    // Actions.
    void toggleMovieRecording();
    void changeCamera();
    void pressFlashButton();
    // A touch at LOCATION of the root view: inside the preview it focuses there.
    void touchesBegan(const CGPoint& location);
    void showFocusRectAtPoint(const CGPoint& point);
    void subjectAreaDidChange();
    void playAgain();
    void pause();
    void onFinish();

    void enterBackground(const NSNotification& notification);
    void onCallStatusChange(const OLNotification& notification);
    void myMovieFinishedCallback();

    State state() const { return m_state; }
    bool isDeviceAuthorized() const { return m_deviceAuthorized; }
    QString filePath() const { return m_filePath; }
    QString filePathMp4() const { return m_filePathMp4; }
    bool mp4Valid() const { return m_mp4Valid; }
    OLMovieExportResult lastExport() const { return m_lastExport; }
    OLCaptureSession* session() const { return m_session.get(); }
    UILabel* titleLabel() const { return m_titleLabel; }
    UIView* progressFg() const { return m_progressFg; }
    UIButton* recordButton() const { return m_recordButton; }
    UIButton* cameraButton() const { return m_cameraButton; }
    UIButton* flashButton() const { return m_flashButton; }
    UIImageView* focusRectView() const { return m_focusRectView; }
    UIButton* playButton() const { return m_playButton; }
    UIButton* pauseButton() const { return m_pauseButton; }
    UIImageView* previewImage() const { return m_previewImage; }
    AVCamPreviewView* previewView() const { return m_previewView; }
    OLMoviePlayerView* player() const { return m_player; }
    OLLineProgressView* progress() const { return m_progress; }
    UILabel* shortTip() const { return m_tip; }

private:
    void buildTrackAndReview();
    void startRecording();
    void timerUpdate();
    void recordingFinished(const QString& path, const QString& error);
    void encodeMp4File(const QString& path);
    void convertFinish(const OLMovieExportResult& result, const QString& target);
    void backToPreview(bool failed);
    void showShortTip();
    void updateCameraControls();
    void stopSession();
    void updateReviewProgress();
    static void presentIncomingCall(const QVariant& call, UIWindow* window);

    std::function<void(const QString&)> m_recordFinish;
    std::unique_ptr<OLCaptureSession> m_session;
    State m_state = State::Preview;
    UILabel* m_titleLabel = nullptr;
    AVCamPreviewView* m_previewView = nullptr;
    UIView* m_progressBg = nullptr;
    UIView* m_progressFg = nullptr;
    UIView* m_progress2s = nullptr;
    OLMoviePlayerView* m_player = nullptr;
    UIImageView* m_previewImage = nullptr;
    UIButton* m_playButton = nullptr;
    UIButton* m_pauseButton = nullptr;
    OLLineProgressView* m_progress = nullptr;
    UIButton* m_recordButton = nullptr;
    UIButton* m_cameraButton = nullptr;
    UIButton* m_flashButton = nullptr;
    UIImageView* m_focusRectView = nullptr;
    QList<quint64> m_focusSteps;
    UILabel* m_tip = nullptr;
    qint64 m_startMs = 0;
    quint64 m_timer = 0;
    quint64 m_reviewTimer = 0;
    bool m_deviceAuthorized = false;
    bool m_lockInterfaceRotation = false;
    bool m_discard = false;
    QString m_filePath;
    QString m_filePathMp4;
    bool m_mp4Valid = false;
    QString m_usedExport;
    QStringList m_exports;
    OLMovieExportResult m_lastExport;
    std::thread m_exporter;
};
