// Uploads, forwards, the media files of voice and video messages, read and played marks, deletion.
#include "Manager/OLMessageManager.h"

#include "Base/OLLog.h"
#include "Helper/OLMessageDBHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"
#include "Utils/ASIHTTPRequest.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Shared by the picture and video senders, which refuse a file that does not exist before any
// message record is made.
const QString kInvalidParameter = QStringLiteral("参数无效！");

// Turns a service error code into text for the user. ERROR_00410 is translated when the caller
// asks for the friend check: the picture, video and forward paths pass true, the voice upload
// passes false and so reports that code with an empty text.
QString mappedText(const QString& serverCode, bool withFriendCheck)
{
    if (serverCode == QLatin1String("ERROR_00222"))
        return QStringLiteral("已将对方加入黑名单，不支持此操作！");
    if (serverCode == QLatin1String("ERROR_00221"))
        return QStringLiteral("对方设置了黑名单，不支持此操作！");
    if (withFriendCheck && serverCode == QLatin1String("ERROR_00410"))
        return QStringLiteral("您需要先通过好友验证请求！");
    // Empty but not null, so an unknown code still gives a defined text. asyncSendMessageShare
    // relies on this being empty to tell unknown codes from mapped ones.
    return QString("");
}

// A reply read: transport error (kept), not JSON or "error_code" (the operation's code with the mapped text).
struct UploadReply {
    // Starts false so that every early return in readUpload is a failure. json is filled just when
    // this is true, and error just when it is false.
    bool ok = false;
    QJsonObject json;
    OLError error;
};

// Checks in a fixed order: transport first, because the body means nothing after a failed
// transfer, then the JSON shape, then the service's own error code. Only a reply that passes all
// three has its dictionary copied out.
UploadReply readUpload(const OLFormReply& reply, qint64 code, bool withFriendCheck)
{
    UploadReply r;
    if (reply.transportError) {
        r.error = reply.transportError;
        return r;
    }
    OLJsonParser parser;
    if (!parser.parse(reply.body) || !parser.value().isObject()) {
        r.error = OLMakeError(code, QString(), QString(""));
        return r;
    }
    const QString serverCode = parser.stringValue(QStringLiteral("error_code"));
    // The test is for null, not for empty: an error_code that is read as an empty, non-null string
    // still counts as a refusal. For example ERROR_00221 gives an error with the operation's code,
    // that server code and the blacklist text.
    if (!serverCode.isNull()) {
        r.error = OLMakeError(code, serverCode, mappedText(serverCode, withFriendCheck));
        return r;
    }
    r.ok = true;
    r.json = parser.dict();
    return r;
}

// A plain mark or deletion: success, or the operation's code with an empty text (the transport's own error).
void postMark(QObject* guard, const QString& key, const OLFormFields& fields, qint64 code,
              std::function<void(const OLError&)> done)
{
    // Receives the reason when OLPostForm returns false. In that case done runs at the end of this
    // method, before postMark returns, so callers must be ready for their completion to run
    // synchronously as well as after the reply.
    OLError error;
    if (!OLPostForm(
            guard, key, fields, {},
            [code, done](const OLFormReply& reply) {
                if (reply.transportError) {
                    done(reply.transportError);
                    return;
                }
                OLJsonParser parser;
                // Three different failures end in the same error: an unreadable body, JSON that is
                // not an object, and a reply with an error_code. The service's code is not passed
                // on, unlike in readUpload, so callers of postMark can't tell these apart.
                if (!parser.parse(reply.body) || !parser.value().isObject() ||
                    !parser.stringValue(QStringLiteral("error_code")).isNull()) {
                    OLLog(OLLogLevelError, QStringLiteral("请求失败: %1").arg(code));
                    done(OLMakeError(code, QString(), QString("")));
                    return;
                }
                done(OLError());
            },
            code, &error))
        done(error);
}

bool copyFile(const QString& from, const QString& to, OLError* error, qint64 code)
{
    // QFile::copy refuses to overwrite an existing file, so an earlier file of the same name has
    // to go first.
    QFile::remove(to);
    QFile source(from);
    // The empty check comes first because audioFilePath and videoFilePath return an empty path
    // when there is no media folder. Such a target is a failure, and nothing is copied.
    if (to.isEmpty() || !source.copy(to)) {
        OLLog(OLLogLevelError, QStringLiteral("复制文件失败: %1").arg(source.errorString()));
        OLSetError(error, OLMakeError(code, QString(), source.errorString()));
        return false;
    }
    return true;
}

} // namespace

