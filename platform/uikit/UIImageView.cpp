/*
 * Draws one picture, plain or highlighted, into a view's bounds. Setters store a value and call
 * update(); drawRect picks the picture, turns the painter if there is a rotation, and leaves
 * placing and clipping to UIImageDrawWithContentMode. opaqueArea repeats drawRect's choice of
 * picture, so the two must change together, or a view could claim to cover what it does not. A
 * single layout hook serves the whole class.
 */
#include "UIImageView.h"

#include <cmath>

#include <QPainter>
#include <QtMath>

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(const UIImage& image) : UIView(CGRect(CGPointZero, image.size())), m_image(image)
{
    setUserInteractionEnabled(false);
}

namespace {
std::function<void(UIImageView*)>& imageViewLayoutExtension()
{
    // Built on first use, so a hook can be set during another file's static initialisation.
    // Setting one replaces the last; an empty function turns it off.
    static std::function<void(UIImageView*)> extension;
    return extension;
}
} // namespace

void UIImageView::setLayoutExtension(std::function<void(UIImageView*)> extension)
{
    imageViewLayoutExtension() = std::move(extension);
}

void UIImageView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (imageViewLayoutExtension())
        imageViewLayoutExtension()(this);
}

void UIImageView::setImage(const UIImage& image)
{
    m_image = image;
    update();
}

void UIImageDrawWithContentMode(QPainter* p, const UIImage& image, const CGRect& b, UIViewContentMode mode)
{
    if (image.isNull() || b.isEmpty())
        return;
    const CGSize s = image.size();
    CGRect r = b;
    switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        if (s.width() <= 0 || s.height() <= 0)
            return;
        // A 200x100 picture in 100x100 bounds has ratios 0.5 and 1. Fit takes 0.5, giving 100x50
        // at y 25; fill takes 1, giving 200x100 at x -50, with the sides clipped.
        const CGFloat k = mode == UIViewContentModeScaleAspectFit ? qMin(b.width() / s.width(), b.height() / s.height())
                                                                  : qMax(b.width() / s.width(), b.height() / s.height());
        r = CGRect(b.x() + (b.width() - s.width() * k) / 2, b.y() + (b.height() - s.height() * k) / 2, s.width() * k,
                   s.height() * k);
        break;
    }
    case UIViewContentModeCenter: r = CGRect(b.center().x() - s.width() / 2, b.center().y() - s.height() / 2, s.width(), s.height()); break;
    case UIViewContentModeTop: r = CGRect(b.center().x() - s.width() / 2, b.y(), s.width(), s.height()); break;
    case UIViewContentModeBottom: r = CGRect(b.center().x() - s.width() / 2, b.bottom() - s.height(), s.width(), s.height()); break;
    case UIViewContentModeLeft: r = CGRect(b.x(), b.center().y() - s.height() / 2, s.width(), s.height()); break;
    case UIViewContentModeRight: r = CGRect(b.right() - s.width(), b.center().y() - s.height() / 2, s.width(), s.height()); break;
    // Modes not listed keep the whole bounds, which stretches the picture.
    default: break;
    }
    p->save();
    p->setClipRect(b);
    image.drawInRect(p, r);
    p->restore();
}

void UIImageView::setRotation(double radians)
{
    m_rotation = radians;
    update();
}

QRect UIImageView::opaqueArea() const
{
    const QRect own = UIView::opaqueArea();
    const UIImage& img = (m_highlighted && !m_highlightedImage.isNull()) ? m_highlightedImage : m_image;
    // A turned picture bares the corners and an aspect fit can leave bars, so neither counts as
    // covering the view.
    if (!own.isEmpty() || m_rotation != 0 || img.isResizable() ||
        (contentMode() != UIViewContentModeScaleToFill && contentMode() != UIViewContentModeScaleAspectFill) || !img.isOpaque())
        return own;
    return QRect(0, 0, int(std::floor(frame().width())), int(std::floor(frame().height())));
}

void UIImageView::drawRect(const CGRect&)
{
    const UIImage& img = (m_highlighted && !m_highlightedImage.isNull()) ? m_highlightedImage : m_image;
    QPainter* p = UIGraphicsGetCurrentContext();
    const CGRect b(0, 0, frame().width(), frame().height());
    if (m_rotation == 0 || !p) {
        UIImageDrawWithContentMode(p, img, b, contentMode());
        return;
    }
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    // Moving the origin to the centre and back makes the centre the fixed point; the clip set
    // later turns too.
    p->translate(b.center());
    p->rotate(qRadiansToDegrees(m_rotation));
    p->translate(-b.center());
    UIImageDrawWithContentMode(p, img, b, contentMode());
    p->restore();
}
