/*
 * Shows a post's comment block: action buttons above a table of one-line comments, with an expand
 * and a collapse button sharing one place below it. The static height methods and the table's row
 * count both rest on getCommentShowCount, so the height worked out for a node matches the rows
 * drawn for it. The state behind expanding lives in the node's settings, not in the view: a tap
 * rewrites it there and reports it through send, and the new state appears once updateCommentView
 * runs again. initInnerControls must run before updateCotent, which uses the controls without
 * creating them.
 */
#include "Dynamic/ui/WeiboCommentContentView.h"

#include "Dynamic/DynamicStyle.h"

namespace {

// The same identifier serves to dequeue a row and to create one; if the two differed, rows would
// not be found for reuse.
const QString kCellId = QStringLiteral("weiboCommentCell");

UIButton* squareButton(const CGRect& at, const QString& title, const UIColor& background, const UIColor& titleColour,
                       const UIColor& pressed)
{
    UIButton* button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(at);
    button->setBackgroundColor(background);
    button->setTitle(title, UIControlStateNormal);
    button->setTitle(title, UIControlStateHighlighted);
    button->setTitleColor(titleColour, UIControlStateNormal);
    button->setTitleColor(pressed, UIControlStateHighlighted);
    return button;
}

// A null node counts as zero comments, so callers can pass m_data unchecked.
int commentCount(const ContentDataPtr& node)
{
    return node ? int(node->children.size()) : 0;
}

// The alias wins over the name. An empty alias is treated like a missing one, so alias "" with
// name "Ann" gives "Ann". The node must not be null here: commentLine checks that first.
QString displayName(const ContentDataPtr& node, const QString& alias, const QString& name)
{
    const QString shown = ContentData::getObjDataValue(node->datas, alias);
    return shown.isEmpty() ? ContentData::getObjDataValue(node->datas, name) : shown;
}

} // namespace

// --- WeiboCommentCell

WeiboCommentCell::WeiboCommentCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setUserInteractionEnabled(true);
    setSelectionStyle(UITableViewCellSelectionStyleNone);
}

// The label is rebuilt on each call, because parseContent sets no text for a null node and a
// reused row would otherwise go on showing its former comment.
void WeiboCommentCell::setContent(const ContentDataPtr& node)
{
    m_data = node;
    createInnerControls();
    parseContent(node);
}

void WeiboCommentCell::createInnerControls()
{
    // This deletes the previous label, so lbCommentContent must be given a new one straight away
    // or it would dangle.
    qDeleteAll(contentView()->subviews());
    lbCommentContent = new UILabel;
    lbCommentContent->setFont(DynamicStyle::commentRowFont());
    lbCommentContent->setTextColor(DynamicStyle::commentRowText());
    lbCommentContent->setNumberOfLines(1);
    lbCommentContent->setLineBreakMode(NSLineBreakByTruncatingTail);
    contentView()->addSubview(lbCommentContent);
    // The new label has no frame yet; layoutSubviews gives it one.
    setNeedsLayout();
}

void WeiboCommentCell::parseContent(const ContentDataPtr& node)
{
    // For a null node or another kind the fresh label simply stays empty.
    if (node && node->type == WeiboName::kComment)
        lbCommentContent->setText(commentLine(node));
}

// Name "A", answered person "B" and content "hi\nyou" give "A回复B：hi you"; without an answered
// person the result is "A：hi you". A "\r\n" pair turns into two spaces, as each character is
// replaced on its own.
QString WeiboCommentCell::commentLine(const ContentDataPtr& node)
{
    if (!node)
        return QString();
    const QString name = displayName(node, QStringLiteral("useralias"), QStringLiteral("username"));
    const QString toName = displayName(node, QStringLiteral("touseralias"), QStringLiteral("tousername"));
    const QString content = ContentData::getObjDataValue(node->datas, QStringLiteral("content"));
    // A line break in the text would start a second line: the row shows one.
    QString line = toName.isEmpty() ? name + QStringLiteral("：") + content
                                    : name + QStringLiteral("回复") + toName + QStringLiteral("：") + content;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return line;
}

void WeiboCommentCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    if (lbCommentContent) {
        const CGRect b = contentView()->bounds();
        const CGFloat pad = DynamicStyle::kCommentRowPadding;
        // The lower bound keeps the width from going negative while the row is narrower than its
        // two paddings.
        lbCommentContent->setFrame(CGRectMake(pad, 0, std::max<CGFloat>(0, b.width() - 2 * pad), b.height()));
    }
}

// --- WeiboCommentContentView

WeiboCommentContentView::WeiboCommentContentView(const CGRect& frame) : WeiboContentView(WeiboName::kComment, frame) {}

// The count is tested before the setting, so a short list is shown whole whatever the setting
// says.
int WeiboCommentContentView::getCommentShowCount(const ContentDataPtr& node)
{
    const int n = commentCount(node);
    if (n <= DynamicStyle::kCommentsShownCut)
        return n;
    // A null node has already returned above, since its count of zero is not beyond the cut, so
    // node can be dereferenced.
    const QString all = ContentData::getObjDataValue(node->params, WeiboName::kShowAllComments);
    if (all == WeiboName::kYes)
        return n;
    if (all == WeiboName::kNo)
        return DynamicStyle::kCommentsShownCut;
    return 0;
}

int WeiboCommentContentView::getCommentViewHeight(const ContentDataPtr& node)
{
    if (!node)
        return 0;
    // The button's room depends on the total count, not on the rows shown, because an expanded
    // list still needs space to collapse. Nine comments take 6 * 32 + 50 = 242 when collapsed and
    // 9 * 32 + 50 = 338 when expanded.
    const int toggle = commentCount(node) > DynamicStyle::kCommentsShownCut ? DynamicStyle::kCommentToggleSide : 0;
    return getCommentShowCount(node) * DynamicStyle::kCommentRowHeight + toggle;
}

// The width plays no part, as each row is a single line of fixed height. Nine collapsed comments
// give 242 + 64 + 2 * 5 = 316; a null node or one without comments still gives 74 for the buttons
// and margins.
int WeiboCommentContentView::getViewHeight(int, const ContentDataPtr& node)
{
    using namespace DynamicStyle;
    return getCommentViewHeight(node) + kCommentButtonSide + 2 * kCommentMargin;
}

bool WeiboCommentContentView::getIsShowAllComments() const
{
    return m_data && ContentData::getObjDataValue(m_data->params, WeiboName::kShowAllComments) == WeiboName::kYes;
}

// The value goes into the node, so it outlasts this view and the static height methods see it.
// setObjDataValue changes an existing item only: a node without the setting stays without it.
void WeiboCommentContentView::setIsShowAllComments(bool all)
{
    if (m_data)
        ContentData::setObjDataValue(m_data->params, WeiboName::kShowAllComments, all ? WeiboName::kYes : WeiboName::kNo);
}

