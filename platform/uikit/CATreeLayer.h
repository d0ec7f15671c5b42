#pragma once
// A small layer tree: a layer has a position in its superlayer, a normalised anchor point, bounds, a 2D rotation
// about its anchor, a z position, opacity (carried down: a sublayer shows at its own opacity times its
// superlayer's), a hidden flag, an optional picture stretched over its bounds (its edges on whole device pixels
// unless the layer is rotated) and ordered sublayers. Sublayers paint by z position, then in insertion order
// (later ones over earlier ones at the same z). Nothing clips. A
// tree's root is the layer of a view (`CATreeLayer::layerOfView`): a transparent overlay over the view's contents, as
// large as the view, that paints the tree and lets every touch through. Changes never animate; those made inside
// a `CATransaction` reach the screen together when the outermost one ends.
#include "uikit/UIView.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>

#include <memory>
#include <vector>

class CATreeLayer;
using CATreeLayerPtr = std::shared_ptr<CATreeLayer>;

class CATreeLayer : public std::enable_shared_from_this<CATreeLayer> {
public:
    static CATreeLayerPtr layer() { return CATreeLayerPtr(new CATreeLayer); }
    // The root layer drawn over VIEW (made on first use and kept with the view).
    static CATreeLayerPtr layerOfView(UIView* view);
    ~CATreeLayer();

    CGPoint position() const { return m_position; }
    void setPosition(const CGPoint& p);
    CGPoint anchorPoint() const { return m_anchor; }
    void setAnchorPoint(const CGPoint& a);
    // A root layer's bounds are its view's.
    CGRect bounds() const;
    void setBounds(const CGRect& b);
    qreal rotation() const { return m_rotation; } // radians, clockwise on screen
    void setRotation(qreal radians);
    qreal zPosition() const { return m_z; }
    void setZPosition(qreal z);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal o);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h);
    bool masksToBounds() const { return m_masks; }
    void setMasksToBounds(bool m) { m_masks = m; } // kept for the caller; drawing never clips
    // The picture, either a pixmap or an image (the last one set); an image keeps its device pixel ratio.
    const QPixmap& contents() const { return m_contents; }
    void setContents(const QPixmap& picture);
    const QImage& contentsImage() const { return m_image; }
    void setContents(const QImage& picture);
    void clearContents();

    CATreeLayer* superlayer() const { return m_superlayer.lock().get(); }
    const std::vector<CATreeLayerPtr>& sublayers() const { return m_sublayers; }
    void addSublayer(const CATreeLayerPtr& layer);
    void removeFromSuperlayer();
    // Removes every sublayer.
    void removeAllSublayers();

    // The frame in the superlayer's space before rotation: position minus the anchor's share of the bounds.
    CGRect frame() const;
    // POINT (in the superlayer's space) in this layer's own space (its bounds' coordinates).
    CGPoint convertFromSuperlayer(const CGPoint& point) const;
    // POINT in the space of ANCESTOR (a layer above this one, or the root when null) in this layer's own space.
    CGPoint convertFromAncestor(const CGPoint& point, const CATreeLayer* ancestor) const;
    // The deepest visible layer under POINT (in the superlayer's space): sublayers are tried from the last to the
    // first in list order (z position plays no part), then this layer's own bounds. Hidden layers and their
    // sublayers are never hit; null when nothing is.
    CATreeLayer* hitTest(const CGPoint& point);
    // Draws this layer and its sublayers with PAINTER placed in the superlayer's space.
    void render(QPainter* painter) const;
    // Draws a root layer's tree into PAINTER (the view's own space).
    void renderTree(QPainter* painter) const;

private:
    CATreeLayer() = default;
    void changed();
    UIView* hostView() const;
    void renderSublayers(QPainter* painter) const;

    CGPoint m_position;
    CGPoint m_anchor{0.5, 0.5};
    CGRect m_bounds;
    qreal m_rotation = 0;
    qreal m_z = 0;
    qreal m_opacity = 1;
    bool m_hidden = false;
    bool m_masks = false;
    QPixmap m_contents;
    QImage m_image;
    std::weak_ptr<CATreeLayer> m_superlayer;
    std::vector<CATreeLayerPtr> m_sublayers;
    QPointer<UIView> m_host; // the overlay that draws a root layer
    friend class CATreeLayerHostView;
};

// Groups layer changes: the screen is updated once, when the outermost transaction ends. Layers never animate a
// change, so actions are always off; `setDisableActions` records what the caller asked for.
class CATransaction {
public:
    CATransaction();
    ~CATransaction();
    CATransaction(const CATransaction&) = delete;
    CATransaction& operator=(const CATransaction&) = delete;
    static bool isOpen();
    static void setDisableActions(bool disable);
    static bool disableActions();
    static void markChanged(UIView* host);
};
