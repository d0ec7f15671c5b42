/*
 * Runs the message boards: pages of messages, their comments, text and video posts, deletions, a
 * repeating check for new messages and the handling of service notices. Most calls go through
 * request(), which posts a form, turns the reply into a result and hands it to a continuation that
 * updates the shared OLBoardMessageList and posts an event. Replies, notices and the user's own
 * changes can arrive in any order, so three things reconcile them: a generation number raised by
 * reset(), a change mark for first pages and a numbered log of recent comments. Own messages and
 * notices are matched by tid.
 */
#include "Manager/OLMessageBoardManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBoardMessageList.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace {

using P = OLJsonParser;
const QString kInvalidParameter = QStringLiteral("参数无效！");
// Set on parsed messages and on the user's own new ones alike, so both kinds carry the same role
// in the cache.
constexpr int kBoardRole = 9;
// Sent beside the object ids when comments are fetched, sent with a new comment, and compared with
// the type of a comment notice, so the three places must agree.
constexpr int kBoardCommentType = 6;

// Ids arrive in notices as JSON numbers but are kept and compared as strings; this is the one
// conversion between them.
QString idOf(qint64 v) { return QString::number(v); }

// A board's owner may be given as a user id or a mobile number, and several requests name the
// field differently for the two.
bool isMobile(const QString& owner) { return OLLibUtils::validPassport(owner) == 2; }

// A refusal of the service carries the operation's code with an empty message and no server code; a send
// failure keeps the send path's own error.
OLReplyRead readReply(const OLFormReply& reply, qint64 code)
{
    OLReplyErrors errors = OLReplyErrorsOf(code);
    errors.keepTransportError = true;
    OLReplyRead read = OLReadReply(reply, errors);
    if (!read.ok && !reply.transportError)
        read.error = OLMakeError(code, QString(), QString());
    return read;
}

// A clock on a QTimer. The timer is not single-shot, so it keeps firing every `ms` milliseconds
// until stop() or a new start().
class SystemBoardClock : public OLBoardClock {
public:
    void start(int ms, std::function<void()> fire) override
    {
        m_timer.stop();
        // The previous connection has to go before a new one is made; otherwise a second start()
        // would leave two handlers on the timer and every tick would run both.
        m_timer.disconnect();
        QObject::connect(&m_timer, &QTimer::timeout, [f = std::move(fire)] { f(); });
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

} // namespace

std::unique_ptr<OLBoardClock> OLBoardClock::createSystemClock() { return std::make_unique<SystemBoardClock>(); }

OLMessageBoardManager::OLMessageBoardManager(const OLLoginState* login, const OLAccountManager* accounts,
                                             QObject* parent)
    : QObject(parent), m_login(login), m_accounts(accounts), m_eventBoardMessageNew(QLatin1String(OLEventBoardMessageNew)),
      m_eventBoardMessageUpdate(QLatin1String(OLEventBoardMessageUpdate)),
      m_videoDownloads(this, QStringLiteral("留言视频"))
{
}

OLMessageBoardManager::~OLMessageBoardManager() = default;

void OLMessageBoardManager::setClock(std::unique_ptr<OLBoardClock> clock)
{
    // The old clock is stopped before it is replaced, and a running check moves to the new clock
    // at once with a full interval ahead of it. Given null while checking, startCheckTimer()
    // creates the system clock instead.
    if (m_clock)
        m_clock->stop();
    m_clock = std::move(clock);
    if (m_checking)
        startCheckTimer();
}

void OLMessageBoardManager::startCheckTimer()
{
    if (!m_clock)
        m_clock = OLBoardClock::createSystemClock();
    // Remembered apart from the clock, so that setClock() knows whether a replacement has to be
    // started.
    m_checking = true;
    // Ticks pass an empty callback, so a new message found by the timer is announced through the
    // event alone.
    m_clock->start(kCheckIntervalMs, [this] { asyncCheckNewBoardMessage(OLAsyncCallback()); });
}

void OLMessageBoardManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLMessageBoardManager::onLoginStatusChanged);
}

void OLMessageBoardManager::reset()
{
    // Continuations compare the number they captured at sending with this one, so replies to
    // requests sent before the reset still reach their callers but no longer touch the cache.
    ++m_generation;
    m_checking = false;
    // Waiting ids and remembered comments belong to the user who leaves; kept, they could be
    // applied to the next user's records.
    m_earlyIds.clear();
    m_recentComments.clear();
    m_videoDownloads.forgetCallers();
    if (m_clock)
        m_clock->stop();
    OLBoardMessageList::getInstance()->reset();
}

void OLMessageBoardManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    // One timer: a new login replaces the running one, and the first check runs at once.
    startCheckTimer();
    asyncCheckNewBoardMessage(OLAsyncCallback());
}

// The shared path of the plain form requests. `onReply` turns the JSON of an accepted reply into
// the result; without it success carries no value. A failed reply skips `onReply` and goes to the
// callback with the error. The return value is that of OLPostForm.
bool OLMessageBoardManager::request(const QString& key, const OLFormFields& fields, qint64 code, const QString& what,
                                    const OLAsyncCallback& callback, OLError* error,
                                    const std::function<OLAsyncResult(const QJsonObject&)>& onReply)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步%1.").arg(what));
    // Everything is captured by value, the reference parameters included, because the reply comes
    // after this call has returned and its arguments may be gone.
    return OLPostForm(this, key, fields, {}, [=](const OLFormReply& reply) {
        const OLReplyRead read = readReply(reply, code);
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what, QString::number(read.error.code())));
            callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步%1成功。").arg(what));
        // `onReply` runs before the callback, so a record it fills is complete when the callback
        // reads it. Sending a text message depends on this: its tid is set first and the message
        // is listed afterwards.
        callback.invokeInMainThread(onReply ? onReply(read.json) : OLAsyncResult::success());
    }, code, error);
}

OLSharePtr OLMessageBoardManager::parseBoardMessageInDictionary(const QJsonObject& dict)
{
    // The feed's parser reads the fields; what differs for a board message is then overwritten:
    // the role, the baby id and the forwarded share.
    OLSharePtr m = OLShareList::getInstance()->parseShareInDictionary(dict);
    m->setRole(kBoardRole);
    m->setRelBabyId(QString());
    m->setForwardShare(nullptr);
    return m;
}

// Keyed by object id, so two messages with the same id leave one entry, with the category of the
// later one. fetchComments() uses just the keys. Null entries are skipped.
QHash<QString, int> OLMessageBoardManager::composeObjectIdsAndCategorysWithBoardMessageList(const QList<OLSharePtr>& messages)
{
    QHash<QString, int> out;
    for (const OLSharePtr& m : messages)
        if (m)
            out.insert(m->objectId(), m->category());
    return out;
}

QList<OLSharePtr> OLMessageBoardManager::getBoardMessageList(const QString& owner) const
{
    // The caller gets its own list, which later cache changes do not alter, but the records in it
    // are shared with the cache. An owner without a list gives an empty one.
    const QList<OLSharePtr>* list = OLBoardMessageList::getInstance()->getBoardMessageListUser(owner);
    return list ? *list : QList<OLSharePtr>();
}

QString OLMessageBoardManager::boardVideoPathOfUrl(const QString& url)
{
    // The name is derived from the address alone, so a video the user uploaded and one that was
    // downloaded are found by the same lookup.
    return QDir(OLPersistentHelper::boardMessagePath()).filePath(OLLibUtils::md5OfString(url) + QStringLiteral(".mp4"));
}

QString OLMessageBoardManager::getBoardMessageVideoByUrl(const QString& url) const
{
    const QString path = boardVideoPathOfUrl(url);
    // A null string tells the caller that the video is not on disk and has to be downloaded first.
    return OLLibUtils::isFileExist(path) ? path : QString();
}

bool OLMessageBoardManager::asyncDownloadBoardMessageVideo(const QString& url, const OLAsyncCallback& callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步下载留言视频.[网络路径：%1]").arg(url));
    // The temporary file is named apart from the feed's, so that a feed and a board download of one address
    // never write one file.
    m_videoDownloads.download(url, boardVideoPathOfUrl(url),
                              OLPersistentHelper::tempDirectory() + QStringLiteral("board_") + OLLibUtils::md5OfString(url) +
                                  QStringLiteral(".mp4.temp"),
                              callback);
    return true;
}

// ---- pages ----

bool OLMessageBoardManager::asyncGetBoardMessageCount(const QString& owner, const OLAsyncCallback& callback, OLError* error)
{
    const OLFormFields fields = {{QStringLiteral("token"), OLTokenOf(m_login)},
                                 {isMobile(owner) ? QStringLiteral("mobileNo") : QStringLiteral("userId"), owner}};
    return request(QStringLiteral("tipCount"), fields, OLBoardError::Count, QStringLiteral("获取留言数量"), callback, error,
                   [](const QJsonObject& json) { return OLAsyncResult::success(P::intValueInDictionary(json, QStringLiteral("count"))); });
}

