/*
 * Runs one HTTP exchange, a plain request, a form, a multipart upload or a download to a file, and
 * hands the request itself to a callback when it is over. asyncRequest moves the work to the main
 * thread; start checks the address, send builds the request, and the reply's signals drive
 * onHeadersOrData and onFinished. Each outcome ends in complete, directly or through fail, and
 * complete acts once. Downloads collect in a temporary file that can be resumed later and may
 * restart once from the beginning. A request keeps itself alive from asyncRequest until complete.
 */
#include "Utils/ASIHTTPRequest.h"

#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Utils/OLAppInfo.h"
#include "Utils/OLLibUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <zlib.h>

namespace {

// Used when neither the request nor the app's settings give a timeout above zero.
constexpr double kDefaultTimeoutSeconds = 30;
// Form fields whose values never reach the log.
const QStringList kSecretFields = {QStringLiteral("token"), QStringLiteral("password"), QStringLiteral("sinaToken")};
// Texts users write (posts, comments, forwards): a traffic line gives only their length.
const QStringList kPrivateTextFields = {QStringLiteral("content"), QStringLiteral("message"), QStringLiteral("extra")};

// Booleans become 1 or 0, where QVariant would write true or false. Floating-point values take the
// shortest text that reads back to the same number, so 0.1 stays 0.1.
QString fieldText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

// A gzip (or zlib) body inflated; the body unchanged when it does not inflate.
QByteArray inflateBody(const QByteArray& body)
{
    // 15 is the largest window zlib supports; adding 32 makes it recognise a gzip or a zlib header
    // by itself.
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK)
        return body;
    QByteArray out;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    zs.avail_in = static_cast<uInt>(body.size());
    char buf[16384];
    int rc = Z_OK;
    // Each pass yields at most one buffer: 40000 bytes come out as 16384, 16384 and 7232. A body
    // that is cut off ends the loop without Z_STREAM_END and so is returned as it came.
    while (rc == Z_OK) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buf, static_cast<qsizetype>(sizeof buf - zs.avail_out));
        if (rc == Z_BUF_ERROR && zs.avail_in == 0)
            break;
    }
    // Stands before the result check so that zlib's state is freed on failure too.
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        OLLog(OLLogLevelError, QStringLiteral("HTTP reply announced gzip but does not inflate"));
        return body;
    }
    return out;
}

// Quotes and line breaks are escaped because the text goes into a part's header: a raw quote would
// end the value and a raw line break would end the header line. The name a"b is sent as "a%22b".
QByteArray quoted(const QString& s)
{
    QByteArray v = s.toUtf8();
    v.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + v + '"';
}

} // namespace

// Requests must be held by a shared pointer, since asyncRequest and complete call
// shared_from_this.
ASIHTTPRequestPtr ASIHTTPRequest::initWithURL(const QString& url)
{
    return ASIHTTPRequestPtr(new ASIHTTPRequest(url));
}

ASIHTTPRequest::ASIHTTPRequest(const QString& url)
    : m_url(url)
{
}

// Disconnects before aborting: abort makes the reply emit finished, which must not reach an object
// being destroyed.
ASIHTTPRequest::~ASIHTTPRequest()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

// An explicit method wins; otherwise the presence of fields or files decides. It is worked out
// anew at each call, so adding a field can turn a GET into a POST.
QString ASIHTTPRequest::requestMethod() const
{
    if (!m_method.isEmpty())
        return m_method.toUpper();
    return m_fields.isEmpty() && m_files.isEmpty() ? QStringLiteral("GET") : QStringLiteral("POST");
}

// Leaves exactly one entry for the key, at the place of its first one. Setting a to 9 in a=1, b=2,
// a=3 gives a=9, b=2. After a removal the index stays, because the next entry has moved into its
// place.
void ASIHTTPRequest::setPostValue(const QVariant& value, const QString& key)
{
    const QString text = fieldText(value);
    qsizetype first = -1;
    for (qsizetype i = 0; i < m_fields.size();) {
        if (m_fields[i].first == key) {
            if (first < 0) {
                first = i;
                m_fields[i].second = text;
                ++i;
            } else {
                m_fields.removeAt(i);
            }
        } else {
            ++i;
        }
    }
    if (first < 0)
        m_fields.append({key, text});
}

// Appends even when the key is already there, which is how a form repeats a field; setPostValue
// would replace it.
void ASIHTTPRequest::addPostValue(const QVariant& value, const QString& key) { m_fields.append({key, fieldText(value)}); }

