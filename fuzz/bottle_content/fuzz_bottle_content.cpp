// Feeds any bytes (as UTF-8, the way the service's text arrives) to the bottle content reader. Nothing may crash,
// hang or read outside the input; a refused or unreadable content is shown whole, a read one shows no more than
// the content before its marker holds. An input whose first byte is 0x01 is the rest repeated to 10 MB, so the
// size cap meets long documents of every shape.
#include "Utils/OLBottleContent.h"
#include "client_fuzz.h"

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
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size > 1 && data[0] == 0x01) {
        const QByteArray unit = bytes.mid(1);
        bytes = unit.repeated(qsizetype(10 * 1024 * 1024) / unit.size() + 1);
    }
    const QString content = QString::fromUtf8(bytes);
    const OLBottleContent::Reading r = OLBottleContent::read(content);
    const QString head = OLBottleContent::beforeMarker(content);
    check(content.startsWith(head));
    if (r.verdict == OLBottleContent::Verdict::Read) {
        check(r.text.size() <= head.size());
        check(r.reason.isEmpty());
    } else {
        check(r.text == content);
        check(!r.reason.isEmpty());
    }
    return 0;
}
