/*
 * Runs the contest feeds of roles 4 and 20: lists, details, votes, comments, deletions, reports
 * and flowers. Requests are sent as form fields; the replies are parsed into records by the shared
 * cache, while the channel bag holds the copies shown in lists, so a change to an entry often has
 * to reach both the bag's copies and the separate detail record. Votes, new comments, share
 * deletions and flowers take the generation number at sending and change cached entries only if it
 * is still current, because reset() raises it at logout. initialize() attaches the login and
 * configuration events that load the user's lists and preload the channels.
 */
#include "Manager/OLBabyShareManger.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLBabyShareList.h"
#include "Manager/Model/OLFeedClock.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLFlowerManager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLMemberPointsManager.h"
#include "Manager/OLPublicFeedReply.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QJsonDocument>

namespace {

using P = OLJsonParser;
const QString kInvalidParameter = QStringLiteral("参数无效！");

OLBabyShareList* cache() { return OLBabyShareList::getInstance(); }
OLChannelBag* bag() { return OLChannelBag::getInstance(); }

bool isContestRole(qint64 role) { return role == 4 || role == 20; }

QString boolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

// Server codes of a vote whose entry leaves today's voting list all the same.
bool votedOrGone(const OLError& e)
{
    // These texts must stay identical to the ones asyncPraiseShare() assigns to the service's
    // codes, since the match is by message. The text for ERROR_00906 is absent on purpose of the
    // rule: an entry still being checked can be voted for later, so it stays in the voting list.
    const QString m = e.message();
    return m == QStringLiteral("今天已经赞过，明天再来吧!") || m == QStringLiteral("此信息已被用户删除！")
           || m == QStringLiteral("宝宝秀投票已结束，请关注下期新活动！");
}

} // namespace

// Both managers may be null. Without flowers asyncSendFlower() refuses the request; without points
// it answers success after sending, but leaves the cached flower counts alone.
OLBabyShareManger::OLBabyShareManger(const OLFeedUser& user, OLFlowerManager* flowers, OLMemberPointsManager* points,
                                     QObject* parent)
    : QObject(parent),
      OLFeedPager(this, {OLEventBabyShareUserUpdate, OLEventBabyShareCommonUpdate, OLEventBabyShareCommonNew,
                   OLEventBabyRealTimeCommentUpdate, []() -> OLFeedCache* { return cache(); }}, user),
      m_flowers(flowers), m_points(points), m_eventShareHotUpdate(QLatin1String(OLEventBabyShareHotUpdate))
{
}

OLBabyShareManger::~OLBabyShareManger() = default;

void OLBabyShareManger::initialize()
{
    cache()->loadRealTimeCommentList();
    cache()->ignoresLoad();
    cache()->ignoreRefresh();
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLBabyShareManger::onLoginStatusChanged);
    // The configuration and the login can come in either order. preload() runs on both, returns
    // while no user is known and skips channels that already hold entries.
    OLEventHandler(QLatin1String(OLEventConfigGeted)).attachBlock([this](const OLNotification&) { preload(); }, this);
}

void OLBabyShareManger::reset()
{
    // Raised before the caches are emptied, so a reply still on its way counts as stale and cannot
    // write the old user's changes into them.
    nextGeneration();
    m_commentPager = OLFeedCommentPager();
    // The vote list file stays in that user's folder: only memory is emptied.
    cache()->reset();
}

void OLBabyShareManger::onLoginStatusChanged(const OLNotification& notification)
{
    const auto change = loginStatusOf(notification);
    if (!change || change->newLoginStatus != OLLoginStatus::LoggedIn)
        return;
    // The new-comment and vote lists are the user's own: read them again for whoever logged in.
    cache()->loadRealTimeCommentList();
    cache()->ignoresLoad();
    cache()->ignoreRefresh();
    preload();
}

void OLBabyShareManger::preload()
{
    // Channels opened without a user would have no file: the preload waits for the login.
    if (OLPersistentHelper::currentUserId().isEmpty())
        return;
    // Only channel 0 of each role is preloaded, with 20 entries and no one waiting for the answer.
    // A channel that is still empty, for instance after a failed try, is asked for again on the
    // next run.
    for (int role : {4, 20}) {
        const OLChannelPara para = OLChannelPara::initWith(role, 0);
        if (bag()->getChannel(para)->shareList().isEmpty())
            asyncGetShareListChannelRefresh(20, para, OLAsyncCallback());
    }
}

