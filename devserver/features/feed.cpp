// The family feed: posts of a user reach the user and their confirmed relatives, nobody else.
// Posts (namespace "feed_post", one JSON record per share id) carry {id, objectId, userId, category 2, type,
// tid, info {content, picUrl[], videoUrl, linkUrl}, createAt, ratio, length, fsize, refId, refCategory};
// comments ("feed_comments", per object id) and praise ("feed_praise", per object id: the praising user ids).
//   sharelist      own and relatives' posts newest first ("uid": one author), paged by "lastId"/"lastCategory",
//                  "countNumber"; remembers the newest post the caller has seen
//   sharecounts    "objIds"/"categories" pairs -> {comments, mypraise, stats: {category: {objectId: n}},
//                  visits: {50 + category: {objectId: n}}}
//   commentlist    "objIds"/"types" pairs, "firstNumber", "countNumber" -> {usercomments: [{objectId, commentList}]}
//   coutUserPraise "obj_id" (repeated), "type" -> {result: [{objId, total, praised, pusers}]}
//   sharedetail    "id" -> {share}
//   shareLatest    {id}: the newest relative's post since the caller's last list, else 0
//   shareTextAdd   text, link and forward posts -> {tid, createAt}
//   shareRemove    own posts only; their comments and praise go with them
//   commentadd     "objId", "toUser", "type", "content" -> {id, tid, createAt}; more than 5 in 10 s gives
//                  ERROR_00304, a word of the refused list ERROR_00005
//   commentdel     own comments only
//   userPraise / cancelPraise  "obj_id", "type" (2 a post; 1 a person, kept apart; cancel of 4 or 20 takes a contest vote back)
//   the comment endpoints with "types"/"type" 6 are the message boards' (board.cpp); the comment, praise and
//   counts endpoints with category 7 (57, 19) and "shareTextAdd" with "type" 600 the anonymous feed's
//   (anony_feed.cpp), those with category 4, 8 or 20 the contests' (contests.cpp)
//   UploadPicture (with "babySeason") and UploadVideo ("type" 2) post pictures and videos (pictures with "both" 1
//   are posted to the anonymous feed as well; a hot-mom photo, "type" 8, is an entry of that contest, shown at once,
//   and one with "show" 1 a baby-show entry under review; neither is a family post, contests.cpp); the files are
//   served at /feedmedia/<name> with an ETag, byte ranges and If-Range.
// Notices from the service sender: 900 {userId, tid, id, objectId} to the author and their relatives; 1100
// (the comment and "objInfo") to the post's author (by this server's record), the addressee and the commenter.
// Test hooks:
//   POST /test/feed/cut {"bytes": N}: the next /feedmedia download stops after N bytes
//   POST /test/feed/refuse {"endpoint", "code"}: the next call of that endpoint answers that error code
//   POST /test/feed/hold {"endpoint" [, "release"]}: the next answer of "sharecounts", "coutUserPraise" or
//                        "UploadPicture" (after its files are stored, before its post or entry) waits for the release
//   POST /test/feed/replace {"url" [, "content"]}: the file behind a /feedmedia address changes (a new ETag):
//                           "changed" appended, or the whole file becomes content
//   GET  /test/feed/downloads?name=N {"count"}: GET requests served for a /feedmedia name
//   POST /test/feed/created {"tid", "createAt"}: the family post of that tid was written at that time (ms)
#include "account_store.h"
#include "chat.h"
#include "feed_store.h"
#include "public_feeds.h"

#include "Media.h"
#include "Picture.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

constexpr const char* kByUserNs = "feed_by_user";
constexpr const char* kSeenNs = "feed_seen";
constexpr long long kObjectOffset = 700000000LL; // object ids differ from share ids
constexpr int kCommentBurst = 5;
constexpr long long kCommentWindowMs = 10000;
const char* const kRefusedWords[] = {"违禁词", "forbiddenword"};

std::mutex& feedLock()
{
    static std::mutex m;
    return m;
}

struct Hooks {
    long long cutBytes = -1;
    std::map<std::string, std::string> refuse; // endpoint -> code
    std::map<std::string, int> downloads;      // media name -> GETs served
    std::map<std::string, int> versions;       // media name -> content version
    std::map<std::string, std::deque<long long>> commentTimes;
    std::set<std::string> hold;    // endpoints whose next answer is held
    std::set<std::string> holding; // endpoints with an answer read and held now
};

std::condition_variable& holdChanged()
{
    static std::condition_variable c;
    return c;
}

Hooks& hooks()
{
    static Hooks h;
    return h;
}

