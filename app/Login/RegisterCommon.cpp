/*
 * Builds the controls and runs the checked requests that the phone-number screens share, and
 * drives the locking and countdown of the resend button. The free functions keep no state of their
 * own: those that need a manager or the delegate fetch it at the moment of the call and test it
 * there. A request passes its input check first, and then both an answer and a failure to start
 * arrive through the one callback. OLResendCountdown holds what must last between calls, and its
 * started methods are meant to be paired with their finished ones.
 */
#include "RegisterCommon.h"

#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLoginManager.h"
#include "Login/OLInputFilters.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"

#include <cmath>

OLLoginManager* OLBindLoginManager() { return OLFactory::GetInstance()->loginManager(); }
OLAccountManager* OLBindAccountManager() { return OLFactory::GetInstance()->accountManager(); }
OrvaleFaceAppDelegate* OLBindAppDelegate() { return OrvaleFaceAppDelegate::shared(); }

void OLBindShowAlert(UIViewController* caller, const QString& message)
{
    if (OrvaleFaceAppDelegate* d = OLBindAppDelegate())
        d->showAlert(caller, message);
}

void OLBindShowWaiting(UIViewController* over, const QString& tip)
{
    if (OrvaleFaceAppDelegate* d = OLBindAppDelegate())
        d->showWaiting(over, tip);
}

void OLBindHideWaiting(UIViewController* over)
{
    if (OrvaleFaceAppDelegate* d = OLBindAppDelegate())
        d->hideWaiting(over);
}

void OLBindTitledAlert(const QString& title, const QString& message, const QString& button)
{
    (new UIAlertView(title, message, nullptr, button))->show();
}

void OLBindErrorAlert(const OLError& error)
{
    OLBindTitledAlert(QStringLiteral("提示"), error.getDescription(), QStringLiteral("确定"));
}

UIImage OLBindStretched(const QString& name, const UIEdgeInsets& caps)
{
    const UIImage image = UIImage::imageNamed(name);
    return image.isNull() ? image : image.resizableImageWithCapInsets(caps);
}

UILabel* OLBindLabel(UIView* parent, const CGRect& frame, const QString& text, CGFloat size, const UIColor& color)
{
    auto* label = new UILabel(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(color);
    // Zero lifts the line limit, so long text wraps inside the frame; a caller that needs one line
    // sets it back to 1, as the terms row does.
    label->setNumberOfLines(0);
    parent->addSubview(label);
    return label;
}

UITextField* OLBindField(UIView* parent, const CGRect& frame, const QString& placeholder)
{
    auto* field = new UITextField(frame);
    field->setPlaceholder(placeholder);
    OLStyleBoxedTextField(field);
    parent->addSubview(field);
    return field;
}

UIButton* OLBindMainButton(UIView* parent, const CGRect& frame, const QString& title)
{
    auto* button = new UIButton(frame);
    button->setTitle(title, UIControlStateNormal);
    OLStylePrimaryButton(button);
    parent->addSubview(button);
    return button;
}

void OLBindSetAgreeChecked(UIButton* check, bool checked)
{
    if (check)
        check->setImage(UIImage::imageNamed(checked ? QStringLiteral("checked") : QStringLiteral("unchecked")), UIControlStateNormal);
}

// Places the three controls from left to right, each start depending on the measured width of the
// one before. With a margin of 16 and a text 98.2 wide, the label starts at 50 and is 99 wide, and
// the link starts at 151.
OLAgreeRow OLBindAgreeRow(UIView* parent, CGFloat y, CGFloat width)
{
    using namespace BindStyle;
    constexpr CGFloat kRow = 30;
    OLAgreeRow row;
    row.check = new UIButton(CGRect(kMargin, y, kRow, kRow));
    // The row keeps no agreement flag, so a screen using it has to start its own flag as true to
    // match this picture.
    OLBindSetAgreeChecked(row.check, true);
    parent->addSubview(row.check);
    // The label takes the width its text needs, so that no character is cut on a narrow screen.
    row.label = OLBindLabel(parent, CGRect(kMargin + kRow + 4, y, 0, kRow), QStringLiteral("我已阅读并同意"), OLType::kFootnote);
    // Set before measuring, because a label free to wrap could report a narrower, taller size.
    row.label->setNumberOfLines(1);
    // Rounded up, since a frame even a fraction narrower than the text could cut it.
    const CGFloat labelWidth = std::ceil(row.label->sizeThatFits(CGSize(width, kRow)).width());
    row.label->setFrame(CGRect(kMargin + kRow + 4, y, labelWidth, kRow));
    const CGFloat linkX = kMargin + kRow + 4 + labelWidth + 2;
    // The link may reach the row's right edge, kMargin + width; when the label has used up the row
    // the width becomes 0 rather than negative.
    row.link = new UIButton(CGRect(linkX, y, qMax<CGFloat>(0, kMargin + width - linkX), kRow));
    row.link->setTitle(QStringLiteral("托维玛-法律条款"), UIControlStateNormal);
    OLStyleLinkButton(row.link);
    // The title starts right after the label rather than centred in the rest of the row.
    row.link->setFrame(CGRect(linkX, y, qMin(row.link->frame().width(), row.link->sizeThatFits(CGSize(width, kRow)).width()), kRow));
    parent->addSubview(row.link);
    return row;
}

CGFloat OLBindContentWidth(UIViewController* vc) { return vc->view()->bounds().width() - 2 * BindStyle::kMargin; }

void OLBindBackItem(UIViewController* vc, std::function<void()> action)
{
    UIButton* back = OLStyleBackButton();
    // The lambda holds its own copy of the action, because the parameter is gone by the time the
    // button is tapped.
    back->addTarget(vc, [action](UIControl*) { action(); }, UIControlEventTouchUpInside);
    vc->navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));
}

