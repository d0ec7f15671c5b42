/*
 * Runs random-call mode: joins the pool, takes the role it assigns, and passes from one stranger's
 * call to the next until the user leaves. A caller dials the candidates in m_calleeList one by
 * one; a callee waits for an incoming random call. onCallStatusChange moves the screen from
 * matching to connecting to connected, and the end of a call goes through
 * switchToDisconnectStatus, which also decides what follows. m_callID is -1 without a call, and
 * m_registerdType holds the role and, after a change during a call, the next one. Delayed steps
 * keep their ids in the m_pending fields so that they can be cancelled.
 */
#include "RandomCallViewController.h"
#include "Manager/Model/OLCallStatus.h"

#include "Base/OLCall.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "CallPeer.h"
#include "Helper/OLAreaHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLCallManager.h"
#include "Manager/OLVideoManager.h"
#include "Media/AudioOutputMgr.h"
#include "OrvaleFaceAppDelegate.h"
#include "TalkStyle.h"
#include "TalkViewController.h"
#include "Utils/OLLibUtils.h"
#include "telephony/CTCallCenter.h"
#include "ui/CallNotice.h"

#include <QCoreApplication>
#include <QUrl>

namespace {

// At 50 ms a step, the 5 s fill takes about 100 steps.
constexpr qint64 kFillStepMs = 50;
// A dismissal of the invitation that is neither of its buttons.
constexpr NSInteger kClosedBySelf = 1000;

// The set is built on first use and lives as long as the process; an empty one means that the
// registry's operations apply.
RandomCallOperations& testOperations()
{
    static RandomCallOperations ops;
    return ops;
}

OLCallManager* callManager() { return OLFactory::GetInstance()->callManager(); }
OLBuddyManager* buddyManager() { return OLFactory::GetInstance()->buddyManager(); }

using TalkStyle::makeLabel;

QString roleText(bool caller) { return caller ? QStringLiteral("主叫") : QStringLiteral("被叫"); }

// A notice on the dark card look, SIZE points, added to VIEW under the talk time TIME, which it would otherwise
// cover.
UIView* addNotice(UIView* view, const UILabel* time, const QString& text, const CGSize& size)
{
    UIView* notice = CallNotice::makeText(text, size);
    // The centre lies half the notice's height below its top edge: a notice 44 high has its centre
    // at 22, so its top stays one small gap under the talk time.
    notice->setCenter(CGPoint(view->bounds().center().x(), time->frame().bottom() + OLSpacing::kSmall + size.height() / 2));
    view->addSubview(notice);
    return notice;
}

} // namespace

const QString RandomCallViewController::kRotationKey = QStringLiteral("rotationAnimation");

// Binds each operation to the managers, which are looked up at the time of the call rather than
// held. Without a manager the answers are those of a refusal: false from the pool, -1 from a call,
// null for a person. The controller handles these like any other failure.
RandomCallOperations RandomCallOperations::registry()
{
    RandomCallOperations ops;
    ops.enterPool = [](int expire, const OLAsyncCallback& callback, OLError* error) {
        OLCallManager* calls = callManager();
        return calls && calls->asyncEnterRandomCallState(expire, callback, error);
    };
    ops.exitPool = [] {
        if (OLCallManager* calls = callManager())
            calls->asyncExitRandomCallState(OLAsyncCallback(), nullptr);
    };
    ops.getCandidates = [](int count, const OLAsyncCallback& callback, OLError* error) {
        OLCallManager* calls = callManager();
        return calls && calls->asyncGetRandomCallMobiles(count, callback, error);
    };
    ops.makeCall = [](const QString& userId, OLError* error) -> qint64 {
        OLCallManager* calls = callManager();
        // The -1 is also the controller's mark for having no call, so makeCall can store the
        // answer directly and test it.
        return calls ? calls->asyncMakeRandomCall(userId, true, error) : -1;
    };
    ops.answerCall = [] { ol::call(callManager(), &OLCallManager::asyncAnswerCall); };
    ops.hangup = [] { ol::call(callManager(), &OLCallManager::asyncHangup); };
    ops.rejectBusy = [](qint64 callID) { ol::call(callManager(), &OLCallManager::asyncRejectCallBusy, callID); };
    ops.findBuddy = [](const QString& userId, bool* created) -> OLBuddyPtr {
        OLBuddyManager* buddies = buddyManager();
        if (!buddies)
            return nullptr;
        // A new person's detail is fetched; its arrival is announced as a change of the people's records.
        OLBuddyPtr b = buddies->findOrCreateBuddyExt(userId, false, created);
        if (created && *created)
            buddies->asyncGetBuddyDetail(userId, OLAsyncCallback(), nullptr);
        return b;
    };
    ops.fetchUserDetail = [](const QString& userId) {
        if (OLBuddyManager* buddies = buddyManager())
            buddies->asyncGetBuddyDetail(userId, OLAsyncCallback(), nullptr);
    };
    ops.ownUserId = [] {
        OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
        const OLAccountPtr account = accounts ? accounts->account() : nullptr;
        return account ? account->userId() : QString();
    };
    return ops;
}

// Affects controllers made afterwards; an existing one keeps the copy it took in its constructor.
void RandomCallViewController::overrideOperations(const RandomCallOperations& ops) { testOperations() = ops; }

// enterPool alone decides which set is used, and the sets are not mixed: a test set without it is
// ignored as a whole, and one with it must bring makeCall, answerCall and hangup too, as these are
// called unchecked.
RandomCallViewController::RandomCallViewController()
    : m_connectingTime(this, [this](quint64 seconds) { updateConnectingTimeUI(seconds); }),
      m_talkTime(this, [this](quint64 seconds) { updateTalkTimeUI(seconds); })
{
    const RandomCallOperations& test = testOperations();
    m_ops = test.enterPool ? test : RandomCallOperations::registry();
}

