#pragma once
// The full login screen, root of the login storyboard's "LoginNavigation": account (a mobile number) and
// password, the picture code when the service asks for one, QQ, Weibo and WeChat sign-in, sign-in by a scanned
// sign-in code, the registration link and the password-reset page. On success the application delegate switches
// to the home storyboard.
#include "Base/OLAsyncCallback.h"
#include "Common/BaseViewController.h"
#include "Login/PicVertifyViewController.h"

class OLAsyncResult;
class OLError;
class OLNotification;
struct NSNotification;

class LoginViewController : public BaseTableViewController, public UITextFieldDelegate, public PicVertifyDelegate {
    Q_OBJECT
public:
    LoginViewController();
    ~LoginViewController() override;

    void viewDidLoad() override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement) override;
    // Return in the password field signs in as the login button does.
    bool textFieldShouldReturn(UITextField* field) override;
    void backButtonClick(UIControl* sender);
    void loginButtonClick(UIControl* sender);
    void startLoginWithPassport(const QString& passport, const QString& password);
    void findButtonClick(UIControl* sender);
    void onLoginStatusChanged(const OLNotification& notification);
    void handleLoginError(const OLError* error);
    void asyncGetPictureCodeCallback(const OLAsyncResult& result);
    void picCodeFinished(const QString& code) override;
    void picCodeCanceled() override;
    void prepareForSegue(UIStoryboardSegue* segue, QObject* sender) override;
    void onQQLoginBtnClicked(UIControl* sender);
    void onWeiboLoginBtnClicked(UIControl* sender);
    void btnWeixinLoginClicked(UIControl* sender);
    void QQLoginSuccessed(const NSNotification&);
    void QQLoginFailed(const NSNotification&);
    void QQLogoutSuccessed(const NSNotification&);
    void WeiboLoginSuccessed(const NSNotification&);
    void WeiboLoginFailed(const NSNotification&);
    void qrLogButtonPressed(UIControl* sender);
    // Fills the account from a sign-in code; false (after the alert) for any other text.
    bool handleScanQRCodeResult(const QString& text);
    // The account name of a sign-in code "<prefix>&passport:<name>&<anything>" (the prefix is the setting
    // "signInCodePrefix"); a null text for anything else.
    static QString extractUserID(const QString& text);
    void viewClicked();

    UITextField* phoneField() const { return m_phoneField; }
    UITextField* passField() const { return m_passField; }
    UIView* inputFrame() const { return m_inputFrame; }
    UIButton* logButton() const { return m_logButton; }
    UIButton* qforgetButton() const { return m_qforgetButton; }
    UIButton* qRegButton() const { return m_qRegButton; }
    UIButton* QQLogButton() const { return m_QQLogButton; }
    UIImageView* QQImage() const { return m_QQImage; }
    UIButton* weiboLogButton() const { return m_weiboLogButton; }
    UIButton* weixinLogButton() const { return m_weixinLogButton; }
    UIButton* qrLogButton() const { return m_qrLogButton; }
    QString randomCode() const { return m_randomCode; }

private:
    void buildForm(UIView* header);
    void layoutOutsideButtons();
    void outsideLogin(int loginType, const QString& token);

    UITextField* m_phoneField = nullptr;
    UITextField* m_passField = nullptr;
    UIView* m_inputFrame = nullptr;
    UIView* m_inputSeprate = nullptr;
    UIImageView* m_imgInputNameLeft = nullptr;
    UIImageView* m_imgInputNameRight = nullptr;
    UIImageView* m_imgInputPwdLeft = nullptr;
    UIImageView* m_imgInputPwdRight = nullptr;
    UIButton* m_logButton = nullptr;
    UIButton* m_qforgetButton = nullptr;
    UIButton* m_qRegButton = nullptr;
    UIButton* m_QQLogButton = nullptr;
    UIImageView* m_QQImage = nullptr;
    UIButton* m_weiboLogButton = nullptr;
    UIButton* m_weixinLogButton = nullptr;
    UIButton* m_qrLogButton = nullptr;
    QString m_randomCode;
    QString m_qqToken;
    QString m_weiboToken;
};
