#pragma once
// The comment rows under a share in the share lists. FamilyCommentCell: one family comment as a rich-text block
// at the share's text column. Its two kinds: FamilyCommentDetailCell, a comment on the detail page (portrait,
// name, time, text; the message icon on the first comment; a talk button for a contest share's author), and
// AnonymCommentCell, a comment of an anonymous thread (floor icon and name, time, text, add-friend button).
// Every frame and text comes from the comment's layout (OLComment+UI.h).
#include "Manager/Model/OLShare.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"

class FamilyCommentCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit FamilyCommentCell(const QString& reuseIdentifier = QStringLiteral("FamilyCommentCell"));

    const OLCommentPtr& comment() const { return m_comment; }
    void setComment(const OLCommentPtr& comment);
    // The logged-in user (the talk and add-friend buttons depend on it): set by the list before the comment.
    const QString& ownUserId() const { return m_ownUserId; }
    void setOwnUserId(const QString& v) { m_ownUserId = v; }
    virtual void showComment();
    void setSelected(bool selected, bool animated) override;

    DTAttributedLabel* lblComment = nullptr;

protected:
    void openLink(const QString& href);
    UIViewController* owningScreen() const;

    OLCommentPtr m_comment;
    QString m_ownUserId;
};

class FamilyCommentDetailCell : public FamilyCommentCell {
    Q_OBJECT
public:
    explicit FamilyCommentDetailCell(const QString& reuseIdentifier = QStringLiteral("FamilyCommentDetailCell"));
    void showComment() override;
    void showContent();
    void btnTalkClicked();
    void setSelected(bool selected, bool animated) override;

    UIImageView* imgMessage = nullptr;
    UIImageView* imgPortrait = nullptr;
    UILabel* lblName = nullptr;
    UILabel* lblTime = nullptr;
    UIButton* btnTalk = nullptr;

private:
    void portraitTapped();
};

class AnonymCommentCell : public FamilyCommentCell {
    Q_OBJECT
public:
    explicit AnonymCommentCell(const QString& reuseIdentifier = QStringLiteral("AnonymCommentCell"));
    void showComment() override;
    void btnAddFriendClicked();
    void setSelected(bool selected, bool animated) override;
    // "share_icon_floor_%d" of floor ROWS: the remainder of six, 6 for none (floors 6, 12, 0 and below).
    static QString floorIconName(const QString& rows);

    UIView* viewFloorContainer = nullptr;
    UIImageView* imgFloor = nullptr;
    UILabel* lblFloor = nullptr;
    UILabel* lblTime = nullptr;
    UIButton* btnAddFriend = nullptr;
    int indexIconFloor = 0;
};
