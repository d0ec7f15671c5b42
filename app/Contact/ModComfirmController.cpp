/*
 * Drives one shared pop-up that invites a person without an account once a relation to them has
 * been picked. The state comes in by notification (friend id, relation code, custom relation) or
 * through setters, and all of it ends in RefreshData, which turns it into the sentence and the
 * button titles. A parent page must be set before anything can appear: setShowParent also starts
 * the listening, and Show does nothing without a living parent. The SMS and WeChat buttons share
 * one message text, and the pop-up hides once a send is reported as successful.
 */
#include "ModComfirmController.h"

#include "Base/OLLog.h"
#include "Common/OLBuddy+Ext.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Contact/RelationRequest.h"
#include "Helper/OLRelationHelper.h"
#include "Login/WXApiWrap.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "outside/OutsideClients.h"

#include <QMutex>

#include <utility>

using namespace ContactStyle;

namespace {
const QString kDefaultSMS = QStringLiteral("短信邀请");
const QString kDefaultWeixin = QStringLiteral("微信邀请");
} // namespace

// The centre holds handlers bound to this object, among them a lambda capturing it, so they must
// go before the object does.
ModComfirmController::~ModComfirmController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

// The weak static pointer turns null when the pop-up is destroyed, so the next call builds a new
// one instead of returning a dangling pointer. The lock keeps two callers from both finding it
// empty and building two.
ModComfirmController* ModComfirmController::getInstance()
{
    static QMutex lock;
    static QPointer<ModComfirmController> instance;
    QMutexLocker guard(&lock);
    if (!instance) {
        UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
        instance = qobject_cast<ModComfirmController*>(board ? board->instantiateViewControllerWithIdentifier(QStringLiteral("ModComfirm"))
                                                             : nullptr);
        // Reached when the storyboard is missing, has no such scene, or yields another class (the
        // cast then gives null). A plain instance works as well, since viewDidLoad builds the
        // parts in code.
        if (!instance)
            instance = new ModComfirmController;
    }
    return instance;
}

void ModComfirmController::observe()
{
    // exchange returns the old flag while setting it, so the first call registers and later ones
    // leave here. setShowParent runs this each time, and double registration would handle one
    // notification twice.
    if (std::exchange(m_observing, true))
        return;
    NSNotificationCenter* c = NSNotificationCenter::defaultCenter();
    c->addObserver(this, &ModComfirmController::selectRelectMode, kSelectRelectMode);
    // btnWeixinClick leaves the pop-up open; this notification is what closes it after a WeChat
    // message went out. The IsShow test skips sends that happen while the pop-up is not on screen.
    c->addObserver(this, kWeiXinSendSuccessed, [this](const NSNotification&) {
        if (IsShow())
            Hide();
    });
}

