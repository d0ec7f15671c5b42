/*
 * Runs the screen of a call from dialling or ringing through the talk to its end. An opener enters
 * through asyncMakeCall(), switchToIncomingCallStatus() or switchToOpenVideoStatus(). From then on
 * the engine's status events, matched by m_callID, and the buttons move the screen between states,
 * and each state shows and hides the same groups of controls. Failures pass through
 * handleCallError() to an alert, the retry row or a plain close. The flags m_conneted,
 * m_everConnected, m_receivedVideo and m_dismissed carry the state between these paths, and
 * switchToDisconnectedStatus() releases what a call has started.
 */
#include "TalkViewController.h"
#include "Manager/Model/OLCallStatus.h"

#include "Base/OLCall.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "CallPeer.h"
#include "Common/UILabelEx.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLVideoManager.h"
#include "Media/AudioOutputMgr.h"
#include "Media/OLVideoDevices.h"
#include "OrvaleFaceAppDelegate.h"
#include "RandomCallViewController.h"
#include "TalkStyle.h"
#include "ui/CallButtonRow.h"
#include "ui/CallControlBar.h"
#include "ui/CallNotice.h"
#include "ui/CallPeerHeader.h"
#include "ui/CallVideoLayout.h"
#include "ui/TalkTimeBadge.h"
#include "Utils/OLBIData.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// The netWorkType() value for which an incoming call shows the note about poor quality and
// traffic.
constexpr int kNetwork3G = 2;
// The query error that leads to the invitation row; asyncQueryBuddyRegisterCallback() closes the
// screen on other errors.
constexpr qint64 kNotRegistered = 28000001;

// showHUD() turns this into milliseconds for the clock, so a tip goes after 2.0 * 1000 = 2000 ms.
constexpr NSTimeInterval kTipSeconds = 2.0;

// The operations that screens take in place of the engine's. The constructor copies them, so a
// change here reaches only screens made afterwards. An empty makeCall means that nothing is
// overridden.
TalkCallOperations& testOperations()
{
    static TalkCallOperations ops;
    return ops;
}

OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }
OLVideoManager* videoManager() { return OLFactory::GetInstance()->videoManager(); }

// Null while there is no account manager; callers have to test for it.
OLAccountSettings* settings()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->accountSettings() : nullptr;
}

// An 11-digit mobile number as the service gives them.
bool isMobileNumber(const QString& text)
{
    // Compiled once and kept. A 1 and ten more digits match from start to end, so a number with a
    // country prefix such as +86 does not.
    static const QRegularExpression mobile(QStringLiteral("^1\\d{10}$"));
    return mobile.match(text).hasMatch();
}

// BUTTON, calling ACTION when tapped.
UIButton* onTap(UIButton* button, QObject* target, std::function<void()> action)
{
    button->addTarget(target, [action](UIControl*) { action(); }, UIControlEventTouchUpInside);
    return button;
}

// A text button of the rows at the foot, calling ACTION when tapped.
UIButton* addRowButton(UIView* row, const QString& title, const UIColor& fill, QObject* target, std::function<void()> action)
{
    return onTap(CallButtonRow::addButton(row, title, fill), target, std::move(action));
}

// The call screen's view: each new size (the window may be resized during a call) lays the screen out again.
class CallScreenView : public UIView {
public:
    // The frame is passed to the base class; the controller is only told about layout passes and
    // is not owned.
    CallScreenView(const CGRect& frame, UIViewController* screen) : UIView(frame), m_screen(screen) {}
    void layoutSubviews() override
    {
        // The base class lays out first, then the controller computes its frames from the bounds
        // the view has now.
        UIView::layoutSubviews();
        if (m_screen)
            m_screen->viewWillLayoutSubviews();
    }

private:
    // Turns null when the controller is destroyed, so a layout pass that comes later skips the
    // call.
    QPointer<UIViewController> m_screen;
};

// The notice above the foot of a screen of bounds B.
CGRect bottomInfoFrame(const CGRect& b)
{
    // On a screen of 375 by 667 this gives x 10, y 517, width 355 and height 70. The notice ends
    // 150 - 70 = 80 above the foot and so clears the 60-point rows of buttons.
    return CGRect(TalkStyle::kBottomInfoInset, b.height() - TalkStyle::kBottomInfoFromFoot,
                  b.width() - 2 * TalkStyle::kBottomInfoInset, TalkStyle::kBottomInfoHeight);
}

} // namespace

// The operations that reach the real engine. Each looks up the call manager when it runs rather
// than when the set is built, so a screen may be made before the manager exists.
TalkCallOperations TalkCallOperations::registry()
{
    TalkCallOperations ops;
    ops.makeCall = [](const QString& number, bool video, OLError* error) -> qint64 {
        OLCallManager* calls = OLFactory::GetInstance()->callManager();
        // Without a manager the answer is -1, the value placeCall() takes as a refused call.
        return calls ? calls->asyncMakeCall(number, video, error) : -1;
    };
    ops.answerCall = [] { ol::call(OLFactory::GetInstance()->callManager(), &OLCallManager::asyncAnswerCall); };
    ops.hangup = [] { ol::call(OLFactory::GetInstance()->callManager(), &OLCallManager::asyncHangup); };
    return ops;
}

// Passing {} leaves makeCall empty and so brings the engine's operations back for the next
// screens. Screens already made keep the set they copied.
void TalkViewController::overrideCallOperations(const TalkCallOperations& ops) { testOperations() = ops; }

// The talk timer's callback is set here, long before loadView() makes the label it writes to,
// which is why updateTalkTimeUI() tests the label.
TalkViewController::TalkViewController()
    : m_ringer(this), m_talkTime(this, [this](quint64 seconds) { updateTalkTimeUI(seconds); }), m_video(this)
{
    const TalkCallOperations& test = testOperations();
    // makeCall decides for the whole set: operations given without it are passed over, and the
    // engine's are used for all three.
    m_calls = test.makeCall ? test : TalkCallOperations::registry();
    // The ring and the vibration follow the user's settings; no loop plays once the screen has gone, and the
    // calling-out tone stops with the connection.
    m_ringer.setCondition(CallRinger::Ring, [this] { return !m_dismissed && !(settings() && !settings()->notifySing()); });
    // Missing settings count as switched on. With settings() null the inner test is false, so the
    // condition hangs on m_dismissed alone; a notifyDance() of false turns the vibration off.
    m_ringer.setCondition(CallRinger::Vibrate, [this] { return !m_dismissed && !(settings() && !settings()->notifyDance()); });
    m_ringer.setCondition(CallRinger::CallingOut, [this] { return !m_dismissed && !m_conneted; });
}

// A screen may be destroyed without having gone through switchToDisconnectedStatus(), so sounds,
// events, timer and video are released here as well.
TalkViewController::~TalkViewController()
{
    m_ringer.stopAll();
    unregisterEvent();
    m_talkTime.stop();
    m_video.release();
    OLNotificationCenter::defaultCenter().removeObserver(this);
    // unregisterEvent() leaves the background and foreground observers in place; their handlers
    // capture this, so they must go before the object does.
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    // Steps queued with UIClock::schedule() also capture this and must not run on a destroyed
    // screen.
    UIClock::cancelAll(this);
}

// ---------------------------------------------------------------- view

