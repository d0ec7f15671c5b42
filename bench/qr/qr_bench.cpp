// QR codes, each beside its anchor in the same run:
// - the pictures of 1,000 friend codes at 200 points (QRCodeGenerator) against libqrencode's encoding of the same
//   texts alone (goal: within 3x);
// - reading one 1280 x 720 camera frame through the scanner's reader (AVReadQRCodes, the work of the reader
//   thread per frame) against zxing-cpp's ReadBarcode on the same frame (goal: within 1.2x).
// Runs offscreen.
#include "Utils/OLLibUtils.h"
#include "qr/AVCapture.h"
#include "qr/QRCodeGenerator.h"
#include "support/offscreen_main.h"

#include <QApplication>
#include <QPainter>
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>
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

void BM_ReadFrameThroughTheLayer(benchmark::State& state)
{
    const QImage& f = frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(AVReadQRCodes(f));
    state.counters["codes"] = double(AVReadQRCodes(f).size());
}
BENCHMARK(BM_ReadFrameThroughTheLayer)->Unit(benchmark::kMillisecond);

void BM_Anchor_ZxingReadBarcode(benchmark::State& state)
{
    const QImage& f = frame();
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::ImageView view(f.constBits(), f.width(), f.height(), ZXing::ImageFormat::BGRX, int(f.bytesPerLine()));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZXing::ReadBarcode(view, hints));
    state.counters["codes"] = ZXing::ReadBarcode(view, hints).isValid() ? 1 : 0;
}
BENCHMARK(BM_Anchor_ZxingReadBarcode)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv);
    return 0;
}
