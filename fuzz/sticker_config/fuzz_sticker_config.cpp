// Feeds outside bytes to the sticker description reader. An accepted stage names its picture and sound by a
// plain file name (no folder part, never "." or ".."), and every segment of every bone holds finite numbers.
#include "Utils/OLSurpriseConfig.h"
#include "client_fuzz.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto stage = OLSurpriseConfig::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!stage)
        return 0;
    for (const QString& name : {stage->picture, stage->media})
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
            name == QLatin1String(".."))
            std::abort();
    for (const OLSurpriseActor& actor : stage->actors)
        for (const OLSurpriseBone& bone : actor.bones)
            for (const OLSurpriseSegment& s : bone.segments)
                if (!std::isfinite(s.start) || !std::isfinite(s.end) ||
                    (s.alphaFrom && !std::isfinite(*s.alphaFrom)))
                    std::abort();
    return 0;
}
