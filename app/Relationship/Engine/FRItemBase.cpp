/*
 * Ties each scene item to one layer of its own. The setters keep a copy of alpha, centre and size
 * next to the layer's values, and the child functions change the child list and the sublayers
 * together, so the two stay in step.
 */
#include "FRItemBase.h"

#include <algorithm>

FRItemBase::FRItemBase(CATreeLayerPtr parentLayer, const CGSize& defaultSize)
    : m_parentLayer(std::move(parentLayer)), m_defaultSize(defaultSize), m_layer(CATreeLayer::layer())
{
}

FRItemBase::~FRItemBase()
{
    // Other owners may still hold the layer, so it is emptied and detached explicitly.
    m_layer->clearContents();
    m_layer->removeFromSuperlayer();
}

void FRItemBase::setAlpha(qreal alpha)
{
    m_alpha = alpha;
    m_layer->setOpacity(alpha);
}

void FRItemBase::setCenter(const CGPoint& center)
{
    m_center = center;
    m_layer->setPosition(center);
}

void FRItemBase::setSize(const CGSize& size)
{
    m_size = size;
    m_layer->setBounds(CGRect(CGPointZero, size));
}

void FRItemBase::addSubItem(const FRItemPtr& child)
{
    // An item holding itself would never be released.
    if (!child || child.get() == this)
        return;
    m_subItems.push_back(child);
    m_layer->addSublayer(child->layer());
}

FRItemPtr FRItemBase::getSubItemAtIndex(std::size_t index) const
{
    return index < m_subItems.size() ? m_subItems[index] : nullptr;
}

void FRItemBase::removeSubItemAtIndex(std::size_t index)
{
    if (index >= m_subItems.size())
        return;
    // The layer is detached only while it still hangs under this item, and before the erase, which
    // may release the child.
    const CATreeLayerPtr& childLayer = m_subItems[index]->layer();
    if (childLayer->superlayer() == m_layer.get())
        childLayer->removeFromSuperlayer();
    m_subItems.erase(m_subItems.begin() + std::ptrdiff_t(index));
}

void FRItemBase::removeSubItem(const FRItemPtr& child)
{
    if (!child)
        return;
    if (child->layer()->superlayer() == m_layer.get())
        child->layer()->removeFromSuperlayer();
    // Drops every entry of this child, whereas `removeSubItemAtIndex` drops a single one.
    m_subItems.erase(std::remove(m_subItems.begin(), m_subItems.end(), child), m_subItems.end());
}

void FRItemBase::removeAllSubItems()
{
    m_layer->removeAllSublayers();
    m_subItems.clear();
}

bool FRItemBase::hitTestWithPoint(const CGPoint& point) const { return m_layer->hitTest(point) != nullptr; }

FRBackground::FRBackground(CATreeLayerPtr parentLayer, const CGSize& defaultSize)
    : FRItemBase(std::move(parentLayer), defaultSize)
{
    setDepth(1);
}

void FRBackground::setBackgroundImg(const QImage& image)
{
    m_image = image;
    layer()->setContents(image);
}

FRBackgroundGrid::FRBackgroundGrid(CATreeLayerPtr parentLayer, const CGSize& defaultSize)
    : FRBackground(std::move(parentLayer), defaultSize)
{
    // Runs after the base constructor has set depth 1, so 0 is the value that stays.
    setDepth(0);
}