// Each control is made only while its pointer is null, so later calls keep the existing ones.
// Frames come from the view's current size, which is why the view should have its final frame by
// now.
void WeiboCommentContentView::initInnerControls()
{
    using namespace DynamicStyle;
    const CGFloat w = frame().width();
    const CGFloat h = frame().height();
    const CGFloat side = kCommentButtonSide;
    const CGFloat m = kCommentMargin;
    if (!btnComment) {
        btnComment = squareButton(CGRectMake(m, m, side, side), QStringLiteral("评论"), commentButtonBackground(),
                                  commentButtonTitle(), pressedTitle());
        btnComment->addTarget(this, &WeiboCommentContentView::btnCommentClicked, UIControlEventTouchUpInside);
        addSubview(btnComment);
    }
    if (!btnLike) {
        btnLike = squareButton(CGRectMake(m + side, m, side, side), QStringLiteral("赞"), likeButtonBackground(),
                               likeButtonTitle(), pressedTitle());
        btnLike->addTarget(this, &WeiboCommentContentView::btnLikeClicked, UIControlEventTouchUpInside);
        addSubview(btnLike);
    }
    if (!btnReply) {
        btnReply = squareButton(CGRectMake(m + 2 * side, m, side, side), QStringLiteral("转发"), forwardButtonBackground(),
                                forwardButtonTitle(), pressedTitle());
        btnReply->addTarget(this, &WeiboCommentContentView::btnReplyClicked, UIControlEventTouchUpInside);
        addSubview(btnReply);
    }
    if (!viewComment) {
        viewComment = new UIView(CGRectMake(m, m + side, w - 2 * m, std::max<CGFloat>(0, h - side - 2 * m)));
        viewComment->setUserInteractionEnabled(true);
        addSubview(viewComment);
    }
    const CGFloat areaW = viewComment->frame().width();
    const CGFloat areaH = viewComment->frame().height();
    const CGFloat inset = kCommentListInset;
    if (!tableviewComment) {
        tableviewComment = new UITableView(CGRectMake(inset, inset, areaW - 2 * inset, std::max<CGFloat>(0, areaH - 2 * inset)));
        tableviewComment->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        // The view is given the height of the rows it shows, so the table has nothing to scroll.
        tableviewComment->setScrollEnabled(false);
        tableviewComment->setDataSource(this);
        tableviewComment->setDelegate(this);
        viewComment->addSubview(tableviewComment);
    }
    const CGRect toggleAt = CGRectMake(0, areaH - kCommentToggleSide, kCommentToggleSide, kCommentToggleSide);
    // Makes a hidden button at the bottom left of the list area. Both toggles get the same frame,
    // and updateCommentView decides which one is visible.
    auto toggle = [&](const QString& title, const UIColor& background) {
        UIButton* button = squareButton(toggleAt, title, background, toggleTitle(), togglePressedTitle());
        button->titleLabel()->setFont(toggleTitleFont());
        button->setHidden(true);
        viewComment->addSubview(button);
        return button;
    };
    if (!btnCommentExpand) {
        btnCommentExpand = toggle(QStringLiteral("展开"), expandBackground());
        btnCommentExpand->addTarget(this, &WeiboCommentContentView::btnCommentExpandClicked, UIControlEventTouchUpInside);
    }
    if (!btnCommentCollaps) {
        btnCommentCollaps = toggle(QStringLiteral("收起"), collapseBackground());
        btnCommentCollaps->addTarget(this, &WeiboCommentContentView::btnCommentCollapsClicked, UIControlEventTouchUpInside);
    }
}

void WeiboCommentContentView::updateCotent()
{
    if (!m_data)
        return;
    const bool any = !m_data->children.isEmpty();
    // Without comments the list area is hidden and the table is left alone.
    viewComment->setHidden(!any);
    if (!any)
        return;
    // The count is inserted as text, so a missing setting leaves nothing after the colon.
    const QString likes = QStringLiteral("赞：%1").arg(ContentData::getObjDataValue(m_data->params, WeiboName::kLikeCount));
    btnLike->setTitle(likes, UIControlStateNormal);
    btnLike->setTitle(likes, UIControlStateHighlighted);
    updateCommentView();
}

// Fits the list area to the view's current height and then splits it between table and toggle.
// With nine collapsed comments and a view height of 316, the area is 316 - 64 - 10 = 242, the
// table gets 242 - 50 = 192, which is six rows of 32, and the toggle starts at 192.
void WeiboCommentContentView::updateCommentView()
{
    if (!viewComment)
        return;
    using namespace DynamicStyle;
    CGRect area = viewComment->frame();
    area.setHeight(std::max<CGFloat>(0, frame().height() - kCommentButtonSide - 2 * kCommentMargin));
    viewComment->setFrame(area);
    const CGFloat areaW = area.width();
    const CGFloat areaH = area.height();
    if (commentCount(m_data) > kCommentsShownCut) {
        static_cast<UIView*>(tableviewComment)->setFrame(CGRectMake(kCommentListInset, 0, areaW - 2 * kCommentListInset,
                                              std::max<CGFloat>(0, areaH - kCommentToggleSide)));
        const CGRect toggleAt = CGRectMake(0, areaH - kCommentToggleSide, kCommentToggleSide, kCommentToggleSide);
        btnCommentExpand->setFrame(toggleAt);
        btnCommentCollaps->setFrame(toggleAt);
        // Exactly one toggle shows: collapse when the setting is "yes", expand for any other
        // value.
        const bool all = getIsShowAllComments();
        btnCommentExpand->setHidden(all);
        btnCommentCollaps->setHidden(!all);
    } else {
        // Only the height changes here; the table keeps its position and width.
        CGRect list = tableviewComment->frame();
        list.setHeight(areaH);
        static_cast<UIView*>(tableviewComment)->setFrame(list);
        btnCommentExpand->setHidden(true);
        btnCommentCollaps->setHidden(true);
    }
    // Reloading comes last, so the rows are asked for with the new frames in place.
    tableviewComment->reloadData();
}

