#pragma once
// VideoCaptureViewController: the composer's clip recorder ("VideoCaptureViewController" of "Video"). A finger held
// on the record button records a segment of SBVideoRecorder until it lifts, up to 12 seconds in all; the progress
// bar grows with it. A clip under 2 seconds is thrown away with the tip "请按住2秒以上"; a longer one is merged
// ("努力处理中") into one square MP4 whose path goes to the opener's block (finishBlock), and the screen pops
// without animation. A merge that fails shows "视频处理失败，请重新录制" and keeps the screen and its segments; so
// does a segment that fails to record (with nothing kept to merge).
//
// Above the preview: back (gives the clip up), the lens flip (enabled with a front camera; on the front camera the
// torch goes out and its button is disabled) and the torch (enabled when the rear camera has one). A touch inside
// the preview focuses there, in the preview's own coordinates, when the camera takes a focus point; the band above
// the preview does not focus. Ticks and delays run on UIClock.
//
// Left of the record button, the delete button (DeleteButton) takes back the last kept segment, which is there
// only after a merge failed: disabled without a kept segment, while a segment records and while a merge runs; a
// first tap asks for the deletion (the button's confirm look, the bar's last piece in the delete colour), a second
// tap deletes the segment, its file and its piece of the bar; a new segment started in between withdraws the
// question.
//
// Files: segments and merged clips live in "videos" of the user's folder; whatever the screen made and did not
// hand over is deleted when it goes, and day-old files are swept at start (SBCaptureToolKit::sweepVideoFolder).
#include "Common/BaseViewController.h"
#include "OLModelRefs.h"
#include "SBVideoRecorder.h"

#include <QStringList>

class AVCamPreviewView;
class DeleteButton;
class ProgressBar;

class VideoCaptureViewController : public BaseUIViewController, public SBVideoRecorderDelegate {
    Q_OBJECT
    Q_PROPERTY(OLTextBlock finishBlock READ callbackVideoCaptureFinished WRITE setCallbackVideoCaptureFinished)
public:
    static inline const QString kShortTip = QStringLiteral("请按住2秒以上");
    static inline const QString kFailed = QStringLiteral("视频处理失败，请重新录制");
    static inline const QString kProcessing = QStringLiteral("努力处理中");
    static constexpr double kMinSeconds = 2.0;

    explicit VideoCaptureViewController(QObject* parent = nullptr);
    ~VideoCaptureViewController() override;

    OLTextBlock callbackVideoCaptureFinished() const { return m_callback; }
    void setCallbackVideoCaptureFinished(const OLTextBlock& block) { m_callback = block; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool prefersStatusBarHidden() const { return true; }

    // Touches of the root view, at LOCATION in its coordinates.
    void touchesBegan(const CGPoint& location);
    void touchesEnded();
    void pressSwitchButton();
    void pressFlashButton();
    void pressBackButton();
    void pressOKButton();
    void pressDeleteButton();
    void dropTheVideo();
    // Takes back the last kept segment, when there is one.
    void deleteLastVideo();
    void showTip(const QString& text);

    SBVideoRecorder* recorder() const { return m_recorder; }
    bool isProcessingData() const { return m_isProcessingData; }
    AVCamPreviewView* preview() const { return m_preview; }
    ProgressBar* progressBar() const { return m_progressBar; }
    UILabel* tipLabel() const { return m_tipLabel; }
    UIButton* recordButton() const { return m_recordButton; }
    UIButton* switchButton() const { return m_switchButton; }
    UIButton* flashButton() const { return m_flashButton; }
    UIButton* backButton() const { return m_backButton; }
    DeleteButton* deleteButton() const { return m_deleteButton; }
    UIImageView* focusRectView() const { return m_focusRectView; }
    UIView* hud() const { return m_hud; }

    // SBVideoRecorderDelegate.
    void videoRecorderDidStartRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString& url) override;
    void videoRecorderDidRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString& url, double duration,
                                                    double total) override;
    void videoRecorderDidFinishRecordingToOutPutFileAtURL(SBVideoRecorder*, const QString& url, double duration,
                                                          double total, const QString& error) override;
    void videoRecorderDidFinishMergingVideosToOutPutFileAtURL(SBVideoRecorder*, const QString& url,
                                                              const QString& error) override;

private:
    UIButton* topButton(CGFloat x, const QString& image, const QString& disabled, const QString& highlighted);
    void buildHud();
    // Disabled without a kept segment, while one records or a merge runs, else offering the deletion.
    void updateDeleteButton();

    OLTextBlock m_callback;
    SBVideoRecorder* m_recorder = nullptr;
    AVCamPreviewView* m_preview = nullptr;
    ProgressBar* m_progressBar = nullptr;
    UILabel* m_tipLabel = nullptr;
    UIButton* m_recordButton = nullptr;
    UIButton* m_switchButton = nullptr;
    UIButton* m_flashButton = nullptr;
    UIButton* m_backButton = nullptr;
    DeleteButton* m_deleteButton = nullptr;
    UIImageView* m_focusRectView = nullptr;
    UIView* m_hud = nullptr;
    QList<quint64> m_focusSteps;
    quint64 m_tipStep = 0;
    bool m_isProcessingData = false;
    bool m_barWasHidden = false;
    QStringList m_ownFiles; // segments and merged clips made here
    QString m_handedOver;
};