// The file is not opened until send, so it must still exist then. An empty name falls back to the
// last part of the path.
void ASIHTTPRequest::addFile(const QString& filePath, const QString& fileName, const QString& contentType,
                             const QString& key)
{
    m_files.append({key, fileName.isEmpty() ? QFileInfo(filePath).fileName() : fileName, contentType, filePath, {}});
}

// The path stays null, and that is how send tells data held in memory from a file on disk.
void ASIHTTPRequest::addData(const QByteArray& data, const QString& fileName, const QString& contentType,
                             const QString& key)
{
    m_files.append({key, fileName.isEmpty() ? QStringLiteral("file") : fileName, contentType, {}, data});
}

// send applies these after its standard headers, so a header of the same name replaces the
// standard one.
void ASIHTTPRequest::addRequestHeader(const QString& name, const QString& value)
{
    m_headers.append({name.toUtf8(), value.toUtf8()});
}

// A later request finds the partial file by this name, so the same destination must lead to the
// same path. For a.zip it is a.zip.download, with the ETag kept beside it in a.zip.download.etag.
QString ASIHTTPRequest::temporaryFileDownloadPath() const
{
    return m_temporaryPath.isEmpty() ? m_destinationPath + QStringLiteral(".download") : m_temporaryPath;
}

double ASIHTTPRequest::timeOutSeconds() const
{
    if (m_timeoutSeconds > 0)
        return m_timeoutSeconds;
    bool ok = false;
    double configured = OLAppInfo::value(OLAppInfoHttpTimeoutSeconds).toDouble(&ok);
    return ok && configured > 0 ? configured : kDefaultTimeoutSeconds;
}

// Asks the live reply while there is one. complete copies the headers before it drops the reply,
// so callbacks read the copy, without regard to case as HTTP header names require.
QByteArray ASIHTTPRequest::responseHeader(const QByteArray& name) const
{
    if (m_reply)
        return m_reply->rawHeader(name);
    for (const auto& [k, v] : m_responseHeaders)
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

QNetworkAccessManager* ASIHTTPRequest::network()
{
    // One client for the process, living on the main thread with the application object.
    static QPointer<QNetworkAccessManager> nam;
    // The manager goes away with the application object, its parent; the QPointer then turns null
    // and a new one is made. The redirect policy follows redirects except from https to http.
    if (!nam) {
        nam = new QNetworkAccessManager(QCoreApplication::instance());
        nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    }
    return nam;
}

// A request runs once. A second call returns at once and its callback is not kept.
void ASIHTTPRequest::asyncRequest(const OLAsyncCallback& callback)
{
    if (m_started)
        return;
    m_started = true;
    m_callback = callback;
    // Holds the request until complete releases it, so the caller may drop its own pointer while
    // the exchange runs.
    m_self = shared_from_this();
    if (ol::isMainThread()) {
        start();
    } else {
        // The exchange runs on the main thread's event loop: the request's signals must be delivered there.
        if (QCoreApplication::instance())
            moveToThread(QCoreApplication::instance()->thread());
        ASIHTTPRequestPtr self = m_self;
        ol::runOnMain(nullptr, [self] { self->start(); });
    }
}

// The lists match keys exactly, including case, and other fields are logged in full. A new field
// with a secret or private text therefore has to be added to one of the lists above.
QString ASIHTTPRequest::logFields() const
{
    QStringList parts;
    for (const auto& [k, v] : m_fields)
        parts << k + QLatin1Char('=')
                     + (kSecretFields.contains(k)         ? QStringLiteral("***")
                        : kPrivateTextFields.contains(k) ? QStringLiteral("<%1 chars>").arg(v.size())
                                                         : v);
    for (const auto& f : m_files)
        parts << f.key + QStringLiteral("=<file ") + f.fileName + QLatin1Char('>');
    return parts.join(QLatin1Char('&'));
}

// The query is stripped from the logged address because it may carry values that logFields would
// have masked.
void ASIHTTPRequest::start()
{
    const QUrl url(m_url, QUrl::StrictMode);
    OLLog(OLLogLevelHttp, QStringLiteral("HTTP %1 %2 %3").arg(requestMethod(), url.toString(QUrl::RemoveQuery), logFields()));
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty()) {
        // Deliver on a later pass, as for any other failure.
        ol::runOnMain(this, [this] { fail(QStringLiteral("not an http address")); });
        return;
    }
    send(m_allowResume && isDownload());
}

