#pragma once
// Random calls: pairs the user with strangers of the service's pool for video calls, one after another. The
// pool tells each member its role for the moment: a caller fetches candidates and dials them in turn (a call not
// connected within 15 s is hung up and the next one follows); a callee waits and answers a matching call after
// 5 s. The screen shows no video: the peer's portrait and card, a 5 s countdown while connecting, the talk
// time, a hang-up button that skips to the next person (so does a swipe on the portrait), the loudspeaker
// switch, and the open-video button that hands the running call to the call screen (scene "Talk") as the
// inviting or the accepting side.
//
// While the screen is up it is the only handler of incoming calls: it answers only a call placed from random
// mode (the "randomcall" flag) when it waits as a callee without a call of its own, and refuses every other
// incoming call as busy by its token. A cellular call that connects ends the mode.
//
// The initial scene of the storyboard "RandomCall". Main thread only, on the layer's clock (UIClock): every
// delayed step is cancelled when the screen leaves, so tests move time by hand.
#include "Base/OLAsyncCallback.h"
#include "CallTalkTimer.h"
#include "uikit/UIKit.h"

#include <QDateTime>
#include <QPointer>
#include <functional>
#include <memory>

class CTCallCenter;
class OLBuddy;
class OLError;
class OLNotification;

// How the screen reaches the service and the engine: the registry's managers unless a test installs others.
struct RandomCallOperations {
    std::function<bool(int expire, const OLAsyncCallback& callback, OLError* error)> enterPool;
    std::function<void()> exitPool;
    std::function<bool(int count, const OLAsyncCallback& callback, OLError* error)> getCandidates;
    // Places a video call marked as random; the engine's call token, or -1 when refused at once.
    std::function<qint64(const QString& userId, OLError* error)> makeCall;
    std::function<void()> answerCall;
    std::function<void()> hangup;
    // Refuses (busy) or ends the call of that token, leaving the engine's current call alone.
    std::function<void(qint64 callID)> rejectBusy;
    // The person of a user id (found or created; CREATED tells whether their detail is being fetched now).
    std::function<std::shared_ptr<OLBuddy>(const QString& userId, bool* created)> findBuddy;
    std::function<void(const QString& userId)> fetchUserDetail;
    // The signed-in user's id (never dialled).
    std::function<QString()> ownUserId;

    static RandomCallOperations registry();
};

class RandomCallViewController : public UIViewController, public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr int kPoolExpireSeconds = 60;
    static constexpr int kCandidateCount = 10;
    static constexpr qint64 kCheckCandidatesMs = 3000;
    static constexpr qint64 kRedialMs = 5000;
    static constexpr qint64 kNoAnswerMs = 15000;
    static constexpr qint64 kAnswerDelayMs = 5000;
    static constexpr qint64 kConnectingInfoMs = 1000;
    static constexpr qint64 kRenewMs = 60000;
    static constexpr qint64 kTipMs = 1000;
    static constexpr int kConnectingSeconds = 5;
    static const QString kRotationKey;

    RandomCallViewController();
    ~RandomCallViewController() override;

    // Replaces the operations of every screen made afterwards (tests, screenshots); empty: the registry's.
    static void overrideOperations(const RandomCallOperations& ops);

    void loadView() override;
    void viewDidLoad() override;

    // Buttons and gestures.
    void btnExitPressed();
    void btnHangupPressed();
    void btnSpeakerPressed();
    void btnOpenVideoPressed();
    void swipe(UIGestureRecognizer* recognizer);
    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

    // Leaves the mode: the call is hung up, the pool left, the screen dismissed.
    void exit();

    // Texts of the peer card (ages by the calendar from TODAY).
    static QString getValidName(const OLBuddy* buddy);
    static QString getAge(const QString& year, const QString& month, const QString& day, const QDate& today);
    static QString getCity(const QString& areaCode);
    static QString connectingText(qint64 elapsedSeconds);
    static QString talkTimeText(quint64 seconds);

    // State, for the tab screen and tests.
    qint64 callID() const { return m_callID; }
    QString remoteNumber() const { return m_remoteNumber; }
    bool registeredSucs() const { return !m_registerdType.isEmpty(); }
    bool isCaller() const { return !m_registerdType.isEmpty() && m_registerdType.first(); }
    QList<bool> registerdType() const { return m_registerdType; }
    QStringList calleeList() const { return m_calleeList; }
    bool matchingStatus() const { return m_matchingStatus; }
    bool isConnected() const { return m_connected; }
    bool useSpeaker() const { return m_useSpeaker; }
    bool inviteSide() const { return m_inviteSide; }
    bool receivedVideo() const { return m_receivedVideo; }
    bool doingMatchingAnimation() const { return m_doingMatchingAnimation; }
    bool isLeft() const { return m_left; }
    UIAlertView* inviteAlert() const { return m_alertView.data(); }
    UIViewController* talkScreen() const { return m_talkVC.data(); }
    CTCallCenter* callCenter() const { return m_callcenter.get(); }
    // The tip shown last, and whether the failure notice is up.
    QString lastTip() const { return m_lastTip; }
    bool isMatchFailedShown() const { return m_matchHUD != nullptr; }

    // Outlets of the scene.
    UILabel *lblInfo = nullptr, *lblDebugInfo = nullptr, *lblTalkTime = nullptr, *lblTipHangup = nullptr,
            *lblTipTime = nullptr, *lblName = nullptr, *lblCity = nullptr, *lblAge = nullptr;
    UIImageView *imgPortrait = nullptr, *imgMatchingBak = nullptr, *imgMatchingMask = nullptr, *imgGender = nullptr;
    UIButton *btnHangupFront = nullptr, *btnOpenVideo = nullptr, *btnSpeaker = nullptr, *btnExit = nullptr;
    UIView *viewCall = nullptr, *viewInfo = nullptr, *maskView = nullptr;

