#include "UIImage.h"
#include "UIDevicePixels.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>
#include <QtMath>

#include <cmath>
#include <type_traits>

namespace {
QStringList& folders()
{
    static QStringList list;
    return list;
}
} // namespace

namespace {
// The pictures found by name, by name, size and screen scale: a list asks for the same few pictures in every row
// it fills, and each look-up would search the folders and render a drawing again. Emptied when a folder joins.
QHash<QString, UIImage>& namedImages()
{
    static QHash<QString, UIImage> cache;
    return cache;
}
} // namespace

void UIImage::addResourceFolder(const QString& folder)
{
    if (!folders().contains(folder)) {
        folders().append(folder);
        namedImages().clear();
    }
}

QStringList UIImage::resourceFolders() { return folders(); }

namespace {
// Pixels per point of the screen the pictures are shown on.
qreal deviceScale()
{
    const qreal s = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? qGuiApp->devicePixelRatio() : 1.0;
    return s > 0 ? s : 1.0;
}

// One parsed drawing per file, shared by every picture made from it.
std::shared_ptr<QSvgRenderer> svgRenderer(const QString& path)
{
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto it = cache.find(path);
    if (it != cache.end())
        return *it;
    auto renderer = std::make_shared<QSvgRenderer>(path);
    if (!renderer->isValid())
        renderer.reset();
    cache.insert(path, renderer);
    return renderer;
}

// RECT's size in device pixels under PAINTER where RECT covers whole device pixels without a turn or skew; there a
// picture rendered once at that size equals the picture drawn in place, pixel for pixel. Empty elsewhere.
QSize wholePixelSize(QPainter* painter, const CGRect& rect)
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || !qFuzzyCompare(device.m11(), device.m22()))
        return {};
    const QRectF px = device.mapRect(QRectF(rect));
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(px.x()) || !whole(px.y()) || !whole(px.width()) || !whole(px.height()))
        return {};
    const QSize size(qRound(px.width()), qRound(px.height()));
    if (size.width() > 4096 || size.height() > 4096)
        return {};
    return size;
}

// Whether PIXELS of RATIO drawn at TOP_LEFT land one on one on whole pixels of PAINTER's device.
bool onDevicePixels(QPainter* painter, const QPointF& topLeft, qreal ratio)
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || !qFuzzyCompare(device.m11(), device.m22()) ||
        !qFuzzyCompare(device.m11(), ratio))
        return false;
    const QPointF at = device.map(topLeft);
    return std::abs(at.x() - std::round(at.x())) < 1e-6 && std::abs(at.y() - std::round(at.y())) < 1e-6;
}

