#pragma once
// A small loopback HTTP server for picture loads: answers GET requests by path from a table (status and body),
// holds the answers of paths marked "held" until released, and counts the requests of each path.
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace oltest {

class PictureServer : public QObject {
public:
    PictureServer()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection()) {
                s->setParent(this);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onRead(s); });
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    bool isReady() const { return m_server.isListening(); }
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }

    // CLAIMED_LENGTH, when given, is the Content-Length sent (the body may be shorter: the connection then
    // stays open after it).
    void serve(const QString& path, int status, const QByteArray& body, qint64 claimedLength = -1)
    {
        m_routes[path] = {status, body, claimedLength};
    }
    void hold(const QString& path) { m_held.insert(path, {}); }
    // Answers every held request of PATH.
    void release(const QString& path)
    {
        const QList<QPointer<QTcpSocket>> waiting = m_held.take(path);
        for (const auto& s : waiting)
            if (s)
                answer(s, path);
    }
    int heldCount(const QString& path) const { return int(m_held.value(path).size()); }
    int requests(const QString& path) const { return m_count.value(path); }

    static QByteArray png(int w, int h, QColor color = Qt::red)
    {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(color);
        QByteArray out;
        QBuffer buf(&out);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return out;
    }

private:
    struct Route {
        int status = 404;
        QByteArray body;
        qint64 claimed = -1;
    };
    void onRead(QTcpSocket* s)
    {
        QByteArray& in = m_input[s];
        in += s->readAll();
        const int end = in.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> first = in.left(in.indexOf("\r\n")).split(' ');
        const QString path = first.size() > 1 ? QString::fromLatin1(first[1]) : QString();
        m_input.remove(s);
        ++m_count[path];
        if (m_held.contains(path)) {
            m_held[path].append(s);
            return;
        }
        answer(s, path);
    }
    void answer(QTcpSocket* s, const QString& path)
    {
        const Route r = m_routes.value(path);
        QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + (r.status == 200 ? " OK" : " Not Found") + "\r\n";
        const qint64 length = r.claimed >= 0 ? r.claimed : r.body.size();
        out += "Content-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + r.body;
        s->write(out);
        if (r.claimed < 0)
            s->disconnectFromHost();
    }
    QTcpServer m_server;
    QHash<QString, Route> m_routes;
    QHash<QString, QList<QPointer<QTcpSocket>>> m_held;
    QHash<QTcpSocket*, QByteArray> m_input;
    QHash<QString, int> m_count;
};

} // namespace oltest
