#pragma once
// Facts about the device the core library passes on (the device category of the platform).
#include <QString>
#include <QStringList>

namespace OLDevice {

// The resolver's configured DNS server addresses as texts ("nameserver" lines of the resolver configuration),
// possibly empty.
QStringList dnsList(const QString& resolverConf = QStringLiteral("/etc/resolv.conf"));

} // namespace OLDevice