// Can run twice for one request: from start and again from restartDownload. It therefore resets
// what belongs to a single exchange.
void ASIHTTPRequest::send(bool resume)
{
    QNetworkRequest req{QUrl(m_url)};
    req.setRawHeader("Client-Type", "IOS");
    // A file is stored byte for byte as sent (a compressed transfer could not be resumed by byte ranges).
    if (!isDownload())
        req.setRawHeader("Accept-Encoding", "gzip");
    const QString oemTag = OLAppInfo::stringValue(OLAppInfoOemTag);
    if (!oemTag.isEmpty())
        req.setRawHeader("OemTag", oemTag.toUtf8());
    req.setHeader(QNetworkRequest::UserAgentHeader, OLLibUtils::userAgent());
    for (const auto& [name, value] : m_headers)
        req.setRawHeader(name, value);
    // The setting is in seconds and Qt takes milliseconds: 30 becomes 30000. It limits the time
    // without any transfer, not the length of the whole exchange.
    req.setTransferTimeout(static_cast<int>(timeOutSeconds() * 1000));

    m_headersChecked = false;
    m_bodyRead = 0;
    m_resumeOffset = 0;
    m_responseData.clear();
    // Below zero, so that a first fraction of 0 is still reported. The upload's counterpart is not
    // reset here, so its progress does not fall back on a restart.
    m_lastDownload = -1;

    if (isDownload()) {
        const QString temp = temporaryFileDownloadPath();
        QDir().mkpath(QFileInfo(temp).absolutePath());
        const QString validator = temp + QStringLiteral(".etag");
        QFileInfo info(temp);
        if (resume && info.exists() && info.size() > 0) {
            // The size is also the position of the next missing byte: 1000 bytes held are bytes 0
            // to 999, and the request asks for bytes=1000-. With If-Range the server continues
            // only if the file still has the stored ETag, and otherwise sends it whole.
            m_resumeOffset = info.size();
            req.setRawHeader("Range", "bytes=" + QByteArray::number(m_resumeOffset) + "-");
            QFile etag(validator);
            if (etag.open(QIODevice::ReadOnly))
                req.setRawHeader("If-Range", etag.readAll().trimmed());
        } else {
            // The stored ETag goes together with the bytes it describes; left behind, it could be
            // paired with other data on a later resume.
            QFile::remove(temp);
            QFile::remove(validator);
        }
    }

    QNetworkReply* reply = nullptr;
    const QString method = requestMethod();
    if (!m_files.isEmpty()) {
        auto* multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& [k, v] : m_fields) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(k));
            part.setBody(v.toUtf8());
            multi->append(part);
        }
        for (const auto& f : m_files) {
            QHttpPart part;
            part.setRawHeader("Content-Disposition",
                              "form-data; name=" + quoted(f.key) + "; filename=" + quoted(f.fileName));
            part.setRawHeader("Content-Type",
                              f.contentType.isEmpty() ? QByteArray("application/octet-stream") : f.contentType.toUtf8());
            if (!f.path.isNull()) {
                // Parented to the multipart object, so deleting that object, or later the reply
                // that owns it, also closes and frees the file.
                auto* file = new QFile(f.path, multi);
                if (!file->open(QIODevice::ReadOnly)) {
                    delete multi;
                    ol::runOnMain(this, [this, path = f.path] { fail(QStringLiteral("cannot read ") + path); });
                    return;
                }
                part.setBodyDevice(file);
            } else {
                part.setBody(f.data);
            }
            multi->append(part);
        }
        reply = network()->sendCustomRequest(req, method.toUtf8(), multi);
        // The parts are read while the upload runs, so they must live as long as the reply and are
        // freed with it.
        multi->setParent(reply);
    } else if (method == QLatin1String("POST") || !m_fields.isEmpty()) {
        // Fields travel in the body whatever the method is, and a POST without fields sends an
        // empty one. Encoding keys and values keeps separators apart: the value a b&c becomes
        // a%20b%26c.
        QByteArray body;
        for (const auto& [k, v] : m_fields) {
            if (!body.isEmpty())
                body += '&';
            body += QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v);
        }
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded; charset=utf-8");
        reply = network()->sendCustomRequest(req, method.toUtf8(), body);
    } else {
        reply = network()->sendCustomRequest(req, method.toUtf8());
    }
    m_reply = reply;

    connect(reply, &QNetworkReply::readyRead, this, &ASIHTTPRequest::onHeadersOrData);
    connect(reply, &QNetworkReply::finished, this, &ASIHTTPRequest::onFinished);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (total > 0)
            reportProgress(m_uploadProgress, double(sent) / double(total), m_lastUpload);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // Waits for the header check, since that may set the resume offset back to 0. With 300
        // bytes held and 100 of the remaining 700 received, the fraction is 400 / 1000 = 0.4.
        if (total > 0 && m_headersChecked && m_status / 100 == 2)
            reportProgress(m_downloadProgress, double(m_resumeOffset + received) / double(m_resumeOffset + total),
                           m_lastDownload);
    });
}

