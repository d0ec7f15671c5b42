// Feeds outside HTTP answers to the client's send path over loopback: a server in this process answers
// a resumed download and the configuration fetch with what the input says. Input: one byte choosing the
// download's status, one byte giving the size of the partial file already there, then four texts
// separated by zero bytes: the Content-Range value, the ETag value, the validator stored with the
// partial file (sent back as If-Range), and the configuration reply's body. Line breaks in header
// values are sent as blanks (a header line cannot hold them).
// Every exchange must end (answer or failure) and the destination holds either nothing or the whole
// answer body. Nothing may crash or hang.
#include "Manager/OLConfigManager.h"
#include "Utils/ASIHTTPRequest.h"
#include "Utils/OLAppInfo.h"
#include "client_fuzz.h"
#include "answer_server.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray kBody = "0123456789abcdef";

struct Answers {
    int status = 206;
    QByteArray contentRange, etag, config;
};

Answers g_answers;
oltest::AnswerServer* g_server = nullptr;

QByteArray downloadAnswer()
{
    QByteArray a = "HTTP/1.1 " + QByteArray::number(g_answers.status) + " X\r\nConnection: close\r\n";
    if (!g_answers.contentRange.isEmpty())
        a += "Content-Range: " + g_answers.contentRange + "\r\n";
    if (!g_answers.etag.isEmpty())
        a += "ETag: " + g_answers.etag + "\r\n";
    return a + "Content-Length: " + QByteArray::number(kBody.size()) + "\r\n\r\n" + kBody;
}
QString g_dir;

QByteArray headerValue(QByteArray v)
{
    v.replace('\r', ' ').replace('\n', ' ');
    return v;
}

void download(int partialSize, const QByteArray& storedValidator)
{
    const QString destination = g_dir + QStringLiteral("/file");
    const QString temp = destination + QStringLiteral(".download");
    QFile::remove(destination);
    {
        QFile partial(temp);
        if (!partial.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        partial.write(kBody.left(partialSize));
        QFile validator(temp + QStringLiteral(".etag"));
        if (!validator.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        validator.write(storedValidator);
    }
    auto request = ASIHTTPRequest::initWithURL(QStringLiteral("http://127.0.0.1:%1/file").arg(g_server->port()));
    request->setDownloadDestinationPath(destination);
    request->setAllowResumeForFileDownloads(true);
    request->setTimeOutSeconds(10);
    bool done = false;
    bool ok = false;
    request->asyncRequest(OLAsyncCallback([&](const OLAsyncResult& r) {
        ok = r.successed();
        done = true;
    }));
    if (!olfuzz::pumpUntil([&] { return done; }))
        std::abort(); // the exchange never ended
    QFile stored(destination);
    if (stored.exists()) {
        if (!ok || !stored.open(QIODevice::ReadOnly))
            std::abort();
        const QByteArray got = stored.readAll();
        // Resumed or whole, the file is the server's body: its start was already there.
        if (got != kBody && got != kBody.left(partialSize) + kBody)
            std::abort();
    }
}

void fetchConfig()
{
    OLConfigManager manager;
    bool done = false;
    manager.asyncGetServerConfig(OLAsyncCallback([&](const OLAsyncResult&) { done = true; }));
    if (!olfuzz::pumpUntil([&] { return done; }))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    g_server = new oltest::AnswerServer;
    g_server->answer = [](const QByteArray& request) {
        return request.startsWith("GET /config") ? oltest::AnswerServer::ok(g_answers.config) : downloadAnswer();
    };
    g_dir = QDir::home().filePath(QStringLiteral("downloads"));
    QDir().mkpath(g_dir);
    OLAppInfo::setValueForTesting(QString::fromLatin1(OLAppInfoConfigAddress),
                                  QStringLiteral("http://127.0.0.1:%1/config?app=1").arg(g_server->port()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    static const int kStatus[] = {206, 200, 416, 404, 206, 500, 203, 206};
    g_answers.status = kStatus[data[0] % 8];
    const int partialSize = data[1] % (kBody.size() + 1);
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2)).split('\0');
    g_answers.contentRange = headerValue(parts.value(0));
    g_answers.etag = headerValue(parts.value(1));
    g_answers.config = parts.value(3);
    download(partialSize, parts.value(2));
    fetchConfig();
    return 0;
}
