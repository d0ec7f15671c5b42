#pragma once
// Binding a first mobile number to the signed-in account, or replacing the bound one, in three screens on the
// settings stack: the guide, the number (checked not to be an account already), and the SMS code, whose validation
// binds the number. The new number travels back through AccSettingDelegate with the key "segueMobileNumber"; the
// delegates close the flow.
#include "Base/OLAsyncCallback.h"
#include "Common/AccSettingDelegate.h"
#include "Common/BaseViewController.h"
#include "Login/OLInputFilters.h"
#include "Login/OLVerifyCodeStep.h"
#include "Login/RegisterCommon.h"

// What the three screens share: the mode, the delegate and the screen below the first one.
class ChangeMobileStep : public UIViewController, public AccSettingDelegate {
    Q_OBJECT
    Q_PROPERTY(bool changeOrBindMobile READ changeOrBindMobile WRITE setChangeOrBindMobile)
public:
    bool changeOrBindMobile() const { return m_change; }
    void setChangeOrBindMobile(bool change) { m_change = change; }
    AccSettingDelegate* delegate() const { return m_delegate; }
    void setDelegate(AccSettingDelegate* d) { m_delegate = d; }
    UIViewController* parentVC() const { return m_parentVC.data(); }
    UILabel* lblTitle() const { return m_lblTitle; }
    // The title of all three screens by mode.
    QString modeTitle() const;

    // AccSettingDelegate: forwards the value, then closes the flow back to parentVC (the root without one).
    void settingFinished(const QString& key, const QString& value) override;

protected:
    void findParentVC();
    // The background and the mode's title label at the top; answers the y below it.
    CGFloat layoutTitle();
    // Creates SCENE from this screen's storyboard with this screen as its delegate and the mode copied.
    ChangeMobileStep* nextStep(const QString& scene);
    bool m_change = false;
    AccSettingDelegate* m_delegate = nullptr;
    QPointer<UIViewController> m_parentVC;
    UILabel* m_lblTitle = nullptr;
};

class ChangeMobileGuideViewController : public ChangeMobileStep {
    Q_OBJECT
public:
    void viewDidLoad() override;
    void viewWillAppear(bool) override;
    void viewWillDisappear(bool) override;
    void changeBtnClicked();
    void backBtnClicked();

    UILabel* txtContent() const { return m_txtContent; }
    UILabel* lblBind() const { return m_lblBind; }
    UILabel* lblMobileInfo() const { return m_lblMobileInfo; }
    UIButton* btnChangeMobile() const { return m_btnChangeMobile; }

private:
    UILabel* m_txtContent = nullptr;
    UILabel* m_lblBind = nullptr;
    UILabel* m_lblMobileInfo = nullptr;
    UIButton* m_btnChangeMobile = nullptr;
};

class ChangeMobileViewController : public ChangeMobileStep, public UITextFieldDelegate {
    Q_OBJECT
public:
    void viewDidLoad() override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text) override;
    void mobileTextchanged();
    void agreeCheckBtnClicked();
    void serveLinkBtnClicked();
    void getCheckCodeBtnClicked();
    void asyncCheckPassportCallback(const OLAsyncResult& result);
    void backBtnClicked();

    UILabel* txtContent() const { return m_txtContent; }
    UITextField* mobileTxt() const { return m_mobileTxt; }
    UIButton* btnGetCheckCode() const { return m_btnGetCheckCode; }
    UIButton* agreeCheckBtn() const { return m_agreeCheckBtn; }

private:
    void setControlsEnabled(bool enabled);
    bool m_agreeCheck = true;
    UILabel* m_txtContent = nullptr;
    UITextField* m_mobileTxt = nullptr;
    UIButton* m_agreeCheckBtn = nullptr;
    UIButton* m_btnGetCheckCode = nullptr;
};

class VerifyMobileViewController : public ChangeMobileStep, public OLVerifyCodeScreen {
    Q_OBJECT
    Q_PROPERTY(QString mobileNo READ mobileNo WRITE setMobileNo)
public:
    void viewDidLoad() override;
    void backBtnClicked() { step()->leave(); }
    UIButton* btnNext() const { return step()->row().next; }
};