void TalkViewController::loadView()
{
    // The main screen's bounds are only the starting size; the view reports later sizes through
    // layoutSubviews().
    auto* view = new CallScreenView(UIScreen::mainScreen()->bounds(), this);
    view->setBackgroundColor(TalkStyle::screenBackground());
    setView(view);
    const CGFloat w = view->bounds().width();

    // Dialling and ringing: the peer's portrait, name and the state line along the top.
    m_peerHeader = new CallPeerHeader(40, w);
    // The members that follow point at parts inside the header, so texts and images are set on the
    // parts while showing and hiding works on the header as a whole. The other composite views
    // below are taken apart the same way.
    viewTopInfo = m_peerHeader;
    imgInfoBar = m_peerHeader->shade;
    imgPortrait = m_peerHeader->portrait;
    lblNumber = m_peerHeader->name;
    lblInfo = m_peerHeader->state;
    view->addSubview(viewTopInfo);

    // The video layout: the peer's portrait in the middle, with the loading and the camera-closed tips, while
    // no picture of theirs shows.
    m_remotePanel = new RemotePortraitPanel;
    viewPortrait = m_remotePanel;
    imgRemotePortrait = m_remotePanel->portrait;
    lblLoadingTip = m_remotePanel->loadingTip;
    lblCloseVideoTip = m_remotePanel->closedTip;
    view->addSubview(viewPortrait);

    // Talk time with the quality icon at the top left; the network-bad tip is never shown.
    m_timeBadge = new TalkTimeBadge;
    viewTime = m_timeBadge;
    imgTalkTimeBk = m_timeBadge->shade;
    lblTalkTime = m_timeBadge->time;
    imgNetworkStatus = m_timeBadge->network;
    view->addSubview(viewTime);
    // Who the call is with, beside the talk time once the top bar has gone.
    lblTalkName = TalkStyle::makeLabel(view, TalkStyle::timeFont(), TalkStyle::infoText(), NSTextAlignmentLeft);
    viewNetworkBadTip = new UIView(CGRect(0, 64, w, 24));
    viewNetworkBadTip->setHidden(true);
    view->addSubview(viewNetworkBadTip);

    // Takes the place of the own video while the user has the camera closed, see
    // btnPressedCloseVideo().
    imgLocoaPortrait = new UIImageView;
    view->addSubview(imgLocoaPortrait);

    // The in-call controls: own video off, camera switch, mute, hang up.
    m_callBar = new CallControlBar;
    viewCallBar = m_callBar;
    imgBottomBar = m_callBar->background;
    btnCloseVideo = m_callBar->closeVideo;
    btnSwitchCamera = m_callBar->switchCamera;
    btnMute = m_callBar->mute;
    btnHangup = m_callBar->hangup;
    onTap(btnCloseVideo, this, [this] { btnPressedCloseVideo(); });
    onTap(btnSwitchCamera, this, [this] { btnPressedSwitchCamera(); });
    onTap(btnMute, this, [this] { btnPressedMute(); });
    onTap(btnHangup, this, [this] { btnPressedHangup(); });
    view->addSubview(viewCallBar);

    // This row, the two below and the call bar share one strip at the foot. A state that shows one
    // of them has to hide whichever was there before.
    viewIncomingCall = new UIView;
    btnReject = addRowButton(viewIncomingCall, QStringLiteral("拒绝"), TalkStyle::reject(), this, [this] { btnPressedReject(); });
    btnAccept = addRowButton(viewIncomingCall, QStringLiteral("接听"), TalkStyle::accept(), this, [this] { btnPressedAccept(); });
    view->addSubview(viewIncomingCall);

    viewRetry = new UIView;
    btnReturn = addRowButton(viewRetry, QStringLiteral("返回"), TalkStyle::neutralButton(), this, [this] { btnPressedReturn(); });
    btnDial = addRowButton(viewRetry, QStringLiteral("拨打电话"), TalkStyle::neutralButton(), this, [this] { btnPressedDial(); });
    btnTryAgain = addRowButton(viewRetry, QStringLiteral("重试"), TalkStyle::accept(), this, [this] { btnPressedTryAgain(); });
    view->addSubview(viewRetry);

    viewInvite = new UIView;
    btnInviteBack = addRowButton(viewInvite, QStringLiteral("返回"), TalkStyle::neutralButton(), this, [this] { btnPressedReturn(); });
    btnInvite = addRowButton(viewInvite, QStringLiteral("发送邀请"), TalkStyle::accept(), this, [this] { btnPressedInvite(); });
    view->addSubview(viewInvite);
}

void TalkViewController::viewDidLoad()
{
    view()->setBackgroundColor(TalkStyle::screenBackground());
    // Everything reset here is lost if the view loads late, so the entry operations load the view
    // before they write any call state.
    m_alertView = nullptr;
    m_conneted = false;
    m_receivedVideo = false;
    m_isCaller = false;
    // No call yet: onCallStatusChange() drops every status while the id is -1.
    m_callID = -1;
    // The notice has to exist before adjustControlLayout(), which sets its frame.
    createControls();
    // These three work on a running call and stay disabled until enableControlsAfterConnected().
    // Hang-up is not among them, as a call can be given up while it is still dialling.
    btnSwitchCamera->setEnabled(false);
    btnCloseVideo->setEnabled(false);
    btnMute->setEnabled(false);
    initializeControlLayout();
    registerEvent();
    queueShowStatusBar();
    adjustControlLayout();
    // Portraits are round, with a thin white ring, as everywhere in the application.
    for (UIImageView* portrait : {imgPortrait, imgLocoaPortrait, imgRemotePortrait}) {
        portrait->setImage(UIImage::imageNamed(QStringLiteral("DefaultPortrait")));
        // Half the width makes a square portrait a circle, for example radius 36 at 72 points. The
        // frames must be set by now, so adjustControlLayout() runs before this loop.
        portrait->layer()->setCornerRadius(portrait->frame().width() / 2);
        portrait->layer()->setMasksToBounds(true);
        portrait->layer()->setBorderColor(UIColor::whiteColor());
        portrait->layer()->setBorderWidth(1);
    }
    // Nothing shows before the opener has told the screen which call it shows.
    hideAllControls();
}

void TalkViewController::createControls()
{
    // The text keeps 15 points free at the left and right inside the notice. On a screen 375 wide
    // the notice is 355 wide, which leaves 325 for each of the two lines.
    m_bottomInfo = new CInsetsLabel(bottomInfoFrame(view()->bounds()), UIEdgeInsets(0, 15, 0, 15));
    m_bottomInfo->setTextColor(UIColor::whiteColor());
    m_bottomInfo->setBackgroundColor(TalkStyle::bottomInfoBackground());
    m_bottomInfo->setNumberOfLines(2);
    m_bottomInfo->layer()->setCornerRadius(10);
    m_bottomInfo->layer()->setMasksToBounds(true);
    m_bottomInfo->setTextAlignment(NSTextAlignmentCenter);
    m_bottomInfo->setFont(TalkStyle::infoFont());
    // Hidden until a state sets its text and calls showBottomInfo(true).
    m_bottomInfo->setHidden(true);
    view()->addSubview(m_bottomInfo);
}