void ModComfirmController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    const CGSize screen = UIScreen::mainScreen()->bounds().size();
    view()->setFrame(CGRect(0, 0, screen.width(), screen.height()));
    view()->setBackgroundColor(OLPalette::clear());
    m_bgview = new UIView(view()->bounds());
    m_bgview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_bgview->setBackgroundColor(relPopDimming());
    view()->addSubview(m_bgview);
    m_formview = new UIView(CGRect(0, 0, kRelPopWidth, kRelPopHeight));
    // With all four margins flexible the box keeps its size and stays centred when Show fits the
    // view to the parent's bounds.
    m_formview->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                    UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    m_formview->setBackgroundColor(relPopBackground());
    m_formview->layer()->setCornerRadius(kRelPopCorner);
    m_formview->layer()->setMasksToBounds(true);
    m_formview->layer()->setBorderWidth(kRelPopBorder);
    m_formview->layer()->setBorderColor(relPopBorder());
    m_formview->setCenter(CGPoint(view()->bounds().width() / 2, view()->bounds().height() / 2));
    view()->addSubview(m_formview);
    const CGFloat inner = kRelPopWidth - 2 * kMargin;
    m_lbDesc = new UILabel(CGRect(kMargin, kMargin, inner, kRelDescHeight));
    m_lbDesc->setFont(relDescFont());
    m_lbDesc->setTextColor(relButtonTitle());
    m_lbDesc->setNumberOfLines(2);
    m_lbDesc->setTextAlignment(NSTextAlignmentCenter);
    m_formview->addSubview(m_lbDesc);
    const auto button = [this](const QString& title, const char* background, const UIColor& color, CGRect frame) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(frame);
        b->setTitle(title, UIControlStateNormal);
        b->setTitleColor(color, UIControlStateNormal);
        // The 7-point caps keep the corners of the image unstretched while its middle fills the
        // button.
        b->setBackgroundImage(UIImage::imageNamed(QString::fromLatin1(background)).resizableImageWithCapInsets(UIEdgeInsetsMake(7, 7, 7, 7)),
                              UIControlStateNormal);
        m_formview->addSubview(b);
        return b;
    };
    const CGFloat gap = OLSpacing::kSmall;
    // y walks down the box. A button is kRelRoleHeight + gap tall and the step is kRelRoleHeight +
    // 2 * gap, which leaves one gap between rows.
    CGFloat y = kMargin + kRelDescHeight + gap;
    m_btnMessage = button(kDefaultSMS, "btn_bg_orange", relAccentTitle(), CGRect(kMargin, y, inner, kRelRoleHeight + gap));
    y += kRelRoleHeight + 2 * gap;
    m_btnWeixin = button(kDefaultWeixin, "btn_bg_orange", relAccentTitle(), CGRect(kMargin, y, inner, kRelRoleHeight + gap));
    y += kRelRoleHeight + 2 * gap;
    // Two halves and the gap between them fill the inner width: with an inner width of 200 and a
    // gap of 8, both buttons are 96 wide and the second starts 104 after the first.
    const CGFloat half = (inner - gap) / 2;
    m_btnCancel = button(QStringLiteral("取消"), "btn_bg_white", relButtonTitle(), CGRect(kMargin, y, half, kRelRoleHeight + gap));
    m_btnOk = button(QStringLiteral("确定"), "btn_bg_white", relButtonTitle(), CGRect(kMargin + half + gap, y, half, kRelRoleHeight + gap));
    m_btnMessage->addTarget(this, &ModComfirmController::btnMessage, UIControlEventTouchUpInside);
    m_btnWeixin->addTarget(this, &ModComfirmController::btnWeixinClick, UIControlEventTouchUpInside);
    m_btnCancel->addTarget(this, &ModComfirmController::btnCancelClick, UIControlEventTouchUpInside);
    m_btnOk->addTarget(this, &ModComfirmController::btnOkClick, UIControlEventTouchUpInside);
    // Texts may have been set before the view existed, or the view may be a rebuilt one, so the
    // new labels are filled from the stored state.
    RefreshData();
}

// Call this before Show and before a relation is chosen: it is the one place that starts the
// observers. Touching view() here also loads the view if needed.
void ModComfirmController::setShowParent(UIViewController* parent)
{
    m_showParent = parent;
    const CGSize screen = UIScreen::mainScreen()->bounds().size();
    view()->setFrame(CGRect(0, 0, screen.width(), screen.height()));
    observe();
}

// Clears the texts given by setMoreInfo, so a caller wanting its own wording must call setMoreInfo
// after this, not before.
void ModComfirmController::setBuddyAndUpdate(const OLBuddyPtr& b)
{
    m_strlbDesc = m_strbtnSMS = m_strbtnWeiXin = m_strMsgDescription = QString();
    m_buddy = b;
    RefreshData();
}

// An empty argument means the default for that text: the built sentence, the standard button
// titles or the service's invitation.
void ModComfirmController::setMoreInfo(const QString& desc, const QString& sms, const QString& weixin, const QString& msgDescription)
{
    m_strlbDesc = desc;
    m_strbtnSMS = sms;
    m_strbtnWeiXin = weixin;
    m_strMsgDescription = msgDescription;
    RefreshData();
}

void ModComfirmController::Show()
{
    UIViewController* parent = m_showParent.data();
    if (!parent)
        return;
    // Detaching first lets the same view move from one page to another; adding it again puts it
    // above the page's other subviews.
    view()->removeFromSuperview();
    view()->setFrame(parent->view()->bounds());
    parent->view()->addSubview(view());
    if (m_btnOk)
        m_btnOk->setEnabled(true);
}

void ModComfirmController::Hide()
{
    // Asking view() of an unloaded controller would build the whole view just to remove it, hence
    // the test. IsShow tests for the same reason.
    if (isViewLoaded())
        view()->removeFromSuperview();
}

