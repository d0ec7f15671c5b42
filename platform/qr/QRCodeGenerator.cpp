#include "QRCodeGenerator.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>


#include <algorithm>
#include <array>
#include <climits>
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
    return UIImage(QPixmap::fromImage(std::move(bitmap)), 1);
}

// Square modules: each pixel gets the share of its area the dark squares cover. The squares tile the grid
// without overlapping, so this is the whole union filled once with exact edges, in one pass over the pixels.
// Along each axis pixel p overlaps module first[p] by cover[p][0] and, at a module edge, first[p] + 1 by
// cover[p][1]. A pixel row lying wholly inside one module row repeats the last such row of that module row.
void squareModules(const QRcode* code, QImage& out, double zoom, const QColor& fill)
{
    const int pixels = std::min(out.width(), out.height());
    const int w = code->width;
    constexpr int kPad = 4; // module indices run from -3 (quiet zone) to w + 3
    const int side = w + 2 * kPad;
    std::vector<unsigned char> dark(size_t(side) * size_t(side), 0);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < w; ++j)
            dark[size_t(i + kPad) * size_t(side) + size_t(j + kPad)] = code->data[i * w + j] & 1;
    std::vector<int> first(static_cast<size_t>(pixels));
    std::vector<std::array<double, 2>> cover(static_cast<size_t>(pixels));
    for (int p = 0; p < pixels; ++p) {
        const int m = std::clamp(int(std::floor(p / zoom)) - 3, -kPad, w + kPad - 2);
        first[size_t(p)] = m;
        for (int k = 0; k < 2; ++k) {
            const double lo = (m + k + 3) * zoom, hi = lo + zoom;
            cover[size_t(p)][size_t(k)] = std::max(0.0, std::min(p + 1.0, hi) - std::max(double(p), lo));
        }
    }
    const QRgb solid = qPremultiply(qRgba(fill.red(), fill.green(), fill.blue(), 255));
    int repeatModule = INT_MIN;
    const QRgb* repeatRow = nullptr;
    for (int y = 0; y < pixels; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const int my = first[size_t(y)];
        const auto& cy = cover[size_t(y)];
        const bool wholeRow = cy[1] <= 0 && cy[0] >= 1;
        if (wholeRow && my == repeatModule && repeatRow) {
            std::copy(repeatRow, repeatRow + pixels, line);
            continue;
        }
        const unsigned char* rows[2] = {&dark[size_t(my + kPad) * size_t(side)], &dark[size_t(my + 1 + kPad) * size_t(side)]};
        for (int x = 0; x < pixels; ++x) {
            const int mx = first[size_t(x)] + kPad;
            const auto& cx = cover[size_t(x)];
            double covered = 0;
            for (int r = 0; r < 2; ++r) {
                if (cy[size_t(r)] <= 0)
                    continue;
                if (rows[r][mx])
                    covered += cy[size_t(r)] * cx[0];
                if (cx[1] > 0 && rows[r][mx + 1])
                    covered += cy[size_t(r)] * cx[1];
            }
            if (covered <= 0)
                continue;
            if (covered >= 1) {
                line[x] = solid;
                continue;
            }
            const int alpha = std::clamp(int(std::lround(covered * 255)), 0, 255);
            line[x] = qPremultiply(qRgba(fill.red(), fill.green(), fill.blue(), alpha));
        }
        if (wholeRow) {
            repeatModule = my;
            repeatRow = line;
        }
    }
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
        if (pixels > 0) {
            QImage layer(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            layer.fill(Qt::transparent);
            squareModules(code, layer, zoom, fill);
            context->drawImage(QPointF(0, 0), layer);
        }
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
    // Black square modules go straight into the transparent bitmap (the same pixels drawQRCode paints).
    const int n = imageSize > 0 ? int(static_cast<unsigned>(imageSize)) : 0;
    if (n <= 0)
        return UIImage();
    QImage bitmap(n, n, QImage::Format_ARGB32_Premultiplied);
    bitmap.fill(Qt::transparent);
    squareModules(code.get(), bitmap, zoomOf(code.get(), imageSize), Qt::black);
    UIImage picture(QPixmap::fromImage(std::move(bitmap)), 1);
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
