// Feeds outside text to the client's text readers: innerText of an XML reply (no external entity may be
// loaded, nothing may blow up), and the sign-in code of a scanned picture as the login screen's
// extractUserID reads it. Nothing may crash or hang.
#include "Utils/OLCollectionExt.h"
#include "Utils/OLLibUtils.h"
#include "client_fuzz.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    OLCollectionExt::innerText(bytes);
    const QString text = QString::fromUtf8(bytes);
    const QString account = OLLibUtils::signInCodeAccount(text, QStringLiteral("OLSIGNIN"));
    if (!account.isNull() && !text.startsWith(QStringLiteral("OLSIGNIN&passport:")))
        std::abort(); // an account only from a code with the prefix
    return 0;
}