// Answers the refusal a test asked for; true when one was answered.
bool refusedByTest(Server& s, const std::string& endpoint, Response& res)
{
    if (!s.testMode())
        return false;
    std::lock_guard lock(feedLock());
    auto it = hooks().refuse.find(endpoint);
    if (it == hooks().refuse.end())
        return false;
    const std::string code = it->second;
    hooks().refuse.erase(it);
    devserver::replyError(res, code, "refused");
    return true;
}

// Holds an answer already read for a test that asked for it (/test/feed/hold) until the test lets it go, ten
// seconds at most: the client then gets what the service read before anything the test does meanwhile.
void holdForTest(Server& s, const std::string& endpoint)
{
    if (!s.testMode())
        return;
    std::unique_lock lock(feedLock());
    if (!hooks().hold.erase(endpoint))
        return;
    hooks().holding.insert(endpoint);
    holdChanged().notify_all();
    holdChanged().wait_for(lock, std::chrono::seconds(10), [&] { return !hooks().holding.count(endpoint); });
    hooks().holding.erase(endpoint);
}

std::vector<std::string> formValues(const Request& req, const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : devserver::formFields(req))
        if (key == name)
            out.push_back(value);
    return out;
}

// The authors whose posts a user reaches: the user and their confirmed relatives.
std::set<std::string> circleOf(Server& s, const std::string& user)
{
    std::set<std::string> out{user};
    for (const auto& r : devserver::relatives::confirmedOf(s, user))
        out.insert(r);
    return out;
}

std::optional<json> postByObject(Server& s, long long objectId)
{
    return devserver::kFamilyFeedStore.post(s, objectId - kObjectOffset);
}

bool reaches(Server& s, const std::string& user, const json& post)
{
    return circleOf(s, user).count(post.value("userId", "")) > 0;
}

// A post as the list and detail endpoints give it, with its author's public fields.
json shareView(Server& s, const json& post)
{
    const json author = acct::find(s, post.value("userId", "")).value_or(json::object());
    json v{{"id", post.value("id", 0LL)},
           {"objectId", post.value("objectId", 0LL)},
           {"userId", devserver::numberOf(post.value("userId", ""))},
           {"tid", post.value("tid", "")},
           {"realName", author.value("realName", "")},
           {"gender", author.value("gender", -1)},
           {"picUrl", author.value("picUrl", "")},
           {"sign", author.value("sign", "")},
           {"category", 2},
           {"type", post.value("type", 1)},
           {"info", post.value("info", json::object())},
           {"createAt", post.value("createAt", 0LL)}};
    for (const char* key : {"ratio", "length", "fsize", "refId", "refCategory"})
        if (post.contains(key))
            v[key] = post[key];
    return v;
}

void notifyAll(Server& s, const std::set<std::string>& users, int type, const std::string& sender, const json& extra)
{
    for (const auto& u : users)
        devserver::notices::send(s, u, type, sender, extra);
}

// Keeps a new post of `me` and tells the author and their relatives (900).
json addPost(Server& s, const std::string& me, json post)
{
    post["tid"] = acct::randomToken();
    post["createAt"] = acct::nowMs();
    post = devserver::feed::seedPost(s, me, std::move(post), std::string());
    const std::set<std::string> audience = circleOf(s, me);
    notifyAll(s, audience, 900, me,
              json{{"userId", devserver::numberOf(me)}, {"tid", post["tid"]}, {"id", post["id"]}, {"objectId", post["objectId"]}});
    return post;
}

} // namespace

devserver::json devserver::feed::postView(Server& s, const json& post) { return shareView(s, post); }

devserver::json devserver::feed::commentNotice(const json& post, const json& comment)
{
    json extra = comment;
    extra["type"] = 2;
    json objInfo{{"id", post.value("id", 0LL)}, {"objectId", post.value("objectId", 0LL)}, {"type", 2},
                 {"content", post.value("info", json::object()).value("content", "")},
                 {"createAt", post.value("createAt", 0LL)}};
    const json pics = post.value("info", json::object()).value("picUrl", json::array());
    if (pics.is_array() && !pics.empty())
        objInfo["picUrl"] = pics[0];
    extra["objInfo"] = objInfo;
    return extra;
}

