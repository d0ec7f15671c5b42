/*
 * Keeps the signed-in user's own groups (m_myGroups) and the recommended ones (m_commentGroups) in
 * memory and on disk, and brings them in line with the service. Login loads the saved lists and
 * then asks for fresh ones; logout empties the memory and raises m_generation. Requests go out
 * through post(), whose success handlers parse the JSON, change the cached groups, save, and post
 * events. A reply that arrives after a logout is marked stale, and the handlers that write to the
 * cache check this first. Notices change the same cached groups without a request. Groups and
 * members are held by shared pointer, so a change in place reaches whoever holds the object.
 */
#include "Manager/OLGroupManager.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLMessageDBHelper.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QCborArray>
#include <QFile>
#include <QHash>
#include <QVariantMap>

namespace {

using P = OLJsonParser;

constexpr int kMessageRole = 2; // group chat messages
const QString kNotLoggedIn = QStringLiteral("您还没有登录,请登录后尝试");
const QString kCannotDelete = QStringLiteral("该群不能进行删除操作");

QString text(const QJsonObject& d, const char* key) { return P::stringValueInDictionary(d, QLatin1String(key)); }
// A missing number comes back as P::kAbsentInt, not as 0, so callers can tell "not sent" from a
// real zero and must test for it where that matters.
int number(const QJsonObject& d, const char* key) { return P::intValueInDictionary(d, QLatin1String(key)); }

// The common mapping: the operation's code, the service's code and "error_info"; a send failure unchanged.
OLReplyErrors errorsOf(qint64 code)
{
    OLReplyErrors e = OLReplyErrorsOf(code);
    e.useServerInfo = true;
    e.keepTransportError = true;
    return e;
}

// Builds a failure that carries the code alone; both texts are left null.
OLAsyncResult failed(qint64 code) { return OLAsyncResult::failure(OLMakeError(code, QString(), QString())); }

// A membership value as the records keep it: an absent value stays unknown (-1).
qint8 membership(int v) { return v == P::kAbsentInt ? OLGroup::kUnset : qint8(v & 0xff); }

} // namespace

// The accounts pointer may be null: each use tests it and falls back to a null account.
OLGroupManager::OLGroupManager(const OLLoginState* login, OLAccountManager* accounts, QObject* parent)
    : QObject(parent), m_login(login), m_accounts(accounts), m_eventGroupListUpdate(QLatin1String(OLEventGroupListUpdate)),
      m_eventGroupMemberStatusChanged(QLatin1String(OLEventGroupMemberStatusChanged))
{
}

OLGroupManager::~OLGroupManager() = default;

// Read afresh for each request, so a token that changes between two requests is picked up. A null
// result is what the own-list requests take to mean "not logged in".
QString OLGroupManager::token() const
{
    return OLTokenOf(m_login);
}

// Ties the manager to login changes. The handler attached here loads the saved lists, starts the
// first refreshes and does the reset at logout.
void OLGroupManager::initialize()
{
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLGroupManager::onLoginStatusChanged);
}

void OLGroupManager::reset()
{
    // Requests in flight hold the old number and so become stale. For example, a request sent at
    // generation 4 whose reply arrives at 5 must not write into the cache, which may by then
    // belong to another login.
    ++m_generation;
    m_memberChanges.clear();
    m_myGroups.clear();
    m_commentGroups.clear();
}

void OLGroupManager::onLoginStatusChanged(const OLNotification& notification)
{
    // A notification that carries no login status gives an empty result and is ignored.
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    const OLLoginStatus status = change->newLoginStatus;
    // The saved lists are loaded before the refreshes start, so lookups have something to find
    // while the requests are under way. The load results are ignored: with no usable file the
    // lists stay as they were until a reply comes.
    if (status == OLLoginStatus::LoggedIn) {
        loadCmtGroup();
        loadMyGroup();
        // The callback is empty because listeners learn of the result from the list event that the
        // refresh posts on success.
        AsyncGetMyGroupListRefresh(1000, OLAsyncCallback());
        // The own account's area code and gender (-1 unknown) pick the nearby groups.
        const OLAccountPtr own = m_accounts ? m_accounts->account() : OLAccountPtr();
        // Without an account the area is a null string, and that makes the request send province
        // and city in place of an area. No list event follows this refresh; its result goes to
        // m_commentGroups and its file.
        AsyncGetCommentGroupListRefresh(own ? own->areaCode() : QString(), QString(), QString(),
                                        own ? int(own->gender()) : -1, 50, OLAsyncCallback());
    } else if (status == OLLoginStatus::LoggingOut) {
        // The reset comes before the event, so listeners receive an empty list. The saved files
        // are left alone here, and the next login reads them again.
        reset();
        postListEvent();
    }
}

void OLGroupManager::postListEvent()
{
    // The event holds a copy of the list, but its entries are the cached groups themselves. A
    // later change to a group is therefore visible through a list received earlier.
    m_eventGroupListUpdate.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(m_myGroups)));
}

void OLGroupManager::postMemberEvent(const OLGroupPtr& group)
{
    // With no group the event carries an invalid QVariant and not a null group pointer, so
    // listeners must test for a value before they unpack it.
    m_eventGroupMemberStatusChanged.invokeInMainThread(
        OLAsyncResult::success(group ? QVariant::fromValue(group) : QVariant()));
}

// ---- readers

