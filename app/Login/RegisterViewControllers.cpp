/*
 * Leads a new user from phone number to signed-in account, each screen handing the next one its
 * input as a property before pushing it. The number goes to the code screen as mobileNo, and the
 * result of the code check goes on to the password screen as randomCode, which is sent along with
 * the password. Saving the password does not end the flow: the last screen waits for the login
 * status event and only then sends the optional name. A request that cannot start is passed to the
 * same callback as a failed answer, so overlay and alert are handled in one place.
 */
#include "RegisterViewControllers.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLBIData.h"

using namespace BindStyle;

// ---------------------------------------------------------------------------------------------------------
// Step 1: the number

void RegMobileViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("注册"));
    UIView* root = view();
    root->setBackgroundColor(background());
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = 20;
    OLBindLabel(root, CGRect(kMargin, y, w, 24), QStringLiteral("请输入您的手机号码"));
    y += 32;
    m_mobileTxt = OLBindField(root, CGRect(kMargin, y, w, kFieldHeight), QStringLiteral("11位手机号码"));
    m_mobileTxt->setKeyboardType(UIKeyboardTypeNumberPad);
    m_mobileTxt->setDelegate(this);
    // Enabling follows the editing event and not the delegate method, which runs before the field
    // holds the new text.
    m_mobileTxt->addTarget(this, &RegMobileViewController::mobileTextchanged, UIControlEventEditingChanged);
    y += kFieldHeight + kRowGap;

    m_checkImage = UIImage::imageNamed(QStringLiteral("checked"));
    m_unCheckImage = UIImage::imageNamed(QStringLiteral("unchecked"));
    const OLAgreeRow agree = OLBindAgreeRow(root, y, w);
    m_agreeCheckBtn = agree.check;
    m_agreeCheckBtn->addTarget(this, &RegMobileViewController::agreeCheckBtnClicked, UIControlEventTouchUpInside);
    agree.link->addTarget(this, &RegMobileViewController::serveLinkBtnClicked, UIControlEventTouchUpInside);
    // The 30 matches the row height used inside OLBindAgreeRow; change both together or the button
    // will overlap the terms row or drift away from it.
    y += 30 + 2 * kRowGap;

    m_verifyBtn = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("下一步"));
    m_verifyBtn->addTarget(this, &RegMobileViewController::verifyBtnClicked, UIControlEventTouchUpInside);
    // Agrees with the checked picture that OLBindAgreeRow starts with. The button still starts
    // disabled because the field is empty.
    m_agreeCheck = true;
    m_verifyBtn->setEnabled(false);
    OLBindBackItem(this, [this] { backBtnClicked(); });
}

// Decides on an edit before it is applied, from the current text, the range to be replaced and the
// new text; false leaves the field as it was.
bool RegMobileViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    return OLInputFilters::mobile.accepts(field->text(), range, text);
}

void RegMobileViewController::applyEnablingRule()
{
    // Both conditions are needed, so each handler that changes one of them calls this. Ten digits
    // with the box checked, or eleven with it unchecked, keep the button disabled.
    m_verifyBtn->setEnabled(m_mobileTxt->text().size() == kOLMobileLength && m_agreeCheck);
}

void RegMobileViewController::mobileTextchanged() { applyEnablingRule(); }

void RegMobileViewController::agreeCheckBtnClicked()
{
    m_agreeCheck = !m_agreeCheck;
    m_agreeCheckBtn->setImage(m_agreeCheck ? m_checkImage : m_unCheckImage, UIControlStateNormal);
    applyEnablingRule();
}

void RegMobileViewController::serveLinkBtnClicked()
{
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    // Without a config manager the web view is still opened, with an empty string for the terms.
    const QString terms = config ? config->serverConfig().serviceTerms() : QString();
    if (OrvaleFaceAppDelegate* d = OLBindAppDelegate())
        d->showWebView(this, terms, QStringLiteral("托维玛-法律条款"));
}

void RegMobileViewController::verifyBtnClicked()
{
    const QString mobile = m_mobileTxt->text();
    if (mobile.isEmpty()) {
        OLBindShowAlert(this, QStringLiteral("请输入手机号"));
        return;
    }
    // Raised before the request because the callback hides it first thing, even when it is called
    // directly a few lines below.
    OLBindShowWaiting(this, QString());
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    if (!login || !login->asyncRegister(mobile, OLAsyncCallback(this, &RegMobileViewController::asyncRegisterCallback), &error))
        asyncRegisterCallback(OLAsyncResult::failure(error));
}