bool OLBindMobileReady(UIViewController* vc, const QString& mobile)
{
    if (mobile.size() >= kOLMobileLength)
        return true;
    OLBindShowAlert(vc, QStringLiteral("请输入手机号码"));
    return false;
}

bool OLBindInputReady(UIViewController* vc, const QString& mobile, const QString& code)
{
    // The number is checked first, so with both inputs missing the user sees one alert, the one
    // about the number.
    if (!OLBindMobileReady(vc, mobile))
        return false;
    if (!code.isEmpty())
        return true;
    OLBindShowAlert(vc, QStringLiteral("请输入手机验证码"));
    return false;
}

bool OLBindRequestCode(UIViewController* vc, const QString& mobile, const OLAsyncCallback& callback)
{
    if (!OLBindMobileReady(vc, mobile))
        return false;
    OLAnalyticsEvent(QStringLiteral("E1002"));
    // The manager fills this in when it refuses to send; with no manager at all the callback
    // receives the default-constructed error.
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    if (!login || !login->asyncSendMobileCode(mobile, callback, &error))
        callback.invokeInMainThread(OLAsyncResult::failure(error));
    // True tells only that the input passed; whether the request went out is learned from the
    // callback.
    return true;
}

bool OLBindConfirm(UIViewController* vc, const QString& mobile, const QString& code, const OLAsyncCallback& callback)
{
    if (!OLBindInputReady(vc, mobile, code))
        return false;
    OLAnalyticsEvent(QStringLiteral("E1003"));
    // Shown before the request so that it is already up when a failed start is answered. Nothing
    // here takes it down: the callback has to hide it on success and on failure.
    OLBindShowWaiting(vc, QStringLiteral("提交中"));
    OLError error;
    OLLoginManager* login = OLBindLoginManager();
    if (!login || !login->asyncValidateMobileCode(mobile, code, callback, &error))
        callback.invokeInMainThread(OLAsyncResult::failure(error));
    return true;
}

