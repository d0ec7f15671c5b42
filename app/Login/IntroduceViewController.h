#pragma once
// The welcome and entry screen of the login storyboard: four welcome pages on the first start of a new
// application version, otherwise a short entry animation and, for a stored WeChat account, the WeChat sign-in at
// once. It offers the login, registration and WeChat buttons, opens the bind-mobile screens when the login
// manager asks for a mobile number, and takes its waiting overlay down when the login succeeds (the application
// delegate then makes the home storyboard the root).
#include "uikit/UIKit.h"

class OLError;
class OLNotification;
struct NSNotification;

class IntroduceViewController : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    IntroduceViewController();
    ~IntroduceViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void RefreshData();
    void fitWeiXinControls();
    void startAnimation();
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    // Starts the WeChat sign-in again when the stored account is a WeChat account; answers whether it started.
    bool AsyncLoginWexin();
    void WeiXinLoginSuccessed(const NSNotification&);
    void WeiXinLoginFailed(const NSNotification&);
    void onLoginStatusChanged(const OLNotification& notification);
    void handleLoginError(const OLError* error);
    void onNeedBindMobile(const OLNotification& notification);
    void openFirstBind();
    void btnLoginClicked(UIControl* sender);
    void btnRegisterClicked(UIControl* sender);
    void btnWeixinLoginClicked(UIControl* sender);
    void btnScanClicked(UIControl* sender);

    // Set once the welcome pages have been shown in this process; never cleared.
    static bool welcomeShown();

    UIScrollView* scrollView() const { return m_scrollView; }
    UIPageControl* pageControl() const { return m_pageControl; }
    UIView* viewWelcome() const { return m_viewWelcome; }
    UIView* maskview() const { return m_maskview; }
    UIImageView* imgbgmain() const { return m_imgbgmain; }
    UIButton* regButton() const { return m_regButton; }
    UIButton* logButton() const { return m_logButton; }
    UIButton* WeixinButton() const { return m_WeixinButton; }
    UIButton* scanButton() const { return m_scanButton; }
    UIImageView* animationText() const { return m_animationText.data(); }

private:
    UIScrollView* m_scrollView = nullptr;
    UIPageControl* m_pageControl = nullptr;
    UIView* m_viewWelcome = nullptr;
    UIView* m_maskview = nullptr;
    UIImageView* m_imgbgmain = nullptr;
    UIButton* m_regButton = nullptr;
    UIButton* m_logButton = nullptr;
    UIButton* m_WeixinButton = nullptr;
    UIButton* m_scanButton = nullptr;
    QPointer<UIImageView> m_animationText;
};