void OLBabyShareManger::fetchCounts(int role, const OLChannelPtr& channel, const QList<OLSharePtr>& page)
{
    // The pager hands over the page's keys without a role; the lambda adds it, because the role
    // decides which categories are asked for.
    fetchPageCounts(channel, page, [this, role](const QStringList& keys, const OLAsyncCallback& callback) {
        asyncGetCountsList(role, keys, callback);
    });
}

QString OLBabyShareManger::getShareRequestUrlKey(int role, qint64 channel)
{
    // A channel without a key of its own falls back to the role's plain list: channel 5 gives
    // share_favorhot for role 20, but share_babylst for role 4.
    if (role == 4)
        return channel == 2 ? QStringLiteral("share_babyhot") : channel == 4 ? QStringLiteral("share_babyrankings")
                                                                               : QStringLiteral("share_babylst");
    if (role == 20)
        return channel == 2   ? QStringLiteral("share_hothot")
               : channel == 4 ? QStringLiteral("share_babyrankings")
               : channel == 5 ? QStringLiteral("share_favorhot")
                              : QStringLiteral("share_hotlst");
    // A null string marks a role this feed does not serve; asyncGetShareList() tests for it with
    // isNull() and refuses the request.
    return QString();
}

// ---- lists ----

bool OLBabyShareManger::asyncGetShareList(const QString& userId, const std::optional<QList<OLSharePtr>>& anchors,
                                          const OLChannelPara& para, int count, const OLAsyncCallback& callback,
                                          OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取动态列表.userId:%1,count:%2").arg(userId, QString::number(count)));
    const int role = int(para.role());
    const QString key = getShareRequestUrlKey(role, para.channel());
    if (key.isNull())
        return OLFailNow(error, OLShareError::List, kInvalidParameter);
    OLFormFields fields;
    if (const QString t = token(); !t.isEmpty())
        fields.append({QStringLiteral("token"), t});
    if (!userId.isEmpty())
        fields.append({QStringLiteral("uid"), userId});
    // No value means the first page, and firstNumber 0 is sent. A value, even an empty list, means
    // a further page placed by its anchors. Channel 3 is left out of the zero case because its own
    // firstNumber follows below and the field would otherwise be sent twice.
    if (anchors) {
        appendAnchors(fields, *anchors);
    } else if (para.channel() != 3) {
        fields.append({QStringLiteral("firstNumber"), QStringLiteral("0")});
    }
    // Channel 3 is paged by a stored number together with the local hour, so firstNumber comes
    // from firstNumberOf() for first and further pages alike.
    if (para.channel() == 3) {
        fields.append({QStringLiteral("type"), QStringLiteral("1")});
        fields.append({QStringLiteral("firstNumber"), QString::number(firstNumberOf(para))});
        fields.append({QStringLiteral("hour"), QString::number(OLFeedClock::localHour())});
    }
    fields.append({QStringLiteral("countNumber"), QString::number(count)});
    fields.append({QStringLiteral("babySeason"), QString::number(seasonOf(role))});
    // Taken now because the reply comes later: para is a reference to the caller's object and may
    // be gone by then, and the generation has to be the one at sending.
    const QString channelKey = para.keyName();
    const quint64 generation = currentGeneration();
    return OLPostFeedRequest(this, {key, fields, {OLShareError::List, false},
                                    QStringLiteral("异步获取动态列表失败：%1。"), QStringLiteral("异步获取动态列表成功。")},
                             callback, [this, callback, channelKey, generation, role](const QJsonObject& json) {
        keepFirstNumber(channelKey, generation, json);
        const auto list = P::arrayValueInDictionary(json, QStringLiteral("usershare"));
        // A reply without "usershare" is read as an empty array, so the caller gets a successful
        // page with no entries and not an error.
        const QList<OLSharePtr> shares = cache()->parseShareInArray(role, list.value_or(QJsonArray()));
        cache()->ignoreRefresh();
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(shares)));
    }, error);
}