// Reports only a fraction above the last one. The caller passes its own counter by reference,
// which keeps upload and download apart.
void ASIHTTPRequest::reportProgress(const OLAsyncCallback& callback, double fraction, double& last)
{
    if (!callback || fraction <= last)
        return;
    last = fraction;
    callback.invokeInMainThread(OLAsyncResult::success(fraction));
}

// First bytes of a reply: check the status and, for a download, where the data goes.
void ASIHTTPRequest::onHeadersOrData()
{
    if (!m_reply)
        return;
    if (!m_headersChecked) {
        // Set before anything below can abort, so a call that comes back in through the finished
        // signal does not check the headers again.
        m_headersChecked = true;
        m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (isDownload() && m_status / 100 == 2) {
            const QString temp = temporaryFileDownloadPath();
            bool append = false;
            if (m_resumeOffset > 0 && m_status == 206) {
                // Resume only where the server continues exactly at the end of the temporary file.
                static const QRegularExpression range(QStringLiteral("^bytes (\\d+)-"));
                auto m = range.match(QString::fromLatin1(m_reply->rawHeader("Content-Range")));
                if (!m.hasMatch() || m.captured(1).toLongLong() != m_resumeOffset) {
                    restartDownload();
                    return;
                }
                append = true;
            }
            if (!append)
                m_resumeOffset = 0; // the whole file comes again: start the temporary file over
            m_tempFile = std::make_unique<QFile>(temp);
            if (!m_tempFile->open(append ? QIODevice::Append : (QIODevice::WriteOnly | QIODevice::Truncate))) {
                // The abort comes back as a cancelled reply, which onFinished turns into a
                // failure.
                m_reply->abort();
                return;
            }
            const QByteArray etag = m_reply->rawHeader("ETag");
            QFile validator(temp + QStringLiteral(".etag"));
            // The new ETag is stored for a later resume. Without one in the reply, a stored tag
            // would belong to an earlier answer and is removed.
            if (!etag.isEmpty() && validator.open(QIODevice::WriteOnly | QIODevice::Truncate))
                validator.write(etag);
            else if (etag.isEmpty())
                QFile::remove(validator.fileName());
        } else if (isDownload() && m_status == 416 && m_resumeOffset > 0) {
            // The temporary file does not fit the file on the server any more.
            restartDownload();
            return;
        }
    }
    // Without an open temporary file the bytes are kept in memory; for a download this includes
    // the body of an error answer.
    const QByteArray chunk = m_reply->readAll();
    m_bodyRead += chunk.size();
    if (m_tempFile && m_tempFile->isOpen()) {
        if (m_tempFile->write(chunk) != chunk.size()) {
            OLLog(OLLogLevelError, QStringLiteral("cannot write %1").arg(m_tempFile->fileName()));
            m_reply->abort();
        }
    } else {
        m_responseData += chunk;
    }
}

// Allowed once; a second demand aborts and so fails the request. The old reply is disconnected
// first, because its finished signal would otherwise end the request that is about to start again.
void ASIHTTPRequest::restartDownload()
{
    if (m_restarted) {
        m_reply->abort();
        return;
    }
    m_restarted = true;
    OLLog(OLLogLevelHttp, QStringLiteral("HTTP download of %1 restarts from the beginning").arg(m_url));
    QNetworkReply* old = m_reply;
    old->disconnect(this);
    old->abort();
    old->deleteLater();
    m_tempFile.reset();
    send(false);
}

