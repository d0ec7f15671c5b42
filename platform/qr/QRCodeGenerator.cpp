#include "QRCodeGenerator.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>


#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct CodeFree {
    void operator()(QRcode* c) const { QRcode_free(c); }
};
using CodePtr = std::unique_ptr<QRcode, CodeFree>;

CodePtr encode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return CodePtr(QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
}

// The module side: size / (width + 6), worked out in double and kept as a float.
float zoomOf(const QRcode* code, float size) { return float(double(size) / double(code->width + 6)); }

bool inFinderArea(int row, int col, int w)
{
    const bool top = row <= 6, left = col <= 6, right = col >= w - 8, bottom = row >= w - 8;
    return (top && left) || (top && right) || (bottom && left);
}

// Runs STEPS over a transparent SIZE x SIZE bitmap and answers it as a picture.
template <class Paint>
UIImage paintBitmap(float size, Paint paint)
{
    const int n = size > 0 ? int(static_cast<unsigned>(size)) : 0;
    if (n <= 0)
        return UIImage();
    QImage bitmap(n, n, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    {
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p);
    }
    return UIImage(QPixmap::fromImage(bitmap), 1);
}

// Square modules: each pixel gets the share of its area the dark squares cover. The squares tile the grid
// without overlapping, so this is the whole union filled once with exact edges, in one pass over the pixels.
// Along each axis a pixel [p, p + 1) overlaps the modules from first[p] on, with the lengths in cover[p];
// a module is at least one pixel wide at any size worth drawing, so two entries per pixel are enough
// (smaller modules are sampled by those two).
QImage squareModules(const QRcode* code, int pixels, double zoom, const QColor& fill)
{
    const int w = code->width;
    std::vector<int> first(size_t(pixels), -1);
    std::vector<std::array<double, 2>> cover(size_t(pixels), {0, 0});
    for (int p = 0; p < pixels; ++p) {
        const int m = int(std::floor(p / zoom)) - 3;
        for (int k = 0; k < 2; ++k) {
            const int module = m + k;
            if (module < 0 || module >= w)
                continue;
            const double lo = (module + 3) * zoom, hi = (module + 4) * zoom;
            const double length = std::min(p + 1.0, hi) - std::max(double(p), lo);
            if (length > 0) {
                if (first[size_t(p)] < 0)
                    first[size_t(p)] = m;
                cover[size_t(p)][size_t(k)] = length;
            }
        }
    }
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const unsigned char* bytes = code->data;
    auto dark = [&](int row, int col) { return row >= 0 && col >= 0 && row < w && col < w && (bytes[row * w + col] & 1); };
    for (int y = 0; y < pixels; ++y) {
        if (first[size_t(y)] < 0)
            continue;
        const int m = int(std::floor(y / zoom)) - 3;
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < pixels; ++x) {
            if (first[size_t(x)] < 0)
                continue;
            const int n = int(std::floor(x / zoom)) - 3;
            double covered = 0;
            for (int r = 0; r < 2; ++r)
                for (int c = 0; c < 2; ++c)
                    if (cover[size_t(y)][size_t(r)] > 0 && cover[size_t(x)][size_t(c)] > 0 && dark(m + r, n + c))
                        covered += cover[size_t(y)][size_t(r)] * cover[size_t(x)][size_t(c)];
            if (covered <= 0)
                continue;
            const int alpha = std::clamp(int(std::lround(covered * 255)), 0, 255);
            line[x] = qPremultiply(qRgba(fill.red(), fill.green(), fill.blue(), alpha));
        }
    }
    return out;
}

} // namespace

void QRCodeGenerator::drawQRCode(const QRcode* code, QPainter* context, float size, int pointType, int positionType,
                                 const UIColor& color)
{
    if (!code || code->width <= 0 || !context)
        return;
    if ((pointType != 0 && pointType != 1) || (positionType != 0 && positionType != 1))
        return;
    const int w = code->width;
    const qreal zoom = zoomOf(code, size);
    QColor fill = color.isValid() ? QColor(color) : QColor(Qt::black);
    fill.setAlpha(255);
    if (pointType == 0) {
        const int pixels = int(std::ceil(double(size)));
        if (pixels > 0)
            context->drawImage(QPointF(0, 0), squareModules(code, pixels, zoom, fill));
        return;
    }
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const unsigned char* bytes = code->data;
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < w; ++j) {
            if (!(bytes[i * w + j] & 1))
                continue;
            const QRectF square((j + 3) * zoom, (i + 3) * zoom, zoom, zoom);
            if (positionType == 1 && inFinderArea(i, j, w))
                path.addRect(square);
            else
                path.addEllipse(square);
        }
    }
    context->fillPath(path, fill);
}

void QRCodeGenerator::drawQRCode(const QRcode* code, QPainter* context, float size)
{
    drawQRCode(code, context, size, 0, 0, UIColor());
}

UIImage QRCodeGenerator::qrImageForString(const QString& text, float imageSize, const UIImage& topImg)
{
    if (text.isEmpty())
        return UIImage();
    CodePtr code = encode(text);
    if (!code)
        return UIImage();
    UIImage picture = paintBitmap(imageSize, [&](QPainter* p) { drawQRCode(code.get(), p, imageSize); });
    if (picture.isNull() || topImg.isNull())
        return picture;
    // The centre picture over the middle, in a square of width * 35 / 240.
    QPixmap joined = picture.pixmap();
    {
        QPainter p(&joined);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const qreal width = joined.width(), height = joined.height();
        const qreal side = width * 35 / 240;
        topImg.drawInRect(&p, CGRect((width - side) / 2, (height - side) / 2, side, side));
    }
    return UIImage(joined, 1);
}

UIImage QRCodeGenerator::qrImageForString(const QString& text, float imageSize, int pointType, int positionType, const UIColor& color)
{
    if (text.isEmpty())
        return UIImage();
    CodePtr code = encode(text);
    if (!code)
        return UIImage();
    return paintBitmap(imageSize, [&](QPainter* p) { drawQRCode(code.get(), p, imageSize, pointType, positionType, color); });
}
