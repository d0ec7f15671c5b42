// The HTTP send path against the local server: what a form carries, progress, downloads with resume, and the
// failures that must end as the library error 1000000.
#include "Base/OLLogManager.h"
#include "Base/OLMainThread.h"
#include "Utils/ASIHTTPRequest.h"
#include "Utils/OLAppInfo.h"
#include "devserver_harness.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

// Sends ASIHTTPRequest objects to a local DevServer and checks what arrives, what comes back and
// how failures end. run() attaches the wanted progress callback, starts the request, waits for the
// final callback and returns an Outcome; expectNetworkFailure() and echoOf() then read the request
// back out of the result. The /test/echo address answers with the form it received as JSON, so the
// tests compare what the server saw. Downloads collect their bytes in a temporary file, and a
// later request for the same destination picks up what an earlier one left there.
struct Outcome {
    std::optional<OLAsyncResult> result;
    bool onMain = false;
    QList<double> progress;
};

// Sends the request and waits for its callback.
Outcome run(const ASIHTTPRequestPtr& request, bool trackDownload = false, bool trackUpload = false)
{
    // Shared with the callbacks by value, so one that fires after the wait has timed out still
    // writes to live memory.
    auto outcome = std::make_shared<Outcome>();
    if (trackDownload)
        request->enableDwonloadProgress(
            OLAsyncCallback([outcome](const OLAsyncResult& r) { outcome->progress << r.result().toDouble(); }));
    if (trackUpload)
        request->enableUploadProgress(
            OLAsyncCallback([outcome](const OLAsyncResult& r) { outcome->progress << r.result().toDouble(); }));
    request->asyncRequest(OLAsyncCallback([outcome](const OLAsyncResult& r) {
        outcome->result = r;
        outcome->onMain = ol::isMainThread();
    }));
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After
    // a time-out result stays empty, so it has to be tested before it is read.
    EXPECT_TRUE(oltest::waitUntil([&] { return outcome->result.has_value(); }, 30000));
    return *outcome;
}

void expectNetworkFailure(const Outcome& o)
{
    // ASSERT leaves this helper, not the calling test, which goes on after a failure.
    ASSERT_TRUE(o.result);
    EXPECT_FALSE(o.result->successed());
    EXPECT_EQ(o.result->error().code(), OLErrorCodeNetwork);
    EXPECT_EQ(o.result->error().getDescription(), QStringLiteral("网络无法连接，请稍后再试"));
    EXPECT_TRUE(o.result->result().value<ASIHTTPRequestPtr>()) << "the request comes back as the result";
}

QJsonObject echoOf(const Outcome& o)
{
    return QJsonDocument::fromJson(o.result->result().value<ASIHTTPRequestPtr>()->responseData()).object();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HttpRequestTest : public ::testing::Test {
protected:
    void TearDown() override { OLAppInfo::clearTestingValues(); }
    oltest::DevServer server;
    QTemporaryDir dir;
};

} // namespace

TEST_F(HttpRequestTest, FormPostArrivesAsSentWithCommonHeaders)
{
    ASSERT_TRUE(server.isReady());
    OLAppInfo::setValueForTesting(OLAppInfoOemTag, "oem-7");
    auto request = ASIHTTPRequest::initWithURL(server.url("/test/echo"));
    request->setPostValue("first", "token");
    request->addPostValue(42, "n");
    // In a URL-encoded body & and = separate fields, so this value comes back whole only if it was
    // escaped. The second add under n keeps the 42 beside it.
    request->addPostValue("中文 & =", "n");
    request->setPostValue("replaced", "token"); // replaces in place, keeps the position
    // This is 2^53 + 1, which a double cannot hold: a conversion through double would send
    // 9007199254740992.
    request->addPostValue(qint64(9007199254740993LL), "big");

    Outcome o = run(request);
    ASSERT_TRUE(o.result && o.result->successed());
    EXPECT_TRUE(o.onMain);
    QJsonObject echo = echoOf(o);
    EXPECT_EQ(echo["method"].toString(), "POST");
    EXPECT_EQ(echo["fields"].toArray(),
              (QJsonArray{QJsonArray{"token", "replaced"}, QJsonArray{"n", "42"}, QJsonArray{"n", "中文 & ="},
                          QJsonArray{"big", "9007199254740993"}}));
    QJsonObject headers = echo["headers"].toObject();
    EXPECT_EQ(headers["Client-Type"].toString(), "IOS");
    EXPECT_EQ(headers["Accept-Encoding"].toString(), "gzip");
    EXPECT_EQ(headers["OemTag"].toString(), "oem-7");
    EXPECT_TRUE(headers["User-Agent"].toString().contains("PHONE-IOS"));
    // The server compressed its answer; the body above was read after inflating it.
    EXPECT_EQ(request->responseHeader("Content-Encoding"), "gzip");
}

