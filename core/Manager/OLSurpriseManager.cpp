/*
 * Keeps the sticker catalogue in step with the server and turns sticker notices into messages.
 * Once initialize has set the catalogue and attached the login event, a login starts a sync: the
 * group list, then the stickers of its valid groups, then one package download after another, with
 * hashing and unpacking on the package queue. The catalogue's temp, update and ready lists carry
 * the groups between these steps, and the event fires whenever the sync has renewed the ready
 * list. Incoming notices take a separate path, from the notice manager's handler to the announcer.
 */
#include "Manager/OLSurpriseManager.h"
#include "Manager/OLOwnAccount.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Base/OLMainThread.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLLoginEnvironment.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLNoticeManager.h"
#include "Utils/ASIHTTPRequest.h"
#include "Utils/OLLibUtils.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

OLSurpriseManager::OLSurpriseManager(OLNoticeManager* notices, QObject* parent)
    : QObject(parent), m_notices(notices)
{
    // Passing null picks the defaults, so both pointers are set before any other method reads
    // them.
    setOwnAccount(nullptr);
    setAnnouncer(nullptr);
}

// Null goes back to the session account. Just the pointer is kept, so an account handed in has to
// outlive its use here.
void OLSurpriseManager::setOwnAccount(const OLOwnAccount* account)
{
    m_account = account ? account : &OLLoginEnvironment::sessionAccount();
}

void OLSurpriseManager::setAnnouncer(OLMessageAnnouncer* announcer)
{
    m_announcer = announcer ? announcer : &OLMessageManager::receivedAnnouncer();
}

OLSurpriseManager::~OLSurpriseManager() = default;

// Has to run before the lookups and the sync, which use the catalogue without a null check. A
// catalogue already set is kept. The ready list is loaded before the login event is attached, so a
// sync started by a login finds it in place.
void OLSurpriseManager::initialize()
{
    if (!m_catalogue)
        m_catalogue = OLSurpriseList::getInstance();
    m_catalogue->loadReady();
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLSurpriseManager::onLoginStatusChanged);
    if (OLNoticeManager* notices = m_notices)
        notices->setSurpriseHandler([this](const OLOriginalSipNoticePtr& n) { processNotificationMessageSurpriseReceived(n); });
}

// Only a change to LoggedIn starts a sync; other changes, and notifications that carry no status,
// are ignored.
void OLSurpriseManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (change && change->newLoginStatus == OLLoginStatus::LoggedIn)
        asyncUpdateSurpriseGroups();
}

// Local stickers win over ready ones with the same code, but an invalid local entry does not hide
// a valid ready one. Null means that neither list has a valid sticker.
OLSurprisePtr OLSurpriseManager::getSurprise(const QString& surpriseCode) const
{
    if (const OLSurprisePtr s = m_catalogue->getSurpriseLocal(surpriseCode); s && s->isValid)
        return s;
    if (const OLSurprisePtr s = m_catalogue->getSurpriseReady(surpriseCode); s && s->isValid)
        return s;
    return nullptr;
}

// The result is a new list, local groups first, so adding or removing entries in it leaves the
// catalogue's lists alone.
OLSurpriseGroupList OLSurpriseManager::surpriseList() const
{
    return m_catalogue->surpriseGroupListLocal() + m_catalogue->surpriseGroupListReady();
}

// Asks for a single page of up to 500 groups; no further page is requested. A reply without a
// "groups" array is read as an empty one and still reported as success.
bool OLSurpriseManager::asyncGetSurpriseGroupList(OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取surprise组列表."));
    return OLPostLogged(this, QStringLiteral("listSurpriseGroup"),
                        {{"token", m_account->token()}, {"updateAt", "0"}, {"firstNumber", "0"}, {"countNumber", "500"}},
                        kGroupListCode, QStringLiteral("异步获取surprise组列表失败：%1。"), callback,
                        [callback](const QJsonObject& json) {
                            OLLog(OLLogLevelInfo, QStringLiteral("异步获取surprise组列表成功。"));
                            callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(
                                OLSurpriseList::parseSurpriseGroupInArray(json.value(QLatin1String("groups")).toArray(),
                                                                          true))));
                        },
                        error);
}

