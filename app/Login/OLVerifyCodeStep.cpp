/*
 * Runs an SMS code step: the constructor builds the controls, sendVerifyCode asks for a code and
 * nextBtnClicked hands the typed one to the policy. Each request answers through a callback that
 * updates the countdown. A request that cannot start is fed to the same callback as a failure, so
 * the controls have one way back. The screen must have its number before startStep, which copies
 * it into the step and sends at once.
 */
#include "OLVerifyCodeStep.h"

#include "Login/OLInputFilters.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAnalytics.h"

using namespace BindStyle;

OLVerifyCodeStep::OLVerifyCodeStep(UIViewController* screen, CGFloat y, const QString& mobile, OLVerifyCodePolicy policy)
    : QObject(screen), m_mobile(mobile), m_policy(std::move(policy))
{
    UIView* root = screen->view();
    const CGFloat w = OLBindContentWidth(screen);
    OLBindLabel(root, CGRect(kMargin, y, w, 24), m_policy.intro);
    y += 28;
    m_mobileLabel = OLBindLabel(root, CGRect(kMargin, y, w, 24), m_mobile, 17, OLPalette::textPrimary());
    y += 36;
    m_row = OLBindCodeRow(root, y, w, m_policy.placeholder, m_policy.nextTitle, this);
    m_row.resend->addTarget(this, &OLVerifyCodeStep::resendBtnClicked, UIControlEventTouchUpInside);
    m_row.next->addTarget(this, &OLVerifyCodeStep::nextBtnClicked, UIControlEventTouchUpInside);
    // Built last, because it is handed the row whose controls were filled in above.
    m_countdown = new OLResendCountdown(m_row, m_policy.countdownTitleState, m_policy.countdownRestoresTitle, this);
}

void OLVerifyCodeStep::sendVerifyCode()
{
    m_countdown->sendStarted();
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    // Without a login manager or a send function the request is skipped, and the failure carries
    // an error nothing has filled.
    if (!login || !m_policy.send
        || !m_policy.send(*login, m_mobile, OLAsyncCallback(this, &OLVerifyCodeStep::asyncSendMobileCodeCallback), &error))
        asyncSendMobileCodeCallback(OLAsyncResult::failure(error));
}

void OLVerifyCodeStep::asyncSendMobileCodeCallback(const OLAsyncResult& result) { m_countdown->sendFinished(result); }

void OLVerifyCodeStep::resendBtnClicked()
{
    if (!m_policy.resendEvent.isEmpty())
        OLAnalyticsEvent(m_policy.resendEvent);
    sendVerifyCode();
}

bool OLVerifyCodeStep::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text)
{
    // Digits only, at most 4 in all: with 12 typed, pasting 345 would make 5 and is refused whole.
    return OLInputFilters::smsCode.accepts(field->text(), range, text);
}

void OLVerifyCodeStep::nextBtnClicked()
{
    const QString code = m_row.field->text();
    if (code.isEmpty()) {
        OLBindTitledAlert(QStringLiteral("无效的验证码"), QStringLiteral("请输入验证码"), QStringLiteral("重新输入"));
        return;
    }
    m_countdown->validationStarted();
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    if (!login || !m_policy.validate
        || !m_policy.validate(*login, m_mobile, code, OLAsyncCallback(this, &OLVerifyCodeStep::asyncValidateMobileCodeCallback), &error))
        asyncValidateMobileCodeCallback(OLAsyncResult::failure(error));
}

void OLVerifyCodeStep::asyncValidateMobileCodeCallback(const OLAsyncResult& result)
{
    m_countdown->validationFinished();
    if (!result.successed()) {
        OLBindErrorAlert(result.error());
        return;
    }
    // Reached only by an accepted code; a refused one has returned above with the countdown not
    // stopped.
    m_countdown->stop();
    if (m_policy.validated)
        m_policy.validated(result);
}

void OLVerifyCodeStep::leave()
{
    // Set on the step as well as on the screen below, because the step's requests are bound to
    // this object and not to the screen.
    setProperty(kOLInvokeCallbackProperty, false);
    m_countdown->stop();
    auto* screen = qobject_cast<UIViewController*>(parent());
    if (!screen)
        return;
    screen->setInvokeCallback(false);
    if (screen->navigationController())
        screen->navigationController()->popViewControllerAnimated(true);
}

void OLVerifyCodeScreen::startStep(UIViewController* screen, CGFloat y, OLVerifyCodePolicy policy)
{
    m_step = new OLVerifyCodeStep(screen, y, m_mobileNo, std::move(policy));
    OLVerifyCodeStep* step = m_step;
    OLBindBackItem(screen, [step] { step->leave(); });
    // Comes last: a request that cannot start runs its failure callback before this call returns,
    // so the step must be complete by now.
    m_step->sendVerifyCode();
}
