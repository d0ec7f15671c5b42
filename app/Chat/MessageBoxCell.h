#pragma once
// A row of the message box: the entry's portrait (a group's picture, or the person's; a stranger's mask picture
// for a chat entry), its name line with the time beside it, its content line as rich text (emoticons as
// pictures), the unread mark or the chat's unread count as a badge, and for a relation request the accept
// button (or the accepted label once the relation stands). Accepting confirms the relation and marks the entry
// read; a refusal, immediate or from the service, shows its text in an alert. A portrait tap opens the group's
// or the person's page and marks the entry read (a chat entry's portrait does not react).
#include "Manager/OLMessageInfo.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"

class OLAsyncResult;
class OLBuddyManager;
class OLError;

class MessageBoxCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr CGFloat kRowHeight = 70;

    explicit MessageBoxCell(const QString& reuseIdentifier = QStringLiteral("messageBoxCell"));

    void setMessageInfo(const OLMessageInfoPtr& info);
    OLMessageInfoPtr messageInfo() const { return m_info; }

    void btnAcceptClicked();
    void headImageTapped();
    // The buddy manager the rows ask (the registry's unless one is set; null returns to the registry's).
    static void setBuddyManager(OLBuddyManager* manager);
    // Chat time text of CREATE_AT (ms since 1970).
    static QString time2StringDescr(qint64 createAt);

    UIImageView* imageviewPortrait = nullptr;
    // Around the round portrait, a little larger and not clipped: it carries the unread count at the portrait's
    // top right corner (on the portrait itself, the rounding would cut the badge).
    UIView* viewPortraitArea = nullptr;
    UIImageView* imageviewUnRead = nullptr;
    UILabel* labelName = nullptr;
    UILabel* labelTime = nullptr;
    UILabel* labelAccept = nullptr;
    DTAttributedLabel* labelContent = nullptr;
    UIButton* btnAccept = nullptr;
    UIButton* btnView = nullptr;

    void layoutSubviews() override;

private:
    void asyncRelationConfirmCallback(const OLAsyncResult& result);
    void requestReadMessageInfo();
    void handleAsyncError(const OLError& error);
    void layoutNameAndTime();

    OLMessageInfoPtr m_info;
};