OLGroupPtr OLGroupManager::parseGroupInDictionary(const QJsonValue& value)
{
    // There are three outcomes: a missing or null value gives no group, a value of another kind
    // gives an empty group, and an object gives a filled one. QJsonObject::value() returns
    // Undefined for a missing key, so callers can pass its result straight in.
    if (value.isUndefined() || value.isNull())
        return nullptr;
    auto g = std::make_shared<OLGroup>();
    // A caller that needs real data must check isObject() itself, since this empty group passes a
    // null test.
    if (!value.isObject())
        return g;
    const QJsonObject d = value.toObject();
    g->setId(text(d, "id"));
    g->setUserId(text(d, "userId"));
    g->setName(text(d, "name"));
    g->setContent(text(d, "description"));
    g->setPic(text(d, "pic"));
    g->setState(number(d, "status"));
    g->setAreaForbid(text(d, "lmtArea"));
    g->setGenderForbid(number(d, "lmtGender"));
    g->setCreateAt(P::int64ValueInDictionary(d, QStringLiteral("createAt")));
    g->setRecommend(number(d, "recommend"));
    g->setIsFull(P::boolValueInDictionary(d, QStringLiteral("isFull")));
    return g;
}

// Builds one group from the sibling objects of a detail reply: "group" is required, while "owner",
// "guser" and "update" may be missing. Missing parts leave values that merge() can recognise as
// unknown, so a partial detail does not wipe what the cache already knows.
OLGroupPtr OLGroupManager::parseGroupFromDetail(const QJsonObject& detail)
{
    const std::optional<QJsonObject> groupObject = P::dictionaryValueInDictionary(detail, QStringLiteral("group"));
    if (!groupObject)
        return nullptr;
    OLGroupPtr g = parseGroupInDictionary(*groupObject);
    // An empty object stands in for a missing owner, so the reads below find absent values and
    // need no branch of their own.
    const QJsonObject owner = P::dictionaryValueInDictionary(detail, QStringLiteral("owner")).value_or(QJsonObject());
    g->setOwnerRealName(text(owner, "realName"));
    const int gender = number(owner, "gender");
    if (gender != P::kAbsentInt)
        g->setOwnerGender(gender);
    g->setUserCount(number(detail, "memberCount"));
    // The user's own membership: a value the reply does not carry stays unknown.
    const QJsonObject guser = P::dictionaryValueInDictionary(detail, QStringLiteral("guser")).value_or(QJsonObject());
    // The value is cut to its low eight bits before it is stored as signed: a roleType of 2 stays
    // 2, while 255 becomes -1, the same as unknown.
    g->setMyRole(membership(number(guser, "roleType")));
    g->setMyState(membership(number(guser, "status")));
    // The texts of an edit that still awaits approval. They are kept beside the current
    // description and picture, not in their place.
    if (const auto update = P::dictionaryValueInDictionary(detail, QStringLiteral("update"))) {
        g->setUpdateContent(text(*update, "description"));
        g->setUpdatePic(text(*update, "pic"));
    }
    return g;
}

// The flag picks the shape of the entries: true for details with a nested "group", false for plain
// group records. Entries that are not objects, or details without a group, are dropped, so three
// entries of which one is a string give two groups. The order of the rest is kept.
OLGroupList OLGroupManager::parseInfosInArray(const QJsonArray& array, bool detail)
{
    OLGroupList out;
    for (const QJsonValue& v : array) {
        OLGroupPtr g = detail ? (v.isObject() ? parseGroupFromDetail(v.toObject()) : nullptr)
                              : (v.isObject() ? parseGroupInDictionary(v) : nullptr);
        if (g)
            out.append(g);
    }
    return out;
}

OLBuddyPtr OLGroupManager::parseBuddyInDictionary(const QJsonObject& member)
{
    auto b = std::make_shared<OLBuddy>();
    b->setFriendId(text(member, "userId"));
    b->setName(text(member, "realName"));
    b->setMobile(text(member, "mobileNo"));
    // The gender has to be set before the portraits, because both addresses below are worked out
    // from b->gender().
    b->setGender(OLLibUtils::convertGender(number(member, "gender")));
    const QString pic = text(member, "picUrl");
    b->setPortrait(OLBuddy::portraitAddress(pic, b->gender(), 3));
    b->setPortraitOriginal(OLBuddy::portraitAddress(pic, b->gender(), 0));
    b->setGroupState(qint8(number(member, "status") & 0xff));
    b->setGroupRole(qint8(number(member, "roleType") & 0xff));
    return b;
}

QList<OLBuddyPtr> OLGroupManager::parseBuddyInArray(const QJsonArray& array)
{
    QList<OLBuddyPtr> out;
    for (const QJsonValue& v : array)
        if (v.isObject())
            out.append(parseBuddyInDictionary(v.toObject()));
    return out;
}

// ---- lookups, merge, members

OLGroupPtr OLGroupManager::findGroupbyId(const QString& groupId) const
{
    // Own groups are searched first. The two lists may hold separate objects for one id, and then
    // the object from m_myGroups is the one returned.
    for (const OLGroupList* list : {&m_myGroups, &m_commentGroups})
        for (const OLGroupPtr& g : *list)
            if (g->Id() == groupId)
                return g;
    return nullptr;
}

// For changes that must reach both copies of a group. The result has at most two entries, with
// that of m_myGroups first, and is empty for an unknown id.
QList<OLGroupPtr> OLGroupManager::findAllGroupsbyId(const QString& groupId) const
{
    QList<OLGroupPtr> out;
    for (const OLGroupList* list : {&m_myGroups, &m_commentGroups})
        for (const OLGroupPtr& g : *list)
            if (g->Id() == groupId) {
                out.append(g);
                // Leaves the inner loop alone, so the search goes on in the second list.
                break;
            }
    return out;
}

// Takes one entry out of m_myGroups, the last with this id, and does nothing when there is none. A
// copy in m_commentGroups stays where it is, and saving is left to the caller.
void OLGroupManager::removeByGroupId(const QString& groupId)
{
    for (qsizetype i = m_myGroups.size() - 1; i >= 0; --i)
        if (m_myGroups[i]->Id() == groupId) {
            m_myGroups.removeAt(i);
            return;
        }
}

