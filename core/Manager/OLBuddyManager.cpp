/*
 * Keeps the user's contacts in step with the service. The records live in two shared lists, one
 * for relatives and one for strangers, and the methods here find, create and update them there. A
 * login loads the stored relatives, then reads the service's list page by page and merges it in
 * one step after the last page. Deletions, remark names and relation changes are posted first and
 * touch the records only when the service has accepted them. Two guards protect slow replies:
 * m_syncGeneration discards pages of an abandoned sync, and m_changes makes a read start again
 * when a relation entry arrived meanwhile.
 */
#include "Manager/OLBuddyManager.h"

#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Manager/OLFormPost.h"
#include "Helper/OLMessageDBHelper.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "Manager/OLConfigManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

namespace {

constexpr qint64 kErrorInvalid = 18000000;    // detail, and an id missing where one is needed
constexpr qint64 kErrorRelationList = 129000000;
constexpr qint64 kErrorDelete = 20000000;
constexpr qint64 kErrorAlias = 22000000;
constexpr qint64 kErrorRelationChange = 138000000;
const QString kInvalidParameter = QStringLiteral("参数无效！");

// This one test decides both the form field an id is sent in and whether the lists are searched by
// mobile number, so the two agree.
bool isMobile(const QString& id) { return OLLibUtils::validPassport(id) == 2; }

// The person field of a request: "friendMobile" for a mobile number, else "friendId".
QPair<QString, QString> personField(const QString& id)
{
    return {isMobile(id) ? QStringLiteral("friendMobile") : QStringLiteral("friendId"), id};
}

OLBuddyPtr byIdOrMobile(const OLBuddyList& list, const QString& id)
{
    // The user id is tried first even for a mobile number; the search by number is only the second
    // attempt.
    if (OLBuddyPtr b = list.getBuddyById(id))
        return b;
    return isMobile(id) ? list.getBuddyByMobile(id) : nullptr;
}

// Listeners must unwrap the event result as QList<OLBuddyPtr>, also when a single record changed.
QVariant buddies(const QList<OLBuddyPtr>& list) { return QVariant::fromValue(list); }

bool showOnlineStatus(const OLConfigManager* c)
{
    return c && c->serverConfig().showOnlineStatus();
}

} // namespace

OLBuddyManager::OLBuddyManager(const OLLoginState* login, OLConfigManager* config, QObject* parent)
    : QObject(parent), m_login(login), m_config(config)
{
}

void OLBuddyManager::initialize()
{
    // The results are not used: the calls only reach for both shared lists before the login event
    // can arrive.
    OLNormalBuddyList::getInstance();
    OLStrangerBuddyList::getInstance();
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLBuddyManager::onLoginStatusChanged);
}

void OLBuddyManager::reset()
{
    // Raising the generation makes the pending page of a running sync return without effect, so
    // the former user's contacts cannot fill the lists emptied below. That sync posts no ready
    // event.
    ++m_syncGeneration;
    OLStrangerBuddyList::getInstance().buddy_list().reset();
    OLNormalBuddyList::getInstance().reset();
}

QString OLBuddyManager::token() const
{
    return OLTokenOf(m_account, m_login);
}

void OLBuddyManager::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    const OLLoginStatus status = change->newLoginStatus;
    if (status == OLLoginStatus::LoggedIn) {
        // The stored list is loaded before the request goes out: contacts can be looked up while
        // the pages arrive, and the merge has records to compare with.
        OLNormalBuddyList::getInstance().load();
        asyncGetBuddyList();
    } else if (status == OLLoginStatus::Offline) {
        allBuddysOffline();
    }
}

void OLBuddyManager::asyncGetBuddyList()
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取联系人列表."));
    startSync(0);
}

void OLBuddyManager::startSync(int rereads)
{
    // The mark is taken before the first page is requested, so a change at any point during the
    // paging is noticed at the end.
    m_syncMark = m_changes.mark();
    m_syncRereads = rereads;
    // The raised generation also cuts off a sync that is still running; only the newest one
    // reaches the merge and the ready event.
    fetchPage(0, std::make_shared<OLList<OLBuddy>>(), ++m_syncGeneration);
}

