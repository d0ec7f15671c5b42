#pragma once
// The content views of a timeline post: one view per node of the post's content tree (WeiboContent.h). Each
// computes its height from its node and a width (a class operation, so a post's height is known before any view
// exists), builds its controls, fills them from the node's items and reports taps to the page (WeiboDelegate).
// The post cell uses a view in this order: make it, let the page see it (WeiboDelegate::updateWeibo), set its
// delegate, setContent(node, false), give it its width, ask getViewHeight(), give it its final frame, then
// setContent(node, true): the view knows its final width when it builds its controls.
// WeiboView is the page's table of posts; its builders make nodes of fixed content.
#include "Dynamic/ui/WeiboContent.h"
#include "uikit/UIKit.h"

#include <QPointer>

class WeiboContentView : public UIView {
    Q_OBJECT
public:
    explicit WeiboContentView(const QString& type, const CGRect& frame = CGRectZero);

    // The height of a node of this class at WIDTH; the base takes no room.
    static int getViewHeight(int width, const ContentDataPtr& node);
    // The height of this view's node at its own frame width.
    int getViewHeight() const { return heightAt(int(frame().width())); }
    // Keeps NODE; with UPDATE, builds the controls and fills them.
    void setContent(const ContentDataPtr& node, bool update);
    ContentDataPtr data() const { return m_data; }
    QString getType() const { return m_type; }
    virtual void initInnerControls() {}
    virtual void updateCotent() {}
    WeiboDelegate* delegate() const { return m_delegate; }
    void setDelegate(WeiboDelegate* delegate) { m_delegate = delegate; }

    // The view for a node of kind TYPE (null for an unknown kind) and the height of NODE at WIDTH by its kind.
    static WeiboContentView* viewForType(const QString& type);
    static int heightOfNode(int width, const ContentDataPtr& node);

protected:
    virtual int heightAt(int width) const { return getViewHeight(width, m_data); }
    // Reports ACTION to the delegate, when one is set.
    void send(const QString& action, const ObjDataList& params) const;

    ContentDataPtr m_data;

private:
    QString m_type;
    WeiboDelegate* m_delegate = nullptr;
};

// "userinfo": the portrait, the author's name, the time and the source.
class WeiboUserInfoContentView : public WeiboContentView {
    Q_OBJECT
public:
    explicit WeiboUserInfoContentView(const CGRect& frame = CGRectZero);
    using WeiboContentView::getViewHeight;
    static int getViewHeight(int width, const ContentDataPtr& node);
    void initInnerControls() override;
    void updateCotent() override;

    UIImageView* imgProtrait = nullptr;
    UILabel* lbDisplayName = nullptr;
    UILabel* lbTime = nullptr;
    UILabel* lbFrom = nullptr;

protected:
    int heightAt(int width) const override { return getViewHeight(width, m_data); }
};

// "text": the post's prepared label, handed over by the page before the view gets its node; as high as the node's
// "text-height" setting.
class WeiboTextContentView : public WeiboContentView {
    Q_OBJECT
public:
    explicit WeiboTextContentView(const CGRect& frame = CGRectZero);
    ~WeiboTextContentView() override;
    using WeiboContentView::getViewHeight;
    static int getViewHeight(int width, const ContentDataPtr& node);
    void initInnerControls() override;
    void updateCotent() override;

    // The post's label: shown while the view lives, never deleted with it (the post keeps it for the next cell).
    QPointer<UIView> lbTextContent;

protected:
    int heightAt(int width) const override { return getViewHeight(width, m_data); }
};

// "video": the preview picture and the play button over it.
class WeiboVideoContentView : public WeiboContentView {
    Q_OBJECT
public:
    explicit WeiboVideoContentView(const CGRect& frame = CGRectZero);
    using WeiboContentView::getViewHeight;
    static int getViewHeight(int width, const ContentDataPtr& node);
    void initInnerControls() override;
    void updateCotent() override;
    void btnPlayClicked();

    UIImageView* imgPreview = nullptr;
    UIButton* btnPlay = nullptr;

protected:
    int heightAt(int width) const override { return getViewHeight(width, m_data); }
};

// "image": square pictures, at most four to a row, rows one below the other, imageGap between pictures and rows.
class WeiboImageContentView : public WeiboContentView {
    Q_OBJECT
public:
    explicit WeiboImageContentView(const CGRect& frame = CGRectZero);
    using WeiboContentView::getViewHeight;
    // The height with the default gap: the rows of pictures and the gaps between them.
    static int getViewHeight(int width, const ContentDataPtr& node);
    static int viewHeight(int width, int gap, const ContentDataPtr& node);
    // The picture side for WIDTH and GAP: as many to a row as there are pictures, four at most, no side above 120.
    static int calculateImageSize(int width, int gap, const ContentDataPtr& node);
    void initInnerControls() override;
    void layoutImages();
    // Keeps IMAGE and loads the item's address into it.
    void newImage(UIImageView* image, const ObjDataPtr& item);

    int maxRowImageCount = 0;
    int imageGap = 0;
    QList<UIImageView*> imageViews;

protected:
    int heightAt(int width) const override { return viewHeight(width, imageGap, m_data); }
};

// "link": takes no room.
class WeiboLinkContentView : public WeiboContentView {
    Q_OBJECT
public:
    explicit WeiboLinkContentView(const CGRect& frame = CGRectZero);
};

// The page's table of posts (no separators) and the builders of nodes of fixed content. Each builder answers a
// new node without contentId, settings or parent.
class WeiboView : public UITableView {
    Q_OBJECT
public:
    explicit WeiboView(const CGRect& frame = CGRectZero);
    void LoadData() { reloadData(); }

    static ContentDataPtr newDataUser(const QString& user, const QString& protrait, const QString& time, const QString& from);
    static ContentDataPtr newDataText(const QString& text);
    // No video node is built from fixed content: always null.
    static ContentDataPtr newDataVideo(const QString& anything);
    static ContentDataPtr newDataImage(const QString& address, const QString& mime);
    static ContentDataPtr newDataComment(const QList<ContentDataPtr>& comments);
    static ContentDataPtr newDataCommentContent(const QString& text, const QString& user);
};
