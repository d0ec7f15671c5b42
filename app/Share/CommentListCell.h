#pragma once
// CommentListCell: one comment inside a share row's comment table, in four looks: the family list (the text block
// alone, both names linked), the family detail (portrait, name button, time, text), and the anonymous list and
// detail (floor icon and number, text; the detail adds the time). RealtimeCommentCell: an entry of the
// new-comments list, with the commented share's picture or text; anonymous entries show the floor or alias.
#include "Manager/Model/OLShare.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIKit.h"

#include <QPointer>

class CommentListCell : public UITableViewCell {
    Q_OBJECT
public:
    // "commentCell", "commentDetail", "anonymCommentCell" or "anonymCommentDetailCell".
    explicit CommentListCell(const QString& reuseIdentifier = QStringLiteral("commentCell"));

    const OLCommentPtr& comment() const { return m_comment; }
    void setComment(const OLCommentPtr& comment);
    bool showShareDetail() const { return m_showShareDetail; }
    void setShowShareDetail(bool v) { m_showShareDetail = v; }
    int indexIconFloor() const { return m_indexIconFloor; }
    void setIndexIconFloor(int v) { m_indexIconFloor = v; }
    void btnNameClicked();
    // The comment's height in the look the cell stands in.
    static CGFloat heightOf(const OLComment& comment, bool detail);

    UIImageView* imgPortrait = nullptr;
    UIButton* btnName = nullptr;
    UILabel* lblTime = nullptr;
    UIView* viewContent = nullptr;
    UILabel* lblFloor = nullptr;
    // The comment's own label the look shows (kept with the comment, moved into viewContent); null in other looks.
    QPointer<DTAttributedLabel> lblText;
    QPointer<UILabel> lblAnonymText;

private:
    OLCommentPtr m_comment;
    bool m_showShareDetail = false;
    int m_indexIconFloor = 1;
};

class RealtimeCommentCell : public UITableViewCell {
    Q_OBJECT
public:
    // "realtimeCommentCell" (family and baby-show entries) or "realtimeAnonymCommentCell".
    explicit RealtimeCommentCell(const QString& reuseIdentifier = QStringLiteral("realtimeCommentCell"));

    const OLRealTimeCommentPtr& realtimeComment() const { return m_entry; }
    void setRealtimeComment(const OLRealTimeCommentPtr& entry);
    int indexIconFloor() const { return m_indexIconFloor; }
    void setIndexIconFloor(int v) { m_indexIconFloor = v; }

    UIImageView* imgPortrait = nullptr;
    UILabel* lblName = nullptr;
    UILabel* lblTime = nullptr;
    UIView* viewContent = nullptr;
    UIImageView* imgPreview = nullptr;
    UIView* viewContentTopic = nullptr;
    UIImageView* imageviewFloor = nullptr;
    UILabel* lblFloor = nullptr;
    DTAttributedLabel* lbContent = nullptr;
    DTAttributedLabel* lbContentTopic = nullptr;

private:
    OLRealTimeCommentPtr m_entry;
    int m_indexIconFloor = 1;
};
