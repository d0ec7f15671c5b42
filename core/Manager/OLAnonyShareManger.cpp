/*
 * Runs the anonymous feed: it fetches its lists, details and counts, sends posts, comments,
 * praise, reports and blocks, and takes in the notices about new posts and comments. Replies are
 * turned into records that go into the channel bag and the feed's cache, and events then tell the
 * screens to read them again. Many handlers note the generation when the request is sent and leave
 * the lists alone if reset() has moved it on since, so a reply meant for an earlier session does
 * not land in the next one. A notice about the user's own post or comment can overtake the reply
 * to it, so records are matched by tid.
 */
#include "Manager/OLAnonyShareManger.h"

#include "Base/OLEvents.h"
#include "Base/OLLog.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLAnonyShareList.h"
#include "Manager/Model/OLFeedClock.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/Model/OLSipNotification.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLConfigManager.h"
#include "Manager/OLFeedCommentPager.h"
#include "Manager/OLFormPost.h"
#include "Manager/OLPublicFeedReply.h"
#include "Manager/OLShareManager.h"
#include "Utils/OLJsonParser.h"
#include "Utils/OLLibUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

using P = OLJsonParser;
const QString kInvalidParameter = QStringLiteral("参数无效！");
// The role under which this feed files its posts in the shared channel bag; lookups there pass it
// to stay within the anonymous feed.
constexpr int kRole = OLAnonyShareManger::kRole;

// Two shared stores are used side by side. The cache holds this feed's own state, such as the
// opened detail and the comments listed by object id, and the bag holds the channels with their
// posts.
OLAnonyShareList* cache() { return OLAnonyShareList::getInstance(); }
OLChannelBag* bag() { return OLChannelBag::getInstance(); }

QString boolText(bool v) { return v ? QStringLiteral("1") : QStringLiteral("0"); }

QVariant sharesValue(const QList<OLSharePtr>& list) { return QVariant::fromValue(list); }

// A new record of the user's own post in the anonymous feed (`own`: their account, null without one).
OLSharePtr newOwnShare(const OLAccountPtr& own, int type, const QString& text)
{
    const OLSharePtr s = OLShareManager::newOwnShare(own);
    if (own)
        s->setAlias(own->alias());
    s->setContent(text);
    // Category and role both start as those of the anonymous feed; a forward overwrites them
    // afterwards with the ones of the post it passes on.
    s->setCategory(kRole);
    s->setRole(kRole);
    s->setType(type);
    return s;
}

// The order is the caller's choice. A picture post passes the height first, so a picture 800 wide
// and 600 high gives "600_800".
QString ratioOf(int first, int second) { return QStringLiteral("%1_%2").arg(first).arg(second); }

// The content type of an uploaded picture by its first bytes.
QString pictureContentType(const QString& path)
{
    QFile f(path);
    const QByteArray head = f.open(QIODevice::ReadOnly) ? f.read(8) : QByteArray();
    // Anything without the PNG mark is sent as JPEG, and so is a file that cannot be opened, since
    // its head is then empty.
    return head.startsWith("\x89PNG") ? QStringLiteral("image/png") : QStringLiteral("image/jpeg");
}

// Swaps the size mark inside each picture address: "a_src.jpg" becomes "a_ppw_m.jpg". An address
// without "_src." passes through unchanged, and the order of the pictures is kept.
QStringList thumbs(const QJsonArray& urls)
{
    QStringList out;
    for (const QJsonValue& v : urls)
        out << P::textOf(v).replace(QStringLiteral("_src."), QStringLiteral("_ppw_m."));
    return out;
}

} // namespace

// The pager base is told this feed's event names and given a function that yields its cache
// instead of the cache itself, which leaves the lookup to the pager.
OLAnonyShareManger::OLAnonyShareManger(const OLFeedUser& user, QObject* parent)
    : QObject(parent),
      OLFeedPager(this, {OLEventAnonyShareUserUpdate, OLEventAnonyShareCommonUpdate, OLEventAnonyShareCommonNew,
                   OLEventAnonyRealTimeCommentUpdate, []() -> OLFeedCache* { return cache(); }}, user),
      m_videoDownloads(this, QStringLiteral("动态视频"))
{
}

OLAnonyShareManger::~OLAnonyShareManger() = default;

void OLAnonyShareManger::initialize()
{
    cache()->loadRealTimeCommentList();
    OLEventHandler(QLatin1String(OLEventLoginStatusChanged)).attachEvent(this, &OLAnonyShareManger::onLoginStatusChanged);
    // preload() skips channels that already hold posts, so running it again whenever the
    // configuration arrives asks just for what is still lacking.
    OLEventHandler(QLatin1String(OLEventConfigGeted)).attachBlock([this](const OLNotification&) { preload(); }, this);
}

void OLAnonyShareManger::reset()
{
    // The generation moves on first, so that replies still under way find isCurrent() false and do
    // not write into the stores emptied below.
    nextGeneration();
    m_earlyOwnIds.clear();
    m_commentPager = OLFeedCommentPager();
    cache()->reset();
    m_videoDownloads.forgetCallers();
}

void OLAnonyShareManger::onLoginStatusChanged(const OLNotification& notification)
{
    // A notification that carries no readable status change is ignored. Of the statuses, only a
    // completed login needs work here.
    const auto change = loginStatusOf(notification);
    if (!change)
        return;
    // The new-comment list is the user's own: read again for whoever logged in.
    if (change->newLoginStatus == OLLoginStatus::LoggedIn) {
        cache()->loadRealTimeCommentList();
        preload();
    }
}

void OLAnonyShareManger::preload()
{
    // Channels opened without a user would have no file: the preload waits for the login.
    if (OLPersistentHelper::currentUserId().isEmpty())
        return;
    // Pairs of channel and number of posts to ask for. Channel 1, the user's own posts, is not
    // preloaded.
    const struct {
        int channel;
        int count;
    } preloads[] = {{0, 40}, {2, 200}, {3, 40}};
    for (const auto& p : preloads) {
        const OLChannelPara para = OLChannelPara::initWithAnony(p.channel, -1);
        // The counts are upper wishes for an empty channel only: one that already has posts keeps
        // them. The callback is empty because nobody waits for a preload.
        if (bag()->getChannel(para)->shareList().isEmpty())
            asyncGetShareListChannelRefresh(p.count, para, OLAsyncCallback());
    }
}

