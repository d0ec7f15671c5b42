/*
 * Reduces the inherited share cell to one image with a button over it, whose tap flips the share's
 * order flag, redraws the image and then tells the delegate.
 */
#include "Share/SortCommentCell.h"

#include "Share/ShareStyle.h"

SortCommentCell::SortCommentCell(const QString& reuseIdentifier) : NewShareCell(reuseIdentifier)
{
    // Must run before the two views below are added, or they would be hidden too.
    for (UIView* v : contentView()->subviews())
        v->setHidden(true);
    imgSort = new UIImageView(ShareStyle::sortImageFrame());
    btnSort = new UIButton;
    btnSort->addTarget(this, [this](UIControl*) { btnSortClicked(); }, UIControlEventTouchUpInside);
    contentView()->addSubview(imgSort);
    contentView()->addSubview(btnSort);
}

void SortCommentCell::showUI()
{
    btnSort->setFrame(imgSort->frame());
    imgSort->setImage(UIImage::imageNamed(m_share->desc() ? QStringLiteral("share_most_new") : QStringLiteral("share_most_old")));
}

void SortCommentCell::btnSortClicked()
{
    if (!m_share)
        return;
    m_share->setDesc(!m_share->desc());
    showUI();
    if (NewShareCellDelegate* d = delegate())
        d->shareListCellSortShare(this);
}
