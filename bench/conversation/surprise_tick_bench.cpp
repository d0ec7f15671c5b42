// One refresh tick of a 40-bone surprise (every bone moved, turned and faded, then the layer tree drawn into a
// 320 x 480 picture) beside the anchor: a bare QPainter drawing the same 40 cut-outs with the same
// transformations. Prints the ratio of the two from the same run. Runs offscreen.
#include "Chat/SurpriseXMLParser.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

namespace {

// Forty bones fill a grid of 8 columns and 5 rows, which is exactly the 256 x 160 sheet cut into
// 32-point cells. A larger count needs a taller sheet, or the extra cells lie outside it.
constexpr int kBones = 40;

QByteArray stageXml()
{
    QByteArray bones;
    // Bone 11 is column 3, row 1: it is cut from 96,32 to 128,64 and travels from 125,40 to
    // 120,360. The anchor repeats these formulas by hand, so a change to the path, turn, fade or
    // scale here must be made there too.
    for (int i = 0; i < kBones; ++i) {
        const int col = i % 8, row = i / 8;
        bones += "<bone><rect_src>" + QByteArray::number(col * 32) + "," + QByteArray::number(row * 32) + ","
                 + QByteArray::number(col * 32 + 32) + "," + QByteArray::number(row * 32 + 32)
                 + "</rect_src><ba><start_end>0,1</start_end><rect_ft>" + QByteArray::number(20 + col * 35) + ",40,"
                 + QByteArray::number(30 + col * 30) + "," + QByteArray::number(400 - row * 40)
                 + "</rect_ft><rotate>0,180</rotate><alpha>255,100</alpha><rect_smft>1,1,1.5,1.5,0,0</rect_smft></ba></bone>";
    }
    return "<stage><pic>sheet.png</pic><duration>2000</duration><width_height>320,480</width_height><actor>" + bones
           + "</actor></stage>";
}

struct Fixture {
    QTemporaryDir dir;
    QImage sheet{256, 160, QImage::Format_ARGB32_Premultiplied};
    Fixture()
    {
        sheet.fill(Qt::transparent);
        QPainter p(&sheet);
        // Each 28-point square leaves 2 clear points on every side of its cell. The hue i * 9 ends
        // at 351, within the 0 to 359 that fromHsv accepts.
        for (int i = 0; i < kBones; ++i)
            p.fillRect((i % 8) * 32 + 2, (i / 8) * 32 + 2, 28, 28, QColor::fromHsv(i * 9, 200, 230));
        p.end();
        sheet.save(dir.filePath("sheet.png"));
        QFile f(dir.filePath("config.xml"));
        if (f.open(QIODevice::WriteOnly))
            f.write(stageXml());
    }
};

Fixture& fixture()
{
    // Built on the first call and kept until exit, so the temporary folder outlives both
    // benchmarks and either one can run alone.
    static Fixture f;
    return f;
}

void BM_SurpriseTick(benchmark::State& state)
{
    auto stage = SurpriseXMLParser::loadSurprise(fixture().dir.filePath("config.xml"));
    SurpriseLayerPtr parent = SurpriseLayer::layer();
    parent->setBounds(QRectF(0, 0, 320, 480));
    stage->stageParam->parentLayer = parent;
    stage->start(false);
    QImage target(320, 480, QImage::Format_ARGB32_Premultiplied);
    float p = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Progress wraps before reaching 1: after 76 ticks it is about 0.988, and the next gives
        // about 0.001. The anchor steps the same way from 0.
        p = std::fmod(p + 0.013f, 1.0f);
        stage->run(p);
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        parent->render(&painter);
        // Ending the painter before the clock is read keeps all of its drawing inside the timed
        // span.
        painter.end();
        olbench::record("tick", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_SurpriseTick)->Unit(benchmark::kMicrosecond);

// The anchor: the same cut-outs drawn with QPainter transformations, no layer tree.
void BM_BareQPainterCutouts(benchmark::State& state)
{
    QList<QPixmap> cutouts;
    for (int i = 0; i < kBones; ++i)
        cutouts.append(QPixmap::fromImage(fixture().sheet.copy((i % 8) * 32, (i / 8) * 32, 32, 32)));
    QImage target(320, 480, QImage::Format_ARGB32_Premultiplied);
    float p = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        p = std::fmod(p + 0.013f, 1.0f);
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < kBones; ++i) {
            const int col = i % 8, row = i / 8;
            const double x = 20 + col * 35 + p * (30 + col * 30 - 20 - col * 35), y = 40 + p * (400 - row * 40 - 40);
            const double s = 1 + 0.5 * p;
            painter.save();
            // The fade from alpha 255 to 100 is a drop of 155/255, so the opacity nears 100/255,
            // about 0.39, as p nears 1.
            painter.setOpacity(1 - p * (155.0 / 255));
            // Moving first and then turning, with the rectangle centred on the origin, spins each
            // cut-out about its own middle. At p = 0.5 the scale is 1.25 and the rectangle runs
            // from -20 to 20.
            painter.translate(x, y);
            painter.rotate(180 * p);
            painter.drawPixmap(QRectF(-16 * s, -16 * s, 32 * s, 32 * s), cutouts[i], QRectF(0, 0, 32, 32));
            painter.restore();
        }
        painter.end();
        olbench::record("anchor", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_BareQPainterCutouts)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv);
    const double tick = olbench::perRun("tick"), anchor = olbench::perRun("anchor");
    // Requiring both times to be positive also keeps the division away from zero.
    if (tick > 0 && anchor > 0)
        std::printf("surprise_tick_ratio %.2f (40 bones: %.1f us, anchor bare QPainter %.1f us)\n", tick / anchor,
                    tick * 1e6, anchor * 1e6);
    return 0;
}