// Copies what a fresh reply knows into the cached object, so that holders of that object see the
// news. Either side may be null and the ids must match, otherwise nothing happens; callers can
// therefore pass the result of a lookup unchecked.
void OLGroupManager::merge(const OLGroupPtr& target, const OLGroupPtr& source)
{
    if (!target || !source || target->Id() != source->Id())
        return;
    // Values the source does not know (absent from its reply) never replace known ones.
    auto known = [](qint64 v) { return v != -1 && v != P::kAbsentInt; };
    // A count of zero or less is taken as "not told". A source with 0 leaves a target that has 12
    // at 12.
    if (source->userCount() >= 1)
        target->setUserCount(source->userCount());
    if (!source->ownerRealName().isEmpty())
        target->setOwnerRealName(source->ownerRealName());
    if (known(source->state()))
        target->setState(source->state());
    if (known(source->ownerGender()))
        target->setOwnerGender(source->ownerGender());
    if (source->myRole() != OLGroup::kUnset)
        target->setMyRole(source->myRole());
    if (source->myState() != OLGroup::kUnset)
        target->setMyState(source->myState());
    // The pointer is copied, not the list: afterwards both groups share one member list, and a
    // change made through one shows in the other.
    if (source->usersList())
        target->setUsersList(source->usersList());
    // Null and empty differ here. An empty string does replace the old value, so a picture or
    // description can be cleared, whereas a null one leaves it as it was. The owner's name above
    // is stricter and cannot be cleared by a merge.
    if (!source->pic().isNull())
        target->setPic(source->pic());
    if (!source->content().isNull())
        target->setContent(source->content());
    if (!source->updateContent().isNull())
        target->setUpdateContent(source->updateContent());
    if (!source->updatePic().isNull())
        target->setUpdatePic(source->updatePic());
    if (source->qasScore())
        target->setQasScore(source->qasScore());
    target->setIsFull(source->isFull());
}

// Counts those whose state is Member, leaving out applicants and people who were refused, were
// removed or have quit. Two members and one applicant give 2; a missing group or member list gives
// 0.
qint32 OLGroupManager::countNormalUser(const OLGroupPtr& group)
{
    qint32 n = 0;
    if (group && group->usersList())
        for (const OLBuddyPtr& b : *group->usersList())
            n += b->groupState() == OLGroup::Member ? 1 : 0;
    return n;
}

// Works the count out again from the loaded member list, so a group without one counts as 0. The
// result is true just when the number changed, which callers use to decide whether a member event
// is due.
bool OLGroupManager::refreshUserCount(const OLGroupPtr& group)
{
    if (!group)
        return false;
    const qint32 n = countNormalUser(group);
    if (group->userCount() == n)
        return false;
    group->setUserCount(n);
    return true;
}

bool OLGroupManager::fillUsers(const OLGroupPtr& group, const std::shared_ptr<QList<OLBuddyPtr>>& users)
{
    if (!group)
        return false;
    // Has to be read before the new list is set, since afterwards a first fill could no longer be
    // told from a later one. A first fill reports a change whatever the count.
    const bool had = bool(group->usersList());
    group->setUsersList(users);
    if (!had)
        return true;
    if (countNormalUser(group) == group->userCount())
        return false;
    group->setUserCount(users ? qint32(users->size()) : 0);
    return true;
}

// Returns the entry held by the group itself, not a copy, so a state set on it changes the cached
// list. A null group or a list not yet loaded gives null.
OLBuddyPtr OLGroupManager::findUser(const OLGroupPtr& group, const QString& userId)
{
    if (group && group->usersList())
        for (const OLBuddyPtr& b : *group->usersList())
            if (b->friendId() == userId)
                return b;
    return nullptr;
}

// ---- files

QByteArray OLGroupManager::encodeGroups(const OLGroupList& groups)
{
    // Null entries are skipped, so the array may be shorter than the list. The order is kept.
    QCborArray array;
    for (const OLGroupPtr& g : groups)
        if (g)
            array.append(OLArchiveWriter::encodeRecord(*g));
    return OLArchive::encode(array);
}

// No value means that the bytes could not be read as an array. A valid but empty array gives an
// empty list, so callers can tell "no groups" from "damaged data". Items that are not maps are
// skipped.
std::optional<OLGroupList> OLGroupManager::decodeGroups(const QByteArray& bytes)
{
    const std::optional<QCborValue> root = OLArchive::decode(bytes);
    if (!root || !root->isArray())
        return std::nullopt;
    OLGroupList out;
    for (const QCborValue& item : root->toArray())
        if (item.isMap())
            out.append(OLArchiveReader::decodeRecord<OLGroup>(item.toMap()));
    return out;
}

// The list is replaced just when the whole file has been decoded; on each failing path it keeps
// its old content. An empty path or a missing file fails silently, and bytes that do not decode
// are logged as well.
bool OLGroupManager::loadList(const QString& path, OLGroupList& list)
{
    if (path.isEmpty())
        return false;
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return false;
    std::optional<OLGroupList> groups = decodeGroups(f.readAll());
    if (!groups) {
        OLLog(OLLogLevelError, QStringLiteral("加载群列表失败，文件已损坏：%1.").arg(path));
        return false;
    }
    list = std::move(*groups);
    return true;
}

// Writes the whole list each time. An empty list is written too, as an empty array, so groups that
// are gone do not come back at the next load. An empty path writes nothing.
void OLGroupManager::saveList(const QString& path, const OLGroupList& list)
{
    if (path.isEmpty())
        return;
    QCborArray array;
    for (const OLGroupPtr& g : list)
        array.append(OLArchiveWriter::encodeRecord(*g));
    OLArchive::writeRoot(path, array);
}

bool OLGroupManager::loadMyGroup() { return loadList(OLPersistentHelper::groupListPath(), m_myGroups); }
bool OLGroupManager::loadCmtGroup() { return loadList(OLPersistentHelper::groupCmtListPath(), m_commentGroups); }
void OLGroupManager::saveMyGroup() const { saveList(OLPersistentHelper::groupListPath(), m_myGroups); }
void OLGroupManager::saveCommentGroup() const { saveList(OLPersistentHelper::groupCmtListPath(), m_commentGroups); }

