#include "TalkViewController.h"

#include "Base/OLCall.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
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
#include "Utils/OLBIData.h"
#include "sound/OLSystemSound.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kStatusCallingOut = 2;
constexpr int kStatusConnected = 4;
constexpr int kStatusEnded = 5;
constexpr int kLastStatus = 21;
constexpr int kNetwork3G = 2;
constexpr qint64 kNotRegistered = 28000001;

constexpr qint64 kRingGapMs = 100;
constexpr qint64 kVibrateGapMs = 2000;
constexpr qint64 kCallingOutGapMs = 2000;
constexpr NSTimeInterval kTipSeconds = 2.0;

const QString kRingSound = QStringLiteral("ringing1.caf");
const QString kCallingOutSound = QStringLiteral("call.caf");

TalkCallOperations& testOperations()
{
    static TalkCallOperations ops;
    return ops;
}

OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }
OLVideoManager* videoManager() { return OLFactory::GetInstance()->videoManager(); }

OLAccountSettings* settings()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    return accounts ? accounts->accountSettings() : nullptr;
}

// An 11-digit mobile number as the service gives them.
bool isMobileNumber(const QString& text)
{
    static const QRegularExpression mobile(QStringLiteral("^1\\d{10}$"));
    return mobile.match(text).hasMatch();
}

UIButton* makeBarButton(UIView* bar, const QString& image, const QString& selected, QObject* target, std::function<void()> action)
{
    auto* b = new UIButton;
    b->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    if (!selected.isEmpty()) {
        b->setImage(UIImage::imageNamed(selected), UIControlStateSelected);
        b->setImage(UIImage::imageNamed(selected), UIControlStateHighlighted);
    }
    b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("BottomBarBkSelected")), UIControlStateHighlighted);
    b->setBackgroundImage(UIImage::imageNamed(QStringLiteral("BottomBarBkSelected")), UIControlStateSelected);
    b->addTarget(target, [action](UIControl*) { action(); }, UIControlEventTouchUpInside);
    bar->addSubview(b);
    return b;
}

UIButton* makeTextButton(UIView* row, const QString& title, const UIColor& fill, QObject* target, std::function<void()> action)
{
    auto* b = new UIButton;
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    b->titleLabel()->setFont(TalkStyle::buttonFont());
    b->setBackgroundImage(OLStyleRoundedFill(fill, TalkStyle::kTextButtonCorner), UIControlStateNormal);
    b->setBackgroundImage(OLStyleRoundedFill(fill.colorWithAlphaComponent(TalkStyle::kTextButtonPressedAlpha), TalkStyle::kTextButtonCorner), UIControlStateHighlighted);
    b->setBackgroundImage(OLStyleRoundedFill(fill.colorWithAlphaComponent(TalkStyle::kTextButtonDisabledAlpha), TalkStyle::kTextButtonCorner), UIControlStateDisabled);
    b->addTarget(target, [action](UIControl*) { action(); }, UIControlEventTouchUpInside);
    row->addSubview(b);
    return b;
}

using TalkStyle::makeLabel;

// Lays BUTTONS out side by side across a row of width W, 10 points apart and from the edges.
void layoutRow(const QList<UIButton*>& buttons, CGFloat w, CGFloat h)
{
    QList<UIButton*> shown;
    for (UIButton* b : buttons)
        if (!b->isHidden())
            shown.append(b);
    if (shown.isEmpty())
        return;
    const CGFloat gap = 10;
    const CGFloat bw = (w - gap * (shown.size() + 1)) / shown.size();
    for (int i = 0; i < shown.size(); ++i)
        shown[i]->setFrame(CGRect(gap + i * (bw + gap), 8, bw, h - 16));
}

} // namespace

TalkCallOperations TalkCallOperations::registry()
{
    TalkCallOperations ops;
    ops.makeCall = [](const QString& number, bool video, OLError* error) -> qint64 {
        OLCallManager* calls = OLFactory::GetInstance()->callManager();
        return calls ? calls->asyncMakeCall(number, video, error) : -1;
    };
    ops.answerCall = [] { ol::call(OLFactory::GetInstance()->callManager(), &OLCallManager::asyncAnswerCall); };
    ops.hangup = [] { ol::call(OLFactory::GetInstance()->callManager(), &OLCallManager::asyncHangup); };
    return ops;
}

void TalkViewController::overrideCallOperations(const TalkCallOperations& ops) { testOperations() = ops; }

TalkViewController::TalkViewController()
{
    const TalkCallOperations& test = testOperations();
    m_calls = test.makeCall ? test : TalkCallOperations::registry();
}

