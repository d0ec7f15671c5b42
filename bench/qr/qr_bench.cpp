// QR codes, each beside its anchor in the same run:
// - the pictures of 1,000 friend codes at 200 points (QRCodeGenerator) against libqrencode's encoding of the same
//   texts alone (goal: within 3x);
// - reading one 1280 x 720 camera frame through the scanner's reader (AVReadQRCodes, the work of the reader
//   thread per frame) against zxing-cpp's ReadBarcodes on the same frame, the call the reader makes (goal:
//   within 1.2x). The reader reports every code in view, as a metadata output does; the scanner screens take
//   the first. ReadBarcode (one code, the search stops at the first) is printed beside them for reference.
// After the run: "ratio read" (the reader's time per frame / the anchor's).
// Runs offscreen.
#include "Utils/OLLibUtils.h"
#include "qr/AVCapture.h"
#include "qr/QRCodeGenerator.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QApplication>
#include <QPainter>
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <qrencode.h>

namespace {

QString friendCode(int i) { return OLLibUtils::friendQRCode(QStringLiteral("http://web.example:80"), QString::number(100000 + i)); }

void BM_FriendCodePictures(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i)
            benchmark::DoNotOptimize(QRCodeGenerator::qrImageForString(friendCode(i), 200));
    }
}
BENCHMARK(BM_FriendCodePictures)->Unit(benchmark::kMillisecond);

void BM_Anchor_QrencodeEncodeOnly(benchmark::State& state)
{
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            const QByteArray text = friendCode(i).toUtf8();
            QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
            benchmark::DoNotOptimize(code);
            QRcode_free(code);
        }
    }
}
BENCHMARK(BM_Anchor_QrencodeEncodeOnly)->Unit(benchmark::kMillisecond);

// A 1280 x 720 frame: a grey room with a printed code held up in the middle.
const QImage& frame()
{
    static const QImage f = [] {
        QImage img(1280, 720, QImage::Format_RGB32);
        img.fill(QColor(120, 118, 110));
        QPainter p(&img);
        p.fillRect(QRect(460, 180, 360, 360), Qt::white);
        p.drawImage(QPoint(480, 200), QRCodeGenerator::qrImageForString(friendCode(7), 320).pixmap().toImage());
        return img;
    }();
    return f;
}

// Runs READ once per iteration, its wall time recorded under NAME.
template <typename Read>
void timedReads(benchmark::State& state, const char* name, Read read)
{
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read());
        olbench::record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

ZXing::ImageView frameView()
{
    const QImage& f = frame();
    return ZXing::ImageView(f.constBits(), f.width(), f.height(), ZXing::ImageFormat::BGRX, int(f.bytesPerLine()));
}

ZXing::DecodeHints qrHints()
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return hints;
}

void BM_ReadFrameThroughTheLayer(benchmark::State& state)
{
    const QImage& f = frame();
    timedReads(state, "layer", [&] { return AVReadQRCodes(f); });
    state.counters["codes"] = double(AVReadQRCodes(f).size());
}
BENCHMARK(BM_ReadFrameThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_Anchor_ZxingReadBarcodes(benchmark::State& state)
{
    const ZXing::ImageView view = frameView();
    const ZXing::DecodeHints hints = qrHints();
    timedReads(state, "anchor", [&] { return ZXing::ReadBarcodes(view, hints); });
    state.counters["codes"] = double(ZXing::ReadBarcodes(view, hints).size());
}
BENCHMARK(BM_Anchor_ZxingReadBarcodes)->Unit(benchmark::kMillisecond);

void BM_Reference_ZxingReadBarcodeFirstOnly(benchmark::State& state)
{
    const ZXing::ImageView view = frameView();
    const ZXing::DecodeHints hints = qrHints();
    timedReads(state, "first only", [&] { return ZXing::ReadBarcode(view, hints); });
    state.counters["codes"] = ZXing::ReadBarcode(view, hints).isValid() ? 1 : 0;
}
BENCHMARK(BM_Reference_ZxingReadBarcodeFirstOnly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv);
    using olbench::perRun;
    if (perRun("anchor") > 0)
        std::printf("ratio read = %.3f (layer %.3f ms, ReadBarcodes %.3f ms, ReadBarcode first only %.3f ms per frame)\n",
                    perRun("layer") / perRun("anchor"), perRun("layer") * 1000, perRun("anchor") * 1000, perRun("first only") * 1000);
    return 0;
}