// ---- lists ----

void OLAnonyShareManger::asyncGetShareList(const QString& userId, const QList<OLSharePtr>& anchors, int count,
                                           const OLChannelPara& para, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取动态列表.userId:%1,count:%2").arg(userId, QString::number(count)));
    const qint64 channel = para.channel();
    // Channel 1 is the user's own posts and channel 2 the hot list. Channels 0 and 3 share one
    // address and are told apart by the "type" field, which is "1" for channel 3 and "0"
    // otherwise.
    const QString key = channel == 1 ? QStringLiteral("global_mylist")
                        : channel == 2 ? QStringLiteral("global_hotlist")
                                       : QStringLiteral("global_list");
    OLFormFields fields;
    // A list can be asked for without a login; the token goes along only when there is one.
    if (const QString t = token(); !t.isEmpty())
        fields.append({QStringLiteral("token"), t});
    // A null id leaves the field out, whereas an empty but non-null one would still be sent.
    // fetchChannelPage() passes a null id.
    if (!userId.isNull())
        fields.append({QStringLiteral("uid"), userId});
    appendAnchors(fields, anchors);
    if (channel == 3) {
        // Channel 3 continues from the number kept from its previous answer (see keepFirstNumber()
        // below) and also tells the service the local hour. The other channels send a fixed 0.
        fields.append({QStringLiteral("firstNumber"), QString::number(firstNumberOf(para))});
        fields.append({QStringLiteral("type"), QStringLiteral("1")});
        fields.append({QStringLiteral("hour"), QString::number(OLFeedClock::localHour())});
    } else {
        fields.append({QStringLiteral("firstNumber"), QStringLiteral("0")});
        fields.append({QStringLiteral("type"), QStringLiteral("0")});
    }
    // The hot list expects the wanted amount under another name than the other lists.
    fields.append({channel == 2 ? QStringLiteral("count") : QStringLiteral("countNumber"), QString::number(count)});
    // Any other value, such as -1, means no choice of gender and leaves the field out.
    if (para.gender() == 0 || para.gender() == 1)
        fields.append({QStringLiteral("gender"), QString::number(para.gender())});
    fields.append({QStringLiteral("version"), QStringLiteral("1")});
    // Taken by value for the reply handler: `para` is a reference to the caller's object, which
    // may be gone when the reply arrives.
    const QString channelKey = para.keyName();
    const quint64 generation = currentGeneration();
    OLPostFeedRequest(this, {key, fields, {OLShareError::List, true},
                             QStringLiteral("异步获取动态列表失败：%1。"), QStringLiteral("异步获取动态列表成功。")},
                      callback, [this, callback, channelKey, generation](const QJsonObject& json) {
        // Stored under the channel's key for the next request. The generation goes along so that
        // an answer from before a reset() can be told apart.
        keepFirstNumber(channelKey, generation, json);
        // An answer without "chats" counts as an empty page, not as a failure.
        const auto chats = P::arrayValueInDictionary(json, QStringLiteral("chats"));
        callback.invokeInMainThread(OLAsyncResult::success(sharesValue(cache()->parseShareInArray(chats.value_or(QJsonArray())))));
    }, error);
}

// Supplies the two steps that are particular to this feed, asking for a page and asking for its
// counts, and leaves the paging itself to fetchPage(), which calls back with the anchors to send.
bool OLAnonyShareManger::fetchChannelPage(int count, const OLChannelPara& para, bool more, const OLAsyncCallback& callback,
                                          OLError* error)
{
    const auto fetch = [this, count, para, error](const std::optional<QList<OLSharePtr>>& anchors, const OLAsyncCallback& cb) {
        // A list that could not be asked for (no address for it) answers nothing: the caller hears it at once.
        OLError refused;
        // asyncGetShareList() returns nothing, so a refusal shows only in its error. The local one
        // catches it even when the caller passed no error of its own; absent anchors become an
        // empty list.
        asyncGetShareList(QString(), anchors.value_or(QList<OLSharePtr>()), count, para, cb, &refused);
        if (refused.isNull())
            return true;
        OLSetError(error, refused);
        return false;
    };
    // The counts come in a second request, made once the page has arrived, so a post may show for
    // a moment with the counts it had before.
    return fetchPage(para, more, callback, fetch, [this](const OLChannelPtr& channel, const QList<OLSharePtr>& page) {
        fetchCounts(channel, page);
    });
}

void OLAnonyShareManger::fetchCounts(const OLChannelPtr& channel, const QList<OLSharePtr>& page)
{
    fetchPageCounts(channel, page, [this](const QStringList& keys, const OLAsyncCallback& callback) {
        asyncGetCountsList(keys, callback);
    });
}

QStringList OLAnonyShareManger::composeObj_Category(const QList<OLSharePtr>& shares)
{
    return OLShareManager::composeObj_Category(shares);
}

void OLAnonyShareManger::asyncGetCountsList(const QStringList& keys, const OLAsyncCallback& callback, OLError* error)
{
    QList<QPair<QString, int>> objects;
    for (const QString& key : keys) {
        // A key is an id and a category joined by an underscore. It is split at the last one
        // because the id may contain some itself: "a_b_12" gives "a_b" and 12. A key without an
        // underscore is taken as an id with category 0.
        const qsizetype at = key.lastIndexOf(QLatin1Char('_'));
        const QString objectId = at < 0 ? key : key.left(at);
        const int category = at < 0 ? 0 : key.mid(at + 1).toInt();
        // Each key asks for two counters, one under the category and one under the category plus
        // 50: "77_3" asks for 77 under 3 and under 53. Two keys therefore make four objects in the
        // request.
        objects << QPair<QString, int>{objectId, category} << QPair<QString, int>{objectId, category + 50};
    }
    OLPostFeedCounts(this, token(), objects, callback, error);
}