devserver::json devserver::feed::seedPost(Server& s, const std::string& author, json post, const std::string& seenBy)
{
    std::lock_guard lock(feedLock());
    const long long id = s.store().nextId(devserver::kFamilyFeedStore.seqNs);
    post["id"] = id;
    post["objectId"] = id + kObjectOffset;
    post["userId"] = author;
    post["category"] = 2;
    if (!post.contains("tid"))
        post["tid"] = acct::randomToken();
    if (!post.contains("createAt"))
        post["createAt"] = acct::nowMs();
    s.store().put(devserver::kFamilyFeedStore.postNs, std::to_string(id), post.dump());
    json mine = s.store().loadJson(kByUserNs, author, json::array());
    mine.push_back(id);
    s.store().put(kByUserNs, author, mine.dump());
    if (!seenBy.empty()) {
        const long long seen = devserver::numberOf(s.store().get(kSeenNs, seenBy).value_or(""));
        s.store().put(kSeenNs, seenBy, std::to_string(std::max(seen, id)));
    }
    return post;
}

devserver::json devserver::feed::seedComment(Server& s, long long objectId, json comment)
{
    std::lock_guard lock(feedLock());
    if (!comment.contains("tid"))
        comment["tid"] = acct::randomToken();
    devserver::kFamilyFeedStore.appendComment(s, objectId, comment);
    return comment;
}

void devserver::feed::seedPraise(Server& s, long long objectId, const std::vector<std::string>& users)
{
    std::lock_guard lock(feedLock());
    json all = devserver::kFamilyFeedStore.praise(s, objectId);
    for (const std::string& u : users)
        if (std::find(all.begin(), all.end(), json(u)) == all.end())
            all.push_back(u);
    s.store().put(devserver::kFamilyFeedStore.praiseNs, std::to_string(objectId), all.dump());
}

std::string devserver::feed::storeMedia(Server& s, const std::string& content, const std::string& extension)
{
    const std::string name = acct::randomToken() + extension;
    std::error_code ec;
    std::filesystem::create_directories(s.dataDir() + "/feedmedia", ec);
    std::ofstream(s.dataDir() + "/feedmedia/" + name, std::ios::binary) << content;
    return "http://" + s.hostPort() + "/feedmedia/" + name;
}

bool devserver::feed::answerTestRefusal(Server& s, const std::string& endpoint, Response& res)
{
    return refusedByTest(s, endpoint, res);
}

std::optional<devserver::PictureType> devserver::feed::checkVideoUpload(const httplib::MultipartFormData& video,
                                                                        const httplib::MultipartFormData& image,
                                                                        Response& res)
{
    if (video.content.empty() || image.content.empty()) {
        devserver::replyError(res, "ERROR_00014", "参数无效");
        return std::nullopt;
    }
    if (!devserver::isMovie(video.content)) {
        devserver::replyRefused(res, 415, "ERROR_00014", "the video is not an MP4 or QuickTime movie");
        return std::nullopt;
    }
    const auto type = devserver::pictureTypeOf(image.content);
    if (!type)
        devserver::replyRefused(res, 415, "ERROR_00014", "the video's first frame is not a picture");
    return type;
}

namespace {

using devserver::feed::storeMedia;

json pusherOf(Server& s, const std::string& user)
{
    const json p = acct::find(s, user).value_or(json::object());
    return json{{"userId", devserver::numberOf(user)}, {"realName", p.value("realName", "")}, {"aliasName", p.value("aliasName", "")},
                {"picUrl", p.value("picUrl", "")}};
}

// A request of the anonymous feed on a shared endpoint: "type", or the first "types"/"categories", is 7
// (57 its visits, 19 an announcement's praise).
bool isAnonyRequest(const Request& req)
{
    for (const auto& [key, value] : devserver::formFields(req))
        if (key == "type" || key == "types" || key == "categories")
            return value == "7" || value == "57" || value == "19";
    return false;
}

void sharelist(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "sharelist", res))
        return;
    const std::string user = me->value("userId", "");
    std::set<std::string> authors = circleOf(s, user);
    const std::string uid = devserver::formValue(req, "uid");
    if (!uid.empty()) {
        if (!authors.count(uid))
            return devserver::replyError(res, "ERROR_00403", "不是亲人");
        authors = {uid};
    }
    const long long last = devserver::numberOf(devserver::formValue(req, "lastId"));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    if (count <= 0 || count > 200)
        count = 20;
    std::vector<long long> ids;
    for (const auto& a : authors)
        for (const auto& id : s.store().loadJson(kByUserNs, a, json::array()))
            if (id.is_number_integer() && (last <= 0 || id.get<long long>() < last))
                ids.push_back(id.get<long long>());
    std::sort(ids.rbegin(), ids.rend());
    json list = json::array();
    long long newest = 0;
    for (long long id : ids) {
        if ((long long)list.size() >= count)
            break;
        if (auto p = devserver::kFamilyFeedStore.post(s, id)) {
            list.push_back(shareView(s, *p));
            newest = std::max(newest, id);
        }
    }
    if (last <= 0 && uid.empty()) {
        const long long seen = devserver::numberOf(s.store().get(kSeenNs, user).value_or(""));
        s.store().put(kSeenNs, user, std::to_string(std::max(seen, ids.empty() ? 0 : ids.front())));
    }
    devserver::replyJson(res, json{{"usershare", list}});
}

