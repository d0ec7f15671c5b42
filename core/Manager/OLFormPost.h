#pragma once
// The account and login managers' form posts: one call that posts named fields (and files) to an endpoint
// key of the server configuration, and one reader that turns the reply into JSON or a library error.
#include "Base/OLError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QObject;

using OLFormFields = QList<QPair<QString, QString>>;

struct OLFormFile {
    QString field;
    QString path;
    QString fileName;
    QString contentType;
};

// The outcome of one exchange: a null transportError and the body for a finished exchange.
struct OLFormReply {
    OLError transportError;
    QByteArray body;
};

using OLFormDone = std::function<void(const OLFormReply&)>;

// Posts to the endpoint named by key. done runs on the main thread, unless guard has been destroyed.
// Returns false, filling *error with errorCode and an empty message, when the configuration names no
// such endpoint (nothing is sent).
bool OLPostForm(QObject* guard, const QString& key, const OLFormFields& fields, const QList<OLFormFile>& files,
                OLFormDone done, qint64 errorCode, OLError* error);
// The same with upload progress: progress gets successed results whose result is the fraction sent (a double).
class OLAsyncCallback;
bool OLPostFormWithProgress(QObject* guard, const QString& key, const OLFormFields& fields,
                            const QList<OLFormFile>& files, const OLAsyncCallback& progress, OLFormDone done,
                            qint64 errorCode, OLError* error);
// Posts named fields to a full address (services outside the configuration's endpoint table). Returns false,
// filling *error with errorCode and an empty message, when the address is empty (nothing is sent).
bool OLPostFormToAddress(QObject* guard, const QString& address, const OLFormFields& fields, OLFormDone done,
                         qint64 errorCode, OLError* error);
// A plain GET of a full address (outside services).
void OLGetAddress(QObject* guard, const QString& address, OLFormDone done);

// One server code of a failed reply and what it becomes.
struct OLServerErrorText {
    const char* serverCode;
    QString message;
    qint64 code = 0; // 0: the operation's code
};

// How an operation maps a failed reply.
struct OLReplyErrors {
    qint64 code = 0;                       // the operation's failure code
    std::vector<OLServerErrorText> texts;  // mapped server codes
    bool useServerInfo = false;    // an unmapped server code takes the reply's "error_info" as message
    bool keepTransportError = false; // a transport failure keeps the send path's own error
    qint64 unreadableCode = 0;     // code for a body that is not JSON (0: the operation's code)
};

// The reply read: ok with the JSON object, or the error to report.
struct OLReplyRead {
    bool ok = false;
    QJsonObject json;
    OLError error;
};

OLReplyRead OLReadReply(const OLFormReply& reply, const OLReplyErrors& errors);
// The mapping of an operation's code and its mapped server codes.
OLReplyErrors OLReplyErrorsOf(qint64 code, std::vector<OLServerErrorText> texts = {});
// Fails an operation before anything is sent: fills *error (when given) and answers false.
bool OLFailNow(OLError* error, qint64 code, const QString& message);

// Posts, reads the reply with errors, and answers callback on the main thread: a failure with its
// error, a readable reply with what onReply makes of the JSON (a plain success when onReply is empty).
using OLReplyMapper = std::function<class OLAsyncResult(const QJsonObject&)>;
class OLAsyncCallback;
bool OLPostAndAnswer(QObject* guard, const QString& key, const OLFormFields& fields, const QList<OLFormFile>& files,
                     const OLReplyErrors& errors, const OLAsyncCallback& callback, OLError* error,
                     OLReplyMapper onReply = {});

// Whether a secret (a password, an outside token) may be sent to an address: only over https, or over http to
// this machine (a loopback address or "localhost"), where nobody on the way can read it.
bool OLCarriesSecretsSafely(const QString& address);
// Posts with the operation's code (a transport failure keeps the send path's error) and hands a readable reply
// to onOk on the main thread; a failure is logged at level 0 with failText ("...%1...": the error's description)
// and handed to callback.
bool OLPostLogged(QObject* guard, const QString& key, const OLFormFields& fields, qint64 code, const QString& failText,
                  const OLAsyncCallback& callback, std::function<void(const QJsonObject&)> onOk, OLError* error);

// Picture uploads: the file part ("pic", file name "portrait", "image/jpeg" for a file that starts as a JPEG,
// else "image/x-png") and the answer's address (the first "pic" element's "url", else "url").
OLFormFile OLPortraitFile(const QString& path);
QString OLUploadedPictureUrl(const QJsonObject& json);