bool OLBabyShareManger::fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                                         OLError* error)
{
    if (!isContestRole(para.role()))
        return OLFailNow(error, OLShareError::List, kInvalidParameter);
    const int role = int(para.role());
    // para is captured by value, but error is the caller's pointer, so this lambda must run before
    // the method returns to its caller.
    const auto fetch = [this, count, para, error](const std::optional<QList<OLSharePtr>>& anchors, const OLAsyncCallback& cb) {
        return asyncGetShareList(para.userId(), anchors, para, count, cb, error);
    };
    return fetchPage(para, more, callback, fetch, [this, role](const OLChannelPtr& channel, const QList<OLSharePtr>& page) {
        fetchCounts(role, channel, page);
    });
}

void OLBabyShareManger::asyncGetCountsList(int role, const QStringList& keys, const OLAsyncCallback& callback,
                                           OLError* error)
{
    // Role 4 votes are posted under category 4 and its comments under 8, so both are needed to
    // fill an entry's counts. Role 20 uses 20 for votes and comments alike.
    const QList<int> categories = role == 4 ? QList<int>{4, 8} : QList<int>{20};
    QList<QPair<QString, int>> objects;
    // The object id is the part of a key before the first underscore: for role 4 the key "15_4"
    // becomes the pairs ("15", 4) and ("15", 8), so two keys make four pairs.
    for (const QString& key : keys)
        for (int c : categories)
            objects.append({key.section(QLatin1Char('_'), 0, 0), c});
    OLPostFeedCounts(this, token(), objects, callback, error);
}

void OLBabyShareManger::asyncGetShareDetail(const QString& shareId, int role, const OLAsyncCallback& callback,
                                            OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取动态详情.shareId:%1,role:%2").arg(shareId, QString::number(role)));
    OLFormFields fields;
    if (const QString t = token(); !t.isEmpty())
        fields.append({QStringLiteral("token"), t});
    fields.append({QStringLiteral("id"), shareId});
    fields.append({QStringLiteral("babySeason"), QString::number(seasonOf(role))});
    const QString key = role == 20 ? QStringLiteral("share_hotdetail") : QStringLiteral("share_babydetail");
    OLPostFeedRequest(this, {key, fields, {OLShareError::Detail, false},
                             QStringLiteral("异步获取动态详情失败：%1。"), QStringLiteral("异步获取动态详情成功。")},
                      callback, [callback, role](const QJsonObject& json) {
        const auto obj = P::dictionaryValueInDictionary(json, QStringLiteral("share"));
        // Every role but 20 is read as 4, in line with the request key chosen above.
        const OLSharePtr share = obj ? cache()->parseShareInDictionary(role == 20 ? 20 : 4, *obj) : nullptr;
        // Without an entry the detail record would be the stale one of another entry.
        if (!share) {
            callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLShareError::Detail, QString(), QString())));
            return;
        }
        cache()->setdetailShare(share);
        // The answer is read back from the cache after the set, so the caller gets the record that
        // votes and flowers later reach through detailShare().
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(cache()->detailShare())));
    }, error);
}