bool OLMessageBoardManager::asyncGetBoardMessageListRefresh(const QString& owner, int count, const OLAsyncCallback& callback, OLError* error)
{
    return loadPage(owner, count, true, callback, error);
}

bool OLMessageBoardManager::asyncGetBoardMessageListMore(const QString& owner, int count, const OLAsyncCallback& callback, OLError* error)
{
    return loadPage(owner, count, false, callback, error);
}

// Loads one page of an owner's board. A refresh asks for the first page and replaces the cached
// list; otherwise the page continues after what is cached. `rereads` counts how often this refresh
// has already been repeated.
bool OLMessageBoardManager::loadPage(const QString& owner, int count, bool refresh, const OLAsyncCallback& callback, OLError* error,
                                     int rereads)
{
    if (owner.isEmpty()) {
        OLLog(OLLogLevelInfo, refresh ? QStringLiteral("异步刷新用户动态列表失败，参数错误。") : QStringLiteral("异步获取更多用户动态列表失败，参数错误。"));
        return OLFailNow(error, OLBoardError::List, kInvalidParameter);
    }
    OLFormFields fields = {{QStringLiteral("token"), OLTokenOf(m_login)}, {QStringLiteral("uid"), owner}};
    // The next page is found from the cache: one "lastId" field is sent for each message the cache
    // returns, so the field may repeat. A refresh sends none and thereby asks for the start.
    if (!refresh)
        for (const OLSharePtr& m : OLBoardMessageList::getInstance()->getLastCategoryBoardMessagesUser(owner))
            fields.append({QStringLiteral("lastId"), m->shareId()});
    fields.append({QStringLiteral("countNumber"), QString::number(count)});
    fields.append({QStringLiteral("all"), QStringLiteral("1")});
    // The generation and the change mark are both taken before sending, so that anything happening
    // while the request is under way shows up as a difference when the reply is handled.
    const quint64 generation = m_generation;
    const quint64 mark = m_changes.mark();
    const OLAsyncCallback done([this, owner, count, refresh, callback, generation, mark, rereads](const OLAsyncResult& r) {
        // On failure, or after a reset, the result goes to the caller as it is: no cache change,
        // no event, no comment fetch.
        if (!r.successed() || generation != m_generation) {
            callback.invokeInMainThread(r);
            return;
        }
        // The service computed this first page before the user's own message went in or out: replacing the
        // board with it would drop the message just left (or bring back the one deleted).
        if (refresh && m_changes.readAgain(mark, rereads)) {
            OLLog(OLLogLevelInfo, QStringLiteral("留言列表在读取时有变化，重新获取。"));
            // The repeated request takes over the caller's callback, so nothing is answered here.
            // The count goes up by one for readAgain() to judge further repeats. If the repeat
            // cannot be sent, the code falls through and uses the page in hand, so the caller
            // still gets an answer.
            if (loadPage(owner, count, true, callback, nullptr, rereads + 1))
                return;
        }
        const QList<OLSharePtr> page = r.result().value<QList<OLSharePtr>>();
        OLBoardMessageList::getInstance()->addBoardMessageListUser(owner, page, refresh);
        // The page is announced and answered before its comments are known. They follow from
        // fetchComments() with an update event of their own, so listeners should expect two
        // updates for one page.
        m_eventBoardMessageUpdate.invokeInMainThread(OLAsyncResult::success(owner));
        callback.invokeInMainThread(r);
        fetchComments(owner, page, nullptr);
    });
    return request(QStringLiteral("tiplist"), fields, OLBoardError::List, QStringLiteral("获取留言列表"), done, error,
                   [](const QJsonObject& json) {
                       // This runs before `done` and makes the page that `done` takes out of the
                       // result. Elements that are not objects are skipped, and a reply without
                       // "usertip" is a successful empty page.
                       QList<OLSharePtr> page;
                       for (const QJsonValue& v : P::arrayValueInDictionary(json, QStringLiteral("usertip")).value_or(QJsonArray()))
                           if (v.isObject())
                               page.append(parseBoardMessageInDictionary(v.toObject()));
                       return OLAsyncResult::success(QVariant::fromValue(page));
                   });
}

