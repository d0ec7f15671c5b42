/*
 * Collects the tab buttons by tag into a list whose positions are the indexes used everywhere
 * else. awakeFromNib() has to run first, since it fills the list and binds the taps. A tap passes
 * through selectedWithIndex() and then on to the delegate, while a direct call of
 * selectedWithIndex() recolours the tabs without telling it.
 */
#include "BannerTabView.h"

#include "Common/OLStyle.h"

UIColor BannerTabView::tabOrange() { return OLPalette::tabStrip(); }

void BannerTabView::awakeFromNib()
{
    m_buttonList.clear();
    // Absent tags are skipped and the indexes close up: with tags 1, 2 and 4, the button of tag 4
    // has index 2.
    for (NSInteger tag = 1; tag <= 5; ++tag)
        if (auto* b = qobject_cast<UIButton*>(viewWithTag(tag))) {
            b->addTarget(this, &BannerTabView::btnItemPressed, UIControlEventTouchUpInside);
            m_buttonList.append(b);
        }
    m_Count = m_buttonList.size();
    UIView* first = m_buttonList.isEmpty() ? nullptr : m_buttonList.first()->superview();
    m_viewBackground = first ? first->superview() : nullptr;
    if (m_viewBackground) {
        CALayer* layer = m_viewBackground->layer();
        layer->setBorderWidth(0.5);
        layer->setBorderColor(tabOrange());
        layer->setCornerRadius(2);
        layer->setMasksToBounds(true);
    }
    selectedWithIndex(0);
}

void BannerTabView::selectedWithIndex(NSInteger index)
{
    for (UIButton* b : m_buttonList) {
        b->setTitleColor(tabOrange(), UIControlStateNormal);
        if (UIView* box = b->superview())
            box->setBackgroundColor(OLPalette::background());
    }
    // All tabs are already reset here, so an index out of range leaves none selected.
    if (index < 0 || index >= m_buttonList.size())
        return;
    UIButton* selected = m_buttonList[int(index)];
    selected->setTitleColor(OLPalette::background(), UIControlStateNormal);
    if (UIView* box = selected->superview())
        box->setBackgroundColor(tabOrange());
}

void BannerTabView::btnItemPressed(UIButton* button)
{
    const NSInteger index = m_buttonList.indexOf(button);
    if (index < 0)
        return;
    selectedWithIndex(index);
    if (m_delegate)
        m_delegate->onSelectIndexChanged(index);
}