void OLBabyShareManger::asyncGetShareInfo(const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error)
{
    // An unusable share is told through error alone; the callback does not run, so the caller must
    // look at error here.
    if (!share || share->shareId().isEmpty()) {
        OLSetError(error, OLMakeError(OLShareError::Detail, QString(), kInvalidParameter));
        return;
    }
    const int role = share->role() == 20 ? 20 : 4;
    const QString shareId = share->shareId();
    // The flag is taken from the caller's share because the detail is parsed anew from the reply
    // and would not carry the caller's choice.
    const bool desc = share->desc();
    const quint64 generation = currentGeneration();
    // A vote answered while these reads go outranks what they say of the entry's votes.
    const quint64 askedAt = praiseClock();
    // The requests form a chain: the detail comes first, then the counts and the comments are
    // asked for side by side, and the votes follow the comments. The counts are not waited for:
    // they update the entries and post the event whenever they arrive, even after the caller has
    // been answered.
    asyncGetShareDetail(shareId, role, OLAsyncCallback([=, this](const OLAsyncResult& r) {
        // On a failure or after a logout the detail's result goes to the caller as it is, and no
        // cached copy is touched.
        if (!r.successed() || !isCurrent(generation)) {
            callback.invokeInMainThread(r);
            return;
        }
        const OLSharePtr detail = r.result().value<OLSharePtr>();
        detail->setDesc(desc);
        const QList<OLSharePtr> copies = bag()->getSharesByShareId(role, shareId);
        for (const auto& c : copies)
            OLShareList::mergeToShare(c, detail);
        // The caller gets a copy the channels already hold, if there is one, so that later changes
        // to the lists show in it as well; otherwise the detail itself.
        const OLSharePtr answer = copies.isEmpty() ? detail : copies.first();
        // The detail joins the list only if it is not one of the copies already, so the counts and
        // votes below reach each record once.
        const QList<OLSharePtr> all = copies.contains(detail) ? copies : copies + QList<OLSharePtr>{detail};
        asyncGetCountsList(role, OLShareManager::composeObj_Category({detail}), OLAsyncCallback([=, this](const OLAsyncResult& c) {
            if (!c.successed() || !isCurrent(generation))
                return;
            // Matching goes by object id and does not stop at the first hit: for role 4 the same
            // object is asked for under two categories, and each count record returned for it has
            // to be applied.
            for (const auto& n : praiseFresh(c.result().value<QList<OLShareCountPtr>>(), askedAt))
                for (const auto& s : all)
                    if (s->objectId() == n->objectId)
                        OLShareList::setShareCount(s, *n);
            saveChannels(role);
            m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
        }));
        // The votes come last; the answer waits for them, successful or not.
        const auto votes = [=, this] {
            asyncGetPraiseList({detail->objectId()}, role, OLAsyncCallback([=, this](const OLAsyncResult& p) {
                // Only one object id was asked for, so the first record is the entry's. The list
                // is empty when the request failed or when a newer vote outranks the reply, and
                // the praise held so far then stays.
                const auto praises = praiseFresh(p.result().value<QList<OLPraisePtr>>(), askedAt);
                if (p.successed() && isCurrent(generation) && !praises.isEmpty())
                    for (const auto& s : all)
                        s->setPraise(praises.first());
                callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(answer)));
            }));
        };
        answer->setDesc(desc);
        // If the comment request cannot be started, the votes are asked for at once; otherwise the
        // chain would end here and the caller would get no answer.
        if (!asyncGetCommentRefresh(kShareInfoComments, answer, OLAsyncCallback([votes](const OLAsyncResult&) { votes(); }), nullptr))
            votes();
    }), error);
}

void OLBabyShareManger::asyncGetPraiseList(const QStringList& objectIds, int role, const OLAsyncCallback& callback,
                                           OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取赞列表."));
    // An empty list is refused both through error and through the callback, so a chained caller
    // such as asyncGetShareInfo() still goes on.
    if (objectIds.isEmpty()) {
        const OLError e = OLMakeError(OLShareError::Counts, QString(), kInvalidParameter);
        OLSetError(error, e);
        callback.invokeInMainThread(OLAsyncResult::failure(e));
        return;
    }
    const int category = role == 20 ? 20 : 4;
    OLFormFields fields;
    if (const QString t = token(); !t.isEmpty())
        fields.append({QStringLiteral("token"), t});
    // Ids and categories are matched by position, so each id needs its own category field: "a" and
    // "b" for role 20 are sent as objIds a, categories 20, objIds b, categories 20.
    for (const QString& objectId : objectIds) {
        fields.append({QStringLiteral("objIds"), objectId});
        fields.append({QStringLiteral("categories"), QString::number(category)});
    }
    OLPostFeedRequest(this, {QStringLiteral("sharecounts"), fields, {OLShareError::Counts, false},
                             QStringLiteral("异步获取赞列表失败：%1。"), QStringLiteral("异步获取赞列表成功。")},
                      callback, [callback, category](const QJsonObject& json) {
        const QJsonObject stats = P::dictionaryValueInDictionary(json, QStringLiteral("stats")).value_or(QJsonObject());
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(cache()->parsePraiseInDic(stats, category))));
    }, error);
}

OLSharePtr OLBabyShareManger::getShareByShareId(int role, const QString& shareId) const
{
    return bag()->getShareByShareId(role, shareId);
}

QList<OLSharePtr> OLBabyShareManger::getShareListVoting(const OLChannelPara& para) const
{
    return cache()->getShareListVoting(para);
}