// ---- requests

bool OLGroupManager::post(const QString& key, OLFormFields fields, const OLReplyErrors& errors, const QString& what,
                          const OLAsyncCallback& callback, OnOk onOk)
{
    // The list was taken by value, so adding the token does not touch the caller's fields. Each
    // request passes through here: it is sent, the reply is checked against errors, and a good one
    // goes to onOk together with the stale flag.
    fields.prepend({QStringLiteral("token"), token()});
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步%1.").arg(what));
    // Kept by value for the reply handler, which compares it with the member as it stands when the
    // reply arrives.
    const quint64 generation = m_generation;
    OLError error;
    const bool sent = OLPostForm(this, key, fields, {}, [=, this](const OLFormReply& reply) {
        const OLReplyRead read = OLReadReply(reply, errors);
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步%1失败：%2。").arg(what).arg(read.error.code()));
            callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            return;
        }
        // An empty optional says that onOk has answered the callback itself or will do so later,
        // as with the second request of AsyncGetDetail(). Answering here as well would call it
        // twice.
        if (std::optional<OLAsyncResult> result = onOk(read.json, generation != m_generation))
            callback.invoke(*result);
    }, errors.code, &error);
    // A request that could not be sent is reported through the callback too. The return value is
    // true either way and tells the caller nothing about success.
    if (!sent)
        callback.invokeInMainThread(OLAsyncResult::failure(error));
    return true;
}

bool OLGroupManager::AsyncCreateGroup(const OLGroupPtr& group, const OLAsyncCallback& callback, OLError*)
{
    if (!group) {
        callback.invokeInMainThread(failed(OLGroupError::Create));
        return true;
    }
    OLFormFields fields{{QStringLiteral("name"), group->name()},
                        {QStringLiteral("desc"), group->content()},
                        {QStringLiteral("lmtGender"), QString::number(group->genderForbid())},
                        {QStringLiteral("lmtArea"), group->areaForbid()}};
    // A picture is sent when the caller gave one. Otherwise the caller's own object receives the
    // account's portrait, or a null string without an account; this happens after the fields were
    // built, so that picture is not part of the request.
    if (!group->pic().isEmpty())
        fields.append({QStringLiteral("pic"), group->pic()});
    else if (const OLAccountPtr own = m_accounts ? m_accounts->account() : OLAccountPtr())
        group->setPic(own->portrait());
    else
        group->setPic(QString());
    return post(QStringLiteral("gpc_gpadd"), fields, errorsOf(OLGroupError::Create), QStringLiteral("创建群"), callback,
                [this](const QJsonObject& json, bool stale) {
                    OLGroupPtr g = parseGroupInDictionary(json.value(QLatin1String("group")));
                    // The second test is needed because a "group" that is no object still parses
                    // to an empty, non-null group.
                    if (!g || !json.value(QLatin1String("group")).isObject())
                        return failed(OLGroupError::Create);
                    // The record of the new group does not say so, but its maker owns it and is in it.
                    if (g->myRole() == OLGroup::kUnset)
                        g->setMyRole(OLGroup::RoleOwner);
                    if (g->myState() == OLGroup::kUnset)
                        g->setMyState(OLGroup::Member);
                    // A stale reply still answers the caller with the new group, but the list and
                    // its file are left alone. Otherwise the new group goes to the head of the
                    // list.
                    if (!stale) {
                        m_myGroups.prepend(g);
                        saveMyGroup();
                        postListEvent();
                    }
                    return OLAsyncResult::success(QVariant::fromValue(g));
                });
}

bool OLGroupManager::AsyncEditGroup(const OLGroupPtr& group, const OLAsyncCallback& callback, OLError*)
{
    if (!group) {
        callback.invokeInMainThread(failed(OLGroupError::Create));
        return true;
    }
    // Copied now because the reply handler needs the texts as they were sent, and the caller may
    // change the group in the meantime.
    const QString pic = group->pic();
    const QString content = group->content();
    const OLFormFields fields{{QStringLiteral("id"), group->Id()},
                              {QStringLiteral("name"), group->name()},
                              {QStringLiteral("desc"), content},
                              {QStringLiteral("pic"), pic},
                              {QStringLiteral("lmtGender"), QString::number(group->genderForbid())},
                              {QStringLiteral("lmtArea"), group->areaForbid()}};
    return post(QStringLiteral("gpc_gpedit"), fields, errorsOf(OLGroupError::Create), QStringLiteral("编辑群"), callback,
                [this, pic, content](const QJsonObject& json, bool stale) {
                    if (!json.value(QLatin1String("group")).isObject())
                        return failed(OLGroupError::Create);
                    OLGroupPtr r = parseGroupInDictionary(json.value(QLatin1String("group")));
                    // Decides what the edit means for the group's state. An open group, or one
                    // with an edit already pending, becomes StateEditReview and keeps the
                    // submitted texts as its pending update. One under first review or refused
                    // goes to StateReview. Other states stay as the service sent them.
                    if (r->state() == OLGroup::StateOpen || r->state() == OLGroup::StateEditReview) {
                        r->setUpdatePic(pic);
                        r->setUpdateContent(content);
                        r->setState(OLGroup::StateEditReview);
                    } else if (r->state() == OLGroup::StateReview || r->state() == OLGroup::StateRefused) {
                        r->setState(OLGroup::StateReview);
                    }
                    if (!stale) {
                        // The form edits a copy: what the owner set (name and limits, which a detail's merge
                        // leaves alone) reaches the cached group only now, as the service took it.
                        const OLGroupPtr cached = findGroupbyId(r->Id());
                        merge(cached, r);
                        // merge() accepts a missing cached group, but the setters below need one.
                        if (cached) {
                            if (!r->name().isEmpty())
                                cached->setName(r->name());
                            if (r->genderForbid() != P::kAbsentInt)
                                cached->setGenderForbid(r->genderForbid());
                            if (!r->areaForbid().isNull())
                                cached->setAreaForbid(r->areaForbid());
                        }
                        saveMyGroup();
                        postListEvent();
                    }
                    return OLAsyncResult::success();
                });
}

