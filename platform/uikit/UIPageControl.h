/*
 * Holds a page count and a current page, which the setters keep within that count. Set the count
 * first: a page given while the count is still 0 is clamped to 0.
 */
#pragma once
// UIPageControl: the dots of paged content; a tap on either half moves one page that way.
#include "UIControl.h"

class UIPageControl : public UIControl {
    Q_OBJECT
public:
    explicit UIPageControl(const CGRect& frame = CGRectZero) : UIControl(frame) {}
    NSInteger numberOfPages() const { return m_pages; }
    void setNumberOfPages(NSInteger n);
    NSInteger currentPage() const { return m_current; }
    void setCurrentPage(NSInteger p);
    bool hidesForSinglePage() const { return m_hidesForSingle; }
    // Affects only the drawing, and only when the count is exactly one.
    void setHidesForSinglePage(bool h) { m_hidesForSingle = h; update(); }
    void setPageIndicatorTintColor(const UIColor& c) { m_dot = c; update(); }
    void setCurrentPageIndicatorTintColor(const UIColor& c) { m_currentDot = c; update(); }
    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    NSInteger m_pages = 0;
    NSInteger m_current = 0;
    bool m_hidesForSingle = false;
    // Both default dots are white, so they need a darker background.
    UIColor m_dot = UIColor::colorWithWhite(1, 0.4);
    UIColor m_currentDot = UIColor::whiteColor();
};
