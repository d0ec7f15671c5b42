#pragma once
// UISegmentedControl: a row of titled segments, one selected; a tap selects and reports a value change.
#include "UIControl.h"

class UISegmentedControl : public UIControl {
    Q_OBJECT
public:
    explicit UISegmentedControl(const QStringList& items = {});
    NSInteger numberOfSegments() const { return NSInteger(m_items.size()); }
    NSInteger selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(NSInteger i);
    QString titleForSegmentAtIndex(NSInteger i) const { return m_items.value(int(i)); }
    void setTitle(const QString& title, NSInteger segment);
    void insertSegmentWithTitle(const QString& title, NSInteger segment, bool animated);
    void removeAllSegments();
    // Its own tint when set, else the application's.
    UIColor tintColor() const;
    void setTintColor(const UIColor& c) { m_tint = c; update(); }
    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QStringList m_items;
    NSInteger m_selected = -1;
    UIColor m_tint;
};
