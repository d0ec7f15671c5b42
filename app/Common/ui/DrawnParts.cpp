/*
 * Draws texts, pictures and buttons through kept pixmaps, so that an unchanged repaint is a copy.
 * A setter on a part reaches DrawnCanvas::partChanged(), which marks the canvas stale and asks for
 * a paint. The next drawRect() then has each visible part draw itself into one pixmap, in which
 * pictures reuse their own rendering. DrawnButton works apart from the canvas and compares a
 * record of its look at each paint. These pixmaps are used only where the target lies on whole
 * device pixels; elsewhere the drawing is done directly.
 */
#include "Common/ui/DrawnParts.h"

#include "uikit/UIDevicePixels.h"
#include "uikit/UIWebImage.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <algorithm>
#include <deque>

#include <cmath>

namespace {
// Whether RECT lies on whole device pixels under DEVICE, without a turn or skew: there a rendering made once at
// that size in device pixels equals drawing in place, pixel for pixel.
bool onWholePixels(const QTransform& device, const QRectF& rect)
{
    // Turns, skews, mirrored axes and unequal scales are refused, since one scale factor could not
    // describe them to the callers.
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || !qFuzzyCompare(device.m11(), device.m22()))
        return false;
    const QRectF px = device.mapRect(rect);
    // The tolerance absorbs rounding in the transform. At scale 2 an x of 10.5 lands on pixel 21
    // and passes; at scale 1 it stays at 10.5 and fails.
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    return whole(px.x()) && whole(px.y()) && whole(px.width()) && whole(px.height());
}
} // namespace

void DrawnPart::setFrame(const CGRect& frame)
{
    // Setting the same frame again, as a repeated layout does, must not make the canvas stale.
    if (frame == m_frame)
        return;
    m_frame = frame;
    changed();
}

void DrawnPart::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    m_hidden = hidden;
    changed();
}

void DrawnPart::changed() const { m_canvas->partChanged(); }

// Only the origin is rounded: a frame at x 10.4 with width 20.5 shows at x 10, still 20.5 wide.
CGRect DrawnPart::shownFrame() const { return CGRect(qRound(m_frame.x()), qRound(m_frame.y()), m_frame.width(), m_frame.height()); }

void DrawnLabel::setText(const QString& text)
{
    m_block.setText(text);
    changed();
}

void DrawnLabel::setAttributedText(const NSAttributedString& text)
{
    m_block.setAttributedText(text);
    changed();
}

void DrawnLabel::setFont(const UIFont& font)
{
    m_block.setFont(font);
    changed();
}

void DrawnLabel::setTextColor(const UIColor& color)
{
    m_block.setTextColor(color);
    changed();
}

void DrawnLabel::setHighlightedTextColor(const UIColor& color)
{
    m_block.setHighlightedTextColor(color);
    changed();
}

void DrawnLabel::setHighlighted(bool highlighted)
{
    m_block.setHighlighted(highlighted);
    changed();
}

// The entry points at the label's own text block, so it has to be read while the label lives.
void DrawnLabel::describe(UISceneDrawn* out) const { out->texts.append({&m_block, shownFrame()}); }

void DrawnLabel::setTextAlignment(NSTextAlignment alignment)
{
    m_block.setTextAlignment(alignment);
    changed();
}

void DrawnLabel::setLineBreakMode(NSLineBreakMode mode)
{
    m_block.setLineBreakMode(mode);
    changed();
}

void DrawnLabel::sizeToFit()
{
    const CGSize s = sizeThatFits(CGSize(0, 0));
    setFrame(CGRect(frame().x(), frame().y(), s.width(), s.height()));
}

void DrawnLabel::draw(QPainter* painter) const
{
    // Cut to the frame on whole points, as a label's widget cuts what it draws.
    const CGRect f = shownFrame();
    // The clip must end with this label, or it would also cut the parts drawn after it.
    painter->save();
    painter->setClipRect(QRectF(f.x(), f.y(), qRound(f.width()), qRound(f.height())), Qt::IntersectClip);
    m_block.drawInBounds(painter, f);
    painter->restore();
}