void OLBuddyManager::fetchPage(int first, std::shared_ptr<OLList<OLBuddy>> collected, quint64 generation)
{
    // The collected pages are held by a shared pointer that each reply function carries on, since
    // this method has returned by the time the reply comes.
    const OLFormFields fields = {{"token", token()}, {"firstNumber", QString::number(first)}, {"countNumber", QString::number(kPageSize)}};
    OLError error;
    const bool sent = OLPostForm(this, QStringLiteral("GetContacts"), fields, {},
        [this, first, collected, generation](const OLFormReply& reply) {
            if (generation != m_syncGeneration)
                return; // a reset or a newer sync came in between
            if (!reply.transportError.isNull()) {
                OLLog(OLLogLevelError, QStringLiteral("异步获取联系人列表失败：%1。").arg(reply.transportError.code()));
                // A failure on any page drops the pages collected so far, and the relatives list
                // stays as it was.
                return finishSync(OLAsyncResult::failure(reply.transportError));
            }
            OLList<OLBuddy> page;
            if (!OLNormalBuddyList::parseBuddyListNormal(reply.body, page))
                return finishSync(OLAsyncResult::failure(OLMakeError(kErrorInvalid, QString(), QString())));
            // The versions come from the first page alone; later pages only add their members.
            if (first == 0) {
                collected->setList_version(page.list_version());
                collected->setUser_version(page.user_version());
            }
            const qsizetype got = page.list().size();
            collected->list().append(page.list());
            // A full page means there may be more, so the next one starts behind the members
            // already read. A list of exactly two full pages costs a third request, with
            // firstNumber at twice kPageSize; a shorter page ends the reading.
            if (got >= kPageSize)
                return fetchPage(first + int(got), collected, generation);
            // A notice changed a relative after these pages were computed.
            if (m_changes.readAgain(m_syncMark, m_syncRereads)) {
                // The collected pages are thrown away and reading begins at 0 with a fresh mark.
                // The raised count tells readAgain() how many repeats there have been.
                OLLog(OLLogLevelInfo, QStringLiteral("联系人列表在读取时有变化，重新获取。"));
                return startSync(m_syncRereads + 1);
            }

            OLLog(OLLogLevelInfo, QStringLiteral("异步获取联系人列表成功。"));
            // Nothing touches the shared list before this point, so listeners never see it half
            // read. The versions are set before save() so that they are in place when the list is
            // written, and the ready event comes last.
            OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
            postMergeEvents(normal.merge(collected->list()));
            normal.buddy_list().setList_version(collected->list_version());
            normal.buddy_list().setUser_version(collected->user_version());
            normal.save();
            finishSync(OLAsyncResult::success());
            asyncGetBuddyStatus();
        },
        kErrorInvalid, &error);
    // Without this, a sync that could not be sent would end with no ready event for those waiting
    // on it.
    if (!sent) {
        OLLog(OLLogLevelError, QStringLiteral("异步获取联系人列表失败：%1。").arg(error.code()));
        finishSync(OLAsyncResult::failure(error));
    }
}

void OLBuddyManager::finishSync(const OLAsyncResult& result) const { m_eventReady.invokeInMainThread(result); }

void OLBuddyManager::postMergeEvents(const OLBuddyMergeOutcome& outcome) const
{
    // Changed records travel with their event, while additions and removals are announced without
    // a result, so listeners read buddyList() again. A merge with changed, removed and added
    // members posts three events, two of them list updates.
    if (!outcome.changed.isEmpty())
        m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(buddies(outcome.changed)));
    if (!outcome.removed.isEmpty())
        m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
    if (!outcome.added.isEmpty())
        m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
}

const QList<OLBuddyPtr>& OLBuddyManager::buddyList() const { return OLNormalBuddyList::getInstance().buddy_list().list(); }

// Searches the relatives only and gives null for a stranger; findBuddy() covers both lists.
OLBuddyPtr OLBuddyManager::getBuddyInList(const QString& id) const { return byIdOrMobile(OLNormalBuddyList::getInstance(), id); }

OLBuddyPtr OLBuddyManager::findBuddy(const QString& id)
{
    if (OLBuddyPtr b = getBuddyInList(id))
        return b;
    OLBuddyPtr b = byIdOrMobile(OLStrangerBuddyList::getInstance(), id);
    // The lookup has a side effect: a record found among the strangers is marked as a stranger,
    // whatever type it had before.
    if (b)
        b->setRelationType(OLBuddy::RelationStranger);
    return b;
}