// ---- media file names ----

QString OLMessageManager::mediaFileName(const QString& messageTid, const QString& ext)
{
    // Message ids can come from the service and become part of a path, so an id is used as it
    // stands just when it is made of these characters. An id such as "a/b" contains a separator
    // and is replaced by its MD5 text. Being static, the expression is built once.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9._-]+$"));
    const bool usable = !messageTid.isEmpty() && messageTid != QLatin1String(".") &&
                        messageTid != QLatin1String("..") && safe.match(messageTid).hasMatch();
    // The same id gives the same name on each call, which is what lets the send, download, lookup
    // and delete methods find one another's files without storing a path. Changing this rule would
    // orphan the files already on disk. For example id "abc" with ".amr" gives "abc.amr".
    return (usable ? messageTid : OLLibUtils::md5OfString(messageTid)) + ext;
}

QString OLMessageManager::audioFilePath(const QString& messageTid)
{
    // No folder gives a null path rather than a bare file name, which would otherwise point into
    // the working directory. copyFile and asyncDeleteMessage test for this empty path.
    const QString folder = OLPersistentHelper::audioMessagePath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(mediaFileName(messageTid, QStringLiteral(".amr")));
}

QString OLMessageManager::videoFilePath(const QString& messageTid)
{
    const QString folder = OLPersistentHelper::videoMessagePath();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(mediaFileName(messageTid, QStringLiteral(".mp4")));
}

// A path is returned just when the file is on disk, so a null result tells the caller that the
// recording has to be downloaded first. The id must be the one the file is currently stored under:
// the local id before the upload reply, the service's id after it.
QString OLMessageManager::getMessageAudioById(const QString& messageTid) const
{
    const QString path = audioFilePath(messageTid);
    return OLLibUtils::isFileExist(path) ? path : QString();
}

QString OLMessageManager::getMessageVideoById(const QString& messageTid) const
{
    const QString path = videoFilePath(messageTid);
    return OLLibUtils::isFileExist(path) ? path : QString();
}

// ---- uploads ----

std::optional<QJsonObject> OLMessageManager::takeUploadReply(const OLMessagePtr& m, const OLFormReply& reply,
                                                             qint64 code, bool withFriendCheck,
                                                             const QString& usageEvent,
                                                             const std::function<void(const OLError&)>& fail)
{
    // Common first half of the upload replies. The id is set back to the local one and the time
    // stamped before the reply is read, so that a failed message keeps a usable id; on success the
    // caller then overwrites the id with the service's.
    m->setMessageTid(m->localId());
    m->setServerTime(serverClock());
    const UploadReply r = readUpload(reply, code, withFriendCheck);
    if (!r.ok) {
        OLLog(OLLogLevelError, QStringLiteral("上传失败: %1, %2").arg(m->localId()).arg(r.error.code()));
        // The failure is fully reported here, through the caller's fail function. An empty return
        // therefore means the callback has already been invoked, and the caller must just return,
        // or the user would be told twice.
        fail(r.error);
        return std::nullopt;
    }
    OLLog(OLLogLevelInfo, QStringLiteral("上传成功: %1").arg(m->localId()));
    // Pictures pass an empty event and are not counted. Voice and video report "1" here for a
    // success, and their fail functions report "2".
    if (!usageEvent.isEmpty())
        m_usage->reportUsage(usageEvent, QStringLiteral("1"));
    // The status becomes Sent before the caller has filled in the service's id and the URL, so the
    // caller must do that before it invokes the callback.
    m->setSendStatus(OLMessageSendStatus::Sent);
    return r.json;
}