// Fetches the comments of several messages in one request. With `detail` null they go into the
// cached board of `owner`; with a record given they go into that record alone, and `owner` is not
// used.
void OLMessageBoardManager::fetchComments(const QString& owner, const QList<OLSharePtr>& page, const OLSharePtr& detail)
{
    const QHash<QString, int> keys = composeObjectIdsAndCategorysWithBoardMessageList(page);
    OLFormFields fields = {{QStringLiteral("token"), OLTokenOf(m_login)}};
    // The two fields are sent as pairs, one type for each id. Two messages a and b give objIds=a,
    // types=6, objIds=b, types=6; the order of the pairs follows the hash and carries no meaning.
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        fields.append({QStringLiteral("objIds"), it.key()});
        fields.append({QStringLiteral("types"), QString::number(kBoardCommentType)});
    }
    fields.append({QStringLiteral("firstNumber"), QStringLiteral("0")});
    fields.append({QStringLiteral("countNumber"), QStringLiteral("500")});
    const quint64 generation = m_generation;
    // The number of the last remembered comment at sending. If it is 7, a comment remembered as 8
    // during the fetch may be missing from the reply and is checked below, while number 7 is older
    // than the request and is left to the reply.
    const quint64 sentAt = m_commentSeq;
    const OLAsyncCallback done([this, owner, detail, generation, sentAt](const OLAsyncResult& r) {
        // A failure ends quietly: the page itself has been delivered, and the comments already
        // cached stay as they are.
        if (!r.successed() || generation != m_generation)
            return;
        const auto comments = r.result().value<QHash<QString, QList<OLCommentPtr>>>();
        if (detail) {
            // A message with no entry in the reply gets an empty list. The comments are then
            // linked back to their message, as the record may not be in the cache to do that.
            detail->setCommentList(comments.value(detail->objectId()));
            for (const OLCommentPtr& c : detail->commentList())
                c->setShare(detail);
            return;
        }
        OLBoardMessageList* cache = OLBoardMessageList::getInstance();
        cache->addBoardMessageCommentsUser(owner, comments);
        // Comments added while the fetch was under way (a notice, the user's own) would be lost with the replaced
        // lists: they go back unless the fetch brought them.
        for (const auto& [seq, objectId, c] : std::as_const(m_recentComments))
            if (seq > sentAt && !cache->getBoardMessageCommentUserByobjectId(objectId, c->tid()))
                cache->addBoardMessageCommentUserByObjectId(objectId, c);
        m_eventBoardMessageUpdate.invokeInMainThread(OLAsyncResult::success(owner));
    });
    request(QStringLiteral("commentlist"), fields, OLBoardError::CommentList, QStringLiteral("获取留言评论"), done, nullptr,
            [](const QJsonObject& json) {
                const auto list = P::arrayValueInDictionary(json, QStringLiteral("usercomments")).value_or(QJsonArray());
                return OLAsyncResult::success(QVariant::fromValue(OLShareList::getInstance()->parseCommentInArray(list)));
            });
}

bool OLMessageBoardManager::asyncGetBoardMessageDetail(const QString& shareId, int category, const OLAsyncCallback& callback, OLError* error)
{
    // A cached message is answered without a request. The caller gets the cached record itself, so
    // later changes to the cache, such as new comments, show in it too.
    if (const OLSharePtr cached = OLBoardMessageList::getInstance()->getBoardMessageUserByBoardMessageId(shareId)) {
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(cached)));
        return true;
    }
    const OLFormFields fields = {{QStringLiteral("token"), OLTokenOf(m_login)}, {QStringLiteral("id"), shareId},
                                 {QStringLiteral("category"), QString::number(category)}};
    const OLAsyncCallback done([this, callback](const OLAsyncResult& r) {
        // The message is answered first and its comments are filled into the same record later. No
        // update event follows in this case, so the caller sees them by looking at the record
        // again.
        callback.invokeInMainThread(r);
        const OLSharePtr m = r.successed() ? r.result().value<OLSharePtr>() : nullptr;
        if (m)
            fetchComments(QString(), {m}, m);
    });
    return request(QStringLiteral("tipdetail"), fields, OLBoardError::Detail, QStringLiteral("获取留言详情"), done, error,
                   [](const QJsonObject& json) {
                       const auto tip = P::dictionaryValueInDictionary(json, QStringLiteral("tip"));
                       // A reply without "tip" is still a success but holds a null message, so
                       // callers must test the pointer as well as the success flag.
                       return OLAsyncResult::success(QVariant::fromValue(tip ? parseBoardMessageInDictionary(*tip) : OLSharePtr()));
                   });
}

