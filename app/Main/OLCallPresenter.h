#pragma once
// How the root screens (the home screen and the tab screen) put calls on screen: an outgoing call after the login
// check and, on a 3G reading, the data warning; the call scene presented for every call; the status bar hidden
// while a call screen is up and shown again when its call ends.
//
// One call screen at a time: while the call of the presented screen is active, an incoming call does not replace
// it (the engine bridge ends the newcomer as busy); only a screen whose call has ended gives way to a new one.
//
// The call scene is whatever the shell registers for the call storyboard's initial scene. A screen that offers
// asyncMakeCall(QString,bool), switchToIncomingCallStatus(QVariant) and switchToDisconnectedStatus() is told
// through them; a placeholder gets the call as dynamic properties ("callNumber", "withVideo", "incomingCall").
#include "uikit/UIKit.h"

#include <QPointer>

class OLNotification;

class OLCallPresenter : public QObject, public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTag3GWarning = 125;

    // HOST presents the call screens and owns this presenter.
    explicit OLCallPresenter(UIViewController* host);

    // Starts an outgoing call: refused with an alert unless logged in; on 3G it waits for the warning's "确定".
    void makeCall(const QString& number, bool withVideo);
    // Keeps the call and asks about the data cost of a call over 3G ("取消" / "确定").
    void showDataWarning(const QString& number, bool withVideo);
    // Presents the call screen and starts the call at once.
    void doMakeCall(const QString& number, bool withVideo);
    // The call manager's status event.
    void onCallStatusChange(const OLNotification& notification);

    UIViewController* talkVC() const { return m_talkVC.data(); }
    QString callNumber() const { return m_callNumber; }
    bool withVideo() const { return m_withVideo; }
    // Whether the call of the presented screen is still going on.
    bool isScreenCallActive() const { return m_talkVC && m_screenCallActive; }

    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

private:
    UIViewController* newCallScreen() const;
    void present(UIViewController* talk);

    UIViewController* m_host;
    QPointer<UIViewController> m_talkVC;
    qint64 m_screenCallId = -1; // -1 while an outgoing call has not reported its id yet
    bool m_screenCallActive = false;
    QString m_callNumber;
    bool m_withVideo = false;
};
