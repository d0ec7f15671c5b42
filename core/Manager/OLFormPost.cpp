/*
 * Sends form posts and plain GETs and reads their replies into JSON or a library error. The
 * posting functions meet in postToAddress, which builds the request, and send, which delivers the
 * reply to the caller's handler and then has the login renewed if the service refused the posted
 * token. OLPostAndAnswer and OLPostLogged add OLReadReply on top, so their callers deal with
 * results instead of raw bodies. A false return means that nothing was sent and no handler will
 * run; later failures arrive through the handler or callback.
 */
#include "Manager/OLFormPost.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLLog.h"
#include "Base/OLMainThread.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLLoginManager.h"
#include "Utils/ASIHTTPRequest.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPointer>
#include <QUrl>

namespace {

// Whether a finished reply is the service's "token invalid" answer.
bool refusesToken(const QByteArray& body)
{
    // The byte search spares most replies a second parse. The parse then checks the place: a body
    // with the code only inside "error_info" passes the search but is no refusal.
    if (!body.contains("ERROR_00003"))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() && doc.object().value(QLatin1String("error_code")).toString() == QLatin1String("ERROR_00003");
}

// postedToken: the login token the request carried ("token" field), if any; when the service refuses it, the
// login manager signs in again after the caller has had the answer.
void send(QObject* guard, const ASIHTTPRequestPtr& request, OLFormDone done, const QString& postedToken = {})
{
    // A null weak pointer alone could mean either "destroyed" or "no guard given", so guarded
    // records which one it was; without a guard the reply is always delivered.
    QPointer<QObject> weak(guard);
    request->asyncRequest(OLAsyncCallback([weak, guarded = guard != nullptr, done, postedToken](const OLAsyncResult& result) {
        if (guarded && !weak)
            return;
        OLFormReply reply;
        const auto req = result.result().value<ASIHTTPRequestPtr>();
        // A failure without an error of its own gets the network error, because readers tell a
        // failed exchange only by a non-null transportError.
        if (!result.successed())
            reply.transportError = result.error().isNull() ? OLMakeError(OLErrorCodeNetwork, QString(), OL_TEXT_NETWORK_UNREACHABLE)
                                                           : result.error();
        else if (req)
            reply.body = req->responseData();
        // The handler may destroy the guard; what follows uses only the closure's own copies.
        // After a transport failure the body is empty, so no renewal starts.
        done(reply);
        if (!postedToken.isEmpty() && refusesToken(reply.body))
            if (OLLoginManager* login = OLLoginEnvironment::loginManager())
                login->renewLoginAfterTokenRefused(postedToken);
    }));
}

} // namespace

bool OLPostForm(QObject* guard, const QString& key, const OLFormFields& fields, const QList<OLFormFile>& files,
                OLFormDone done, qint64 errorCode, OLError* error)
{
    return OLPostFormWithProgress(guard, key, fields, files, OLAsyncCallback(), std::move(done), errorCode, error);
}

namespace {
bool postToAddress(QObject* guard, const QString& address, const OLFormFields& fields, const QList<OLFormFile>& files,
                   const OLAsyncCallback& progress, OLFormDone done, qint64 errorCode, OLError* error)
{
    // Checked before the request is built; the caller must report this failure itself, as done is
    // not called.
    if (address.isEmpty()) {
        OLSetError(error, OLMakeError(errorCode, QString(), QString()));
        return false;
    }
    ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(address);
    request->setRequestMethod(QStringLiteral("POST"));
    // Fields are (name, value) pairs while addPostValue takes the value first, hence second before
    // first.
    for (const auto& field : fields)
        request->addPostValue(field.second, field.first);
    for (const OLFormFile& file : files)
        request->addFile(file.path, file.fileName, file.contentType, file.field);
    request->enableUploadProgress(progress);
    // Stays empty when no field is called "token", which turns the renewal off; with several such
    // fields the last one counts.
    QString postedToken;
    for (const auto& field : fields)
        if (field.first == QLatin1String("token"))
            postedToken = field.second;
    send(guard, request, std::move(done), postedToken);
    return true;
}
} // namespace

bool OLPostFormWithProgress(QObject* guard, const QString& key, const OLFormFields& fields,
                            const QList<OLFormFile>& files, const OLAsyncCallback& progress, OLFormDone done,
                            qint64 errorCode, OLError* error)
{
    // A key without an endpoint comes back as an empty address, which postToAddress turns into the
    // false return.
    return postToAddress(guard, OLLoginEnvironment::endpointAddress(key), fields, files, progress, std::move(done),
                         errorCode, error);
}

bool OLPostFormToAddress(QObject* guard, const QString& address, const OLFormFields& fields, OLFormDone done,
                         qint64 errorCode, OLError* error)
{
    return postToAddress(guard, address, fields, {}, OLAsyncCallback(), std::move(done), errorCode, error);
}

void OLGetAddress(QObject* guard, const QString& address, OLFormDone done)
{
    ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(address);
    request->setRequestMethod(QStringLiteral("GET"));
    // No posted token is passed, so a GET never starts a login renewal.
    send(guard, request, std::move(done));
}