template <class Pixels>
void drawOnDevicePixels(QPainter* painter, const QPointF& topLeft, const Pixels& pixels)
{
    if (!painter->testRenderHint(QPainter::SmoothPixmapTransform) || !onDevicePixels(painter, topLeft, pixels.devicePixelRatio())) {
        if constexpr (std::is_same_v<Pixels, QImage>)
            painter->drawImage(topLeft, pixels);
        else
            painter->drawPixmap(topLeft, pixels);
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if constexpr (std::is_same_v<Pixels, QImage>)
        painter->drawImage(topLeft, pixels);
    else
        painter->drawPixmap(topLeft, pixels);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Draws SVG into RECT from its rendering at RECT's size in device pixels, made once per drawing, size and place
// within a pixel; false where the painter turns or skews, or RECT's size is not whole pixels: the vectors draw
// there. A rectangle that starts inside a pixel (an icon beside a title of fractional width) is rendered as far
// into its first pixel, cut to RECT as the vectors are, and laid on the pixels from there: the same pixels.
bool drawRendered(QSvgRenderer& svg, QPainter* painter, const CGRect& rect)
{
    const QTransform device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 || !qFuzzyCompare(device.m11(), device.m22()))
        return false;
    const QRectF px = device.mapRect(QRectF(rect));
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (!whole(px.width()) || !whole(px.height()) || px.width() < 1 || px.height() < 1 || px.width() > 4096 || px.height() > 4096)
        return false;
    // The first pixel and the place within it, in 1/1024 of a pixel (0 on whole pixels).
    const qint64 x = qRound64(px.x() * 1024), y = qRound64(px.y() * 1024);
    const QPointF first(qreal(x >> 10), qreal(y >> 10));
    const int fx = int(x & 1023), fy = int(y & 1023);
    const int w = qRound(px.width()), h = qRound(px.height());
    // By drawing (each parsed once and kept for good), size and place.
    // A drawing shown at ever new sizes (an animation) keeps only its last few.
    static QHash<const QSvgRenderer*, QHash<quint64, QPixmap>> renderings;
    QHash<quint64, QPixmap>& bySize = renderings[&svg];
    const quint64 key = (quint64(w) << 44) | (quint64(h) << 24) | (quint64(fx) << 12) | quint64(fy);
    if (bySize.size() >= 32 && !bySize.contains(key))
        bySize.clear();
    QPixmap& rendered = bySize[key];
    if (rendered.isNull()) {
        rendered = QPixmap(QSize(w + (fx > 0 ? 1 : 0), h + (fy > 0 ? 1 : 0)));
        rendered.fill(Qt::transparent);
        QPainter p(&rendered);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(fx / 1024.0, fy / 1024.0);
        if (fx > 0 || fy > 0)
            p.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
        svg.render(&p, QRectF(0, 0, w, h));
        p.end();
        rendered.setDevicePixelRatio(device.m11());
    }
    drawOnDevicePixels(painter, device.inverted().map(first), rendered);
    return true;
}

// Whether every pixel of IMAGE is opaque.
bool allOpaque(const QImage& image)
{
    const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                            ? image
                            : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

// Draws the bitmap PIXMAP scaled into RECT from its scaling to RECT's size in device pixels, kept in the shared
// pixmap cache by picture, size and smoothing: a list draws each photo of its visible cells at every step of a
// scroll, and scaling a photo costs more than the rest of its cell. The scaling is made as the painter would draw
// it (the same filter into the same pixels), so the kept copy shows the same pixels. False where the picture is
// drawn at its own size, or where the painter turns, skews or places RECT across pixels: drawn in place there.
bool drawScaled(const QPixmap& pixmap, QPainter* painter, const CGRect& rect)
{
    const QSize size = wholePixelSize(painter, rect);
    if (size.isEmpty() || size == pixmap.size())
        return false;
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    const QString key = QStringLiteral("UIImage:%1:%2x%3:%4").arg(pixmap.cacheKey()).arg(size.width()).arg(size.height()).arg(int(smooth));
    QPixmap scaled;
    if (!QPixmapCache::find(key, &scaled)) {
        scaled = QPixmap(size);
        scaled.fill(Qt::transparent);
        QPainter p(&scaled);
        p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(size)), pixmap, QRectF(pixmap.rect()));
        p.end();
        // A scaling with no see-through pixel (a photo) is kept opaque: the painter copies it then instead of
        // blending it, and an opaque pixel laid over anything shows itself alone either way.
        const QImage pixels = scaled.toImage();
        if (pixels.hasAlphaChannel() && allOpaque(pixels))
            scaled = QPixmap::fromImage(pixels.convertToFormat(QImage::Format_RGB32));
        // Its ratio set before it is shared: setting another one on a shared copy copies the pixels.
        scaled.setDevicePixelRatio(painter->deviceTransform().m11());
        QPixmapCache::insert(key, scaled);
    }
    scaled.setDevicePixelRatio(painter->deviceTransform().m11());
    drawOnDevicePixels(painter, QPointF(rect.topLeft()), scaled);
    return true;
}
} // namespace

// An SVG picture's pixels at its size in device pixels, rendered on the first pixmap() and shared by the copies.
struct UIImage::Rendering {
    QSize pixels;
    QPixmap pixmap;
};