TalkViewController::~TalkViewController()
{
    stopAllSound();
    unregisterEvent();
    stopTimer();
    releasePresentVC();
    OLNotificationCenter::defaultCenter().removeObserver(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    UIClock::cancelAll(this);
}

// ---------------------------------------------------------------- view

void TalkViewController::loadView()
{
    auto* view = new UIView(UIScreen::mainScreen()->bounds());
    view->setBackgroundColor(TalkStyle::screenBackground());
    setView(view);
    const CGFloat w = view->bounds().width();

    // The peer's portrait, name and the state line along the top.
    viewTopInfo = new UIView(CGRect(0, 40, w, 90));
    imgInfoBar = new UIImageView(CGRect(0, 0, w, 90));
    imgInfoBar->setBackgroundColor(TalkStyle::topInfoShade());
    viewTopInfo->addSubview(imgInfoBar);
    imgPortrait = new UIImageView(CGRect(15, 10, 70, 70));
    viewTopInfo->addSubview(imgPortrait);
    lblNumber = makeLabel(viewTopInfo, TalkStyle::nameFont(), TalkStyle::infoText(), NSTextAlignmentLeft);
    lblNumber->setFrame(CGRect(100, 14, w - 115, 28));
    lblInfo = makeLabel(viewTopInfo, TalkStyle::infoFont(), TalkStyle::infoSecondary(), NSTextAlignmentLeft);
    lblInfo->setFrame(CGRect(100, 48, w - 115, 22));
    view->addSubview(viewTopInfo);

    // The peer's portrait in the middle, with the loading and the camera-closed tips.
    viewPortrait = new UIView;
    imgRemotePortrait = new UIImageView(CGRect(124, 0, 72, 72));
    viewPortrait->addSubview(imgRemotePortrait);
    lblLoadingTip = makeLabel(viewPortrait, TalkStyle::infoFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblLoadingTip->setFrame(CGRect(0, 78, 320, 23));
    lblLoadingTip->setText(QStringLiteral("正在加载对方视频..."));
    lblCloseVideoTip = makeLabel(viewPortrait, TalkStyle::infoFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblCloseVideoTip->setText(QStringLiteral("对方已关闭摄像头"));
    view->addSubview(viewPortrait);

    // Talk time with the quality icon at the top left; the network-bad tip is never shown.
    viewTime = new UIView;
    imgTalkTimeBk = new UIImageView(CGRect(0, 0, 73, 24));
    imgTalkTimeBk->setBackgroundColor(TalkStyle::talkTimeShade());
    imgTalkTimeBk->layer()->setCornerRadius(12);
    viewTime->addSubview(imgTalkTimeBk);
    lblTalkTime = makeLabel(viewTime, TalkStyle::timeFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    lblTalkTime->setFrame(CGRect(2, 0, 49, 24));
    imgNetworkStatus = new UIImageView(CGRect(52, 3, 18, 18));
    imgNetworkStatus->setImage(UIImage::imageNamed(QStringLiteral("NetworkGood")));
    viewTime->addSubview(imgNetworkStatus);
    view->addSubview(viewTime);
    // Who the call is with, beside the talk time once the top bar has gone.
    lblTalkName = makeLabel(view, TalkStyle::timeFont(), TalkStyle::infoText(), NSTextAlignmentLeft);
    viewNetworkBadTip = new UIView(CGRect(0, 64, w, 24));
    viewNetworkBadTip->setHidden(true);
    view->addSubview(viewNetworkBadTip);

    imgLocoaPortrait = new UIImageView;
    view->addSubview(imgLocoaPortrait);

    // The call bar: own video off, camera switch, mute, hang up.
    viewCallBar = new UIView;
    imgBottomBar = new UIImageView;
    imgBottomBar->setBackgroundColor(TalkStyle::barBackground());
    viewCallBar->addSubview(imgBottomBar);
    btnCloseVideo = makeBarButton(viewCallBar, "CloseVideo", "CloseVideoDisable", this, [this] { btnPressedCloseVideo(); });
    btnSwitchCamera = makeBarButton(viewCallBar, "SwitchCamera", "SwitchCameraDisable", this, [this] { btnPressedSwitchCamera(); });
    btnMute = makeBarButton(viewCallBar, "MuteMic", "MuteDisable", this, [this] { btnPressedMute(); });
    btnHangup = makeBarButton(viewCallBar, "Hangup", QString(), this, [this] { btnPressedHangup(); });
    view->addSubview(viewCallBar);

    viewIncomingCall = new UIView;
    btnReject = makeTextButton(viewIncomingCall, QStringLiteral("拒绝"), TalkStyle::reject(), this, [this] { btnPressedReject(); });
    btnAccept = makeTextButton(viewIncomingCall, QStringLiteral("接听"), TalkStyle::accept(), this, [this] { btnPressedAccept(); });
    view->addSubview(viewIncomingCall);

    viewRetry = new UIView;
    btnReturn = makeTextButton(viewRetry, QStringLiteral("返回"), TalkStyle::neutralButton(), this, [this] { btnPressedReturn(); });
    btnDial = makeTextButton(viewRetry, QStringLiteral("拨打电话"), TalkStyle::neutralButton(), this, [this] { btnPressedDial(); });
    btnTryAgain = makeTextButton(viewRetry, QStringLiteral("重试"), TalkStyle::accept(), this, [this] { btnPressedTryAgain(); });
    view->addSubview(viewRetry);

    viewInvite = new UIView;
    btnInviteBack = makeTextButton(viewInvite, QStringLiteral("返回"), TalkStyle::neutralButton(), this, [this] { btnPressedReturn(); });
    btnInvite = makeTextButton(viewInvite, QStringLiteral("发送邀请"), TalkStyle::accept(), this, [this] { btnPressedInvite(); });
    view->addSubview(viewInvite);
}

void TalkViewController::viewDidLoad()
{
    view()->setBackgroundColor(TalkStyle::screenBackground());
    m_alertView = nullptr;
    m_conneted = false;
    m_receivedVideo = false;
    m_isCaller = false;
    m_callID = -1;
    createControls();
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
    const CGRect f = view()->frame();
    m_bottomInfo = new CInsetsLabel(CGRect(TalkStyle::kBottomInfoInset, f.height() - TalkStyle::kBottomInfoFromFoot,
                                           f.width() - 2 * TalkStyle::kBottomInfoInset, TalkStyle::kBottomInfoHeight),
                                    UIEdgeInsets(0, 15, 0, 15));
    m_bottomInfo->setTextColor(UIColor::whiteColor());
    m_bottomInfo->setBackgroundColor(TalkStyle::bottomInfoBackground());
    m_bottomInfo->setNumberOfLines(2);
    m_bottomInfo->layer()->setCornerRadius(10);
    m_bottomInfo->layer()->setMasksToBounds(true);
    m_bottomInfo->setTextAlignment(NSTextAlignmentCenter);
    m_bottomInfo->setFont(TalkStyle::infoFont());
    m_bottomInfo->setHidden(true);
    view()->addSubview(m_bottomInfo);
}

void TalkViewController::initializeControlLayout()
{
    const CGFloat w = view()->bounds().width();
    const CGFloat h = view()->bounds().height();
    for (UIView* row : {viewCallBar, viewIncomingCall, viewRetry, viewInvite})
        row->setFrame(CGRect(0, h - TalkStyle::kRowHeight, w, TalkStyle::kRowHeight));
    lblCloseVideoTip->setFrame(lblLoadingTip->frame());
}

void TalkViewController::adjustControlLayout()
{
    const CGRect b = view()->bounds();
    const CGFloat w = b.width(), h = b.height();
    const CGFloat g = (w - 4 * TalkStyle::kCallBarButtonWidth) / 3;
    viewPortrait->setFrame(CGRect(b.center().x() - TalkStyle::kPortraitGroupWidth / 2, b.center().y() - 50.5,
                                  TalkStyle::kPortraitGroupWidth, TalkStyle::kPortraitGroupHeight));
    viewCallBar->setFrame(getCallBarDefaultPos());
    imgBottomBar->setFrame(CGRect(0, 0, w, TalkStyle::kCallBarHeight));
    const CGFloat bw = TalkStyle::kCallBarButtonWidth;
    btnCloseVideo->setFrame(CGRect(0, 0, bw, TalkStyle::kCallBarHeight));
    btnSwitchCamera->setFrame(CGRect(g + bw, 0, bw, TalkStyle::kCallBarHeight));
    btnMute->setFrame(CGRect(2 * g + 2 * bw, 0, bw, TalkStyle::kCallBarHeight));
    btnHangup->setFrame(CGRect(3 * g + 3 * bw, 0, bw, TalkStyle::kCallBarHeight));
    viewTime->setFrame(TalkStyle::talkTimeFrame());
    imgLocoaPortrait->setFrame(getLocalPortraitDefaultPos());
    layoutRow({btnReject, btnAccept}, w, TalkStyle::kRowHeight);
    layoutRow({btnReturn, btnDial, btnTryAgain}, w, TalkStyle::kRowHeight);
    layoutRow({btnInviteBack, btnInvite}, w, TalkStyle::kRowHeight);
    Q_UNUSED(h);
}

CGRect TalkViewController::getCallBarDefaultPos() const
{
    const CGRect b = const_cast<TalkViewController*>(this)->view()->bounds();
    return CGRect(0, b.height() - TalkStyle::kCallBarHeight, b.width(), TalkStyle::kCallBarHeight);
}

CGRect TalkViewController::getLocalPortraitDefaultPos() const
{
    const CGRect b = const_cast<TalkViewController*>(this)->view()->bounds();
    const CGFloat s = TalkStyle::kLocalPortraitSize, inset = TalkStyle::kLocalPortraitInset;
    return CGRect(b.width() - s - inset, b.height() - TalkStyle::kCallBarHeight - inset - s, s, s);
}

CGRect TalkViewController::defaultLocalVideoRectOnDisconnected() { return view()->bounds(); }
CGRect TalkViewController::defaultRemoteVideoRectOnConnected() { return view()->bounds(); }

CGRect TalkViewController::defaultLocalVideoRectOnConnected()
{
    const CGSize size = videoManager() ? videoManager()->getLocalVideoSize() : CGSize(0, 0);
    const int orientation = OLVideoDevices::deviceOrientation();
    return localVideoRectOnConnected(view()->bounds().width(), view()->bounds().height(), size,
                                     orientation == 3 || orientation == 4);
}

CGRect TalkViewController::localVideoRectOnConnected(CGFloat w, CGFloat h, CGSize videoSize, bool landscape)
{
    // Without a camera picture (no size yet) the picture is taken as 3:4, never divided by zero.
    const CGFloat s = TalkStyle::kLocalVideoShortSide;
    const CGFloat d = videoSize.height() > 0 ? s * videoSize.width() / videoSize.height() : s * 3 / 4;
    const CGFloat inset = TalkStyle::kLocalPortraitInset;
    if (landscape)
        return CGRect(w - d - inset, h - TalkStyle::kCallBarHeight - inset - s, d, s);
    return CGRect(w - s - inset, h - d - TalkStyle::kCallBarHeight - inset, s, d);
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
    layoutRow({btnReturn, btnDial, btnTryAgain}, view()->bounds().width(), TalkStyle::kRowHeight);
    viewRetry->setHidden(!show);
}

void TalkViewController::showTalkTimeGroup(bool show, bool networkBadTip)
{
    if (show) {
        CGRect f = viewTime->frame();
        f.moveTop(view()->frame().top() + 35);
        viewTime->setFrame(f);
        const CGFloat x = f.right() + OLSpacing::kSmall;
        lblTalkName->setFrame(CGRect(x, f.top(), view()->bounds().width() - x - OLSpacing::kMargin, f.height()));
        lblTalkName->setText(getSuitableName(m_remoteNumber));
    }
    viewTime->setHidden(!show);
    lblTalkName->setHidden(!show);
    viewNetworkBadTip->setHidden(!networkBadTip);
}

void TalkViewController::showRemotePortraitGroup(bool portrait, bool loadingTip, bool closeTip)
{
    viewPortrait->setHidden(!(portrait || loadingTip || closeTip));
    imgRemotePortrait->setHidden(!portrait);
    lblLoadingTip->setHidden(!loadingTip);
    lblCloseVideoTip->setHidden(!closeTip);
}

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
    btnCloseVideo->setEnabled(m_withVideo);
    btnSwitchCamera->setEnabled(m_withVideo);
    btnMute->setEnabled(true);
}

// ---------------------------------------------------------------- names, portraits, status bar

QString TalkViewController::getSuitableName(const QString& number) const
{
    const OLBuddyPtr buddy = buddies() ? buddies()->getBuddyInList(number) : nullptr;
    if (buddy && !buddy->alias().isEmpty())
        return buddy->alias();
    if (buddy && !buddy->name().isEmpty())
        return buddy->name();
    return number;
}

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
    const OLBuddyPtr buddy = buddies() ? buddies()->findOrCreateBuddy(number) : nullptr;
    const QUrl peer(buddy ? buddy->portrait() : QString());
    for (UIImageView* view : {imgPortrait, imgRemotePortrait}) {
        if (peer.isEmpty())
            view->setImage(placeholder);
        else
            loadImageWithURL(view, peer, placeholder, 0, nullptr, nullptr);
    }
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    const OLAccountPtr account = accounts ? accounts->account() : nullptr;
    const QUrl own(account ? account->portrait() : QString());
    if (own.isEmpty())
        imgLocoaPortrait->setImage(placeholder);
    else
        loadImageWithURL(imgLocoaPortrait, own, placeholder, 0, nullptr, nullptr);
}

void TalkViewController::queueShowStatusBar()
{
    UIClock::schedule(this, 0, [] { UIApplication::sharedApplication()->setStatusBarHidden(false); });
}

// ---------------------------------------------------------------- video child

void TalkViewController::releasePresentVC()
{
    if (!m_presentVC)
        return;
    m_presentVC->stopCaptureAndPresent();
    if (m_presentVC->isViewLoaded())
        m_presentVC->view()->removeFromSuperview();
    m_presentVC->removeFromParentViewController();
    m_presentVC->deleteLater();
    m_presentVC = nullptr;
}

void TalkViewController::renewPresentVC()
{
    releasePresentVC();
    m_presentVC = new PresentViewController;
    addChildViewController(m_presentVC);
    view()->addSubview(m_presentVC->view());
    view()->sendSubviewToBack(m_presentVC->view());
    m_presentVC->view()->setFrame(CGRect(0, 0, view()->bounds().width(), view()->bounds().height()));
}

void TalkViewController::startVideoPresentation()
{
    if (m_withVideo) {
        m_presentVC->startCaptureAndPresent(defaultLocalVideoRectOnDisconnected(), this);
        m_presentVC->showLocalVideo(true);
    } else {
        showRemotePortraitGroup(true, false, false);
    }
}

// ---------------------------------------------------------------- entry operations

void TalkViewController::asyncMakeCall(const QString& number, bool withVideo)
{
    view();
    m_withVideo = withVideo;
    switchToCallingStatus(number);
    m_isCaller = true;
    placeCall();
}

void TalkViewController::placeCall()
{
    OLError error;
    m_callID = m_calls.makeCall ? m_calls.makeCall(m_remoteNumber, m_withVideo, &error) : -1;
    if (m_callID == -1) {
        // Refused before anything was sent: no status will ever come for it.
        OLLog(OLLogLevelError, QStringLiteral("talk view: the call was refused (%1)").arg(error.code()));
        stopAllSound();
        switchToAlertReturnStatus(QStringLiteral("呼叫失败，未知错误"));
    }
}

void TalkViewController::switchToCallingStatus(const QString& number)
{
    m_remoteNumber = number;
    m_dismissed = false;
    m_everConnected = false;
    m_conneted = false;
    m_receivedVideo = false;
    if (!m_eventsAttached)
        registerEvent();
    renewPresentVC();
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
    view();
    const OLCallInfoPtr info = callInfo.value<OLCallInfoPtr>();
    if (!OL_SOFT_ASSERT(info))
        return;
    m_dismissed = false;
    m_everConnected = false;
    renewPresentVC();
    m_isCaller = false;
    m_withVideo = info->withVideo();
    releaseAlertView();
    m_remoteNumber = info->remoteNumber();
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
    UIClock::schedule(this, 0, [this] {
        playIncomingCallSound();
        playIncomingCallVibrate();
    });
    queueShowStatusBar();
}

void TalkViewController::switchToOpenVideoStatus(bool inviteSide, const QString& number, qint64 callID, const QDateTime& connectTime)
{
    view();
    m_dismissed = false;
    m_withVideo = true;
    m_conneted = true;
    m_everConnected = true;
    m_callID = callID;
    m_remoteNumber = number;
    renewPresentVC();
    hideAllControls();
    showCallBar(true);
    setPortraitImage(number);
    m_presentVC->startCaptureAndPresent(defaultLocalVideoRectOnDisconnected(), this);
    m_presentVC->showLocalVideo(true);
    if (inviteSide) {
        m_presentVC->setVideoConnectedStatus(true, false);
        showRemotePortraitGroup(true, true, false);
        lblLoadingTip->setText(QStringLiteral("正在邀请对方打开视频"));
    } else {
        m_presentVC->setVideoConnectedStatus(true, true);
        m_receivedVideo = true;
        showRemotePortraitGroup(false, false, false);
        ol::call(videoManager(), &OLVideoManager::setLayoutMode, false);
        ol::call(videoManager(), &OLVideoManager::showRemoteVideo, true);
    }
    startTimer();
    // The talk time counts from the random call's connection, not from the takeover.
    const qint64 sinceConnect = connectTime.isValid() ? qMax<qint64>(0, connectTime.msecsTo(UIClock::currentDateTime())) : 0;
    m_startTimeMs = UIClock::nowMs() - sinceConnect;
    updateTalkTimeUI(quint64(sinceConnect / 1000));
    showTalkTimeGroup(true, false);
    m_presentVC->updateLocalPresentRect(defaultLocalVideoRectOnConnected());
    m_presentVC->updateRemotePresentRect(defaultRemoteVideoRectOnConnected());
    enableControlsAfterConnected();
    queueShowStatusBar();
}

void TalkViewController::switchToDisconnectedStatus()
{
    if (!isViewLoaded()) {
        m_dismissed = true;
        return;
    }
    releaseAlertView();
    m_conneted = false;
    m_receivedVideo = false;
    UIApplication::sharedApplication()->setIdleTimerDisabled(false);
    unregisterEvent();
    stopAllSound();
    stopTimer();
    releasePresentVC();
    UIApplication::sharedApplication()->setStatusBarHidden(false);
    if (!m_dismissed) {
        OLLog(OLLogLevelInfo, QStringLiteral("talk view, disconnected: closeAutoSwitchMode"));
        closeAutoSwitchMode();
        resumeDefaultAudioMode();
    }
    m_dismissed = true;
    if (presentingViewController())
        dismissViewControllerAnimated(false);
}

// ---------------------------------------------------------------- buttons

void TalkViewController::btnPressedAccept()
{
    if (m_calls.answerCall)
        m_calls.answerCall();
    btnAccept->setEnabled(false);
    switchToConnectedView();
}

void TalkViewController::btnPressedReject() { executeHangup(); }
void TalkViewController::btnPressedHangup() { executeHangup(); }
void TalkViewController::btnPressedReturn() { switchToDisconnectedStatus(); }

void TalkViewController::btnPressedDial()
{
    const QString mobile = dialNumber();
    if (!mobile.isEmpty())
        UIApplication::sharedApplication()->openURL(QUrl(QStringLiteral("tel:") + mobile));
}

void TalkViewController::btnPressedTryAgain()
{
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
    QPointer<TalkViewController> self(this);
    const bool started = manager->asyncInviteBuddy(m_remoteNumber, OLAsyncCallback([self](const OLAsyncResult& r) {
        if (!self)
            return;
        const QString text = r.successed() ? QStringLiteral("短信邀请已发送!") : r.error().getDescription();
        self->showAlertLater(text, {QStringLiteral("确定")}, r.successed() ? kTagInviteSent : kTagInviteFailed);
    }), &error);
    if (!started)
        showAlertLater(error.getDescription(), {QStringLiteral("确定")}, kTagInviteFailed);
}

void TalkViewController::btnPressedMute()
{
    OLBIReportEvent(QStringLiteral("CALL_PAGE"), QStringLiteral("E047"));
    btnMute->setSelected(!btnMute->isSelected());
    ol::call(videoManager(), &OLVideoManager::muteMic, btnMute->isSelected());
    if (btnMute->isSelected())
        UIClock::schedule(this, 0, [this] { showHUD(QStringLiteral("Mute"), QStringLiteral("麦克风已关闭")); });
}

void TalkViewController::btnPressedCloseVideo()
{
    OLBIReportEvent(QStringLiteral("CALL_PAGE"), QStringLiteral("E048"));
    btnCloseVideo->setSelected(!btnCloseVideo->isSelected());
    const bool closed = btnCloseVideo->isSelected();
    ol::call(videoManager(), &OLVideoManager::closeVideo, closed);
    if (m_presentVC)
        m_presentVC->showLocalVideo(!closed);
    showLocalPortrait(closed);
    if (closed)
        UIClock::schedule(this, 0, [this] { showHUD(QStringLiteral("CloseVideo"), QStringLiteral("摄像头已关闭")); });
}

void TalkViewController::btnPressedSwitchCamera()
{
    OLBIReportEvent(QStringLiteral("CALL_PAGE"), QStringLiteral("E053"));
    if (m_presentVC)
        m_presentVC->switchCamera();
}

bool TalkViewController::isManualClosed() const { return btnCloseVideo && btnCloseVideo->isSelected(); }

// ---------------------------------------------------------------- call flow

void TalkViewController::executeHangup()
{
    if (m_calls.hangup)
        m_calls.hangup();
    stopAllSound();
    addBuddyWhenEnd(m_remoteNumber);
    switchToDisconnectedStatus();
}

void TalkViewController::switchToConnectedStatus()
{
    m_conneted = true;
    m_everConnected = true;
    startTimer();
    enableControlsAfterConnected();
    switchToConnectedView();
}

void TalkViewController::switchToConnectedView()
{
    UIApplication::sharedApplication()->setIdleTimerDisabled(true);
    stopAllSound();
    showTopInfoBar(false);
    showCallBar(true);
    showIncomingCallButtons(false);
    if (m_withVideo && !m_receivedVideo)
        showRemotePortraitGroup(true, true, false);
    showTalkTimeGroup(true, false);
    showBottomInfo(false);
    NSNotificationCenter::defaultCenter()->postNotificationName(QStringLiteral("trd_conn_status_changed"), QVariant::fromValue<QObject*>(this));
    if (m_presentVC) {
        m_presentVC->updateLocalPresentRect(defaultLocalVideoRectOnConnected());
        m_presentVC->updateRemotePresentRect(defaultRemoteVideoRectOnConnected());
    }
}

void TalkViewController::switchToTryAgainStatus(const QString& text)
{
    stopAllSound();
    stopTimer();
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
    stopAllSound();
    stopTimer();
    showTalkTimeGroup(false, false);
    showTopInfoBar(true);
    showCallBar(true);
    showInviteControls(false);
    showIncomingCallButtons(false);
    showBottomInfo(false);
    showTryAgainControls(false);
    showAlertLater(text, {QStringLiteral("重拨"), QStringLiteral("返回")}, 0);
}

void TalkViewController::switchToAlertReturnStatus(const QString& text)
{
    stopAllSound();
    stopTimer();
    showTalkTimeGroup(false, false);
    showTopInfoBar(true);
    showCallBar(true);
    showInviteControls(false);
    showIncomingCallButtons(false);
    showBottomInfo(false);
    showTryAgainControls(false);
    showAlertLater(text, {QStringLiteral("返回")}, kTagReturn);
}

void TalkViewController::switchToInviteStatus()
{
    stopAllSound();
    lblInfo->setText(QStringLiteral("拨打失败"));
    m_bottomInfo->setText(QStringLiteral("对方不是托维玛用户，是否发送邀请?"));
    showCallBar(false);
    showIncomingCallButtons(false);
    showTryAgainControls(false);
    showBottomInfo(true);
    showInviteControls(true);
}

void TalkViewController::asyncQueryBuddyRegisterCallback(const OLAsyncResult& result)
{
    if (result.successed()) {
        m_isCaller = true;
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
constexpr CallErrorRow kUnknownCallError{0, CallErrorShow::AlertReturn, "呼叫失败，未知错误"};

} // namespace

void TalkViewController::handleCallError(const OLError& error)
{
    if (error.isNull())
        return;
    const auto found = std::find_if(std::begin(kCallErrors), std::end(kCallErrors),
                                    [&](const CallErrorRow& r) { return r.code == error.code(); });
    const CallErrorRow& row = found != std::end(kCallErrors) ? *found : kUnknownCallError;
    const bool calleeWithoutAnswer = row.code == 26000006 && !m_isCaller;
    const QString text = QString::fromUtf8(row.text);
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
    if (!m_isCaller && UIClock::nowMs() - m_startTimeMs <= kAddAfterTalkMs)
        return;
    OLBuddyManager* manager = buddies();
    if (!manager || manager->getBuddyInList(number))
        return;
    m_everConnected = false; // one request per call
    OLError error;
    const QString fallbackName = getSuitableName(number);
    QPointer<TalkViewController> self(this);
    const bool started = manager->asyncAddBuddy(number, OLAsyncCallback([self, fallbackName](const OLAsyncResult& r) {
        if (!r.successed()) {
            if (self)
                self->handleAddBuddyError(r.error());
            return;
        }
        QString name;
        if (const OLBuddyPtr buddy = r.result().value<OLBuddyPtr>())
            name = buddy->name();
        else
            name = r.result().toMap().value(QStringLiteral("name")).toString();
        if (name.isEmpty())
            name = fallbackName;
        if (UIWindow* window = UIApplication::sharedApplication()->keyWindow())
            makeToast(window, QStringLiteral("%1已成为您的联系人").arg(name), 1.0, QStringLiteral("bottom"));
    }), &error);
    if (!started && !error.isNull())
        handleAddBuddyError(error);
}

void TalkViewController::handleAddBuddyError(const OLError& error)
{
    releaseAlertView();
    auto* alert = new UIAlertView(QString(), error.getDescription(), nullptr, QStringLiteral("确定"), {});
    m_alertView = alert;
    alert->show();
}

// ---------------------------------------------------------------- events

void TalkViewController::registerEvent()
{
    m_eventsAttached = true;
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).attachEvent(this, &TalkViewController::onCallStatusChange);
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).attachEvent(this, &TalkViewController::onNetworkStatusChanged);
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

void TalkViewController::unregisterEvent()
{
    m_eventsAttached = false;
    OLEventHandler(QLatin1String(OLEventCallStatusChange)).detachEvent(this);
    OLEventHandler(QLatin1String(OLEventNetworkStatusChanged)).detachEvent(this);
}

void TalkViewController::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (!info)
        return;
    if (info->callID() != m_callID || m_callID == -1) {
        OLLog(OLLogLevelInfo, QStringLiteral("CallID invalid: %1, %2").arg(info->callID()).arg(m_callID));
        return;
    }
    const int status = info->callStatus();
    if (status == kStatusConnected) {
        OLLog(OLLogLevelInfo, QStringLiteral("talk view: openAutoSwitchMode"));
        AudioOutputMgr::getInstance()->openAutoSwitchMode();
    } else if (status >= kStatusEnded && status <= kLastStatus) {
        OLLog(OLLogLevelInfo, QStringLiteral("talk view: closeAutoSwitchMode"));
        closeAutoSwitchMode();
        UIApplication::sharedApplication()->setIdleTimerDisabled(false);
        stopAllSound();
        resumeDefaultAudioMode();
    }
    if (!r->successed()) {
        if (status != 17 && status != 19 && status != 20)
            addBuddyWhenEnd(info->remoteNumber());
        handleCallError(r->error());
        return;
    }
    if (status == kStatusEnded) {
        // This side's own hang-up closes the screen at once: an end that finds the talk running is the peer's.
        if (m_conneted)
            if (UIWindow* window = UIApplication::sharedApplication()->keyWindow())
                makeToast(window, QStringLiteral("对方已挂断"), 1.0, QStringLiteral("bottom"));
        addBuddyWhenEnd(info->remoteNumber());
        switchToDisconnectedStatus();
    } else if (status == kStatusConnected) {
        switchToConnectedStatus();
    } else if (status == kStatusCallingOut) {
        UIClock::schedule(this, 0, [this] { playCallingOutSound(); });
    }
}

void TalkViewController::onNetworkIndication(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLNetworkIndicationArgsPtr args = r ? r->result().value<OLNetworkIndicationArgsPtr>() : nullptr;
    if (args && imgNetworkStatus)
        imgNetworkStatus->setImage(UIImage::imageNamed(networkImageName(args->indication())));
}

QString TalkViewController::networkImageName(int indication)
{
    switch (indication) {
    case 1:
        return QStringLiteral("NetworkBad");
    case 2:
    case 3:
        return QStringLiteral("NetworkWorse");
    default:
        return QStringLiteral("NetworkGood");
    }
}

void TalkViewController::onVideoFirstFrame(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoChangeArgsPtr args = r ? r->result().value<OLVideoChangeArgsPtr>() : nullptr;
    if (!args || !args->isRemote() || m_dismissed)
        return;
    m_receivedVideo = true;
    showRemotePortraitGroup(false, false, false);
    ol::call(videoManager(), &OLVideoManager::setLayoutMode, false);
    ol::call(videoManager(), &OLVideoManager::showRemoteVideo, true);
}

void TalkViewController::onVideoOpenClose(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    const OLVideoStatusArgsPtr args = r ? r->result().value<OLVideoStatusArgsPtr>() : nullptr;
    if (!args || !m_conneted || !m_receivedVideo)
        return;
    if (m_presentVC)
        m_presentVC->showRemoteVideo(!args->closed());
    showRemotePortraitGroup(args->closed(), false, args->closed());
}

void TalkViewController::onNetworkStatusChanged(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    if (!r || !r->successed() || r->result().toInt() != 0)
        return;
    // The engine call would run on with microphone and camera after the screen went: it is ended first.
    if (m_calls.hangup && !m_dismissed)
        m_calls.hangup();
    stopAllSound();
    stopTimer();
    unregisterEvent();
    showAlertLater(QStringLiteral("网络无法连接，请稍后再试"), {QStringLiteral("确定")}, kTagNetworkLost);
}

void TalkViewController::handleEnteredBackground()
{
    if (!isManualClosed())
        ol::call(videoManager(), &OLVideoManager::closeVideo, true);
}

void TalkViewController::handleEnteredForeground()
{
    if (!isManualClosed())
        ol::call(videoManager(), &OLVideoManager::closeVideo, false);
}

// ---------------------------------------------------------------- alerts

void TalkViewController::releaseAlertView()
{
    if (!m_alertView)
        return;
    UIAlertView* alert = m_alertView;
    m_alertView = nullptr;
    alert->dismissWithClickedButtonIndex(kClosedBySelf, false);
}

void TalkViewController::showAlertLater(const QString& text, const QStringList& buttons, NSInteger tag)
{
    UIClock::schedule(this, 0, [this, text, buttons, tag] {
        releaseAlertView();
        auto* alert = new UIAlertView(QString(), text, this, buttons.first(), buttons.mid(1));
        alert->setTag(tag);
        m_alertView = alert;
        alert->show();
    });
}

void TalkViewController::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    const NSInteger tag = alert->tag();
    if (alert == m_alertView)
        m_alertView = nullptr;
    if (tag == kTagInviteSent || tag == kTagNetworkLost || tag == kTagInviteFailed || tag == kTagReturn) {
        if (index != kClosedBySelf)
            switchToDisconnectedStatus();
        return;
    }
    if (index == kClosedBySelf)
        return;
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
    auto* hud = new UIView(CGRect(0, 0, 140, 90));
    hud->setBackgroundColor(TalkStyle::tipCard());
    hud->layer()->setCornerRadius(8);
    auto* icon = new UIImageView(CGRect(53, 12, TalkStyle::kTipImageSize, TalkStyle::kTipImageSize));
    icon->setImage(UIImage::imageNamed(image));
    hud->addSubview(icon);
    UILabel* label = makeLabel(hud, TalkStyle::infoFont(), TalkStyle::infoText(), NSTextAlignmentCenter);
    label->setFrame(CGRect(0, 54, 140, 24));
    label->setText(text);
    hud->setCenter(view()->bounds().center());
    view()->addSubview(hud);
    QPointer<UIView> guard(hud);
    UIClock::schedule(hud, qint64(kTipSeconds * 1000), [guard] {
        if (guard) {
            guard->removeFromSuperview();
            guard->deleteLater();
        }
    });
}

