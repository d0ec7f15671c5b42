// The composer's picture intake over any file bytes: OLReadPicture reads what an album file holds, and a picture
// is stored by the post rule (OLEncodePostPicture). A file that holds no picture gives no picture and nothing to
// store (an entry without picture); a picture is stored at most 1024 on its longer side, as JPEG (under 153,600
// bytes unless quality 0.1 was reached) or PNG, and the stored bytes read back as a picture of the stored size.
#include "album/OLPictureRule.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {
void check(bool ok)
{
    if (!ok)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QImage picture = OLReadPicture(bytes);
    const OLPostPicture stored = OLEncodePostPicture(picture);
    if (picture.isNull()) {
        check(stored.data.isEmpty());
        return 0;
    }
    check(!stored.data.isEmpty());
    check(stored.size.width() <= OLPostPictureSide && stored.size.height() <= OLPostPictureSide);
    check(stored.size.width() > 0 && stored.size.height() > 0);
    if (stored.format == "jpg")
        check(stored.data.size() < OLPostPictureBytes || stored.quality == 0.1);
    else
        check(stored.format == "png");
    const QImage back = OLReadPicture(stored.data);
    check(!back.isNull() && back.size() == stored.size);
    return 0;
}