// Makes a message record, hands it out, then uploads the file and updates that same record as
// results arrive. Each result carries the record, a progress value and a stage: 1 while uploading,
// 2 when done, 3 when failed.
void OLMessageManager::asyncSendMessagePicture(const QString& toId, int role, const QString& pictureFile, int width,
                                               int height, OLMessagePtr* message, const OLAsyncCallback& callback,
                                               OLError* error)
{
    const QString localId = OLLibUtils::createCUID();
    OLLog(OLLogLevelInfo, QStringLiteral("发送图片: %1 to %2, file %3").arg(localId, toId, pictureFile));
    // This check runs before the record exists. A missing file is reported through error alone:
    // the callback is not invoked and *message is left untouched.
    if (!OLLibUtils::isFileExist(pictureFile)) {
        OLLog(OLLogLevelError, QStringLiteral("图片文件不存在: %1").arg(pictureFile));
        OLSetError(error, OLMakeError(OLMessageError::Picture, QString(), kInvalidParameter));
        return;
    }
    OLMessagePtr m = newOwnMessage(toId, role, OLMessageType::Picture);
    m->setLocalId(localId);
    m->setMessageTid(localId);
    m->setIsMediaPlayed(true);
    m->setFirstFrame(pictureFile);
    m->setImgWidth(width);
    m->setImgHeight(height);
    // Handed out before the upload starts, so the caller can show the message at once. The pointer
    // is shared, so later changes of id, status and content appear in the caller's record too.
    if (message)
        *message = m;
    // Captures the manager as a plain pointer. That holds because it runs either directly in this
    // method or from the reply handler after self has been checked; a new use must keep that rule.
    auto fail = [this, m, callback](const OLError& e) {
        m->setMessageTid(m->localId());
        m->setServerTime(serverClock());
        m->setSendStatus(OLMessageSendStatus::Failed);
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLUploadingPictureResult{m, 0, 3}), false, e));
    };
    const QFileInfo info(pictureFile);
    // Role 2 addresses a group, with "groupId" and type "6"; other roles address a friend, with
    // "friendId" and type "3". The ratio is written height first: a picture 640 wide and 480 high
    // gives "480_640".
    OLFormFields fields{{QStringLiteral("token"), m_account->token()},
                        {role == 2 ? QStringLiteral("groupId") : QStringLiteral("friendId"), toId},
                        {QStringLiteral("picSize"), QString::number(info.size())},
                        {QStringLiteral("type"), role == 2 ? QStringLiteral("6") : QStringLiteral("3")},
                        {QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(height).arg(width)}};
    // Wraps each upload progress value into a stage 1 result with the same record, so the receiver
    // can handle progress and the final result in one callback.
    const OLAsyncCallback progress([m, callback](const OLAsyncResult& r) {
        callback.invokeInMainThread(
            OLAsyncResult(QVariant::fromValue(OLUploadingPictureResult{m, float(r.result().toDouble()), 1}), true));
    });
    OLError sendError;
    // QPointer turns null when the manager is destroyed. A reply that arrives after that is
    // dropped without invoking the callback, since handling it needs the manager's clock and usage
    // reporter.
    QPointer<OLMessageManager> self(this);
    if (!OLPostFormWithProgress(
            this, QStringLiteral("UploadPicture"), fields,
            {{QStringLiteral("image"), pictureFile, QStringLiteral("image"), QStringLiteral("multipart/form-data")}},
            progress,
            [self, m, callback, fail](const OLFormReply& reply) {
                if (!self)
                    return;
                const auto json = self->takeUploadReply(m, reply, OLMessageError::Picture, true, QString(), fail);
                if (!json)
                    return;
                // From here the message is known by the service's id, and the content holds the
                // picture's URL. The first frame still points to the local file, so the picture
                // can be shown without fetching it.
                m->setMessageTid(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("serverid")));
                m->setContent(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("picurl")));
                callback.invokeInMainThread(
                    OLAsyncResult(QVariant::fromValue(OLUploadingPictureResult{m, 1.0f, 2}), true));
            },
            OLMessageError::Picture, &sendError))
        fail(sendError);
}

