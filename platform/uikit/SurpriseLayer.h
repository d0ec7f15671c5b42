#pragma once
// The small layer tree the surprise player draws into: a layer has a position in its superlayer, a normalised
// anchor point, bounds, a 2D rotation about its anchor, opacity, a hidden flag, an optional picture stretched
// over its bounds and ordered sublayers (later ones drawn over earlier ones). Nothing clips. A tree's root is the
// layer of a view (`SurpriseLayer::layerOfView`): a transparent overlay over the view's contents, as large as the
// view, that paints the tree and lets every touch through. Changes never animate; those made inside a
// `SurpriseTransaction` reach the screen together when the outermost one ends.
#include "uikit/UIView.h"

#include <QPixmap>
#include <QPointer>

#include <memory>
#include <vector>

class SurpriseLayer;
using SurpriseLayerPtr = std::shared_ptr<SurpriseLayer>;

class SurpriseLayer : public std::enable_shared_from_this<SurpriseLayer> {
public:
    static SurpriseLayerPtr layer() { return SurpriseLayerPtr(new SurpriseLayer); }
    // The root layer drawn over VIEW (made on first use and kept with the view).
    static SurpriseLayerPtr layerOfView(UIView* view);
    ~SurpriseLayer();

    CGPoint position() const { return m_position; }
    void setPosition(const CGPoint& p);
    CGPoint anchorPoint() const { return m_anchor; }
    void setAnchorPoint(const CGPoint& a);
    // A root layer's bounds are its view's.
    CGRect bounds() const;
    void setBounds(const CGRect& b);
    qreal rotation() const { return m_rotation; } // radians, clockwise on screen
    void setRotation(qreal radians);
    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal o);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool h);
    bool masksToBounds() const { return m_masks; }
    void setMasksToBounds(bool m) { m_masks = m; } // kept for the caller; drawing never clips
    const QPixmap& contents() const { return m_contents; }
    void setContents(const QPixmap& picture);

    SurpriseLayer* superlayer() const { return m_superlayer.lock().get(); }
    const std::vector<SurpriseLayerPtr>& sublayers() const { return m_sublayers; }
    void addSublayer(const SurpriseLayerPtr& layer);
    void removeFromSuperlayer();

    // The frame in the superlayer's space before rotation: position minus the anchor's share of the bounds.
    CGRect frame() const;
    // Draws this layer and its sublayers with PAINTER placed in the superlayer's space.
    void render(QPainter* painter) const;
    // Draws a root layer's tree into PAINTER (the view's own space).
    void renderTree(QPainter* painter) const;

private:
    SurpriseLayer() = default;
    void changed();
    UIView* hostView() const;

    CGPoint m_position;
    CGPoint m_anchor{0.5, 0.5};
    CGRect m_bounds;
    qreal m_rotation = 0;
    qreal m_opacity = 1;
    bool m_hidden = false;
    bool m_masks = false;
    QPixmap m_contents;
    std::weak_ptr<SurpriseLayer> m_superlayer;
    std::vector<SurpriseLayerPtr> m_sublayers;
    QPointer<UIView> m_host; // the overlay that draws a root layer
    friend class SurpriseLayerHostView;
};

// Groups layer changes: the screen is updated once, when the outermost transaction ends.
class SurpriseTransaction {
public:
    SurpriseTransaction();
    ~SurpriseTransaction();
    SurpriseTransaction(const SurpriseTransaction&) = delete;
    SurpriseTransaction& operator=(const SurpriseTransaction&) = delete;
    static bool isOpen();
    static void markChanged(UIView* host);
};
