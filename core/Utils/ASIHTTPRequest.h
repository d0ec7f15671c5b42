#pragma once
// ASIHTTPRequest: the HTTP send path of the core library, over Qt Network.
//
// Form requests: a POST to an address with named fields in the order given (setPostValue replaces earlier
// values of a name, addPostValue appends one more) and files as multipart parts. Plain requests: a GET of the
// address; with a download destination the reply body goes to a temporary file (resumed with Range when
// allowed) and is moved into place when complete.
//
// asyncRequest adds the common headers ("Client-Type" "IOS", "Accept-Encoding" "gzip", "OemTag" when configured)
// and the user agent, sends the request on the main thread's event loop and later calls the callback on the main
// thread:
//   - a finished exchange: successed, result = the request (QVariant of ASIHTTPRequestPtr), whatever its HTTP
//     status (form replies carry "error_code"), the body in responseData() (gzip replies decompressed);
//   - a transport failure, a time-out (a setting, 30 s by default, without any data moving), an address that is
//     not a valid http(s) address, or a download answered with a non-2xx status: not successed, the request as
//     result, the library error 1000000 "网络无法连接，请稍后再试". A download never stores an error page.
// The request keeps itself alive until its callback has been called.
//
// Logging (level 3) gives the method, the address and the form fields with the values of "token", "password" and
// "sinaToken" left out; reply bodies are not logged (they can carry tokens and messages).
#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class ASIHTTPRequest;
using ASIHTTPRequestPtr = std::shared_ptr<ASIHTTPRequest>;

class ASIHTTPRequest : public QObject, public std::enable_shared_from_this<ASIHTTPRequest>
{
    Q_OBJECT
public:
    // initWithURL: / requestWithURL:
    static ASIHTTPRequestPtr initWithURL(const QString& url);
    ~ASIHTTPRequest() override;

    QString url() const { return m_url; }
    // "GET" or "POST"; by default POST when fields or files were given, else GET.
    void setRequestMethod(const QString& method) { m_method = method; }
    QString requestMethod() const;

    // setPostValue:forKey: replaces every earlier value of key (in the place of the first one);
    // addPostValue:forKey: appends one more. Numbers go out as their decimal text.
    void setPostValue(const QVariant& value, const QString& key);
    void addPostValue(const QVariant& value, const QString& key);
    // addFile:withFileName:andContentType:forKey: and addData:withFileName:andContentType:forKey: (multipart parts).
    // An empty file name takes the file's own name; an empty content type gives "application/octet-stream".
    void addFile(const QString& filePath, const QString& fileName, const QString& contentType, const QString& key);
    void addData(const QByteArray& data, const QString& fileName, const QString& contentType, const QString& key);
    void addRequestHeader(const QString& name, const QString& value);
    void setUserInfo(const QVariantMap& info) { m_userInfo = info; }
    QVariantMap userInfo() const { return m_userInfo; }

    // Downloads: the destination, the temporary file (default: destination + ".download") and resuming.
    void setDownloadDestinationPath(const QString& path) { m_destinationPath = path; }
    QString downloadDestinationPath() const { return m_destinationPath; }
    void setTemporaryFileDownloadPath(const QString& path) { m_temporaryPath = path; }
    QString temporaryFileDownloadPath() const;
    void setAllowResumeForFileDownloads(bool allow) { m_allowResume = allow; }

    // Seconds without any data moving after which the request fails (default: the setting "httpTimeoutSeconds").
    void setTimeOutSeconds(double seconds) { m_timeoutSeconds = seconds; }
    double timeOutSeconds() const;

    // Sends the request (see the top of this file). A request is sent once; later calls do nothing.
    void asyncRequest(const OLAsyncCallback& callback);
    // Progress reports on the main thread: a successed result whose result is the fraction done (a double, 0..1).
    void enableUploadProgress(const OLAsyncCallback& callback) { m_uploadProgress = callback; }
    void enableDwonloadProgress(const OLAsyncCallback& callback) { m_downloadProgress = callback; }

    bool isFinished() const { return m_finished; }
    int responseStatusCode() const { return m_status; }
    QByteArray responseData() const { return m_responseData; }
    QString responseString() const { return QString::fromUtf8(m_responseData); }
    QByteArray responseHeader(const QByteArray& name) const;
    // The failure's library error; null after a success.
    OLError error() const { return m_error; }

    // The form's fields as sent, in order (for the send path's own checks and tests).
    const QList<QPair<QString, QString>>& postFields() const { return m_fields; }

private:
    struct FilePart {
        QString key;
        QString fileName;
        QString contentType;
        QString path;     // a file on disk, or
        QByteArray data;  // data in memory
    };

    explicit ASIHTTPRequest(const QString& url);
    static QNetworkAccessManager* network();
    void start();
    void send(bool resume);
    void onHeadersOrData();
    void onFinished();
    void restartDownload();
    void fail(const QString& reason);
    void complete(bool successed);
    void reportProgress(const OLAsyncCallback& callback, double fraction, double& last);
    bool isDownload() const { return !m_destinationPath.isEmpty(); }
    QString logFields() const;

    QString m_url;
    QString m_method;
    QList<QPair<QString, QString>> m_fields;
    QList<FilePart> m_files;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    QVariantMap m_userInfo;
    QString m_destinationPath;
    QString m_temporaryPath;
    bool m_allowResume = false;
    double m_timeoutSeconds = -1;

    OLAsyncCallback m_callback;
    OLAsyncCallback m_uploadProgress;
    OLAsyncCallback m_downloadProgress;
    double m_lastUpload = -1;
    double m_lastDownload = -1;

    ASIHTTPRequestPtr m_self; // alive while in flight
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QFile> m_tempFile;
    bool m_started = false;
    bool m_finished = false;
    bool m_headersChecked = false;
    qint64 m_bodyRead = 0; // the bytes of the current reply's body read so far
    bool m_restarted = false;
    qint64 m_resumeOffset = 0;
    int m_status = 0;
    QByteArray m_responseData;
    QList<QPair<QByteArray, QByteArray>> m_responseHeaders;
    OLError m_error;
};

Q_DECLARE_METATYPE(ASIHTTPRequestPtr)