// Puts all four rows on the same strip, at y 607 on a screen 667 high. adjustControlLayout() has
// to follow, because it then gives the call bar its own frame.
void TalkViewController::initializeControlLayout()
{
    const CGFloat w = view()->bounds().width();
    const CGFloat h = view()->bounds().height();
    for (UIView* row : {viewCallBar, viewIncomingCall, viewRetry, viewInvite})
        row->setFrame(CGRect(0, h - TalkStyle::kRowHeight, w, TalkStyle::kRowHeight));
}

// Computes each frame from the current bounds and not from the previous frame, so it may run any
// number of times and after any change of size.
void TalkViewController::adjustControlLayout()
{
    const CGRect b = view()->bounds();
    const CGFloat w = b.width();
    viewPortrait->setFrame(CallVideoLayout::remotePortraitFrame(b));
    viewCallBar->setFrame(CallVideoLayout::callBarFrame(b));
    m_callBar->layoutButtons(w);
    viewTime->setFrame(TalkStyle::talkTimeFrame());
    imgLocoaPortrait->setFrame(CallVideoLayout::ownPortraitFrame(b));
    m_bottomInfo->setFrame(bottomInfoFrame(b));
    CallButtonRow::layout({btnReject, btnAccept}, w, TalkStyle::kRowHeight);
    CallButtonRow::layout({btnReturn, btnDial, btnTryAgain}, w, TalkStyle::kRowHeight);
    CallButtonRow::layout({btnInviteBack, btnInvite}, w, TalkStyle::kRowHeight);
}

// A new size of the screen: the controls at the foot and both pictures follow it. The renderer keeps the
// rectangles it was given last, so a call that shows video is given the new ones (the own picture over the whole
// screen until the call connects, then in its corner with the peer's over the whole screen).
void TalkViewController::viewWillLayoutSubviews()
{
    // The notice is made in viewDidLoad(), after loadView() has made the other controls. While it
    // is null, a layout pass has come too early and there is nothing complete to lay out.
    if (!m_bottomInfo)
        return;
    initializeControlLayout();
    adjustControlLayout();
    PresentViewController* video = m_video.child();
    // The two calls above have just put the call bar back at its shown place, which would undo a
    // finished hide. Running the hide at progress 1 moves it away again for the new size; a
    // running animation is left to set its own frames.
    if (video && !video->localVideoNormalPos() && video->animationType() == PresentViewController::kAnimationNone)
        doAnimation(1, PresentViewController::kAnimationHide); // the controls stay where the hide took them
    if (!video || !video->isPresenting())
        return;
    // The same choice of rectangles as on connecting, so a resize never moves the own picture into
    // its corner ahead of the connection.
    if (m_conneted) {
        video->updateLocalPresentRect(defaultLocalVideoRectOnConnected());
        video->updateRemotePresentRect(defaultRemoteVideoRectOnConnected());
    } else {
        video->updateLocalPresentRect(defaultLocalVideoRectOnDisconnected());
    }
}

CGRect TalkViewController::defaultLocalVideoRectOnDisconnected() { return view()->bounds(); }
CGRect TalkViewController::defaultRemoteVideoRectOnConnected() { return view()->bounds(); }

CGRect TalkViewController::defaultLocalVideoRectOnConnected()
{
    // Picture size and device orientation can change during a call, so both are asked for each
    // time. Without a video manager the size passed on is 0 by 0.
    const CGSize size = videoManager() ? videoManager()->getLocalVideoSize() : CGSize(0, 0);
    const int orientation = OLVideoDevices::deviceOrientation();
    // Orientations 3 and 4 are passed on as landscape, any other value as upright.
    return localVideoRectOnConnected(view()->bounds().width(), view()->bounds().height(), size,
                                     orientation == 3 || orientation == 4);
}

CGRect TalkViewController::localVideoRectOnConnected(CGFloat w, CGFloat h, CGSize videoSize, bool landscape)
{
    return CallVideoLayout::ownVideoFrame(w, h, videoSize, landscape);
}

// ---------------------------------------------------------------- groups

void TalkViewController::showTopInfoBar(bool show) { viewTopInfo->setHidden(!show); }
void TalkViewController::showCallBar(bool show) { viewCallBar->setHidden(!show); }
void TalkViewController::showIncomingCallButtons(bool show) { viewIncomingCall->setHidden(!show); }
void TalkViewController::showInviteControls(bool show) { viewInvite->setHidden(!show); }
void TalkViewController::showLocalPortrait(bool show) { imgLocoaPortrait->setHidden(!show); }
void TalkViewController::showBottomInfo(bool show) { m_bottomInfo->setHidden(!show); }

void TalkViewController::showTryAgainControls(bool show)
{
    // The dial button calls the peer's phone, which only a known mobile number allows.
    btnDial->setHidden(dialNumber().isEmpty());
    // Hiding or showing the dial button changes which buttons take part, so the row is laid out
    // again each time, even when the row itself is being hidden.
    CallButtonRow::layout({btnReturn, btnDial, btnTryAgain}, view()->bounds().width(), TalkStyle::kRowHeight);
    viewRetry->setHidden(!show);
}

void TalkViewController::showTalkTimeGroup(bool show, bool networkBadTip)
{
    if (show) {
        // Only the top edge moves, to 35 below the view's top; the size and the left edge stay as
        // adjustControlLayout() set them.
        CGRect f = viewTime->frame();
        f.moveTop(view()->frame().top() + 35);
        viewTime->setFrame(f);
        // The badge spans 15 to 88 across, so the name starts kSmall after 88 and takes what is
        // left of the width up to the right margin.
        const CGFloat x = f.right() + OLSpacing::kSmall;
        lblTalkName->setFrame(CGRect(x, f.top(), view()->bounds().width() - x - OLSpacing::kMargin, f.height()));
        // Read again at each showing, since the number may have changed with a new call.
        lblTalkName->setText(getSuitableName(m_remoteNumber));
    }
    viewTime->setHidden(!show);
    lblTalkName->setHidden(!show);
    viewNetworkBadTip->setHidden(!networkBadTip);
}

void TalkViewController::showRemotePortraitGroup(bool portrait, bool loadingTip, bool closeTip)
{
    m_remotePanel->show(portrait, loadingTip, closeTip);
}

// The blank state from which the three entry paths start; each then shows just the groups it
// needs, so nothing of an earlier call stays on the screen.
void TalkViewController::hideAllControls()
{
    showLocalPortrait(false);
    showRemotePortraitGroup(false, false, false);
    showBottomInfo(false);
    showTopInfoBar(false);
    showCallBar(false);
    showIncomingCallButtons(false);
    showTryAgainControls(false);
    showInviteControls(false);
    showTalkTimeGroup(false, false);
}

void TalkViewController::enableControlsAfterConnected()
{
    // Both video buttons follow m_withVideo, so a voice call gets only the mute button here.
    btnCloseVideo->setEnabled(m_withVideo);
    btnSwitchCamera->setEnabled(m_withVideo);
    btnMute->setEnabled(true);
}

// ---------------------------------------------------------------- names, portraits, status bar

QString TalkViewController::getSuitableName(const QString& number) const
{
    // A number that is not in the list gives a null buddy, and OLCallPeerName() then has only the
    // number to go by.
    const OLBuddyPtr buddy = buddies() ? buddies()->getBuddyInList(number) : nullptr;
    return OLCallPeerName(buddy.get(), number);
}

