#pragma once
// What the registration, mobile-binding and lottery screens share: the login manager, the application delegate's
// overlay, alerts and root switch (nothing happens while no delegate is installed), the alert with an error's
// description, the look of their fields and buttons, and the SMS resend countdown.
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Common/OLStyle.h"

class OLLoginManager;
class OLAccountManager;
class OrvaleFaceAppDelegate;

OLLoginManager* OLBindLoginManager();
OLAccountManager* OLBindAccountManager();
OrvaleFaceAppDelegate* OLBindAppDelegate();

void OLBindShowAlert(UIViewController* caller, const QString& message);
void OLBindShowWaiting(UIViewController* over, const QString& tip);
void OLBindHideWaiting(UIViewController* over);
// An alert with its own title, message and single button.
void OLBindTitledAlert(const QString& title, const QString& message, const QString& button);
// "提示", the error's description and "确定".
void OLBindErrorAlert(const OLError& error);

// The look of the registration, binding, lottery and mobile-change screens, from the application's palette.
namespace BindStyle {
inline UIColor background() { return OLPalette::groupedBackground(); }
// Titles and links in the accent (4.6:1 on the grouped background).
inline UIColor orange() { return OLPalette::accent(); }
inline UIColor textGrey() { return OLPalette::textSecondary(); }
constexpr CGFloat kMargin = OLSpacing::kMargin;
constexpr CGFloat kFieldHeight = OLSpacing::kControlHeight;
constexpr CGFloat kButtonHeight = OLSpacing::kControlHeight;
constexpr CGFloat kRowGap = 12;
} // namespace BindStyle

// Layout helpers: a label, a text field in the field look, a main button in the primary look.
UILabel* OLBindLabel(UIView* parent, const CGRect& frame, const QString& text, CGFloat size = 15,
                     const UIColor& color = BindStyle::textGrey());
UITextField* OLBindField(UIView* parent, const CGRect& frame, const QString& placeholder);
UIButton* OLBindMainButton(UIView* parent, const CGRect& frame, const QString& title);

// The terms row under a number field: the check box (pictures "checked" and "unchecked"), "我已阅读并同意" sized to
// its text on one line, and the link to the terms right after it.
struct OLAgreeRow {
    UIButton* check = nullptr;
    UILabel* label = nullptr;
    UIButton* link = nullptr;
};
OLAgreeRow OLBindAgreeRow(UIView* parent, CGFloat y, CGFloat width);
// Shows CHECKED on the row's check box.
void OLBindSetAgreeChecked(UIButton* check, bool checked);
// The width between the side margins of VC's view.
CGFloat OLBindContentWidth(UIViewController* vc);
// A "返回" item on the left of VC's navigation bar running ACTION.
void OLBindBackItem(UIViewController* vc, std::function<void()> action);
// The checks before a code request (MOBILE of 11 characters: "请输入手机号码") and before a binding (also a non-empty
// CODE: "请输入手机验证码"); a failed check shows its alert and answers false.
bool OLBindMobileReady(UIViewController* vc, const QString& mobile);
bool OLBindInputReady(UIViewController* vc, const QString& mobile, const QString& code);

// The two requests of the bind screens, after their checks: the code request (analytics "E1002") and the
// confirmation (analytics "E1003" and the overlay "提交中" over VC). False when the check refused the input; a
// request that cannot be sent answers CALLBACK with its error.
bool OLBindRequestCode(UIViewController* vc, const QString& mobile, const OLAsyncCallback& callback);
bool OLBindConfirm(UIViewController* vc, const QString& mobile, const QString& code, const OLAsyncCallback& callback);

// The code row of the SMS code screens: the four-digit field with the resend button beside it, and the next button
// below; answers the y below the row.
struct OLSmsCodeRow {
    UITextField* field = nullptr;
    UIButton* resend = nullptr;
    UIButton* next = nullptr;
};
OLSmsCodeRow OLBindCodeRow(UIView* root, CGFloat y, CGFloat width, const QString& placeholder, const QString& nextTitle,
                           UITextFieldDelegate* filter);

// SCENE instantiated from VC's storyboard, or from the storyboard named FALLBACK when VC was made in code.
UIViewController* OLBindSceneFrom(UIViewController* vc, const QString& scene, const QString& fallback = QStringLiteral("Login"));
// The resend button of the SMS code screens, in the secondary look, titled "重发".
UIButton* OLBindResendButton(UIView* parent, const CGRect& frame);
// The stretched picture of the resources, or a null image when it is not there.
UIImage OLBindStretched(const QString& name, const UIEdgeInsets& caps);

// The SMS resend step of the registration and mobile-verification code screens. The countdown runs from 59 down
// to 0, one tick a second on the layer's clock: each tick titles the button "重发(n)" for TITLE_STATE; the tick
// after 0 stops, sets the normal title "重发" (when RESTORE_TITLE), enables the button and allows resending.
// A send disables the button; its answer enables it exactly when it failed (alert with the description) or shows
// "认证码已发送至您手机" and starts the countdown when none runs. A validation disables the field, the next and the
// resend buttons; its end enables the first two and gives the resend button back whether resending is allowed.
class OLResendCountdown : public QObject {
    Q_OBJECT
public:
    OLResendCountdown(const OLSmsCodeRow& row, unsigned titleState, bool restoreTitle, QObject* parent);
    bool isRunning() const { return m_timer != nullptr; }
    int count() const { return m_count; }
    bool enableResend() const { return m_enableResend; }
    // Starts from 59 unless a countdown runs.
    void start();
    void stop();
    void onTick();
    void sendStarted();
    void sendFinished(const OLAsyncResult& result);
    void validationStarted();
    void validationFinished();

private:
    OLSmsCodeRow m_row;
    unsigned m_titleState;
    bool m_restoreTitle;
    bool m_enableResend = true;
    QPointer<NSTimer> m_timer;
    int m_count = 0;
};

inline const QString kResendTitle = QStringLiteral("重发");
inline constexpr int kResendSeconds = 59;