TEST_F(HttpRequestTest, MultipartKeepsFieldsAndFilesInOrderAndUploadProgressReachesOne)
{
    ASSERT_TRUE(server.isReady());
    QByteArray big(256 * 1024, '\0');
    // 7 and 256 share no factor, so a run of 256 bytes takes each byte value once, among them zero
    // and line breaks; for example i = 1 gives 10, a line feed. The part has to be carried as raw
    // bytes.
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7 + 3);
    QString path = dir.filePath("photo.jpg");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(big);
    }
    auto request = ASIHTTPRequest::initWithURL(server.url("/test/echo"));
    request->addPostValue("t", "token");
    request->addFile(path, "a.jpg", "image/jpeg", "pic");
    request->addPostValue(1, "k");
    request->addPostValue(2, "k");
    request->addData("hello", "voice.amr", "audio/amr", "voice");

    Outcome o = run(request, false, true);
    ASSERT_TRUE(o.result && o.result->successed());
    QJsonObject echo = echoOf(o);
    EXPECT_EQ(echo["fields"].toArray(),
              (QJsonArray{QJsonArray{"token", "t"}, QJsonArray{"k", "1"}, QJsonArray{"k", "2"}}));
    QJsonArray files = echo["files"].toArray();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].toObject()["name"].toString(), "pic");
    EXPECT_EQ(files[0].toObject()["filename"].toString(), "a.jpg");
    EXPECT_EQ(files[0].toObject()["content_type"].toString(), "image/jpeg");
    EXPECT_EQ(QByteArray::fromHex(files[0].toObject()["hex"].toString().toLatin1()), big);
    EXPECT_EQ(files[1].toObject()["filename"].toString(), "voice.amr");
    EXPECT_EQ(QByteArray::fromHex(files[1].toObject()["hex"].toString().toLatin1()), QByteArray("hello"));

    ASSERT_FALSE(o.progress.isEmpty());
    EXPECT_DOUBLE_EQ(o.progress.last(), 1.0);
    EXPECT_TRUE(std::is_sorted(o.progress.begin(), o.progress.end()));
}

TEST_F(HttpRequestTest, AnyHttpStatusOfAFormPostIsAFinishedExchange)
{
    ASSERT_TRUE(server.isReady());
    auto request = ASIHTTPRequest::initWithURL(server.url("/api/no-such-endpoint"));
    request->addPostValue("x", "token");
    Outcome o = run(request);
    ASSERT_TRUE(o.result);
    // For a form post an error status still counts as success, so callers have to look at
    // responseStatusCode() themselves; a download with the same status fails, as tested below.
    EXPECT_TRUE(o.result->successed());
    EXPECT_EQ(request->responseStatusCode(), 404);
}