void OLAnonyShareManger::asyncGetShareDetail(const QString& shareId, int category, const OLAsyncCallback& callback,
                                             OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步获取动态详情.shareId:%1,category:%2").arg(shareId, QString::number(category)));
    const OLFormFields fields = {{QStringLiteral("id"), shareId},
                                 {QStringLiteral("category"), QString::number(category)},
                                 {QStringLiteral("type"), QString::number(category)}};
    // Posted through the plain form call instead of OLPostFeedRequest(), because the handler needs
    // the raw reply body to tell a deleted post from other failures.
    OLPostForm(this, QStringLiteral("global_detail"), fields, {}, [callback](const OLFormReply& reply) {
        OLReplyRead read = OLReadPublicFeedReply(reply, {OLShareError::Detail, false});
        if (!read.ok) {
            OLLog(OLLogLevelError, QStringLiteral("异步获取动态详情失败：%1。").arg(OLPublicFeedErrorText(read.error)));
            // The service's code is gone from the error by now: look at the reply once more.
            const QString code = reply.transportError ? QString()
                                                      : P::stringValueInDictionary(QJsonDocument::fromJson(reply.body).object(),
                                                                                   QStringLiteral("error_code"));
            const QString info = reply.transportError ? QString()
                                                      : P::stringValueInDictionary(QJsonDocument::fromJson(reply.body).object(),
                                                                                   QStringLiteral("error_info"));
            // A deleted post and one taken down get errors of their own, so that a screen can tell
            // them from a failed request. Only the second carries the service's text. After a
            // transport error the code is empty and the error read above stays.
            if (code == QLatin1String("ERROR_00905"))
                read.error = OLMakeError(OLAnonyShareError::DetailDeleted, QString(), QString());
            else if (code == QLatin1String("ERROR_00904"))
                read.error = OLMakeError(OLAnonyShareError::DetailTakenDown, QString(), info);
            callback.invokeInMainThread(OLAsyncResult::failure(read.error));
            return;
        }
        OLLog(OLLogLevelInfo, QStringLiteral("异步获取动态详情成功。"));
        const auto obj = P::dictionaryValueInDictionary(read.json, QStringLiteral("obj"));
        const OLSharePtr share = obj ? cache()->parseShareInDictionary(*obj) : nullptr;
        // A reply that reads well but holds no usable post is still a failure for the caller, and
        // the cached detail is then left as it was.
        if (!share) {
            callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLShareError::Detail, QString(), QString())));
            return;
        }
        // Set after parsing, so that this mark outranks the status the post's own fields gave.
        if (P::intValueInDictionary(read.json, QStringLiteral("reportDel")) == 1)
            share->setStatus(4);
        // The post is placed in the cache before the callback is invoked, and the callback gets
        // what the cache then holds.
        cache()->setdetailShare(share);
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(cache()->detailShare())));
    }, OLShareError::Detail, error);
}

void OLAnonyShareManger::asyncGetShareInfo(const QString& shareId, int category, bool simpleRefresh,
                                           const OLAsyncCallback& callback, OLError* error)
{
    // Works in steps: the detail first, then its counts and, unless simpleRefresh is set, a
    // refresh of up to 500 comments. The callback is answered once the detail is in and does not
    // wait for the other two; the arrival of the counts is told by the common update event.
    const quint64 generation = currentGeneration();
    // A praise answered while these reads go outranks what their counts say of it.
    const quint64 askedAt = praiseClock();
    asyncGetShareDetail(shareId, category, OLAsyncCallback([=, this](const OLAsyncResult& r) {
        // A detail that arrives after a reset() is still handed to the caller, but no cached post
        // is touched and no further request is made.
        if (!r.successed() || !isCurrent(generation)) {
            callback.invokeInMainThread(r);
            return;
        }
        const OLSharePtr detail = r.result().value<OLSharePtr>();
        // The same post can sit in several channels as separate records, so the detail is merged
        // into each of them; otherwise two lists could show different versions.
        const QList<OLSharePtr> copies = bag()->getSharesByShareId(kRole, shareId);
        for (const auto& c : copies) {
            OLShareList::mergeToShare(c, detail);
            c->setBUseAliasName(detail->bUseAliasName());
            c->setSpec(detail->spec());
        }
        // A cached copy is preferred as the answer, so the detail screen and the list work on the
        // same object and later changes show in both. The first copy serves, since all have just
        // been merged with the detail.
        const OLSharePtr answer = copies.isEmpty() ? detail : copies.first();
        asyncGetCountsList(composeObj_Category({answer}), OLAsyncCallback([this, copies, detail, askedAt](const OLAsyncResult& c) {
            // Missing counts are no reason to bother the caller, who has the post already; the old
            // numbers simply stay.
            if (!c.successed())
                return;
            const auto counts = praiseFresh(c.result().value<QList<OLShareCountPtr>>(), askedAt);
            // Sets the counts on each cached copy and on the detail itself, so the detail gets
            // them even when no channel holds the post. Entries are matched by object id, and one
            // that fits none of them is passed over.
            for (const auto& n : counts)
                for (const auto& s : copies + QList<OLSharePtr>{detail})
                    if (s->objectId() == n->objectId)
                        OLShareList::setShareCount(s, *n);
            saveChannels(kRole);
            m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
        }));
        if (!simpleRefresh)
            asyncGetCommentRefresh(500, answer, OLAsyncCallback());
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(answer)));
    }), error);
}

void OLAnonyShareManger::asyncCheckNewShare(const OLAsyncCallback& callback, OLError*)
{
    // Asks the service nothing: the callback hears a CheckNew failure, and the error argument is
    // left untouched.
    callback.invokeInMainThread(OLAsyncResult::failure(OLMakeError(OLShareError::CheckNew, QString(), QString())));
}

QList<OLSharePtr> OLAnonyShareManger::getShareListUser(const QString& userId) const
{
    return getShareListChannel(OLChannelPara::initWith(kRole, 1, userId, -1));
}

QList<OLSharePtr> OLAnonyShareManger::getShareListCommon() const
{
    return getShareListChannel(OLChannelPara::initWithAnony(0, -1));
}

