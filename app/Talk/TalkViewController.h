#pragma once
// The call screen: one voice or video call with one person, outgoing or incoming, full screen over the window.
// It places, answers and ends its call through the call manager, follows the call's status (only the events of
// its own call token), shows failures by their error code (a try-again row, an alert with redial and back, or an
// alert with back only), and after a connected call offers to keep the peer as a contact. While the call rings
// it loops the ring (and the vibration) or the calling-out tone; while it talks it counts the talk time, keeps
// the device awake and lets the proximity sensor choose earpiece or loudspeaker. Its video child draws the own
// and the peer's pictures behind the controls, which hide 5 s after the peer's first frame and return on a touch.
//
// The screen is made of parts by role: dialling and ringing (ui/CallPeerHeader, the sound loops of CallRinger), the
// in-call controls (ui/CallControlBar, the talk time of CallTalkTimer shown in ui/TalkTimeBadge, the notices of
// ui/CallNotice) and the video layout (CallVideoStage, ui/CallVideoLayout); the random-call screen counts its
// countdown and talk time with CallTalkTimer and shows its notices with ui/CallNotice too.
//
// The screen is the initial scene of the storyboard "Talk". Main thread only; the layer's clock (UIClock) drives
// the talk timer, the sound loops and the control animation, so tests move time by hand.
#include "CallRinger.h"
#include "CallTalkTimer.h"
#include "CallVideoStage.h"
#include "PresentViewController.h"
#include "uikit/UIKit.h"

#include <QDateTime>
#include <QPointer>
#include <functional>

class CInsetsLabel;
class CallControlBar;
class CallPeerHeader;
class RemotePortraitPanel;
class TalkTimeBadge;
class OLAsyncResult;
class OLError;
class OLNotification;

// How the screen reaches the engine: the registry's call manager unless a test installs others.
struct TalkCallOperations {
    // Places a call; the engine's call token, or -1 when the call is refused at once.
    std::function<qint64(const QString& number, bool withVideo, OLError* error)> makeCall;
    std::function<void()> answerCall;
    std::function<void()> hangup;

    static TalkCallOperations registry();
};

class TalkViewController : public UIViewController, public UIAlertViewDelegate, public VideoAnimationDelegate {
    Q_OBJECT
public:
    // Alert tags: what their buttons do.
    static constexpr NSInteger kTagInviteSent = 123;
    static constexpr NSInteger kTagNetworkLost = 124;
    static constexpr NSInteger kTagInviteFailed = 125;
    static constexpr NSInteger kTagReturn = 127;
    // An alert the screen closes itself (the click is ignored).
    static constexpr NSInteger kClosedBySelf = 1000;
    // A callee keeps the caller as a contact only after talking longer than this.
    static constexpr qint64 kAddAfterTalkMs = 15000;

    TalkViewController();
    ~TalkViewController() override;

    // Replaces the engine operations of every screen made afterwards (tests, screenshots); empty: the registry's.
    static void overrideCallOperations(const TalkCallOperations& ops);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;

    // Entry operations of the screens that open this one.
    Q_INVOKABLE void asyncMakeCall(const QString& number, bool withVideo);
    Q_INVOKABLE void switchToIncomingCallStatus(const QVariant& callInfo);
    Q_INVOKABLE void switchToDisconnectedStatus();
    void switchToOpenVideoStatus(bool inviteSide, const QString& number, qint64 callID, const QDateTime& connectTime);

    // Button actions.
    void btnPressedReturn();
    void btnPressedDial();
    void btnPressedTryAgain();
    void btnPressedInvite();
    void btnPressedReject();
    void btnPressedAccept();
    void btnPressedHangup();
    void btnPressedMute();
    void btnPressedCloseVideo();
    void btnPressedSwitchCamera();

    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

    // VideoAnimationDelegate: the controls follow the child's animation.
    void startAnimation(int type) override;
    void stopAnimation(int type) override;
    void doAnimation(float progress, int type) override;

    // The answer of the registration query: a registered number is called, an unregistered one offered an
    // invitation (28000001); anything else closes the screen.
    void asyncQueryBuddyRegisterCallback(const OLAsyncResult& result);

    // Rectangles handed to the video child.
    CGRect defaultLocalVideoRectOnDisconnected();
    CGRect defaultLocalVideoRectOnConnected();
    CGRect defaultRemoteVideoRectOnConnected();
    // The own video's short side is 80 points; its long side follows the camera's aspect (3:4 without a camera).
    static CGRect localVideoRectOnConnected(CGFloat w, CGFloat h, CGSize videoSize, bool landscape);
    static QString talkTimeText(quint64 seconds);
    static QString networkImageName(int indication);