// Covers a controller that is destroyed without exit. The idle timer is released only if
// uninitialize has not done so already, and whatever is still scheduled for this object is
// cancelled, since those functions use it.
RandomCallViewController::~RandomCallViewController()
{
    // The views may be gone already: only what lives outside them is ended here.
    if (m_initialized)
        UIApplication::sharedApplication()->setIdleTimerDisabled(false);
    m_callback.cancel();
    if (m_timerCheckCallee)
        m_timerCheckCallee->invalidate();
    m_callcenter.reset();
    OLNotificationCenter::defaultCenter().removeObserver(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    UIClock::cancelAll(this);
}

// ---------------------------------------------------------------- view

void RandomCallViewController::loadView()
{
    // The view gets the screen's size here. The card and the bottom bar are made at the origin
    // with just their sizes; initializeControlLayoutAndProps puts them in place.
    auto* view = new UIView(UIScreen::mainScreen()->bounds());
    view->setBackgroundColor(TalkStyle::randomBackground());
    setView(view);
    const CGFloat w = view->bounds().width();

    btnExit = new UIButton(CGRect(10, 24, 60, 36));
    btnExit->setTitle(QStringLiteral("退出"), UIControlStateNormal);
    btnExit->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    btnExit->titleLabel()->setFont(TalkStyle::buttonFont());
    btnExit->addTarget(this, [this](UIControl*) { btnExitPressed(); }, UIControlEventTouchUpInside);
    view->addSubview(btnExit);

    lblInfo = makeLabel(view, TalkStyle::nameFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblInfo->setFrame(CGRect(70, 26, w - 140, 32));
    lblDebugInfo = makeLabel(view, TalkStyle::smallFont(), TalkStyle::infoSecondary(), NSTextAlignmentCenter);
    lblDebugInfo->setFrame(CGRect(20, 60, w - 40, 20));

    const CGFloat side = TalkStyle::kRandomPortraitSize;
    const CGRect portrait((w - side) / 2, TalkStyle::kRandomPortraitTop, side, side);
    // Background, mask and portrait share one frame. showMatchingScene shows either the first two,
    // with the mask turning, or the portrait.
    imgMatchingBak = new UIImageView(portrait);
    imgMatchingBak->setImage(UIImage::imageNamed(QStringLiteral("RC_MatchingBak")));
    view->addSubview(imgMatchingBak);
    imgMatchingMask = new UIImageView(portrait);
    imgMatchingMask->setImage(UIImage::imageNamed(QStringLiteral("RC_MatchingMask")));
    view->addSubview(imgMatchingMask);
    imgPortrait = new UIImageView(portrait);
    imgPortrait->setContentMode(UIViewContentModeScaleAspectFill);
    // Image views ignore touches by default, and initialize attaches the swipe recognizers to this
    // one.
    imgPortrait->setUserInteractionEnabled(true);
    view->addSubview(imgPortrait);

    lblTalkTime = makeLabel(view, TalkStyle::bigTimeFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblTalkTime->setFrame(CGRect(0, portrait.bottom() + 8, w, 30));

    // The peer's card.
    viewInfo = new UIView(CGRect(0, 0, w, TalkStyle::kRandomInfoHeight));
    lblName = makeLabel(viewInfo, TalkStyle::nameFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblName->setFrame(CGRect(20, 4, w - 40, 28));
    // Gender, age and city form one row around the middle. At a width of 320 the picture takes 100
    // to 118, the age 122 to 162 and the city 164 to 300, which leaves 20 at the right edge.
    imgGender = new UIImageView(CGRect(w / 2 - 60, 40, 18, 18));
    viewInfo->addSubview(imgGender);
    lblAge = makeLabel(viewInfo, TalkStyle::infoFont(), TalkStyle::infoSecondary(), NSTextAlignmentLeft);
    lblAge->setFrame(CGRect(w / 2 - 38, 38, 40, 22));
    lblCity = makeLabel(viewInfo, TalkStyle::infoFont(), TalkStyle::infoSecondary(), NSTextAlignmentLeft);
    lblCity->setFrame(CGRect(w / 2 + 4, 38, w / 2 - 24, 22));
    view->addSubview(viewInfo);

    // The bottom bar: loudspeaker, hang-up (with the connecting fill and its tips), open video.
    viewCall = new UIView(CGRect(0, 0, w, TalkStyle::kRandomCallBarHeight));
    lblTipHangup = makeLabel(viewCall, TalkStyle::smallFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblTipHangup->setFrame(CGRect(20, 4, w - 40, 20));
    lblTipHangup->setText(QStringLiteral("不想聊？点挂机或左右滑动头像换人"));
    lblTipTime = makeLabel(viewCall, TalkStyle::smallFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblTipTime->setFrame(CGRect(20, 24, w - 40, 20));
    btnSpeaker = new UIButton(CGRect(24, 56, 56, 56));
    btnSpeaker->addTarget(this, [this](UIControl*) { btnSpeakerPressed(); }, UIControlEventTouchUpInside);
    viewCall->addSubview(btnSpeaker);
    // At a width of 320 the three buttons just meet: loudspeaker 24 to 80, hang-up 80 to 240,
    // video 240 to 296. A wider hang-up button would overlap its neighbours there. Being 50 high
    // at 59, it shares its centre line at 84 with the 56 high ones at 56.
    btnHangupFront = new UIButton(CGRect((w - 160) / 2, 59, 160, 50));
    btnHangupFront->titleLabel()->setFont(TalkStyle::buttonFont());
    btnHangupFront->addTarget(this, [this](UIControl*) { btnHangupPressed(); }, UIControlEventTouchUpInside);
    viewCall->addSubview(btnHangupFront);
    btnOpenVideo = new UIButton(CGRect(w - 80, 56, 56, 56));
    btnOpenVideo->addTarget(this, [this](UIControl*) { btnOpenVideoPressed(); }, UIControlEventTouchUpInside);
    viewCall->addSubview(btnOpenVideo);
    view->addSubview(viewCall);
}

void RandomCallViewController::viewDidLoad()
{
    // The labels are emptied before initialize, which writes the first texts into them.
    lblDebugInfo->setText(QString());
    lblInfo->setText(QString());
    initialize();
    detectCall();
}

void RandomCallViewController::initializeControlLayoutAndProps()
{
    const CGRect b = view()->bounds();
    // The bar is placed first because the card's position is derived from the bar's top edge.
    viewCall->setFrame(CGRect(0, b.height() - viewCall->height(), b.width(), viewCall->height()));
    viewInfo->setFrame(CGRect(0, viewCall->y() - viewInfo->height(), b.width(), viewInfo->height()));
    // The view is laid out at the screen's size before a container fits it: the bar and the card keep to the
    // bottom edge of whatever height it gets.
    viewCall->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);
    viewInfo->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleWidth);

    btnHangupFront->layer()->setBorderWidth(0);
    btnHangupFront->layer()->setCornerRadius(5);
    btnHangupFront->layer()->setMasksToBounds(true);
    // The connecting fill lies at index 0, behind the button's title, and takes no touches, so the
    // button stays usable while it grows. The button clips to its bounds, which keeps the fill
    // inside the rounded corners.
    maskView = new UIView(CGRect(0, 0, btnHangupFront->width(), btnHangupFront->height()));
    maskView->setBackgroundColor(TalkStyle::rejectCountdown());
    maskView->setHidden(true);
    maskView->setUserInteractionEnabled(false);
    btnHangupFront->insertSubviewAtIndex(maskView, 0);

    // A short screen centres the portrait between the top line and the card.
    if (UIScreen::mainScreen()->bounds().height() <= 480) {
        // Half of the space left between the line at 65 and the card goes above the portrait: with
        // 40 points left over it starts at 65 + 20 = 85. The matching pictures move along, as they
        // must cover the same place.
        const CGFloat top = 65 + (b.height() - 65 - viewCall->height() - viewInfo->height() - imgPortrait->height()) * 0.5;
        for (UIImageView* v : {imgPortrait, imgMatchingBak, imgMatchingMask})
            v->setFrame(CGRect(v->x(), top, v->width(), v->height()));
        lblTalkTime->setFrame(CGRect(0, imgPortrait->frame().bottom() + 4, b.width(), 30));
    }
    // A radius of half the side turns the square portrait into a circle.
    imgPortrait->layer()->setCornerRadius(TalkStyle::kRandomPortraitSize / 2);
    imgPortrait->layer()->setBorderWidth(0);
    imgPortrait->layer()->setBorderColor(UIColor::whiteColor());
    imgPortrait->layer()->setMasksToBounds(true);

    btnSpeaker->setImage(UIImage::imageNamed(QStringLiteral("RC_Speaker")), UIControlStateNormal);
    btnSpeaker->setImage(UIImage::imageNamed(QStringLiteral("RC_Speaker_Down")), UIControlStateSelected);
    btnOpenVideo->setImage(UIImage::imageNamed(QStringLiteral("RC_OpenVideoEnable")), UIControlStateNormal);
    btnOpenVideo->setImage(UIImage::imageNamed(QStringLiteral("RC_OpenVideoDisable")), UIControlStateDisabled);
}

// ---------------------------------------------------------------- entering and leaving

void RandomCallViewController::initialize()
{
    // Sets the state back before anything can report: no call, no candidates, no role yet, and the
    // status counts as matching.
    m_inviteSide = m_receivedVideo = m_doingMatchingAnimation = m_useSpeaker = m_connected = false;
    m_matchingStatus = true;
    stopCheckCalleeTimer();
    m_callID = -1;
    m_calleeList.clear();
    m_registerdType.clear();
    // Has to be set before asyncRegister. If the pool refuses at once, the callback runs inside
    // that call, and it drops answers while this flag is false.
    m_initialized = true;

    registerEvent();
    asyncRegister();

    // A swipe in either direction means the same, the next person.
    for (unsigned direction : {UISwipeGestureRecognizerDirectionLeft, UISwipeGestureRecognizerDirectionRight}) {
        auto* swipe = new UISwipeGestureRecognizer(this, &RandomCallViewController::swipe);
        swipe->setDirection(direction);
        imgPortrait->addGestureRecognizer(swipe);
    }
    // Kept as a member so that uninitialize can cancel it and a candidate list that arrives late
    // no longer reaches the controller.
    m_callback = OLAsyncCallback(this, &RandomCallViewController::asyncGetCalleeListCallback);

    initializeControlLayoutAndProps();
    // Shows the matching scene until the pool's answer starts the actual role.
    startWaitingCall();
    startCheckCalleeTimer();
    enableOpenVideoButton(false);
    // The device stays awake while the mode runs.
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
}

// Clearing the flag first makes asyncRegisterCallback drop an answer still on its way. exit calls
// this after endCall, because ending a call puts the matching scene back and with it the animation
// that is stopped here.
void RandomCallViewController::uninitialize()
{
    m_initialized = false;
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
    m_callback.cancel();
    stopCheckCalleeTimer();
    unregisterEvent();
    for (quint64* id : {&m_pendingRegister, &m_pendingMakeCall, &m_pendingConnectingInfo, &m_pendingAnswer, &m_pendingNoAnswer})
        cancelPending(*id);
    stopConnectingAnimation();
    stopTalkTimer();
    stopConnectingTimer();
    stopMatchingAnimation();
    if (m_callcenter)
        m_callcenter->setCallEventHandler(nullptr);
}

// An event added here belongs in unregisterEvent's list as well, or it would still be delivered
// after the mode has ended.
void RandomCallViewController::registerEvent()
{
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).attachEvent(this, &RandomCallViewController::onCallStatusChange);
    OLEventHandler(QLatin1String(OLEventBuddysInfoChanged)).attachEvent(this, &RandomCallViewController::buddysInfoChanged);
    OLEventHandler(QLatin1String(OLEventVideoFirstFrame)).attachEvent(this, &RandomCallViewController::onVideoFirstFrame);
    NSNotificationCenter::defaultCenter()->addObserver(this, UIApplicationWillEnterForegroundNotification,
                                                       [this](const NSNotification&) { handleEnteredForeground(); });
}

void RandomCallViewController::unregisterEvent()
{
    for (const char* name : {OLEventCallStatusChange, OLEventBuddysInfoChanged, OLEventVideoFirstFrame})
        OLEventHandler(QLatin1String(name)).detachEvent(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void RandomCallViewController::detectCall()
{
    m_callcenter = std::make_unique<CTCallCenter>();
    // Called on the telephony watch's thread: only a cellular call that connects ends the mode, on main.
    QPointer<RandomCallViewController> guard(this);
    m_callcenter->setCallEventHandler([guard](const CTCall& call) {
        if (call.callState != CTCallStateConnected)
            return;
        // The work is queued on the application object, as the controller may be gone by the time
        // it runs. The guard and m_left are tested on the main thread just before the exit.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [guard] {
            if (guard && !guard->m_left)
                guard->exit();
        }, Qt::QueuedConnection);
    });
}

void RandomCallViewController::btnExitPressed() { exit(); }

// The exit button, a cellular call and the failure notice all lead here, and m_left makes a second
// arrival harmless. The order matters: the call is ended without a successor, then the pool is
// left, then timers and events are dropped, and the screen is dismissed last.
void RandomCallViewController::exit()
{
    if (m_left)
        return;
    closeAutoSwitchMode();
    endCall(false);
    if (m_ops.exitPool)
        m_ops.exitPool();
    uninitialize();
    m_left = true;
    if (presentingViewController())
        dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- pool and roles

quint64 RandomCallViewController::later(qint64 ms, std::function<void()> fn)
{
    // Scheduled in this object's name, which lets the destructor cancel it with the rest.
    return UIClock::schedule(this, ms, std::move(fn));
}

// Takes the id by reference and zeroes it, since 0 stands for nothing pending; calling it again
// does nothing.
void RandomCallViewController::cancelPending(quint64& id)
{
    if (id)
        UIClock::cancel(id);
    id = 0;
}

// Serves both the first joining and the renewals.
void RandomCallViewController::asyncRegister()
{
    m_pendingRegister = 0;
    OLError error;
    const OLAsyncCallback callback(this, &RandomCallViewController::asyncRegisterCallback);
    // False means the request was not accepted, so the failure is handed to the callback here and
    // takes the same path as a late one.
    if (!m_ops.enterPool(kPoolExpireSeconds, callback, &error))
        asyncRegisterCallback(OLAsyncResult::failure(error));
}

void RandomCallViewController::asyncRegisterCallback(const OLAsyncResult& result)
{
    if (!m_initialized)
        return;
    if (!result.successed()) {
        OLLog(OLLogLevelInfo, QStringLiteral("random call: joining the pool failed: %1").arg(result.error().getDescription()));
        // A renewal that fails during a call must not disturb it, so it is tried again later. In
        // the matching state, or before the first success, the failure ends the mode after a
        // notice.
        if (registeredSucs() && !m_matchingStatus) {
            cancelPending(m_pendingRegister);
            m_pendingRegister = later(kRenewMs, [this] { asyncRegister(); });
        } else {
            switchToMatchingFailed(QStringLiteral("匹配失败，请稍后重试"));
        }
        return;
    }
    const bool caller = result.result().toBool();
    // The first answer sets the role and starts it; a later one with the same role is a plain
    // renewal and leaves the running search alone.
    if (!registeredSucs()) {
        m_registerdType = {caller};
        showDebugInfo(caller ? QStringLiteral("注册成功：主叫") : QStringLiteral("注册成功：被叫"));
        startRole();
    } else if (caller != m_registerdType.first()) {
        if (m_matchingStatus) {
            m_registerdType = {caller};
            // The old role's waiting redial is dropped, otherwise a user who has become a callee
            // would still dial out.
            cancelPending(m_pendingMakeCall);
            startRole();
            showDebugInfo(caller ? QStringLiteral("注册成功，状态切换到：主叫") : QStringLiteral("注册成功，状态切换到：被叫"));
        } else {
            // The change waits for the end of the call.
            m_registerdType = {m_registerdType.first(), caller};
        }
    }
    // Membership is renewed once a minute, but not while talking (the user is out of the pool then).
    cancelPending(m_pendingRegister);
    // Tests m_connected and not just the cancelled id, because an answer to an earlier request can
    // arrive after the call has connected.
    if (!m_connected)
        m_pendingRegister = later(kRenewMs, [this] { asyncRegister(); });
}

void RandomCallViewController::startRole()
{
    if (isCaller())
        startCallingOut();
    else
        startWaitingCall();
}

// The candidates of an earlier turn are dropped and new ones requested. Unless they are there at
// once, makeCall finds the list empty and looks again after the redial delay.
void RandomCallViewController::startCallingOut()
{
    updateTalkTimeUI(0);
    clearDebugInfo();
    switchToMatchingStatus();
    m_calleeList.clear();
    asyncGetCalleeList();
    makeCall();
}

void RandomCallViewController::asyncGetCalleeList()
{
    OLError error;
    if (m_ops.getCandidates)
        m_ops.getCandidates(kCandidateCount, m_callback, &error);
}

// A failure leaves the list as it is; the check timer asks again once it is empty.
void RandomCallViewController::asyncGetCalleeListCallback(const OLAsyncResult& result)
{
    if (!result.successed())
        return;
    const QString me = m_ops.ownUserId ? m_ops.ownUserId() : QString();
    for (const QString& id : result.result().toStringList())
        if (!id.isEmpty() && id != me) // the pool lists this user too: never dial oneself
            m_calleeList.append(id);
}

// Repeats for as long as the mode runs and replaces an earlier timer, so there is one at most.
void RandomCallViewController::startCheckCalleeTimer()
{
    stopCheckCalleeTimer();
    m_timerCheckCallee = NSTimer::scheduledTimerWithTimeInterval(kCheckCandidatesMs / 1000.0, this,
                                                                 [this](NSTimer*) { checkCalleeTimerFunction(); }, true);
}

void RandomCallViewController::stopCheckCalleeTimer()
{
    if (!m_timerCheckCallee)
        return;
    m_timerCheckCallee->invalidate();
    m_timerCheckCallee->deleteLater();
    m_timerCheckCallee = nullptr;
}

// The refill for a caller who has used up the candidates or never got an answer. A callee needs
// none, and a list with entries left is not extended.
void RandomCallViewController::checkCalleeTimerFunction()
{
    if (isCaller() && m_calleeList.isEmpty())
        asyncGetCalleeList();
}

// Dials the next candidate, or comes back after the redial delay while there is none. It schedules
// itself again only when no call was started; after a started call, switchToDisconnectStatus
// decides how to go on.
void RandomCallViewController::makeCall()
{
    m_pendingMakeCall = 0;
    switchToMatchingStatus();
    clearDebugInfo();
    if (m_calleeList.isEmpty()) {
        m_pendingMakeCall = later(kRedialMs, [this] { makeCall(); });
        return;
    }
    // Taken off the list before dialling, so a refused or unanswered candidate is not dialled
    // again from the same entry. The number must be set before switchToConnectingStatus, which
    // looks up the person by it.
    m_remoteNumber = m_calleeList.takeFirst();
    OLError error;
    m_callID = m_ops.makeCall(m_remoteNumber, &error);
    if (m_callID == -1) {
        // Refused at once: no call will report; the next candidate follows as after an empty list.
        OLLog(OLLogLevelInfo, QStringLiteral("random call: the call to %1 was refused at once").arg(m_remoteNumber));
        m_pendingMakeCall = later(kRedialMs, [this] { makeCall(); });
        return;
    }
    m_pendingConnectingInfo = later(kConnectingInfoMs, [this] { showConnectingInfo(); });
    switchToConnectingStatus();
    showDebugInfo(QStringLiteral("开始呼叫:%1").arg(m_remoteNumber));
    // Not connected within 15 s: hung up, and the next candidate follows.
    m_pendingNoAnswer = later(kNoAnswerMs, [this] { endCallAndAutoContinue(); });
}

// A callee has nothing to start: the next step comes from an incoming call in onCallStatusChange.
void RandomCallViewController::startWaitingCall()
{
    updateTalkTimeUI(0);
    clearDebugInfo();
    switchToMatchingStatus();
}

// Runs after the answer delay. A hang-up or swipe within that time cancels it through
// switchToDisconnectStatus, so a call the user has skipped is not answered.
void RandomCallViewController::answerCall()
{
    m_pendingAnswer = 0;
    m_ops.answerCall();
    showDebugInfo(QStringLiteral("来电，应答: %1").arg(m_remoteNumber));
}

// ---------------------------------------------------------------- call statuses

void RandomCallViewController::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (!info)
        return;
    const int status = info->callStatus();
    // Statuses of other calls are ignored; an incoming call passes because its id is not known
    // yet. After a hang-up m_callID is -1, so the late end of that call no longer matches and does
    // not end the following one.
    if (status != OLCallStatus::Incoming && info->callID() != m_callID)
        return;
    if (status >= OLCallStatus::FirstEnded && status <= OLCallStatus::LastEnded) {
        endedCall();
    } else if (status == OLCallStatus::Connected) {
        AudioOutputMgr::getInstance()->switchToSpeaker(m_useSpeaker);
        // Without this the time limit for answering would hang up a call that is already running.
        cancelPending(m_pendingNoAnswer);
        switchToConnectedStatus();
        showDebugInfo(QStringLiteral("连接成功: %1").arg(m_remoteNumber));
        // Depends on m_connected, which switchToConnectedStatus sets, so it has to come after it.
        openAutoSwitchModeIfNeeded();
        enableOpenVideoButton(true);
    } else if (status == OLCallStatus::CallingOut) {
        showStatus(QStringLiteral("正在接通"));
        showDebugInfo(QStringLiteral("呼叫中: %1").arg(m_remoteNumber));
    } else if (status == OLCallStatus::Incoming) {
        // Only a waiting callee without a call takes a call, and only one placed from random mode; any
        // other call (a relative's, a second stranger's) is refused as busy.
        const bool takes = registeredSucs() && !isCaller() && m_callID == -1 && info->isRandomCall();
        // The refusal concerns the new call's id alone. With call 7 running and call 9 arriving, 9
        // is refused while m_callID stays 7 and the talk goes on.
        if (!takes) {
            OLLog(OLLogLevelInfo, QStringLiteral("random call: incoming call %1 from %2 refused as busy")
                                      .arg(static_cast<int>(info->callID() & 0xffffffff))
                                      .arg(info->remoteNumber()));
            if (m_ops.rejectBusy)
                m_ops.rejectBusy(info->callID());
            return;
        }
        // From here on this call's statuses pass the id check above, and a further incoming call
        // finds m_callID taken and is refused.
        m_callID = info->callID();
        m_remoteNumber = info->remoteNumber();
        switchToConnectingStatus();
        m_pendingConnectingInfo = later(kConnectingInfoMs, [this] { showConnectingInfo(); });
        m_pendingAnswer = later(kAnswerDelayMs, [this] { answerCall(); });
        showDebugInfo(QStringLiteral("来电，延时5秒应答: %1").arg(m_remoteNumber));
    }
}

// The hang-up button serves as a status label here and is disabled, since there is no call to end.
// m_matchingStatus also lets a role change from the pool take effect at once.
void RandomCallViewController::switchToMatchingStatus()
{
    m_matchingStatus = true;
    showStatus(QStringLiteral("正在匹配..."));
    showMatchingScene(true);
    viewInfo->setHidden(true);
    btnHangupFront->setBackgroundColor(UIColor::clearColor());
    btnHangupFront->setBackgroundImage(UIImage::imageNamed(QStringLiteral("RC_Matching")), UIControlStateNormal);
    btnHangupFront->setTitle(QStringLiteral("正在匹配..."), UIControlStateNormal);
    btnHangupFront->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    btnHangupFront->setEnabled(false);
    lblTipHangup->setHidden(true);
    lblTipTime->setHidden(true);
    maskView->setHidden(true);
}

void RandomCallViewController::switchToConnectingStatus()
{
    showContactPortraitAndInfo();
    btnHangupFront->setBackgroundColor(TalkStyle::reject());
    // An empty image removes the matching picture, which would otherwise cover the red background.
    btnHangupFront->setBackgroundImage(UIImage(), UIControlStateNormal);
    btnHangupFront->setTitle(QString(), UIControlStateNormal);
    btnHangupFront->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    btnHangupFront->setEnabled(true);
    maskView->setHidden(false);
    lblTipHangup->setHidden(false);
    lblTipTime->setHidden(false);
    lblTipHangup->setTextColor(UIColor::whiteColor());
    lblTipTime->setTextColor(UIColor::whiteColor());
    startConnectingTimer();
    startConnectingAnimation();
    // From now on a role change is kept for later, and a failed renewal is retried instead of
    // ending the mode.
    m_matchingStatus = false;
}

void RandomCallViewController::switchToConnectedStatus()
{
    m_connected = true;
    // Kept for the talk screen, which receives it with the call when video is opened.
    m_connectTime = UIClock::currentDateTime();
    // Out of the pool while talking.
    cancelPending(m_pendingRegister);
    // The renewal is cancelled just before, otherwise it would put the talking user back into the
    // pool.
    if (m_ops.exitPool)
        m_ops.exitPool();
    stopConnectingTimer();
    stopConnectingAnimation();
    showStatus(QStringLiteral("已经连接"));
    startTalkTimer();
    btnHangupFront->setTitle(QStringLiteral("挂机"), UIControlStateNormal);
    lblTipHangup->setHidden(true);
    lblTipTime->setHidden(true);
    maskView->setHidden(true);
    m_matchingStatus = false;
}

// The common end of a call, whether the user hung up, the peer left or nobody answered. It clears
// the call's own state, hangs up, shows the matching scene and then, with autoContinue, chooses
// the next step. m_connected is cleared only near the end because that choice depends on it.
void RandomCallViewController::switchToDisconnectStatus(bool autoContinue)
{
    m_useSpeaker = m_inviteSide = m_receivedVideo = false;
    btnSpeaker->setSelected(false);
    enableOpenVideoButton(false);
    releaseAlertView();

    // A step left pending would act on the next call: it would answer it too early or hang it up
    // before its time.
    cancelPending(m_pendingConnectingInfo);
    cancelPending(m_pendingAnswer);
    cancelPending(m_pendingNoAnswer);

    stopTalkTimer();
    stopConnectingTimer();
    executeHangup();
    switchToMatchingStatus();
    clearDebugInfo();
    stopConnectingAnimation();
    closeAutoSwitchMode();

    if (autoContinue) {
        // A role that arrived during the call comes first: {true, false} becomes {false}, and the
        // user goes on as a callee.
        if (m_registerdType.size() == 2) {
            m_registerdType = {m_registerdType.at(1)};
            showDebugInfo(isCaller() ? QStringLiteral("空闲，状态切换到：主叫") : QStringLiteral("空闲，状态切换到：被叫"));
            cancelPending(m_pendingMakeCall);
            startRole();
        } else if (m_connected) {
            // Back into the pool; its answer starts the role anew.
            m_registerdType.clear();
            // With the role list emptied, the pool's answer counts as a first joining and starts
            // the role even if it is the same as before.
            cancelPending(m_pendingMakeCall);
            m_connected = false;
            asyncRegister();
        } else if (isCaller()) {
            // The call never connected, so the caller is still in the pool and goes on to the next
            // candidate. A callee in this position needs no step; the matching scene is already
            // waiting.
            cancelPending(m_pendingMakeCall);
            m_pendingMakeCall = later(kRedialMs, [this] { makeCall(); });
        }
    }
    m_connected = false;
    resumeDefaultAudioMode();
}

// Each failure puts up its own notice, and m_matchHUD remembers the latest. When an earlier one
// expires it is just removed; the screen is left when the latest one goes, so the user can read
// it.
void RandomCallViewController::switchToMatchingFailed(const QString& text)
{
    m_lastTip = text;
    UIView* hud = addNotice(view(), lblTalkTime, text, CGSize(220, 60));
    m_matchHUD = hud;
    // When the notice has gone, the screen leaves the mode.
    later(kTipMs, [this, hud] {
        hud->removeFromSuperview();
        hud->deleteLater();
        if (m_matchHUD == hud) {
            m_matchHUD = nullptr;
            exit();
        }
    });
}

// Without a call nothing happens, so a swipe during matching or an exit before the first call
// changes no state.
void RandomCallViewController::endCall(bool autoContinue)
{
    if (m_callID == -1) {
        OLLog(OLLogLevelInfo, QStringLiteral("random call: no call to end"));
        return;
    }
    switchToDisconnectStatus(autoContinue);
}

// Run by the no-answer delay, hence the id is zeroed first: that step is no longer pending.
void RandomCallViewController::endCallAndAutoContinue()
{
    m_pendingNoAnswer = 0;
    endCall(true);
}

// The peer ended the call. The tip is a view of its own and stays visible while the screen returns
// to matching.
void RandomCallViewController::endedCall()
{
    showTip(QStringLiteral("对方换人"));
    switchToDisconnectStatus(true);
}

void RandomCallViewController::executeHangup()
{
    // Cleared before the hang-up, so that the ended status it causes does not match in
    // onCallStatusChange and start a second disconnect.
    m_callID = -1;
    m_ops.hangup();
}

void RandomCallViewController::resumeDefaultAudioMode()
{
    // Play and record, with the loudspeaker as the default route.
    AudioOutputMgr::getInstance()->switchToSpeaker(true);
}

void RandomCallViewController::btnHangupPressed() { endCall(true); }

// Acts on the ended state alone, so one swipe skips one person.
void RandomCallViewController::swipe(UIGestureRecognizer* recognizer)
{
    if (recognizer && recognizer->state() == UIGestureRecognizerStateEnded)
        endCall(true);
}

// ---------------------------------------------------------------- display

void RandomCallViewController::showStatus(const QString& text) { lblInfo->setText(text); }

// Leaves the role on the line rather than an empty text. Callers that want their own message must
// show it after this call, as the role change in asyncRegisterCallback does.
void RandomCallViewController::clearDebugInfo() { lblDebugInfo->setText(roleText(isCaller())); }

void RandomCallViewController::showDebugInfo(const QString& text) { lblDebugInfo->setText(text); }

// Follows the start of a connecting phase with a delay; if the call ends earlier, the pending id
// is cancelled and the matching text stays.
void RandomCallViewController::showConnectingInfo()
{
    m_pendingConnectingInfo = 0;
    showStatus(QStringLiteral("正在接通"));
}

void RandomCallViewController::showTip(const QString& text)
{
    m_lastTip = text;
    UIView* tip = addNotice(view(), lblTalkTime, text, CGSize(180, 44));
    // The removal belongs to the tip and captures nothing else, so it does not need the
    // controller. Several tips can be on screen together, each with its own time.
    UIClock::schedule(tip, kTipMs, [tip] {
        tip->removeFromSuperview();
        tip->deleteLater();
    });
}

void RandomCallViewController::showMatchingScene(bool show)
{
    imgMatchingBak->setHidden(!show);
    imgMatchingMask->setHidden(!show);
    imgPortrait->setHidden(show);
    if (show)
        startMatchingAnimation();
    else
        stopMatchingAnimation();
}

void RandomCallViewController::startMatchingAnimation()
{
    // Several paths lead to the matching scene in a row; the flag keeps the rotation running
    // smoothly instead of starting again each time.
    if (m_doingMatchingAnimation)
        return;
    m_doingMatchingAnimation = true;
    UIRotationAnimation::add(imgMatchingMask, kRotationKey, 2.0, 1000000);
}

void RandomCallViewController::stopMatchingAnimation()
{
    m_doingMatchingAnimation = false;
    UIRotationAnimation::removeAll(imgMatchingMask);
}

// The system drops running layer animations when the application goes to the background. The stop
// comes first because it clears the flag, without which the start would return at once.
void RandomCallViewController::handleEnteredForeground()
{
    if (!m_doingMatchingAnimation)
        return;
    stopMatchingAnimation();
    startMatchingAnimation();
}

void RandomCallViewController::startConnectingAnimation()
{
    // The fill grows from the left edge to the button's full width in 5 s, linearly.
    stopConnectingAnimation();
    maskView->setFrame(CGRect(0, 0, 0, btnHangupFront->height()));
    m_fillStartMs = UIClock::nowMs();
    connectingFillStep();
}

// The width follows the clock, so a late step catches up: after 2500 of 5000 ms, k is 0.5 and the
// fill covers 80 of the button's 160 points. At 1.0 no further step is scheduled and the id
// becomes 0.
void RandomCallViewController::connectingFillStep()
{
    const qint64 elapsed = UIClock::nowMs() - m_fillStartMs;
    const CGFloat full = btnHangupFront->width();
    const CGFloat k = qMin<CGFloat>(1.0, CGFloat(elapsed) / (kConnectingSeconds * 1000.0));
    maskView->setFrame(CGRect(0, 0, full * k, btnHangupFront->height()));
    m_fillStep = k < 1.0 ? later(kFillStepMs, [this] { connectingFillStep(); }) : 0;
}

// Stops the growth and leaves the fill at its width; the status switches hide it, and the next
// start sets it back to 0.
void RandomCallViewController::stopConnectingAnimation() { cancelPending(m_fillStep); }

QString RandomCallViewController::connectingText(qint64 elapsedSeconds)
{
    // Counts down from 5: after 2 s it says 3, and after 7 s the -2 is raised to 0, as the call
    // may take longer than the countdown.
    return QStringLiteral("%1秒之后接通").arg(qMax<qint64>(0, kConnectingSeconds - elapsedSeconds % 60));
}

QString RandomCallViewController::talkTimeText(quint64 seconds) { return CallTalkTimer::text(seconds); }

void RandomCallViewController::startConnectingTimer() { m_connectingTime.start(); }

void RandomCallViewController::stopConnectingTimer()
{
    m_connectingTime.stop();
    // Sets the text back to the full countdown, so the next call does not begin with the old
    // remainder.
    updateConnectingTimeUI(0);
}

void RandomCallViewController::updateConnectingTimeUI(quint64 seconds) { lblTipTime->setText(connectingText(qint64(seconds))); }

void RandomCallViewController::startTalkTimer() { m_talkTime.start(); }

void RandomCallViewController::stopTalkTimer()
{
    m_talkTime.stop();
    // Returns the display to zero, since the label stays visible between calls.
    updateTalkTimeUI(0);
}

void RandomCallViewController::updateTalkTimeUI(quint64 seconds) { lblTalkTime->setText(talkTimeText(seconds)); }

// ---------------------------------------------------------------- the peer's card

void RandomCallViewController::showContactPortraitAndInfo()
{
    showMatchingScene(false);
    bool created = false;
    const OLBuddyPtr buddy = m_ops.findBuddy ? m_ops.findBuddy(m_remoteNumber, &created) : nullptr;
    // A record created just now holds no details yet, so the card waits for buddysInfoChanged. A
    // known person is shown at once, and if the area or a part of the birth date is missing, the
    // details are requested again.
    if (buddy && !created) {
        showContactPortrait(*buddy);
        showContactInfo(*buddy);
        if (buddy->areaCode().isEmpty() || buddy->birthYear().isEmpty() || buddy->birthMonth().isEmpty() ||
            buddy->birthDay().isEmpty()) {
            if (m_ops.fetchUserDetail)
                m_ops.fetchUserDetail(buddy->friendId());
        }
    }
    viewInfo->setHidden(false);
}

void RandomCallViewController::showContactPortrait(const OLBuddy& buddy)
{
    loadImageWithURL(imgPortrait, QUrl(buddy.portraitOriginal()), UIImage::imageNamed(QStringLiteral("RC_DefaultPortrait")),
                     0, nullptr, nullptr);
}

void RandomCallViewController::showContactInfo(const OLBuddy& buddy)
{
    lblName->setText(getValidName(&buddy));
    // Value 1 gives the male picture and any other value the female one.
    imgGender->setImage(UIImage::imageNamed(buddy.gender() == 1 ? QStringLiteral("RC_Male") : QStringLiteral("RC_Female")));
    lblCity->setText(getCity(buddy.areaCode()));
    lblAge->setText(getAge(buddy.birthYear(), buddy.birthMonth(), buddy.birthDay(), UIClock::currentDateTime().date()));
    // Evaluated after the texts are set: an unknown city or age hides its label. The gender
    // picture stands in front of the age and disappears with it.
    lblCity->setHidden(lblCity->text().isEmpty());
    lblAge->setHidden(lblAge->text().isEmpty());
    imgGender->setHidden(lblAge->isHidden());
}

// The change may concern many people; the first record with the current peer's id updates the card
// and ends the search.
void RandomCallViewController::buddysInfoChanged(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed())
        return;
    for (const OLBuddyPtr& b : r->result().value<QList<OLBuddyPtr>>()) {
        if (b && b->friendId() == m_remoteNumber) {
            showContactPortrait(*b);
            showContactInfo(*b);
            return;
        }
    }
}

// Passes the mobile number along with the record for the name lookup; without a record the name is
// empty.
QString RandomCallViewController::getValidName(const OLBuddy* buddy)
{
    return buddy ? OLCallPeerName(buddy, buddy->mobile()) : QString();
}

// Month and day are padded to two digits so that they fit the date pattern: 1990, 3 and 14 become
// 1990-03-14, which gives 29 on 13 March 2020. A missing part or an impossible date such as 30
// February gives an empty text, and showContactInfo then hides the label.
QString RandomCallViewController::getAge(const QString& year, const QString& month, const QString& day, const QDate& today)
{
    if (year.isEmpty() || month.isEmpty() || day.isEmpty())
        return QString();
    const QDate birth = QDate::fromString(QStringLiteral("%1-%2-%3").arg(year, month.rightJustified(2, QLatin1Char('0')),
                                                                          day.rightJustified(2, QLatin1Char('0'))),
                                          QStringLiteral("yyyy-MM-dd"));
    if (!birth.isValid())
        return QString();
    // Whole years by the calendar (a birthday not yet reached this year does not count).
    return QString::number(OLLibUtils::getAgeFromDate(birth, today));
}

// Joins the parent area's name and the area's own. An unknown code, or an area without a parent,
// gives an empty text, and the city label is hidden.
QString RandomCallViewController::getCity(const QString& areaCode)
{
    if (areaCode.isEmpty())
        return QString();
    const OLAreaPtr area = OLAreaHelper::getInstance().areaByCode(areaCode);
    if (!area || !area->parent())
        return QString();
    return area->parent()->name() + area->name();
}

// ---------------------------------------------------------------- audio route

void RandomCallViewController::btnSpeakerPressed()
{
    btnSpeaker->setSelected(!btnSpeaker->isSelected());
    // Selected means the earpiece.
    m_useSpeaker = !btnSpeaker->isSelected();
    AudioOutputMgr::getInstance()->switchToSpeaker(m_useSpeaker);
    const QString tip = m_useSpeaker ? QStringLiteral("扬声器模式打开") : QStringLiteral("听筒模式打开");
    // Shown on a later turn of the event loop, after the button's handler has finished.
    later(0, [this, tip] { showTip(tip); });
    openAutoSwitchModeIfNeeded();
}

// The sensor is wanted only for a connected call on the earpiece, when the phone is held to the
// ear; in the other cases it is closed. It has to be called again whenever the route or the
// connection changes.
void RandomCallViewController::openAutoSwitchModeIfNeeded()
{
    if (m_connected && !m_useSpeaker)
        AudioOutputMgr::getInstance()->openProximitySensor();
    else
        AudioOutputMgr::getInstance()->closeProximitySensor();
}

void RandomCallViewController::closeAutoSwitchMode() { AudioOutputMgr::getInstance()->closeProximitySensor(); }

// ---------------------------------------------------------------- video hand-over

void RandomCallViewController::enableOpenVideoButton(bool enable) { btnOpenVideo->setEnabled(enable); }

void RandomCallViewController::btnOpenVideoPressed()
{
    // If the peer's video has already arrived, opening video accepts its invitation; otherwise
    // this side is the one inviting.
    m_inviteSide = !m_receivedVideo;
    presentTalk(m_inviteSide);
}

void RandomCallViewController::presentTalk(bool inviteSide)
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->talkStory() : UIStoryboard::storyboardWithName(QStringLiteral("Talk"));
    UIViewController* vc = story ? story->instantiateInitialViewController() : nullptr;
    if (!vc)
        return;
    // Remembered as the screen that takes over the call.
    m_talkVC = vc;
    UIApplication::sharedApplication()->setStatusBarHidden(true);
    QPointer<UIViewController> talk(vc);
    // Number, call id and connect time are copied now, so the completion hands over the call as it
    // was when video was opened, even if this controller's fields change meanwhile. The weak
    // pointer covers a talk screen that is gone before the completion runs.
    const QString number = m_remoteNumber;
    const qint64 callID = m_callID;
    const QDateTime connectTime = m_connectTime;
    presentViewController(vc, false, [talk, inviteSide, number, callID, connectTime] {
        if (auto* t = qobject_cast<TalkViewController*>(talk.data()))
            t->switchToOpenVideoStatus(inviteSide, number, callID, connectTime);
    });
}

void RandomCallViewController::onVideoFirstFrame(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoChangeArgsPtr args = r ? r->result().value<OLVideoChangeArgsPtr>() : nullptr;
    if (!args || !args->isRemote())
        return;
    // No invitation is shown if this user opened video first, as the peer's frame is then the
    // reply. The alert is put up on a later turn, outside the event's delivery.
    if (!m_inviteSide)
        later(0, [this] { showInviteTip(); });
    m_receivedVideo = true;
}

void RandomCallViewController::showInviteTip()
{
    // Closes an earlier invitation, so there is never more than one open.
    releaseAlertView();
    auto* alert = new UIAlertView(QString(), QStringLiteral("对方邀请您进行视频，是否确定?"), this, QStringLiteral("取消"),
                                  {QStringLiteral("确定")});
    m_alertView = alert;
    alert->show();
}

void RandomCallViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    // An alert closed by releaseAlertView no longer matches, because the field is cleared before
    // the dismissal. Of the current one, index 1 accepts the video, and any other index leaves the
    // voice call as it is.
    if (alert != m_alertView)
        return;
    m_alertView = nullptr;
    if (index == 1)
        presentTalk(false);
}

void RandomCallViewController::releaseAlertView()
{
    if (UIAlertView* alert = m_alertView.data()) {
        // Cleared before the dismissal, so that a click reported for this alert is ignored by
        // alertViewClickedButtonAtIndex.
        m_alertView = nullptr;
        alert->dismissWithClickedButtonIndex(kClosedBySelf, false);
    }
}