// The object ids of "objIds" that the caller reaches.
std::vector<long long> reachableObjects(Server& s, const std::string& user, const Request& req)
{
    std::vector<long long> out;
    for (const auto& o : formValues(req, "objIds"))
        if (auto p = postByObject(s, devserver::numberOf(o)); p && reaches(s, user, *p))
            out.push_back(devserver::numberOf(o));
    return out;
}

void sharecounts(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "sharecounts", res))
        return;
    const std::string user = me->value("userId", "");
    if (devserver::contests::isContestRequest(req))
        return devserver::replyJson(res, devserver::contests::counts(s, req));
    if (isAnonyRequest(req)) {
        std::vector<long long> ids;
        for (const auto& o : formValues(req, "objIds"))
            ids.push_back(devserver::numberOf(o));
        return devserver::replyJson(res, devserver::anony::counts(s, user, ids));
    }
    json comments = json::object(), mine = json::object(), stats = json::object(), visits = json::object();
    for (long long o : reachableObjects(s, user, req)) {
        const std::string key = std::to_string(o);
        const json praise = devserver::kFamilyFeedStore.praise(s, o);
        comments["2"][key] = devserver::kFamilyFeedStore.comments(s, o).size();
        stats["2"][key] = praise.size();
        mine["2"][key] = std::find(praise.begin(), praise.end(), json(user)) != praise.end() ? 1 : 0;
        visits["52"][key] = 1;
    }
    holdForTest(s, "sharecounts");
    devserver::replyJson(res, json{{"comments", comments}, {"mypraise", mine}, {"stats", stats}, {"visits", visits}});
}

void commentlist(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "commentlist", res))
        return;
    if (devserver::board::isBoardRequest(req))
        return devserver::board::commentlist(s, req, res);
    if (devserver::contests::isContestRequest(req))
        return devserver::replyJson(res, devserver::contests::commentGroups(s, req));
    if (isAnonyRequest(req)) {
        const long long from = devserver::numberOf(devserver::formValue(req, "firstNumber"));
        long long n = devserver::numberOf(devserver::formValue(req, "countNumber"));
        json groups = json::array();
        for (const auto& o : formValues(req, "objIds"))
            if (devserver::anony::post(s, devserver::numberOf(o)))
                groups.push_back(json{{"objectId", devserver::numberOf(o)},
                                      {"commentList", devserver::anony::commentPage(s, devserver::numberOf(o), from, n <= 0 ? 1000 : n,
                                                                                    devserver::formValue(req, "forward") == "1")}});
        return devserver::replyJson(res, json{{"usercomments", groups}});
    }
    const long long first = devserver::numberOf(devserver::formValue(req, "firstNumber"));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    if (count <= 0)
        count = 1000;
    json out = json::array();
    for (long long o : reachableObjects(s, me->value("userId", ""), req)) {
        const json all = devserver::kFamilyFeedStore.comments(s, o);
        json page = json::array();
        for (long long i = first; i < (long long)all.size() && i < first + count; ++i)
            page.push_back(all[i]);
        out.push_back(json{{"objectId", o}, {"commentList", page}});
    }
    devserver::replyJson(res, json{{"usercomments", out}});
}

json praiseView(Server& s, const std::string& user, long long objectId)
{
    const json praise = devserver::kFamilyFeedStore.praise(s, objectId);
    json pushers = json::array();
    for (const auto& u : praise)
        pushers.push_back(pusherOf(s, u.get<std::string>()));
    const bool praised = std::find(praise.begin(), praise.end(), json(user)) != praise.end();
    return json{{"objId", objectId}, {"total", praise.size()}, {"praised", praised ? 1 : 0}, {"pusers", pushers}};
}

void coutUserPraise(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "coutUserPraise", res))
        return;
    const std::string user = me->value("userId", "");
    json out = json::array();
    if (isAnonyRequest(req)) {
        for (const auto& o : formValues(req, "obj_id"))
            if (devserver::anony::post(s, devserver::numberOf(o)))
                out.push_back(devserver::anony::praiseView(s, user, devserver::numberOf(o)));
        return devserver::replyJson(res, json{{"result", out}});
    }
    for (const auto& o : formValues(req, "obj_id"))
        if (auto p = postByObject(s, devserver::numberOf(o)); p && reaches(s, user, *p))
            out.push_back(praiseView(s, user, devserver::numberOf(o)));
    holdForTest(s, "coutUserPraise");
    devserver::replyJson(res, json{{"result", out}});
}

