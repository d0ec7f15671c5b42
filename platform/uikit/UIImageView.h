#pragma once
// UIImageView: a view that draws one picture (and its highlighted variant) as its content mode places it.
#include "UIImage.h"
#include "UIView.h"

#include <functional>

class QPainter;

class UIImageView : public UIView {
    Q_OBJECT
public:
    explicit UIImageView(const CGRect& frame = CGRectZero);
    // initWithImage: the frame takes the image's size.
    explicit UIImageView(const UIImage& image);
    UIImage image() const { return m_image; }
    virtual void setImage(const UIImage& image);
    UIImage highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const UIImage& image) { m_highlightedImage = image; update(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; update(); }
    // The drawing turned about the view's centre by this angle (radians; see UIRotationAnimation).
    double rotation() const { return m_rotation; }
    void setRotation(double radians);
    CGSize sizeThatFits(const CGSize& size) const override { return m_image.isNull() ? size : m_image.size(); }
    void drawRect(const CGRect& rect) override;
    // An opaque picture laid over the whole view (scaled to fill it, or to fill it and cut) covers it, to the
    // last whole point.
    QRect opaqueArea() const override;
    // What the application adds to the layout of every image view (a category's layoutSubviews): run after the
    // base layout.
    static void setLayoutExtension(std::function<void(UIImageView*)> extension);
    void layoutSubviews() override;

private:
    UIImage m_image;
    UIImage m_highlightedImage;
    bool m_highlighted = false;
    double m_rotation = 0;
};

// Draws IMAGE into BOUNDS as CONTENT_MODE places it.
void UIImageDrawWithContentMode(QPainter* painter, const UIImage& image, const CGRect& bounds, UIViewContentMode mode);
