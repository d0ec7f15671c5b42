/*
 * Runs the login screen: a form in a table header takes an account and password, and further
 * buttons start a login through QQ, Weibo, WeChat or a scanned code. Password and token logins are
 * handed to the login manager, which may refuse at once through an error argument or report later
 * through its status event. When the service wants a picture code, the screen fetches one, pushes
 * the code screen as its delegate and repeats the login with the typed code. Observers are added
 * in viewDidLoad and taken back in the destructor.
 */
#include "LoginViewController.h"

#include "Base/OLEventHandler.h"
#include "Base/OLFactory.h"
#include "Login/LoginCommon.h"
#include "Login/LoginStyle.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLBIData.h"
#include "Utils/OLLibUtils.h"

namespace {

// The button has no action yet: viewDidLoad connects it, after deciding whether it is offered at
// all.
UIButton* outsideButton(const CGRect& frame, const QString& title)
{
    auto* b = new UIButton(frame);
    b->setTitle(title, UIControlStateNormal);
    OLStyleSecondaryButton(b);
    return b;
}

UIButton* linkButton(const CGRect& frame, const QString& title)
{
    auto* b = new UIButton(frame);
    b->setTitle(title, UIControlStateNormal);
    OLStyleLinkButton(b);
    return b;
}

} // namespace

LoginViewController::LoginViewController() { setTitle(QStringLiteral("登录")); }