// An item is returned even without a node; its value is then null.
ObjDataPtr WeiboCommentContentView::objectIdItem() const
{
    return ContentData::item(WeiboName::kObjectId, m_data ? m_data->contentId : QString());
}

// Sends the same action as a tap on a row, but with the object id alone: the absence of user items
// marks a comment on the post itself.
void WeiboCommentContentView::btnCommentClicked()
{
    send(WeiboName::kComment, {objectIdItem()});
}

void WeiboCommentContentView::btnLikeClicked()
{
    send(WeiboName::kLike, {objectIdItem()});
}

void WeiboCommentContentView::btnReplyClicked()
{
    // The parent is a weak pointer, so the post may be gone; the report is then sent with a null
    // id.
    const WeiboDataPtr post = m_data ? m_data->parent.lock() : nullptr;
    send(WeiboName::kReply, {ContentData::item(WeiboName::kWeiboId, post ? post->weiboId : QString())});
}

void WeiboCommentContentView::btnCommentExpandClicked()
{
    // The setting is written before the report, so a page that works out heights inside doWeibo
    // already reads the new value.
    setIsShowAllComments(true);
    send(WeiboName::kShowAllComments, {});
}

void WeiboCommentContentView::btnCommentCollapsClicked()
{
    // Written first for the same reason as when expanding: the height asked for during the report
    // must be the smaller one.
    setIsShowAllComments(false);
    send(WeiboName::kShowAllComments, {});
}

NSInteger WeiboCommentContentView::tableViewNumberOfRowsInSection(UITableView*, NSInteger)
{
    return getCommentShowCount(m_data);
}

UITableViewCell* WeiboCommentContentView::tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath)
{
    // The cast gives null both when no row is waiting for reuse and when the row is of another
    // class; a new one is made in either case.
    auto* cell = qobject_cast<WeiboCommentCell*>(tableView->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new WeiboCommentCell(kCellId);
    const int row = int(indexPath.row());
    // A row beyond the list gets a null node and shows as blank instead of reading past the end.
    cell->setContent(m_data && row < m_data->children.size() ? m_data->children[row] : nullptr);
    return cell;
}

// Must stay the row height used in getCommentViewHeight, or the non-scrolling table would cut rows
// off or leave a gap.
CGFloat WeiboCommentContentView::tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&)
{
    return DynamicStyle::kCommentRowHeight;
}

void WeiboCommentContentView::tableViewDidSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath)
{
    const int row = int(indexPath.row());
    if (!m_data || row >= m_data->children.size())
        return;
    const ContentDataPtr comment = m_data->children[row];
    ObjDataList params{objectIdItem()};
    // Items the comment lacks are skipped, so the receiver must look them up by name, not by
    // position. The appended pointers are the node's own items, not copies: changing one changes
    // the comment.
    for (const QString& name : {QStringLiteral("userid"), QStringLiteral("username"), QStringLiteral("useralias")})
        if (const ObjDataPtr item = comment ? ContentData::getObjData(comment->datas, name) : nullptr)
            params.append(item);
    send(WeiboName::kComment, params);
}
