#pragma once
// "BottleView": the sea. "捞一个" fishes a stranger's bottle and shows it as a card (portrait, place, text, date)
// whose "聊天" opens a chat with the thrower; "扔一个" asks for the kind ("发视频漂流瓶", "发语音漂流瓶",
// "发文字漂流瓶"); "我的瓶子" opens the user's bottles. Text bottles go through the bottle manager; voice and video
// bottles are voice and video chat messages to the sea's peer id "-100".
//
// Voice mode replaces the three buttons with "按住 说话". A press records an AMR file (the chat's recorder factory)
// until the release sends it (1 to 60 seconds; shorter than a second shows "说话时间太短" and sends nothing),
// a drag off or a cancel throws it away ("发送已取消"), or 61 seconds send it. Every recorder operation (creating
// one, finishing and cancelling it) runs on the serial queue "SerialQueue_RecordOperation" in the order the
// touches came, so a release that comes before the queue made the recorder still stops it and the microphone
// ends up off. A video bottle's first picture goes to a PNG of its own (a new UUID name), deleted once the send
// is answered.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLBottle.h"

#include <memory>

class AMRRecorder;
class BottleCardView;
class BottleSeaView;
class NSTimer;
class OLAsyncResult;
class OLError;
class OLSerialQueue;

class BottleViewController : public BaseUIViewController, public UIActionSheetDelegate {
    Q_OBJECT
public:
    static inline const QString kSeaPeer = QStringLiteral("-100");
    static inline const QString kQueueLabel = QStringLiteral("SerialQueue_RecordOperation");
    static inline const QString kEmptySea = QStringLiteral("海里暂时没有瓶子，过会儿再来捞吧");
    enum KindButton { KindVideo = 0, KindVoice = 1, KindText = 2 };

    BottleViewController();
    ~BottleViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    BottleSeaView* seaView() const { return m_sea; }
    BottleCardView* cardView() const { return m_card; }
    UILabel* lblTip() const;
    bool isVoiceMode() const;
    const QString& currentAMRFileName() const { return m_currentAMRFileName; }
    // The queue every recorder operation runs on (tests drain it before they look at the microphone).
    OLSerialQueue* recordQueue() const { return m_recordQueue.get(); }

    void backButtonClicked();
    void fetchButtonClick();
    void requestFetchBottle();
    void asyncFetchBottleCallback(const OLAsyncResult& result);
    void showBottleCard(const OLBottlePtr& bottle);
    void hideBottleCard();
    void sendBottleClick();
    void actionSheetClickedButtonAtIndex(UIActionSheet* sheet, NSInteger index) override;
    void btnSendTextBottleClicked();
    void myBottlesClick();

    void sendVideoMessage();
    void sendMessageVideo(const QString& path);
    static UIImage getVideoPreViewImage(const QString& path);

    void showRecordButton(bool show);
    void btnSpeakerTouchDown();
    void btnSpeakerTouchUpInside();
    void btnSpeakerTouchCancel();
    void btnSpeakerTouchDragExit();
    void bntSpeakerTouchUpOutside();

    static QString buildFileName();
    void startRecord();
    void stopAndSendRecord();
    void cancelRecord();
    static void deleteAMRFile(const QString& path);
    void startTimingTimer();
    void stopTimingTimer();
    void timingTimerFunction();
    void showEnterTip();
    void showExitTip();
    void hideRecordTip();
    void sendMessageVoice(const QString& path, int seconds);
    void handleSendMessageVoiceError(const OLError& error);

private:
    // What the queue owns: the recorder of the current recording and its file; touched on the queue only.
    struct Recording {
        std::unique_ptr<AMRRecorder> recorder;
        QString file;
    };
    void showTip(const QString& text, const UIColor& background);

    BottleSeaView* m_sea = nullptr;
    BottleCardView* m_card = nullptr;
    OLBottlePtr m_cardBottle;
    std::unique_ptr<OLSerialQueue> m_recordQueue;
    std::shared_ptr<Recording> m_recording; // handed to the queue's tasks
    QString m_currentAMRFileName;
    bool m_recordingNow = false;
    QPointer<NSTimer> m_timerTiming;
    qint64 m_beginTime = 0;
    quint64 m_pendingHide = 0;
};
