#pragma once
// UIDevice: what the application asks about the device it runs on (system version, model).
#include <QString>

class UIDevice {
public:
    static UIDevice* currentDevice();
    QString systemVersion() const { return m_systemVersion; }
    void setSystemVersion(const QString& v) { m_systemVersion = v; }
    QString model() const { return QStringLiteral("Desktop"); }

private:
    QString m_systemVersion = QStringLiteral("7.1");
};
