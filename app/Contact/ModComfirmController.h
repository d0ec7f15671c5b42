#pragma once
// The relation-confirm pop-up, one per process: after a relation was chosen for a person without an account
// ("kSelectRelectMode", RelationRequest.h) it shows over the page that opened the relation screens with
// "设置…为您的 …" (or "确认…设置您为 …" when the other side asked) and offers to invite the person by SMS or
// WeChat with the service's invitation text. Other screens show it with texts of their own. The page it shows
// over is held weakly: a page that went away is never touched.
#include "Manager/Model/OLBuddy.h"
#include "sms/MFMessageComposeViewController.h"
#include "uikit/UIKit.h"

#include <QPointer>

class OLRelationHelper;

class ModComfirmController : public UIViewController, public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    ModComfirmController() = default;
    ~ModComfirmController() override;

    // The one pop-up, made from its scene on first use.
    static ModComfirmController* getInstance();

    void setShowParent(UIViewController* parent);
    UIViewController* showParent() const { return m_showParent.data(); }
    void setBuddyAndUpdate(const OLBuddyPtr& buddy);
    void setMoreInfo(const QString& desc, const QString& sms, const QString& weixin, const QString& msgDescription);
    OLBuddyPtr buddy() const { return m_buddy; }

    void Show();
    void Hide();
    bool IsShow() const;
    void RefreshData();
    QString getMsgDescription() const;

    void btnOkClick();
    void btnCancelClick();
    void btnMessage();
    void btnWeixinClick();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                         MessageComposeResult result) override;

    UILabel* lbDesc() const { return m_lbDesc; }
    UIButton* btnOk() const { return m_btnOk; }
    UIButton* btnCancel() const { return m_btnCancel; }
    UIButton* btnSMS() const { return m_btnMessage; }
    UIButton* btnWeixin() const { return m_btnWeixin; }
    UIView* formview() const { return m_formview; }

protected:
    void viewDidLoad() override;

private:
    void selectRelectMode(const NSNotification& n);
    void observe();

    QPointer<UIViewController> m_showParent;
    OLBuddyPtr m_buddy;
    QString m_friendId, m_relateionCode, m_customRelation;
    QString m_strlbDesc, m_strbtnSMS, m_strbtnWeiXin, m_strMsgDescription;
    bool m_observing = false;
    // The parts live in the pop-up's view, which a parent that goes away may take with it.
    QPointer<UILabel> m_lbDesc;
    QPointer<UIButton> m_btnOk, m_btnCancel, m_btnMessage, m_btnWeixin;
    QPointer<UIView> m_formview, m_bgview;
};
