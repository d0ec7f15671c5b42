/*
 * Rebuilds a cell's stack of content views whenever it is given a post. setData stores the post,
 * makes the holder on first use and lets parseData replace the views, while getHeight works out
 * the same height without a cell.
 */
#include "Dynamic/ui/WeiboCell.h"

#include "Dynamic/ui/WeiboContentView.h"

WeiboCell::WeiboCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    setUserInteractionEnabled(true);
}

// For a width of 320, nodes of 40 and 100 measured at 310 give 150. Null data gives just the
// margins, 10.
int WeiboCell::getHeight(const WeiboDataPtr& data, int cellWidth)
{
    int height = 2 * kInnerMargin;
    if (!data)
        return height;
    for (const ContentDataPtr& node : data->contents)
        height += WeiboContentView::heightOfNode(cellWidth - 2 * kInnerMargin, node);
    return height;
}

void WeiboCell::setData(const WeiboDataPtr& data)
{
    // Stored before parsing, because the delegate's updateWeibo reads it through getData.
    m_data = data;
    createViewContent();
    parseData(data);
}

void WeiboCell::createViewContent()
{
    if (viewContent)
        return;
    viewContent = new UIImageView(CGRectMake(kInnerMargin, kInnerMargin, qMax<CGFloat>(0, width() - 2 * kInnerMargin),
                                             qMax<CGFloat>(0, height() - 2 * kInnerMargin)));
    viewContent->setUserInteractionEnabled(true);
    viewContent->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    contentView()->addSubview(viewContent);
}

int WeiboCell::calculateContentViewTop() const
{
    int top = 0;
    for (const WeiboContentView* v : contentViews)
        top += int(v->frame().height());
    return top;
}

void WeiboCell::parseData(const WeiboDataPtr& data)
{
    // Cleared first, since calculateContentViewTop sums this list.
    contentViews.clear();
    for (UIView* v : viewContent->subviews()) {
        v->removeFromSuperview();
        // Deferred deletion keeps a view alive until the event loop runs, in case its own action
        // led to this rebuild.
        v->deleteLater();
    }
    // The holder follows the cell's width as well as its height: a reused cell may have been made at another width.
    viewContent->setFrame(CGRectMake(kInnerMargin, kInnerMargin, qMax<CGFloat>(0, width() - 2 * kInnerMargin),
                                     qMax<CGFloat>(0, height() - 2 * kInnerMargin)));
    if (!data)
        return;
    const CGFloat w = viewContent->frame().width();
    for (const ContentDataPtr& node : data->contents) {
        WeiboContentView* v = node ? WeiboContentView::viewForType(node->type) : nullptr;
        if (!v)
            continue;
        if (m_delegate)
            m_delegate->updateWeibo(this, v);
        v->setDelegate(m_delegate);
        v->setContent(node, false);
        // Taken before the view joins the list: after views of 40 and 60 the next starts at 100.
        const int top = calculateContentViewTop();
        // Measured at the full holder width, the width getHeight uses, and only then inset.
        v->setFrame(CGRectMake(0, top, w, 0));
        const int h = v->getViewHeight();
        v->setFrame(CGRectMake(kViewInset, top, w - 2 * kViewInset, h));
        contentViews.append(v);
        viewContent->addSubview(v);
        v->setContent(node, true);
    }
}
