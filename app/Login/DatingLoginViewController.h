#pragma once
// The plain entry screen: on load it signs in again with the stored login account; its one button signs in as a
// guest. On a successful login the application delegate makes the home storyboard the root.
#include "uikit/UIKit.h"

class OLError;
class OLNotification;

class DatingLoginViewController : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    DatingLoginViewController() = default;
    ~DatingLoginViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void autoLogin();
    void onLoginBtnClicked(UIControl* sender);
    void onLoginStatusChanged(const OLNotification& notification);
    void handleLoginError(const OLError* error);
    void visibleControls();
    void invisibleControls();
    // When the stored account cannot sign in again (nothing started, or the automatic login failed), the welcome
    // screen takes this screen's place as the window's root: this screen offers only the guest login.
    void giveWayToWelcomeScreen();

    UIScrollView* scrollView() const { return m_scrollView; }
    UIButton* logButton() const { return m_logButton; }

private:
    UIScrollView* m_scrollView = nullptr;
    UIButton* m_logButton = nullptr;
    bool m_autoLoginRunning = false;
};