TEST_F(HttpRequestTest, TransportFailuresGiveTheNetworkError)
{
    ASSERT_TRUE(server.isReady());
    struct Case {
        const char* name;
        QString url;
        double timeout;
    } cases[] = {
        {"dropped connection", server.url("/test/drop"), 0},
        {"time-out", server.url("/test/stall?ms=20000"), 0.3},
        {"refused", "http://127.0.0.1:1/x", 0},
        {"empty address", "", 0},
        {"address with a hole", "http://(null)/x", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = ASIHTTPRequest::initWithURL(c.url);
        request->addPostValue("v", "k");
        // Zero leaves the default limit in place. The stalled case asks the server to wait 20
        // seconds and allows 0.3, so it ends by the request's own limit.
        if (c.timeout > 0)
            request->setTimeOutSeconds(c.timeout);
        expectNetworkFailure(run(request));
    }
}

TEST_F(HttpRequestTest, TimeOutComesFromTheSettings)
{
    ASSERT_TRUE(server.isReady());
    OLAppInfo::setValueForTesting(OLAppInfoHttpTimeoutSeconds, 0.3);
    auto request = ASIHTTPRequest::initWithURL(server.url("/test/stall?ms=20000"));
    EXPECT_DOUBLE_EQ(request->timeOutSeconds(), 0.3);
    expectNetworkFailure(run(request));
    OLAppInfo::clearTestingValues();
    // Clearing the override brings back 30 seconds for requests created afterwards; this one is
    // never sent.
    EXPECT_DOUBLE_EQ(ASIHTTPRequest::initWithURL("http://x/")->timeOutSeconds(), 30.0);
}

TEST_F(HttpRequestTest, InterruptedDownloadResumesByteExact)
{
    ASSERT_TRUE(server.isReady());
    server.defineBlob("video.mp4", 300000, 7);
    // The out folder does not exist yet, so the download has to create it before it can put the
    // file there.
    const QString dest = dir.filePath("out/video.mp4");

    // Reference: one uninterrupted download.
    auto whole = ASIHTTPRequest::initWithURL(server.url("/download/video.mp4"));
    whole->setDownloadDestinationPath(dir.filePath("whole.mp4"));
    ASSERT_TRUE(run(whole).result->successed());
    const QByteArray expected = fileBytes(dir.filePath("whole.mp4"));
    ASSERT_EQ(expected.size(), 300000);

    // The connection drops after 100000 bytes: a network failure, the bytes kept in the temporary file.
    auto first = ASIHTTPRequest::initWithURL(server.url("/download/video.mp4?dropAfter=100000"));
    first->setDownloadDestinationPath(dest);
    first->setAllowResumeForFileDownloads(true);
    expectNetworkFailure(run(first));
    EXPECT_FALSE(QFile::exists(dest));
    const qint64 kept = QFileInfo(first->temporaryFileDownloadPath()).size();
    // With nothing kept, the second attempt would be a plain download and would prove nothing
    // about resuming. Fewer than 100000 bytes are fine, as some may be lost when the connection
    // drops.
    ASSERT_GT(kept, 0);
    ASSERT_LE(kept, 100000);

    // The second attempt continues from there and progress counts the bytes already held.
    auto second = ASIHTTPRequest::initWithURL(server.url("/download/video.mp4"));
    second->setDownloadDestinationPath(dest);
    second->setAllowResumeForFileDownloads(true);
    // A new request object finds the kept bytes although its address lacks the dropAfter query, so
    // the link between the attempts is not the full address.
    Outcome o = run(second, true);
    ASSERT_TRUE(o.result->successed());
    // 206 is Partial Content: the server sent just the rest. A 200 would mean that the whole file
    // was sent again.
    EXPECT_EQ(second->responseStatusCode(), 206);
    EXPECT_EQ(fileBytes(dest), expected);
    EXPECT_FALSE(QFile::exists(second->temporaryFileDownloadPath()));
    ASSERT_FALSE(o.progress.isEmpty());
    // If 100000 bytes were kept, the first value is at least about 0.333; the small margin absorbs
    // rounding in the division.
    EXPECT_GE(o.progress.first(), double(kept) / 300000 - 1e-9);
    EXPECT_DOUBLE_EQ(o.progress.last(), 1.0);
}

TEST_F(HttpRequestTest, StaleTemporaryFileIsRestartedNotAppended)
{
    ASSERT_TRUE(server.isReady());
    server.defineBlob("pic", 50000, 1);
    const QString dest = dir.filePath("pic.jpg");
    auto first = ASIHTTPRequest::initWithURL(server.url("/download/pic?dropAfter=20000"));
    first->setDownloadDestinationPath(dest);
    first->setAllowResumeForFileDownloads(true);
    expectNetworkFailure(run(first));

    // The file changed on the server meanwhile (same size, other bytes).
    server.defineBlob("pic", 50000, 2);
    auto fresh = ASIHTTPRequest::initWithURL(server.url("/download/pic"));
    fresh->setDownloadDestinationPath(dir.filePath("fresh.jpg"));
    ASSERT_TRUE(run(fresh).result->successed());

    auto second = ASIHTTPRequest::initWithURL(server.url("/download/pic"));
    second->setDownloadDestinationPath(dest);
    second->setAllowResumeForFileDownloads(true);
    ASSERT_TRUE(run(second).result->successed());
    // Appending would give up to 20000 old bytes followed by new ones, again 50000 in total, so
    // the size would look right and only the comparison of bytes tells them apart.
    EXPECT_EQ(fileBytes(dest), fileBytes(dir.filePath("fresh.jpg")));

    // A temporary file longer than the file on the server (the server cannot continue it) starts over too.
    {
        // The third request uses the same destination, so it meets these 60000 bytes, which end
        // past the 50000 that the server has. The block closes the file before that request
        // starts.
        QFile temp(second->temporaryFileDownloadPath());
        ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
        temp.write(QByteArray(60000, 'x'));
    }
    // Without this the copy from the second request would satisfy the comparison even if the third
    // stored nothing.
    QFile::remove(dest);
    auto third = ASIHTTPRequest::initWithURL(server.url("/download/pic"));
    third->setDownloadDestinationPath(dest);
    third->setAllowResumeForFileDownloads(true);
    ASSERT_TRUE(run(third).result->successed());
    EXPECT_EQ(fileBytes(dest), fileBytes(dir.filePath("fresh.jpg")));
}

TEST_F(HttpRequestTest, DownloadAnsweredWithAnErrorStatusFailsAndStoresNothing)
{
    ASSERT_TRUE(server.isReady());
    const QString dest = dir.filePath("missing.bin");
    auto request = ASIHTTPRequest::initWithURL(server.url("/download/missing"));
    request->setDownloadDestinationPath(dest);
    request->setAllowResumeForFileDownloads(true);
    expectNetworkFailure(run(request));
    EXPECT_EQ(request->responseStatusCode(), 404);
    EXPECT_FALSE(QFile::exists(dest));
    // An error body left here could be taken by the next attempt as the start of the file.
    EXPECT_FALSE(QFile::exists(request->temporaryFileDownloadPath()));
}

TEST_F(HttpRequestTest, CredentialsNeverReachTheLog)
{
    ASSERT_TRUE(server.isReady());
    OLLogManager::GetInstance()->setLevel(0);
    ASSERT_TRUE(OLLogManager::GetInstance()->start(dir.filePath("logs")));
    auto request = ASIHTTPRequest::initWithURL(server.url("/test/echo"));
    request->addPostValue("TOKEN-4f9a2c", "token");
    request->addPostValue("PASSWORD-77e1", "password");
    request->addPostValue("SINA-0b3d", "sinaToken");
    request->addPostValue("visible-value", "other");
    ASSERT_TRUE(run(request).result->successed());
    // Lines still held in memory have to reach the file before it is read, or the checks for
    // missing secrets could pass on an incomplete log.
    OLLogManager::GetInstance()->flush();
    const QByteArray log = fileBytes(OLLogManager::GetInstance()->currentLogFile());
    OLLogManager::GetInstance()->stop();
    EXPECT_TRUE(log.contains("visible-value")) << "the request was logged";
    for (const char* secret : {"TOKEN-4f9a2c", "PASSWORD-77e1", "SINA-0b3d"})
        EXPECT_FALSE(log.contains(secret)) << secret;
}

TEST_F(HttpRequestTest, RequestSentFromAnotherThreadCompletesOnTheMainThread)
{
    ASSERT_TRUE(server.isReady());
    auto outcome = std::make_shared<Outcome>();
    // The thread runs no event loop and ends right after the send, and the local request pointer
    // goes with it, so the send path must keep the request alive and do its later work elsewhere.
    std::thread worker([&] {
        auto request = ASIHTTPRequest::initWithURL(server.url("/test/echo"));
        request->addPostValue("v", "k");
        request->asyncRequest(OLAsyncCallback([outcome](const OLAsyncResult& r) {
            outcome->result = r;
            outcome->onMain = ol::isMainThread();
        }));
    });
    worker.join();
    // The callback runs on this waiting thread, so outcome is not written and read by two threads
    // at once and needs no lock.
    ASSERT_TRUE(oltest::waitUntil([&] { return outcome->result.has_value(); }, 30000));
    EXPECT_TRUE(outcome->result->successed());
    EXPECT_TRUE(outcome->onMain);
    EXPECT_EQ(echoOf(*outcome)["fields"].toArray(), (QJsonArray{QJsonArray{"k", "v"}}));
}
