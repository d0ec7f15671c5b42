#pragma once
// The family action panel's view: four pages that scroll sideways (views tagged 1 to 4, the first three with their
// picture) with their dots, the tip text and the action button under them, and the function area at the bottom:
// two rows of three containers, each holding a function button (tags 0 to 5), its label and its picture; the
// add-family button's red dot and the visitor flag. SCALE stretches the designed heights of the function area and
// of the labels and pictures in it (1 as designed). The pages are placed only once placePages() was called; after
// that every layout places them again at the page area's size. Its screen connects the buttons.
#include "uikit/UIKit.h"

#include <array>

class FamilyArrangeView : public UIView {
    Q_OBJECT
public:
    explicit FamilyArrangeView(const CGRect& frame);

    UIScrollView* scrollView() const { return m_scrollView; }
    UIView* page(int tag) const { return tag >= 1 && tag <= 4 ? m_pages[tag - 1] : nullptr; }
    UIImageView* pageImage(int tag) const { return tag >= 1 && tag <= 4 ? m_pageImages[tag - 1] : nullptr; }
    UIPageControl* pageControl() const { return m_pageControl; }
    UIButton* btnAction() const { return m_btnAction; }
    UILabel* lblImageTip() const { return m_lblImageTip; }
    UIView* viewFunction() const { return m_viewFunction; }
    UIView* row(int i) const { return m_rows[i]; }
    UIView* container(int tag) const { return m_containers[tag]; }
    UIButton* functionButton(int tag) const { return m_buttons[tag]; }
    UILabel* functionLabel(int tag) const { return m_labels[tag]; }
    UIImageView* functionImage(int tag) const { return m_images[tag]; }
    UIImageView* imgViewAddFailyReddot() const { return m_reddot; }
    UIImageView* imgViewVisitor() const { return m_visitor; }

    CGFloat scale() const { return m_scale; }
    void setScale(CGFloat scale, const UIFont& tipFont, const UIFont& actionFont);
    void placePages();
    bool pagesPlaced() const { return m_pagesPlaced; }
    void layoutSubviews() override;

private:
    UIScrollView* m_scrollView;
    std::array<UIView*, 4> m_pages{};
    std::array<UIImageView*, 4> m_pageImages{};
    UIPageControl* m_pageControl;
    UIButton* m_btnAction;
    UILabel* m_lblImageTip;
    UIView* m_viewFunction;
    std::array<UIView*, 2> m_rows{};
    std::array<UIView*, 6> m_containers{};
    std::array<UIButton*, 6> m_buttons{};
    std::array<UILabel*, 6> m_labels{};
    std::array<UIImageView*, 6> m_images{};
    UIImageView* m_reddot;
    UIImageView* m_visitor;
    CGFloat m_scale = 1;
    bool m_pagesPlaced = false;
};