void RegMobileViewController::asyncRegisterCallback(const OLAsyncResult& result)
{
    OLBindHideWaiting(this);
    if (!result.successed()) {
        OLBindErrorAlert(result.error());
        return;
    }
    UIViewController* next = OLBindSceneFrom(this, QStringLiteral("RegVerify"));
    if (!next)
        return;
    // Set by name, so it must match the Q_PROPERTY of the next screen: a misspelt name would
    // compile and leave the number empty. It is set before the push so that the screen has it when
    // its view loads.
    next->setProperty("mobileNo", m_mobileTxt->text());
    if (navigationController())
        navigationController()->pushViewController(next, true);
}

// The way out depends on how the screen was opened: a pushed one returns to the root of its stack,
// while one that is itself the root has nothing to pop to and dismisses the whole navigation
// controller.
void RegMobileViewController::backBtnClicked()
{
    setInvokeCallback(false);
    UINavigationController* nav = navigationController();
    if (!nav)
        return;
    if (m_isPush)
        nav->popToRootViewControllerAnimated(true);
    else
        nav->dismissViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------------------
// Steps 2 and 3: the SMS code

void RegVerifyViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("填写验证码"));
    view()->setBackgroundColor(background());
    // The registration countdown titles the button's normal state and shows the plain "重发" again at its end.
    startStep(
        this, 20,
        {.intro = QStringLiteral("验证码已发送至手机："),
         .placeholder = QStringLiteral("4位验证码"),
         .nextTitle = QStringLiteral("下一步"),
         .countdownTitleState = UIControlStateNormal,
         .countdownRestoresTitle = true,
         .resendEvent = {},
         .send = [](OLLoginManager& login, const QString& mobile, const OLAsyncCallback& callback, OLError* error) {
             // The registration variants of the send and validate calls are chosen here; the code
             // step itself is told which to use through these two functions.
             return login.asyncSendMobileCodeForRegister(mobile, callback, error);
         },
         .validate = [](OLLoginManager& login, const QString& mobile, const QString& code, const OLAsyncCallback& callback,
                        OLError* error) { return login.asyncValidateMobileCodeForRegister(mobile, code, callback, error); },
         .validated =
             [this](const OLAsyncResult& result) {
                 UIViewController* next = OLBindSceneFrom(this, QStringLiteral("RegNamePwd"));
                 if (!next)
                     return;
                 // The answer to the code check carries the value that the password request needs
                 // later, so it is handed over before the push.
                 next->setProperty("randomCode", result.result().toString());
                 if (navigationController())
                     navigationController()->pushViewController(next, true);
             }});
}

// ---------------------------------------------------------------------------------------------------------
// Step 4: password and name

RegNamePwdViewController::~RegNamePwdViewController() { detachLoginStatus(); }

// Called from both the back button and the destructor, so the second call may find nothing left to
// detach. The manager is looked up anew and may be absent.
void RegNamePwdViewController::detachLoginStatus()
{
    if (OLLoginManager* login = OLBindLoginManager())
        login->eventLoginStatuschanged().detachEvent(this);
}

void RegNamePwdViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("设置密码"));
    UIView* root = view();
    root->setBackgroundColor(background());
    const CGFloat w = OLBindContentWidth(this);
    // The section height serves as the space above each field: with 30, the first field starts at
    // 30 and its caption covers 6 to 26, leaving 4 between them.
    CGFloat y = heightForHeaderInSection(0);
    OLBindLabel(root, CGRect(kMargin, y - 24, w, 20), QStringLiteral("密码（6-20位字母、数字或符号）"), 13);
    m_pwdTxt = OLBindField(root, CGRect(kMargin, y, w, kFieldHeight), QStringLiteral("密码"));
    m_pwdTxt->setSecureTextEntry(true);
    m_pwdTxt->setDelegate(this);
    y += kFieldHeight + heightForHeaderInSection(1);
    OLBindLabel(root, CGRect(kMargin, y - 24, w, 20), QStringLiteral("昵称（选填）"), 13);
    m_nameTxt = OLBindField(root, CGRect(kMargin, y, w, kFieldHeight), QStringLiteral("您的名字"));
    m_nameTxt->setDelegate(this);
    y += kFieldHeight + 2 * kRowGap;
    m_finishBtn = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("完成"));
    m_finishBtn->addTarget(this, &RegNamePwdViewController::finishBtnClicked, UIControlEventTouchUpInside);
    // Attached while the view loads, well before the password can be sent, so that the status
    // event which completes the registration is not missed.
    if (OLLoginManager* login = OLBindLoginManager())
        login->eventLoginStatuschanged().attachEvent(this, &RegNamePwdViewController::onLoginStatusChanged);
    OLBindBackItem(this, [this] { backBtnClicked(); });
}

