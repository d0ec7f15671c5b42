#pragma once
// UIViewController(MemberPoints): the invitation that earns member points, offered by any screen (the member
// points list, the earn-points page, the group creation check, adding relatives). "短信邀请" / "微信邀请" /
// "取消": a choice fetches the user's invitation code from the member-points manager and sends it by SMS (the
// sheet of platform/sms) or through WeChat with the own name; "取消" sends nothing; a code that cannot be fetched
// is the toast "获取验证码失败".
#include "sms/MFMessageComposeViewController.h"
#include "uikit/UIKit.h"

#include <functional>

// The invitation text with CODE; the download part only when a download address DOWNLOAD is configured.
QString OLInviteSMSBody(const QString& code, const QString& download);
// Asks for the user's invitation code; SEND gets a non-empty one; a refusal, at once or in the answer, is the toast
// "获取验证码失败" over VIEW.
void OLWithInviteCode(UIView* view, std::function<void(const QString&)> send);
// Invites by SMS with CODE to MOBILE (no recipient when empty) from FROM, the sheet's end told to DELEGATE;
// without text messaging the alert "提示信息" / "设备没有短信功能".
void OLInviteBySMS(UIViewController* from, const QString& code, const QString& mobile, MFMessageComposeViewControllerDelegate* delegate);
// The end of an invitation sheet: dismissed, "发送成功" or "发送失败" said, nothing for a cancel.
void OLInviteSheetFinished(MFMessageComposeViewController* controller, MessageComposeResult result);
// The invitation sheet of SCREEN; the SMS sheet's end is told to DELEGATE.
void doMemberPointsInvite(UIViewController* screen, MFMessageComposeViewControllerDelegate* delegate);
