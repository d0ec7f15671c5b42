#pragma once
// UIDevice::dnsList: the resolver's configured DNS servers (IPv4, dotted), from the resolver configuration
// file; empty when there is none.
#include <QString>
#include <QStringList>

namespace UIDevice {

QStringList dnsList(const QString& resolvConf = QStringLiteral("/etc/resolv.conf"));

} // namespace UIDevice