// The status event and the notification centre were both given this screen in viewDidLoad. They
// are told to drop it here, so that neither calls a screen that no longer exists.
LoginViewController::~LoginViewController()
{
    if (OLLoginManager* login = OLLoginScreensLoginManager())
        login->eventLoginStatuschanged().detachEvent(this);
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

// Lays the form out from top to bottom with a running y. With H for kFieldHeight, the frame starts
// at 30 and is 2H + 1 high, the login button comes at 2H + 51, the two links at 3H + 61, and the
// outside buttons at 3H + 121 and 3H + 171. Delegates and button actions are not set here;
// viewDidLoad adds them once the controls exist.
void LoginViewController::buildForm(UIView* header)
{
    using namespace LoginStyle;
    const CGFloat w = header->frame().width();
    const CGFloat inner = w - 2 * kFormMargin;

    // The rounded frame around the two fields, its separator and labels, the field backgrounds.
    m_inputFrame = new UIView(CGRect(kFormMargin, 30, inner, 2 * kFieldHeight + 1));
    OLStyleFieldFrame(m_inputFrame);
    // The field backgrounds are the frame's own white; the image views stay for the screen's outlets.
    const auto background = [&](const CGRect& f) {
        auto* v = new UIImageView(f);
        m_inputFrame->addSubview(v);
        return v;
    };
    m_imgInputNameLeft = background(CGRect(0, 0, 60, kFieldHeight));
    m_imgInputNameRight = background(CGRect(60, 0, inner - 60, kFieldHeight));
    m_imgInputPwdLeft = background(CGRect(0, kFieldHeight + 1, 60, kFieldHeight));
    m_imgInputPwdRight = background(CGRect(60, kFieldHeight + 1, inner - 60, kFieldHeight));
    m_inputSeprate = new UIView(CGRect(0, kFieldHeight, inner, 1));
    m_inputSeprate->setBackgroundColor(formGrey());
    m_inputFrame->addSubview(m_inputSeprate);
    const QStringList labels = {QStringLiteral("帐号"), QStringLiteral("密码")};
    // The extra 1 in the row step is the separator's height, so the second label starts just below
    // the line. The tags become 1 and 2, which keeps them apart from the default tag 0.
    for (int i = 0; i < 2; ++i) {
        auto* label = new UILabel(CGRect(OLSpacing::kFieldPadding + 2, i * (kFieldHeight + 1), 48, kFieldHeight));
        label->setTag(i + 1);
        label->setText(labels[i]);
        label->setTextColor(formGrey());
        label->setFont(OLType::font(OLType::kField));
        m_inputFrame->addSubview(label);
    }
    // Starting at 64 with a width of inner - 74 leaves 10 free at the right edge of the frame; the
    // password field below uses the same numbers.
    m_phoneField = new UITextField(CGRect(64, 0, inner - 74, kFieldHeight));
    OLStyleTextField(m_phoneField);
    m_phoneField->setPlaceholder(QStringLiteral("手机号"));
    m_phoneField->setKeyboardType(UIKeyboardTypeNumberPad);
    m_phoneField->setClearButtonMode(UITextFieldViewModeWhileEditing);
    m_passField = new UITextField(CGRect(64, kFieldHeight + 1, inner - 74, kFieldHeight));
    OLStyleTextField(m_passField);
    m_passField->setPlaceholder(QStringLiteral("密码"));
    m_passField->setSecureTextEntry(true);
    m_passField->setReturnKeyType(UIReturnKeyGo);
    // The fields are added after the backgrounds and labels, because later subviews are drawn on
    // top.
    m_inputFrame->addSubview(m_phoneField);
    m_inputFrame->addSubview(m_passField);
    header->addSubview(m_inputFrame);

    CGFloat y = CGRectGetMaxY(m_inputFrame->frame()) + 20;
    m_logButton = new UIButton(CGRect(kFormMargin, y, inner, kFieldHeight));
    m_logButton->setTitle(QStringLiteral("登录"), UIControlStateNormal);
    OLStylePrimaryButton(m_logButton);
    header->addSubview(m_logButton);

    y += kFieldHeight + 10;
    m_qforgetButton = linkButton(CGRect(kFormMargin, y, 100, 30), QStringLiteral("忘记密码?"));
    m_qRegButton = linkButton(CGRect(w - kFormMargin - 100, y, 100, 30), QStringLiteral("注册新帐号"));
    header->addSubview(m_qforgetButton);
    header->addSubview(m_qRegButton);

    y += 60;
    // Two columns with a gap of 10 fill the width exactly: half + 10 + half is inner.
    const CGFloat half = (inner - 10) / 2;
    m_QQLogButton = outsideButton(CGRect(kFormMargin, y, half, 40), QStringLiteral("QQ登录"));
    // The icon is a sibling of the QQ button and not its child, so it does not follow the button:
    // hiding or moving one means doing the same to the other.
    m_QQImage = new UIImageView(CGRect(kFormMargin + 8, y + 8, 24, 24));
    m_QQImage->setImage(UIImage::imageNamed(QStringLiteral("login_icon_qq")));
    m_weiboLogButton = outsideButton(CGRect(kFormMargin + half + 10, y, half, 40), QStringLiteral("微博登录"));
    y += 50;
    m_weixinLogButton = outsideButton(CGRect(kFormMargin, y, half, 40), QStringLiteral("微信登录"));
    m_qrLogButton = outsideButton(CGRect(kFormMargin + half + 10, y, half, 40), QStringLiteral("扫码登录"));
    // The icon comes after the QQ button in this list so that it is drawn over it. The casts give
    // the braced list a single element type.
    for (UIView* v : {static_cast<UIView*>(m_QQLogButton), static_cast<UIView*>(m_QQImage), static_cast<UIView*>(m_weiboLogButton),
                      static_cast<UIView*>(m_weixinLogButton), static_cast<UIView*>(m_qrLogButton)})
        header->addSubview(v);
}

// The order matters: buildForm creates the controls that the delegates, stored name, actions and
// segue below are attached to, and the outside buttons are placed last, when it is known which of
// them are hidden.
void LoginViewController::viewDidLoad()
{
    BaseTableViewController::viewDidLoad();
    UIButton* back = OLStyleBackButton();
    back->addTarget(this, &LoginViewController::backButtonClick, UIControlEventTouchUpInside);
    navigationItem()->setLeftBarButtonItem(new UIBarButtonItem(back));

    // The whole form lives in the table's header; the footer has no height and there are no rows.
    const CGFloat screenHeight = UIScreen::mainScreen()->bounds().height();
    const bool seven = UIDevice::currentDevice()->systemVersion().toDouble() >= 7.0;
    auto* footer = new UIView(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), 0));
    // A screen 568 high gives a header of 504 when seven is true and 548 when it is not; the
    // footer takes nothing off, as its height is 0.
    const CGFloat headerHeight = std::floor(seven ? screenHeight - 20 - 44 : screenHeight - 20) - footer->frame().height();
    auto* header = new UIView(CGRect(0, 0, UIScreen::mainScreen()->bounds().width(), headerHeight));
    header->setBackgroundColor(LoginStyle::screenBackground());
    buildForm(header);
    // A tap on the header puts the keyboard away through viewClicked.
    header->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { viewClicked(); }));
    tableView()->setTableFooterView(footer);
    tableView()->setTableHeaderView(header);
    tableView()->setBackgroundColor(LoginStyle::screenBackground());
    // As delegate of both fields, this screen limits the account's length and lets the return key
    // of the password field start the login.
    m_phoneField->setDelegate(this);
    m_passField->setDelegate(this);

    // Only the account name is filled in from the stored login account: its password stays in the keychain
    // layer, where the automatic login reads it.
    OLLoginManager* login = OLLoginScreensLoginManager();
    if (const OLLoginAccountPtr stored = login ? login->loadLoginAccount() : nullptr)
        m_phoneField->setText(stored->passport());

    // The login status, the outside clients' answers and the buttons' actions.
    if (login)
        login->eventLoginStatuschanged().attachEvent(this, &LoginViewController::onLoginStatusChanged);
    // QQ and Weibo report back through these notifications, since their clients answer some time
    // after the button's action has returned.
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    center->addObserver(this, &LoginViewController::QQLoginSuccessed, OLNotifyQQLoginSucceeded);
    center->addObserver(this, &LoginViewController::QQLoginFailed, OLNotifyQQLoginFailed);
    center->addObserver(this, &LoginViewController::QQLogoutSuccessed, OLNotifyQQLogoutSucceeded);
    center->addObserver(this, &LoginViewController::WeiboLoginSuccessed, OLNotifyWeiboLoginSucceeded);
    center->addObserver(this, &LoginViewController::WeiboLoginFailed, OLNotifyWeiboLoginFailed);

    m_logButton->addTarget(this, &LoginViewController::loginButtonClick, UIControlEventTouchUpInside);
    m_qforgetButton->addTarget(this, &LoginViewController::findButtonClick, UIControlEventTouchUpInside);
    m_QQLogButton->addTarget(this, &LoginViewController::onQQLoginBtnClicked, UIControlEventTouchUpInside);
    m_weiboLogButton->addTarget(this, &LoginViewController::onWeiboLoginBtnClicked, UIControlEventTouchUpInside);
    m_weixinLogButton->addTarget(this, &LoginViewController::btnWeixinLoginClicked, UIControlEventTouchUpInside);
    m_qrLogButton->addTarget(this, &LoginViewController::qrLogButtonPressed, UIControlEventTouchUpInside);
    // The factory runs when the segue is performed, and prepareForSegue then marks the screen it
    // made. The register button is tied to this segue, which is why it has no target among the
    // actions above.
    registerSegue(QStringLiteral("regMobileSegue"), UIStoryboardSeguePush,
                  [this] { return OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("RegMobile")); });
    connectSegue(QStringLiteral("regMobileSegue"), m_qRegButton);

    // Outside clients that are not installed, or have no application key, offer no button.
    if (!OLLoginOutside::isQQInstalled()) {
        // Button and icon are separate views, so both have to be hidden.
        m_QQImage->setHidden(true);
        m_QQLogButton->setHidden(true);
    }
    m_weiboLogButton->setHidden(!OLLoginOutside::isWeiboConfigured());
    m_weixinLogButton->setHidden(!OLLoginOutside::isWXAppInstalled());
    // Has to follow the hiding above, because hidden buttons are passed over when places are given
    // out.
    layoutOutsideButtons();
}