bool OLMessageBoardManager::asyncDeleteBoardMessage(const QString& shareId, const OLAsyncCallback& callback, OLError* error)
{
    // An empty id is refused before anything is sent.
    if (shareId.isEmpty())
        return OLFailNow(error, OLBoardError::Delete, kInvalidParameter);
    const quint64 generation = m_generation;
    const OLAsyncCallback done([this, shareId, callback, generation](const OLAsyncResult& r) {
        if (r.successed() && generation == m_generation) {
            // A first page requested before this point may still contain the message. Recording
            // the change makes loadPage() read again instead of bringing the message back.
            m_changes.changed();
            OLBoardMessageList::getInstance()->deleteBoardMessageUserByBoardMessageId(shareId);
        }
        // The caller is told after the cache has been updated, and no update event is posted for a
        // deletion.
        callback.invokeInMainThread(r);
    });
    return request(QStringLiteral("tipRemove"), {{QStringLiteral("token"), OLTokenOf(m_login)}, {QStringLiteral("id"), shareId}},
                   OLBoardError::Delete, QStringLiteral("删除留言"), done, error);
}

// ---- new messages ----

OLSharePtr OLMessageBoardManager::newOwnMessage() const
{
    OLSharePtr s = OLShareManager::newOwnShare(OLOwnAccountOf(m_accounts));
    s->setRole(kBoardRole);
    return s;
}

bool OLMessageBoardManager::asyncAddBoardMessageText(const QString& owner, const QString& text, const OLAsyncCallback& callback, OLError* error)
{
    // The record is built before sending and shared by the two lambdas below. The reply fills in
    // its tid and time, then `done` lists it; a failed send leaves no trace on the board.
    const OLSharePtr m = newOwnMessage();
    m->setContent(text);
    m->setType(1);
    const OLFormFields fields = {{QStringLiteral("token"), OLTokenOf(m_login)},
                                 {QStringLiteral("content"), text},
                                 {QStringLiteral("type"), QStringLiteral("1")},
                                 {isMobile(owner) ? QStringLiteral("friendMobile") : QStringLiteral("friendId"), owner}};
    const quint64 generation = m_generation;
    const OLAsyncCallback done([this, owner, m, callback, generation](const OLAsyncResult& r) {
        if (r.successed() && generation == m_generation) {
            // The event follows the insertion and names the board's owner, so listeners know which
            // list to read again.
            ownMessageAdded(owner, m);
            m_eventBoardMessageUpdate.invokeInMainThread(OLAsyncResult::success(owner));
        }
        callback.invokeInMainThread(r);
    });
    return request(QStringLiteral("tipTextAdd"), fields, OLBoardError::TextMessage, QStringLiteral("添加文字留言"), done, error,
                   [m](const QJsonObject& json) {
                       // The tid has to be set before ownMessageAdded() runs, because ids from an
                       // early notice are stored under it.
                       m->setTid(P::stringValueInDictionary(json, QStringLiteral("tid")));
                       m->setCreateAt(P::int64ValueInDictionary(json, QStringLiteral("createAt")));
                       return OLAsyncResult::success(QVariant::fromValue(m));
                   });
}