void ASIHTTPRequest::onFinished()
{
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // Takes in what is still unread and, when the reply had no body and readyRead never came,
    // makes the header check happen at all.
    onHeadersOrData();
    if (m_reply != reply)
        return; // a restart took over
    // Closing writes out buffered bytes before the file is renamed.
    if (m_tempFile) {
        m_tempFile->close();
    }
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A transport failure: no status at all, or the connection broke (dropped, timed out, malformed) even after
    // a status line. Errors that only mirror the HTTP status (4xx, 5xx) are finished exchanges.
    const int code = reply->error();
    const bool statusOnly = (code >= QNetworkReply::ContentAccessDenied && code < QNetworkReply::ProtocolUnknownError)
                            || code >= QNetworkReply::InternalServerError;
    // A 404 counts as a finished exchange and goes on; a timeout after a 200 status line does not.
    // For requests that are not downloads, success therefore means an answer arrived, and the
    // caller has to look at the status.
    if (code != QNetworkReply::NoError && (m_status == 0 || !statusOnly)) {
        fail(reply->errorString());
        return;
    }
    if (isDownload()) {
        if (m_status / 100 != 2) {
            fail(QStringLiteral("HTTP status %1").arg(m_status));
            return;
        }
        // A file sent as it is that ends short of the length its headers announced was cut (the connection closed
        // early, which the network layer does not always report as an error). The bytes held stay in the temporary
        // file for a resume. (A compressed transfer announces its compressed length: not compared.)
        const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
        bool announced = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&announced);
        // Both numbers cover this exchange alone: a 1000-byte file resumed at 400 announces 600,
        // and m_bodyRead also starts from 0.
        if ((coding.isEmpty() || coding == "identity") && announced && m_bodyRead < length) {
            fail(QStringLiteral("the connection closed after %1 of %2 bytes").arg(m_bodyRead).arg(length));
            return;
        }
        const QString temp = temporaryFileDownloadPath();
        // QFile::rename does not overwrite, so an existing file has to go first.
        QFile::remove(m_destinationPath);
        QDir().mkpath(QFileInfo(m_destinationPath).absolutePath());
        if (!QFile::rename(temp, m_destinationPath)) {
            fail(QStringLiteral("cannot move the download into place"));
            return;
        }
        // Removed only after the move succeeded; on failure the temporary file keeps its ETag and
        // can still be resumed.
        QFile::remove(temp + QStringLiteral(".etag"));
        // Covers servers that gave no total; if 1.0 was already reported, this call does nothing.
        reportProgress(m_downloadProgress, 1.0, m_lastDownload);
    } else if (reply->rawHeader("Content-Encoding").trimmed().toLower() == "gzip") {
        // Needed because send sets Accept-Encoding itself, and Qt then leaves the decompression to
        // the caller.
        m_responseData = inflateBody(m_responseData);
    }
    if (requestMethod() != QLatin1String("GET"))
        reportProgress(m_uploadProgress, 1.0, m_lastUpload);
    OLLog(OLLogLevelHttp, QStringLiteral("HTTP %1 %2 answered %3 (%4 bytes)")
                               .arg(requestMethod(), QUrl(m_url).toString(QUrl::RemoveQuery))
                               .arg(m_status)
                               .arg(isDownload() ? QFileInfo(m_destinationPath).size() : m_responseData.size()));
    complete(true);
}

// The reason goes to the log, while the callback gets a general network error. The temporary file
// is closed but stays on disk for a resume.
void ASIHTTPRequest::fail(const QString& reason)
{
    OLLog(OLLogLevelError, QStringLiteral("HTTP %1 %2 failed: %3")
                               .arg(requestMethod(), QUrl(m_url).toString(QUrl::RemoveQuery), reason));
    if (m_reply && !m_reply->isFinished()) {
        m_reply->disconnect(this);
        m_reply->abort();
    }
    if (m_tempFile)
        m_tempFile->close();
    m_error = OLMakeError(OLErrorCodeNetwork, QString(), OL_TEXT_NETWORK_UNREACHABLE);
    complete(false);
}

void ASIHTTPRequest::complete(bool successed)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_reply) {
        // Copied before the reply is let go, so responseHeader still answers inside the callback.
        m_responseHeaders = m_reply->rawHeaderPairs();
        m_reply->disconnect(this);
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // Moving the pointer out ends the request's hold on itself, while the local copy keeps the
    // object alive to the end of this method.
    ASIHTTPRequestPtr self = std::move(m_self);
    if (!self)
        self = shared_from_this();
    const QVariant result = QVariant::fromValue(self);
    // Success and failure both carry the request, so the receiver can read status, headers and
    // data either way.
    m_callback.invokeInMainThread(successed ? OLAsyncResult(result, true) : OLAsyncResult(result, false, m_error));
    // A callback may itself hold this request; clearing the three breaks that circle so the object
    // can be freed.
    m_callback = {};
    m_uploadProgress = {};
    m_downloadProgress = {};
}