// Closes the gaps left by hidden buttons. Without QQ, for example, Weibo takes the first place,
// WeChat the one to its right, and the scan button starts the second row. The column distance is
// measured from the Weibo button, which the loop itself may move, so the method relies on starting
// from the positions buildForm gave.
void LoginViewController::layoutOutsideButtons()
{
    // The buttons of the outside accounts that are offered fill two columns in order.
    const CGRect first = m_QQLogButton->frame();
    const CGFloat column = m_weiboLogButton->frame().left() - first.left();
    int slot = 0;
    for (UIButton* b : {m_QQLogButton, m_weiboLogButton, m_weixinLogButton, m_qrLogButton}) {
        if (b->isHidden())
            continue;
        CGRect f = b->frame();
        // The remainder picks the column and the quotient the row: slot 2 is column 0 of row 1,
        // and slot 3 is column 1 of row 1.
        f.moveTopLeft(CGPoint(first.left() + (slot % 2) * column, first.top() + (slot / 2) * 50));
        b->setFrame(f);
        ++slot;
    }
    m_QQImage->setFrame(CGRect(m_QQLogButton->frame().left() + 8, m_QQLogButton->frame().top() + 8, 24, 24));
}

bool LoginViewController::textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& replacement)
{
    if (field != m_phoneField)
        return true;
    // This is "length after the edit is at most kAccountLength", rearranged. With 11 characters
    // present, typing one more compares 1 with 0 and is refused, while replacing 3 selected
    // characters by 3 others compares 0 with 0 and is allowed. A paste that is too long is refused
    // whole, not cut. The characters themselves are not checked.
    return replacement.size() - range.length <= LoginStyle::kAccountLength - field->text().size();
}