UIImage UIImage::fromSvg(const QString& path, const CGSize& asked)
{
    std::shared_ptr<QSvgRenderer> svg = svgRenderer(path);
    if (!svg)
        return {};
    const CGSize size = asked.isEmpty() ? CGSize(svg->defaultSize()) : asked;
    if (size.isEmpty())
        return {};
    UIImage image;
    image.m_scale = deviceScale();
    image.m_svg = std::move(svg);
    image.m_rendering = std::make_shared<Rendering>();
    image.m_rendering->pixels = QSize(qCeil(size.width() * image.m_scale), qCeil(size.height() * image.m_scale));
    return image;
}

bool UIImage::isOpaque() const
{
    if (m_svg || m_pixmap.isNull())
        return false;
    if (!m_pixmap.hasAlphaChannel())
        return true;
    // Looked at once a bitmap (its pixels change, its key changes): a list asks for each photo at every paint.
    static QHash<qint64, bool> seen;
    const auto it = seen.constFind(m_pixmap.cacheKey());
    if (it != seen.cend())
        return *it;
    if (seen.size() > 4096)
        seen.clear();
    const bool opaque = allOpaque(m_pixmap.toImage());
    seen.insert(m_pixmap.cacheKey(), opaque);
    return opaque;
}

const QPixmap& UIImage::pixmap() const
{
    if (!m_rendering)
        return m_pixmap;
    QPixmap& pixmap = m_rendering->pixmap;
    if (pixmap.isNull()) {
        pixmap = QPixmap(m_rendering->pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        m_svg->render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    }
    return pixmap;
}

UIImage UIImage::imageNamed(const QString& name) { return imageNamed(name, CGSizeZero); }

UIImage UIImage::imageNamed(const QString& name, const CGSize& size)
{
    if (name.isEmpty())
        return {};
    const QString key = QStringLiteral("%1|%2x%3@%4").arg(name).arg(size.width()).arg(size.height()).arg(deviceScale());
    if (auto it = namedImages().constFind(key); it != namedImages().cend())
        return *it;
    const UIImage found = [&]() -> UIImage {
        for (const QString& dir : folders()) {
            const struct {
                QString suffix;
                qreal scale;
            } tries[] = {{"", 1}, {".svg", 0}, {"@2x.png", 2}, {".png", 1}, {"@3x.png", 3}, {".jpg", 1}};
            for (const auto& t : tries) {
                const QString path = dir + "/" + name + t.suffix;
                if (!QFileInfo(path).isFile())
                    continue;
                if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
                    UIImage image = fromSvg(path, size);
                    if (!image.isNull())
                        return image;
                    continue;
                }
                QPixmap p(path);
                if (p.isNull())
                    continue;
                if (!size.isEmpty()) {
                    const qreal scale = deviceScale();
                    p = p.scaled(QSize(qCeil(size.width() * scale), qCeil(size.height() * scale)), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
                    return UIImage(p, scale);
                }
                return UIImage(p, t.scale);
            }
        }
        UIImage missing;
        missing.m_missingName = name;
        return missing;
    }();
    if (!found.isNull())
        namedImages().insert(key, found);
    return found;
}

UIImage UIImage::imageWithContentsOfFile(const QString& path)
{
    QPixmap p(path);
    return p.isNull() ? UIImage() : UIImage(p);
}

UIImage UIImage::imageWithData(const QByteArray& data)
{
    // Bytes from outside (web pictures, the picture code) are decoded as raster pictures only: a drawing format
    // (SVG, whose reader the application's own pictures bring in) would let a sender make the renderer parse
    // XML and reach for referenced files.
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty() || format.startsWith("svg"))
        return {};
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    return UIImage(QPixmap::fromImage(image));
}

CGSize UIImage::size() const
{
    const QSize pixels = m_rendering ? m_rendering->pixels : m_pixmap.size();
    if (isNull() || pixels.isEmpty())
        return CGSizeZero;
    return CGSize(pixels.width() / m_scale, pixels.height() / m_scale);
}

UIImage UIImage::resizableImageWithCapInsets(const UIEdgeInsets& caps) const
{
    UIImage copy(*this);
    copy.m_caps = caps;
    copy.m_resizable = true;
    return copy;
}