// The load's callback captures this picture, so it must not be left pending when the picture goes.
DrawnPicture::~DrawnPicture() { cancelLoad(); }

// Dropping the pixmap makes draw() render anew. With changed() alone the canvas would be redrawn
// from the old rendering.
void DrawnPicture::forget()
{
    m_rendered = QPixmap();
    changed();
}

void DrawnPicture::setImage(const UIImage& image)
{
    // describe() reports the missing name, so a change in that name alone also counts as a new
    // image.
    if (image == m_image && image.isNull() == m_image.isNull() && image.missingName() == m_image.missingName())
        return;
    m_image = image;
    forget();
}

void DrawnPicture::setContentMode(UIViewContentMode mode)
{
    m_contentMode = mode;
    forget();
}

void DrawnPicture::setBackgroundColor(const UIColor& color)
{
    m_background = color;
    forget();
}

void DrawnPicture::setCornerRadius(CGFloat radius)
{
    m_radius = radius;
    forget();
}

void DrawnPicture::setBorder(CGFloat width, const UIColor& color)
{
    m_borderWidth = width;
    m_borderColor = color;
    forget();
}

void DrawnPicture::cancelLoad()
{
    // An id of 0 means that no load is pending.
    if (m_load != 0)
        UIWebImageManager::sharedManager()->cancel(m_load);
    m_load = 0;
}

void DrawnPicture::loadURL(const QUrl& url, const UIImage& placeholder)
{
    // The order matters. The old load is cancelled first so that its answer cannot replace the new
    // content, and the placeholder is set before the request because a cached picture answers
    // inside that call and would otherwise be covered by it.
    cancelLoad();
    setImage(placeholder);
    // A picture in the memory cache answers inside the call (and the id is 0); a later answer clears the id.
    m_load = UIWebImageManager::sharedManager()->loadImageWithURL(url, UIWebImageOptionsNone, {},
                                                                  [this](const UIImage& image, const QString&, UIImageCacheType) {
                                                                      m_load = 0;
                                                                      // A load that brings no image leaves the placeholder
                                                                      // showing.
                                                                      if (!image.isNull())
                                                                          setImage(image);
                                                                  });
}

void DrawnPicture::paint(QPainter* p, const CGRect& b) const
{
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    if (m_radius > 0)
        shape.addRoundedRect(b, m_radius, m_radius);
    else
        shape.addRect(b);
    if (!m_background.isClear())
        p->fillPath(shape, m_background);
    if (!m_image.isNull()) {
        if (m_radius > 0) {
            // The picture on a layer of its own, cut to the rounded shape with an antialiased edge.
            const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
            // Rounding up keeps room for a partly covered last pixel: a width of 33.3 at ratio 2
            // needs 66.6 and gets 67.
            QImage content(QSize(qCeil(b.width() * dpr), qCeil(b.height() * dpr)), QImage::Format_ARGB32_Premultiplied);
            content.setDevicePixelRatio(dpr);
            content.fill(Qt::transparent);
            QPainter cp(&content);
            cp.setRenderHint(QPainter::Antialiasing);
            cp.setRenderHint(QPainter::SmoothPixmapTransform);
            const CGRect local(0, 0, b.width(), b.height());
            UIImageDrawWithContentMode(&cp, m_image, local, m_contentMode);
            QPainterPath outside, inside;
            outside.addRect(QRectF(-1, -1, b.width() + 2, b.height() + 2));
            inside.addRoundedRect(local, m_radius, m_radius);
            // This mode erases by coverage, so the corner pixels fade out smoothly, where a clip
            // path would leave hard steps. It has to follow the drawing of the picture, since it
            // removes what is already there.
            cp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
            cp.fillPath(outside.subtracted(inside), Qt::black);
            cp.end();
            UIDrawOnDevicePixels(p, b.topLeft(), content);
        } else {
            UIImageDrawWithContentMode(p, m_image, b, m_contentMode);
        }
    }
    if (m_borderWidth > 0) {
        const qreal w = m_borderWidth;
        p->setPen(QPen(m_borderColor, w));
        p->setBrush(Qt::NoBrush);
        // A pen strokes to both sides of its path, so the path moves in by half the width: a
        // border of 2 on a 40 point frame runs along 1 to 39 and covers 0 to 40.
        const QRectF inner = QRectF(b).adjusted(w / 2, w / 2, -w / 2, -w / 2);
        if (m_radius > 0)
            p->drawRoundedRect(inner, m_radius, m_radius);
        else
            p->drawRect(inner);
    }
}

