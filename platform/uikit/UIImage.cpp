#include "UIImage.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPainter>

namespace {
QStringList& folders()
{
    static QStringList list;
    return list;
}
} // namespace

void UIImage::addResourceFolder(const QString& folder)
{
    if (!folders().contains(folder))
        folders().append(folder);
}

QStringList UIImage::resourceFolders() { return folders(); }

UIImage UIImage::imageNamed(const QString& name)
{
    if (name.isEmpty())
        return {};
    for (const QString& dir : folders()) {
        const struct {
            QString suffix;
            qreal scale;
        } tries[] = {{"", 1}, {"@2x.png", 2}, {".png", 1}, {"@3x.png", 3}, {".jpg", 1}};
        for (const auto& t : tries) {
            const QString path = dir + "/" + name + t.suffix;
            if (QFileInfo(path).isFile()) {
                QPixmap p(path);
                if (!p.isNull())
                    return UIImage(p, t.scale);
            }
        }
    }
    return {};
}

UIImage UIImage::imageWithContentsOfFile(const QString& path)
{
    QPixmap p(path);
    return p.isNull() ? UIImage() : UIImage(p);
}

UIImage UIImage::imageWithData(const QByteArray& data)
{
    QPixmap p;
    if (!p.loadFromData(data))
        return {};
    return UIImage(p);
}

CGSize UIImage::size() const
{
    if (m_pixmap.isNull())
        return CGSizeZero;
    return CGSize(m_pixmap.width() / m_scale, m_pixmap.height() / m_scale);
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
    if (m_pixmap.isNull() || rect.isEmpty())
        return;
    if (!m_resizable) {
        painter->drawPixmap(rect, m_pixmap, QRectF(m_pixmap.rect()));
        return;
    }
    // Nine parts: source in pixels, target in points.
    const qreal s = m_scale;
    const qreal pw = m_pixmap.width(), ph = m_pixmap.height();
    const qreal sl = m_caps.left * s, st = m_caps.top * s, sr = m_caps.right * s, sb = m_caps.bottom * s;
    const qreal tl = m_caps.left, tt = m_caps.top, tr = m_caps.right, tb = m_caps.bottom;
    const qreal sx[4] = {0, sl, pw - sr, pw};
    const qreal sy[4] = {0, st, ph - sb, ph};
    const qreal tx[4] = {rect.left(), rect.left() + tl, rect.right() - tr, rect.right()};
    const qreal ty[4] = {rect.top(), rect.top() + tt, rect.bottom() - tb, rect.bottom()};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QRectF src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            const QRectF dst(tx[i], ty[j], tx[i + 1] - tx[i], ty[j + 1] - ty[j]);
            if (src.width() > 0 && src.height() > 0 && dst.width() > 0 && dst.height() > 0)
                painter->drawPixmap(dst, m_pixmap, src);
        }
    }
}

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