// ---------------------------------------------------------------- timer

void TalkViewController::startTimer()
{
    m_startTimeMs = UIClock::nowMs();
    updateTalkTimeUI(0);
    stopTimer();
    m_talkTimer = NSTimer::scheduledTimerWithTimeInterval(1.0, this, [this](NSTimer*) {
        updateTalkTimeUI(quint64(qMax<qint64>(0, UIClock::nowMs() - m_startTimeMs) / 1000));
    }, true);
}

void TalkViewController::stopTimer()
{
    if (!m_talkTimer)
        return;
    m_talkTimer->invalidate();
    m_talkTimer->deleteLater();
    m_talkTimer = nullptr;
}

QString TalkViewController::talkTimeText(quint64 seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QChar(u'0')).arg(seconds % 60, 2, 10, QChar(u'0'));
}

void TalkViewController::updateTalkTimeUI(quint64 seconds)
{
    if (lblTalkTime)
        lblTalkTime->setText(talkTimeText(seconds));
}

// ---------------------------------------------------------------- sounds and audio route

void TalkViewController::playIncomingCallSound()
{
    if (m_dismissed || (settings() && !settings()->notifySing()))
        return;
    OLSoundPlayer::removeCompletion(m_ringCompletion);
    m_ringCompletion = OLSystemSound::player().playSoundWithCompletion(kRingSound, this, [this] {
        m_ringCompletion = 0;
        UIClock::cancel(m_ringRepeat);
        m_ringRepeat = UIClock::schedule(this, kRingGapMs, [this] {
            m_ringRepeat = 0;
            playIncomingCallSound();
        });
    });
}

