#pragma once
// UIImage: a picture in points with optional stretch caps (nine-part drawing), loaded by name from the
// application's resource folders. A picture drawn as SVG keeps its drawing: its pixels are rendered at the device
// scale, and it is drawn again from the vectors at whatever size and scale it is painted.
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

    bool isNull() const { return m_pixmap.isNull(); }
    // The name imageNamed was asked for and found in no resource folder (empty for every other image).
    QString missingName() const { return m_missingName; }
    bool isVector() const { return m_svg != nullptr; }
    CGSize size() const;
    qreal scale() const { return m_scale; }
    const QPixmap& pixmap() const { return m_pixmap; }

    UIImage resizableImageWithCapInsets(const UIEdgeInsets& caps) const;
    UIImage stretchableImageWithLeftCapWidth(NSInteger leftCapWidth, NSInteger topCapHeight) const;
    NSInteger leftCapWidth() const { return qRound(m_caps.left); }
    NSInteger topCapHeight() const { return qRound(m_caps.top); }
    UIEdgeInsets capInsets() const { return m_caps; }
    bool isResizable() const { return m_resizable; }

    // Draws into RECT (points): stretched around the caps when resizable, else scaled to the rectangle.
    void drawInRect(QPainter* painter, const CGRect& rect) const;

    bool operator==(const UIImage& o) const { return m_pixmap.cacheKey() == o.m_pixmap.cacheKey() && m_caps == o.m_caps; }

private:
    static UIImage fromSvg(const QString& path, const CGSize& size);
    QPixmap m_pixmap;
    std::shared_ptr<QSvgRenderer> m_svg; // the drawing an SVG picture is rendered from
    qreal m_scale = 1;
    UIEdgeInsets m_caps;
    bool m_resizable = false;
    QString m_missingName;
};

// JPEG at a quality from 0 to 1, and PNG.
QByteArray UIImageJPEGRepresentation(const UIImage& image, qreal quality);
QByteArray UIImagePNGRepresentation(const UIImage& image);