OLSharePtr OLAnonyShareManger::getShareByShareId(const QString& shareId) const
{
    return bag()->getShareByShareId(kRole, shareId);
}

QString OLAnonyShareManger::getShareVideoByUrl(const QString& url) const
{
    // Looks on disk only. A null answer means that the video is not there yet, and
    // asyncDownloadShareVideo() is the way to fetch it.
    const QString path = OLShareManager::shareVideoPathOfUrl(url);
    return OLLibUtils::isFileExist(path) ? path : QString();
}

// ---- posts ----

bool OLAnonyShareManger::asyncAddShareText(const QString& text, const QString& spec, bool alias,
                                           const OLAsyncCallback& callback, OLError* error)
{
    // The log gets the length of the text, not the text: a post of 12 characters is written as
    // "<12 chars>".
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加文本动态：［text:%1］。").arg(QStringLiteral("<%1 chars>").arg(text.size())));
    // The record is prepared before the request and shared with the reply handler, which fills in
    // what only the service knows: the ids, the tid, the time of creation and the pictures.
    const OLSharePtr s = newOwnShare(ownAccount(), 1, text);
    s->setSpec(spec);
    s->setBUseAliasName(alias);
    OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("content"), text}};
    if (!spec.isEmpty())
        fields.append({QStringLiteral("spec"), spec});
    fields.append({QStringLiteral("type"), QStringLiteral("600")});
    fields.append({QStringLiteral("balias"), boolText(alias)});
    const quint64 generation = currentGeneration();
    return OLPostFeedRequest(this, {QStringLiteral("global_text"), fields, {OLShareError::TextPost, true},
                                    QStringLiteral("异步添加文本动态失败：%1。"), QStringLiteral("异步添加文本动态成功。")},
                             callback, [=, this](const QJsonObject& json) {
        const QString id = OLFeedRecords::idOrNull(json, QStringLiteral("objid"));
        // A new post has one id for both uses, so the share id and the object id are set to the
        // same value.
        s->setShareId(id);
        s->setObjectId(id);
        const QJsonObject obj = P::dictionaryValueInDictionary(json, QStringLiteral("obj")).value_or(QJsonObject());
        if (auto pics = P::arrayValueInDictionary(obj, QStringLiteral("pic"))) {
            QStringList pictures;
            for (const QJsonValue& v : *pics)
                pictures << P::textOf(v);
            s->setPictures(pictures);
        }
        s->setTid(P::stringValueInDictionary(obj, QStringLiteral("tid")));
        s->setCreateAt(P::int64ValueInDictionary(obj, QStringLiteral("createAt")));
        // After a reset() the caller still hears that the post went out, but it is not added to
        // the lists.
        if (isCurrent(generation))
            ownShareAdded(s->role(), s);
        // Text has no upload to follow, so the caller gets a single result that already stands at
        // full progress.
        auto adding = std::make_shared<OLAddingShareResult>();
        adding->share = s;
        adding->progress = 1;
        adding->state = 2;
        callback.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(adding)));
    }, error);
}

bool OLAnonyShareManger::asyncAddShareLink(const QString& link, const QString& pictureUrl, const QString& text,
                                           const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加链接动态：［link:%1,picture url:%2,text:%3］。")
                              .arg(link, pictureUrl, QStringLiteral("<%1 chars>").arg(text.size())));
    const OLSharePtr s = newOwnShare(ownAccount(), 4, text);
    // Takes back the alias that newOwnShare() copied from the account: the link request sends no
    // "balias" field, and the local record carries no alias either.
    s->setAlias(QString());
    // Without a picture the list stays empty; putting the null address into it would count as one
    // picture.
    s->setPictures(pictureUrl.isNull() ? QStringList() : QStringList{pictureUrl});
    s->setLinkUrl(link);
    const OLFormFields fields = {{QStringLiteral("token"), token()},       {QStringLiteral("content"), text},
                                 {QStringLiteral("picUrl"), pictureUrl},  {QStringLiteral("linkUrl"), link},
                                 {QStringLiteral("type"), QStringLiteral("600")}};
    return postOwnShare(s->role(), {QStringLiteral("shareTextAdd"), fields, {OLShareError::LinkPost, true},
                                     QStringLiteral("异步添加链接动态失败：%1。"), QStringLiteral("异步添加链接动态成功。")},
                        s, callback, error);
}

// Builds the JSON text that describes the forwarded post in the "extra" field of the request. Each
// kind sends id, content and type, and a post with pictures adds the first one with its ratio.
// Role 20 adds the author and the counts.
QString OLAnonyShareManger::forwardExtra(const OLShare& f)
{
    QJsonObject extra{{QStringLiteral("id"), f.shareId()},
                      {QStringLiteral("content"), f.content().isNull() ? QString() : f.content()},
                      {QStringLiteral("type"), f.type()}};
    if (!f.pictures().isEmpty()) {
        // Only the first picture goes along, with the height first in its ratio.
        // asyncAddShareForward() keeps the same single picture in the local copy, so both sides
        // describe the forward alike.
        extra.insert(QStringLiteral("pic"), f.pictures().first());
        extra.insert(QStringLiteral("ratio"), ratioOf(f.verticalPixel(), f.horizontalPixel()));
    }
    if (f.role() == 20) {
        // Leaves a null text out of the object altogether, so the service sees no key for it. The
        // two counts below are sent every time, and a post without a praise record counts as 0.
        const auto put = [&extra](const char* key, const QString& v) {
            if (!v.isNull())
                extra.insert(QLatin1String(key), v);
        };
        put("objid", f.objectId());
        put("portrait", f.portrait());
        put("name", f.name());
        put("userid", f.userId());
        extra.insert(QStringLiteral("flower"), QString::number(f.flowerCount()));
        extra.insert(QStringLiteral("praise"), QString::number(f.praise() ? f.praise()->total() : 0));
    }
    return QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact));
}