void TalkViewController::playIncomingCallVibrate()
{
    if (m_dismissed || (settings() && !settings()->notifyDance()))
        return;
    OLSoundPlayer::removeCompletion(m_vibrateCompletion);
    m_vibrateCompletion = OLSystemSound::player().vibrateWithCompletion(this, [this] {
        m_vibrateCompletion = 0;
        UIClock::cancel(m_vibrateRepeat);
        m_vibrateRepeat = UIClock::schedule(this, kVibrateGapMs, [this] {
            m_vibrateRepeat = 0;
            playIncomingCallVibrate();
        });
    });
}

void TalkViewController::playCallingOutSound()
{
    if (m_dismissed || m_conneted)
        return;
    OLSoundPlayer::removeCompletion(m_callCompletion);
    m_callCompletion = OLSystemSound::player().playSoundWithCompletion(kCallingOutSound, this, [this] {
        m_callCompletion = 0;
        UIClock::cancel(m_callRepeat);
        m_callRepeat = UIClock::schedule(this, kCallingOutGapMs, [this] {
            m_callRepeat = 0;
            playCallingOutSound();
        });
    });
}

void TalkViewController::stopIncomingCallSound()
{
    UIClock::cancel(m_ringRepeat);
    OLSoundPlayer::removeCompletion(m_ringCompletion);
    m_ringRepeat = m_ringCompletion = 0;
}