void sharedetail(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "sharedetail", res))
        return;
    auto p = devserver::kFamilyFeedStore.post(s, devserver::numberOf(devserver::formValue(req, "id")));
    if (!p || !reaches(s, me->value("userId", ""), *p))
        return devserver::replyError(res, "ERROR_00301", "动态不存在");
    devserver::replyJson(res, json{{"share", shareView(s, *p)}});
}

void shareLatest(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "shareLatest", res))
        return;
    const std::string user = me->value("userId", "");
    const long long seen = devserver::numberOf(s.store().get(kSeenNs, user).value_or(""));
    long long newest = 0;
    for (const auto& a : circleOf(s, user))
        if (a != user)
            for (const auto& id : s.store().loadJson(kByUserNs, a, json::array()))
                if (id.is_number_integer() && id.get<long long>() > seen)
                    newest = std::max(newest, id.get<long long>());
    devserver::replyJson(res, json{{"id", newest}});
}

void shareTextAdd(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "shareTextAdd", res))
        return;
    if (devserver::anony::isAnonyPost(req))
        return devserver::anony::addLink(s, req, res);
    const int type = int(devserver::numberOf(devserver::formValue(req, "type")));
    if (type != 1 && type != 2 && type != 3 && type != 4)
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    json info{{"content", devserver::formValue(req, "content")}};
    if (const std::string pic = devserver::formValue(req, "picUrl"); !pic.empty())
        info["picUrl"] = json::array({pic});
    for (const char* key : {"linkUrl", "videoUrl"})
        if (const std::string v = devserver::formValue(req, key); !v.empty())
            info[key] = v;
    json post{{"type", type}, {"info", info}};
    for (const char* key : {"ratio", "refId"})
        if (const std::string v = devserver::formValue(req, key); !v.empty())
            post[key] = v;
    for (const char* key : {"vlength", "fsize", "refCategory"})
        if (const std::string v = devserver::formValue(req, key); !v.empty())
            post[std::string(key) == "vlength" ? "length" : key] = devserver::numberOf(v);
    const json kept = addPost(s, me->value("userId", ""), post);
    devserver::replyJson(res, json{{"tid", kept["tid"]}, {"createAt", kept["createAt"]}});
}

void shareRemove(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "shareRemove", res))
        return;
    const std::string user = me->value("userId", "");
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    std::lock_guard lock(feedLock());
    auto p = devserver::kFamilyFeedStore.post(s, id);
    if (!p || p->value("userId", "") != user)
        return devserver::replyError(res, "ERROR_00302", "只能删除自己的动态");
    json mine = s.store().loadJson(kByUserNs, user, json::array());
    mine.erase(std::remove(mine.begin(), mine.end(), json(id)), mine.end());
    s.store().transaction([&] {
        s.store().put(kByUserNs, user, mine.dump());
        s.store().put(devserver::kFamilyFeedStore.postNs, std::to_string(id), "");
        s.store().put(devserver::kFamilyFeedStore.commentNs, std::to_string(id + kObjectOffset), "");
        s.store().put(devserver::kFamilyFeedStore.praiseNs, std::to_string(id + kObjectOffset), "");
    });
    devserver::replyJson(res, json::object());
}