bool OLAnonyShareManger::asyncAddShareForward(const OLSharePtr& share, const QString& text, bool alias,
                                              const OLAsyncCallback& callback, OLError* error)
{
    const QString cuid = OLLibUtils::createCUID();
    // Logged before the check below, so this line has to cope with a null share, which it writes
    // as role -1.
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步转发动态：［cuid:%1，text:%2，role:%3］。")
                              .arg(cuid, QStringLiteral("<%1 chars>").arg(text.size()), QString::number(share ? share->role() : -1)));
    // Only anonymous posts and hot-mom entries can be passed on: anything else would go without its fields.
    if (!share || (share->role() != kRole && share->role() != 20))
        return OLFailNow(error, OLShareError::Forward, kInvalidParameter);
    // The new post refers to a separate record with just the fields a forward needs. A forward
    // inside the original is not copied, so forwards do not nest in the local record.
    auto copy = std::make_shared<OLShare>();
    copy->setContent(share->content());
    copy->setType(share->type());
    copy->setShareId(share->shareId());
    if (!share->pictures().isEmpty())
        copy->setPictures({share->pictures().first()});
    copy->setHorizontalPixel(share->horizontalPixel());
    copy->setVerticalPixel(share->verticalPixel());
    copy->setCategory(share->category());
    copy->setRole(share->role());
    copy->setObjectId(share->objectId());
    copy->setPortrait(share->portrait());
    copy->setName(share->name());
    copy->setUserId(share->userId());
    copy->setPraise(share->praise());
    copy->setFlowerCount(share->flowerCount());
    const OLSharePtr s = newOwnShare(ownAccount(), share->type(), text);
    s->setAlias(QString());
    // Replaces the anonymous defaults from newOwnShare(): the new post is filed under the role of
    // the post it passes on, which is also the role handed to postOwnShare().
    s->setCategory(share->category());
    s->setRole(share->role());
    s->setBUseAliasName(alias);
    s->setForwardShare(copy);
    // The type tells the service what is being passed on: "41" for a role 20 entry and "40" for an
    // anonymous post. No other role gets past the check above.
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("content"), text},
                                 {QStringLiteral("type"), share->role() == 20 ? QStringLiteral("41") : QStringLiteral("40")},
                                 {QStringLiteral("balias"), boolText(alias)},
                                 {QStringLiteral("extra"), forwardExtra(*share)}};
    return postOwnShare(s->role(), {QStringLiteral("global_text"), fields, {OLShareError::Forward, true},
                                     QStringLiteral("异步转发动态失败：%1。"), QStringLiteral("异步转发动态成功。")},
                        s, callback, error);
}

bool OLAnonyShareManger::asyncAddSharePictures(const QString& text, const QString& spec, const QStringList& pictureFiles,
                                               int width, int height, bool bothshow, bool alias,
                                               const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加图片动态：［text:%1，picture:%2］。")
                              .arg(QStringLiteral("<%1 chars>").arg(text.size()), pictureFiles.value(0)));
    // The files are measured before a record is built, and a refusal there ends the call with
    // nothing sent. The first() calls below rely on at least one picture having been passed.
    QList<qint64> sizes;
    if (!pictureSizes(pictureFiles, sizes, error))
        return false;
    const OLSharePtr s = newOwnShare(ownAccount(), 2, text);
    s->setSpec(spec);
    s->setBUseAliasName(alias);
    s->setHorizontalPixel(width);
    s->setVerticalPixel(height);
    // Shared between the upload and the reply handler: the handler completes the post through
    // adding->share, so the result given to the caller refers to the finished record.
    auto adding = std::make_shared<OLAddingShareResult>();
    adding->share = s;
    OLFormFields fields = {{QStringLiteral("token"), token()},
                           {QStringLiteral("content"), text},
                           {QStringLiteral("spec"), spec.isNull() ? QString(QLatin1String("")) : spec},
                           {QStringLiteral("type"), QStringLiteral("600")},
                           {QStringLiteral("picSize"), QString::number(sizes.first())},
                           {QStringLiteral("ratio"), ratioOf(height, width)},
                           {QStringLiteral("both"), boolText(bothshow)},
                           {QStringLiteral("balias"), boolText(alias)}};
    // Each part is typed by what it holds (the service checks the picture kind).
    QList<OLFormFile> files = {{QStringLiteral("image"), pictureFiles.first(), QStringLiteral("image"),
                                pictureContentType(pictureFiles.first())}};
    // The first picture has its fields above. This adds the further ones to both the form fields
    // and the files, typed by the same content check.
    appendMorePictures(fields, files, pictureFiles, sizes, pictureContentType);
    const quint64 generation = currentGeneration();
    // The handler only completes the post and files it. Answering the callback is left to
    // postPictureUpload(), which is given it.
    return postPictureUpload(fields, files, adding, callback, [adding, this, generation](const QJsonObject& json) {
        const OLSharePtr& post = adding->share;
        const QString id = OLFeedRecords::idOrNull(json, QStringLiteral("objid"));
        post->setShareId(id);
        post->setObjectId(id);
        post->setUserId(P::stringValueInDictionary(json, QStringLiteral("accountId")));
        post->setTid(P::stringValueInDictionary(json, QStringLiteral("tid")));
        // The time is read as text and only its leading number is taken.
        post->setCreateAt(OLFeedRecords::leadingNumber(P::stringValueInDictionary(json, QStringLiteral("createAt"))));
        // The addresses are switched to the reduced form (see thumbs()). Without the array the
        // post's pictures are left as they are.
        if (auto pics = P::arrayValueInDictionary(json, QStringLiteral("picUrlArray")))
            post->setPictures(thumbs(*pics));
        if (isCurrent(generation))
            ownShareAdded(post->role(), post);
    }, error);
}