void OLBabyShareManger::ignoreAdd(const QString& objectId, const OLChannelPara& para)
{
    cache()->ignoreAdd(objectId, para);
    // Written right after the change, so the entry is still left out of today's voting list when
    // ignoresLoad() reads the file again at the next start or login.
    cache()->ignoresSave();
}

// ---- votes ----

bool OLBabyShareManger::asyncPraiseShare(const QString& userId, const QString& objectId, int role,
                                         const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步赞.userId:%1, objectId:%2.").arg(userId, objectId));
    // Here a missing id is reported twice, by the callback and by the false return with error. A
    // caller that treats both as answers would handle the failure two times.
    if (userId.isEmpty() || objectId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步赞动态失败，参数错误。"));
        const OLError e = OLMakeError(OLShareError::Praise, QString(), kInvalidParameter);
        callback.invokeInMainThread(OLAsyncResult::failure(e));
        return OLFailNow(error, OLShareError::Praise, kInvalidParameter);
    }
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("objectId"), objectId},
                                 {QStringLiteral("category"), QString::number(role == 20 ? 20 : 4)}};
    const quint64 generation = currentGeneration();
    // Marked before the request goes out, so that the vote is already known as pending if counts
    // arrive in the meantime. Each mark needs one praiseAnswered(): the reply handler makes it
    // first of all, before it looks at the result or the generation.
    praiseSent(objectId);
    const bool sent = OLPostForm(this, QStringLiteral("sharestats"), fields, {}, [=, this](const OLFormReply& reply) {
        praiseAnswered(objectId);
        const OLReplyRead read = OLReadPublicFeedReply(reply, {OLShareError::Praise, true,
                                                               {{"ERROR_00304", QStringLiteral("今天已经赞过，明天再来吧!")},
                                                                {"ERROR_00901", QStringLiteral("此信息已被用户删除！")},
                                                                {"ERROR_00903", QStringLiteral("宝宝秀投票已结束，请关注下期新活动！")},
                                                                {"ERROR_00906", QStringLiteral("正在审核中,请稍后再试!")}}});
        // After a logout even a vote that counted is answered as a failure, with an empty text,
        // because none of the cached totals are raised for it. A vote that failed keeps its own
        // error.
        if (!isCurrent(generation)) {
            callback.invokeInMainThread(read.ok ? OLAsyncResult::failure(OLMakeError(OLShareError::Praise, QString(), QString()))
                                                : OLAsyncResult::failure(read.error));
            return;
        }
        // The entry leaves today's voting list once the vote counted, or can never count today.
        const OLChannelPara voting = OLChannelPara::initWith(role == 20 ? 20 : 4, 0);
        if (read.ok || votedOrGone(read.error)) {
            cache()->ignoreAdd(objectId, voting);
            cache()->ignoresSave();
        }
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步赞失败：%1。").arg(OLPublicFeedErrorText(read.error)));
            callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLShareError::Praise, QString(), read.error.message())));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步赞成功。"));
        // Counts asked before this vote was counted do not take the raised total back.
        praiseTaken(objectId);
        // The new total is worked out once, from the first copy that has a praise record, and then
        // set on all of them. Copies may hold the same record, so adding one for each copy could
        // raise 5 to 7; this way every copy shows 6. A negative total counts as 0 and becomes 1.
        const QList<OLSharePtr> copies = bag()->getSharesByObjectId(role, objectId);
        int total = -1;
        OLPraisePtr last;
        for (const auto& c : copies) {
            if (!c->praise())
                continue;
            if (total < 0)
                total = std::max(0, c->praise()->total()) + 1;
            c->praise()->setTotal(total);
            c->praise()->setPraised(true);
            last = c->praise();
        }
        const OLSharePtr detail = cache()->detailShare();
        // The detail may be one of the copies or share their record, so it is set to the total
        // found above and not raised again. Only when no copy had a praise record does its own
        // total count, for example from 5 to 6.
        if (detail->objectId() == objectId && detail->praise()) {
            detail->praise()->setTotal(total < 0 ? std::max(0, detail->praise()->total()) + 1 : total);
            detail->praise()->setPraised(true);
            if (!last)
                last = detail->praise();
        }
        // Every vote is answered with a record, even for an entry that is cached nowhere.
        if (!last) {
            last = std::make_shared<OLPraise>();
            last->setObjectId(objectId);
            last->setTotal(1);
            last->setPraised(true);
        }
        bag()->increaseSharePraise(role, last);
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(last)));
        m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
    }, OLShareError::Praise, error);
    // Nothing was sent, so no reply will close the mark made by praiseSent(); without this the
    // vote would stay pending.
    if (!sent)
        praiseAnswered(objectId);
    return sent;
}

