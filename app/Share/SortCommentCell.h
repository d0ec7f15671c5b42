#pragma once
// SortCommentCell: the row above a share's comments on the detail page that switches their order (newest or
// oldest first). A tap flips the share's order and tells the list, which shows the comments in the new order.
#include "Share/NewShareCell.h"

class SortCommentCell : public NewShareCell {
    Q_OBJECT
public:
    explicit SortCommentCell(const QString& reuseIdentifier = QStringLiteral("SortCommentCell"));
    void showUI() override;
    void btnSortClicked();

    UIButton* btnSort = nullptr;
    UIImageView* imgSort = nullptr;
};
