#pragma once
// A pop-up menu: a rounded white box in the middle of its frame holding one row per entry (its icon beside its
// title), over a clear backdrop. A tap on a row hands the entry's index to the menu's owner; the menu stays until
// its owner dismisses it.
#include "uikit/UIKit.h"

#include <functional>

class RelationshipPopMenuView : public UIView {
    Q_OBJECT
public:
    struct Entry {
        QString title;
        UIImage icon;
        NSInteger index;
    };
    using Selected = std::function<void(NSInteger index)>;

    RelationshipPopMenuView(const CGRect& frame, QList<Entry> entries, Selected selected);

    // The row of the entry with INDEX, or null.
    UIButton* row(NSInteger index) const;
    void dismiss();
    void layoutSubviews() override;

private:
    void rowPressed(UIButton* row);

    QList<Entry> m_entries;
    Selected m_selected;
    UIView* m_box;
    QList<UIButton*> m_rows;
};