// The peer's mobile number, or an empty string, which hides the dial button. A contact's own
// mobile comes first, then the call's number if it has the form of a mobile. For example
// 60012345678 does not begin with 1, so without a contact's mobile the result is empty.
QString TalkViewController::dialNumber() const
{
    if (m_remoteNumber.isEmpty())
        return {};
    const OLBuddyPtr buddy = buddies() ? buddies()->getBuddyInList(m_remoteNumber) : nullptr;
    if (buddy && isMobileNumber(buddy->mobile()))
        return buddy->mobile();
    return isMobileNumber(m_remoteNumber) ? m_remoteNumber : QString();
}

void TalkViewController::setPortraitImage(const QString& number)
{
    const UIImage placeholder = UIImage::imageNamed(QStringLiteral("DefaultPortrait"));
    // Asks with findOrCreateBuddy() and not with getBuddyInList(), so a peer outside the contact
    // list can have a portrait too.
    const OLBuddyPtr buddy = buddies() ? buddies()->findOrCreateBuddy(number) : nullptr;
    const QUrl peer(buddy ? buddy->portrait() : QString());
    // The peer appears both in the top bar while dialling and in the middle of the video layout,
    // so both views get the picture whichever shows now.
    for (UIImageView* view : {imgPortrait, imgRemotePortrait}) {
        if (peer.isEmpty())
            view->setImage(placeholder);
        else
            loadImageWithURL(view, peer, placeholder, 0, nullptr, nullptr);
    }
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    // No account, or one without a portrait, gives an empty URL and leaves the placeholder.
    const QUrl own(account ? account->portrait() : QString());
    if (own.isEmpty())
        imgLocoaPortrait->setImage(placeholder);
    else
        loadImageWithURL(imgLocoaPortrait, own, placeholder, 0, nullptr, nullptr);
}

void TalkViewController::queueShowStatusBar()
{
    // A delay of 0 runs the step in a later pass of the event loop, once the code that is changing
    // screens now has finished.
    UIClock::schedule(this, 0, [] { UIApplication::sharedApplication()->setStatusBarHidden(false); });
}

// ---------------------------------------------------------------- video child

void TalkViewController::startVideoPresentation()
{
    // Reads m_withVideo, so callers set it first. A voice call shows the peer's portrait without
    // either tip.
    if (m_withVideo) {
        m_video.startWithOwnVideo(this);
    } else {
        showRemotePortraitGroup(true, false, false);
    }
}

// ---------------------------------------------------------------- entry operations

void TalkViewController::asyncMakeCall(const QString& number, bool withVideo)
{
    // Loads the view first. viewDidLoad() resets the call id, m_isCaller and the connection flags,
    // and would wipe out the state below if it ran afterwards.
    view();
    // Set before switchToCallingStatus(), which decides by it whether to start the video.
    m_withVideo = withVideo;
    switchToCallingStatus(number);
    // Decides later whether a missing answer is told to the user and whether a short talk may
    // leave a contact.
    m_isCaller = true;
    placeCall();
}

// Places a call with m_remoteNumber and m_withVideo, which must be set already. The first call,
// both ways of redialling and the registration query share it. The id it stores is the one that
// later status events are matched against.
void TalkViewController::placeCall()
{
    OLError error;
    m_callID = m_calls.makeCall ? m_calls.makeCall(m_remoteNumber, m_withVideo, &error) : -1;
    if (m_callID == -1) {
        // Refused before anything was sent: no status will ever come for it.
        OLLog(OLLogLevelError, QStringLiteral("talk view: the call was refused (%1)").arg(error.code()));
        m_ringer.stopAll();
        switchToAlertReturnStatus(QStringLiteral("呼叫失败，未知错误"));
    }
}

void TalkViewController::switchToCallingStatus(const QString& number)
{
    m_remoteNumber = number;
    // These flags may still hold the values of a failed or finished call, since redialling reuses
    // the same screen.
    m_dismissed = false;
    m_everConnected = false;
    m_conneted = false;
    m_receivedVideo = false;
    // Losing the network or closing the screen detaches the call events, while a plain failure
    // leaves them attached. The flag keeps a redial from attaching them twice.
    if (!m_eventsAttached)
        registerEvent();
    // Readies the video child for the new call, so it has to come before startVideoPresentation().
    m_video.renew();
    hideAllControls();
    showTopInfoBar(true);
    showCallBar(true);
    showIncomingCallButtons(false);
    showTryAgainControls(false);
    showInviteControls(false);
    startVideoPresentation();
    setPortraitImage(number);
    lblNumber->setText(getSuitableName(number));
    lblInfo->setText(QStringLiteral("正在拨号..."));
    queueShowStatusBar();
}

void TalkViewController::switchToIncomingCallStatus(const QVariant& callInfo)
{
    // As in asyncMakeCall(), the view is loaded before any state is set, because viewDidLoad()
    // resets it.
    view();
    const OLCallInfoPtr info = callInfo.value<OLCallInfoPtr>();
    // A variant without call information leaves the state untouched.
    if (!OL_SOFT_ASSERT(info))
        return;
    m_dismissed = false;
    m_everConnected = false;
    m_video.renew();
    m_isCaller = false;
    m_withVideo = info->withVideo();
    // An alert left from an earlier call would otherwise redial or close this one when tapped.
    releaseAlertView();
    m_remoteNumber = info->remoteNumber();
    // The engine has already given an incoming call its id, so placeCall() plays no part here.
    m_callID = info->callID();
    hideAllControls();
    showTopInfoBar(true);
    showCallBar(false);
    showIncomingCallButtons(true);
    startVideoPresentation();
    setPortraitImage(m_remoteNumber);
    lblNumber->setText(getSuitableName(m_remoteNumber));
    lblInfo->setText(m_withVideo ? QStringLiteral("邀请您进行视频通话...") : QStringLiteral("邀请您进行语音通话..."));
    OLAppManager* app = OLFactory::GetInstance()->appManager();
    if (app && app->netWorkType() == kNetwork3G) {
        m_bottomInfo->setText(m_withVideo ? QStringLiteral("在3G网络下,视频通话质量可能较差,并产生较大的流量消耗")
                                          : QStringLiteral("在3G网络下,语音通话质量可能较差,并产生较大的流量消耗"));
        showBottomInfo(true);
    }
    // Sounds start a pass later. Their conditions from the constructor read m_dismissed, which is
    // why it is cleared above.
    UIClock::schedule(this, 0, [this] {
        m_ringer.play(CallRinger::Ring);
        m_ringer.play(CallRinger::Vibrate);
    });
    queueShowStatusBar();
}