// Works like the picture upload, but the callback receives the message itself, without stage or
// progress. The recording is also kept in the audio folder, first under the local id and then
// under the service's id.
void OLMessageManager::asyncSendMessageAudio(const QString& toId, int role, const QString& file, int audioLength,
                                             OLMessagePtr* message, const OLAsyncCallback& callback, OLError* error)
{
    const QString localId = OLLibUtils::createCUID();
    OLLog(OLLogLevelInfo, QStringLiteral("发送语音: %1 to %2").arg(localId, toId));
    OLMessagePtr m = newOwnMessage(toId, role, OLMessageType::Audio);
    m->setLocalId(localId);
    m->setMessageTid(localId);
    m->setIsMediaPlayed(true);
    m->setMediaLength(audioLength);
    if (message)
        *message = m;
    auto fail = [this, m, callback](const OLError& e) {
        m_usage->reportUsage(QStringLiteral("VoiceSend"), QStringLiteral("2"));
        m->setMessageTid(m->localId());
        m->setServerTime(serverClock());
        m->setSendStatus(OLMessageSendStatus::Failed);
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m), false, e));
    };
    // A failed copy fails the handed-out record at once, with the file error.
    OLError copyError;
    // Until the reply arrives the message id is the local id, so getMessageAudioById needs the
    // file under that name. A failure here reaches the caller twice, through error and through the
    // callback, and no request is sent.
    if (!copyFile(file, audioFilePath(localId), &copyError, OLMessageError::Voice)) {
        OLSetError(error, copyError);
        fail(copyError);
        return;
    }
    OLFormFields fields{{QStringLiteral("token"), m_account->token()}};
    if (role == 2)
        fields << qMakePair(QStringLiteral("groupId"), toId) << qMakePair(QStringLiteral("type"), QStringLiteral("6"));
    else
        fields << qMakePair(QStringLiteral("friendId"), toId) << qMakePair(QStringLiteral("type"), QStringLiteral("1"));
    // The local id travels as "tid", and the reply brings back the id to use from then on.
    fields << qMakePair(QStringLiteral("length"), QString::number(audioLength))
           << qMakePair(QStringLiteral("tid"), localId);
    OLError sendError;
    QPointer<OLMessageManager> self(this);
    if (!OLPostForm(
            this, QStringLiteral("chat_uploadaudio"), fields,
            {{QStringLiteral("audio"), file, localId, QStringLiteral("multipart/form-data")}},
            [self, m, callback, fail](const OLFormReply& reply) {
                if (!self)
                    return;
                const auto json =
                    self->takeUploadReply(m, reply, OLMessageError::Voice, false, QStringLiteral("VoiceSend"), fail);
                if (!json)
                    return;
                m->setMessageTid(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("tid")));
                m->setContent(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("audioUrl")));
                // Both paths must be computed after setMessageTid, because the target is named
                // after the new id. For local id "A" and reply id "B", "A.amr" becomes "B.amr".
                const QString from = audioFilePath(m->localId()), to = audioFilePath(m->messageTid());
                OLError renameError;
                // When the service keeps the local id, both paths are the same file. Without this
                // check the removal below would delete the sole copy in the audio folder.
                if (from != to) {
                    // QFile::rename does not overwrite, so a file already stored under the new id
                    // is removed first.
                    QFile::remove(to);
                    if (!QFile::rename(from, to)) {
                        OLLog(OLLogLevelError, QStringLiteral("语音文件改名失败: %1").arg(m->messageTid()));
                        renameError = OLMakeError(OLMessageError::Voice, QString(), QString(""));
                    }
                }
                // A failed rename does not undo the sending: the result is successful but carries
                // an error. Receivers that need the local file should look at the error as well as
                // the success flag.
                callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m), true, renameError));
            },
            OLMessageError::Voice, &sendError))
        fail(sendError);
}