void commentadd(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "commentadd", res))
        return;
    if (devserver::board::isBoardRequest(req))
        return devserver::board::commentadd(s, req, res);
    if (isAnonyRequest(req))
        return devserver::anony::addComment(s, me->value("userId", ""), req, res);
    if (devserver::contests::isContestRequest(req))
        return devserver::contests::addComment(s, me->value("userId", ""), req, res);
    const std::string user = me->value("userId", "");
    const long long objectId = devserver::numberOf(devserver::formValue(req, "objId"));
    auto post = postByObject(s, objectId);
    if (!post || !reaches(s, user, *post))
        return devserver::replyError(res, "ERROR_00301", "动态不存在");
    const std::string content = devserver::formValue(req, "content");
    if (content.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    for (const char* word : kRefusedWords)
        if (content.find(word) != std::string::npos)
            return devserver::replyError(res, "ERROR_00005", "包含敏感词汇");
    const long long now = acct::nowMs();
    {
        std::lock_guard lock(feedLock());
        auto& times = hooks().commentTimes[user];
        while (!times.empty() && now - times.front() >= kCommentWindowMs)
            times.pop_front();
        if ((int)times.size() >= kCommentBurst)
            return devserver::replyError(res, "ERROR_00304", "评论太快");
        times.push_back(now);
    }
    const std::string toUser = devserver::formValue(req, "toUser");
    const json author = acct::find(s, user).value_or(json::object());
    json comment{{"id", 0}, {"tid", acct::randomToken()}, {"userId", devserver::numberOf(user)},
                 {"realName", author.value("realName", "")}, {"aliasName", author.value("aliasName", "")},
                 {"picUrl", author.value("picUrl", "")}, {"content", content}, {"createAt", now}};
    std::optional<json> addressee;
    if (!devserver::nameAddressee(s, toUser, "aliasName", comment, addressee, res))
        return;
    {
        std::lock_guard lock(feedLock());
        devserver::kFamilyFeedStore.appendComment(s, objectId, comment);
    }
    const json extra = devserver::feed::commentNotice(*post, comment);
    // Routed by this server's record of the post, whatever author the client named.
    std::set<std::string> audience{post->value("userId", ""), user};
    if (addressee)
        audience.insert(toUser);
    notifyAll(s, audience, 1100, user, extra);
    devserver::replyJson(res, json{{"id", comment["id"]}, {"tid", comment["tid"]}, {"createAt", now}});
}

void commentdel(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "commentdel", res))
        return;
    const std::string user = me->value("userId", "");
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    std::lock_guard lock(feedLock());
    for (const auto& a : circleOf(s, user))
        for (const auto& pid : s.store().loadJson(kByUserNs, a, json::array())) {
            const long long objectId = pid.get<long long>() + kObjectOffset;
            json all = devserver::kFamilyFeedStore.comments(s, objectId);
            for (auto it = all.begin(); it != all.end(); ++it)
                if ((*it).value("id", 0LL) == id) {
                    if (std::to_string((*it).value("userId", 0LL)) != user)
                        return devserver::replyError(res, "ERROR_00303", "只能删除自己的评论");
                    all.erase(it);
                    s.store().put(devserver::kFamilyFeedStore.commentNs, std::to_string(objectId), all.dump());
                    return devserver::replyJson(res, json::object());
                }
        }
    if (!devserver::board::commentdel(s, user, id, res) && !devserver::anony::deleteComment(s, user, id, res)
        && !devserver::contests::deleteComment(s, user, id, res))
        devserver::replyError(res, "ERROR_00301", "评论不存在");
}

void praise(Server& s, const Request& req, Response& res, bool add)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, add ? "userPraise" : "cancelPraise", res))
        return;
    const std::string user = me->value("userId", "");
    const long long objectId = devserver::numberOf(devserver::formValue(req, "obj_id"));
    const std::string type = devserver::formValue(req, "type");
    if (!add && (type == "4" || type == "20"))
        return devserver::contests::cancelVote(s, user, objectId, res);
    if (isAnonyRequest(req)) {
        if (!devserver::anony::praise(s, user, objectId, add, res))
            devserver::replyError(res, "ERROR_00301", "动态不存在");
        return;
    }
    // Praise of a person (type 1) is kept apart from the posts' (type 2).
    const std::string key = type == "1" ? "u" + std::to_string(objectId) : std::to_string(objectId);
    if (type != "1") {
        auto post = postByObject(s, objectId);
        if (!post || !reaches(s, user, *post))
            return devserver::replyError(res, "ERROR_00301", "动态不存在");
    } else if (!acct::find(s, std::to_string(objectId))) {
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    }
    std::lock_guard lock(feedLock());
    json all = s.store().loadJson(devserver::kFamilyFeedStore.praiseNs, key, json::array());
    const auto at = std::find(all.begin(), all.end(), json(user));
    if (add && at == all.end())
        all.push_back(user);
    else if (!add && at != all.end())
        all.erase(at);
    s.store().put(devserver::kFamilyFeedStore.praiseNs, key, all.dump());
    devserver::replyJson(res, add ? json{{"objId", objectId}, {"total", all.size()}} : json::object());
}