// Takes over a call that is already connected, so no Connected status is awaited and the flags,
// the talk time and the buttons are set here. The inviting side waits for the peer's picture; the
// other side counts it as received. A connectTime 90 seconds back starts the talk time at 90000
// ms, while an invalid or future one starts it at 0.
void TalkViewController::switchToOpenVideoStatus(bool inviteSide, const QString& number, qint64 callID, const QDateTime& connectTime)
{
    view();
    m_dismissed = false;
    m_withVideo = true;
    m_conneted = true;
    m_everConnected = true;
    m_callID = callID;
    m_remoteNumber = number;
    m_video.renew();
    hideAllControls();
    showCallBar(true);
    setPortraitImage(number);
    // Creates what m_video.child() returns next, so the order of these two lines matters.
    m_video.startWithOwnVideo(this);
    PresentViewController* video = m_video.child();
    if (inviteSide) {
        video->setVideoConnectedStatus(true, false);
        showRemotePortraitGroup(true, true, false);
        // Replaces the panel's usual loading text, since the peer still has to agree to video.
        lblLoadingTip->setText(QStringLiteral("正在邀请对方打开视频"));
    } else {
        video->setVideoConnectedStatus(true, true);
        // From here on this side takes the same steps as onVideoFirstFrame(), without waiting for
        // that event.
        m_receivedVideo = true;
        showRemotePortraitGroup(false, false, false);
        ol::call(videoManager(), &OLVideoManager::setLayoutMode, false);
        ol::call(videoManager(), &OLVideoManager::showRemoteVideo, true);
    }
    // The talk time counts from the random call's connection, not from the takeover.
    m_talkTime.start(connectTime.isValid() ? qMax<qint64>(0, connectTime.msecsTo(UIClock::currentDateTime())) : 0);
    showTalkTimeGroup(true, false);
    video->updateLocalPresentRect(defaultLocalVideoRectOnConnected());
    video->updateRemotePresentRect(defaultRemoteVideoRectOnConnected());
    enableControlsAfterConnected();
    queueShowStatusBar();
}

// The common end of a call. It stops and releases what the call started, gives back the audio
// route and closes the screen if it was presented. It sends no hang-up; callers that need one do
// it first.
void TalkViewController::switchToDisconnectedStatus()
{
    // Without a view no call state has been shown and no event attached, so marking the screen as
    // gone is enough.
    if (!isViewLoaded()) {
        m_dismissed = true;
        return;
    }
    // The alert answers with kClosedBySelf, which the button handler ignores, so this cannot lead
    // back into this method.
    releaseAlertView();
    m_conneted = false;
    m_receivedVideo = false;
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
    unregisterEvent();
    m_ringer.stopAll();
    m_talkTime.stop();
    m_video.release();
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    // The audio route is reset only the first time. A repeated call must not switch it again, as
    // it is shared by the whole application.
    if (!m_dismissed) {
        OLLog(OLLogLevelInfo, QStringLiteral("talk view, disconnected: closeAutoSwitchMode"));
        closeAutoSwitchMode();
        resumeDefaultAudioMode();
    }
    // Set after the test above, which needs the old value. Sounds and late first pictures are
    // refused from now on.
    m_dismissed = true;
    if (presentingViewController())
        dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- buttons

void TalkViewController::btnPressedAccept()
{
    // The engine is told first; the screen does not wait for its reply.
    if (m_calls.answerCall)
        m_calls.answerCall();
    // Keeps a second tap from answering the call twice.
    btnAccept->setEnabled(false);
    // Only the view changes here. The talk time, m_conneted and the in-call buttons wait for the
    // engine's Connected status.
    switchToConnectedView();
}

// Refusing and hanging up are the same engine operation, so both buttons take one path.
void TalkViewController::btnPressedReject() { executeHangup(); }
void TalkViewController::btnPressedHangup() { executeHangup(); }
// Closes without telling the engine: its buttons stand in the rows shown after a call has failed
// or was never placed.
void TalkViewController::btnPressedReturn() { switchToDisconnectedStatus(); }

void TalkViewController::btnPressedDial()
{
    const QString mobile = dialNumber();
    if (!mobile.isEmpty())
        UIApplication::sharedApplication()->openURL(QUrl(QStringLiteral("tel:") + mobile));
}

void TalkViewController::btnPressedTryAgain()
{
    // Repeats the call with the same number and the same m_withVideo. placeCall() replaces
    // m_callID, so a late status carrying the failed call's id is ignored.
    switchToCallingStatus(m_remoteNumber);
    placeCall();
}

void TalkViewController::btnPressedInvite()
{
    OLBIReportEvent(QStringLiteral("CALL_FAIL"), QStringLiteral("E099"));
    OLBIReportEvent(QStringLiteral("CALL"), QStringLiteral("E070"));
    OLBuddyManager* manager = buddies();
    if (!manager)
        return;
    OLError error;
    // The reply may come after the user has closed the screen; the pointer is null by then and the
    // reply is dropped.
    QPointer<TalkViewController> self(this);
    const bool started = manager->asyncInviteBuddy(m_remoteNumber, OLAsyncCallback([self](const OLAsyncResult& r) {
        if (!self)
            return;
        const QString text = r.successed() ? QStringLiteral("短信邀请已发送!") : r.error().getDescription();
        // Success and failure differ in text and tag, but tapping the button closes the screen in
        // both cases.
        self->showAlertLater(text, {QStringLiteral("确定")}, r.successed() ? kTagInviteSent : kTagInviteFailed);
    }), &error);
    // When the request could not be started, the user sees the same kind of alert as for a failed
    // one.
    if (!started)
        showAlertLater(error.getDescription(), {QStringLiteral("确定")}, kTagInviteFailed);
}

void TalkViewController::btnPressedMute()
{
    OLBIReportEvent(QStringLiteral("CALL_PAGE"), QStringLiteral("E047"));
    // The button's selected state is the record of being muted: it is turned over first and then
    // passed to the engine.
    btnMute->setSelected(!btnMute->isSelected());
    ol::call(videoManager(), &OLVideoManager::muteMic, btnMute->isSelected());
    if (btnMute->isSelected())
        UIClock::schedule(this, 0, [this] { showHUD(QStringLiteral("Mute"), QStringLiteral("麦克风已关闭")); });
}

void TalkViewController::btnPressedCloseVideo()
{
    OLBIReportEvent(QStringLiteral("CALL_PAGE"), QStringLiteral("E048"));
    // The selected state is more than looks: isManualClosed() reads it, so the camera stays closed
    // when the application returns to the foreground.
    btnCloseVideo->setSelected(!btnCloseVideo->isSelected());
    const bool closed = btnCloseVideo->isSelected();
    ol::call(videoManager(), &OLVideoManager::closeVideo, closed);
    // A voice call, or one whose video has been released, has no child.
    if (PresentViewController* video = m_video.child())
        video->showLocalVideo(!closed);
    showLocalPortrait(closed);
    if (closed)
        UIClock::schedule(this, 0, [this] { showHUD(QStringLiteral("CloseVideo"), QStringLiteral("摄像头已关闭")); });
}

void TalkViewController::btnPressedSwitchCamera()
{
    OLBIReportEvent(QStringLiteral("CALL_PAGE"), QStringLiteral("E053"));
    if (PresentViewController* video = m_video.child())
        video->switchCamera();
}

// False while the button does not exist yet, that is before loadView().
bool TalkViewController::isManualClosed() const { return btnCloseVideo && btnCloseVideo->isSelected(); }

// ---------------------------------------------------------------- call flow

void TalkViewController::executeHangup()
{
    // The engine call ends before the screen lets go of the video and the events.
    if (m_calls.hangup)
        m_calls.hangup();
    m_ringer.stopAll();
    // Comes before the close, while the talk time is still running, because a callee's new contact
    // depends on m_talkTime.startMs().
    addBuddyWhenEnd(m_remoteNumber);
    switchToDisconnectedStatus();
}

// Runs when the engine reports the connection, on both sides. On the callee's side
// btnPressedAccept() has already switched the view, so the steps of switchToConnectedView() must
// bear being repeated.
void TalkViewController::switchToConnectedStatus()
{
    m_conneted = true;
    m_everConnected = true;
    m_talkTime.start();
    enableControlsAfterConnected();
    switchToConnectedView();
}

void TalkViewController::switchToConnectedView()
{
    // Keeps the device from going to sleep during the talk; the end of the call switches the idle
    // timer back on.
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
    m_ringer.stopAll();
    showTopInfoBar(false);
    showCallBar(true);
    showIncomingCallButtons(false);
    // The peer's first picture can come before this point, and then the loading tip must not cover
    // it.
    if (m_withVideo && !m_receivedVideo)
        showRemotePortraitGroup(true, true, false);
    showTalkTimeGroup(true, false);
    showBottomInfo(false);
    // Observers receive this screen itself as a QObject pointer.
    NSNotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("trd_conn_status_changed"), QVariant::fromValue<QObject*>(this));
    // The own picture has filled the screen so far; now it moves to its corner and the peer's
    // takes the whole area.
    if (PresentViewController* video = m_video.child()) {
        video->updateLocalPresentRect(defaultLocalVideoRectOnConnected());
        video->updateRemotePresentRect(defaultRemoteVideoRectOnConnected());
    }
}