bool OLBabyShareManger::asyncCancelPraiseShare(const QString& objectId, int role, const OLAsyncCallback& callback,
                                               OLError* error)
{
    if (objectId.isEmpty())
        return OLFailNow(error, OLShareError::CancelPraise, kInvalidParameter);
    const quint64 generation = currentGeneration();
    return OLPostCancelPraise(this, token(), objectId, role, OLAsyncCallback([=, this](const OLAsyncResult& r) {
        if (r.successed() && isCurrent(generation)) {
            bag()->decreaseSharePraiseByObjectId(role == 20 ? 20 : 4, objectId);
            const OLSharePtr detail = cache()->detailShare();
            // The bag has already lowered its own copies, so the detail is lowered only when it is
            // not one of them, or one cancelled vote would count twice. It must also be marked as
            // praised, and the total stops at 0.
            if (detail->objectId() == objectId && detail->praise() && detail->praise()->praised()
                && !bag()->getSharesByObjectId(role == 20 ? 20 : 4, objectId).contains(detail)) {
                detail->praise()->setTotal(std::max(0, detail->praise()->total() - 1));
                detail->praise()->setPraised(false);
            }
        }
        // The caller is answered with the service's result in every case, also after a logout,
        // when only the cached totals are left alone.
        callback.invokeInMainThread(r);
    }), error);
}

// ---- comments, deleting, reports ----

OLFeedCommentPager::Feed OLBabyShareManger::commentFeed(const OLSharePtr& share) const
{
    // A null share is treated as role 4.
    const int role = share && share->role() == 20 ? 20 : 4;
    // Comments of role 4 are kept under category 8, not 4. The number has to agree with the type
    // asyncAddComment() sends, or a new comment would not appear in the list read here.
    return {role, QString::number(role == 20 ? 20 : 8), cache(), [](const QJsonArray& a) { return cache()->parseCommentInArray(a); }, {}};
}

bool OLBabyShareManger::asyncDeleteComment(const QString& commentId, int role, const OLAsyncCallback& callback,
                                           OLError* error)
{
    // Every role but 20 becomes 4, and the same value picks the season and the cached channels.
    const int contest = role == 20 ? 20 : 4;
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("id"), commentId},
                                 {QStringLiteral("babySeason"), QString::number(seasonOf(contest))}};
    return postCommentDelete(contest, fields, commentId, callback, error);
}

