/*
 * Reads the name server addresses from a resolver configuration file, in file order and without
 * duplicates. A file that cannot be opened gives an empty list.
 */
#include "Utils/OLDevice.h"

#include <QFile>
#include <QHostAddress>

namespace OLDevice {

QStringList dnsList(const QString& resolverConf)
{
    QStringList out;
    QFile file(resolverConf);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    // A resolver file is small; read at most 64 KiB of it.
    const QList<QByteArray> lines = file.read(64 * 1024).split('\n');
    for (const QByteArray& raw : lines) {
        // simplified() turns tabs and runs of blanks into single blanks, so the address is field 1
        // however the line is spaced.
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (fields.size() < 2 || fields.at(0) != "nameserver")
            continue;
        const QString address = QString::fromLatin1(fields.at(1));
        if (!QHostAddress(address).isNull() && !out.contains(address))
            out.append(address);
    }
    return out;
}

} // namespace OLDevice
