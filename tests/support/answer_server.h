#pragma once
// A loopback HTTP server inside a test or fuzz target: every request (its head read whole) gets the answer that
// `answer` makes from it, then the connection closes. The client under test is pointed at port().
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>
#include <functional>

namespace oltest {

class AnswerServer {
public:
    AnswerServer()
    {
        if (!server_.listen(QHostAddress::LocalHost, 0))
            std::abort();
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection())
                serve(s);
        });
    }
    quint16 port() const { return server_.serverPort(); }
    // The whole answer (status line, headers, body) to a request's bytes as far as its blank line.
    std::function<QByteArray(const QByteArray& request)> answer;

    // A 200 answer holding BODY.
    static QByteArray ok(const QByteArray& body, const QByteArray& type = "application/json")
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nConnection: close\r\nContent-Length: "
               + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private:
    void serve(QTcpSocket* s)
    {
        auto* request = new QByteArray;
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        QObject::connect(s, &QObject::destroyed, [request] { delete request; });
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, request] {
            *request += s->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            s->write(answer(*request));
            s->disconnectFromHost();
        });
    }
    QTcpServer server_;
};

} // namespace oltest
