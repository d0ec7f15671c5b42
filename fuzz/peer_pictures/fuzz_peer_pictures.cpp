// Feeds outside bytes to the client's two readers of pictures that come from the network and from peers:
// - UIImage::imageWithData, the decoder of pictures in memory (web pictures, the picture code, a peer's
//   portrait): raster formats only, never a drawing; what it accepts has an area and is drawn whole and as
//   a nine-part stretchable picture;
// - the surprise player's sheet: the input is the picture file of a downloaded surprise sticker ("pic.png"
//   beside its description), read by SurpriseStage and cut into its bones, which are then laid out and run.
// Nothing may crash, and no accepted picture or layer holds an undefined number.
#include "Chat/SurpriseAudioPlayer.h"
#include "Chat/SurpriseXMLParser.h"
#include "uikit/UIImage.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Two bones cut from the sheet (one inside it, one reaching past its edge), moved, scaled, turned and faded.
const QByteArray kDescription = R"(<stage>
  <id>1</id><name>fuzz</name><pic_name>pic.png</pic_name><duration>1000</duration>
  <width_height>200,200</width_height><src_scale>1,1</src_scale>
  <actor>
    <bone><rect_src>0,0,16,16</rect_src>
      <ba><start_end>0,0.5</start_end><rect_from>84,84,116,116</rect_from><rect_to>52,52,148,148</rect_to></ba>
      <ba><start_end>0.5,1</start_end><rect_from>52,52,148,148</rect_from><rect_to>68,68,132,132</rect_to><alpha>255,0</alpha></ba>
    </bone>
    <bone><rect_src>8,8,4096,4096</rect_src>
      <ba><start_end>0.25,1</start_end><rect_ft>40,40,160,40</rect_ft><rect_rotate>0,360</rect_rotate></ba>
    </bone>
  </actor>
</stage>)";

QString g_folder;

void decodeInMemory(const QByteArray& bytes)
{
    const UIImage image = UIImage::imageWithData(bytes);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    if (QImageReader(&buffer).format().toLower().startsWith("svg"))
        check(image.isNull()); // a drawing is never decoded from outside bytes
    if (image.isNull())
        return;
    const CGSize size = image.size();
    check(size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height()));
    QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    image.drawInRect(&painter, CGRect(0, 0, 48, 32));
    image.stretchableImageWithLeftCapWidth(NSInteger(size.width() / 2), NSInteger(size.height() / 2))
        .drawInRect(&painter, CGRect(2, 2, 40, 20));
}

void playSheet(const QByteArray& bytes)
{
    QFile pic(g_folder + QStringLiteral("pic.png"));
    check(pic.open(QIODevice::WriteOnly | QIODevice::Truncate) && pic.write(bytes) == bytes.size());
    pic.close();
    auto stage = SurpriseXMLParser::parseDocument(kDescription, g_folder);
    check(stage != nullptr);
    SurpriseLayerPtr parent = SurpriseLayer::layer();
    parent->setBounds(QRectF(0, 0, 320, 568));
    stage->stageParam->parentLayer = parent;
    stage->start(false);
    for (float p : {0.0f, 0.3f, 0.6f, 1.0f}) {
        stage->run(p);
        for (const SurpriseLayerPtr& bone : stage->stageParam->layer->sublayers()) {
            if (bone->isHidden())
                continue;
            for (double v : {bone->position().x(), bone->position().y(), bone->bounds().width(),
                             bone->bounds().height(), bone->rotation(), bone->opacity()})
                check(std::isfinite(v));
        }
    }
    stage->stop();
    SurpriseRecordingAudio::log().clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(*argc, *argv);
    SurpriseAudioPlayer::setMaker([] { return std::make_unique<SurpriseRecordingAudio>(); });
    char dir[] = "/tmp/fuzz-peer-pictures-XXXXXX";
    check(mkdtemp(dir) != nullptr);
    g_folder = QString::fromLocal8Bit(dir) + QLatin1Char('/');
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    decodeInMemory(bytes);
    playSheet(bytes);
    return 0;
}