// The top bar is left as it is, since lblInfo in it says that the call failed. The reason goes
// into the notice above the retry row, and the call bar gives up its place to that row.
void TalkViewController::switchToTryAgainStatus(const QString& text)
{
    m_ringer.stopAll();
    m_talkTime.stop();
    showTalkTimeGroup(false, false);
    lblInfo->setText(QStringLiteral("呼叫失败"));
    m_bottomInfo->setText(text);
    showCallBar(false);
    showInviteControls(false);
    showIncomingCallButtons(false);
    showBottomInfo(true);
    showTryAgainControls(true);
}

void TalkViewController::switchToAlertStatus(const QString& text)
{
    m_ringer.stopAll();
    m_talkTime.stop();
    showTalkTimeGroup(false, false);
    showTopInfoBar(true);
    showCallBar(true);
    showInviteControls(false);
    showIncomingCallButtons(false);
    showBottomInfo(false);
    showTryAgainControls(false);
    // The order of the buttons matters: the first has index 0 and redials, the second has index 1
    // and returns. alertViewClickedButtonAtIndex() relies on this for tag 0.
    showAlertLater(text, {QStringLiteral("重拨"), QStringLiteral("返回")}, 0);
}

// For failures where redialling is not offered. It prepares the screen as switchToAlertStatus()
// does and differs in the alert alone.
void TalkViewController::switchToAlertReturnStatus(const QString& text)
{
    m_ringer.stopAll();
    m_talkTime.stop();
    showTalkTimeGroup(false, false);
    showTopInfoBar(true);
    showCallBar(true);
    showInviteControls(false);
    showIncomingCallButtons(false);
    showBottomInfo(false);
    showTryAgainControls(false);
    // The tag makes any tap close the screen, so index 0 does not mean redialling here.
    showAlertLater(text, {QStringLiteral("返回")}, kTagReturn);
}

// Reached from the registration query, before a call is placed, so unlike the other failure states
// it has no talk time to stop.
void TalkViewController::switchToInviteStatus()
{
    m_ringer.stopAll();
    lblInfo->setText(QStringLiteral("拨打失败"));
    m_bottomInfo->setText(QStringLiteral("对方不是托维玛用户，是否发送邀请?"));
    showCallBar(false);
    showIncomingCallButtons(false);
    showTryAgainControls(false);
    showBottomInfo(true);
    showInviteControls(true);
}

// Continues after the query whether the peer is registered. Success places the call,
// kNotRegistered offers an invitation, and any other error closes the screen without a message.
void TalkViewController::asyncQueryBuddyRegisterCallback(const OLAsyncResult& result)
{
    if (result.successed()) {
        m_isCaller = true;
        // The query carries the number along as its context; an empty one keeps the number already
        // set.
        const QString number = result.context().toString();
        if (!number.isEmpty())
            m_remoteNumber = number;
        placeCall();
        return;
    }
    if (result.error().code() == kNotRegistered) {
        OLBIReportEvent(QStringLiteral("CALL"), QStringLiteral("E065"));
        OLBIReportEvent(QStringLiteral("CALL"), QStringLiteral("E067"));
        OLBIReportCallFail(QString(), QStringLiteral("CF003"));
        switchToInviteStatus();
        return;
    }
    switchToDisconnectedStatus();
}

namespace {

// How the screen shows a call's failure.
enum class CallErrorShow { Alert, TryAgain, AlertReturn, Disconnect };

// One failure: the code to look for, the way to show it and the text that goes with it.
struct CallErrorRow {
    qint64 code;
    CallErrorShow show;
    const char* text; // UTF-8; none for a plain disconnection
};

// The failures the screen tells apart; any other code is "呼叫失败，未知错误" with only "返回". No answer
// (26000006) is told to the caller only; the callee's screen just closes.
const CallErrorRow kCallErrors[] = {
    {26000001, CallErrorShow::Alert, "网络连接中断，通话已结束"}, // the media or the signalling of a call went
    {26000002, CallErrorShow::Alert, "对方无应答"},
    {26000004, CallErrorShow::AlertReturn, "呼叫失败，无法建立音视频连接"},
    {26000008, CallErrorShow::Alert, "您拨打的用户正忙，请稍候再拨"},
    {26000009, CallErrorShow::Alert, "您拨打的用户正忙，请稍候再拨"},
    {26000006, CallErrorShow::Alert, "对方无应答"},
    {26000012, CallErrorShow::Alert, "网络超时，请稍后重试"},
    {26000005, CallErrorShow::TryAgain, "对方不在线"},
    {26000010, CallErrorShow::TryAgain, "对方已设置隐私陌生人免打扰，无法进行此操作"},
    {26000013, CallErrorShow::AlertReturn, "您不是对方的好友，无法进行呼叫"},
    {26000014, CallErrorShow::AlertReturn, "呼叫失败，您已经将对方加入黑名单"},
    {26000015, CallErrorShow::AlertReturn, "呼叫失败，对方已经将您加入黑名单"},
    {26000007, CallErrorShow::Disconnect, nullptr},
};
// Used when the search finds nothing. Its code 0 differs from 26000006, so the rule for a callee
// without an answer never applies to it.
constexpr CallErrorRow kUnknownCallError{0, CallErrorShow::AlertReturn, "呼叫失败，未知错误"};

} // namespace

// Looks the code up in the table and hands over to one state. For example 26000005 offers the
// retry row with "对方不在线", while a code that is not listed gives an alert with only "返回".
void TalkViewController::handleCallError(const OLError& error)
{
    // Without an error there is nothing to show, and the screen stays in its state.
    if (error.isNull())
        return;
    const auto found = std::find_if(std::begin(kCallErrors), std::end(kCallErrors),
                                    [&](const CallErrorRow& r) { return r.code == error.code(); });
    const CallErrorRow& row = found != std::end(kCallErrors) ? *found : kUnknownCallError;
    const bool calleeWithoutAnswer = row.code == 26000006 && !m_isCaller;
    // The row for a plain disconnection has no text; fromUtf8() turns the null pointer into a null
    // string, which that case does not use.
    const QString text = QString::fromUtf8(row.text);
    // The callee's exception overrides the row's own choice before the switch, so the table needs
    // no second row for the same code.
    switch (calleeWithoutAnswer ? CallErrorShow::Disconnect : row.show) {
    case CallErrorShow::Alert:
        switchToAlertStatus(text);
        break;
    case CallErrorShow::TryAgain:
        switchToTryAgainStatus(text);
        break;
    case CallErrorShow::AlertReturn:
        switchToAlertReturnStatus(text);
        break;
    case CallErrorShow::Disconnect:
        switchToDisconnectedStatus();
        break;
    }
}