// One-to-one only: the record is made with role 1 and the request has just a friendId. Otherwise
// it joins the two other uploads: staged results as for pictures, a stored copy and usage counts
// as for voice.
void OLMessageManager::asyncSendMessageVideo(const QString& toId, const QString& videoFile, int videoLength, int width,
                                             int height, const QString& firstFrameFile, OLMessagePtr* message,
                                             const OLAsyncCallback& callback, OLError* error)
{
    const QString localId = OLLibUtils::createCUID();
    OLLog(OLLogLevelInfo, QStringLiteral("发送视频: %1 to %2").arg(localId, toId));
    // Both the video and its first frame must exist, since both are attached to the request. As
    // with pictures, this failure sets error and does not invoke the callback.
    if (!OLLibUtils::isFileExist(videoFile) || !OLLibUtils::isFileExist(firstFrameFile)) {
        OLLog(OLLogLevelError, QStringLiteral("视频文件不存在"));
        OLSetError(error, OLMakeError(OLMessageError::Video, QString(), kInvalidParameter));
        return;
    }
    OLMessagePtr m = newOwnMessage(toId, 1, OLMessageType::Video);
    m->setLocalId(localId);
    m->setMessageTid(localId);
    m->setIsMediaPlayed(true);
    m->setMediaLength(videoLength);
    if (message)
        *message = m;
    auto fail = [this, m, callback](const OLError& e) {
        m_usage->reportUsage(QStringLiteral("VideoSend"), QStringLiteral("2"));
        m->setMessageTid(m->localId());
        m->setServerTime(serverClock());
        m->setSendStatus(OLMessageSendStatus::Failed);
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLUploadingVideoResult{m, 0, 3}), false, e));
    };
    // The copy must be made before the fields are built, because "fsize" is measured on it. The
    // request itself uploads the caller's original file.
    const QString copy = videoFilePath(localId);
    OLError copyError;
    if (!copyFile(videoFile, copy, &copyError, OLMessageError::Video)) {
        OLSetError(error, copyError);
        fail(copyError);
        return;
    }
    // The ratio is written width first here: 640 by 480 gives "640_480".
    OLFormFields fields{{QStringLiteral("token"), m_account->token()},
                        {QStringLiteral("friendId"), toId},
                        {QStringLiteral("vlength"), QString::number(videoLength)},
                        {QStringLiteral("fsize"), QString::number(QFileInfo(copy).size())},
                        {QStringLiteral("message"), QStringLiteral("message")},
                        {QStringLiteral("type"), QStringLiteral("1")},
                        {QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(width).arg(height)}};
    const OLAsyncCallback progress([m, callback](const OLAsyncResult& r) {
        callback.invokeInMainThread(
            OLAsyncResult(QVariant::fromValue(OLUploadingVideoResult{m, float(r.result().toDouble()), 1}), true));
    });
    OLError sendError;
    QPointer<OLMessageManager> self(this);
    if (!OLPostFormWithProgress(
            this, QStringLiteral("UploadVideo"), fields,
            {{QStringLiteral("video"), videoFile, QStringLiteral("video"), QStringLiteral("multipart/form-data")},
             {QStringLiteral("image"), firstFrameFile, QStringLiteral("image"), QStringLiteral("multipart/form-data")}},
            progress,
            [self, m, callback, fail](const OLFormReply& reply) {
                if (!self)
                    return;
                const auto json =
                    self->takeUploadReply(m, reply, OLMessageError::Video, true, QStringLiteral("VideoSend"), fail);
                if (!json)
                    return;
                // The video reply names its values differently from the others: the id is in
                // "uid", the URL in "videoUrl" and the first frame in "pic".
                m->setMessageTid(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("uid")));
                m->setContent(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("videoUrl")));
                m->setFirstFrame(OLJsonParser::stringValueInDictionary(*json, QStringLiteral("pic")));
                // Same move from local id to service id as for voice, with the same guard against
                // equal names. A failed rename is just logged here, and the stage 2 result carries
                // no error.
                const QString from = videoFilePath(m->localId()), to = videoFilePath(m->messageTid());
                if (from != to) {
                    QFile::remove(to);
                    if (!QFile::rename(from, to))
                        OLLog(OLLogLevelError, QStringLiteral("视频文件改名失败: %1").arg(m->messageTid()));
                }
                callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLUploadingVideoResult{m, 1.0f, 2}), true));
            },
            OLMessageError::Video, &sendError))
        fail(sendError);
}