bool LoginViewController::textFieldShouldReturn(UITextField* field)
{
    // Return in the password field acts like a tap on the login button; in the account field it
    // starts nothing.
    if (field == m_passField)
        loginButtonClick(m_logButton);
    return true;
}

void LoginViewController::backButtonClick(UIControl*)
{
    // Inside a navigation controller it is that controller which was presented, so its presenter
    // has to do the dismissing. A screen that nobody presented ignores the tap.
    UIViewController* scene = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    if (UIViewController* presenter = scene->presentingViewController())
        presenter->dismissViewControllerAnimated(true);
}

void LoginViewController::loginButtonClick(UIControl*)
{
    // Ending the editing first puts the keyboard away before a waiting view or an alert appears.
    view()->endEditing(true);
    startLoginWithPassport(m_phoneField->text(), m_passField->text());
}

void LoginViewController::startLoginWithPassport(const QString& passport, const QString& password)
{
    // Reported before the manager is looked up, so an attempt counts even when no login can be
    // started.
    OLBIReportEvent(QStringLiteral("LOGIN"), QStringLiteral("E088"));
    OLLoginManager* login = OLLoginScreensLoginManager();
    if (!login)
        return;
    OLError error;
    // Only an immediate refusal is handled here. The outcome of a login that did start arrives in
    // onLoginStatusChanged.
    if (!login->asyncLogin(OLLoginAccount::initWithPassport(passport, password), &error) && !error.isNull())
        handleLoginError(&error);
}

void LoginViewController::findButtonClick(UIControl*)
{
    OLBIReportEvent(QStringLiteral("LOGIN"), QStringLiteral("E091"));
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    // With no configuration, or none for this address, the text is empty and the tap opens
    // nothing.
    const QString address = config ? config->serverConfig().resetPasswordUrl() : QString();
    if (!address.isEmpty())
        UIApplication::sharedApplication()->openURL(QUrl(address));
}

// Takes the login manager's progress and failures, whichever way the login was started. A
// successful step shows or hides the waiting view or, for any other status, changes nothing. A
// failure hides the waiting view first and then either asks for a picture code or shows the error.
void LoginViewController::onLoginStatusChanged(const OLNotification& notification)
{
    const OLLoginStatusEvent e = OLReadLoginStatusEvent(notification);
    // The waiting view goes over the navigation controller when there is one; showing and hiding
    // use the same target, so that what was put up is also found again.
    UIViewController* over = navigationController() ? static_cast<UIViewController*>(navigationController()) : this;
    if (e.succeeded) {
        // At 2 the application delegate makes the home screen the root.
        if (e.status == OLLoginStatus::LoggedIn) {
            OLLoginHideWaiting(over);
        } else if (e.status == OLLoginStatus::LoggingIn) {
            OLLoginShowWaiting(over, QStringLiteral("登录中..."));
        }
        return;
    }
    OLLoginHideWaiting(over);
    // A wanted picture code is not shown as an error: it starts a request whose answer goes to
    // asyncGetPictureCodeCallback. An alert appears here only if that request is refused at once.
    if (e.error.code() == OLErrorLoginNeedPictureCode) {
        OLLoginManager* login = OLLoginScreensLoginManager();
        OLError error;
        if (login && !login->asyncGetPictureCode(OLAsyncCallback(this, &LoginViewController::asyncGetPictureCodeCallback), &error)
            && !error.isNull())
            handleLoginError(&error);
        return;
    }
    // An event without a real error is passed on as null, for which handleLoginError shows no
    // alert.
    handleLoginError(e.error.isNull() ? nullptr : &e.error);
}