void serveMedia(Server& s, const Request& req, Response& res)
{
    const std::string name = req.matches[1].str();
    std::ifstream in(s.dataDir() + "/feedmedia/" + name, std::ios::binary);
    if (!in) {
        res.status = 404;
        return;
    }
    std::stringstream content;
    content << in.rdbuf();
    long long cut = -1;
    std::string etag;
    {
        std::lock_guard lock(feedLock());
        ++hooks().downloads[name];
        etag = "\"" + name + "-" + std::to_string(hooks().versions[name]) + "\"";
        std::swap(cut, hooks().cutBytes);
    }
    res.set_header("ETag", etag);
    // A resume whose validator is not the file's current one gets the whole new file.
    const std::string ifRange = req.get_header_value("If-Range");
    if (!ifRange.empty() && ifRange != etag) {
        const_cast<Request&>(req).ranges.clear();
        res.status = 200;
    }
    const std::string type = name.ends_with(".mp4") ? "video/mp4" : name.ends_with(".png") ? "image/png" : "image/jpeg";
    auto body = std::make_shared<std::string>(content.str());
    if (cut < 0)
        return res.set_content(*body, type);
    auto sent = std::make_shared<long long>(0);
    res.set_content_provider(body->size(), type, [body, sent, cut](size_t offset, size_t length, httplib::DataSink& sink) {
        if (*sent >= cut)
            return false; // the connection drops mid-file
        const size_t n = std::min<size_t>(length, size_t(cut - *sent));
        sink.write(body->data() + offset, n);
        *sent += (long long)n;
        return true;
    });
}

} // namespace

bool devserver::feed::isSharePictureUpload(const Request& req)
{
    return req.has_file("image") && !devserver::formValue(req, "babySeason").empty();
}

void devserver::feed::uploadSharePicture(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "UploadPicture", res))
        return;
    std::vector<std::string> urls;
    for (int k = 1;; ++k) {
        const std::string field = k == 1 ? "image" : "image" + std::to_string(k);
        if (!req.has_file(field))
            break;
        const std::string bytes = req.get_file_value(field).content;
        const auto type = devserver::pictureTypeOf(bytes);
        if (!type)
            return devserver::replyRefused(res, 415, "ERROR_00014", "not a picture");
        urls.push_back(storeMedia(s, bytes, std::string(".") + devserver::extensionOf(*type)));
    }
    if (urls.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    holdForTest(s, "UploadPicture");
    // A hot-mom photo ("type" 8) is an entry of that contest, shown at once; a picture with "show" 1 enters the baby
    // show as an entry under review. Neither makes a family post.
    const std::string kind = devserver::formValue(req, "type");
    if (kind == "8" || devserver::formValue(req, "show") == "1") {
        const json entry = kind == "8" ? devserver::contests::addEntry(s, me->value("userId", ""), 20, devserver::formValue(req, "content"), urls)
                                       : devserver::contests::addUploadedEntry(s, me->value("userId", ""), req, urls);
        return devserver::replyJson(res, json{{"accountId", me->value("userId", "")}, {"tid", entry["tid"]},
                                              {"createAt", std::to_string(entry["createAt"].get<long long>())}, {"picUrlArray", urls}});
    }
    json post{{"type", 2},
              {"info", json{{"content", devserver::formValue(req, "content")}, {"picUrl", urls}}},
              {"ratio", devserver::formValue(req, "ratio")}};
    const json kept = addPost(s, me->value("userId", ""), post);
    // "both" 1: the same pictures and words go to the anonymous feed as well.
    if (devserver::formValue(req, "both") == "1")
        devserver::anony::addPicturePost(s, me->value("userId", ""), req, urls);
    devserver::replyJson(res, json{{"accountId", me->value("userId", "")}, {"tid", kept["tid"]},
                                   {"createAt", std::to_string(kept["createAt"].get<long long>())}, {"picUrlArray", urls}});
}

void devserver::feed::uploadShareVideo(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || refusedByTest(s, "UploadVideo", res))
        return;
    const auto video = req.has_file("video") ? req.get_file_value("video") : httplib::MultipartFormData{};
    const auto image = req.has_file("image") ? req.get_file_value("image") : httplib::MultipartFormData{};
    const auto picType = devserver::feed::checkVideoUpload(video, image, res);
    if (!picType)
        return;
    const std::string url = storeMedia(s, video.content, ".mp4");
    const std::string pic = storeMedia(s, image.content, std::string(".") + devserver::extensionOf(*picType));
    // The client sends width first; posts carry height first.
    const std::string ratio = devserver::formValue(req, "ratio");
    const auto cut = ratio.find('_');
    json post{{"type", 3},
              {"info", json{{"content", devserver::formValue(req, "message")}, {"picUrl", json::array({pic})}, {"videoUrl", url}}},
              {"length", devserver::numberOf(devserver::formValue(req, "vlength"))},
              {"fsize", (long long)video.content.size()}};
    if (cut != std::string::npos)
        post["ratio"] = ratio.substr(cut + 1) + "_" + ratio.substr(0, cut);
    const json kept = addPost(s, me->value("userId", ""), post);
    devserver::replyJson(res, json{{"accountId", me->value("userId", "")}, {"uid", kept["tid"]},
                                   {"createAt", std::to_string(kept["createAt"].get<long long>())}, {"pic", pic},
                                   {"videoUrl", url}});
}

