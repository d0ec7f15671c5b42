#pragma once
// A notice that arrived over SIP (or offline), after parsing: internal type (-1 for a code without one),
// sender, time and the notice's "extraInfo" JSON. A plain record is an online notice of type -1.
#include <QJsonValue>
#include <QString>

class OLSipNotification {
public:
    int type() const { return m_type; }
    void setType(int v) { m_type = v; }
    const QString& userId() const { return m_userId; }
    void setUserId(const QString& v) { m_userId = v; }
    const QJsonValue& extra() const { return m_extra; }
    void setExtra(const QJsonValue& v) { m_extra = v; }
    qint64 createAt() const { return m_createAt; }
    void setCreateAt(qint64 v) { m_createAt = v; }
    bool isOnline() const { return m_isOnline; }
    void setIsOnline(bool v) { m_isOnline = v; }

private:
    int m_type = -1;
    QString m_userId;
    QJsonValue m_extra;
    qint64 m_createAt = 0;
    bool m_isOnline = true;
};