void LoginViewController::handleLoginError(const OLError* error)
{
    if (error)
        OLLoginShowAlert(this, error->getDescription());
}

// Second step of the picture code path: keeps the code's identifier and opens the code screen,
// which answers through picCodeFinished or picCodeCanceled.
void LoginViewController::asyncGetPictureCodeCallback(const OLAsyncResult& result)
{
    const auto picture = result.result().value<OLGetPictureCodeResultPtr>();
    // A result that claims success but carries no picture is treated as a failure too, since the
    // code below reads from it.
    if (!result.successed() || !picture) {
        handleLoginError(result.error().isNull() ? nullptr : &result.error());
        return;
    }
    // Kept until the user has typed the code, because the retry sends it along with the typed
    // characters.
    m_randomCode = picture->randomCode();
    UIViewController* vc = OLLoginStoryOf(this)->instantiateViewControllerWithIdentifier(QStringLiteral("FigureCode"));
    if (auto* figure = qobject_cast<PicVertifyViewController*>(vc)) {
        // Delegate and picture address are set before the push, so the code screen has both when
        // it appears.
        figure->setDelegate(this);
        figure->setPicUrl(picture->picturePath());
    }
    if (navigationController())
        navigationController()->pushViewController(vc, true);
}

// Last step of the picture code path. The retry takes the account the login manager holds instead
// of reading the two fields again, and adds the stored identifier and the typed code to it.
// Without such an account there is nothing to repeat.
void LoginViewController::picCodeFinished(const QString& code)
{
    OLLoginManager* login = OLLoginScreensLoginManager();
    const OLLoginAccountPtr account = login ? login->loginAccount() : nullptr;
    if (!account)
        return;
    account->setRandomCode(m_randomCode);
    account->setPictureCode(code);
    // An immediate refusal of the retried login (no network, empty fields) is shown like any other.
    OLError error;
    if (!login->asyncLogin(account, &error) && !error.isNull())
        handleLoginError(&error);
}

// Giving up the code starts no new login; the stored identifier stays until the next picture
// replaces it.
void LoginViewController::picCodeCanceled()
{
    OLLoginHideWaiting(navigationController() ? static_cast<UIViewController*>(navigationController()) : this);
}

void LoginViewController::prepareForSegue(UIStoryboardSegue* segue, QObject*)
{
    // The flag is set by property name, so the class of the registration screen need not be known
    // here. Other segues pass through untouched.
    if (segue->identifier() == QStringLiteral("regMobileSegue") && segue->destinationViewController())
        segue->destinationViewController()->setProperty("isPush", true);
}

// These three only hand over to the outside client. For QQ and Weibo the login goes on in the
// notification handlers below, once the client has answered.
void LoginViewController::onQQLoginBtnClicked(UIControl*) { OLLoginOutside::qqLogin(); }
void LoginViewController::onWeiboLoginBtnClicked(UIControl*) { OLLoginOutside::weiboLogin(); }
void LoginViewController::btnWeixinLoginClicked(UIControl*) { OLLoginOutside::sendWXAuthRequest(this); }

// Logs in with a client's token in place of an account name and password. From asyncLogin on, it
// shares the path of the password login, including the status event and the picture code.
void LoginViewController::outsideLogin(int loginType, const QString& token)
{
    OLLoginManager* login = OLLoginScreensLoginManager();
    if (!login)
        return;
    auto account = std::make_shared<OLLoginAccount>();
    account->setLoginType(loginType);
    account->setToken(token);
    OLError error;
    if (!login->asyncLogin(account, &error) && !error.isNull())
        handleLoginError(&error);
}