OLBuddyPtr OLBuddyManager::findOrCreateBuddyExt(const QString& id, bool needGetDetail, bool* created)
{
    OLBuddyPtr b = findBuddy(id);
    if (created)
        *created = !b;
    // A new record knows only the key it was asked for, so one made from a mobile number has no
    // user id until its detail is merged. It joins the strangers at once, where the detail reply
    // will look for it.
    if (!b) {
        b = std::make_shared<OLBuddy>();
        if (isMobile(id))
            b->setMobile(id);
        else
            b->setFriendId(id);
        OLStrangerBuddyList::getInstance().addBuddy(b);
    }
    // Asks for the detail on each call, even for a known record; findOrCreateBuddy() asks only for
    // a new one. The callback is empty, so news of the detail comes through the info-changed
    // event.
    if (needGetDetail)
        asyncGetBuddyDetail(id, OLAsyncCallback(), nullptr);
    return b;
}

OLBuddyPtr OLBuddyManager::findOrCreateBuddy(const QString& id)
{
    bool created = false;
    OLBuddyPtr b = findOrCreateBuddyExt(id, false, &created);
    if (created)
        asyncGetBuddyDetail(id, OLAsyncCallback(), nullptr);
    return b;
}

std::optional<QList<OLBuddyPtr>> OLBuddyManager::getRelationBuddyList(const QString& userId) const
{
    return OLNormalBuddyList::getInstance().getRelationBuddyList(userId);
}

bool OLBuddyManager::asyncGetRelationBuddyList(const QString& userId, OLAsyncCallback callback, OLError* error)
{
    if (userId.isEmpty())
        return OLFailNow(error, kErrorInvalid, kInvalidParameter);
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取联系人列表.userId:%1.").arg(userId));
    // Asks for a single page and does not go on to a second, unlike the sync of the user's own
    // contacts.
    const OLFormFields fields = {{"token", token()}, {"firstNumber", "0"}, {"countNumber", QString::number(kPageSize)},
                                 {"userId", userId}, {"showBinding", "0"}};
    return OLPostForm(this, QStringLiteral("GetContacts"), fields, {},
        [userId, callback](const OLFormReply& reply) {
            if (!reply.transportError.isNull())
                return callback.invoke(OLAsyncResult::failure(reply.transportError));
            OLList<OLBuddy> list;
            if (!OLNormalBuddyList::parseBuddyListNormal(reply.body, list))
                return callback.invoke(OLAsyncResult::failure(OLMakeError(kErrorRelationList, QString(), QString())));
            // Stored before the callback runs, so the callback can already read it through
            // getRelationBuddyList().
            OLNormalBuddyList::getInstance().setRelationBuddyList(userId, list.list());
            callback.invoke(OLAsyncResult::success(buddies(list.list())));
        },
        kErrorRelationList, error);
}

bool OLBuddyManager::asyncGetBuddyDetail(const QString& id, OLAsyncCallback callback, OLError* error)
{
    if (id.isEmpty())
        return OLFailNow(error, kErrorInvalid, kInvalidParameter);
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取联系人详情［%1］.").arg(id));
    return readBuddyDetail(id, std::move(callback), 0, error);
}

bool OLBuddyManager::readBuddyDetail(const QString& id, OLAsyncCallback callback, int rereads, OLError* error)
{
    // Taken before the post, so that a relation entry arriving while the request is under way
    // makes the answer count as outdated.
    const quint64 mark = m_changes.mark();
    const OLFormFields fields = {{"token", token()}, personField(id), {"mask", "1"}};
    return OLPostForm(this, QStringLiteral("MyFriend"), fields, {},
        [this, id, callback, mark, rereads](const OLFormReply& reply) {
            const OLReplyRead read = OLReadReply(reply, OLReplyErrorsOf(kErrorInvalid));
            if (!read.ok)
                return callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            // A notice changed a relative after this answer was computed.
            if (m_changes.readAgain(mark, rereads)) {
                OLLog(OLLogLevelInfo, QStringLiteral("联系人详情在读取时有变化，重新获取［%1］.").arg(id));
                // The repeated read takes over the callback, so this reply must not answer it too.
                // If the repeat cannot be sent, the code falls through and uses the answer at
                // hand, and the caller still gets a result.
                if (readBuddyDetail(id, callback, rereads + 1, nullptr))
                    return;
            }
            // The detail merges into the record the id names (by user id or mobile number).
            OLBuddyPtr b = findOrCreateBuddyExt(id, false);
            // The event goes out only when the merge reports a change, while the callback is
            // answered either way. Passing false above keeps this reply from asking for the detail
            // again.
            if (b->mergeWithDictionary(read.json))
                m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(buddies({b})));
            OLLog(OLLogLevelInfo, QStringLiteral("异步获取联系人详情成功。"));
            callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(b)));
        },
        kErrorInvalid, error);
}

