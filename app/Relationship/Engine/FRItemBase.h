#pragma once
// The relationship graph's scene items. Every visible thing of the graph is an item that owns one layer of the
// layer tree (uikit/CATreeLayer.h) and, for the kinds that draw, renders its picture once into that layer. Items form
// a tree under the stage; their children keep insertion order, the order in which directors and the tap checker
// visit them. An item's kind for the engine is the exact type of its user-data record.
#include "uikit/CATreeLayer.h"

#include <QString>

#include <memory>
#include <typeinfo>
#include <vector>

// The record the relationship screen attaches to an item; the engine tells items apart by its exact type.
struct FRUserData {
    virtual ~FRUserData() = default;
};

struct FRUserData_Portrait : FRUserData {
    QString userID; // the user shown, or a special entry's id
};

struct FRUserData_Line : FRUserData {
    QString fromUserID;
    QString toUserID;
};

struct FRUserData_Background : FRUserData {
    bool isGrid = false;
    int index = -1; // 0..3 for the four map tiles
};

// The record of ITEM_DATA when it is exactly of type T (not a type derived from it), else null.
template <typename T>
const T* frExactUserData(const std::shared_ptr<FRUserData>& data)
{
    return data && typeid(*data) == typeid(T) ? static_cast<const T*>(data.get()) : nullptr;
}

class FRItemBase;
using FRItemPtr = std::shared_ptr<FRItemBase>;

class FRItemBase {
public:
    // PARENT_LAYER is the coordinate reference of line end points; DEFAULT_SIZE the size of the rendered picture.
    FRItemBase(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    virtual ~FRItemBase();
    FRItemBase(const FRItemBase&) = delete;
    FRItemBase& operator=(const FRItemBase&) = delete;

    qreal alpha() const { return m_alpha; }
    virtual void setAlpha(qreal alpha);
    CGPoint center() const { return m_center; }
    virtual void setCenter(const CGPoint& center);
    // The layer's bounds; the anchor stays in the middle, so a size change grows the item around its centre.
    CGSize size() const { return m_size; }
    virtual void setSize(const CGSize& size);
    const CATreeLayerPtr& layer() const { return m_layer; }
    const CATreeLayerPtr& parentLayer() const { return m_parentLayer; }
    CGSize defaultSize() const { return m_defaultSize; }

    bool isSelf() const { return m_isSelf; }
    void setIsSelf(bool s) { m_isSelf = s; }
    // Marks items created for the circle that a running walk is about to show.
    bool forNextStage() const { return m_forNextStage; }
    void setForNextStage(bool f) { m_forNextStage = f; }
    const std::shared_ptr<FRUserData>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<FRUserData> data) { m_userData = std::move(data); }

    // Appends CHILD and adds its layer under this item's layer.
    void addSubItem(const FRItemPtr& child);
    std::size_t getAllSubItemCount() const { return m_subItems.size(); }
    FRItemPtr getSubItemAtIndex(std::size_t index) const;
    const std::vector<FRItemPtr>& subItems() const { return m_subItems; }
    // Takes the child's layer out of this item's layer (when it is still there) and the entry out of the list.
    void removeSubItemAtIndex(std::size_t index);
    void removeSubItem(const FRItemPtr& child);
    // Removes every sublayer of this item's layer, also those of no child, and empties the list.
    void removeAllSubItems();

    virtual void showDesc(bool) {}
    // Whether the layer's own hit test at POINT (in the space of the layer's superlayer) finds a layer.
    virtual bool hitTestWithPoint(const CGPoint& point) const;
    virtual void redrawItem() {}

protected:
    // Sets the layer's depth: items of a higher z show in front.
    void setDepth(qreal z) { m_layer->setZPosition(z); }

private:
    CATreeLayerPtr m_parentLayer;
    CGSize m_defaultSize;
    std::vector<FRItemPtr> m_subItems;
    bool m_isSelf = false;
    bool m_forNextStage = false;
    qreal m_alpha = 1;
    std::shared_ptr<FRUserData> m_userData;
    CATreeLayerPtr m_layer;
    CGPoint m_center;
    CGSize m_size;
};

// The root of a scene.
class FRStage : public FRItemBase {
public:
    using FRItemBase::FRItemBase;
    CGRect viewPort() const { return m_viewPort; }
    void setViewPort(const CGRect& r) { m_viewPort = r; }

private:
    CGRect m_viewPort;
};

// A map tile: a picture as the layer's contents.
class FRBackground : public FRItemBase {
public:
    FRBackground(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
    const QImage& backgroundImg() const { return m_image; }
    void setBackgroundImg(const QImage& image);

private:
    QImage m_image;
};

// The grid over the map, behind the tiles.
class FRBackgroundGrid : public FRBackground {
public:
    FRBackgroundGrid(CATreeLayerPtr parentLayer, const CGSize& defaultSize);
};