void LoginViewController::QQLoginSuccessed(const NSNotification&)
{
    // The notification only says that a token is there; the token itself is read from
    // OLLoginOutside.
    m_qqToken = OLLoginOutside::qqToken();
    outsideLogin(OLLoginTypeQQ, m_qqToken);
}

void LoginViewController::WeiboLoginSuccessed(const NSNotification&)
{
    // As with QQ, the token is fetched from OLLoginOutside and the notification's own content is
    // not used.
    m_weiboToken = OLLoginOutside::weiboToken();
    outsideLogin(OLLoginTypeWeibo, m_weiboToken);
}

void LoginViewController::QQLoginFailed(const NSNotification&)
{
    OLLoginHideWaiting(this);
    OLLoginShowTitledAlert(QStringLiteral("QQ登录结果"), QStringLiteral("登录失败"));
}

void LoginViewController::WeiboLoginFailed(const NSNotification&)
{
    OLLoginHideWaiting(this);
    OLLoginShowTitledAlert(QStringLiteral("微博登录结果"), QStringLiteral("登录失败"));
}

void LoginViewController::QQLogoutSuccessed(const NSNotification&)
{
    // The user is only told; the stored token and the login state are not touched here.
    OLLoginShowTitledAlert(QStringLiteral("QQ注销结果"), QStringLiteral("登注销成功"));
}

void LoginViewController::qrLogButtonPressed(UIControl*)
{
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("QRCode"));
    // Both are checked before the scanner is made, because without a navigation controller there
    // would be nowhere to push it.
    if (!board || !navigationController())
        return;
    UIViewController* scanner = board->instantiateViewControllerWithIdentifier(QStringLiteral("QRCodeViewController"));
    // The block is kept by the scanner and may run when either screen is gone. Guarded pointers
    // turn null in that case, and the block then does nothing.
    QPointer<LoginViewController> self(this);
    QPointer<UIViewController> scannerRef(scanner);
    scanner->setProperty("mode", 0);
    // The scanner is reached through property and method names alone, so a changed name there
    // would not be noticed by the compiler. When handleScanQRCodeResult answers true the scanner
    // has been left, and scanning is not resumed.
    scanner->setProperty("qrBlock", QVariant::fromValue(OLScanResultBlock([self, scannerRef](const QString& text) {
        if (self && !self->handleScanQRCodeResult(text) && scannerRef)
            QMetaObject::invokeMethod(scannerRef, "resumeScanning"); // the user may hold up another code
    })));
    scanner->setTitle(QStringLiteral("扫码登录"));
    navigationController()->pushViewController(scanner, true);
}

QString LoginViewController::extractUserID(const QString& text)
{
    // The prefix that marks a sign-in code comes from the application's settings. An empty answer
    // is what handleScanQRCodeResult takes as an unknown code.
    return OLLibUtils::signInCodeAccount(text, OLAppInfo::stringValue(QStringLiteral("signInCodePrefix")));
}

// Answers whether the code named an account; false tells the scanner's block to go on scanning. A
// recognised code does not log in by itself: it fills in the account and leaves the password to
// the user.
bool LoginViewController::handleScanQRCodeResult(const QString& text)
{
    const QString account = extractUserID(text);
    if (account.isEmpty()) {
        OLLoginShowAlert(this, QStringLiteral("该二维码不能被托维玛识别"));
        return false;
    }
    if (navigationController())
        navigationController()->popToViewController(this, true);
    m_phoneField->setText(account);
    // A password typed earlier may belong to another account, so it is cleared before the field
    // gets the focus.
    m_passField->setText(QString());
    m_passField->becomeFirstResponder();
    return true;
}

void LoginViewController::viewClicked()
{
    // Each field is asked first, so only the one being edited gives up the keyboard.
    if (m_phoneField->isFirstResponder())
        m_phoneField->resignFirstResponder();
    if (m_passField->isFirstResponder())
        m_passField->resignFirstResponder();
}