bool OLAnonyShareManger::asyncAddShareVideo(const QString& text, const QString& spec, const QString& videoFile,
                                            int videoLength, int width, int height, const QString& firstFrameFile,
                                            bool bothshow, bool alias, const OLAsyncCallback& callback, OLError* error)
{
    const QString cuid = OLLibUtils::createCUID();
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加视频动态：［cuid:%1，text:%2，video:%3］。")
                              .arg(cuid, QStringLiteral("<%1 chars>").arg(text.size()), videoFile));
    // The video is first copied under a name made from the new cuid, because its final name
    // depends on the address the service has yet to give. A null path means that the copy was
    // refused, and nothing has been sent by then.
    const QString copy = copyVideoForUpload(videoFile, firstFrameFile, cuid, error);
    if (copy.isNull())
        return false;
    // Measured on the copy just made; the figure goes into the "fsize" field.
    const qint64 size = QFileInfo(copy).size();
    const OLSharePtr s = newOwnShare(ownAccount(), 3, text);
    s->setSpec(spec);
    s->setBUseAliasName(alias);
    auto adding = std::make_shared<OLAddingShareResult>();
    adding->share = s;
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("message"), text},
                                 {QStringLiteral("spec"), spec.isNull() ? QString(QLatin1String("")) : spec},
                                 {QStringLiteral("vlength"), QString::number(videoLength)},
                                 {QStringLiteral("fsize"), QString::number(size)},
                                 {QStringLiteral("type"), QStringLiteral("600")},
                                 {QStringLiteral("ratio"), ratioOf(width, height)},
                                 {QStringLiteral("both"), boolText(bothshow)},
                                 {QStringLiteral("balias"), boolText(alias)}};
    const QList<OLFormFile> files = {
        {QStringLiteral("video"), videoFile, QStringLiteral("video"), QStringLiteral("video/mp4")},
        {QStringLiteral("image"), firstFrameFile, QStringLiteral("image"), pictureContentType(firstFrameFile)}};
    const quint64 generation = currentGeneration();
    return postVideoUpload(fields, files, adding, cuid, copy, callback, [adding, this, copy, generation](const QJsonObject& json) {
        const OLSharePtr& post = adding->share;
        const QString id = OLFeedRecords::idOrNull(json, QStringLiteral("objid"));
        post->setShareId(id);
        post->setObjectId(id);
        post->setUserId(P::stringValueInDictionary(json, QStringLiteral("accountId")));
        post->setTid(P::stringValueInDictionary(json, QStringLiteral("uid")));
        post->setVideoUrl(P::stringValueInDictionary(json, QStringLiteral("videoUrl")));
        post->setCreateAt(OLFeedRecords::leadingNumber(P::stringValueInDictionary(json, QStringLiteral("createAt"))));
        const QString pic = P::stringValueInDictionary(json, QStringLiteral("pic"));
        post->setPictures(pic.isNull() ? QStringList() : QStringList{pic});
        // Moves the copy to the path its address maps to, so getShareVideoByUrl() finds the user's
        // own video without a download. With no address, or a copy already in place, nothing is
        // moved. A failed rename is logged and does not spoil the post, which the service has
        // taken.
        const QString named = OLShareManager::shareVideoPathOfUrl(post->videoUrl());
        if (!post->videoUrl().isEmpty() && named != copy && !QFile::rename(copy, named))
            OLLog(OLLogLevelError, QStringLiteral("异步添加视频动态成功,但重命名文件出错：%1。").arg(named));
        if (isCurrent(generation))
            ownShareAdded(post->role(), post);
    }, error);
}

bool OLAnonyShareManger::asyncDownloadShareVideo(const QString& url, const OLAsyncCallback& callback, OLError*)
{
    // Outcomes, failures included, are left to the callback, so the return value says nothing
    // about the download. reset() makes the downloads forget their callers.
    downloadShareVideo(m_videoDownloads, url, callback);
    return true;
}

// ---- deleting, reports, blocks ----

bool OLAnonyShareManger::asyncDeleteShare(const QString& shareId, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步删除动态［%1］.").arg(shareId));
    if (shareId.isEmpty())
        return OLFailNow(error, OLShareError::DeleteShare, kInvalidParameter);
    const OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("id"), shareId}};
    const quint64 generation = currentGeneration();
    return OLPostFeedRequest(this, {QStringLiteral("global_delete"), fields, {OLShareError::DeleteShare, true},
                                    QStringLiteral("异步删除动态失败：%1。"), QStringLiteral("异步删除动态成功。")},
                             callback, [=, this](const QJsonObject&) {
        // The post leaves the lists only after the service has confirmed the deletion, so a
        // refused or lost request leaves it visible. After a reset() just the callback is served.
        if (isCurrent(generation))
            shareDeleted(kRole, shareId, true);
        callback.invokeInMainThread(OLAsyncResult::success());
    }, error);
}

// Serves both kinds of report: `from` is 1 for a post and 2 for a comment, and fromId is the id of
// whichever it is. The two callers below differ in this pair and in their log line only.
bool OLAnonyShareManger::report(const QString& userId, int from, const QString& fromId, int reportType,
                                const OLAsyncCallback& callback, OLError* error)
{
    const OLFormFields fields = {{QStringLiteral("token"), token()},
                                 {QStringLiteral("suspects"), userId},
                                 {QStringLiteral("reportReason"), QString::number(reportType)},
                                 {QStringLiteral("from"), QString::number(from)},
                                 {QStringLiteral("fromId"), fromId}};
    return OLAnswerFeedRequest(this, {QStringLiteral("Report"), fields, {OLAnonyShareError::Report, false},
                                      QStringLiteral("异步举报失败：%1。"), QStringLiteral("异步举报成功。")},
                               callback, error);
}

bool OLAnonyShareManger::asyncReportShare(const QString& userId, const QString& shareId, int reportType,
                                          const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步举报, userId:%1, reportType:%2。").arg(userId).arg(reportType));
    return report(userId, 1, shareId, reportType, callback, error);
}

bool OLAnonyShareManger::asyncReportComment(const QString& userId, const QString& commentId, int reportType,
                                            const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步举报评论, userId:%1, reportType:%2。 commentId%3").arg(userId).arg(reportType).arg(commentId));
    return report(userId, 2, commentId, reportType, callback, error);
}