bool ModComfirmController::IsShow() const
{
    return isViewLoaded() && const_cast<ModComfirmController*>(this)->view()->superview() != nullptr;
}

// Writes the whole text state anew, so it can be called after any change. On first use view() runs
// viewDidLoad, which calls this method itself; the outer call then sets the same texts again.
void ModComfirmController::RefreshData()
{
    view(); // the parts, made again when a parent took the view with it
    if (!m_lbDesc)
        return;
    QString relation;
    if (!m_relateionCode.isEmpty())
        if (const OLRelationPtr role = OLRelationHelper::getInstance().roleByCode(m_relateionCode))
            relation = role->name();
    // A relation typed by the user wins over the name found by code. When the code is unknown and
    // nothing was typed, the relation stays empty.
    if (!m_customRelation.isEmpty())
        relation = m_customRelation;
    // The two-string arg fills both places in one pass, so a name that itself contains "%2" is
    // left as it is. Without a person the label keeps its former text unless setMoreInfo gave one.
    if (m_buddy)
        m_lbDesc->setText((m_buddy->isSelfRequestRelation() ? QStringLiteral("设置%1为您的 %2") : QStringLiteral("确认%1设置您为 %2"))
                              .arg(displayName(*m_buddy), relation));
    if (!m_strlbDesc.isEmpty())
        m_lbDesc->setText(m_strlbDesc);
    m_btnMessage->setTitle(m_strbtnSMS.isEmpty() ? kDefaultSMS : m_strbtnSMS, UIControlStateNormal);
    m_btnWeixin->setTitle(m_strbtnWeiXin.isEmpty() ? kDefaultWeixin : m_strbtnWeiXin, UIControlStateNormal);
}

QString ModComfirmController::getMsgDescription() const
{
    return m_strMsgDescription.isEmpty() ? ContactInvite::invitationContent() : m_strMsgDescription;
}

// Takes over the chosen person and relation. The texts are refreshed in any case, but the pop-up
// appears just when a code or a custom relation came along and the person is known and not
// registered; a registered person needs no invitation.
void ModComfirmController::selectRelectMode(const NSNotification& n)
{
    m_friendId = n.userInfo.value(kSelectRelectFriendId).toString();
    OLBuddyManager* m = ContactInvite::buddies();
    m_buddy = m && !m_friendId.isEmpty() ? m->findOrCreateBuddyExt(m_friendId, false) : nullptr;
    m_relateionCode = n.userInfo.value(kSelectRelectCode).toString();
    m_customRelation = n.userInfo.value(kSelectRelectCustom).toString();
    RefreshData();
    if (m_relateionCode.isEmpty() && m_customRelation.isEmpty())
        return;
    if (m_buddy && !m_buddy->isRegistered())
        Show();
}

void ModComfirmController::btnOkClick()
{
    if (m_btnOk)
        m_btnOk->setEnabled(false);
}

void ModComfirmController::btnCancelClick() { Hide(); }

void ModComfirmController::btnMessage()
{
    if (!MFMessageComposeViewController::canSendText()) {
        if (OrvaleFaceAppDelegate* a = OrvaleFaceAppDelegate::shared())
            a->showAlert(m_showParent.data(), QStringLiteral("版本过低,不支持发送短信功能"));
        return;
    }
    // Passing this as the delegate brings the outcome back to
    // messageComposeViewControllerDidFinishWithResult. Without a person the number is empty.
    ContactInvite::presentSMS(m_showParent.data(), m_buddy ? m_buddy->mobile() : QString(), getMsgDescription(), this);
}

void ModComfirmController::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                           MessageComposeResult result)
{
    // A sent message closes the pop-up; after a cancelled or failed one it stays, so the user can
    // try again or choose WeChat. The composer is dismissed in all cases.
    if (result == MessageComposeResultSent)
        Hide();
    else if (result == MessageComposeResultCancelled)
        OLLog(OLLogLevelInfo, QStringLiteral("取消"));
    controller->dismissViewControllerAnimated(true);
}

void ModComfirmController::btnWeixinClick()
{
    SendMessageToWXReq req;
    req.text = getMsgDescription();
    req.bText = true;
    req.scene = 0;
    WXApi::sendReq(req);
}