void DrawnPicture::describe(UISceneDrawn* out) const
{
    if (!m_image.missingName().isEmpty())
        out->missingPictures.append(m_image.missingName());
}

void DrawnPicture::draw(QPainter* painter) const
{
    const CGRect f = shownFrame();
    if (f.isEmpty() || (m_image.isNull() && m_background.isClear() && m_borderWidth <= 0))
        return;
    // Rendered once where the frame lies on whole device pixels without a turn; drawn in place elsewhere.
    const QTransform device = painter->deviceTransform();
    if (!onWholePixels(device, f)) {
        // paint() changes hints, pen and brush, which must not carry over to the next part.
        painter->save();
        paint(painter, f);
        painter->restore();
        return;
    }
    const qreal scale = device.m11();
    // Setters of the look clear the pixmap through forget(), but setFrame() does not, so the size
    // is compared here. A mere move keeps the rendering.
    if (m_rendered.isNull() || m_renderedScale != scale || m_renderedSize != f.size()) {
        const QRectF px = device.mapRect(QRectF(f));
        QPixmap pixmap(QSize(qRound(px.width()), qRound(px.height())));
        // With the ratio set before painting, paint() works in points: a 40 point square at scale
        // 2 fills 80 by 80 pixels.
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        paint(&p, CGRect(0, 0, f.width(), f.height()));
        p.end();
        m_rendered = pixmap;
        m_renderedScale = scale;
        m_renderedSize = f.size();
    }
    UIDrawOnDevicePixels(painter, f.topLeft(), m_rendered);
}

bool DrawnButton::Look::operator==(const Look& o) const
{
    return title == o.title && state == o.state && color == o.color && image == o.image && background == o.background &&
           font == o.font && insets[0] == o.insets[0] && insets[1] == o.insets[1] && insets[2] == o.insets[2] && size == o.size &&
           scale == o.scale;
}

void DrawnButton::drawRect(const CGRect& rect)
{
    QPainter* painter = UIGraphicsGetCurrentContext();
    const CGRect b(0, 0, frame().width(), frame().height());
    // Without a usable painter or a whole-pixel position the button draws itself the ordinary way
    // and keeps nothing.
    if (!painter || b.isEmpty() || !onWholePixels(painter->deviceTransform(), b))
        return UIButton::drawRect(rect);
    const unsigned st = state();
    Look look;
    look.title = titleForState(st);
    look.state = st;
    look.color = titleColorForState(st).rgba();
    // The cache key stands for the pixmap's content, so pictures are compared without reading
    // their pixels.
    look.image = imageForState(st).pixmap().cacheKey();
    look.background = backgroundImageForState(st).pixmap().cacheKey();
    look.font = titleLabel()->font();
    look.insets[0] = contentEdgeInsets();
    look.insets[1] = titleEdgeInsets();
    look.insets[2] = imageEdgeInsets();
    look.size = b.size();
    look.scale = painter->deviceTransform().m11();
    if (m_drawn.isNull() || !(look == m_look)) {
        // The drawings of buttons at rest, shared by look (most recent first): a grid's reused cell showing a count
        // another button showed takes its drawing. A pressed look also hangs on how each button marks the press,
        // which the look leaves out, so it is not shared.
        static std::deque<std::pair<Look, QPixmap>> shared;
        constexpr size_t kShared = 32;
        const bool atRest = st == UIControlStateNormal;
        const auto found = atRest ? std::find_if(shared.begin(), shared.end(), [&](const auto& e) { return e.first == look; })
                                  : shared.end();
        if (found != shared.end()) {
            m_drawn = found->second;
        } else {
            // The base class draws into the current context, so a new one is opened around it;
            // begin and end must stay paired for the outer painter to become current again.
            UIGraphicsBeginImageContextWithOptions(b.size(), false, look.scale);
            UIGraphicsGetCurrentContext()->setRenderHint(QPainter::SmoothPixmapTransform);
            UIButton::drawRect(rect);
            m_drawn = UIGraphicsGetImageFromCurrentImageContext().pixmap();
            UIGraphicsEndImageContext();
            m_drawn.setDevicePixelRatio(look.scale);
            if (atRest) {
                // A hit does not move its entry, so the one dropped when a 33rd is added is the
                // one that was added longest ago.
                shared.emplace_front(look, m_drawn);
                if (shared.size() > kShared)
                    shared.pop_back();
            }
        }
        // Kept for pressed looks too, so that repaints during a press reuse this button's own
        // drawing.
        m_look = look;
    }
    UIDrawOnDevicePixels(painter, QPointF(0, 0), m_drawn);
}