void TalkViewController::stopIncomingCallVibrate()
{
    UIClock::cancel(m_vibrateRepeat);
    OLSoundPlayer::removeCompletion(m_vibrateCompletion);
    m_vibrateRepeat = m_vibrateCompletion = 0;
}

void TalkViewController::stopCallingOutSound()
{
    UIClock::cancel(m_callRepeat);
    OLSoundPlayer::removeCompletion(m_callCompletion);
    m_callRepeat = m_callCompletion = 0;
}

void TalkViewController::stopAllSound()
{
    stopCallingOutSound();
    stopIncomingCallSound();
    stopIncomingCallVibrate();
}

void TalkViewController::closeAutoSwitchMode() { AudioOutputMgr::getInstance()->closeAutoSwitchMode(); }

void TalkViewController::resumeDefaultAudioMode()
{
    // Play and record with the loudspeaker as the default route.
    AudioOutputMgr::getInstance()->switchToSpeaker(true);
}

// ---------------------------------------------------------------- animation of the controls

void TalkViewController::startAnimation(int type)
{
    if (type == PresentViewController::kAnimationHide)
        UIApplication::sharedApplication()->setStatusBarHidden(true);
    else if (type == PresentViewController::kAnimationShow)
        UIApplication::sharedApplication()->setStatusBarHidden(false);
}

void TalkViewController::stopAnimation(int) {}

void TalkViewController::doAnimation(float progress, int type)
{
    const CGFloat p = progress;
    CGFloat down;
    if (type == PresentViewController::kAnimationShow)
        down = TalkStyle::kCallBarHeight - TalkStyle::kCallBarHeight * p;
    else if (type == PresentViewController::kAnimationHide)
        down = TalkStyle::kCallBarHeight * p;
    else
        return;
    viewCallBar->setFrame(getCallBarDefaultPos().translated(0, down));
    imgLocoaPortrait->setFrame(getLocalPortraitDefaultPos().translated(0, down));
    viewTime->setAlpha(type == PresentViewController::kAnimationShow ? p : 1 - p);
}