bool OLGroupManager::AsyncDeleteGroup(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    OLReplyErrors errors = errorsOf(OLGroupError::Delete);
    // Wraps the caller's callback to exchange one answer: when the service refuses a deletion with
    // ERROR_00902, the caller gets the local text that this group cannot be deleted. Other results
    // pass through unchanged.
    const OLAsyncCallback answer([callback](const OLAsyncResult& r) {
        if (!r.successed() && r.error().code() == OLGroupError::Delete &&
            r.error().serverCode() == QLatin1String("ERROR_00902")) {
            callback.invoke(OLAsyncResult::failure(OLMakeError(OLGroupError::Delete, QString(), kCannotDelete)));
            return;
        }
        callback.invoke(r);
    });
    return post(QStringLiteral("gpc_gpdel"), {{QStringLiteral("id"), groupId}}, errors, QStringLiteral("删除群"), answer,
                [this, groupId](const QJsonObject&, bool stale) {
                    if (!stale) {
                        // Marks the copies in both lists, so views that still hold one see that
                        // the user is out. This must come before the removal, after which the own
                        // entry can no longer be found by id.
                        for (const OLGroupPtr& g : findAllGroupsbyId(groupId))
                            g->setMyState(OLGroup::Quit);
                        removeByGroupId(groupId);
                        saveMyGroup();
                        // Also drops the stored messages of this group. Nothing waits for it: the
                        // callback is empty, and the event and the answer go out regardless of its
                        // result.
                        OLMessageDBHelper::getInstance()->asyncClearMessagesDB(groupId, kMessageRole, OLAsyncCallback());
                        postListEvent();
                    }
                    return OLAsyncResult::success();
                });
}

// Runs two requests in a row, first the detail and then the members, and answers the callback once
// at the end. The members request is sent with the id from the reply, while the cache is looked up
// with the id the caller gave.
bool OLGroupManager::AsyncGetDetail(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    return post(QStringLiteral("gpc_gpdetail"), {{QStringLiteral("id"), groupId}}, errorsOf(OLGroupError::Detail),
                QStringLiteral("获取群详情"), callback,
                [this, groupId, callback](const QJsonObject& json, bool) -> std::optional<OLAsyncResult> {
                    const std::optional<QJsonObject> detail =
                        P::dictionaryValueInDictionary(json, QStringLiteral("detail"));
                    OLGroupPtr d = detail ? parseGroupFromDetail(*detail) : nullptr;
                    // A reply without a usable detail still counts as success and hands out the
                    // cached group. That pointer is null when the group is not cached, so the
                    // caller must test it.
                    if (!d)
                        return OLAsyncResult::success(QVariant::fromValue(findGroupbyId(groupId)));
                    AsyncGetGroupUsers(d->Id(), OLAsyncCallback([this, d, groupId, callback](const OLAsyncResult& r) {
                        // Failing to get the members does not fail the detail. The list is then
                        // null, and merge() keeps whatever members the cached group already had.
                        if (r.successed())
                            d->setUsersList(std::make_shared<QList<OLBuddyPtr>>(r.result().value<QList<OLBuddyPtr>>()));
                        else
                            d->setUsersList(nullptr);
                        // Looked up now and not before the second request, since the lists may
                        // have been replaced while it ran. A cached group is updated in place and
                        // handed out; an unknown one is answered from the detail without entering
                        // the cache.
                        OLGroupPtr cached = findGroupbyId(groupId);
                        if (cached) {
                            merge(cached, d);
                            callback.invoke(OLAsyncResult::success(QVariant::fromValue(cached)));
                        } else {
                            callback.invoke(OLAsyncResult::success(QVariant::fromValue(d)));
                        }
                    }));
                    return std::nullopt;
                });
}

bool OLGroupManager::groupsPage(const QString& key, const OLFormFields& fields, bool detail,
                                std::function<void(const OLAsyncResult&, bool stale)> done)
{
    // The callback that post() answers receives a result but no stale flag, so the generation is
    // noted here again. This way done learns of staleness for failures as well as for successes.
    const quint64 generation = m_generation;
    return post(key, fields, errorsOf(OLGroupError::Other), QStringLiteral("获取群列表"),
                OLAsyncCallback([this, done, generation](const OLAsyncResult& r) { done(r, generation != m_generation); }),
                [detail](const QJsonObject& json, bool) {
                    // A reply without its list is a failure; an empty list is a valid page.
                    const std::optional<QJsonArray> groups = P::arrayValueInDictionary(json, QStringLiteral("groups"));
                    if (!groups)
                        return failed(OLGroupError::Other);
                    return OLAsyncResult::success(QVariant::fromValue(parseInfosInArray(*groups, detail)));
                });
}

// Fetches one page for the caller alone; the cached list, its file and the events are not touched.
bool OLGroupManager::AsyncGetMyGroupList(int firstNumber, int count, const OLAsyncCallback& callback, OLError*)
{
    // A null token is answered at once with the "not logged in" text, and no request is sent.
    if (token().isNull()) {
        callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLGroupError::Other, QString(), kNotLoggedIn)));
        return true;
    }
    return groupsPage(QStringLiteral("gpc_gpmine"),
                      {{QStringLiteral("firstNumber"), QString::number(firstNumber)},
                       {QStringLiteral("countNumber"), QString::number(count)}},
                      true, [callback](const OLAsyncResult& r, bool) { callback.invoke(r); });
}

