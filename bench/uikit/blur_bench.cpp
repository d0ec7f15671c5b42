// The side bar's frost: blurring and tinting a full phone screen (375 x 667 points at scale 2) with
// UIImageApplyBlur, beside the anchor QGraphicsBlurEffect rendering the same picture at the same radius through a
// graphics scene. The bar blurs once as it opens, not at every frame of its slide.
#include "uikit/UIImage+ImageEffects.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 750, kHeight = 1334; // pixels
constexpr qreal kScale = 2;
constexpr qreal kRadius = 12; // points

// A screen-like picture: bars, rows of text-like strokes and a few portraits.
const QPixmap& screenPicture()
{
    static const QPixmap pm = [] {
        QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor("#FFF4E8"));
        QPainter p(&img);
        p.fillRect(0, 0, kWidth, 128, QColor("#FFA34C"));
        for (int row = 0; row < 14; ++row) {
            const int y = 160 + row * 84;
            p.setBrush(QColor(row % 2 ? "#4A7FC1" : "#3F8F5F"));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(24, y, 64, 64));
            p.fillRect(112, y + 10, 420 - row * 10, 14, QColor("#222222"));
            p.fillRect(112, y + 38, 300 + row * 12, 10, QColor("#979797"));
        }
        return QPixmap::fromImage(img);
    }();
    return pm;
}

void BM_UIImageApplyBlurScreen(benchmark::State& state)
{
    const UIImage source(screenPicture(), kScale);
    const UIColor tint = UIColor::colorWithWhite(0, 0.6);
    for (auto _ : state) {
        UIImage out = UIImageApplyBlur(source, kRadius, tint);
        benchmark::DoNotOptimize(out.pixmap().cacheKey());
    }
}
BENCHMARK(BM_UIImageApplyBlurScreen)->Unit(benchmark::kMillisecond);

void BM_AnchorQGraphicsBlurEffectScreen(benchmark::State& state)
{
    QGraphicsScene scene;
    auto* item = scene.addPixmap(screenPicture());
    auto* effect = new QGraphicsBlurEffect;
    // The effect's radius is in pixels of what it draws: the same blur as kRadius points at scale 2.
    effect->setBlurRadius(kRadius * kScale);
    effect->setBlurHints(QGraphicsBlurEffect::PerformanceHint);
    item->setGraphicsEffect(effect);
    scene.setSceneRect(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        QImage out(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        scene.render(&p);
        p.fillRect(out.rect(), QColor(0, 0, 0, 153));
        p.end();
        // A cached effect would make the repeat free: the picture moves by a pixel and back to force a new blur.
        item->setOffset(item->offset().x() == 0 ? 1 : 0, 0);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_AnchorQGraphicsBlurEffectScreen)->Unit(benchmark::kMillisecond);

} // namespace
