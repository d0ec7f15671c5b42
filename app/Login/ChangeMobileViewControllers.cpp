/*
 * Chains the guide, number and code screens of the mobile-number flow. Each step builds the next
 * with nextStep, which copies the mode and makes the current screen the delegate; the entered
 * number goes forward as the "mobileNo" property. After validation the number runs back down the
 * delegates through settingFinished, and the screen nearest the bottom gets the first chance to
 * pop the stack.
 */
#include "ChangeMobileViewControllers.h"

#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAnalytics.h"

#include <QDesktopServices>

using namespace BindStyle;

namespace {

// Gives an empty string when there is no account manager or no account, so the labels can use the
// result directly.
QString ownMobile()
{
    OLAccountManager* accounts = OLBindAccountManager();
    OLAccountPtr account = accounts ? accounts->account() : nullptr;
    return account ? account->mobile() : QString();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Shared

CGFloat ChangeMobileStep::layoutTitle()
{
    view()->setBackgroundColor(background());
    m_lblTitle = OLBindLabel(view(), CGRect(kMargin, 16, OLBindContentWidth(this), 28), modeTitle(), 18, OLPalette::textPrimary());
    setTitle(modeTitle());
    // Title top 16 plus height 28 plus a gap of 12 gives 56, the y at which each screen starts its
    // own content.
    return 56;
}

// Read while the views are being built, so the mode must be set before the view loads; changing it
// later leaves the existing labels as they are.
QString ChangeMobileStep::modeTitle() const { return m_change ? QStringLiteral("更换手机号") : QStringLiteral("绑定手机号"); }

// Needs this screen to be on the navigation stack already. With the stack [settings, guide], the
// guide is at index 1 and its parent is settings; at index 0, or when not found (-1), the parent
// stays null and settingFinished pops to the root.
void ChangeMobileStep::findParentVC()
{
    m_parentVC = nullptr;
    UINavigationController* nav = navigationController();
    if (!nav)
        return;
    const QList<UIViewController*> stack = nav->viewControllers();
    const qsizetype at = stack.indexOf(this);
    if (at > 0)
        m_parentVC = stack[at - 1];
}

// Only creates and wires the screen; the caller pushes it, and can still set properties on it
// before that. Null means the scene is not a ChangeMobileStep, and callers then stay where they
// are.
ChangeMobileStep* ChangeMobileStep::nextStep(const QString& scene)
{
    auto* next = qobject_cast<ChangeMobileStep*>(OLBindSceneFrom(this, scene, QStringLiteral("Me")));
    if (!next)
        return nullptr;
    // The delegate is a plain pointer that nothing clears, so this screen must live for as long as
    // NEXT may report to it.
    next->setDelegate(this);
    next->setChangeOrBindMobile(m_change);
    return next;
}

// Forwards first and pops second, so the lowest screen acts first. With [settings, guide, number,
// code], the code screen calls the number screen, which calls the guide, which calls its own
// delegate. If that one leaves the stack alone, the guide pops to settings, and the number screen
// then finds itself off the stack and returns.
void ChangeMobileStep::settingFinished(const QString& key, const QString& value)
{
    if (m_delegate)
        m_delegate->settingFinished(key, value);
    UINavigationController* nav = navigationController();
    if (!nav || !nav->viewControllers().contains(this))
        return; // a delegate further down closed the flow already
    // The parent is also null when it was destroyed after being found, since m_parentVC is a
    // QPointer. A parent that still exists but has left the stack causes no pop at all.
    if (!m_parentVC)
        nav->popToRootViewControllerAnimated(true);
    else if (nav->viewControllers().contains(m_parentVC.data()))
        nav->popToViewController(m_parentVC, true);
}

// ---------------------------------------------------------------------------------------------------------
// Guide

void ChangeMobileGuideViewController::viewDidLoad()
{
    findParentVC();
    UIView* root = view();
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = layoutTitle();
    const UIColor grey = OLPalette::textPlaceholder(); // the guide's grey 0.6
    m_txtContent = OLBindLabel(root, CGRect(kMargin, y, w, 80),
                               m_change ? QStringLiteral("如果您不再使用当前手机号，请及时更换手机号！")
                                        : QStringLiteral("HI，快绑定手机号吧，看看哪些手机好友也在玩托玛仑。绑定手机号后，还可以保护您的维玛仑账户安全，方便您找回密码哦。"),
                               15, grey);
    y += 90;
    m_lblBind = OLBindLabel(root, CGRect(kMargin, y, 90, 24), QStringLiteral("当前手机号："), 15, grey);
    m_lblMobileInfo = OLBindLabel(root, CGRect(kMargin + 90, y, w - 90, 24), ownMobile(), 15, OLPalette::textPrimary());
    // In bind mode the two labels are hidden but keep their row, so the button has the same y in
    // both modes: 56 + 90 + 40 = 186.
    m_lblBind->setHidden(!m_change);
    m_lblMobileInfo->setHidden(!m_change);
    y += 40;
    m_btnChangeMobile = new UIButton(CGRect(kMargin, y, w, kButtonHeight));
    m_btnChangeMobile->setTitle(modeTitle(), UIControlStateNormal);
    // The white button family member; its pressed title is the warmer orange.
    OLStyleOutlineButton(m_btnChangeMobile);
    m_btnChangeMobile->setTitleColor(OLPalette::accentWarm(), UIControlStateHighlighted);
    m_btnChangeMobile->addTarget(this, &ChangeMobileGuideViewController::changeBtnClicked, UIControlEventTouchUpInside);
    root->addSubview(m_btnChangeMobile);
    OLBindBackItem(this, [this] { backBtnClicked(); });
}

void ChangeMobileGuideViewController::viewWillAppear(bool) { OLAnalyticsBeginPage(QStringLiteral("P1021更换手机号页面")); }
void ChangeMobileGuideViewController::viewWillDisappear(bool) { OLAnalyticsEndPage(QStringLiteral("P1021更换手机号页面")); }

void ChangeMobileGuideViewController::changeBtnClicked()
{
    OLAnalyticsEvent(QStringLiteral("E1141"));
    if (ChangeMobileStep* next = nextStep(QStringLiteral("ChangeMobileVC")); next && navigationController())
        navigationController()->pushViewController(next, true);
}

void ChangeMobileGuideViewController::backBtnClicked()
{
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------------------
// Number

void ChangeMobileViewController::viewDidLoad()
{
    findParentVC();
    UIView* root = view();
    const CGFloat w = OLBindContentWidth(this);
    CGFloat y = layoutTitle();
    m_txtContent = OLBindLabel(root, CGRect(kMargin, y, w, 60),
                               m_change ? QStringLiteral("更换手机号后，下次登录可使用新的手机号登录。当前手机号：%1。").arg(ownMobile())
                                        : QStringLiteral("绑定手机号后，可保护您的维玛仑账户安全，方便您找回密码。"));
    y += 70;
    m_mobileTxt = OLBindField(root, CGRect(kMargin, y, w, kFieldHeight), QStringLiteral("新的手机号码"));
    m_mobileTxt->setKeyboardType(UIKeyboardTypeNumberPad);
    m_mobileTxt->setDelegate(this);
    m_mobileTxt->addTarget(this, &ChangeMobileViewController::mobileTextchanged, UIControlEventEditingChanged);
    y += kFieldHeight + kRowGap;
    m_agreeCheck = true;
    const OLAgreeRow agree = OLBindAgreeRow(root, y, w);
    m_agreeCheckBtn = agree.check;
    m_agreeCheckBtn->addTarget(this, &ChangeMobileViewController::agreeCheckBtnClicked, UIControlEventTouchUpInside);
    agree.link->addTarget(this, &ChangeMobileViewController::serveLinkBtnClicked, UIControlEventTouchUpInside);
    y += 30 + 2 * kRowGap;
    // Enabled as the scene gives it until the first change of the number or the check box.
    m_btnGetCheckCode = OLBindMainButton(root, CGRect(kMargin, y, w, kButtonHeight), QStringLiteral("获取验证码"));
    m_btnGetCheckCode->addTarget(this, &ChangeMobileViewController::getCheckCodeBtnClicked, UIControlEventTouchUpInside);
    OLBindBackItem(this, [this] { backBtnClicked(); });
}

bool ChangeMobileViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    // Called before the edit is applied, so the filter gets the old text together with the range
    // and its replacement; returning false leaves the field unchanged.
    return OLInputFilters::mobile.accepts(field->text(), range, text);
}

// The one rule for the button, run on each edit and on each toggle of the check box: full length
// and agreement together. Deleting one digit of a complete number disables it, and typing the
// digit again enables it.
void ChangeMobileViewController::mobileTextchanged()
{
    m_btnGetCheckCode->setEnabled(m_mobileTxt->text().size() == kOLMobileLength && m_agreeCheck);
}

void ChangeMobileViewController::agreeCheckBtnClicked()
{
    m_agreeCheck = !m_agreeCheck;
    OLBindSetAgreeChecked(m_agreeCheckBtn, m_agreeCheck);
    mobileTextchanged();
}

void ChangeMobileViewController::serveLinkBtnClicked()
{
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    if (config)
        QDesktopServices::openUrl(QUrl(config->serverConfig().serviceTerms()));
}

// Locks the form during the passport check. Turning the button back on needs no new length check,
// because the click had passed it and neither the number nor the box could be edited since.
void ChangeMobileViewController::setControlsEnabled(bool enabled)
{
    m_btnGetCheckCode->setEnabled(enabled);
    m_mobileTxt->setEnabled(enabled);
    m_agreeCheckBtn->setEnabled(enabled);
}

void ChangeMobileViewController::getCheckCodeBtnClicked()
{
    // Checked again on the click because the button starts out enabled, before any number has been
    // typed.
    if (!m_agreeCheck || m_mobileTxt->text().size() != kOLMobileLength) {
        OLBindShowAlert(this, QStringLiteral("请输入11位的手机号码"));
        m_mobileTxt->becomeFirstResponder();
        return;
    }
    // Must come before the request: the callback reads the number from the field again, so it may
    // not change meanwhile, and a request that fails to start runs the callback at once, which
    // unlocks the form.
    setControlsEnabled(false);
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    // When the request does not start, no callback is to be expected from it, so the failure is
    // passed in by hand. The callback is the one place that enables the controls again.
    if (!login
        || !login->asyncCheckPassport(m_mobileTxt->text(), OLAsyncCallback(this, &ChangeMobileViewController::asyncCheckPassportCallback), &error))
        asyncCheckPassportCallback(OLAsyncResult::failure(error));
}

// The outcome reads in reverse: a successful check means the number already belongs to an account
// and stops the flow, while a failure normally leads on to the code screen.
void ChangeMobileViewController::asyncCheckPassportCallback(const OLAsyncResult& result)
{
    setControlsEnabled(true);
    if (result.successed()) {
        OLBindTitledAlert(QStringLiteral("提示"), QStringLiteral("手机号已经注册过"), QStringLiteral("确定"));
        return;
    }
    // This single code ends the attempt with its own message; other failures fall through to the
    // next step.
    if (result.error().code() == 29000002) {
        OLBindErrorAlert(result.error());
        return;
    }
    // Not an account yet, or the check itself failed: sending the code reports a real failure.
    if (ChangeMobileStep* next = nextStep(QStringLiteral("VerifyMobileVC")); next && navigationController()) {
        // Set by name because nextStep returns the base type, which has no mobileNo. The string
        // must match the Q_PROPERTY of VerifyMobileViewController, since Qt would otherwise just
        // store a dynamic property without complaint. It precedes the push so that the number is
        // there when the view loads.
        next->setProperty("mobileNo", m_mobileTxt->text());
        navigationController()->pushViewController(next, true);
    }
}

void ChangeMobileViewController::backBtnClicked()
{
    setInvokeCallback(false);
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

// ---------------------------------------------------------------------------------------------------------
// Code

void VerifyMobileViewController::viewDidLoad()
{
    // No findParentVC here: this screen reports to its delegate instead of running its own
    // settingFinished, so the screens below do the popping.
    const CGFloat y = layoutTitle();
    // This countdown titles the disabled state; at its end the enabled button shows its own normal title.
    startStep(
        this, y,
        {.intro = QStringLiteral("认证码将发送至："),
         .placeholder = QStringLiteral("4位认证码"),
         .nextTitle = QStringLiteral("完成"),
         .countdownTitleState = UIControlStateDisabled,
         .countdownRestoresTitle = false,
         .resendEvent = QStringLiteral("E1142"),
         .send = [](OLLoginManager& login, const QString& mobile, const OLAsyncCallback& callback, OLError* error) {
             return login.asyncSendMobileCode(mobile, callback, error);
         },
         .validate = [](OLLoginManager& login, const QString& mobile, const QString& code, const OLAsyncCallback& callback,
                        OLError* error) { return login.asyncValidateMobileCode(mobile, code, callback, error); },
         .validated =
             [this](const OLAsyncResult&) {
                 // Delegate and number are read when the validation succeeds, not when the step is
                 // set up.
                 if (m_delegate)
                     m_delegate->settingFinished(kSegueMobileNumber, mobileNo());
             }});
}