    // State, for the opener and tests.
    qint64 callID() const { return m_callID; }
    bool isCaller() const { return m_isCaller; }
    bool withVideo() const { return m_withVideo; }
    bool isConnected() const { return m_conneted; }
    bool receivedVideo() const { return m_receivedVideo; }
    QString remoteNumber() const { return m_remoteNumber; }
    // The peer's mobile the dial button calls (empty: the button is hidden).
    QString dialNumber() const;
    bool isDismissed() const { return m_dismissed; }
    bool isTalkTimerRunning() const { return m_talkTime.isRunning(); }
    PresentViewController* presentVC() const { return m_video.child(); }
    UIAlertView* currentAlert() const { return m_alertView.data(); }

    // Outlets of the scene.
    UIButton *btnReject = nullptr, *btnAccept = nullptr, *btnCloseVideo = nullptr, *btnSwitchCamera = nullptr,
             *btnMute = nullptr, *btnHangup = nullptr, *btnReturn = nullptr, *btnDial = nullptr,
             *btnTryAgain = nullptr, *btnInvite = nullptr, *btnInviteBack = nullptr;
    UIImageView *imgBottomBar = nullptr, *imgPortrait = nullptr, *imgInfoBar = nullptr, *imgRemotePortrait = nullptr,
                *imgLocoaPortrait = nullptr, *imgTalkTimeBk = nullptr, *imgNetworkStatus = nullptr;
    UILabel *lblNumber = nullptr, *lblInfo = nullptr, *lblLoadingTip = nullptr, *lblTalkTime = nullptr,
            *lblCloseVideoTip = nullptr, *lblTalkName = nullptr;
    UIView *viewNetworkBadTip = nullptr, *viewTopInfo = nullptr, *viewCallBar = nullptr, *viewIncomingCall = nullptr,
           *viewRetry = nullptr, *viewInvite = nullptr, *viewTime = nullptr, *viewPortrait = nullptr;
    CInsetsLabel* bottomInfo() const { return m_bottomInfo; }
    // The tip shown last (text), for tests; the tip itself goes after 2 s.
    QString lastTip() const { return m_lastTip; }

private:
    // States.
    void switchToCallingStatus(const QString& number);
    void switchToConnectedStatus();
    void switchToConnectedView();
    void switchToTryAgainStatus(const QString& text);
    void switchToAlertStatus(const QString& text);
    void switchToAlertReturnStatus(const QString& text);
    void switchToInviteStatus();
    void placeCall();
    void handleCallError(const OLError& error);
    void executeHangup();
    void addBuddyWhenEnd(const QString& number);
    void handleAddBuddyError(const OLError& error);

    // Events.
    void registerEvent();
    void unregisterEvent();
    void onCallStatusChange(const OLNotification& notification);
    void onNetworkIndication(const OLNotification& notification);
    void onVideoFirstFrame(const OLNotification& notification);
    void onVideoOpenClose(const OLNotification& notification);
    void onNetworkStatusChanged(const OLNotification& notification);
    void handleEnteredBackground();
    void handleEnteredForeground();

    // Groups.
    void showTopInfoBar(bool show);
    void showCallBar(bool show);
    void showIncomingCallButtons(bool show);
    void showTryAgainControls(bool show);
    void showInviteControls(bool show);
    void showTalkTimeGroup(bool show, bool networkBadTip);
    void showRemotePortraitGroup(bool portrait, bool loadingTip, bool closeTip);
    void showLocalPortrait(bool show);
    void showBottomInfo(bool show);
    void hideAllControls();
    void enableControlsAfterConnected();

    // Video child.
    void startVideoPresentation();

    // Timer, audio route, tips, alerts.
    void updateTalkTimeUI(quint64 seconds);
    void resumeDefaultAudioMode();
    void closeAutoSwitchMode();
    void showHUD(const QString& image, const QString& text);
    void releaseAlertView();
    void showAlertLater(const QString& text, const QStringList& buttons, NSInteger tag);
    QString getSuitableName(const QString& number) const;
    void setPortraitImage(const QString& number);
    void queueShowStatusBar();

    // Layout.
    void createControls();
    void initializeControlLayout();
    void adjustControlLayout();
    bool isManualClosed() const;

    TalkCallOperations m_calls;
    bool m_isCaller = false;
    qint64 m_callID = -1;
    QString m_remoteNumber;
    bool m_withVideo = false;
    bool m_conneted = false;
    bool m_everConnected = false;  // the call of this screen connected at some time (add-after-call)
    bool m_receivedVideo = false;
    bool m_dismissed = false;
    bool m_eventsAttached = false;
    QPointer<UIAlertView> m_alertView;
    CInsetsLabel* m_bottomInfo = nullptr;
    QString m_lastTip;
    // The parts the screen is made of: dialling and ringing, the in-call controls, the video layout.
    CallPeerHeader* m_peerHeader = nullptr;
    CallControlBar* m_callBar = nullptr;
    TalkTimeBadge* m_timeBadge = nullptr;
    RemotePortraitPanel* m_remotePanel = nullptr;
    CallRinger m_ringer;
    CallTalkTimer m_talkTime;
    CallVideoStage m_video;
};