// Fetches from the start and replaces the cached list with the page, then saves it, answers the
// caller and posts the list event, in that order.
bool OLGroupManager::AsyncGetMyGroupListRefresh(int count, const OLAsyncCallback& callback, OLError*)
{
    if (token().isNull()) {
        callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLGroupError::Other, QString(), kNotLoggedIn)));
        return true;
    }
    return groupsPage(QStringLiteral("gpc_gpmine"),
                      {{QStringLiteral("firstNumber"), QStringLiteral("0")},
                       {QStringLiteral("countNumber"), QString::number(count)}},
                      true, [this, callback](const OLAsyncResult& r, bool stale) {
                          // On failure or after a logout the cached list and its file stay as they
                          // are, and the caller gets the result unchanged.
                          if (!r.successed() || stale) {
                              callback.invoke(r);
                              return;
                          }
                          OLGroupList page = r.result().value<OLGroupList>();
                          QHash<QString, std::shared_ptr<QList<OLBuddyPtr>>> members;
                          // The page consists of new objects without member lists, so the lists
                          // already loaded are carried over by id. Without this step each refresh
                          // would drop the known members. Should an id occur twice, the first
                          // entry that has a list supplies it.
                          for (const OLGroupPtr& old : std::as_const(m_myGroups))
                              if (old->usersList() && !members.contains(old->Id()))
                                  members.insert(old->Id(), old->usersList());
                          for (const OLGroupPtr& g : page)
                              if (const auto it = members.constFind(g->Id()); it != members.constEnd())
                                  g->setUsersList(*it);
                          m_myGroups = page;
                          saveMyGroup();
                          callback.invoke(OLAsyncResult::success(QVariant::fromValue(m_myGroups)));
                          postListEvent();
                      });
}

bool OLGroupManager::AsyncGetMyGroupListMore(int count, const OLAsyncCallback& callback, OLError*)
{
    if (token().isNull()) {
        callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLGroupError::Other, QString(), kNotLoggedIn)));
        return true;
    }
    // Goes on where the cached list ends. The refresh starts at 0, so with 30 groups cached the
    // next page is asked for from 30.
    return groupsPage(QStringLiteral("gpc_gpmine"),
                      {{QStringLiteral("firstNumber"), QString::number(m_myGroups.size())},
                       {QStringLiteral("countNumber"), QString::number(count)}},
                      true, [this, callback](const OLAsyncResult& r, bool stale) {
                          if (!r.successed() || stale) {
                              callback.invoke(r);
                              return;
                          }
                          m_myGroups.append(r.result().value<OLGroupList>());
                          saveMyGroup();
                          callback.invoke(OLAsyncResult::success(QVariant::fromValue(m_myGroups)));
                          postListEvent();
                      });
}

bool OLGroupManager::AsyncGetCommentGroupList(const QString& area, const QString& province, const QString& city,
                                              int gender, const QString& lastId, int firstNumber, int count,
                                              const OLAsyncCallback& callback, OLError*)
{
    OLFormFields fields;
    // The area decides how the place is sent. A null area sends province and city; any other
    // value, even an empty string, sends the area alone and ignores the other two.
    if (area.isNull()) {
        fields.append({QStringLiteral("province"), province});
        fields.append({QStringLiteral("city"), city});
    } else {
        fields.append({QStringLiteral("area"), area});
    }
    fields.append({QStringLiteral("gender"), QString::number(gender)});
    fields.append({QStringLiteral("firstNumber"), QString::number(firstNumber)});
    // The field is left out when there is no last id, as for a first page.
    if (!lastId.isEmpty())
        fields.append({QStringLiteral("lastId"), lastId});
    fields.append({QStringLiteral("countNumber"), QString::number(count)});
    return groupsPage(QStringLiteral("gpc_gprcm"), fields, false,
                      [callback](const OLAsyncResult& r, bool) { callback.invoke(r); });
}

bool OLGroupManager::AsyncGetCommentGroupListRefresh(const QString& area, const QString& province, const QString& city,
                                                     int gender, int count, const OLAsyncCallback& callback, OLError*)
{
    // The inner request passes on the result without a stale flag, so the generation is captured
    // here at the time of sending. A failure or a stale page leaves the cached recommendations
    // untouched.
    return AsyncGetCommentGroupList(area, province, city, gender, QString(), 0, count,
                                    OLAsyncCallback([this, callback, generation = m_generation](const OLAsyncResult& r) {
                                        if (!r.successed() || generation != m_generation) {
                                            callback.invoke(r);
                                            return;
                                        }
                                        m_commentGroups = r.result().value<OLGroupList>();
                                        saveCommentGroup();
                                        callback.invoke(OLAsyncResult::success(QVariant::fromValue(m_commentGroups)));
                                    }));
}

bool OLGroupManager::AsyncGetCommentGroupListMore(const QString& area, const QString& province, const QString& city,
                                                  int gender, int count, const OLAsyncCallback& callback, OLError*)
{
    // The next page is asked for by the id of the last cached group, and firstNumber stays 0. With
    // an empty cache the id is null, the field is left out and the request equals that for a first
    // page.
    const QString lastId = m_commentGroups.isEmpty() ? QString() : m_commentGroups.last()->Id();
    return AsyncGetCommentGroupList(area, province, city, gender, lastId, 0, count,
                                    OLAsyncCallback([this, callback, generation = m_generation](const OLAsyncResult& r) {
                                        if (!r.successed() || generation != m_generation) {
                                            callback.invoke(r);
                                            return;
                                        }
                                        m_commentGroups.append(r.result().value<OLGroupList>());
                                        callback.invoke(OLAsyncResult::success(QVariant::fromValue(m_commentGroups)));
                                    }));
}

