#pragma once
// DynamicData: a timeline post built from one family share. It turns the share into the post's nodes, in order:
// "userinfo" (name, portrait, an empty time, the source), "text" (the content; its setting "text-height" is the
// height of the post's text label), "video" for a video share (its first picture as the preview; a video share
// without pictures gets an empty preview, drawn as the empty preview frame), and "comment" (one single comment node
// per comment, with "show-all-comments" "no" and "like-count"; no children and no settings without comments, so
// that the comment, like and forward buttons are there for every post). The post keeps the share and the share's
// text label, built once and handed to the text view of every cell that shows the post.
#include "Common/QHAttributedLabel.h"
#include "Dynamic/ui/WeiboContent.h"
#include "Manager/Model/OLShare.h"

#include <QPointer>

class DynamicData : public WeiboData {
public:
    DynamicData();
    ~DynamicData() override;
    DynamicData(const DynamicData&) = delete;
    DynamicData& operator=(const DynamicData&) = delete;

    // Keeps SHARE and builds the nodes; the post must be held by a shared_ptr (the nodes point back to it).
    void setData(const OLSharePtr& share);
    OLSharePtr getData() const { return m_share; }

    // The nodes of the kept share; null without a share (a comment node also without a comment).
    ContentDataPtr newUserInfo() const;
    ContentDataPtr newTextContent();
    ContentDataPtr newVideoContent() const;
    ContentDataPtr newComment(const OLCommentPtr& comment) const;
    ContentDataPtr newCommentContent() const;

    // The share's text label, filled from the "text" node when the post is built.
    QHAttributedLabel* contentLable() const { return m_label.data(); }

private:
    OLSharePtr m_share;
    QPointer<QHAttributedLabel> m_label;
};
using DynamicDataPtr = std::shared_ptr<DynamicData>;