bool OLBabyShareManger::asyncAddComment(const OLSharePtr& share, const OLCommentPtr& toComment, const QString& content,
                                        bool userAlias, bool becontact, const OLAsyncCallback& callback, OLError* error)
{
    // The log gets the length of the text in place of the text, so what the user wrote does not
    // end up there.
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加评论.objectId:%1,toUserId:%2,content:%3")
                              .arg(share ? share->objectId() : QString(), toComment ? toComment->userId() : QString(),
                                   QStringLiteral("<%1 chars>").arg(content.size())));
    if (!share || share->objectId().isEmpty())
        return OLFailNow(error, OLShareError::AddComment, kInvalidParameter);
    const int role = share->role();
    // A comment counts as an answer only if the one it replies to has a floor; without it the new
    // comment is sent and stored as one on the entry itself.
    const bool answers = toComment && !toComment->rows().isEmpty();
    OLFormFields fields = {{QStringLiteral("token"), token()}};
    if (!share->userId().isEmpty())
        fields.append({QStringLiteral("objectAuthorId"), share->userId()});
    fields.append({QStringLiteral("objId"), share->objectId()});
    // The service is told of the addressee only with a user id and a floor number other than 0. If
    // either is lacking the comment goes out as a plain one, although the local record below still
    // names whom it answers.
    if (answers && !toComment->userId().isEmpty() && OLFeedRecords::leadingNumber(toComment->rows()) != 0) {
        fields.append({QStringLiteral("toUser"), toComment->userId()});
        fields.append({QStringLiteral("toRows"), QString::number(OLFeedRecords::leadingNumber(toComment->rows()))});
    }
    if (role == 4 || role == 20)
        fields.append({QStringLiteral("type"), QString::number(role == 4 ? 8 : 20)});
    fields.append({QStringLiteral("content"), content});
    if (role == 4 || role == 20)
        fields.append({QStringLiteral("babySeason"), QString::number(seasonOf(role))});
    fields.append({QStringLiteral("balias"), boolText(userAlias)});
    fields.append({QStringLiteral("isContact"), boolText(becontact)});
    auto comment = std::make_shared<OLComment>();
    // The local record is filled from the own account, so the comment can be shown without reading
    // the list again. With no account the name, id and picture stay empty.
    const OLAccountPtr own = ownAccount();
    comment->setUserId(own ? own->userId() : QString());
    comment->setName(own ? own->name() : QString());
    comment->setPicUrl(own ? own->portrait() : QString());
    if (answers) {
        comment->setToUserId(toComment->userId());
        comment->setToName(toComment->name());
        comment->setToAlias(toComment->alias());
        comment->setToRows(toComment->rows());
    }
    comment->setContent(content);
    const QString objectId = share->objectId();
    const quint64 generation = currentGeneration();
    return OLPostFeedComment(this, fields, {}, comment, callback, [=, this] {
        // The comment enters the caches here and not at sending. Both stores are updated because
        // the cache's comment list and the bag's copies of the entry are kept apart; after a
        // logout neither is, so it cannot show up for the next user.
        if (isCurrent(generation)) {
            cache()->addShareCommentFreedomByObjectId(objectId, comment);
            bag()->addShareCommentByObjectId(role, objectId, comment);
        }
    }, error);
}

bool OLBabyShareManger::asyncDeleteShare(const OLSharePtr& share, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除动态［%1］.").arg(share ? share->shareId() : QString()));
    if (!share || share->shareId().isEmpty())
        return OLFailNow(error, OLShareError::DeleteShare, kInvalidParameter);
    const int role = share->role() == 20 ? 20 : 4;
    const QString shareId = share->shareId();
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("id"), shareId},
                                 {QStringLiteral("babySeason"), QString::number(seasonOf(role))}};
    const quint64 generation = currentGeneration();
    const QString key = role == 20 ? QStringLiteral("share_hotrm") : QStringLiteral("share_babyrm");
    return OLPostFeedRequest(this, {key, fields, {OLShareError::DeleteShare, true},
                                    QStringLiteral("异步删除动态失败：%1。"), QStringLiteral("异步删除动态成功。")},
                             callback, [=, this](const QJsonObject&) {
        // After a logout the cached lists are left as they are, but the caller still hears of the
        // success, since the service has deleted the entry.
        if (isCurrent(generation))
            shareDeleted(role, shareId, false);
        callback.invokeInMainThread(OLAsyncResult::success());
    }, error);
}

bool OLBabyShareManger::asyncReportShare(const QString& userId, const QString& shareId, int reportType,
                                         const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步举报, userId:%1, reportType:%2。").arg(userId).arg(reportType));
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("suspects"), userId},
                                 {QStringLiteral("reportReason"), QString::number(reportType)},
                                 {QStringLiteral("from"), QStringLiteral("1")},
                                 {QStringLiteral("fromId"), shareId}};
    // A report changes nothing in the caches, so no generation is taken and the result goes
    // straight to the callback.
    return OLAnswerFeedRequest(this, {QStringLiteral("Report"), fields, {OLBabyShareError::Report, false},
                                      QStringLiteral("异步举报失败：%1。"), QStringLiteral("异步举报成功。")},
                               callback, error);
}

// ---- flowers ----