// UIKit's stretchable picture: the left and top caps stay, the one column and row after them stretch.
UIImage UIImage::stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const
{
    const CGSize s = size();
    UIEdgeInsets caps;
    caps.left = leftCapWidth;
    caps.top = topCapHeight;
    caps.right = leftCapWidth > 0 ? qMax<CGFloat>(0, std::floor(s.width()) - leftCapWidth - 1) : 0;
    caps.bottom = topCapHeight > 0 ? qMax<CGFloat>(0, std::floor(s.height()) - topCapHeight - 1) : 0;
    return resizableImageWithCapInsets(caps);
}

void UIImage::drawInRect(QPainter* painter, const CGRect& rect) const
{
    if (isNull() || rect.isEmpty())
        return;
    if (!m_resizable) {
        if (m_svg) {
            if (drawRendered(*m_svg, painter, rect))
                return;
            // Drawn from the vectors: crisp at the painter's scale, whatever size the rectangle asks.
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setClipRect(rect, Qt::IntersectClip); // a drawing may reach past its view box
            m_svg->render(painter, rect);
            painter->restore();
            return;
        }
        if (!drawScaled(m_pixmap, painter, rect))
            painter->drawPixmap(rect, m_pixmap, QRectF(m_pixmap.rect()));
        return;
    }
    // Nine parts: source in pixels, target in points. A drawing is rendered again at the painter's scale.
    QPixmap pixmap;
    qreal s = m_scale;
    const qreal target = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    if (!m_svg || qFuzzyCompare(target, s)) {
        pixmap = this->pixmap();
    } else {
        const CGSize points = size();
        pixmap = QPixmap(QSize(qCeil(points.width() * target), qCeil(points.height() * target)));
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        m_svg->render(&p, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
        s = target;
    }
    const qreal pw = pixmap.width(), ph = pixmap.height();
    const qreal sl = m_caps.left * s, st = m_caps.top * s, sr = m_caps.right * s, sb = m_caps.bottom * s;
    const qreal tl = m_caps.left, tt = m_caps.top, tr = m_caps.right, tb = m_caps.bottom;
    const qreal sx[4] = {0, sl, pw - sr, pw};
    const qreal sy[4] = {0, st, ph - sb, ph};
    qreal tx[4] = {rect.left(), rect.left() + tl, rect.right() - tr, rect.right()};
    qreal ty[4] = {rect.top(), rect.top() + tt, rect.bottom() - tb, rect.bottom()};
    // The parts meet on whole device pixels. Where a boundary falls inside a pixel (a button 157.5 points wide
    // at one pixel a point), both parts cover that pixel in part, their smoothed edges add up to less than
    // the whole, and the background shows through as a thin light line.
    const QTransform device = painter->deviceTransform();
    if (device.type() <= QTransform::TxScale && device.m11() > 0 && device.m22() > 0) {
        for (qreal& x : tx)
            x = (std::round(x * device.m11() + device.dx()) - device.dx()) / device.m11();
        for (qreal& y : ty)
            y = (std::round(y * device.m22() + device.dy()) - device.dy()) / device.m22();
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QRectF src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            const QRectF dst(tx[i], ty[j], tx[i + 1] - tx[i], ty[j + 1] - ty[j]);
            if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
                painter->drawPixmap(dst, pixmap, src);
        }
    }
}

void UIDrawOnDevicePixels(QPainter* painter, const QPointF& topLeft, const QPixmap& pixels) { drawOnDevicePixels(painter, topLeft, pixels); }

void UIDrawOnDevicePixels(QPainter* painter, const QPointF& topLeft, const QImage& pixels) { drawOnDevicePixels(painter, topLeft, pixels); }

QByteArray UIImageJPEGRepresentation(const UIImage& image, qreal quality)
{
    QByteArray out;
    if (image.isNull())
        return out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.pixmap().save(&buf, "JPEG", qBound(0, qRound(quality * 100), 100));
    return out;
}

QByteArray UIImagePNGRepresentation(const UIImage& image)
{
    QByteArray out;
    if (image.isNull())
        return out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    image.pixmap().save(&buf, "PNG");
    return out;
}