// Forwards a post or a question held in a QVariant. No record is handed out beforehand; the
// message is created when the reply arrives.
void OLMessageManager::asyncSendMessageShare(const QString& toId, int role, const QVariant& share,
                                             const OLAsyncCallback& callback)
{
    const QString tid = OLLibUtils::createCUID();
    OLFormFields fields;
    // QVariant::value gives a null pointer when the variant holds another type that can't be
    // converted, so the chain of tests picks the form by the type stored.
    if (auto post = share.value<OLSharePtr>()) {
        fields = {{QStringLiteral("token"), m_account->token()}, {QStringLiteral("groupId"), toId},
                  {QStringLiteral("id"), post->shareId()}, {QStringLiteral("tid"), tid}};
        // Roles 7, 4 and 20 map to types 30, 31 and 33. Any other role gives 0, which means the
        // "type" field is left out altogether.
        const int type = post->role() == 7 ? 30 : post->role() == 4 ? 31 : post->role() == 20 ? 33 : 0;
        if (type)
            fields.append({QStringLiteral("type"), QString::number(type)});
        fields.append({QStringLiteral("spec"), QString::number(post->type())});
        fields.append({QStringLiteral("content"), post->content()});
        if (!post->pictures().isEmpty())
            fields.append({QStringLiteral("picUrl"), post->pictures().first()});
        // The ratio is sent when the width is known, height first: 800 horizontal by 600 vertical
        // pixels gives "600_800".
        if (post->horizontalPixel() >= 1)
            fields.append({QStringLiteral("ratio"),
                           QStringLiteral("%1_%2").arg(post->verticalPixel()).arg(post->horizontalPixel())});
    } else if (auto q = share.value<OLQuestionPtr>()) {
        // Null items are skipped and the rest joined by commas: "yes" and "no" become "yes,no". An
        // item that itself contains a comma can't be told apart from two items afterwards.
        QStringList items;
        for (const auto& item : q->items())
            if (item)
                items << item->content();
        // The question travels as compact JSON text inside the single "content" form field, so the
        // receiving side has to parse that field once more.
        const QJsonObject content{{QStringLiteral("title"), q->title()},
                                  {QStringLiteral("content"), items.join(QLatin1Char(','))},
                                  {QStringLiteral("qid"), q->Id()},
                                  {QStringLiteral("groupid"), q->groupId()},
                                  {QStringLiteral("qtime"), QString::number(q->thisTime())}};
        fields = {{QStringLiteral("token"), m_account->token()},
                  {role == 2 ? QStringLiteral("groupId") : QStringLiteral("toUserId"), toId},
                  {QStringLiteral("id"), q->Id()},
                  {QStringLiteral("tid"), tid},
                  {QStringLiteral("type"), QStringLiteral("32")},
                  {QStringLiteral("spec"), QStringLiteral("1")}};
        if (!q->pic().isNull())
            fields.append({QStringLiteral("picUrl"), q->pic()});
        fields.append({QStringLiteral("content"), QString::fromUtf8(QJsonDocument(content).toJson(QJsonDocument::Compact))});
    }
    QPointer<OLMessageManager> self(this);
    // A failure carries an OLUploadingPictureResult with a null message and stage 3, while a
    // success carries the message pointer itself. Receivers must test the success flag before they
    // unpack the result.
    auto failed = [callback](const OLError& e) {
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLUploadingPictureResult{nullptr, 0, 3}), false, e));
    };
    OLError sendError;
    if (!OLPostForm(
            this, role == 2 ? QStringLiteral("gpc_chat") : QStringLiteral("chat_chat"), fields, {},
            [self, callback, failed](const OLFormReply& reply) {
                if (!self)
                    return;
                auto m = std::make_shared<OLMessage>();
                m->setServerTime(self->serverClock());
                if (reply.transportError) {
                    m->setSendStatus(OLMessageSendStatus::Failed);
                    failed(reply.transportError);
                    return;
                }
                OLJsonParser parser;
                if (!parser.parse(reply.body) || !parser.value().isObject()) {
                    failed(OLMakeError(OLMessageError::Delivery, QString(), QString("")));
                    return;
                }
                const QString code = parser.stringValue(QStringLiteral("error_code"));
                if (!code.isNull()) {
                    OLLog(OLLogLevelError, QStringLiteral("转发失败: %1").arg(code));
                    // A code with a mapped text is reported under the Picture error with that
                    // text. Other codes become ForwardOther with the service's own "error_info",
                    // so the user still sees a reason.
                    const QString text = mappedText(code, true);
                    failed(text.isEmpty() ? OLMakeError(OLMessageError::ForwardOther, code,
                                                        parser.stringValue(QStringLiteral("error_info")))
                                          : OLMakeError(OLMessageError::Picture, code, text));
                    return;
                }
                m->setSendStatus(OLMessageSendStatus::Sent);
                m->setMessageTid(parser.stringValue(QStringLiteral("tid")));
                callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(m), true));
            },
            OLMessageError::Delivery, &sendError))
        failed(sendError);
}