bool OLSurpriseManager::asyncGetSurpriseList(const QList<OLGetSurpriseListParameters>& parameters,
                                             OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取surprise列表."));
    OLFormFields fields = {{"token", m_account->token()}};
    // The same four field names are repeated for each group, so their order in the form is what
    // ties a count to its group. Two groups give 1 + 2 * 4 = 9 fields; no groups give a request
    // with the token alone.
    for (const OLGetSurpriseListParameters& p : parameters) {
        fields.append({QStringLiteral("groupCode"), p.groupCode});
        fields.append({QStringLiteral("updateAt"), QString::number(p.updateAt)});
        fields.append({QStringLiteral("firstNumber"), QString::number(p.firstNumber)});
        fields.append({QStringLiteral("countNumber"), QString::number(p.countNumber)});
    }
    return OLPostLogged(this, QStringLiteral("listSurprise"), fields, kListCode,
                        QStringLiteral("异步获取surprise列表失败：%1。"), callback,
                        [callback](const QJsonObject& json) {
                            OLLog(OLLogLevelInfo, QStringLiteral("异步获取surprise列表成功。"));
                            callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(
                                OLSurpriseList::parseSurpriseInArray(json.value(QLatin1String("list")).toArray(), true))));
                        },
                        error);
}

bool OLSurpriseManager::asyncGetSurpriseGroupInfo(const QString& code, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取surprise组信息.surprise code:%1").arg(code));
    return OLPostLogged(this, QStringLiteral("getSurpriseGroup"), {{"token", m_account->token()}, {"code", code}},
                        kGroupInfoCode, QStringLiteral("异步获取surprise组信息失败：%1。"), callback,
                        [callback](const QJsonObject& json) {
                            OLLog(OLLogLevelInfo, QStringLiteral("异步获取surprise组信息成功。"));
                            const QJsonArray groups = json.value(QLatin1String("groups")).toArray();
                            // Just the first entry counts, and the group sits one level down,
                            // under its "group" key. An empty array or an entry of another shape
                            // leads to a null group.
                            const QJsonValue group = groups.isEmpty() ? QJsonValue() : groups.first().toObject().value(QLatin1String("group"));
                            const OLSurpriseGroupPtr g =
                                group.isObject() ? OLSurpriseList::parseSurpriseGroupInDictionary(group.toObject(), true)
                                                 : nullptr;
                            // A group that could not be read is still a success, with an invalid
                            // QVariant as its result, so callers have to check the value as well
                            // as the outcome.
                            callback.invokeInMainThread(OLAsyncResult::success(g ? QVariant::fromValue(g) : QVariant()));
                        },
                        error);
}

bool OLSurpriseManager::asyncDownloadSurpriseGroupFile(const QString& url, OLAsyncCallback callback, OLError*)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步下载surprise组文件.[网络路径：%1]").arg(url));
    // The last part of the address becomes the local file name, so it must be a plain name before
    // it is joined to the sticker folder; otherwise it could point outside that folder.
    const QString name = OLSurpriseList::lastPathComponent(url);
    if (!OLSurpriseList::isPlainName(name)) {
        // Groups with such an address are refused when read; an address from elsewhere fails the same way.
        callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(kGroupInfoCode, QString(), QString())));
        // The callback has already been given the failure, so a caller must not report it again on
        // false. The error argument stays untouched.
        return false;
    }
    const QString path = QDir(OLPersistentHelper::surprisePath()).filePath(name);
    ASIHTTPRequestPtr request = ASIHTTPRequest::initWithURL(url);
    request->setDownloadDestinationPath(path);
    request->setAllowResumeForFileDownloads(true);
    request->asyncRequest(OLAsyncCallback([path, callback](const OLAsyncResult& r) {
        if (!r.successed()) {
            OLLog(OLLogLevelError, QStringLiteral("异步下载surprise组文件失败：%1.").arg(r.error().getDescription()));
            callback.invokeInMainThread(OLAsyncResult::failure(r.error()));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步下载surprise组文件成功."));
        callback.invokeInMainThread(OLAsyncResult::success(path));
    }));
    return true;
}

