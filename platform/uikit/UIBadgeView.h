#pragma once
// A small red badge with a text, placed on a point of its parent by an alignment and moved by an offset.
#include "UIView.h"

class UIBadgeView : public UIView {
    Q_OBJECT
public:
    // 0 top left, 1 top right, 2 top centre, 3 centre left, 4 centre right, 5 bottom left, 6 bottom right,
    // 7 bottom centre, 8 centre: the badge's centre sits on that point of the parent, moved just inside the parent
    // where it would reach past an edge (a view clips its subviews).
    UIBadgeView(UIView* parent, int alignment);
    QString text() const { return m_text; }
    void setText(const QString& t);
    int alignment() const { return m_alignment; }
    void setAlignment(int a);
    CGPoint positionOffset() const { return m_offset; }
    void setPositionOffset(const CGPoint& p);
    void updateLayout();
    void drawRect(const CGRect& rect) override;

private:
    QString m_text;
    int m_alignment;
    CGPoint m_offset;
};