bool OLMessageBoardManager::asyncAddBoardMessageVideo(const QString& owner, const QString& text, const QString& videoFile,
                                                      int videoLength, int width, int height, const QString& firstFrameFile,
                                                      const OLAsyncCallback& callback, OLError* error)
{
    // The address of the video is unknown until the upload is answered, so the local copy gets
    // this fresh id as its name for now.
    const QString cuid = OLLibUtils::createCUID();
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加视频留言：［cuid:%1，video:%2］。").arg(cuid, videoFile));
    // Both the video and its first frame must exist; if one is missing the call fails before a
    // copy is made or anything is sent.
    if (!OLLibUtils::isFileExist(videoFile) || !OLLibUtils::isFileExist(firstFrameFile))
        return OLFailNow(error, OLBoardError::VideoMessage, kInvalidParameter);
    QDir().mkpath(OLPersistentHelper::boardMessagePath());
    const QString copy = QDir(OLPersistentHelper::boardMessagePath()).filePath(cuid + QStringLiteral(".mp4"));
    // The copy lets the user's own video play from the board folder without a download. The upload
    // itself reads the original file, which therefore has to stay in place until it is finished.
    if (!QFile::copy(videoFile, copy)) {
        OLLog(OLLogLevelError, QStringLiteral("异步添加视频留言失败,复制文件出错：%1。").arg(copy));
        return OLFailNow(error, OLBoardError::VideoMessage, kInvalidParameter);
    }
    const qint64 size = QFileInfo(copy).size();
    OLSharePtr m = newOwnMessage();
    // Cleared here and set from "accountId" once the service has answered.
    m->setUserId(QString());
    m->setContent(text);
    m->setType(3);
    // One object is shared by the progress reports and the final answer, and it is changed in
    // place: a caller that keeps it sees the state go from 1 (uploading) to 2 (done) or 3
    // (failed).
    auto adding = std::make_shared<OLAddingShareResult>();
    adding->share = m;
    const OLFormFields fields = {{QStringLiteral("token"), OLTokenOf(m_login)},
                                 {isMobile(owner) ? QStringLiteral("contact") : QStringLiteral("friendId"), owner},
                                 {QStringLiteral("message"), text},
                                 {QStringLiteral("vlength"), QString::number(videoLength)},
                                 {QStringLiteral("fsize"), QString::number(size)},
                                 {QStringLiteral("type"), QStringLiteral("5")},
                                 {QStringLiteral("ratio"), QStringLiteral("%1_%2").arg(width).arg(height)}};
    const QList<OLFormFile> files = {
        {QStringLiteral("video"), videoFile, QStringLiteral("video"), QStringLiteral("multipart/form-data")},
        {QStringLiteral("image"), firstFrameFile, QStringLiteral("image"), QStringLiteral("multipart/form-data")}};
    const OLAsyncCallback progress([adding, callback](const OLAsyncResult& r) {
        // Progress is a fraction: the final answer sets it to 1 on success and back to 0 on
        // failure.
        adding->progress = float(r.result().toDouble());
        adding->state = 1;
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(adding)));
    });
    const quint64 generation = m_generation;
    return OLPostFormWithProgress(this, QStringLiteral("UploadVideo"), fields, files, progress,
                                  [this, owner, adding, callback, copy, generation](const OLFormReply& reply) {
        const OLReplyRead read = readReply(reply, OLBoardError::VideoMessage);
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步添加视频留言失败：%1。").arg(read.error.code()));
            // The copy of a failed upload would never be played: it goes.
            QFile::remove(copy);
            adding->progress = 0;
            adding->state = 3;
            // The failure carries the same object beside the error, so the caller can tell which
            // of its uploads failed.
            callback.invokeInMainThread(OLAsyncResult::failure(read.error, QVariant::fromValue(adding)));
            return;
        }
        const OLSharePtr& post = adding->share;
        post->setUserId(P::stringValueInDictionary(read.json, QStringLiteral("accountId")));
        // In this reply "uid" is the message's tid, not a user id; the user comes from
        // "accountId". Mixing them up would break the match with the notice that brings the
        // message's other ids.
        post->setTid(P::stringValueInDictionary(read.json, QStringLiteral("uid")));
        post->setVideoUrl(P::stringValueInDictionary(read.json, QStringLiteral("videoUrl")));
        // The time is read as text and converted; text that is not a number gives 0.
        post->setCreateAt(P::stringValueInDictionary(read.json, QStringLiteral("createAt")).toLongLong());
        const QString pic = P::stringValueInDictionary(read.json, QStringLiteral("pic"));
        // A null picture gives an empty list rather than a list with one blank entry, so counting
        // the pictures stays meaningful.
        post->setPictures(pic.isNull() ? QStringList() : QStringList{pic});
        if (!post->videoUrl().isEmpty()) {
            const QString target = boardVideoPathOfUrl(post->videoUrl());
            // When both paths are equal the file is already in place, and removing the target
            // would delete the only local copy.
            if (target != copy) {
                // QFile::rename does not overwrite, so a file left under the target name has to be
                // removed first. After the rename, getBoardMessageVideoByUrl() finds the video by
                // its address.
                QFile::remove(target);
                if (!QFile::rename(copy, target))
                    OLLog(OLLogLevelError, QStringLiteral("异步添加视频留言成功,但重命名文件出错：%1。").arg(target));
            }
        }
        adding->progress = 1;
        adding->state = 2;
        // After a reset the file keeps its new name and the caller still gets its answer, but the
        // message stays out of a cache that may belong to another user by now.
        if (generation == m_generation) {
            ownMessageAdded(owner, post);
            m_eventBoardMessageUpdate.invokeInMainThread(OLAsyncResult::success(owner));
        }
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(adding)));
    }, OLBoardError::VideoMessage, error);
}

void OLMessageBoardManager::ownMessageAdded(const QString& owner, const OLSharePtr& message)
{
    // The ids from an early notice go in before the message is listed, so it can be found by share
    // id and object id from the start. The change is recorded as well, so that a first page
    // already on its way is read again rather than replacing the board without this message.
    m_earlyIds.applyTo(*message);
    m_changes.changed();
    OLBoardMessageList::getInstance()->addBoardMessageUser(owner, message);
}