OLSmsCodeRow OLBindCodeRow(UIView* root, CGFloat y, CGFloat width, const QString& placeholder, const QString& nextTitle,
                           UITextFieldDelegate* filter)
{
    using namespace BindStyle;
    // Fixed width of the button; the field gets the rest less a gap of 10. For a width of 288 the
    // field is 178 wide and the button starts 188 after the margin.
    const CGFloat resendWidth = 100;
    OLSmsCodeRow row;
    row.field = OLBindField(root, CGRect(kMargin, y, width - resendWidth - 10, kFieldHeight), placeholder);
    row.field->setKeyboardType(UIKeyboardTypeNumberPad);
    row.field->setDelegate(filter);
    row.resend = OLBindResendButton(root, CGRect(kMargin + width - resendWidth, y, resendWidth, kFieldHeight));
    row.next = OLBindMainButton(root, CGRect(kMargin, y + kFieldHeight + 2 * kRowGap, width, kButtonHeight), nextTitle);
    return row;
}

UIViewController* OLBindSceneFrom(UIViewController* vc, const QString& scene, const QString& fallback)
{
    UIStoryboardPtr sb = vc->storyboard() ? vc->storyboard() : UIStoryboard::storyboardWithName(fallback);
    return sb ? sb->instantiateViewControllerWithIdentifier(scene) : nullptr;
}

UIButton* OLBindResendButton(UIView* parent, const CGRect& frame)
{
    auto* button = new UIButton(frame);
    button->setTitle(kResendTitle, UIControlStateNormal);
    OLStyleSecondaryButton(button);
    button->titleLabel()->setFont(OLType::font(OLType::kBody));
    parent->addSubview(button);
    return button;
}

// --- resend countdown

OLResendCountdown::OLResendCountdown(const OLSmsCodeRow& row, unsigned titleState, bool restoreTitle, QObject* parent)
    : QObject(parent), m_row(row), m_titleState(titleState), m_restoreTitle(restoreTitle)
{
}

void OLResendCountdown::sendStarted() { m_row.resend->setEnabled(false); }

// The button and m_enableResend are set together: the flag remembers the state for
// validationFinished, which must restore it after a validation has disabled everything.
void OLResendCountdown::sendFinished(const OLAsyncResult& result)
{
    const bool failed = !result.successed();
    m_row.resend->setEnabled(failed);
    m_enableResend = failed;
    if (failed) {
        OLBindErrorAlert(result.error());
        return;
    }
    OLBindTitledAlert(QStringLiteral("提示"), QStringLiteral("认证码已发送至您手机"), QStringLiteral("确定"));
    start();
}

void OLResendCountdown::validationStarted()
{
    m_row.next->setEnabled(false);
    m_row.field->setEnabled(false);
    m_row.resend->setEnabled(false);
}

void OLResendCountdown::validationFinished()
{
    m_row.next->setEnabled(true);
    m_row.field->setEnabled(true);
    // Not simply true: if a validation ends while the countdown stands at 30, the flag is still
    // false and the button stays disabled until the countdown is over.
    m_row.resend->setEnabled(m_enableResend);
}

void OLResendCountdown::start()
{
    // A second call leaves the running timer and its count alone, so two timers never tick the
    // same count down at double speed.
    if (m_timer)
        return;
    m_count = kResendSeconds;
    m_timer = NSTimer::scheduledTimerWithTimeInterval(1.0, this, [this](NSTimer*) { onTick(); }, true);
}

void OLResendCountdown::stop()
{
    if (m_timer && m_timer->isValid())
        m_timer->invalidate();
    // Clearing the pointer is what allows the next start.
    m_timer = nullptr;
}

// The title is written before the count drops: the first tick, after one second, shows 59, the
// 59th shows 1 and leaves 0, and the 60th takes the branch below, so the button is locked for
// about 60 seconds.
void OLResendCountdown::onTick()
{
    if (m_count == 0) {
        stop();
        // Without this the button keeps its last counted title, with the 1, for the given state.
        if (m_restoreTitle)
            m_row.resend->setTitle(kResendTitle, UIControlStateNormal);
        m_row.resend->setEnabled(true);
        m_enableResend = true;
        return;
    }
    m_row.resend->setTitle(QStringLiteral("%1(%2)").arg(kResendTitle).arg(m_count), m_titleState);
    --m_count;
}