// Ends a sync once no package is in hand, the update list is empty and somebody is waiting. It is
// called wherever one of these may have become true, and does nothing until all three hold.
void OLSurpriseManager::syncStopped()
{
    if (m_packagesInHand == 0 && m_catalogue->surpriseGroupListUpdate().isEmpty() && m_syncDone) {
        // The callback is moved out and the member cleared before the call, so it runs once and
        // may itself start a new sync without its new callback being wiped afterwards.
        auto done = std::move(m_syncDone);
        m_syncDone = nullptr;
        done();
    }
}

// One done callback is held at a time; a further call puts its own in place of the one before. It
// is also run after a failed request, so it tells that the sync has stopped, not that it
// succeeded.
void OLSurpriseManager::asyncUpdateSurpriseGroups(std::function<void()> done)
{
    m_syncDone = std::move(done);
    QPointer<OLSurpriseManager> self(this);
    asyncGetSurpriseGroupList(
        OLAsyncCallback([self](const OLAsyncResult& groups) {
            if (!self)
                return;
            if (!groups.successed())
                return self->syncStopped();
            OLSurpriseList* cat = self->m_catalogue;
            cat->surpriseGroupListTemp() = groups.result().value<OLSurpriseGroupList>();
            QList<OLGetSurpriseListParameters> params;
            // Invalid groups stay in the temp list, but no stickers are requested for them.
            for (const OLSurpriseGroupPtr& g : cat->surpriseGroupListTemp())
                if (g->isValid)
                    params.append(OLGetSurpriseListParameters{g->groupCode, 0, 0, 500});
            self->asyncGetSurpriseList(
                params,
                OLAsyncCallback([self](const OLAsyncResult& stickers) {
                    if (!self)
                        return;
                    if (!stickers.successed())
                        return self->syncStopped();
                    OLSurpriseList* cat = self->m_catalogue;
                    const OLSurpriseMap map = stickers.result().value<OLSurpriseMap>();
                    // Stickers are matched to the temp groups by group code, which is why that
                    // list must stay filled until this reply. Stickers of an unknown group are
                    // logged and dropped.
                    for (auto it = map.begin(); it != map.end(); ++it) {
                        if (const OLSurpriseGroupPtr g = cat->getGroupTemp(it.key()))
                            g->surpriseList = it.value();
                        else
                            OLLog(OLLogLevelError,
                                  QStringLiteral("解析surprise列表时，未找到surprise组.[组名：%1]").arg(it.key()));
                    }
                    OLSurpriseGroupList update, ready;
                    cat->getUpdateGroups(&update, &ready);
                    cat->surpriseGroupListReady() = ready;
                    cat->surpriseGroupListUpdate() = update;
                    cat->surpriseGroupListTemp().clear();
                    cat->saveReady();
                    // Listeners hear of the groups that are ready now, before any package is
                    // fetched; each package added later fires the event again.
                    self->m_event.invokeInMainThread(OLAsyncResult::success());
                    self->asyncDownloadGroupsRecursive();
                    // With nothing to download this ends the sync at once; otherwise the update
                    // list or the package count holds it back.
                    self->syncStopped();
                }),
                nullptr);
        }),
        nullptr);
}

// Starts the download of the first waiting group only. The group stays in the update list until
// its callback removes it and calls this method again for the next one.
void OLSurpriseManager::asyncDownloadGroupsRecursive()
{
    const OLSurpriseGroupList& update = m_catalogue->surpriseGroupListUpdate();
    if (update.isEmpty())
        return;
    const OLSurpriseGroupPtr group = update.first();
    // Counted before the request, because a refused address also comes back through the callback
    // and is counted down there.
    ++m_packagesInHand;
    QPointer<OLSurpriseManager> self(this);
    asyncDownloadSurpriseGroupFile(group->fileUrl, OLAsyncCallback([self, group](const OLAsyncResult& r) {
                                       if (self)
                                           self->downloadSurpriseGroupFileCallback(group, r);
                                   }),
                                   nullptr);
}

// Must run exactly once for each package counted in asyncDownloadGroupsRecursive, whatever its
// outcome; a missed call would keep the sync from ending.
void OLSurpriseManager::packageHandled()
{
    --m_packagesInHand;
    syncStopped();
}

