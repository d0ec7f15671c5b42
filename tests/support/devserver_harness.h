#pragma once
// Starts the built devserver in test mode (its /test/* hooks on) on a free loopback port with a fresh data
// folder, waits until it listens, and stops it when the object goes away. Test programs that use it depend on
// the `devserver` target. The server is a ChildProcess (fork and exec), not a QProcess: QProcess starts its
// child with a vfork-style clone that runs in this process's memory, and under ThreadSanitizer the child's
// calls into the tool leave this thread's bookkeeping behind, so that the tool no longer sees this thread's
// locks and reports every later hand-over between it and another thread.
//
//   oltest::DevServer server;
//   ASSERT_TRUE(server.isReady());
//   QString url = server.url("/test/echo");
#include "child_process.h"
#include "clone_paths.h"
#include "ol_test_wait.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace oltest {

class DevServer {
public:
    explicit DevServer(int readyTimeoutMs = 30000)
    {
        const std::string out = logDir_.filePath(QStringLiteral("stdout.log")).toStdString();
        // The server ends with the test program (the child's parent-death signal) if the program never destroys it.
        process_ = std::make_unique<ChildProcess>(
            binaryPath("devserver/devserver"),
            std::vector<std::string>{"--port", "0", "--data", dataDir_.path().toStdString(), "--test-hooks"}, out,
            logDir_.filePath(QStringLiteral("stderr.log")).toStdString());
        waitUntil(
            [&] {
                if (process_->exited())
                    return true;
                const QString text = QString::fromStdString(readTextFile(out));
                auto t = QRegularExpression("tls 127\\.0\\.0\\.1:(\\d+)").match(text);
                if (t.hasMatch())
                    tlsPort_ = t.captured(1).toInt();
                auto m = QRegularExpression("listening 127\\.0\\.0\\.1:(\\d+)").match(text);
                if (m.hasMatch())
                    port_ = m.captured(1).toInt();
                return port_ > 0;
            },
            readyTimeoutMs);
    }
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    bool isReady() const { return port_ > 0; }
    int port() const { return port_; }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    QString url(const QString& path) const { return QStringLiteral("http://%1%2").arg(hostPort(), path); }
    QString dataDir() const { return dataDir_.path(); }
    // For a server that lives as long as the program: its data and log folders go when the program exits.
    void removeFoldersAtExit() const
    {
        removeAtExit(dataDir_.path().toStdString());
        removeAtExit(logDir_.path().toStdString());
    }
    // The TLS listener: its address for PATH, and the certificate it was made with (trust exactly this one).
    QString tlsUrl(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(tlsPort_).arg(path); }
    QString tlsCertificateFile() const { return dataDir_.path() + QStringLiteral("/tls/cert.pem"); }

    // A plain request to the server from the test (for its test hooks); answers the parsed JSON object,
    // empty on failure.
    QJsonObject postJson(const QString& path, const QJsonObject& body)
    {
        QNetworkRequest req{QUrl(url(path))};
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(nam_.post(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    }
    QJsonObject getJson(const QString& path) { return finish(nam_.get(QNetworkRequest{QUrl(url(path))})); }

    // Test hooks of the server: change one configuration value; define a generated file at /download/<name>.
    QJsonObject setConfig(const QString& key, const QJsonValue& value)
    {
        return postJson("/test/config", QJsonObject{{"key", key}, {"value", value}});
    }
    // The outside services' stand-ins: the code WeChat hands the app when user `name` agrees to sign in (open id
    // "openid-<name>"); a Weibo (3) or QQ (4) access token of outside user `name`.
    QString weChatCode(const QString& name)
    {
        return postJson("/test/wechat/code", QJsonObject{{"name", name}}).value("code").toString();
    }
    QString outsideToken(int origin, const QString& name)
    {
        return postJson("/test/outside/token", QJsonObject{{"origin", origin}, {"name", name}}).value("token").toString();
    }
    void defineBlob(const QString& name, qint64 size, qint64 seed)
    {
        postJson("/test/blob", QJsonObject{{"name", name}, {"size", size}, {"seed", seed}});
    }

private:
    QJsonObject finish(QNetworkReply* reply)
    {
        std::unique_ptr<QNetworkReply> owner(reply);
        waitUntil([&] { return reply->isFinished(); }, 30000);
        return QJsonDocument::fromJson(reply->readAll()).object();
    }

    QTemporaryDir dataDir_;
    QTemporaryDir logDir_;
    std::unique_ptr<ChildProcess> process_; // stopped (SIGTERM, then SIGKILL) when the server goes away
    QNetworkAccessManager nam_;
    int port_ = 0;
    int tlsPort_ = 0;
};

} // namespace oltest
