/*
 * Turns address text into bridge calls, and decides which pages count as the service's own.
 * OLServiceHosts builds the host list, OLIsServicePage checks a page against it, and
 * OLWebPageAddress relies on that check before adding the token. The functions keep no state, so
 * callers pass in the hosts and token.
 */
#include "OLWebBridge.h"

#include <QUrlQuery>

namespace {
const QString kPrefix = QStringLiteral("function:");
const QString kSeparator = QStringLiteral("%7C%7C%7C");
} // namespace

std::optional<OLWebBridgeCall> OLParseWebBridgeCall(const QString& address)
{
    if (!address.startsWith(kPrefix))
        return std::nullopt;
    const QString rest = address.mid(kPrefix.size());
    const qsizetype colon = rest.indexOf(u':');
    OLWebBridgeCall call;
    if (colon < 0) {
        call.action = rest;
        return call;
    }
    // "function:ShareVideo:a%7C%7C%7Cb" gives action "ShareVideo:" and arguments "a" and "b".
    // Nothing after the colon gives one empty argument, not none.
    call.action = rest.left(colon + 1);
    call.arguments = rest.mid(colon + 1).split(kSeparator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
    return call;
}

bool OLIsServicePage(const QUrl& url, const QStringList& serviceHosts)
{
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 || url.host().isEmpty())
        return false;
    return serviceHosts.contains(url.host(), Qt::CaseInsensitive);
}

QUrl OLWebPageAddress(const QString& address, const QString& token, const QStringList& serviceHosts)
{
    QUrl url(address);
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("IOS"));
    // Escaped beforehand because QUrlQuery leaves a plus sign as it is: "a+b" is sent as "a%2Bb".
    if (!token.isNull() && OLIsServicePage(url, serviceHosts))
        query.addQueryItem(QStringLiteral("token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query);
    return url;
}

QStringList OLServiceHosts(const QString& configAddress, const QStringList& serverValues)
{
    QStringList hosts;
    auto add = [&hosts](const QString& value) {
        if (value.trimmed().isEmpty())
            return;
        // Without a scheme, QUrl would read the name in "host:8080" as the scheme and find no
        // host.
        const QUrl url = value.contains(QStringLiteral("://")) ? QUrl(value) : QUrl(QStringLiteral("http://") + value);
        if (!url.host().isEmpty() && !hosts.contains(url.host(), Qt::CaseInsensitive))
            hosts.append(url.host());
    };
    add(configAddress);
    for (const QString& v : serverValues)
        add(v);
    return hosts;
}
