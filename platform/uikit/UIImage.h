#pragma once
// UIImage: a picture in points with optional stretch caps (nine-part drawing), loaded by name from the
// application's resource folders.
#include "UIGeometry.h"

#include <QByteArray>
#include <QPixmap>
#include <QStringList>

class QPainter;

class UIImage {
public:
    UIImage() = default;
    explicit UIImage(const QPixmap& pixmap, qreal scale = 1) : m_pixmap(pixmap), m_scale(scale) {}

    // Looks for NAME, NAME.png, NAME@2x.png, NAME.jpg in the resource folders; a null image when absent.
    static UIImage imageNamed(const QString& name);
    static UIImage imageWithContentsOfFile(const QString& path);
    static UIImage imageWithData(const QByteArray& data);
    static void addResourceFolder(const QString& folder);
    static QStringList resourceFolders();

    bool isNull() const { return m_pixmap.isNull(); }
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
    QPixmap m_pixmap;
    qreal m_scale = 1;
    UIEdgeInsets m_caps;
    bool m_resizable = false;
};

// JPEG at a quality from 0 to 1, and PNG.
QByteArray UIImageJPEGRepresentation(const UIImage& image, qreal quality);
QByteArray UIImagePNGRepresentation(const UIImage& image);