void TalkViewController::addBuddyWhenEnd(const QString& number)
{
    // Only a call that connected leaves a contact behind; a callee keeps the caller only after a real talk.
    if (!m_everConnected || number.isEmpty())
        return;
    // The limit itself still counts as too short: a talk of exactly kAddAfterTalkMs adds nobody. A
    // caller skips this test, so any connected call is enough on that side.
    if (!m_isCaller && UIClock::nowMs() - m_talkTime.startMs() <= kAddAfterTalkMs)
        return;
    OLBuddyManager* manager = buddies();
    // Someone already in the list is not added again.
    if (!manager || manager->getBuddyInList(number))
        return;
    m_everConnected = false; // one request per call
    OLError error;
    // Worked out now, since the reply may come when the screen no longer exists.
    const QString fallbackName = getSuitableName(number);
    QPointer<TalkViewController> self(this);
    const bool started = manager->asyncAddBuddy(number, OLAsyncCallback([self, fallbackName](const OLAsyncResult& r) {
        if (!r.successed()) {
            // An error alert belongs to the screen and is dropped with it. The success message
            // below goes to the key window and so appears even after the screen has closed.
            if (self)
                self->handleAddBuddyError(r.error());
            return;
        }
        QString name;
        // The result is either a buddy object or a map with a name entry; an empty name from both
        // falls back to the one taken before the request.
        if (const OLBuddyPtr buddy = r.result().value<OLBuddyPtr>())
            name = buddy->name();
        else
            name = r.result().toMap().value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            name = fallbackName;
        if (UIWindow* window = UIApplication::sharedApplication()->keyWindow())
            makeToast(window, QStringLiteral("%1已成为您的联系人").arg(name), 1.0, QStringLiteral("bottom"));
    }), &error);
    // A request that was not started and gives no error ends silently.
    if (!started && !error.isNull())
        handleAddBuddyError(error);
}

void TalkViewController::handleAddBuddyError(const OLError& error)
{
    releaseAlertView();
    // The alert has no delegate, so tapping its button reaches no handler here and can neither
    // redial nor close the screen.
    auto* alert = new UIAlertView(QString(), error.getDescription(), nullptr, QStringLiteral("确定"), {});
    m_alertView = alert;
    alert->show();
}

// ---------------------------------------------------------------- events

void TalkViewController::registerEvent()
{
    // Tells switchToCallingStatus() that the call events need no second attaching.
    m_eventsAttached = true;
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).attachEvent(this, &TalkViewController::onCallStatusChange);
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).attachEvent(this, &TalkViewController::onNetworkStatusChanged);
    // This method runs again when a redial follows a loss of the network, so a property on the
    // object remembers that the lasting events are attached already.
    if (!property("ol.talk.lifeEvents").toBool()) {
        // The quality, video and application events stay attached for the screen's whole life.
        setProperty("ol.talk.lifeEvents", true);
        OLEventHandler(QLatin1String(OLEventNetworkIndication)).attachEvent(this, &TalkViewController::onNetworkIndication);
        OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).attachEvent(this, &TalkViewController::onVideoFirstFrame);
        OLEventHandler(QLatin1String(OLEventVideoOpenClose)).attachEvent(this, &TalkViewController::onVideoOpenClose);
        NSNotificationCenter::defaultCenter()->addObserver(this, UIApplicationDidEnterBackgroundNotification,
                                                           [this](const NSNotification&) { handleEnteredBackground(); });
        NSNotificationCenter::defaultCenter()->addObserver(this, UIApplicationWillEnterForegroundNotification,
                                                           [this](const NSNotification&) { handleEnteredForeground(); });
    }
}

// Detaches the two events that belong to a call. The video events stay attached, which is why
// onVideoFirstFrame() has to test m_dismissed itself.
void TalkViewController::unregisterEvent()
{
    m_eventsAttached = false;
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).detachEvent(this);
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).detachEvent(this);
}

void TalkViewController::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // An event without a result, or with one of another type, gives a null pointer and is ignored.
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (!info)
        return;
    // The second test matters when the event carries -1 as well: without it, a screen that has no
    // call would take the two ids as equal.
    if (info->callID() != m_callID || m_callID == -1) {
        OLLog(OLLogLevelInfo, QStringLiteral("CallID invalid: %1, %2").arg(info->callID()).arg(m_callID));
        return;
    }
    const int status = info->callStatus();
    // The audio route is handled before success or failure is looked at, so an ended call gives it
    // back even when it ended with an error.
    if (status == OLCallStatus::Connected) {
        OLLog(OLLogLevelInfo, QStringLiteral("talk view: openAutoSwitchMode"));
        AudioOutputMgr::getInstance()->openAutoSwitchMode();
    } else if (status >= OLCallStatus::FirstEnded && status <= OLCallStatus::LastEnded) {
        OLLog(OLLogLevelInfo, QStringLiteral("talk view: closeAutoSwitchMode"));
        closeAutoSwitchMode();
        UIApplication::sharedApplication()->setIdleTimerDisabled(false);
        m_ringer.stopAll();
        resumeDefaultAudioMode();
    }
    if (!r->successed()) {
        // Runs before handleCallError(), which may stop the talk time that a callee's contact
        // depends on. Statuses 17, 19 and 20 leave no contact; for the others addBuddyWhenEnd()
        // still asks for a connection.
        if (status != 17 && status != 19 && status != 20)
            addBuddyWhenEnd(info->remoteNumber());
        handleCallError(r->error());
        return;
    }
    if (status == OLCallStatus::FirstEnded) {
        // This side's own hang-up closes the screen at once: an end that finds the talk running is the peer's.
        if (m_conneted)
            if (UIWindow* window = UIApplication::sharedApplication()->keyWindow())
                makeToast(window, QStringLiteral("对方已挂断"), 1.0, QStringLiteral("bottom"));
        addBuddyWhenEnd(info->remoteNumber());
        switchToDisconnectedStatus();
    } else if (status == OLCallStatus::Connected) {
        switchToConnectedStatus();
    } else if (status == OLCallStatus::CallingOut) {
        // Starts a pass later. The condition given for this tone in the constructor no longer
        // holds if the call has connected or the screen has gone by then.
        UIClock::schedule(this, 0, [this] { m_ringer.play(CallRinger::CallingOut); });
    }
}

void TalkViewController::onNetworkIndication(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLNetworkIndicationArgsPtr args = r ? r->result().value<OLNetworkIndicationArgsPtr>() : nullptr;
    // The badge exists only after loadView().
    if (args && m_timeBadge)
        m_timeBadge->showNetworkIndication(args->indication());
}

QString TalkViewController::networkImageName(int indication) { return TalkTimeBadge::networkImageName(indication); }

