#pragma once
// The SMS code step that the registration ("RegVerify") and the mobile-change ("VerifyMobileVC") code screens
// both compose: the line naming where the code went, the number, the code row with its resend countdown, the
// first send as the view loads, the resend, and the validation of the typed code. What the two screens differ in
// is their OLVerifyCodePolicy: texts, how the countdown titles the resend button, the login manager's requests
// and what a validated code leads to.
#include "Base/OLAsyncCallback.h"
#include "Login/RegisterCommon.h"

#include <functional>

class OLLoginManager;

struct OLVerifyCodePolicy {
    QString intro;       // above the number
    QString placeholder; // of the code field
    QString nextTitle;   // of the button that validates
    unsigned countdownTitleState = UIControlStateNormal;
    bool countdownRestoresTitle = true;
    QString resendEvent; // the analytics event of a resend tap; none when empty
    // Sends the code to MOBILE / validates CODE for MOBILE: false (error filled) when the request cannot go out.
    std::function<bool(OLLoginManager&, const QString& mobile, const OLAsyncCallback&, OLError*)> send;
    std::function<bool(OLLoginManager&, const QString& mobile, const QString& code, const OLAsyncCallback&, OLError*)> validate;
    // A validated code's answer (the countdown stopped already).
    std::function<void(const OLAsyncResult&)> validated;
};

class OLVerifyCodeStep : public QObject, public UITextFieldDelegate {
    Q_OBJECT
public:
    // Lays the step out in SCREEN's view from Y on, for MOBILE; the step is a child of SCREEN.
    OLVerifyCodeStep(UIViewController* screen, CGFloat y, const QString& mobile, OLVerifyCodePolicy policy);

    UILabel* mobileLabel() const { return m_mobileLabel; }
    const OLSmsCodeRow& row() const { return m_row; }
    const OLResendCountdown* countdown() const { return m_countdown; }

    void sendVerifyCode();
    void resendBtnClicked();
    // An empty code gets the "无效的验证码" alert; any other goes to the policy's validation.
    void nextBtnClicked();
    // The screen goes back: no answer reaches it or the step any more, the countdown stops and the screen leaves
    // its navigation stack.
    void leave();

    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text) override;

private:
    void asyncSendMobileCodeCallback(const OLAsyncResult& result);
    void asyncValidateMobileCodeCallback(const OLAsyncResult& result);

    QString m_mobile;
    OLVerifyCodePolicy m_policy;
    UILabel* m_mobileLabel = nullptr;
    OLSmsCodeRow m_row;
    OLResendCountdown* m_countdown = nullptr;
};

// What a code screen holds of its step: the number it was handed (the screen declares it as its Qt property
// "mobileNo", which the screen before it sets) and the step's controls.
class OLVerifyCodeScreen {
public:
    QString mobileNo() const { return m_mobileNo; }
    void setMobileNo(const QString& m) { m_mobileNo = m; }
    const OLResendCountdown* countdown() const { return m_step->countdown(); }
    UILabel* mobileTxt() const { return m_step->mobileLabel(); }
    UITextField* verifyTxt() const { return m_step->row().field; }
    UIButton* resendBtn() const { return m_step->row().resend; }

protected:
    ~OLVerifyCodeScreen() = default;
    // Lays the step out in SCREEN's view from Y, puts the back item on its bar and sends the first code.
    void startStep(UIViewController* screen, CGFloat y, OLVerifyCodePolicy policy);
    OLVerifyCodeStep* step() const { return m_step; }

private:
    QString m_mobileNo;
    OLVerifyCodeStep* m_step = nullptr;
};
