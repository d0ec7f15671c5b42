#include "UIImage+ImageEffects.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One box pass of RADIUS pixels along rows (STEP 1) or columns (STEP the row length) of premultiplied ARGB
// pixels; edges repeat their outermost pixel. A running sum keeps each pass linear in the picture's size.
void boxPass(QImage& img, int radius, bool alongRows)
{
    const int w = img.width();
    const int h = img.height();
    const int lines = alongRows ? h : w;
    const int length = alongRows ? w : h;
    const int window = 2 * radius + 1;
    std::vector<QRgb> line(static_cast<size_t>(length));
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> QRgb& {
            return alongRows ? reinterpret_cast<QRgb*>(img.scanLine(l))[i] : reinterpret_cast<QRgb*>(img.scanLine(i))[l];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        auto px = [&](int i) { return line[size_t(std::clamp(i, 0, length - 1))]; };
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -radius; i <= radius; ++i) {
            const QRgb p = px(i);
            sa += qAlpha(p), sr += qRed(p), sg += qGreen(p), sb += qBlue(p);
        }
        for (int i = 0; i < length; ++i) {
            at(i) = qRgba(sr / window, sg / window, sb / window, sa / window);
            const QRgb in = px(i + radius + 1);
            const QRgb out = px(i - radius);
            sa += qAlpha(in) - qAlpha(out), sr += qRed(in) - qRed(out);
            sg += qGreen(in) - qGreen(out), sb += qBlue(in) - qBlue(out);
        }
    }
}

} // namespace

UIImage UIImageApplyBlur(const UIImage& image, CGFloat radius, const UIColor& tint)
{
    if (image.isNull())
        return image;
    QImage img = image.pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    qreal scale = image.scale();
    const qreal sigma = radius * scale; // pixels
    if (sigma > 0) {
        // Shrink so that the box passes run with a radius of about 2 pixels: three passes of a box of width 2r+1
        // have a standard deviation of sqrt(r(r+1)) = about 2.45 pixels of the small picture.
        const int shrink = std::max(1, int(std::floor(sigma / 2.45)));
        if (shrink > 1) {
            const QSize small(std::max(1, qRound(qreal(img.width()) / shrink)), std::max(1, qRound(qreal(img.height()) / shrink)));
            img = img.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            scale = scale * small.width() / image.pixmap().width();
        }
        // r(r+1) = sigma^2 for the small picture.
        const qreal small = sigma / shrink;
        const int r = std::max(1, int(std::lround(std::sqrt(small * small + 0.25) - 0.5)));
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(img, r, true);
            boxPass(img, r, false);
        }
    }
    if (!tint.isClear()) {
        QPainter p(&img);
        p.fillRect(img.rect(), tint);
    }
    return UIImage(QPixmap::fromImage(img), scale);
}
