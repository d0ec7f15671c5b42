#pragma once
// The comment block of a timeline post (node kind "comment"): the comment, like and forward buttons, and below
// them the post's comments in rows of 32. Beyond six comments the list shows six and an expand button; expanded,
// all of them and a collapse button. The node's setting "show-all-comments" holds the choice ("yes"/"no"); a
// node without it shows no row beyond six. Each row (WeiboCommentCell) reads "name：content", or
// "name回复toName：content" for an answer, as plain text in one line.
#include "Dynamic/ui/WeiboContentView.h"

class WeiboCommentCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit WeiboCommentCell(const QString& reuseIdentifier);
    // Shows the single comment node NODE.
    void setContent(const ContentDataPtr& node);
    ContentDataPtr data() const { return m_data; }
    void createInnerControls();
    void parseContent(const ContentDataPtr& node);
    // The one-line text of a single comment node: the commenter's alias or name, "回复" and the answered person's
    // when it answers someone, "：" and the text.
    static QString commentLine(const ContentDataPtr& node);
    void layoutSubviews() override;

    UILabel* lbCommentContent = nullptr;

private:
    ContentDataPtr m_data;
};

class WeiboCommentContentView : public WeiboContentView, public UITableViewDataSource, public UITableViewDelegate {
    Q_OBJECT
public:
    explicit WeiboCommentContentView(const CGRect& frame = CGRectZero);
    using WeiboContentView::getViewHeight;
    // The list area's height plus 74 (5 above the buttons, 64 of buttons, 5 below the list).
    static int getViewHeight(int width, const ContentDataPtr& node);
    // How many comments the list shows: all up to six; beyond six, all when "show-all-comments" is "yes", six
    // when it is "no", none when the setting is missing or holds anything else.
    static int getCommentShowCount(const ContentDataPtr& node);
    // The shown rows' height, plus 50 for the expand or collapse button beyond six comments.
    static int getCommentViewHeight(const ContentDataPtr& node);
    bool getIsShowAllComments() const;
    void setIsShowAllComments(bool all);
    void initInnerControls() override;
    void updateCotent() override;
    void updateCommentView();

    void btnCommentClicked();
    void btnLikeClicked();
    void btnReplyClicked();
    void btnCommentExpandClicked();
    void btnCommentCollapsClicked();

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

    UIButton* btnComment = nullptr;
    UIButton* btnLike = nullptr;
    UIButton* btnReply = nullptr;
    UIView* viewComment = nullptr;
    UITableView* tableviewComment = nullptr;
    UIButton* btnCommentExpand = nullptr;
    UIButton* btnCommentCollaps = nullptr;

protected:
    int heightAt(int width) const override { return getViewHeight(width, m_data); }

private:
    ObjDataPtr objectIdItem() const;
};