// ---- downloads ----

void OLMessageManager::asyncDownloadMessageAudio(const QString& url, const QString& messageTid,
                                                 const OLAsyncCallback& callback)
{
    // The file is stored under the name derived from messageTid, so getMessageAudioById with the
    // same id finds it afterwards. The completion captures just the path and the callback, so it
    // does not depend on the manager still existing.
    OLLog(OLLogLevelInfo, QStringLiteral("下载语音: %1").arg(messageTid));
    const QString path = audioFilePath(messageTid);
    ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(url);
    request->setDownloadDestinationPath(path);
    request->asyncRequest(OLAsyncCallback([path, callback](const OLAsyncResult& r) {
        if (!r.successed()) {
            OLLog(OLLogLevelError, QStringLiteral("下载语音失败"));
            callback.invokeInMainThread(OLAsyncResult(QVariant(), false, r.error()));
            return;
        }
        callback.invokeInMainThread(OLAsyncResult(path, true));
    }));
}

// Differs from the voice download in that it reports progress and can resume. Results use the
// upload stages: 1 while running, 2 when complete, 3 when failed.
void OLMessageManager::asyncDownloadMessageVideo(const QString& url, const QString& messageTid,
                                                 const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("下载视频: %1").arg(messageTid));
    const QString path = videoFilePath(messageTid);
    ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(url);
    request->setDownloadDestinationPath(path);
    // The temporary file stays across attempts, so the next download of the same message resumes it.
    request->setTemporaryFileDownloadPath(OLPersistentHelper::tempDirectory() +
                                          mediaFileName(messageTid, QStringLiteral(".mp4.temp")));
    request->setAllowResumeForFileDownloads(true);
    // The target path is already given with each progress result, but the file should be opened
    // only after stage 2. A failed download reports an empty path instead.
    request->enableDwonloadProgress(OLAsyncCallback([path, callback](const OLAsyncResult& r) {
        callback.invokeInMainThread(
            OLAsyncResult(QVariant::fromValue(OLDownloadingVideoResult{path, float(r.result().toDouble()), 1}), true));
    }));
    request->asyncRequest(OLAsyncCallback([path, callback](const OLAsyncResult& r) {
        if (!r.successed()) {
            OLLog(OLLogLevelError, QStringLiteral("下载视频失败"));
            callback.invokeInMainThread(
                OLAsyncResult(QVariant::fromValue(OLDownloadingVideoResult{QString(), 0, 3}), false, r.error()));
            return;
        }
        callback.invokeInMainThread(OLAsyncResult(QVariant::fromValue(OLDownloadingVideoResult{path, 1.0f, 2}), true));
    }));
}

// ---- marks and deletion ----

void OLMessageManager::asyncDeleteMessage(const QString& messageTid, const QString& fromUserId,
                                          const QString& toUserId, int type, const OLAsyncCallback& callback)
{
    // Deletes on the service first, then in the local database, then the stored recording. If the
    // service refuses, nothing local is touched, so both sides still show the message.
    OLLog(OLLogLevelInfo, QStringLiteral("删除消息: %1 -> %2, type %3, tid %4").arg(fromUserId, toUserId).arg(type).arg(messageTid));
    QPointer<OLMessageManager> self(this);
    postMark(this, QStringLiteral("chat_delete"),
             {{QStringLiteral("token"), m_account->token()},
              {QStringLiteral("fromUserId"), fromUserId},
              {QStringLiteral("toUserId"), toUserId},
              {QStringLiteral("type"), type == OLMessageType::Audio ? QStringLiteral("2") : QStringLiteral("1")},
              {QStringLiteral("tid"), messageTid}},
             OLMessageError::Delete, [self, messageTid, callback](const OLError& e) {
                 // Covers two outcomes. With an error the result is a failure; without one, but
                 // with the manager or its store gone, the result is a success because the service
                 // has deleted the message. self must be tested before m_store is read through it.
                 if (e || !self || !self->m_store) {
                     callback.invokeInMainThread(OLAsyncResult(QVariant(), !e, e));
                     return;
                 }
                 // The database result is ignored: once the service has deleted the message, the
                 // callback reports success whatever the local store answers.
                 self->m_store->asyncDeleteMessageDB(messageTid, 1, OLAsyncCallback([messageTid, callback](const OLAsyncResult&) {
                     // Tried for each message type, not just voice. For a message without a
                     // recording QFile::remove simply returns false, and that result is not used.
                     const QString path = audioFilePath(messageTid);
                     if (!path.isEmpty())
                         QFile::remove(path);
                     callback.invokeInMainThread(OLAsyncResult(QVariant(), true));
                 }));
             });
}