private:
    void initialize();
    void uninitialize();
    void registerEvent();
    void unregisterEvent();
    void initializeControlLayoutAndProps();
    void detectCall();

    // Pool and roles.
    void asyncRegister();
    void asyncRegisterCallback(const OLAsyncResult& result);
    void startRole();
    void startCallingOut();
    void makeCall();
    void asyncGetCalleeList();
    void asyncGetCalleeListCallback(const OLAsyncResult& result);
    void startCheckCalleeTimer();
    void stopCheckCalleeTimer();
    void checkCalleeTimerFunction();
    void startWaitingCall();
    void answerCall();

    // Calls.
    void onCallStatusChange(const OLNotification& notification);
    void switchToMatchingStatus();
    void switchToConnectingStatus();
    void switchToConnectedStatus();
    void switchToDisconnectStatus(bool autoContinue);
    void switchToMatchingFailed(const QString& text);
    void endCall(bool autoContinue);
    void endCallAndAutoContinue();
    void endedCall();
    void executeHangup();
    void resumeDefaultAudioMode();

    // Display.
    void showStatus(const QString& text);
    void clearDebugInfo();
    void showDebugInfo(const QString& text);
    void showTip(const QString& text);
    void showConnectingInfo();
    void showMatchingScene(bool show);
    void startMatchingAnimation();
    void stopMatchingAnimation();
    void startConnectingAnimation();
    void stopConnectingAnimation();
    void connectingFillStep();
    void startConnectingTimer();
    void stopConnectingTimer();
    void updateConnectingTimeUI(quint64 seconds);
    void startTalkTimer();
    void stopTalkTimer();
    void updateTalkTimeUI(quint64 seconds);
    void showContactPortraitAndInfo();
    void showContactPortrait(const OLBuddy& buddy);
    void showContactInfo(const OLBuddy& buddy);
    void buddysInfoChanged(const OLNotification& notification);
    void openAutoSwitchModeIfNeeded();
    void closeAutoSwitchMode();
    void onVideoFirstFrame(const OLNotification& notification);
    void showInviteTip();
    void releaseAlertView();
    void enableOpenVideoButton(bool enable);
    void presentTalk(bool inviteSide);
    void handleEnteredForeground();
    // A delayed step of the screen (cancelled by cancelPending or when the screen leaves).
    quint64 later(qint64 ms, std::function<void()> fn);
    void cancelPending(quint64& id);

    RandomCallOperations m_ops;
    qint64 m_callID = -1;
    QStringList m_calleeList;
    QPointer<NSTimer> m_timerCheckCallee;
    // The 5 s countdown while a call connects, and the talk time once it has.
    CallTalkTimer m_connectingTime, m_talkTime;
    OLAsyncCallback m_callback; // the one completion of every candidate request
    QString m_remoteNumber;
    bool m_doingMatchingAnimation = false;
    bool m_useSpeaker = false;
    bool m_matchingStatus = true;
    bool m_connected = false;
    QList<bool> m_registerdType;
    std::unique_ptr<CTCallCenter> m_callcenter;
    bool m_inviteSide = false;
    bool m_receivedVideo = false;
    QPointer<UIAlertView> m_alertView;
    QDateTime m_connectTime;
    QPointer<UIView> m_matchHUD;
    QPointer<UIViewController> m_talkVC;
    QString m_lastTip;
    bool m_left = false;
    bool m_initialized = false;
    // Pending delayed steps.
    quint64 m_pendingRegister = 0, m_pendingMakeCall = 0, m_pendingConnectingInfo = 0, m_pendingAnswer = 0,
            m_pendingNoAnswer = 0, m_fillStep = 0;
    qint64 m_fillStartMs = 0;
};
