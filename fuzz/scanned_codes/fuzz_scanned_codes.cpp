// Feeds arbitrary scanned texts to the three code readers and checks what each may answer: a sign-in account
// only from "<prefix>&passport:<name>&...", a friend id only from the one part after the one "_" of a text
// holding the marker, a television account only from between "&passport:" and a later "&". A friend code built
// from a found id reads back to it. Nothing may crash or hang.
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
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString prefix = QStringLiteral("http://api.example");

    const QString account = OLLibUtils::signInCodeAccount(text, prefix);
    if (!account.isNull() && (!text.startsWith(prefix + QStringLiteral("&passport:")) || text.count(QLatin1Char('&')) != 2))
        std::abort();

    const QString friendId = OLLibUtils::friendCodeUserId(text);
    if (!friendId.isNull()) {
        if (friendId.isEmpty() || friendId.contains(QLatin1Char('_')) || !text.endsWith(QLatin1Char('_') + friendId)
            || !text.contains(QStringLiteral("VELOTAQRCODE")))
            std::abort();
        const QString again = OLLibUtils::friendQRCode(QStringLiteral("http://web.example:80"), friendId);
        if (OLLibUtils::friendCodeUserId(again) != friendId)
            std::abort();
    }

    const QString television = OLLibUtils::televisionCodeAccount(text);
    if (!television.isNull()
        && (television.contains(QLatin1Char('&')) || !text.contains(QStringLiteral("&passport:") + television + QLatin1Char('&'))))
        std::abort();
    return 0;
}