void OLMessageManager::asyncClearMessages(const QString& peerId, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("清空消息: %1").arg(peerId));
    QPointer<OLMessageManager> self(this);
    postMark(this, QStringLiteral("chat_deleteall"),
             {{QStringLiteral("token"), m_account->token()}, {QStringLiteral("friendId"), peerId}},
             OLMessageError::Clear, [self, peerId, callback](const OLError& e) {
                 // Same rule as for a single deletion: a refusal by the service leaves the local
                 // messages in place, and a missing manager or store after acceptance still counts
                 // as success.
                 if (e || !self || !self->m_store) {
                     callback.invokeInMainThread(OLAsyncResult(QVariant(), !e, e));
                     return;
                 }
                 self->m_store->asyncClearMessagesDB(peerId, 1, OLAsyncCallback([callback](const OLAsyncResult&) {
                     callback.invokeInMainThread(OLAsyncResult(QVariant(), true));
                 }));
             });
}

void OLMessageManager::asyncSetMessagesRead(const QString& peerId, int role, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("设置已读: %1").arg(peerId));
    // Other roles are turned down before anything changes, because the code below treats whatever
    // is not 2 as a friend.
    if (role != 1 && role != 2) {
        callback.invokeInMainThread(OLAsyncResult(QVariant(), false, OLMakeError(OLMessageError::Read, QString(), QString(""))));
        return;
    }
    // The local box is marked before the request goes out, so the unread state clears without
    // waiting for the network. It is not set back if the request fails; the callback then reports
    // the error.
    m_lists->setBoxAllRead(peerId, role);
    const OLFormFields fields = role == 2 ? OLFormFields{{QStringLiteral("token"), m_account->token()}, {QStringLiteral("groupId"), peerId}}
                                          : OLFormFields{{QStringLiteral("token"), m_account->token()}, {QStringLiteral("friendId"), peerId}};
    // The completion captures the callback alone, so unlike the deletions it needs no check that
    // the manager still exists.
    postMark(this, role == 2 ? QStringLiteral("gpc_readall") : QStringLiteral("chat_setallread"), fields,
             OLMessageError::Read,
             [callback](const OLError& e) { callback.invokeInMainThread(OLAsyncResult(QVariant(), !e, e)); });
}

void OLMessageManager::asyncSetMessageAudioPlayed(const QString& fromUserId, const QString& toUserId, int role,
                                                  const QString& messageTid, const OLAsyncCallback& callback)
{
    OLLog(OLLogLevelInfo, QStringLiteral("语音已播放: %1").arg(messageTid));
    OLFormFields fields{{QStringLiteral("token"), m_account->token()},
                        {QStringLiteral("tid"), messageTid},
                        {QStringLiteral("fromUserId"), fromUserId}};
    // Role 1 sends the peer as "toUserId" to the chat command; any other role sends the same value
    // as "groupId" to the group command. The two role tests must stay in step, or a command would
    // get the wrong field.
    fields.append({role == 1 ? QStringLiteral("toUserId") : QStringLiteral("groupId"), toUserId});
    QPointer<OLMessageManager> self(this);
    postMark(this, role == 1 ? QStringLiteral("chat_setaudioplay") : QStringLiteral("gpc_setplay"), fields,
             OLMessageError::Played, [self, messageTid, role, callback](const OLError& e) {
                 // The local played mark is written just after the service has accepted it. On an
                 // error the database stays unchanged, and the caller may try again.
                 if (e || !self || !self->m_store) {
                     callback.invokeInMainThread(OLAsyncResult(QVariant(), !e, e));
                     return;
                 }
                 self->m_store->asyncSetMessageAudioPlayedDB(messageTid, role, OLAsyncCallback([callback](const OLAsyncResult&) {
                     callback.invokeInMainThread(OLAsyncResult(QVariant(), true));
                 }));
             });
}