bool RegNamePwdViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    // One delegate serves both fields, and whatever is not the password field gets the name
    // filter; a third field would need its own case here.
    const OLInputFilter& filter = field == m_pwdTxt ? OLInputFilters::password : OLInputFilters::displayName;
    return filter.accepts(field->text(), range, text);
}

void RegNamePwdViewController::finishBtnClicked()
{
    const QString password = m_pwdTxt->text();
    // Only the minimum is tested here, since the filter works on single edits and has to let a
    // short password pass while it is being typed.
    if (password.size() < kOLPasswordMinLength) {
        OLBindTitledAlert(QStringLiteral("提示"), QStringLiteral("至少输入六位密码"), QStringLiteral("确定"));
        return;
    }
    // The overlay goes over the navigation controller when there is one, and over this screen
    // otherwise. On success it stays up past the answer to this request, until the login status
    // arrives.
    OLBindShowWaiting(navigationController() ? static_cast<UIViewController*>(navigationController()) : this, QStringLiteral("请稍后"));
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    if (!login
        || !login->asyncSaveUserPassword(m_randomCode, password, OLAsyncCallback(this, &RegNamePwdViewController::asyncSaveUserPwdCallback),
                                         &error))
        asyncSaveUserPwdCallback(OLAsyncResult::failure(error));
}

void RegNamePwdViewController::asyncSaveUserPwdCallback(const OLAsyncResult& result)
{
    // Returning with the overlay still showing keeps the user waiting through the sign-in;
    // onLoginStatusChanged takes it down.
    if (result.successed())
        return; // the login manager signs the account in; the status event follows
    OLBindHideWaiting(this);
    OLBindErrorAlert(result.error());
}

// Ends the wait begun by finishBtnClicked, either with an error or with the signed-in status. A
// notification without a result object is ignored.
void RegNamePwdViewController::onLoginStatusChanged(const OLNotification& notification)
{
    const OLAsyncResult* r = notification.object();
    if (!r)
        return;
    if (!r->successed()) {
        OLBindHideWaiting(this);
        OLBindErrorAlert(r->error());
        return;
    }
    const auto change = loginStatusOf(r);
    // Other status changes leave the overlay up and the name unsent, because the sign-in is not
    // complete yet.
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    OLBindHideWaiting(this);
    modifyUserName();
}

void RegNamePwdViewController::modifyUserName()
{
    // The application delegate makes the home screen the root once this post is through; the name goes out
    // now and its answer no longer needs this screen.
    const QString name = m_nameTxt->text();
    // The name is optional: when it is empty neither the analytics event nor the request is sent.
    if (name.isEmpty())
        return;
    OLBIReportEvent(QStringLiteral("REGISTER"), QStringLiteral("E005"));
    OLError error;
    OLAccountManager* accounts = OLBindAccountManager();
    // Passed as a plain function without this screen as its target, unlike the other callbacks
    // here, so the answer does not depend on the screen's lifetime.
    if (!accounts
        || !accounts->asyncModifyAccountDetail(OLAccountItemRealName, name, OLAsyncCallback(OLAsyncCallback::Block(&asyncModifyNameCallback)), &error))
        asyncModifyNameCallback(OLAsyncResult::failure(error));
}

void RegNamePwdViewController::asyncModifyNameCallback(const OLAsyncResult& result)
{
    // A failed name change only shows an alert; the account is already registered and signed in by
    // then.
    if (!result.successed())
        OLBindErrorAlert(result.error());
}

void RegNamePwdViewController::backBtnClicked()
{
    setInvokeCallback(false);
    // Detached at once instead of waiting for the destructor, so that a status change arriving
    // after the user has gone back does not send the name or show an alert from this screen.
    detachLoginStatus();
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}