// Downloads overlap with unpacking. With groups A and B, A's callback removes A and starts B, so
// the count goes from 1 to 2; A unpacked brings it to 1. B's callback finds the list empty, and B
// unpacked brings it to 0, which ends the sync.
void OLSurpriseManager::downloadSurpriseGroupFileCallback(const OLSurpriseGroupPtr& group, const OLAsyncResult& result)
{
    // Removed before the next download starts, or the same group would be first in the list again.
    m_catalogue->deleteGroupUpdate(group->groupCode);
    asyncDownloadGroupsRecursive();
    if (!result.successed())
        return packageHandled();
    const QString path = result.result().toString();
    if (!OLLibUtils::isFileExist(path)) {
        OLLog(OLLogLevelError, QStringLiteral("suprpise文件已经下载成功，但本地却不存在：%1。").arg(path));
        return packageHandled();
    }
    // Hashing and unpacking run on the package queue, one package after the other; the outcome comes back here.
    const QString expected = group->fileMd5;
    // The values the job needs are copied here on the main thread, so the queue reads neither the
    // manager's members nor the group's fields.
    const QString folder = group->groupPath;
    const OLSurprisePackageLimits limits = m_limits;
    QPointer<OLSurpriseManager> self(this);
    m_queue.async([self, group, path, expected, folder, limits] {
        bool ok = false;
        const QString md5 = OLLibUtils::md5OfFile(path);
        // The comparison is exact, letter case included. A mismatch skips unpacking.
        if (md5 != expected) {
            OLLog(OLLogLevelError, QStringLiteral("suprpise文件已经下载成功，但md5值不对：[file:%1],[serverMd5:%2],[localMd5:%3]。")
                                       .arg(path, expected, md5));
        } else {
            const OLUnpackReport report = OLUnpackSurprisePackage(path, folder, limits);
            if (report.result == OLUnpackResult::OpenFailed)
                OLLog(OLLogLevelError, QStringLiteral("解压suprpise时打开文件失败：%1。").arg(path));
            else if (report.result == OLUnpackResult::ExtractFailed)
                OLLog(OLLogLevelError, QStringLiteral("解压suprpise文件失败：%1。").arg(report.reason));
            else if (!QFile::remove(path))
                OLLog(OLLogLevelError, QStringLiteral("删掉suprpise文件失败：%1。").arg(path));
            else
                ok = true;
        }
        // The manager may be gone by the time the job ends, so the pointer is checked and used
        // only here on the main thread.
        ol::runOnMain(self, [self, group, ok] {
            if (!self)
                return;
            // The group joins the ready list only after the hash matched, the package was unpacked
            // and the archive was deleted. The package is counted down either way.
            if (ok && self->m_catalogue->addGroupReady(group)) {
                self->m_catalogue->saveReady();
                self->m_event.invokeInMainThread(OLAsyncResult::success());
            }
            self->packageHandled();
        });
    });
}

void OLSurpriseManager::processNotificationMessageSurpriseReceived(const OLOriginalSipNoticePtr& notice)
{
    if (!notice)
        return;
    // The body is masked in the log; the id and the sender are enough to trace a notice.
    OLLog(OLLogLevelInfo, QStringLiteral("收到surprise：［id:%1，from:%2，content:***］。").arg(notice->messageTid(), notice->fromUserId()));
    // The body is a sticker code, a plain name as the catalogue's codes are; anything else is no sticker.
    if (!OLSurpriseList::isPlainName(notice->body())) {
        OLLog(OLLogLevelInfo, QStringLiteral("surprise的内容不是表情代码，丢弃：［id:%1，from:%2］。")
                                   .arg(notice->messageTid(), notice->fromUserId()));
        return;
    }
    auto m = std::make_shared<OLMessage>();
    m->setMessageTid(notice->messageTid());
    m->setLocalId(notice->messageTid());
    m->setFromId(notice->fromUserId());
    m->setToId(m_account->userId());
    m->setToMobile(m_account->mobile());
    m->setType(OLMessageType::Surprise);
    m->setContent(notice->body());
    // Cut to whole seconds by integer division: 5987 ms becomes 5000 ms. The server time is taken
    // over as it came.
    m->setLocalTime(m_clock->nowMs() / 1000 * 1000);
    m->setServerTime(notice->serverTime());
    // The code is not looked up in the catalogue first, so a sticker this client does not have is
    // announced too.
    m_announcer->announceReceived(m);
}