// The key picks the address, one for a user's posts and one for their comments. The lists are not
// changed here, so entries already loaded are not taken out by a block.
bool OLAnonyShareManger::block(const QString& key, const QString& userId, const OLAsyncCallback& callback, OLError* error)
{
    const OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("userId"), userId}};
    return OLAnswerFeedRequest(this, {key, fields, {OLAnonyShareError::Block, false},
                                      QStringLiteral("异步屏蔽失败：%1。"), QStringLiteral("异步屏蔽成功。")},
                               callback, error);
}

bool OLAnonyShareManger::asyncBlockShare(const QString& userId, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步屏蔽内容, userId:%1。").arg(userId));
    return block(QStringLiteral("blockMessage"), userId, callback, error);
}

bool OLAnonyShareManger::asyncBlockComment(const QString& userId, const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步屏蔽评论, userId:%1。").arg(userId));
    return block(QStringLiteral("blockComment"), userId, callback, error);
}

// ---- comments ----

void OLAnonyShareManger::adjustCommentsSort(QList<OLCommentPtr>& comments, bool desc)
{
    OLFeedCommentPager::adjustCommentsSort(comments, desc);
}

OLFeedCommentPager::Feed OLAnonyShareManger::commentFeed(const OLSharePtr&) const
{
    // Describes this feed to the comment pager: the role, the same role as text, the cache that
    // holds the comments and the parser for them. The post is not looked at, because the answer is
    // the same for each one.
    return {kRole, QString::number(kRole), cache(), [](const QJsonArray& a) { return cache()->parseCommentInArray(a); }, {}};
}

bool OLAnonyShareManger::asyncAddComment(const QString& objectId, const QString& toUserId, const QString& toName,
                                         const QString& toAlias, int category, const QString& toRows,
                                         const QString& content, bool alias, bool becontact,
                                         const OLAsyncCallback& callback, OLError* error)
{
    OLLog(OLLogLevelInfo, QStringLiteral("开始异步添加评论.objectId:%1,toUserId:%2,content:%3")
                              .arg(objectId, toUserId, QStringLiteral("<%1 chars>").arg(content.size())));
    // The service routes by the post's author: the cached post's author, as the family feed sends it.
    const QString author = commentedAuthor(kRole, objectId);
    OLFormFields fields = {{QStringLiteral("token"), token()}};
    if (!author.isEmpty())
        fields.append({QStringLiteral("objectAuthorId"), author});
    fields.append({QStringLiteral("objId"), objectId});
    // A reply to another comment needs both the user and the row. With toRows "3" both fields are
    // sent; when the leading number is 0 neither is, and the comment goes to the post itself.
    if (!toUserId.isEmpty() && OLFeedRecords::leadingNumber(toRows) != 0) {
        fields.append({QStringLiteral("toUser"), toUserId});
        fields.append({QStringLiteral("toRows"), QString::number(OLFeedRecords::leadingNumber(toRows))});
    }
    fields.append({QStringLiteral("type"), QString::number(category)});
    fields.append({QStringLiteral("content"), content});
    fields.append({QStringLiteral("balias"), boolText(alias)});
    fields.append({QStringLiteral("isContact"), boolText(becontact)});
    // The local comment is built from the arguments and the own account before sending, so that it
    // can be listed when the reply comes without reading the comment back from the service.
    auto comment = std::make_shared<OLComment>();
    const OLAccountPtr own = ownAccount();
    comment->setUserId(own ? own->userId() : QString());
    comment->setName(own ? own->name() : QString());
    comment->setToUserId(toUserId);
    comment->setToName(toName);
    comment->setToAlias(toAlias);
    comment->setToRows(toRows);
    comment->setContent(content);
    comment->setAliasName(alias && own ? own->alias() : QString(QLatin1String("")));
    comment->setBUseAliasName(alias);
    comment->setBContact(becontact);
    comment->setType(kRole);
    const quint64 generation = currentGeneration();
    // The text for this code belongs to this request alone: the alias change in the account
    // manager maps the same code to a different message.
    return OLPostFeedComment(this, fields, {{"ERROR_00298", QStringLiteral("楼主不让你参与评论")}}, comment, callback, [=, this] {
        if (isCurrent(generation)) {
            // The comment's own 1100 may have come before this reply: its id is then listed under the tid.
            takeListedCommentId(kRole, objectId, comment);
            // The notice may have listed a record of its own under this tid. Its id is taken only
            // while the comment still has none, so an id that the reply or the call above supplied
            // is never overwritten. The comparison keeps the comment from being matched with
            // itself.
            if (const OLCommentPtr listed = cache()->getShareCommentFreedomByObjectId(objectId, comment->tid());
                listed && listed != comment && comment->commentId().isEmpty())
                comment->setCommentId(listed->commentId());
            // The comment goes into both stores: the bag for the copies of the post in the
            // channels, and the cache for the comments listed by object id.
            bag()->addShareCommentByObjectId(kRole, objectId, comment);
            cache()->addShareCommentFreedomByObjectId(objectId, comment);
        }
    }, error);
}

bool OLAnonyShareManger::asyncDeleteComment(const QString& commentId, const OLAsyncCallback& callback, OLError* error)
{
    const OLFormFields fields = {{QStringLiteral("token"), token()}, {QStringLiteral("id"), commentId}};
    return postCommentDelete(kRole, fields, commentId, callback, error);
}

// ---- praise ----

bool OLAnonyShareManger::asyncPraiseShare(const QString& userId, const QString& objectId, int category,
                                          const OLAsyncCallback& callback, OLError* error)
{
    // Both ids are needed for the request, so an empty one is refused here, and the refusal is
    // logged like other failures.
    if (userId.isEmpty() || objectId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步赞动态失败，参数错误。"));
        return OLFailNow(error, OLShareError::Praise, kInvalidParameter);
    }
    const quint64 generation = currentGeneration();
    // Category 19 is sent as it is; any other value is sent as the anonymous role.
    return OLPostPraise(this, token(), accounts(), userId, objectId, category == 19 ? 19 : kRole, OLAsyncCallback([=, this](const OLAsyncResult& r) {
        if (r.successed() && isCurrent(generation)) {
            // Marks the praise as answered before the count goes up, so that a count read asked
            // for earlier is known to be older (see asyncGetShareInfo()). On a failure, or after a
            // reset(), only the caller is told and no count moves.
            praiseTaken(objectId);
            bag()->increaseSharePraise(kRole, r.result().value<OLPraisePtr>());
            callback.invokeInMainThread(r);
            m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
            return;
        }
        callback.invokeInMainThread(r);
    }), error);
}