bool OLBuddyManager::asyncDeleteBuddy(const QString& id, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除联系人［%1］.").arg(id));
    if (id.isEmpty())
        return OLFailNow(error, kErrorDelete, kInvalidParameter);
    if (!getBuddyInList(id)) {
        // Searched directly because findBuddy() would set the type to stranger and the test for an
        // unknown relation could never hold. An id found in neither list is not refused here and
        // is posted.
        const OLBuddyPtr stranger = byIdOrMobile(OLStrangerBuddyList::getInstance(), id);
        if (stranger && stranger->relationType() == OLBuddy::RelationUnknown)
            return OLFailNow(error, kErrorDelete, kInvalidParameter);
    }
    const OLFormFields fields = {{"token", token()}, personField(id), {"delBoth", "1"}};
    return OLPostAndAnswer(this, QStringLiteral("DeleteContactPerson"), fields, {},
                           OLReplyErrorsOf(kErrorDelete, {{"ERROR_00401", QStringLiteral("视频客服是无法删除的哦！")}}),
                           callback, error, [this, id](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步删除联系人成功。"));
                               OLNormalBuddyList& normal = OLNormalBuddyList::getInstance();
                               // The record is looked up anew because the list may have changed
                               // since the request was posted. The id may be a mobile number, so
                               // the deletion uses the record's own user id; the pointer held in b
                               // keeps the record readable after it has left the list.
                               if (OLBuddyPtr b = getBuddyInList(id)) {
                                   normal.deleteBuddyById(b->friendId());
                                   m_eventListUpdate.invokeInMainThread(OLAsyncResult::success());
                                   // What was said with a former relative goes with the relation.
                                   if (OLMessageDBHelper* store = OLMessageDBHelper::getInstance())
                                       store->asyncClearMessagesDB(b->friendId(), 1, OLAsyncCallback());
                               }
                               // The list takes the version the service gives after the deletion,
                               // even when no local record was found, and it is set before the
                               // save.
                               normal.buddy_list().setList_version(
                                       OLJsonParser::int64ValueInDictionary(json, QStringLiteral("listUpdateAt")));
                               normal.save();
                               return OLAsyncResult::success();
                           });
}

bool OLBuddyManager::asyncModifyBuddyAlias(const QString& id, const QString& alias, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步修改备注名."));
    if (id.isEmpty())
        return OLFailNow(error, kErrorAlias, kInvalidParameter);
    const OLFormFields fields = {{"token", token()}, personField(id), {"remark", alias}};
    return OLPostAndAnswer(this, QStringLiteral("ModifyFriendRemark"), fields, {},
                           OLReplyErrorsOf(kErrorAlias, {{"ERROR_00058", QStringLiteral("含有非法字符！")},
                                                         {"ERROR_00409", QStringLiteral("暂不支持修改客服备注名！")},
                                                         {"ERROR_00100", QStringLiteral("好友关系不存在！")}}),
                           callback, error, [this, id, alias](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("异步修改备注名成功。"));
                               // The service took the name: the record it names is updated, relative or not.
                               OLBuddyPtr b = findBuddy(id);
                               if (b) {
                                   b->setAlias(alias);
                                   b->setAliasPinyin(OLJsonParser::stringValueInDictionary(json, QStringLiteral("aliasPinyin")));
                                   // Only a relative's record belongs to the saved list; a
                                   // stranger's new remark name is announced but causes no save.
                                   if (getBuddyInList(id))
                                       OLNormalBuddyList::getInstance().save();
                                   m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(buddies({b})));
                               }
                               // The record is null when the id is known to neither list, so a
                               // caller must test it even on success.
                               return OLAsyncResult::success(QVariant::fromValue(b));
                           });
}

