#pragma once
// Registration by mobile number in three screens on one navigation stack of the login storyboard: the number and
// the terms (step 1), the SMS code with its resend countdown (steps 2 and 3), the password and an optional display
// name (step 4, which signs the new account in; at status 2 the application delegate enters the home storyboard).
#include "Base/OLAsyncCallback.h"
#include "Common/BaseViewController.h"
#include "Login/OLInputFilters.h"
#include "Login/OLVerifyCodeStep.h"
#include "Login/RegisterCommon.h"

class OLNotification;

class RegMobileViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
    // Opened by the login screen's segue (YES: back pops to the root) or as the root of "RegisterNavigation".
    Q_PROPERTY(bool isPush READ isPush WRITE setIsPush)
public:
    bool isPush() const { return m_isPush; }
    void setIsPush(bool p) { m_isPush = p; }
    bool agreeCheck() const { return m_agreeCheck; }

    void viewDidLoad() override;
    bool textFieldShouldChangeCharactersInRange(UITextField*, const NSRange& range, const QString& text) override;
    void mobileTextchanged();
    void agreeCheckBtnClicked();
    void serveLinkBtnClicked();
    void verifyBtnClicked();
    void asyncRegisterCallback(const OLAsyncResult& result);
    void backBtnClicked();

    UITextField* mobileTxt() const { return m_mobileTxt; }
    UIButton* verifyBtn() const { return m_verifyBtn; }
    UIButton* agreeCheckBtn() const { return m_agreeCheckBtn; }

private:
    void applyEnablingRule();
    bool m_isPush = false;
    bool m_agreeCheck = true;
    UIImage m_checkImage, m_unCheckImage;
    UITextField* m_mobileTxt = nullptr;
    UIButton* m_verifyBtn = nullptr;
    UIButton* m_agreeCheckBtn = nullptr;
};

class RegVerifyViewController : public BaseUIViewController, public OLVerifyCodeScreen {
    Q_OBJECT
    Q_PROPERTY(QString mobileNo READ mobileNo WRITE setMobileNo)
public:
    void viewDidLoad() override;
    void backBtnClicked() { step()->leave(); }
    UIButton* finishVerifyBtn() const { return step()->row().next; }
};

class RegNamePwdViewController : public BaseUIViewController, public UITextFieldDelegate {
    Q_OBJECT
    Q_PROPERTY(QString randomCode READ randomCode WRITE setRandomCode)
public:
    ~RegNamePwdViewController() override;
    QString randomCode() const { return m_randomCode; }
    void setRandomCode(const QString& r) { m_randomCode = r; }

    void viewDidLoad() override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text) override;
    void finishBtnClicked();
    void asyncSaveUserPwdCallback(const OLAsyncResult& result);
    void onLoginStatusChanged(const OLNotification& notification);
    void modifyUserName();
    // The answer of the name change; outlives the screen (the root switch at status 2 may remove it first).
    static void asyncModifyNameCallback(const OLAsyncResult& result);
    CGFloat heightForHeaderInSection(NSInteger) const { return 30; }
    void backBtnClicked();

    UITextField* nameTxt() const { return m_nameTxt; }
    UITextField* pwdTxt() const { return m_pwdTxt; }
    UIButton* finishBtn() const { return m_finishBtn; }

private:
    void detachLoginStatus();
    QString m_randomCode;
    UITextField* m_nameTxt = nullptr;
    UITextField* m_pwdTxt = nullptr;
    UIButton* m_finishBtn = nullptr;
};
