#pragma once
// UIImage: a picture in points with optional stretch caps (nine-part drawing), loaded by name from the
// application's resource folders. A picture drawn as SVG keeps its drawing: it is drawn from the vectors at whatever
// size and scale it is painted, and its pixels at its own size and the device scale are rendered only when first
// asked for (pixmap()), so a picture that is never shown, or only drawn at another size, costs no rendering.
#include "UIGeometry.h"

#include <QByteArray>
#include <QPixmap>
#include <QStringList>

#include <memory>

class QPainter;
class QSvgRenderer;

class UIImage {
public:
    UIImage() = default;
    explicit UIImage(const QPixmap& pixmap, qreal scale = 1) : m_pixmap(pixmap), m_scale(scale) {}

    // Looks for NAME, NAME.svg, NAME@2x.png, NAME.png, NAME@3x.png, NAME.jpg in the resource folders; a null image
    // when absent. An SVG picture has the size its drawing declares (points), rendered at the screen's scale.
    static UIImage imageNamed(const QString& name);
    // The same picture at SIZE points (an SVG drawing is rendered at that size; a bitmap is scaled).
    static UIImage imageNamed(const QString& name, const CGSize& size);
    static UIImage imageWithContentsOfFile(const QString& path);
    // Raster pictures only (PNG, JPEG, GIF, ...): drawings (SVG) from outside are refused, as null images.
    static UIImage imageWithData(const QByteArray& data);
    static void addResourceFolder(const QString& folder);
    static QStringList resourceFolders();

    bool isNull() const { return m_svg ? !m_rendering : m_pixmap.isNull(); }
    // The name imageNamed was asked for and found in no resource folder (empty for every other image).
    QString missingName() const { return m_missingName; }
    bool isVector() const { return m_svg != nullptr; }
    CGSize size() const;
    qreal scale() const { return m_scale; }
    // The pixels (an SVG picture's rendered on the first call, then kept by every copy of the picture).
    const QPixmap& pixmap() const;

    UIImage resizableImageWithCapInsets(const UIEdgeInsets& caps) const;
    UIImage stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const;
    NSInteger leftCapWidth() const { return qRound(m_caps.left); }
    NSInteger topCapHeight() const { return qRound(m_caps.top); }
    UIEdgeInsets capInsets() const { return m_caps; }
    bool isResizable() const { return m_resizable; }

    // Whether the picture is a bitmap with no see-through pixel (a photo), which hides all it is drawn over.
    bool isOpaque() const;

    // Draws into RECT (points): stretched around the caps when resizable, else scaled to the rectangle.
    void drawInRect(QPainter* painter, const CGRect& rect) const;

    bool operator==(const UIImage& o) const
    {
        return m_pixmap.cacheKey() == o.m_pixmap.cacheKey() && m_rendering == o.m_rendering && m_caps == o.m_caps;
    }

private:
    struct Rendering;
    static UIImage fromSvg(const QString& path, const CGSize& size);
    QPixmap m_pixmap; // a bitmap's pixels
    std::shared_ptr<QSvgRenderer> m_svg; // the drawing an SVG picture is rendered from
    std::shared_ptr<Rendering> m_rendering; // an SVG picture's pixel size and, once asked for, its pixels
    qreal m_scale = 1;
    UIEdgeInsets m_caps;
    bool m_resizable = false;
    QString m_missingName;
};

// JPEG at a quality from 0 to 1, and PNG.
QByteArray UIImageJPEGRepresentation(const UIImage& image, qreal quality);
QByteArray UIImagePNGRepresentation(const UIImage& image);
