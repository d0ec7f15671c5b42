// Feeds outside bytes to the surprise description reader. An accepted stage has a canvas and a play time, names
// its files beside the description only, and, laid out over a layer and run at any progress, hands no undefined
// number to its layers.
#include "Chat/SurpriseAudioPlayer.h"
#include "Chat/SurpriseXMLParser.h"

#include <QGuiApplication>

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void checkLayer(const SurpriseLayer& l)
{
    if (l.isHidden())
        return;
    for (double v : {l.position().x(), l.position().y(), l.anchorPoint().x(), l.anchorPoint().y(), l.bounds().width(),
                     l.bounds().height(), l.rotation(), l.opacity()})
        check(std::isfinite(v));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv); // the layers hold pictures
    QGuiApplication::setApplicationName(QStringLiteral("fuzz_surprise_xml"));
    SurpriseAudioPlayer::setMaker([] { return std::make_unique<SurpriseRecordingAudio>(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = QStringLiteral("/nonexistent-surprise/");
    auto stage = SurpriseXMLParser::parseDocument(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), folder);
    if (!stage)
        return 0;
    const StageParam& s = *stage->stageParam;
    check(s.canvasWidth > 0 && s.canvasHeight > 0 && s.duration > 0);
    for (const QString& file : {s.picFile, s.audioFile})
        check(file.isNull() || (file.startsWith(folder) && !file.mid(folder.size()).contains(QLatin1Char('/'))
                                && file != folder + QLatin1String("..")));
    SurpriseLayerPtr parent = SurpriseLayer::layer();
    parent->setBounds(QRectF(0, 0, 320, 568));
    stage->stageParam->parentLayer = parent;
    stage->start(false);
    for (float p : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f}) {
        stage->run(p);
        for (const SurpriseLayerPtr& bone : stage->stageParam->layer->sublayers())
            checkLayer(*bone);
    }
    stage->stop();
    check(parent->sublayers().empty());
    SurpriseRecordingAudio::log().clear();
    return 0;
}