namespace {

void testFeedCut(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    std::lock_guard lock(feedLock());
    hooks().cutBytes = body.is_object() ? body.value("bytes", -1LL) : -1;
    devserver::replyJson(res, json::object());
}

void testFeedRefuse(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object())
        return devserver::replyError(res, "ERROR_00014", "bad hook");
    std::lock_guard lock(feedLock());
    hooks().refuse[body.value("endpoint", "")] = body.value("code", "ERROR_00500");
    devserver::replyJson(res, json::object());
}

// {"tid": T, "createAt": MS}: the family post of that tid was written at MS (a test's days in the past).
void testFeedCreated(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("tid", json()).is_string() || !body.value("createAt", json()).is_number_integer())
        return devserver::replyError(res, "ERROR_00014", "expects {\"tid\", \"createAt\"}");
    const std::string tid = body["tid"].get<std::string>();
    std::lock_guard lock(feedLock());
    for (const auto& [key, value] : s.store().since(devserver::kFamilyFeedStore.postNs, 0)) {
        json post = json::parse(value, nullptr, false);
        if (!post.is_object() || post.value("tid", "") != tid)
            continue;
        post["createAt"] = body["createAt"];
        s.store().put(devserver::kFamilyFeedStore.postNs, key, post.dump());
        return devserver::replyJson(res, json{{"id", post.value("id", 0LL)}});
    }
    devserver::replyError(res, "ERROR_00901", "no post of that tid");
}

// {"endpoint": E}: the next answer of E is read and held; {"endpoint": E, "release": true} lets it go. Answers
// {"holding": [...]}, the endpoints with an answer held now.
void testFeedHold(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object())
        return devserver::replyError(res, "ERROR_00014", "bad hook");
    std::lock_guard lock(feedLock());
    const std::string endpoint = body.value("endpoint", "");
    if (body.value("release", false))
        hooks().holding.erase(endpoint);
    else if (!endpoint.empty())
        hooks().hold.insert(endpoint);
    holdChanged().notify_all();
    devserver::replyJson(res, json{{"holding", hooks().holding}});
}

void testFeedReplace(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string url = body.is_object() ? body.value("url", "") : "";
    const std::string name = url.substr(url.rfind('/') + 1);
    const std::string path = server.dataDir() + "/feedmedia/" + name;
    if (name.empty() || !std::filesystem::exists(path))
        return devserver::replyError(res, "ERROR_00014", "no such file");
    if (body.contains("content") && body["content"].is_string())
        std::ofstream(path, std::ios::binary | std::ios::trunc) << body["content"].get<std::string>();
    else
        std::ofstream(path, std::ios::binary | std::ios::app) << "changed";
    std::lock_guard lock(feedLock());
    ++hooks().versions[name];
    devserver::replyJson(res, json::object());
}

void testFeedDownloads(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(feedLock());
    devserver::replyJson(res, json{{"count", hooks().downloads[req.get_param_value("name")]}});
}

void userPraise(Server& s, const Request& req, Response& res) { praise(s, req, res, true); }
void cancelPraise(Server& s, const Request& req, Response& res) { praise(s, req, res, false); }

} // namespace

OL_DEVSERVER_FEATURE(feed)
{
    server.endpoint("sharelist", sharelist);
    server.endpoint("sharecounts", sharecounts);
    server.endpoint("commentlist", commentlist);
    server.endpoint("coutUserPraise", coutUserPraise);
    server.endpoint("sharedetail", sharedetail);
    server.endpoint("shareLatest", shareLatest);
    server.endpoint("shareTextAdd", shareTextAdd);
    server.endpoint("shareRemove", shareRemove);
    server.endpoint("commentadd", commentadd);
    server.endpoint("commentdel", commentdel);
    server.endpoint("userPraise", userPraise);
    server.endpoint("cancelPraise", cancelPraise);
    server.http().Get(R"(/feedmedia/([A-Za-z0-9]+\.(mp4|jpg|png)))", server.handler(serveMedia));
    server.testPost("/test/feed/cut", server.handler(testFeedCut));
    server.testPost("/test/feed/refuse", server.handler(testFeedRefuse));
    server.testPost("/test/feed/replace", server.handler(testFeedReplace));
    server.testPost("/test/feed/created", server.handler(testFeedCreated));
    server.testPost("/test/feed/hold", server.handler(testFeedHold));
    server.testGet("/test/feed/downloads", server.handler(testFeedDownloads));
}
