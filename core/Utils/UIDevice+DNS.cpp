/*
 * Collects the IPv4 addresses of "nameserver" lines in file order, duplicates included.
 */
#include "Utils/UIDevice+DNS.h"

#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>

QStringList UIDevice::dnsList(const QString& resolvConf)
{
    QStringList servers;
    QFile file(resolvConf);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return servers;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.size() < 2 || parts[0] != QLatin1String("nameserver"))
            continue;
        QHostAddress address;
        // "::1" parses but is IPv6, so it is left out.
        if (address.setAddress(parts[1]) && address.protocol() == QAbstractSocket::IPv4Protocol)
            servers << address.toString();
    }
    return servers;
}