bool OLBuddyManager::asyncModifyRelations(const QString& passport, int questType, const QString& relationCode,
                                          const QString& customRelation, OLAsyncCallback callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步修改或确认关系."));
    if (passport.isEmpty())
        return OLFailNow(error, kErrorRelationChange, kInvalidParameter);
    // The type is sent as "confirm": asyncRelModifyQuest() passes 0 and asyncRelModifyConfirm()
    // passes 2.
    OLFormFields fields = {{"token", token()}, personField(passport), {"confirm", QString::number(questType)}};
    // Null and empty differ: a null text leaves its field out, an empty one is sent. With a null
    // relationCode and an empty customRelation the form has no "rname" but carries an empty
    // "rnOther".
    if (!relationCode.isNull())
        fields.append({QStringLiteral("rname"), relationCode});
    if (!customRelation.isNull())
        fields.append({QStringLiteral("rnOther"), customRelation});
    const OLReplyErrors errors = OLReplyErrorsOf(kErrorRelationChange,
        {{"ERROR_00001", QStringLiteral("帐户不存在！")},
         {"ERROR_00100", QStringLiteral("好友关系不存在！")},
         {"ERROR_00403", QStringLiteral("不能添加自己为联系人！")},
         {"ERROR_00404", QStringLiteral("由于对方进行了隐私设置，你不能进行此操作！")},
         {"ERROR_00407", QStringLiteral("请输入11位正确手机号码！")},
         {"ERROR_00409", QStringLiteral("请输入11位正确手机号码！")}});
    return OLPostAndAnswer(this, QStringLiteral("ModifyRelationName"), fields, {}, errors, callback, error,
                           [this, passport, questType](const QJsonObject& json) {
                               OLLog(OLLogLevelInfo, QStringLiteral("修改或确认关系成功关系［%1］.").arg(passport));
                               // The record of a user id or a mobile number takes what the service answers.
                               if (OLBuddyPtr b = getBuddyInList(passport)) {
                                   b->setRelateionCode(OLJsonParser::stringValueInDictionary(json, QStringLiteral("rname")));
                                   b->setCustomRelation(OLJsonParser::stringValueInDictionary(json, QStringLiteral("rnOther")));
                                   // Only a confirmation marks the relation as confirmed; after a
                                   // request of type 0 the flag keeps its value.
                                   if (questType == 2)
                                       b->setRelConfirmed(true);
                                   m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(buddies({b})));
                               }
                               OLNormalBuddyList::getInstance().save();
                               return OLAsyncResult::success();
                           });
}

bool OLBuddyManager::asyncRelModifyQuest(const QString& passport, const QString& relationCode,
                                         const QString& customRelation, OLAsyncCallback callback, OLError* error)
{
    return asyncModifyRelations(passport, 0, relationCode, customRelation, std::move(callback), error);
}

bool OLBuddyManager::asyncRelModifyConfirm(const QString& passport, const QString& relationCode,
                                           const QString& customRelation, OLAsyncCallback callback, OLError* error)
{
    // The message box is marked through the wrapped callback, so its entry stays unconfirmed when
    // the service refuses or the post fails.
    return asyncModifyRelations(passport, 2, relationCode, customRelation,
                                markingBoxOnSuccess(passport, &OLMessageInfoList::confirmModifyRelation, std::move(callback)),
                                error);
}

OLAsyncCallback OLBuddyManager::markingBoxOnSuccess(const QString& passport, void (OLMessageInfoList::*mark)(const QString&),
                                                    OLAsyncCallback callback)
{
    // The box is marked and its update announced before the caller's callback is called, so the
    // callback finds the entry already marked. A failure skips both steps but is passed on
    // unchanged. The member pointer lets the caller choose which marking is applied.
    return OLAsyncCallback([passport, mark, callback](const OLAsyncResult& r) {
        if (r.successed()) {
            (OLMessageInfoList::getInstance()->*mark)(passport);
            OLEventHandler(QLatin1String(OLEventMessageInfoListUpdate)).invokeInMainThread(OLAsyncResult::success());
        }
        callback.invokeInMainThread(r);
    });
}

// Applies a relation entry to a relative's record. Only the types 600 and 608 have an effect; an
// entry of another type, or for someone not among the relatives, returns early with no event and
// no counted change.
void OLBuddyManager::applyRelationEntry(int entryType, const QString& friendId)
{
    const OLBuddyPtr b = getBuddyInList(friendId);
    if (!b)
        return;
    if (entryType == 600) {
        b->setRelationType(OLBuddy::RelationRelative);
        OLNormalBuddyList::getInstance().save();
    } else if (entryType == 608) {
        b->setRelConfirmed(true);
    } else {
        return;
    }
    // Tells reads under way that their answers may be older than this entry. A sync marked before
    // it finds the change after its last page and may start over instead of merging the old state.
    m_changes.changed();
    m_eventInfoChanged.invokeInMainThread(OLAsyncResult::success(buddies({b})));
}

// The service's setting is read; this client keeps no online status, so nothing is asked or changed.
void OLBuddyManager::asyncGetBuddyStatus() const { (void)showOnlineStatus(m_config); }

// Runs when the login status turns to Offline; the contacts' records are left as they are.
void OLBuddyManager::allBuddysOffline() const { (void)showOnlineStatus(m_config); }
