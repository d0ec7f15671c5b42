#pragma once
// The row of a person to add (the address book's list, the number search's list): the shared contact row with an
// add or invite button on the right. A registered person (or anyone, in a list that sets inviteToAdd) is added by
// request; a person without an account is invited by SMS with the service's invitation text. Once added or
// invited (the record's flag, OLBuddy+Ext.h) the button gives way to "已添加" or "已邀请". The portrait opens
// nothing here. Failures show the buddy manager's text.
#include "Common/ContactBaseCell.h"
#include "sms/MFMessageComposeViewController.h"

class OLAsyncResult;
class OLError;

class ContactAddCell : public ContactBaseCell, public MFMessageComposeViewControllerDelegate {
    Q_OBJECT
public:
    static inline const QString kReuseIdentifier = QStringLiteral("AddFriendCell");

    ContactAddCell();

    void setBuddy(const OLBuddyPtr& buddy) override;
    bool inviteToAdd() const { return m_inviteToAdd; }
    void setInviteToAdd(bool v) { m_inviteToAdd = v; }

    UIButton* addButton() const { return m_addButton; }
    UILabel* invitedLabel() const { return m_invitedLabel; }

    void addButtonClick();
    void messageComposeViewControllerDidFinishWithResult(MFMessageComposeViewController* controller,
                                                         MessageComposeResult result) override;
    void layoutSubviews() override;

private:
    void asyncAddBuddyCallback(const OLAsyncResult& result);
    static void alertWithTitle(const QString& title, const QString& message);

    UIButton* m_addButton = nullptr;
    UILabel* m_invitedLabel = nullptr;
    bool m_inviteToAdd = false;
};
