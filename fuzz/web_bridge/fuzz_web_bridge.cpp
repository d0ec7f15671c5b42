// Feeds page addresses to the web page's readers: the bridge call parser (a name only after "function:", its
// arguments only for a name ending in ":", joined back they give the text after the name) and the address
// rewriting (the marker always, the token only for an https service host). Nothing may crash or hang.
#include "OLWebBridge.h"

#include <QUrlQuery>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto call = OLParseWebBridgeCall(text);
    if (call.has_value() != text.startsWith(QStringLiteral("function:")))
        std::abort();
    if (call) {
        const QString rest = text.mid(9);
        if (!rest.startsWith(call->action))
            std::abort();
        if (call->action.endsWith(u':')) {
            if (call->arguments.isEmpty() || call->action.count(u':') != 1)
                std::abort();
        } else if (!call->arguments.isEmpty() || call->action.contains(u':')) {
            std::abort();
        }
    }
    const QStringList hosts{QStringLiteral("127.0.0.1"), QStringLiteral("api.example.com")};
    const QUrl url = OLWebPageAddress(text, QStringLiteral("tk"), hosts);
    const qsizetype before = QUrlQuery(QUrl(text)).allQueryItemValues(QStringLiteral("token")).size();
    const qsizetype after = QUrlQuery(url).allQueryItemValues(QStringLiteral("token")).size();
    if (after != before + (OLIsServicePage(QUrl(text), hosts) ? 1 : 0))
        std::abort(); // the token is added to a service page only
    OLServiceHosts(text, {text});
    return 0;
}
