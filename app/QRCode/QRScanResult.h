#pragma once
// What a QR scanner hands its opener: the text read (null when the code held none).
#include <QMetaType>
#include <QString>

#include <functional>

using OLScanResultBlock = std::function<void(const QString&)>;
Q_DECLARE_METATYPE(OLScanResultBlock)