namespace {
bool readDrawn(const QWidget* view, UISceneDrawn* out)
{
    auto* canvas = qobject_cast<const DrawnCanvas*>(view);
    if (!canvas)
        return false;
    canvas->describe(out);
    return true;
}
} // namespace

DrawnCanvas::DrawnCanvas(const CGRect& frame) : UIView(frame)
{
    // The static initialiser registers the reader once, when the first canvas is made.
    static const bool readable = (UISceneSetDrawnReader(&readDrawn), true);
    Q_UNUSED(readable);
}

void DrawnCanvas::describe(UISceneDrawn* out) const
{
    for (const auto& part : m_parts)
        if (!part->isHidden())
            part->describe(out);
}

DrawnCanvas::~DrawnCanvas() = default;

void DrawnCanvas::partChanged()
{
    // Several changes before the next paint cost a single rebuild, as the flag only says that one
    // is due.
    m_stale = true;
    update();
}

void DrawnCanvas::drawRect(const CGRect&)
{
    QPainter* painter = UIGraphicsGetCurrentContext();
    if (!painter)
        return;
    const QTransform device = painter->deviceTransform();
    const CGRect whole(0, 0, frame().width(), frame().height());
    // This path leaves the stale flag alone, so a change made meanwhile still rebuilds the pixmap
    // once the canvas is back on whole pixels.
    if (!onWholePixels(device, whole)) {
        for (const auto& part : m_parts)
            if (!part->isHidden())
                part->draw(painter);
        return;
    }
    const qreal scale = device.m11();
    if (m_stale || m_keptScale != scale) {
        // The shown parts' frames, widened to whole device pixels and cut to the canvas.
        QRectF around;
        // The margin of one point holds edges that reach past a frame: a part from 10 to 30 takes
        // 9 to 31, which is pixels 18 to 62 at scale 2 with the canvas at the device origin. With
        // all parts hidden the area stays empty and no pixmap is kept.
        for (const auto& part : m_parts)
            if (!part->isHidden())
                around |= QRectF(part->frame()).adjusted(-1, -1, 1, 1);
        around &= QRectF(whole);
        const QRect px = device.mapRect(around).toAlignedRect();
        // Mapping the aligned pixels back gives the exact place in canvas coordinates where the
        // pixmap is laid down later.
        m_keptRect = device.inverted().mapRect(QRectF(px));
        m_kept = QPixmap();
        if (!px.isEmpty()) {
            QPixmap kept(px.size());
            kept.setDevicePixelRatio(scale);
            kept.fill(Qt::transparent);
            QPainter p(&kept);
            // A new painter starts with default hints, so the target's are copied to give the
            // parts the same rendering as direct drawing.
            p.setRenderHints(painter->renderHints());
            // Parts draw in canvas coordinates, so the kept area's corner is moved to the pixmap's
            // origin. That shift is a whole number of pixels, which lets pictures still use their
            // own renderings.
            p.translate(-m_keptRect.topLeft());
            for (const auto& part : m_parts)
                if (!part->isHidden())
                    part->draw(&p);
            p.end();
            m_kept = kept;
        }
        m_keptScale = scale;
        m_stale = false;
    }
    if (!m_kept.isNull())
        UIDrawOnDevicePixels(painter, m_keptRect.topLeft(), m_kept);
}