// ---- comments ----

void OLMessageBoardManager::rememberComment(const QString& objectId, const OLCommentPtr& comment)
{
    // The number is raised first, so the entry gets a higher one than any fetch under way noted
    // when it was sent.
    m_recentComments.append({++m_commentSeq, objectId, comment});
    // The log keeps the newest 50: adding a 51st entry drops the oldest. It only has to cover the
    // time a comment fetch takes.
    while (m_recentComments.size() > 50)
        m_recentComments.removeFirst();
}

bool OLMessageBoardManager::asyncAddBoardMessageComment(const QString& objectId, const QString& toUserId, const QString& toName,
                                                        const QString& toAlias, int, const QString& content,
                                                        const OLAsyncCallback& callback, OLError* error)
{
    // The message's poster, as the cached message names it; the service routes by its own record.
    const OLSharePtr message = OLBoardMessageList::getInstance()->getBoardMessageUserByObjectId(objectId);
    // If the message is not cached, the poster's id is sent empty.
    const OLFormFields fields = OLShareManager::newCommentFields(OLTokenOf(m_login), message ? message->userId() : QString(), objectId,
                                                                 toUserId, kBoardCommentType, content);
    // The comment is built before sending and shared with the lambdas below. commentAdded()
    // handles the reply first, and then `done` looks the comment up by its tid.
    const OLCommentPtr comment = OLShareManager::newOwnComment(OLOwnAccountOf(m_accounts), toUserId, toName, toAlias, content);
    const quint64 generation = m_generation;
    const OLAsyncCallback done([this, objectId, comment, callback, generation](const OLAsyncResult& r) {
        if (r.successed() && generation == m_generation) {
            OLBoardMessageList* cache = OLBoardMessageList::getInstance();
            // The comment notice may have come first and listed the comment already: the caller's record takes
            // its place with the id the notice gave.
            if (const OLCommentPtr known = cache->getBoardMessageCommentUserByobjectId(objectId, comment->tid())) {
                // The id from the notice must be copied before the notice's record is dropped,
                // because deleting a comment needs that id.
                comment->setCommentId(known->commentId());
                if (const OLSharePtr message = known->share()) {
                    QList<OLCommentPtr>& list = message->commentList();
                    // The list is taken by reference, so this changes the message itself.
                    // Replacing in place keeps the comment's position and avoids showing it twice.
                    list.replace(list.indexOf(known), comment);
                    comment->setShare(message);
                }
            } else {
                cache->addBoardMessageCommentUserByObjectId(objectId, comment);
            }
            // Remembered in both cases, whichever record came first, so that a comment fetch
            // already under way cannot drop it.
            rememberComment(objectId, comment);
        }
        callback.invokeInMainThread(r);
    });
    return request(QStringLiteral("commentadd"), fields, OLBoardError::AddComment, QStringLiteral("添加留言评论"), done, error,
                   [comment](const QJsonObject& json) { return OLShareManager::commentAdded(json, comment); });
}

bool OLMessageBoardManager::asyncDeleteBoardMessageComment(const QString& commentId, const OLAsyncCallback& callback, OLError* error)
{
    if (commentId.isEmpty())
        return OLFailNow(error, OLBoardError::DeleteComment, kInvalidParameter);
    const quint64 generation = m_generation;
    const OLAsyncCallback done([this, commentId, callback, generation](const OLAsyncResult& r) {
        // The cache follows the service: the comment is removed once the deletion has been
        // confirmed, and not if a reset came in between.
        if (r.successed() && generation == m_generation)
            OLBoardMessageList::getInstance()->deleteBoardMessageCommentUserByCommentId(commentId);
        callback.invokeInMainThread(r);
    });
    return request(QStringLiteral("commentdel"), {{QStringLiteral("token"), OLTokenOf(m_login)}, {QStringLiteral("id"), commentId}},
                   OLBoardError::DeleteComment, QStringLiteral("删除留言评论"), done, error,
                   [commentId](const QJsonObject&) { return OLAsyncResult::success(commentId); });
}

// ---- the check and the notices ----