// The checks go from the outside in: transport, then JSON, then the service's code. Each one
// returns, so read.ok is set only when all three pass, and read.json is filled only then.
OLReplyRead OLReadReply(const OLFormReply& reply, const OLReplyErrors& errors)
{
    OLReplyRead read;
    if (reply.transportError) {
        read.error = errors.keepTransportError ? reply.transportError : OLMakeError(errors.code, QString(), QString());
        return read;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    // An empty body and a JSON array end here too, since only an object can carry "error_code".
    if (!doc.isObject()) {
        read.error = OLMakeError(errors.unreadableCode ? errors.unreadableCode : errors.code, QString(), QString());
        return read;
    }
    const QJsonObject json = doc.object();
    const QJsonValue codeValue = json.value(QLatin1String("error_code"));
    // A null "error_code" counts as none. Any other value is a failure, even 0: {"error_code":0}
    // goes on with the server code "0".
    if (codeValue.isUndefined() || codeValue.isNull()) {
        read.ok = true;
        read.json = json;
        return read;
    }
    // Numbers become decimal text so that one table of strings serves both forms: 1203 and "1203"
    // match the same entry.
    const QString serverCode = codeValue.isString() ? codeValue.toString() : QString::number(codeValue.toInteger());
    // The first matching entry wins. With errors.code 55000000, an entry whose code is 0 reports
    // 55000000 with its own message.
    for (const OLServerErrorText& t : errors.texts) {
        if (serverCode == QLatin1String(t.serverCode)) {
            read.error = OLMakeError(t.code ? t.code : errors.code, serverCode, t.message);
            return read;
        }
    }
    const QString info = errors.useServerInfo ? json.value(QLatin1String("error_info")).toString() : QString();
    read.error = OLMakeError(errors.code, serverCode, info);
    return read;
}

bool OLPostAndAnswer(QObject* guard, const QString& key, const OLFormFields& fields, const QList<OLFormFile>& files,
                     const OLReplyErrors& errors, const OLAsyncCallback& callback, OLError* error, OLReplyMapper onReply)
{
    // The handler runs after this function has returned, so it captures errors, callback and
    // onReply by value. When the post is not sent, only *error is filled and callback stays
    // unanswered.
    return OLPostForm(
        guard, key, fields, files,
        [errors, callback, onReply](const OLFormReply& reply) {
            const OLReplyRead read = OLReadReply(reply, errors);
            if (!read.ok) {
                callback.invokeInMainThread(OLAsyncResult::failure(read.error));
                return;
            }
            callback.invokeInMainThread(onReply ? onReply(read.json) : OLAsyncResult::success());
        },
        errors.code, error);
}

bool OLPostLogged(QObject* guard, const QString& key, const OLFormFields& fields, qint64 code, const QString& failText,
                  const OLAsyncCallback& callback, std::function<void(const QJsonObject&)> onOk, OLError* error)
{
    OLReplyErrors errors;
    errors.code = code;
    errors.keepTransportError = true;
    return OLPostForm(
        guard, key, fields, {},
        [errors, failText, callback, onOk](const OLFormReply& reply) {
            const OLReplyRead read = OLReadReply(reply, errors);
            if (!read.ok) {
                OLLog(OLLogLevelError, failText.arg(read.error.getDescription()));
                callback.invokeInMainThread(OLAsyncResult::failure(read.error));
                return;
            }
            // callback is answered here only on failure; on success onOk has to answer it. onOk is
            // called unchecked, so it must not be empty.
            onOk(read.json);
        },
        code, error);
}

OLReplyErrors OLReplyErrorsOf(qint64 code, std::vector<OLServerErrorText> texts)
{
    // The other settings keep their defaults: transport failures and unreadable bodies take code,
    // and unmapped server codes get an empty message.
    OLReplyErrors e;
    e.code = code;
    e.texts = std::move(texts);
    return e;
}

bool OLFailNow(OLError* error, qint64 code, const QString& message)
{
    OLSetError(error, OLMakeError(code, QString(), message));
    // The constant false lets a caller write the whole failure as one return statement.
    return false;
}

OLFormFile OLPortraitFile(const QString& path)
{
    // The part claims what the file holds: the service refuses a picture of another type than it claims.
    QFile file(path);
    // A file that cannot be opened or holds fewer than two bytes fails the comparison and is
    // labelled as PNG.
    const bool jpeg = file.open(QIODevice::ReadOnly) && file.read(2) == QByteArray("\xff\xd8", 2);
    return {QStringLiteral("pic"), path, QStringLiteral("portrait"), jpeg ? QStringLiteral("image/jpeg") : QStringLiteral("image/x-png")};
}

QString OLUploadedPictureUrl(const QJsonObject& json)
{
    // Once the first "pic" element is an object its "url" is final, even when empty; the top-level
    // "url" serves the other shapes.
    const QJsonValue pics = json.value(QLatin1String("pic"));
    if (pics.isArray() && !pics.toArray().isEmpty() && pics.toArray().first().isObject())
        return pics.toArray().first().toObject().value(QLatin1String("url")).toString();
    return json.value(QLatin1String("url")).toString();
}

bool OLCarriesSecretsSafely(const QString& address)
{
    // QUrl lower-cases the scheme and host while parsing, so "HTTPS" and "LocalHost" match as
    // well.
    const QUrl url(address);
    if (url.scheme() == QLatin1String("https"))
        return !url.host().isEmpty();
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    // QHostAddress parses literal addresses and resolves no names, so a host name other than
    // "localhost" is refused even if it points to this machine.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}