bool OLBabyShareManger::asyncSendFlower(const OLSharePtr& share, int count, const OLAsyncCallback& callback,
                                        OLError* error)
{
    OLFlowerManager* flowers = m_flowers;
    // Bad input or a missing flower manager is told through error and the false return only; the
    // callback is not called.
    if (!share || share->objectId().isEmpty() || count < 1 || !flowers)
        return OLFailNow(error, OLFlowerError::Send, kInvalidParameter);
    const int role = share->role() == 20 ? 20 : 4;
    const QString objectId = share->objectId();
    const quint64 generation = currentGeneration();
    flowers->asyncSendFlowerCount(share, count, OLAsyncCallback([=, this](const OLAsyncResult& sent) {
        if (!sent.successed()) {
            OLLog(OLLogLevelError, QStringLiteral("发送鲜花失败：%1。").arg(OLPublicFeedErrorText(sent.error())));
            callback.invokeInMainThread(OLAsyncResult::failure(sent.error()));
            return;
        }
        OLMemberPointsManager* points = m_points;
        // A logout while the flowers were on their way: the next user's caches stay as they are.
        if (!isCurrent(generation) || !points) {
            callback.invokeInMainThread(OLAsyncResult::success());
            return;
        }
        bag()->increaseShareFlower(role, objectId, count);
        const OLSharePtr detail = cache()->detailShare();
        // The bag has raised its own copies, so the detail is raised only if it is not among them.
        // Otherwise 3 flowers on a count of 10 would show 16 and not 13.
        if (detail && detail->objectId() == objectId && !bag()->getSharesByObjectId(role, objectId).contains(detail))
            detail->setFlowerCount(detail->flowerCount() + count);
        // The cost is taken off locally at once, so the score is lowered even if the history
        // request fails. Widening to 64 bits before the multiplication keeps a large count from
        // overflowing an int.
        points->setTotalScore(points->totalScore() - qint64(kFlowerPoints) * count);
        // The answer waits for the points history, so that the screens show the spend.
        points->asyncGetMemberPointsList(ownUserId(), 20, OLAsyncCallback([this, callback](const OLAsyncResult&) {
            callback.invokeInMainThread(OLAsyncResult::success());
            m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
        }));
    }), error);
    // True means only that the request was handed to the flower manager; whether the flowers were
    // sent is told by the callback.
    return true;
}

// ---- notices ----

void OLBabyShareManger::processNotificationAddComment(const OLSipNotification& notification)
{
    const auto read = noticeExtra(notification);
    if (!read)
        return;
    const QJsonObject& extra = *read;
    const int type = P::intValueInDictionary(extra, QStringLiteral("type"));
    // Type 8 is what asyncAddComment() sends for role 4; any other type is taken as role 20.
    const int role = type == 8 ? 4 : 20;
    const auto [rt, comment] = readCommentNotice(extra, true);
    // Without "objInfo" the notice names the entry by its own "objectId" and tells nothing more of it.
    if (!P::dictionaryValueInDictionary(extra, QStringLiteral("objInfo"))) {
        rt->shareObjectId = P::stringValueInDictionary(extra, QStringLiteral("objectId"));
        rt->shareType = 0;
    }
    // Both keys are needed below: the object id finds the entry, and the tid tells whether the
    // comment is already listed. A notice lacking one of them is dropped before anything changes.
    if (rt->shareObjectId.isEmpty() || rt->commentTid.isNull())
        return;
    // The entry is found by its object id (contest entries keep share and object ids apart).
    if (const OLSharePtr post = bag()->getShareByObjectId(role, rt->shareObjectId))
        comment->setShare(post);
    bag()->updateRealTimeCommentTid(role, rt->commentTid, comment);
    saveChannels(role);
    // A comment may already be listed under this tid, as one the user has just written can be. It
    // is then not added a second time; the notice only supplies the comment id if that is still
    // empty.
    if (const OLCommentPtr listed = cache()->getShareCommentFreedomByObjectId(rt->shareObjectId, rt->commentTid)) {
        if (listed->commentId().isEmpty())
            listed->setCommentId(rt->commentId);
    } else {
        cache()->addShareCommentFreedomByObjectId(rt->shareObjectId, comment);
        m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
    }
    m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
    // The user's own comments update the entry but do not enter the new-comment list. For others
    // the record is added before the event is posted, so a handler that reads the list finds it
    // there.
    if (rt->commentUserId != ownUserId()) {
        addReadTimeComment(rt);
        m_eventRealTimeCommentUpdate.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(OLCommentPtr(comment))));
    }
}