bool OLAnonyShareManger::asyncCancelPraiseShare(const QString& objectId, int category, const OLAsyncCallback& callback,
                                                OLError* error)
{
    if (objectId.isEmpty()) {
        OLLog(OLLogLevelInfo, QStringLiteral("异步取消赞动态失败，参数错误。"));
        return OLFailNow(error, OLShareError::CancelPraise, kInvalidParameter);
    }
    const quint64 generation = currentGeneration();
    // Mirrors asyncPraiseShare(): category 19 passes and others become the anonymous role.
    return OLPostCancelPraise(this, token(), objectId, category == 19 ? 19 : kRole, OLAsyncCallback([=, this](const OLAsyncResult& r) {
        if (r.successed() && isCurrent(generation)) {
            praiseTaken(objectId);
            // The praise is taken back by object id alone, because the result of a cancelled
            // praise is not read here.
            bag()->decreaseSharePraiseByObjectId(kRole, objectId);
            callback.invokeInMainThread(r);
            m_eventShareCommonUpdate.invokeInMainThread(OLAsyncResult::success());
            return;
        }
        callback.invokeInMainThread(r);
    }), error);
}

// ---- notices ----

void OLAnonyShareManger::processNotificationAddShare(const OLSipNotification& notification)
{
    const auto read = noticeExtra(notification);
    if (!read)
        return;
    const QJsonObject& extra = *read;
    const qint64 userId = P::int64ValueInDictionary(extra, QStringLiteral("userId"));
    const QString own = ownUserId();
    // Somebody else's post, or one whose author cannot be told, only raises the event for new
    // posts; the lists stay as they are until they are fetched again.
    if (own.isEmpty() || userId == P::kAbsentInt64 || QString::number(userId) != own) {
        m_eventShareCommonNew.invokeInMainThread(OLAsyncResult::success());
        return;
    }
    // From here on the post is the user's own. The tid links the notice to the local record, and
    // without it or one of the two ids there is nothing to match, so the notice is dropped.
    const QString tid = P::stringValueInDictionary(extra, QStringLiteral("tid"));
    if (tid.isEmpty())
        return;
    const QString id = OLFeedRecords::idOrNull(extra, QStringLiteral("id"));
    const QString objectId = OLFeedRecords::idOrNull(extra, QStringLiteral("objectId"));
    if (id.isNull() || objectId.isNull())
        return;
    // The notice may come before or after the reply to the post itself, so the ids are handed over
    // together with the tid. The channels are saved afterwards to keep the result.
    ownShareNoticed(kRole, tid, id, objectId);
    saveChannels(kRole);
}

void OLAnonyShareManger::processNotificationAddComment(const OLSipNotification& notification)
{
    const auto read = noticeExtra(notification);
    if (!read)
        return;
    const QJsonObject& extra = *read;
    // Comments that belong to other feeds are left alone.
    if (P::intValueInDictionary(extra, QStringLiteral("type")) != kRole)
        return;
    // One notice yields two records: `rt` for the list of new comments and `comment` for the
    // comments of the post. The object id finds the post and the tid finds the comment, so neither
    // can be missing.
    const auto [rt, comment] = readCommentNotice(extra, true);
    if (rt->shareObjectId.isNull() || rt->commentTid.isNull())
        return;
    // The alias the commenter wrote under and whether they may be contacted.
    rt->commentUserAliasName = P::stringValueInDictionary(extra, QStringLiteral("bAliasName"));
    rt->commentUserUseAliasName = P::boolValueInDictionary(extra, QStringLiteral("bAlias"));
    rt->commentBeContact = P::boolValueInDictionary(extra, QStringLiteral("isContact"));
    comment->setAliasName(rt->commentUserAliasName);
    comment->setBUseAliasName(rt->commentUserUseAliasName);
    comment->setBContact(rt->commentBeContact);
    comment->setType(kRole);
    // Linked to the cached post; an uncached one is only described by the new-comment entry.
    if (const OLSharePtr post = bag()->getShareByObjectId(kRole, rt->shareObjectId))
        comment->setShare(post);

    // A comment already listed under this tid, such as the user's own whose reply came first, only
    // gets its id. Adding the new record as well would show the same comment twice.
    if (const OLCommentPtr listed = cache()->getShareCommentFreedomByObjectId(rt->shareObjectId, rt->commentTid))
        listed->setCommentId(rt->commentId);
    else
        cache()->addShareCommentFreedomByObjectId(rt->shareObjectId, comment);
    bag()->updateRealTimeCommentTid(kRole, rt->commentTid, comment);
    saveChannels(kRole);
    const QString own = ownUserId();
    m_eventShareUserUpdate.invokeInMainThread(OLAsyncResult::success(own));
    // The service also reports the user's own comments. Those update the lists above but are not
    // entered or announced as new ones.
    if (rt->commentUserId != own) {
        addRealTimeComment(rt, comment);
        m_eventRealTimeCommentUpdate.invokeInMainThread(OLAsyncResult::success(QVariant::fromValue(comment)));
    }
}

// ---- lifecycle ----

void OLAnonyShareManger::applicationWillEnterBackground() { m_lastBackgroundSeconds = OLFeedClock::nowMs() / 1000; }

void OLAnonyShareManger::applicationWillEnterForeground()
{
    // Whole seconds since the application went to the background, taken from the same clock as the
    // mark set there.
    const qint64 away = OLFeedClock::nowMs() / 1000 - m_lastBackgroundSeconds;
    // Strictly more than the limit is needed, so an absence of exactly that length does nothing. A
    // longer one refreshes 20 posts of channel 0 only.
    if (away > kForegroundRefreshSeconds)
        asyncGetShareListChannelRefresh(20, OLChannelPara::initWithAnony(0, -1), OLAsyncCallback());
}