bool OLGroupManager::AsyncGetGroupUsers(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    const OLFormFields fields{{QStringLiteral("groupId"), groupId},
                              {QStringLiteral("firstNumber"), QStringLiteral("0")},
                              {QStringLiteral("countNumber"), QStringLiteral("1000")}};
    // Notes how many member changes were made for this group before the request is sent. If it is
    // 0 now and AsyncGroupOperate() raises it to 1 before the reply arrives, the reply may show
    // the old status. An unknown group reads as 0 without being added to the hash.
    const quint64 changesSeen = m_memberChanges.value(groupId);
    return post(QStringLiteral("gpc_gpusers"), fields, errorsOf(OLGroupError::Other), QStringLiteral("获取群成员"),
                callback, [this, groupId, callback, changesSeen](const QJsonObject& json, bool stale) -> std::optional<OLAsyncResult> {
                    const std::optional<QJsonArray> array =
                        P::arrayValueInDictionary(json, QStringLiteral("groupusers"));
                    if (!array)
                        return failed(OLGroupError::Other);
                    // A list asked for before a member's status changed here may predate the change: the cached
                    // list, which has it, stands.
                    if (const OLGroupPtr cached = findGroupbyId(groupId);
                        !stale && m_memberChanges.value(groupId) != changesSeen && cached && cached->usersList()) {
                        callback.invoke(OLAsyncResult::success(QVariant::fromValue(*cached->usersList())));
                        return std::nullopt;
                    }
                    const QList<OLBuddyPtr> members = parseBuddyInArray(*array);
                    bool changed = false;
                    if (!stale) {
                        // The copies of the group in both lists get the same list object, so a
                        // status set through one of them is seen through the other.
                        auto shared = std::make_shared<QList<OLBuddyPtr>>(members);
                        for (const OLGroupPtr& g : findAllGroupsbyId(groupId))
                            changed = fillUsers(g, shared) || changed;
                    }
                    // The caller is answered before the member event goes out. After a logout it
                    // still gets the members, but nothing is cached and no event follows.
                    callback.invoke(OLAsyncResult::success(QVariant::fromValue(members)));
                    if (changed)
                        postMemberEvent(findGroupbyId(groupId));
                    return std::nullopt;
                });
}

bool OLGroupManager::AsyncJoinGroup(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    return post(QStringLiteral("gpc_gpuadd"), {{QStringLiteral("groupId"), groupId}, {QStringLiteral("role"), QStringLiteral("3")}},
                errorsOf(OLGroupError::Other), QStringLiteral("加入群"), callback,
                [this, groupId](const QJsonObject& json, bool stale) {
                    if (stale)
                        return OLAsyncResult::success();
                    if (const OLGroupPtr r = parseGroupInDictionary(json.value(QLatin1String("groupuser"))))
                        merge(findGroupbyId(groupId), r);
                    // The group is not added to m_myGroups at this point. That happens when a
                    // notice reports the user as a member, see
                    // processNotificationGroupMsgReceived(), or when a refresh brings it.
                    postListEvent();
                    return OLAsyncResult::success(QVariant::fromValue(m_myGroups));
                });
}

// Sends a new status for one member and, once the service has accepted it, applies it to the
// cached member. A group or member that is not cached is no error: the caller still gets success,
// with an empty value if the group is unknown.
bool OLGroupManager::AsyncGroupOperate(const QString& groupId, const QString& userId, int ope,
                                       const OLAsyncCallback& callback, OLError*)
{
    const OLFormFields fields{{QStringLiteral("groupId"), groupId},
                              {QStringLiteral("userId"), userId},
                              {QStringLiteral("status"), QString::number(ope)}};
    return post(QStringLiteral("gpc_gpustatus"), fields, errorsOf(OLGroupError::Other), QStringLiteral("处理群成员"),
                callback, [this, groupId, userId, ope, callback](const QJsonObject&, bool stale) -> std::optional<OLAsyncResult> {
                    if (stale)
                        return OLAsyncResult::success();
                    // Raised even if the member is not cached, so that a member list asked for
                    // earlier is recognised as possibly out of date. The hash starts a new group
                    // at 0.
                    ++m_memberChanges[groupId];
                    const OLGroupPtr g = findGroupbyId(groupId);
                    if (const OLBuddyPtr member = findUser(g, userId)) {
                        // Status 3 marks the member as removed and 1 as a full member. Other
                        // values are sent to the service but leave the cached state alone.
                        if (ope == 3)
                            member->setGroupState(OLGroup::Removed);
                        else if (ope == 1)
                            member->setGroupState(OLGroup::Member);
                    }
                    callback.invoke(OLAsyncResult::success(g ? QVariant::fromValue(g) : QVariant()));
                    // The event depends on the count. Accepting an applicant in a group of two
                    // members raises it to 3 and posts; removing an applicant leaves it at 2 and
                    // posts nothing.
                    if (refreshUserCount(g))
                        postMemberEvent(g);
                    return std::nullopt;
                });
}

bool OLGroupManager::AsyncGroupReadAll(const QString& groupId, const OLAsyncCallback& callback, OLError*)
{
    return post(QStringLiteral("gpc_readall"), {{QStringLiteral("groupId"), groupId}}, errorsOf(OLGroupError::Other),
                QStringLiteral("群消息已读"), callback, [](const QJsonObject& json, bool) {
                    const OLGroupPtr g = parseGroupInDictionary(json.value(QLatin1String("group")));
                    // The group goes to the caller as parsed, and the cache is not changed. A
                    // reply without "group" is still a success, with an empty value.
                    return OLAsyncResult::success(g ? QVariant::fromValue(g) : QVariant());
                });
}

bool OLGroupManager::AsyncCheckScore(const OLAsyncCallback& callback, OLError*)
{
    return post(QStringLiteral("gpc_gpcheck"), {}, errorsOf(OLGroupError::Other), QStringLiteral("检查积分"), callback,
                [](const QJsonObject& json, bool) {
                    // Without "freezen" nothing says the user may create groups.
                    const int freezen = number(json, "freezen");
                    if (freezen == P::kAbsentInt)
                        return failed(OLGroupError::Other);
                    QVariantMap m;
                    // The score is not required: a missing one is handed on as P::kAbsentInt, and
                    // the caller has to expect that.
                    m.insert(QStringLiteral("score"), number(json, "score"));
                    m.insert(QStringLiteral("freezen"), freezen);
                    return OLAsyncResult::success(m);
                });
}