void TalkViewController::onVideoFirstFrame(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoChangeArgsPtr args = r ? r->result().value<OLVideoChangeArgsPtr>() : nullptr;
    // The own camera's first picture is of no interest here, and a picture that comes after the
    // screen was closed must not start the display again.
    if (!args || !args->isRemote() || m_dismissed)
        return;
    // Also tells switchToConnectedView() not to bring up the loading tip if the connection is
    // reported after the picture.
    m_receivedVideo = true;
    showRemotePortraitGroup(false, false, false);
    ol::call(videoManager(), &OLVideoManager::setLayoutMode, false);
    ol::call(videoManager(), &OLVideoManager::showRemoteVideo, true);
}

void TalkViewController::onVideoOpenClose(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoStatusArgsPtr args = r ? r->result().value<OLVideoStatusArgsPtr>() : nullptr;
    // Before the first picture the loading tip is in charge, so a change of the peer's camera is
    // ignored until then.
    if (!args || !m_conneted || !m_receivedVideo)
        return;
    if (PresentViewController* video = m_video.child())
        video->showRemoteVideo(!args->closed());
    // When the peer's camera closes, the portrait appears with the camera-closed tip; when it
    // opens, portrait and tips all go.
    showRemotePortraitGroup(args->closed(), false, args->closed());
}

void TalkViewController::onNetworkStatusChanged(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // Only a successful result with the value 0 counts as losing the network; other changes leave
    // the call alone.
    if (!r || !r->successed() || r->result().toInt() != 0)
        return;
    // The engine call would run on with microphone and camera after the screen went: it is ended first.
    if (m_calls.hangup && !m_dismissed)
        m_calls.hangup();
    m_ringer.stopAll();
    m_talkTime.stop();
    // Detached so that a status following the hang-up cannot close the screen before the user has
    // read the alert.
    unregisterEvent();
    showAlertLater(QStringLiteral("网络无法连接，请稍后再试"), {QStringLiteral("确定")}, kTagNetworkLost);
}

void TalkViewController::handleEnteredBackground()
{
    // A camera the user has closed is closed already. The button's state is not changed here, so
    // it still shows the user's own choice.
    if (!isManualClosed())
        ol::call(videoManager(), &OLVideoManager::closeVideo, true);
}

void TalkViewController::handleEnteredForeground()
{
    // Opens the camera again only if it was the background that closed it, not the user.
    if (!isManualClosed())
        ol::call(videoManager(), &OLVideoManager::closeVideo, false);
}

// ---------------------------------------------------------------- alerts

void TalkViewController::releaseAlertView()
{
    if (!m_alertView)
        return;
    // The member is cleared before the alert is dismissed, because dismissing may call
    // alertViewClickedButtonAtIndex() at once. That method then finds kClosedBySelf and does
    // nothing.
    UIAlertView* alert = m_alertView;
    m_alertView = nullptr;
    alert->dismissWithClickedButtonIndex(kClosedBySelf, false);
}

void TalkViewController::showAlertLater(const QString& text, const QStringList& buttons, NSInteger tag)
{
    // Works on copies of its arguments, as it runs a pass later. The alert before it is released
    // first, so the screen has at most one of these open.
    UIClock::schedule(this, 0, [this, text, buttons, tag] {
        releaseAlertView();
        // The list must hold at least one button, as first() needs an entry. With a single one,
        // mid(1) is empty and the alert has just that button.
        auto* alert = new UIAlertView(QString(), text, this, buttons.first(), buttons.mid(1));
        alert->setTag(tag);
        m_alertView = alert;
        alert->show();
    });
}

void TalkViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    const NSInteger tag = alert->tag();
    // A newer alert may already have taken the member's place, so it is cleared only for the alert
    // that was tapped.
    if (alert == m_alertView)
        m_alertView = nullptr;
    // These alerts offer nothing but leaving, so a tap closes the screen, while being closed by
    // the screen itself changes nothing.
    if (tag == kTagInviteSent || tag == kTagNetworkLost || tag == kTagInviteFailed || tag == kTagReturn) {
        if (index != kClosedBySelf)
            switchToDisconnectedStatus();
        return;
    }
    if (index == kClosedBySelf)
        return;
    // From here on it is the alert with tag 0: index 1 returns, and index 0 falls through to
    // redialling.
    if (index == 1) {
        OLBIReportEvent(QStringLiteral("CALL_FAIL"), QStringLiteral("E098"));
        switchToDisconnectedStatus();
        return;
    }
    OLBIReportEvent(QStringLiteral("CALL_FAIL"), QStringLiteral("E057"));
    switchToCallingStatus(m_remoteNumber);
    placeCall();
}

void TalkViewController::showHUD(const QString& image, const QString& text)
{
    m_lastTip = text;
    UIView* hud = CallNotice::makeWithIcon(image, text);
    hud->setCenter(view()->bounds().center());
    view()->addSubview(hud);
    // The tip can be deleted with the screen's view before its two seconds are over; the pointer
    // is null then and the step does nothing.
    QPointer<UIView> guard(hud);
    UIClock::schedule(hud, qint64(kTipSeconds * 1000), [guard] {
        if (guard) {
            guard->removeFromSuperview();
            guard->deleteLater();
        }
    });
}

// ---------------------------------------------------------------- timer

QString TalkViewController::talkTimeText(quint64 seconds)
{
    return CallTalkTimer::text(seconds);
}

void TalkViewController::updateTalkTimeUI(quint64 seconds)
{
    // The timer may tick before the label exists, see the constructor.
    if (lblTalkTime)
        lblTalkTime->setText(talkTimeText(seconds));
}

// ---------------------------------------------------------------- sounds and audio route

void TalkViewController::closeAutoSwitchMode() { AudioOutputMgr::getInstance()->closeAutoSwitchMode(); }

void TalkViewController::resumeDefaultAudioMode()
{
    // Play and record with the loudspeaker as the default route.
    AudioOutputMgr::getInstance()->switchToSpeaker(true);
}

// ---------------------------------------------------------------- animation of the controls

void TalkViewController::startAnimation(int type)
{
    // The status bar goes and comes with the controls, at the start of the animation; other types
    // leave it alone.
    if (type == PresentViewController::kAnimationHide)
        UIApplication::sharedApplication()->setStatusBarHidden(true);
    else if (type == PresentViewController::kAnimationShow)
        UIApplication::sharedApplication()->setStatusBarHidden(false);
}

// doAnimation() works out each position from the progress alone, so nothing is left to finish or
// undo here.
void TalkViewController::stopAnimation(int) {}

void TalkViewController::doAnimation(float progress, int type)
{
    // Only showing and hiding move the controls; for other types the frames stay as they are.
    if (type != PresentViewController::kAnimationShow && type != PresentViewController::kAnimationHide)
        return;
    const CGFloat p = progress;
    const CGFloat down = CallVideoLayout::slideDown(p, type == PresentViewController::kAnimationHide);
    const CGRect b = view()->bounds();
    // Moved from the resting frame and not from the current one, so the steps do not add up and a
    // repeated progress gives the same place.
    viewCallBar->setFrame(CallVideoLayout::callBarFrame(b).translated(0, down));
    imgLocoaPortrait->setFrame(CallVideoLayout::ownPortraitFrame(b).translated(0, down));
    // The talk time fades while the bar slides. At progress 0.25 its alpha is 0.25 when showing
    // and 0.75 when hiding; a finished hide leaves 0.
    viewTime->setAlpha(type == PresentViewController::kAnimationShow ? p : 1 - p);
}
