/*
 * Declares the state and handlers of a pop-up controller that its user sets up through four
 * properties: a title, an icon and two blocks. They can be given by setter or, through Qt's
 * property system, by name. The views sit behind guarded pointers with read-only access, and
 * separate handlers take button taps, WeChat answers, login status changes and the request to bind
 * a mobile number.
 */
#pragma once
// The small login prompt shown over the current screen when a feature needs a signed-in user: WeChat sign-in,
// or the full login or registration screen; on success it closes and runs the waiting action.
#include "OLModelRefs.h"
#include "uikit/UIKit.h"

class OLError;
class OLNotification;
struct NSNotification;

class LoginPopViewController : public UIViewController {
    Q_OBJECT
    Q_PROPERTY(QString loginTitle READ loginTitle WRITE setLoginTitle)
    Q_PROPERTY(QString loginIcon READ loginIcon WRITE setLoginIcon)
    Q_PROPERTY(OLBlock loginBlock READ loginBlock WRITE setLoginBlock)
    Q_PROPERTY(OLBlock cancelBlock READ cancelBlock WRITE setCancelBlock)
public:
    LoginPopViewController() = default;
    ~LoginPopViewController() override;
    void loadView() override;
    void viewDidLoad() override;
    void RefreshData();
    // Removes the notification observers, the view from its parent view and the screen from its parent screen.
    void Hide();
    void btnCancelClick(UIControl* sender);
    void btnWeixinLoginClick(UIControl* sender);
    void WeiXinLoginSuccessed(const NSNotification&);
    void WeiXinLoginFailed(const NSNotification&);
    void btnLoginClicked(UIControl* sender);
    void btnRegisterClicked(UIControl* sender);
    void onLoginStatusChanged(const OLNotification& notification);
    void handleLoginError(const OLError* error);
    void onNeedBindMobile(const OLNotification& notification);

    // The setters just store the value: a title or icon changed after the views are built does not
    // reach a label or image by itself.
    QString loginTitle() const { return m_loginTitle; }
    void setLoginTitle(const QString& t) { m_loginTitle = t; }
    QString loginIcon() const { return m_loginIcon; }
    void setLoginIcon(const QString& i) { m_loginIcon = i; }
    OLBlock loginBlock() const { return m_loginBlock; }
    void setLoginBlock(const OLBlock& b) { m_loginBlock = b; }
    OLBlock cancelBlock() const { return m_cancelBlock; }
    void setCancelBlock(const OLBlock& b) { m_cancelBlock = b; }
    // There is a reader but no setter, so code outside the class can test the flag and not change
    // it.
    bool isBindedPhone() const { return m_isBindedPhone; }

    // These accessors can answer null: the guarded pointers start out null and become null again
    // when the view they watch is deleted.
    UIView* bgview() const { return m_bgview.data(); }
    UIView* formview() const { return m_formview.data(); }
    UIButton* btnWeiXinLogin() const { return m_btnWeiXinLogin.data(); }
    UIButton* btnLogin() const { return m_btnLogin.data(); }
    UIButton* btnRegister() const { return m_btnRegister.data(); }
    UIButton* btnCancel() const { return m_btnCancel.data(); }
    UIImageView* imgIcon() const { return m_imgIcon.data(); }
    UILabel* lbTitle() const { return m_lbTitle.data(); }

private:
    void closeAndRun();
    QString m_loginTitle;
    QString m_loginIcon;
    OLBlock m_loginBlock;
    OLBlock m_cancelBlock;
    bool m_isBindedPhone = false;
    // A QPointer does not own its view, so destroying these members deletes no view.
    QPointer<UIView> m_bgview;
    QPointer<UIView> m_formview;
    QPointer<UIButton> m_btnWeiXinLogin;
    QPointer<UIButton> m_btnLogin;
    QPointer<UIButton> m_btnRegister;
    QPointer<UIButton> m_btnCancel;
    QPointer<UIImageView> m_imgIcon;
    QPointer<UILabel> m_lbTitle;
};