bool OLGroupManager::asyncReport(const QString& suspects, const QString& groupId, int reportType,
                                 const OLAsyncCallback& callback, OLError*)
{
    // Built without errorsOf(), which would ask for the service's own code and text to be used.
    OLReplyErrors errors = OLReplyErrorsOf(OLGroupError::Other);
    errors.keepTransportError = true;
    const OLFormFields fields{{QStringLiteral("suspects"), suspects},
                              {QStringLiteral("reportReason"), QString::number(reportType)},
                              {QStringLiteral("from"), QStringLiteral("3")},
                              {QStringLiteral("fromId"), groupId}};
    // A refusal carries the code alone, without the service's code or text.
    const OLAsyncCallback answer([callback](const OLAsyncResult& r) {
        // Failures under another code, and successes, go through unchanged.
        if (!r.successed() && r.error().code() == OLGroupError::Other)
            callback.invoke(failed(OLGroupError::Other));
        else
            callback.invoke(r);
    });
    return post(QStringLiteral("Report"), fields, errors, QStringLiteral("举报群"), answer,
                [](const QJsonObject&, bool) { return OLAsyncResult::success(); });
}

// ---- notices

void OLGroupManager::processNotificationGroupMsgReceived(const OLGroupStatusMessageInfoPtr& notice)
{
    // Applies a pushed status change to the cache. The notice concerns either a member, named by
    // fromUser, or the group itself; the status together with changeType tells which. An unknown
    // group changes nothing, though the events that do not depend on it are still posted.
    if (!notice)
        return;
    const OLGroupPtr g = findGroupbyId(notice->groupId());
    // addOrSet() appends to this list without a test of its own, so it has to exist from here on.
    if (g && !g->usersList())
        g->setUsersList(std::make_shared<QList<OLBuddyPtr>>());
    const int s = notice->fromUserStatus();
    // The empty test keeps a notice without a sender from matching an empty current user id and
    // being taken for the user's own.
    const bool own = !notice->fromUser().isEmpty() && OLPersistentHelper::currentUserId() == notice->fromUser();
    const OLBuddyPtr found = findUser(g, notice->fromUser());
    auto addOrSet = [&](qint8 status) {
        if (!g)
            return;
        // A sender already in the list just changes state. Otherwise an entry is made from the
        // name, id and picture in the notice, so a newcomer shows up without another request.
        if (found) {
            found->setGroupState(status);
            return;
        }
        auto m = std::make_shared<OLBuddy>();
        m->setName(notice->fromUserName());
        m->setFriendId(notice->fromUser());
        m->setPortrait(notice->fromUserPic());
        m->setGroupState(status);
        g->usersList()->append(m);
        g->setUserCount(g->userCount() + 1);
    };
    // For statuses that make no sense for someone not listed: a refusal, removal or departure of
    // an unknown user adds no entry.
    auto setIfFound = [&](qint8 status) {
        if (found)
            found->setGroupState(status);
    };
    bool listEvent = false;
    if (s == OLGroup::Applied) {
        // An application concerns the member list alone, so it posts the member event and returns
        // before the list event and the recount.
        addOrSet(OLGroup::Applied);
        postMemberEvent(g);
        return;
    }
    if (s == OLGroup::Member) {
        if (own && g) {
            // contains() compares the shared pointers. Since the lookup prefers m_myGroups, a
            // group missing there came from the recommendations, and the same object then stands
            // in both lists.
            if (!m_myGroups.contains(g))
                m_myGroups.append(g);
            g->setMyState(OLGroup::Member);
            listEvent = true;
        }
        addOrSet(OLGroup::Member);
    } else if (s == OLGroup::Refused && notice->changeType() == 0) {
        if (own && g) {
            g->setMyState(OLGroup::Refused);
            listEvent = true;
        }
        setIfFound(OLGroup::Refused);
    } else if (s == OLGroup::Removed) {
        if (own && g) {
            g->setMyState(OLGroup::Removed);
            listEvent = true;
        }
        setIfFound(OLGroup::Removed);
    } else if (s == OLGroup::Quit) {
        // Changes the sender's entry alone. Unlike the branches above, it leaves the user's own
        // state in the group untouched.
        setIfFound(OLGroup::Quit);
    } else if (s == 2 && notice->changeType() == 1) {
        // Status 2 with changeType 1 concerns the group's own state and leaves the members alone.
        if (g)
            g->setState(OLGroup::StateRefused);
        listEvent = true;
    } else if (s == 6 || s == 8) {
        // Status 6 opens the group, and 8 marks it as having an edit under review.
        if (g)
            g->setState(s == 6 ? OLGroup::StateOpen : OLGroup::StateEditReview);
        listEvent = true;
    } else if (s == 7) {
        if (g) {
            // An approved edit: what the notice carries replaces the description and the picture.
            g->setState(OLGroup::StateOpen);
            // An empty description is taken over and clears the old one, whereas a null one is
            // ignored. The picture is replaced when the notice has a non-empty one.
            if (!notice->fromGroupDescription().isNull())
                g->setContent(notice->fromGroupDescription());
            if (!notice->fromUserPic().isEmpty())
                g->setPic(notice->fromUserPic());
            // The edit has been taken over, so nothing is pending any more.
            g->setUpdatePic(QString());
            g->setUpdateContent(QString());
        }
        listEvent = true;
    }
    // The branches set a flag and do not post themselves, so a notice causes at most one list
    // event, after the group has its final state.
    if (listEvent)
        postListEvent();
    // A null group yields false, so no member event goes out for an unknown group at this point.
    if (refreshUserCount(g))
        postMemberEvent(g);
}
