/*
 * Runs an invitation from the choice of channel to the message. The action sheet picks SMS or
 * WeChat, then the code is requested asynchronously, and only a code that arrives leads on to the
 * SMS sheet or the app delegate's WeChat call. Screens and views are held through QPointer across
 * these waits, so a closed screen ends the flow quietly. The end of the SMS sheet is reported
 * separately, through the delegate.
 */
#include "UIViewController+MemberPoints.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLFactory.h"
#include "Contact/ContactInvite.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMemberPointsManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLServerConfig.h"
#include "uikit/UIToastView.h"

#include <QPointer>
#include <QUrl>

namespace {
void alertWithTitle(const QString& title, const QString& message)
{
    (new UIAlertView(title, message, nullptr, QStringLiteral("确定")))->show();
}
} // namespace

QString OLInviteSMSBody(const QString& code, const QString& download)
{
    QString body = QStringLiteral("最近忙什么呢？咱们家都在托维玛上发照片呢，上来找我们吧。邀请码：%1（24小时内有效，仅限1人使用）").arg(code);
    // The address as configured, checked to be one: an absent or broken one leaves the download part out.
    const QUrl url(download.trimmed(), QUrl::StrictMode);
    // A bare host name parses as a relative address without a scheme, so it is dropped too. Each
    // placeholder is filled in a string of its own, so percent escapes in the address are not
    // taken for placeholders.
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
        body += QStringLiteral("，下载链接：%1").arg(url.toString(QUrl::FullyEncoded));
    return body;
}

void OLWithInviteCode(UIView* view, std::function<void(const QString&)> send)
{
    OLMemberPointsManager* points = OLFactory::GetInstance()->memberPointsManager();
    QPointer<UIView> where(view);
    // Shared by the three ways to fail: no manager, an error as the request starts, and an
    // unsuccessful answer. With the view gone there is nowhere to show the toast.
    const auto failed = [where] {
        if (where)
            makeToast(where, QStringLiteral("获取验证码失败"), 1.5, QStringLiteral("center"));
    };
    if (!points) {
        failed();
        return;
    }
    OLError error;
    points->asyncRequestInviteCode(OLAsyncCallback([where, send, failed](const OLAsyncResult& r) {
                                       // The answer may come after the view was destroyed; SEND is
                                       // then not called, so it can count on the view having been
                                       // there.
                                       if (!where)
                                           return;
                                       if (!r.successed()) {
                                           failed();
                                           return;
                                       }
                                       const QString code = r.result().toString();
                                       if (!code.isEmpty())
                                           send(code);
                                   }),
                                   &error);
    if (!error.isNull())
        failed();
}

void OLInviteBySMS(UIViewController* from, const QString& code, const QString& mobile, MFMessageComposeViewControllerDelegate* delegate)
{
    // Checked before the sheet is built, so a device without messaging gets the alert and no
    // sheet.
    if (!MFMessageComposeViewController::canSendText()) {
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("设备没有短信功能"));
        return;
    }
    const OLServerConfig* config = OLServerConfig::ofSession();
    // Without a session configuration the address is empty and the text goes out without its
    // download part.
    ContactInvite::presentSMS(from, mobile, OLInviteSMSBody(code, config ? config->getInvitationSMSUrl() : QString()), delegate);
}

void OLInviteSheetFinished(MFMessageComposeViewController* controller, MessageComposeResult result)
{
    // The sheet is dismissed whatever the result, before an alert comes up.
    controller->dismissViewControllerAnimated(true);
    if (result == MessageComposeResultSent)
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("发送成功"));
    else if (result == MessageComposeResultFailed)
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("发送失败"));
}

void doMemberPointsInvite(UIViewController* screen, MFMessageComposeViewControllerDelegate* delegate)
{
    if (!screen)
        return;
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(), {QStringLiteral("短信邀请"), QStringLiteral("微信邀请")});
    QPointer<UIViewController> self(screen);
    // Read now and captured by value, so the handler need not touch the sheet. SMS is this index
    // and WeChat the next one: with 0 here, 0 means SMS and 1 WeChat, and other indexes, such as
    // cancel, are ignored.
    const NSInteger first = sheet->firstOtherButtonIndex();
    // With the screen as context, Qt drops the connection when the screen is destroyed. DELEGATE
    // is captured as a plain pointer and must outlive the code request.
    QObject::connect(sheet, &UIActionSheet::clickedButtonAtIndex, screen, [self, delegate, first](NSInteger index) {
        if (!self || (index != first && index != first + 1))
            return;
        const bool bySMS = index == first;
        OLWithInviteCode(self->view(), [self, delegate, bySMS](const QString& code) {
            if (!self)
                return;
            if (bySMS) {
                OLInviteBySMS(self, code, QString(), delegate);
                return;
            }
            OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
            // With no account the invitation still goes out, under an empty name.
            const OLAccountPtr own = accounts ? accounts->account() : nullptr;
            if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
                app->doWeixinInvtie(self, own ? own->name() : QString(), code);
        });
    });
    sheet->showInView(screen->view());
}
