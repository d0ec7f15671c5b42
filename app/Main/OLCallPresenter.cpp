/*
 * Brings outgoing and incoming calls to one presentation step. makeCall checks login and network
 * and reaches doMakeCall directly or through the warning's button, onCallStatusChange handles
 * incoming calls, and both paths end in present. They share a pointer to the screen, the id of its
 * call and an active flag, which together decide whether a newcomer may take the screen. The
 * pointer empties itself when the screen is destroyed, so isScreenCallActive then turns false
 * without cleanup here.
 */
#include "OLCallPresenter.h"
#include "Manager/Model/OLCallStatus.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLog.h"
#include "Manager/Model/OLCallInfo.h"
#include "Manager/Model/OLLoginRecords.h"
#include "Manager/OLAppManager.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"

namespace {

constexpr int kNetwork3G = 2;

// indexOfMethod compares normalized signatures and returns -1 when nothing matches, so callers
// pass forms like "asyncMakeCall(QString,bool)", without const, references or spaces.
bool offers(QObject* target, const char* signature)
{
    return target && target->metaObject()->indexOfMethod(signature) >= 0;
}

void setStatusBarHidden(bool hidden) { UIApplication::sharedApplication()->setStatusBarHidden(hidden); }

} // namespace

OLCallPresenter::OLCallPresenter(UIViewController* host) : QObject(host), m_host(host) {}

void OLCallPresenter::makeCall(const QString& number, bool withVideo)
{
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    if (!login || login->currentLoginStatus() != OLLoginStatus::LoggedIn) {
        if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
            app->showAlert(m_host, QStringLiteral("网络无法连接，请稍后再试"));
        return;
    }
    OLAppManager* appManager = OLFactory::GetInstance()->appManager();
    // Without an app manager the network type is unknown and the call goes ahead without the
    // warning.
    if (appManager && appManager->netWorkType() == kNetwork3G) {
        showDataWarning(number, withVideo);
        return;
    }
    doMakeCall(number, withVideo);
}

void OLCallPresenter::showDataWarning(const QString& number, bool withVideo)
{
    // The alert answers later with only its button index, so the number and the video choice wait
    // here for doMakeCall.
    m_callNumber = number;
    m_withVideo = withVideo;
    const QString message = withVideo ? QStringLiteral("在3G网络下,视频通话质量可能较差,并产生较大的流量消耗")
                                      : QStringLiteral("在3G网络下,语音通话质量可能较差,并产生较大的流量消耗");
    auto* alert = new UIAlertView(QStringLiteral("提示"), message, this, QStringLiteral("取消"), {QStringLiteral("确定")});
    alert->setTag(kTag3GWarning);
    alert->show();
}

UIViewController* OLCallPresenter::newCallScreen() const
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->talkStory() : UIStoryboard::storyboardWithName(QStringLiteral("Talk"));
    return story ? story->instantiateInitialViewController() : nullptr;
}

void OLCallPresenter::present(UIViewController* talk)
{
    m_talkVC = talk;
    setStatusBarHidden(true);
    // A screen whose call has ended may still be up: it gives way to the new one. Presentations hang off the
    // host's outermost container.
    UIViewController* root = m_host;
    while (root->parentViewController())
        root = root->parentViewController();
    if (root->presentedViewController())
        root->dismissViewControllerAnimated(false);
    m_host->presentViewController(talk, false);
}

void OLCallPresenter::doMakeCall(const QString& number, bool withVideo)
{
    UIViewController* talk = newCallScreen();
    if (!OL_SOFT_ASSERT(talk))
        return;
    // Back to -1 so that the CallingOut event can fill in the new id. With an old id 7 left here,
    // call 8 would not be recorded and its end would be ignored as another call's.
    m_screenCallId = -1;
    m_screenCallActive = true;
    if (offers(talk, "asyncMakeCall(QString,bool)")) {
        QMetaObject::invokeMethod(talk, "asyncMakeCall", Q_ARG(QString, number), Q_ARG(bool, withVideo));
    } else {
        talk->setProperty("callNumber", number);
        talk->setProperty("withVideo", withVideo);
    }
    present(talk);
}

void OLCallPresenter::onCallStatusChange(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    // A missing result, or one of another type, gives a null pointer and the event is ignored.
    const OLCallInfoPtr info = r ? r->result().value<OLCallInfoPtr>() : nullptr;
    if (!info)
        return;
    const int status = info->callStatus();
    const bool screenUp = !m_talkVC.isNull();
    if (status == OLCallStatus::CallingOut && screenUp && m_screenCallActive && m_screenCallId < 0) {
        m_screenCallId = info->callID(); // the outgoing call of the screen reports its id
        return;
    }
    if (status == OLCallStatus::Incoming) {
        // While an outgoing call still has id -1, an incoming call 12 differs from it and is
        // turned away too.
        if (isScreenCallActive() && info->callID() != m_screenCallId) {
            OLLog(OLLogLevelInfo, QStringLiteral("来电时通话中，保留当前通话界面"));
            return;
        }
        if (screenUp) {
            if (offers(m_talkVC, "switchToDisconnectedStatus()"))
                QMetaObject::invokeMethod(m_talkVC, "switchToDisconnectedStatus");
            m_talkVC = nullptr;
        }
        UIViewController* talk = newCallScreen();
        if (!OL_SOFT_ASSERT(talk))
            return;
        m_screenCallId = info->callID();
        m_screenCallActive = true;
        const QVariant call = QVariant::fromValue(info);
        if (offers(talk, "switchToIncomingCallStatus(QVariant)"))
            QMetaObject::invokeMethod(talk, "switchToIncomingCallStatus", Q_ARG(QVariant, call));
        else
            talk->setProperty("incomingCall", call);
        present(talk);
        return;
    }
    // Relies on the ended statuses forming one contiguous range. With call 7 active on screen, the
    // end of call 9 changes nothing. While the id is still -1, an end counts as the screen's own,
    // so a call that fails before reporting an id also releases the screen.
    if (status >= OLCallStatus::FirstEnded && status <= OLCallStatus::LastEnded) {
        // The end of a refused newcomer says nothing about the call on screen.
        if (isScreenCallActive() && m_screenCallId >= 0 && info->callID() != m_screenCallId)
            return;
        // m_talkVC stays set, since the ended screen may still be showing; the next call replaces
        // it.
        m_screenCallActive = false;
        setStatusBarHidden(false);
    }
}

void OLCallPresenter::alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index)
{
    if (alert->tag() == kTag3GWarning && index == 1)
        doMakeCall(m_callNumber, m_withVideo);
}
