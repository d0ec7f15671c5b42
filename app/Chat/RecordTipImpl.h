#pragma once
// Hold-to-talk: while the talk button is held, RecordTipImpl records the microphone into an AMR file, shows the
// recording overlay (RecordTipViewController: level meter, the last ten seconds counted down), throws away a
// recording shorter than a second ("说话时间太短" for a second) and hands a finished file with its length (1 to 60
// seconds) to its owner, the chat screen, which sends it.
#include "Media/AMRRecorder.h"
#include "uikit/UIKit.h"

#include <QPointer>
#include <functional>
#include <memory>

class OLNotification;

// What a recording asks of the chat screen that owns it.
class RecordTipDelegate {
public:
    virtual ~RecordTipDelegate() = default;
    virtual void onDisableInput() = 0;
    virtual void onEnableInput() = 0;
    virtual void stopAllPlay() = 0;
    virtual void sendVoiceMessageWithFileName(const QString& path, int seconds) = 0;
};

class RecordTipViewController : public UIViewController {
    Q_OBJECT
public:
    void showEnterTip();
    void showExitTip();
    void showShortTimeTip();
    void showTimingTip(int secondsLeft);
    void showTimingControls(bool show);
    void showRecordBackgroundControls();
    void hideAllRecordControls();
    void updateLevelMeter(float level);
    // How many level marks show.
    int visibleLevelCount() const;

    UILabel* lblTip = nullptr;
    UILabel* lblTime = nullptr;
    UIImageView* imgMic = nullptr;
    QList<UIImageView*> imgViewBkList;
    QList<UIImageView*> imgViewLevelList;

protected:
    void viewDidLoad() override;
};

class RecordTipImpl : public QObject {
    Q_OBJECT
public:
    // Makes the recorder of one recording (the application's microphone; tests feed their own input).
    using RecorderFactory = std::function<std::unique_ptr<AMRRecorder>()>;
    static void setRecorderFactory(RecorderFactory factory);
    // A recorder from the factory; null when none is set.
    static std::unique_ptr<AMRRecorder> makeRecorder();

    RecordTipImpl(UIView* parentView, QObject* parent = nullptr);
    ~RecordTipImpl() override;

    void setDelegate(RecordTipDelegate* d) { m_delegate.set(d); }
    RecordTipViewController* tipVC() const { return m_tipVC; }
    bool isRecording() const { return m_recorder != nullptr; }
    const QString& currentAMRFileName() const { return m_fileName; }

    void startRecord();
    void stopAndSendRecord();
    void cancelRecord();
    void showEnterTip();
    void showExitTip();

private:
    void showRecordTip(bool show);
    void hideRecordTip();
    void stopTimers();
    void onLengthTick();
    void onCallStatusChange(const OLNotification& notification);

    QPointer<UIView> m_parentView;
    UIWeak<RecordTipDelegate> m_delegate;
    RecordTipViewController* m_tipVC = nullptr;
    std::unique_ptr<AMRRecorder> m_recorder;
    QString m_fileName;
    QPointer<NSTimer> m_levelTimer;
    QPointer<NSTimer> m_lengthTimer;
    qint64 m_beginMs = 0;
    quint64 m_pendingHide = 0;
};
