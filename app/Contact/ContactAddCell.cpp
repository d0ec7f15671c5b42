/*
 * Shows one person with either a button or a label in the same place, depending on the record's
 * invited mark. A tap takes one of two paths: the system's SMS page, whose outcome comes back to
 * the cell as its delegate, or a request to the buddy manager, answered in asyncAddBuddyCallback.
 * A successful request marks the record and then draws the cell again from it. Cells can be given
 * another person while a request runs, so the request carries its own record.
 */
#include "ContactAddCell.h"

#include "Base/OLAsyncResult.h"
#include "Common/OLBuddy+Ext.h"
#include "Common/UIView+Sizes.h"
#include "Contact/ContactInvite.h"
#include "Contact/ContactStyle.h"
#include "Manager/OLBuddyManager.h"
#include "Utils/OLBIData.h"

#include <QPointer>

using namespace ContactStyle;

ContactAddCell::ContactAddCell() : ContactBaseCell(kReuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    // The portrait of a person to add opens nothing.
    headImageView->setUserInteractionEnabled(false);
    m_addButton = UIButton::buttonWithType(UIButtonTypeCustom);
    m_addButton->setTitleColor(addButtonTitle(), UIControlStateNormal);
    m_addButton->titleLabel()->setFont(addButtonFont());
    // The 7-point caps keep the picture's edges and corners unstretched at whatever size the
    // button gets.
    m_addButton->setBackgroundImage(UIImage::imageNamed(QStringLiteral("btn_bg_orange"))
                                        .resizableImageWithCapInsets(UIEdgeInsetsMake(7, 7, 7, 7)),
                                    UIControlStateNormal);
    m_addButton->addTarget(this, &ContactAddCell::addButtonClick, UIControlEventTouchUpInside);
    m_invitedLabel = new UILabel;
    m_invitedLabel->setFont(addButtonFont());
    m_invitedLabel->setTextColor(addedText());
    m_invitedLabel->setTextAlignment(NSTextAlignmentCenter);
    contentView()->addSubview(m_addButton);
    contentView()->addSubview(m_invitedLabel);
}

void ContactAddCell::setBuddy(const OLBuddyPtr& b)
{
    ContactBaseCell::setBuddy(b);
    // Without a record the button and the label stay as they were.
    if (!b)
        return;
    // Being invited picks which of the two views shows; being registered only picks the wording. A
    // registered person not yet added reads "添加", an unregistered one already invited "已邀请".
    const bool registered = b->isRegistered();
    const bool invited = isInvited(b);
    m_addButton->setHidden(invited);
    m_invitedLabel->setHidden(!invited);
    m_addButton->setTitle(registered ? QStringLiteral("添加") : QStringLiteral("邀请"), UIControlStateNormal);
    m_invitedLabel->setText(registered ? QStringLiteral("已添加") : QStringLiteral("已邀请"));
}

void ContactAddCell::layoutSubviews()
{
    ContactBaseCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = contentView()->bounds().height();
    // Both views share one frame, at the right margin and centred in height: a 30-point button in
    // a 60-point row would start at 15.
    const CGRect place(w - kMargin - kAddButtonWidth, (h - kAddButtonHeight) / 2, kAddButtonWidth, kAddButtonHeight);
    m_addButton->setFrame(place);
    m_invitedLabel->setFrame(place);
    // This follows the base layout, so it has the last word on the dial button.
    dialButton->setHidden(true);
}

void ContactAddCell::addButtonClick()
{
    const OLBuddyPtr b = buddy();
    if (!b)
        return;
    if (!b->isRegistered() && !m_inviteToAdd) {
        if (!MFMessageComposeViewController::canSendText()) {
            alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("设备没有短信功能"));
            return;
        }
        ContactInvite::presentSMS(viewController(this), b->mobile(), ContactInvite::invitationContent(), this);
        return;
    }
    // The reports go out before the request, so they count taps, including those the manager then
    // refuses.
    OLBIReportEvent(QStringLiteral("CONTACTER"), QStringLiteral("E072"));
    OLBIReportEvent(QStringLiteral("CONTACTER"), QStringLiteral("E077"));
    OLBIReportLoadAddressBook(QStringLiteral("1"), b->mobile());
    OLError error;
    OLBuddyManager* m = ContactInvite::buddies();
    const OLAsyncCallback done(this, &ContactAddCell::asyncAddBuddyCallback, QVariant::fromValue(b));
    // A false return means the request never started, and its reason is shown here; a failure that
    // comes later is shown by the callback.
    if (!m || !m->asyncAddBuddy(b->mobile(), done, &error))
        alertWithTitle(QString(), error.getDescription());
}

void ContactAddCell::asyncAddBuddyCallback(const OLAsyncResult& result)
{
    if (!result.successed()) {
        alertWithTitle(QString(), result.error().getDescription());
        return;
    }
    // The person asked for is the context: the cell may show somebody else by now.
    const OLBuddyPtr person = result.context().value<OLBuddyPtr>();
    // The mark must be set before setBuddy runs, because setBuddy reads it to swap the button for
    // the label.
    setInvited(person, true);
    // Redraws only if the cell still holds the very record the request was made for.
    if (person == buddy())
        setBuddy(person);
    if (person && person->isRegistered())
        if (OLBuddyManager* m = ContactInvite::buddies()) {
            // The new contact's remark becomes the name the user found them under.
            OLError ignored;
            // A failed rename is passed over silently, since the person has been added by then.
            m->asyncModifyBuddyAlias(person->mobile(), person->name(), OLAsyncCallback(), &ignored);
        }
}

void ContactAddCell::messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                                     MessageComposeResult result)
{
    controller->dismissViewControllerAnimated(true);
    // A cancelled message matches neither branch and shows nothing.
    if (result == MessageComposeResultSent)
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("发送成功"));
    else if (result == MessageComposeResultFailed)
        alertWithTitle(QStringLiteral("提示信息"), QStringLiteral("发送失败"));
}

void ContactAddCell::alertWithTitle(const QString& title, const QString& message)
{
    (new UIAlertView(title, message, nullptr, QStringLiteral("确定")))->show();
}