bool OLMessageBoardManager::asyncCheckNewBoardMessage(const OLAsyncCallback& callback, OLError* error)
{
    const quint64 generation = m_generation;
    const OLAsyncCallback done([this, callback, generation](const OLAsyncResult& r) {
        // The event is posted just for a positive answer, while the callback hears of every
        // outcome, with a bool saying whether there is something new.
        if (r.successed() && r.result().toBool() && generation == m_generation)
            m_eventBoardMessageNew.invokeInMainThread(OLAsyncResult::success());
        callback.invokeInMainThread(r);
    });
    return request(QStringLiteral("tipLatest"), {{QStringLiteral("token"), OLTokenOf(m_login)}}, OLBoardError::CheckNew,
                   QStringLiteral("检查新留言"), done, error, [](const QJsonObject& json) {
                       // The reply names the latest message by id: an id of 15 gives true, an id
                       // of 0 gives false.
                       return OLAsyncResult::success(P::int64ValueInDictionary(json, QStringLiteral("id")) > 0);
                   });
}

// Completes a message that is already listed with the ids the service gave it. The two are matched
// by tid, the one id that the upload reply and the notice share. A message that is not cached is
// not added to a board here.
void OLMessageBoardManager::processNotificationAddBoardMessage(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return;
    const QJsonObject extra = notification.extra().toObject();
    if (!extra.contains(QStringLiteral("tid")))
        return;
    // Filled by the lookup with the board the message was found on; the event at the end needs it.
    QString owner;
    const OLSharePtr m = OLBoardMessageList::getInstance()->getBoardMessageUserByBoardMessageTid(
        P::stringValueInDictionary(extra, QStringLiteral("tid")), &owner);
    const QString shareId = idOf(P::int64ValueInDictionary(extra, QStringLiteral("id")));
    const QString objectId = idOf(P::int64ValueInDictionary(extra, QStringLiteral("objectId")));
    if (!m) {
        // The notice may come before the reply of the user's own upload: its ids wait for the record. Notices of
        // messages others left on the user's board are not kept, so they never crowd out the user's own.
        if (idOf(P::int64ValueInDictionary(extra, QStringLiteral("userId"))) == OLOwnUserIdOf(m_accounts))
            m_earlyIds.remember(P::stringValueInDictionary(extra, QStringLiteral("tid")), shareId, objectId);
        return;
    }
    // Both ids matter from here on: deleting a message works by share id, and its comments are
    // fetched and matched by object id.
    m->setShareId(shareId);
    m->setObjectId(objectId);
    m_eventBoardMessageUpdate.invokeInMainThread(OLAsyncResult::success(owner));
}

// Adds a comment announced by the service to a cached message, or completes one already listed.
// The reply to the user's own comment may come before or after this notice, and matching by tid
// makes both orders end with one entry.
void OLMessageBoardManager::processNotificationAddBoardComment(const OLSipNotification& notification)
{
    if (!notification.extra().isObject())
        return;
    const QJsonObject extra = notification.extra().toObject();
    // Notices about comments on other kinds of objects are ignored here.
    if (P::intValueInDictionary(extra, QStringLiteral("type")) != kBoardCommentType)
        return;
    const QJsonObject info = P::dictionaryValueInDictionary(extra, QStringLiteral("objInfo")).value_or(QJsonObject());
    const QString objectId = idOf(P::int64ValueInDictionary(info, QStringLiteral("objectId")));
    OLBoardMessageList* cache = OLBoardMessageList::getInstance();
    const OLSharePtr message = cache->getBoardMessageUserByObjectId(objectId);
    const QString tid = P::stringValueInDictionary(extra, QStringLiteral("tid"));
    // Without a cached message there is no list to add to, and a comment with an empty tid could
    // not be recognised when it arrives a second time.
    if (!message || tid.isEmpty())
        return;
    const QString commentId = idOf(P::int64ValueInDictionary(extra, QStringLiteral("id")));
    if (OLCommentPtr known = cache->getBoardMessageCommentUserByobjectId(objectId, tid)) {
        // A listed comment just receives its id, so a repeated notice does not add it twice.
        known->setCommentId(commentId);
    } else {
        OLCommentPtr c = OLShareList::getInstance()->parseCommentInDictionary(extra);
        c->setCommentId(commentId);
        cache->addBoardMessageCommentUserByObjectId(objectId, c);
        // A comment fetch sent earlier may return lists that lack this comment; remembering it
        // lets fetchComments() put it back.
        rememberComment(objectId, c);
    }
    // Posted for both cases, since a comment that gained its id has changed as well. The owner is
    // looked up from the message, as the notice is not asked for it.
    m_eventBoardMessageUpdate.invokeInMainThread(OLAsyncResult::success(cache->ownerOf(message)));
}
