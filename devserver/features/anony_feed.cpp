// The anonymous feed: anyone logged in posts under an alias and reads everyone's posts.
// Posts (namespace "anony_post", one JSON record per id; the object id is the id) carry {id, tid, fromUser, type
// (1 text, 2 pictures, 3 video, 4 link, 40/41 forwards, 19 announcements), content, extraCon, pic, picAll,
// videoUrl, linkUrl, spec, bAlias, aliasName (the author's alias when posted), ratio, length, fsize, createAt,
// visits, delType (1 taken down), deleted}.
//   global_list     type 0: newest first, paged by "lastId", "countNumber"; type 1: the posts of the current
//                   server hour from "firstNumber", answering the next "firstNumber"; "gender" filters authors
//   global_mylist   the caller's own posts          global_hotlist  most comments and praise first ("count")
//   global_detail   "id" (no token): {obj, reportDel}; ERROR_00905 deleted, ERROR_00904 taken down; each read of
//                   a post's page counts one visit ("visits" of the record, the counts answer's 57)
//   global_text     "type" 600 a text, 40/41 a forward whose "extra" must be a JSON object -> {objid, tid,
//                   createAt, obj {tid, createAt, pic}}
//   UploadPicture / UploadVideo / shareTextAdd with "type" 600: picture, video and link posts (parts must be
//                   typed image/jpeg or image/png and decode as such; the video part video/mp4)
//   global_delete   own posts only
// Lists leave out posts of authors the caller blocked (moderation.cpp) and deleted posts; taken-down posts come
// with "delType" 1. Each post pushes 902 {userId, tid, id, objectId} from the service sender to its author and
// to the readers of the feed who are online.
// Comments, praise and counts of category 7 (and 57) go through the family feed's shared endpoints, which hand
// them here: comments keep a floor number ("rows") per thread and answers name the floor ("toRows"); a new
// comment pushes 1100 {type 7, objInfo, ...} to the post's author, the addressee and the commenter.
// Test hooks:
//   POST /test/anony/seed {"posts": [...]}      posts kept as given (fromUser, type, content, ... ; id optional)
//   POST /test/anony/announce {"content": {...}} an announcement entry (type 19) holding that JSON text
#include "account_store.h"
#include "chat.h"
#include "feed_store.h"
#include "public_feeds.h"

#include "Media.h"
#include "Picture.h"

#include <algorithm>
#include <mutex>
#include <set>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

// One entry per user who has called global_list or global_hotlist. Only the key matters; announce
// walks these keys to find whom to push 902 to.
constexpr const char* kReadersNs = "anony_readers";
// Passed as the starting point both to nextId for posts and to appendComment for comments.
constexpr long long kFirstId = 5000000; // apart from the family feed's ids
// globalList divides the clock by this and multiplies back, and the integer division drops the
// remainder: 7,500,000 / 3,600,000 is 2, which gives 7,200,000 as the start of that hour.
constexpr long long kHourMs = 3600 * 1000LL;

// Guards the read-change-write cycles on posts, comments and praise: each such change loads a
// whole JSON value and puts the whole value back, so two at once would lose one. The mutex is not
// recursive, so code that holds it must not call keepPost, addPost, takeDown or another function
// that locks it. Plain reads such as allPosts go without it.
std::mutex& anonyLock()
{
    static std::mutex m;
    return m;
}

// Reads and parses the whole namespace on each call and keeps nothing between calls, so a list
// always reflects the stored records. Taken-down posts stay in; only deleted ones are dropped
// here.
std::vector<json> allPosts(Server& s)
{
    std::vector<json> out;
    for (const auto& [key, value] : s.store().since(devserver::kAnonyFeedStore.postNs, 0)) {
        // With exceptions switched off, text that does not parse yields a discarded value, which
        // is_object() refuses, so one bad record is skipped instead of failing the whole list.
        json p = json::parse(value, nullptr, false);
        if (p.is_object() && !p.empty() && !p.value("deleted", false))
            out.push_back(std::move(p));
    }
    // Newest means highest id, not latest createAt. page() depends on this order, and a seeded
    // post with its own id takes its place by that id.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a.value("id", 0LL) > b.value("id", 0LL); });
    return out;
}

// A post as the lists give it: the record's own members plus the author's public ones.
json postView(Server& s, const json& post)
{
    // The author is looked up on each view, so name, gender and sign are the current ones. An
    // author who is not found becomes an empty object and the defaults below apply, for example
    // gender -1.
    const json author = acct::find(s, post.value("fromUser", "")).value_or(json::object());
    json v{{"id", post.value("id", 0LL)},
           {"tid", post.value("tid", "")},
           {"fromUser", devserver::numberOf(post.value("fromUser", ""))},
           {"realName", author.value("realName", "")},
           {"aliasName", post.value("aliasName", author.value("alias", ""))},
           {"gender", author.value("gender", -1)},
           {"sign", author.value("sign", "")},
           {"type", post.value("type", 1)},
           {"createAt", post.value("createAt", 0LL)},
           {"bAlias", post.value("bAlias", 0)}};
    // Copied only when the record has them, so a text post carries no empty videoUrl or pic
    // member.
    for (const char* key : {"content", "extraCon", "pic", "picAll", "videoUrl", "linkUrl", "spec", "ratio", "length", "fsize"})
        if (post.contains(key))
            v[key] = post[key];
    if (post.value("delType", 0) == 1)
        v["delType"] = 1;
    return v;
}

// Readers of the feed (callers of its lists) hear of new posts while online.
void rememberReader(Server& s, const std::string& user) { s.store().putIfAbsent(kReadersNs, user, "1"); }

// Builds one notice and gives it to two audiences: the author through send, the remembered readers
// through push. Call it with the post as keepPost returned it, since id and tid are filled in
// there.
void announce(Server& s, const json& post)
{
    const json extra{{"userId", devserver::numberOf(post.value("fromUser", ""))},
                     {"tid", post.value("tid", "")},
                     {"id", post.value("id", 0LL)},
                     {"objectId", post.value("id", 0LL)}};
    const std::string author = post.value("fromUser", "");
    devserver::notices::send(s, author, 902, devserver::notices::kServiceSender, extra);
    // The author may be a remembered reader too; skipping them here keeps them from getting the
    // same 902 twice.
    for (const auto& [reader, value] : s.store().since(kReadersNs, 0))
        if (reader != author)
            devserver::notices::push(reader, 902, devserver::notices::kServiceSender, extra);
}

// Keeps a new post of `me`; answers it as kept.
json keepPost(Server& s, const std::string& me, json post)
{
    {
        // Held from the choice of the id to the write, and released before the caller announces
        // anything.
        std::lock_guard lock(anonyLock());
        // A positive id supplied with the post is kept, which lets seeds choose theirs, and it
        // replaces the record already stored under that id. A missing, zero or negative id draws
        // the next one from the sequence.
        const long long id =
            post.value("id", 0LL) > 0 ? post["id"].get<long long>() : s.store().nextId(devserver::kAnonyFeedStore.seqNs, kFirstId);
        post["id"] = id;
        // Set unconditionally, so a fromUser inside the given JSON never wins over `me`.
        post["fromUser"] = me;
        if (!post.contains("tid"))
            post["tid"] = acct::randomToken();
        // Seeds may bring their own createAt, for instance one outside the current hour to test
        // type 1 of global_list.
        if (!post.contains("createAt"))
            post["createAt"] = acct::nowMs();
        // The alias is frozen in the record, and postView prefers it over the account's present
        // alias, so a later rename leaves old posts as they were. An empty aliasName already set
        // by ownAlias counts as present and is not looked up again.
        if (!post.contains("aliasName")) {
            const json author = acct::find(s, me).value_or(json::object());
            post["aliasName"] = author.value("alias", "");
        }
        s.store().put(devserver::kAnonyFeedStore.postNs, std::to_string(id), post.dump());
    }
    return post;
}

// Keeps a new post of `me` and announces it (902).
json addPost(Server& s, const std::string& me, json post)
{
    // The returned record replaces the argument because announce and the callers' answers need the
    // id, tid and createAt that keepPost fills in. By the time announce runs the lock is free
    // again.
    post = keepPost(s, me, std::move(post));
    announce(s, post);
    return post;
}

// Only "0" and "1" filter; an empty or other value lets every author through. An author without a
// stored gender compares as "-1" and so drops out under either filter.
bool authorGenderMatches(Server& s, const json& post, const std::string& gender)
{
    if (gender != "0" && gender != "1")
        return true;
    const json author = acct::find(s, post.value("fromUser", "")).value_or(json::object());
    return std::to_string(author.value("gender", -1)) == gender;
}

// The posts a list may show the caller: not deleted, not by an author the caller blocked.
std::vector<json> visiblePosts(Server& s, const std::string& user, const std::string& gender)
{
    // Keeps the order of allPosts, which page() and the tie rule of globalHotList rely on.
    std::vector<json> out;
    for (auto& p : allPosts(s))
        if (!devserver::moderation::blocksPostsOf(s, user, p.value("fromUser", "")) && authorGenderMatches(s, p, gender))
            out.push_back(std::move(p));
    return out;
}

// The field is a parameter because the lists name it differently: "countNumber" for two of them,
// "count" for the hot list. Out-of-range sizes fall back to 20 and are not cut to the limit: 400
// stays 400, but 401, 0 and -5 all give 20.
long long pageSize(const Request& req, const char* field)
{
    long long count = devserver::numberOf(devserver::formValue(req, field));
    return count <= 0 || count > 400 ? 20 : count;
}

// Expects posts in descending id order. lastId is the last id the client already has and is itself
// left out; zero or less starts at the top. With ids 9, 7, 4, 2, lastId 7 and count 1 the answer
// holds only post 4. A lastId whose post has since been deleted still works, as ids are compared
// and not looked up.
json page(Server& s, const std::vector<json>& posts, long long lastId, long long count)
{
    json list = json::array();
    for (const auto& p : posts) {
        if ((long long)list.size() >= count)
            break;
        if (lastId <= 0 || p.value("id", 0LL) < lastId)
            list.push_back(postView(s, p));
    }
    return list;
}

// Offers two ways of paging: by id through page() for the normal list, and by position for the
// current hour. When the login check or the test refusal stops the request, the handler adds no
// answer of its own.
void globalList(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "global_list", res))
        return;
    const std::string user = me->value("userId", "");
    rememberReader(s, user);
    const std::vector<json> posts = visiblePosts(s, user, devserver::formValue(req, "gender"));
    const long long count = pageSize(req, "countNumber");
    if (devserver::formValue(req, "type") != "1")
        return devserver::replyJson(res, json{{"chats", page(s, posts, devserver::numberOf(devserver::formValue(req, "lastId")), count)},
                                              {"firstNumber", 0}});
    // The current server hour, from the position the caller reached.
    const long long hourStart = acct::nowMs() / kHourMs * kHourMs;
    // Filtered after visiblePosts, so blocked authors and the gender choice are already applied
    // and positions count only posts this caller may see.
    std::vector<json> hour;
    for (const auto& p : posts)
        if (p.value("createAt", 0LL) >= hourStart)
            hour.push_back(p);
    // A negative position would turn into a huge index at the size_t cast below, so it is raised
    // to 0.
    const long long first = std::max(0LL, devserver::numberOf(devserver::formValue(req, "firstNumber")));
    json list = json::array();
    for (long long i = first; i < (long long)hour.size() && (long long)list.size() < count; ++i)
        list.push_back(postView(s, hour[size_t(i)]));
    // The new position is the old one plus what was sent: firstNumber 20 with 7 posts left answers
    // 27. When nothing is left the same number comes back.
    devserver::replyJson(res, json{{"chats", list}, {"firstNumber", first + (long long)list.size()}});
}

// Works from allPosts rather than visiblePosts, so neither blocks nor gender apply, and authors
// still see their taken-down posts. Calling it does not make the user a remembered reader.
void globalMyList(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "global_mylist", res))
        return;
    const std::string user = me->value("userId", "");
    std::vector<json> mine;
    for (auto& p : allPosts(s))
        if (p.value("fromUser", "") == user)
            mine.push_back(std::move(p));
    devserver::replyJson(res, json{{"chats", page(s, mine, devserver::numberOf(devserver::formValue(req, "lastId")),
                                                  pageSize(req, "countNumber"))},
                                   {"firstNumber", 0}});
}

// Ranks every visible post before cutting to "count", so the cost grows with the whole feed and
// not with the page. There is no next page; firstNumber is always 0.
void globalHotList(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "global_hotlist", res))
        return;
    const std::string user = me->value("userId", "");
    rememberReader(s, user);
    std::vector<json> posts = visiblePosts(s, user, devserver::formValue(req, "gender"));
    std::vector<std::pair<long long, json>> scored;
    for (auto& p : posts) {
        // Read before the post is moved into the pair below, after which p no longer holds it.
        const long long id = p.value("id", 0LL);
        const auto& feed = devserver::kAnonyFeedStore;
        // Each comment and each praise weighs one: 3 comments and 2 praises score 5.
        scored.emplace_back((long long)(feed.comments(s, id).size() + feed.praise(s, id).size()), std::move(p));
    }
    // The sort must be stable: posts with equal scores keep the newest-first order they came in.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    json list = json::array();
    const long long count = pageSize(req, "count");
    for (const auto& [score, p] : scored)
        if ((long long)list.size() < count)
            list.push_back(postView(s, p));
    devserver::replyJson(res, json{{"chats", list}, {"firstNumber", 0}});
}

// Takes no login, so the block lists, which need a caller, play no part here.
void globalDetail(Server& s, const Request& req, Response& res)
{
    if (devserver::feed::answerTestRefusal(s, "global_detail", res))
        return;
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    json p;
    {
        // The visit is a read, an increment and a write of the whole record. Without the lock two
        // readers could count as one, or an older copy could overwrite a deletion or take-down
        // made in between.
        std::lock_guard lock(anonyLock());
        p = s.store().loadJson(devserver::kAnonyFeedStore.postNs, std::to_string(id), json::object());
        // A refused read is not counted: deleted and taken-down posts keep their number of visits.
        if (!p.empty() && !p.value("deleted", false) && p.value("delType", 0) != 1) {
            p["visits"] = p.value("visits", 0LL) + 1;
            s.store().put(devserver::kAnonyFeedStore.postNs, std::to_string(id), p.dump());
        }
    }
    // Deletion is tested first, so a post both deleted and taken down answers ERROR_00905. The
    // tests use the copy loaded above and need no lock.
    if (p.empty() || p.value("deleted", false))
        return devserver::replyError(res, "ERROR_00905", "该内容已被删除");
    if (p.value("delType", 0) == 1)
        return devserver::replyError(res, "ERROR_00904", "该内容因被多名用户举报，已删除");
    devserver::replyJson(res, json{{"obj", postView(s, p)}, {"reportDel", 0}});
}

// Starts a new post with the members that come from the alias choice in the form. bAlias is 1 only
// for exactly "1". aliasName is stored even when bAlias is 0, so readers of the post have to look
// at both.
json ownAlias(Server& s, const std::string& user, const Request& req)
{
    json post = json::object();
    post["bAlias"] = devserver::formValue(req, "balias") == "1" ? 1 : 0;
    if (const std::string spec = devserver::formValue(req, "spec"); !spec.empty())
        post["spec"] = spec;
    const json author = acct::find(s, user).value_or(json::object());
    post["aliasName"] = author.value("alias", "");
    return post;
}

// The request's type is not the stored one: "600" is kept as 1, while "40" and "41" keep their
// number. Nothing is stored or announced until all checks have passed.
void globalText(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "global_text", res))
        return;
    const std::string user = me->value("userId", "");
    const std::string type = devserver::formValue(req, "type");
    const std::string content = devserver::formValue(req, "content");
    json post = ownAlias(s, user, req);
    post["content"] = content;
    if (type == "600") {
        // Only a plain text needs content; a forward may come without, since what it shows is in
        // extra.
        if (content.empty())
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        post["type"] = 1;
    } else if (type == "40" || type == "41") {
        // Text that is no JSON parses to a discarded value and so fails the object test below, as
        // does a JSON list or a bare number.
        const json extra = json::parse(devserver::formValue(req, "extra"), nullptr, false);
        if (!extra.is_object() || !extra.contains("id"))
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        post["type"] = type == "40" ? 40 : 41;
        // Kept as JSON text, not as a nested object, so extraCon is a string in forwards as it is
        // in picture and video posts.
        post["extraCon"] = extra.dump();
    } else {
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    }
    const json kept = addPost(s, user, post);
    const json obj{{"tid", kept["tid"]}, {"createAt", kept["createAt"]}, {"pic", json::array()}};
    devserver::replyJson(res, json{{"objid", kept["id"]}, {"tid", kept["tid"]}, {"createAt", kept["createAt"]}, {"obj", obj}});
}

// A post that does not exist, is already deleted or belongs to someone else gets the same
// ERROR_00302, so a second delete of one post is refused.
void globalDelete(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "global_delete", res))
        return;
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    // Taken before loading, so a visit or a take-down cannot write an older copy back over the
    // deleted mark.
    std::lock_guard lock(anonyLock());
    json p = s.store().loadJson(devserver::kAnonyFeedStore.postNs, std::to_string(id), json::object());
    if (p.empty() || p.value("deleted", false) || p.value("fromUser", "") != me->value("userId", ""))
        return devserver::replyError(res, "ERROR_00302", "只能删除自己的动态");
    // The record stays in the store with this mark; allPosts, post() and globalDetail each test
    // it.
    p["deleted"] = true;
    // The mark and the clearing of the thread and the praise list belong together, hence one
    // transaction.
    s.store().transaction([&] {
        s.store().put(devserver::kAnonyFeedStore.postNs, std::to_string(id), p.dump());
        s.store().put(devserver::kAnonyFeedStore.commentNs, std::to_string(id), "");
        s.store().put(devserver::kAnonyFeedStore.praiseNs, std::to_string(id), "");
    });
    devserver::replyJson(res, json::object());
}

// A picture part must say it is a picture and be one.
std::optional<std::string> pictureExtension(const httplib::MultipartFormData& part)
{
    // The bytes are tested against the claimed type, so a PNG sent as image/jpeg is refused
    // although it is a picture. The file extension therefore follows the type that was checked,
    // not the client's file name.
    const auto claimed = devserver::claimedPictureType(part.content_type);
    if (!claimed || !devserver::decodesAs(part.content, *claimed))
        return std::nullopt;
    return std::string(".") + devserver::extensionOf(*claimed);
}

} // namespace

bool devserver::anony::isAnonyPost(const Request& req) { return devserver::formValue(req, "type") == "600"; }

// Needs at least one URL, because front() on an empty list is undefined; uploadPicture checks this
// first. The members are used differently from a text post: content holds the first picture's URL
// and the written text goes to extraCon. Two pictures a.jpg and b.jpg give content "a.jpg" and
// picAll "a.jpg,b.jpg".
json devserver::anony::addPicturePost(Server& s, const std::string& user, const Request& req, const std::vector<std::string>& urls)
{
    json post = ownAlias(s, user, req);
    std::string all;
    for (const auto& u : urls)
        all += (all.empty() ? "" : ",") + u;
    post["type"] = 2;
    post["content"] = urls.front();
    post["picAll"] = all;
    post["extraCon"] = devserver::formValue(req, "content");
    post["ratio"] = devserver::formValue(req, "ratio");
    return addPost(s, user, post);
}

void devserver::anony::uploadPicture(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "UploadPicture", res))
        return;
    const std::string user = me->value("userId", "");
    std::vector<std::string> urls;
    // Parts are named image, image2, image3 and so on. The first missing name ends the loop, so
    // with image and image3 but no image2 only the first is taken.
    for (int k = 1;; ++k) {
        const std::string field = k == 1 ? "image" : "image" + std::to_string(k);
        if (!req.has_file(field))
            break;
        const auto ext = pictureExtension(req.get_file_value(field));
        if (!ext)
            return devserver::replyRefused(res, 415, "ERROR_00014", "not a picture");
        urls.push_back(devserver::feed::storeMedia(s, req.get_file_value(field).content, *ext));
    }
    if (urls.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    const json kept = devserver::anony::addPicturePost(s, user, req, urls);
    // createAt goes out as text here and in uploadVideo, while globalText and addLink answer it as
    // a number.
    devserver::replyJson(res, json{{"objid", kept["id"]}, {"accountId", user}, {"tid", kept["tid"]},
                                   {"createAt", std::to_string(kept["createAt"].get<long long>())}, {"picUrlArray", urls}});
}

void devserver::anony::uploadVideo(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "UploadVideo", res))
        return;
    const std::string user = me->value("userId", "");
    const auto video = req.has_file("video") ? req.get_file_value("video") : httplib::MultipartFormData{};
    // A missing part becomes an empty one, so absent and empty uploads take the same path through
    // the checks below.
    const auto image = req.has_file("image") ? req.get_file_value("image") : httplib::MultipartFormData{};
    if (video.content.empty() || video.content_type != "video/mp4")
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    if (!devserver::isMovie(video.content))
        return devserver::replyRefused(res, 415, "ERROR_00014", "the video is not an MP4 or QuickTime movie");
    const auto ext = pictureExtension(image);
    if (!ext)
        return devserver::replyRefused(res, 415, "ERROR_00014", "not a picture");
    // Both parts are stored only after both have passed, so a refused cover picture leaves no
    // video behind.
    const std::string url = devserver::feed::storeMedia(s, video.content, ".mp4");
    const std::string pic = devserver::feed::storeMedia(s, image.content, *ext);
    json post = ownAlias(s, user, req);
    post["type"] = 3;
    // As with pictures, content is the media URL and the user's words are in extraCon.
    post["content"] = url;
    post["extraCon"] = devserver::formValue(req, "message");
    post["pic"] = pic;
    post["length"] = devserver::numberOf(devserver::formValue(req, "vlength"));
    post["fsize"] = (long long)video.content.size();
    // The client sends width first; posts carry height first.
    const std::string ratio = devserver::formValue(req, "ratio");
    // "640_480" from the client becomes "480_640". Without an underscore no ratio is stored and
    // postView leaves the member out.
    if (const auto cut = ratio.find('_'); cut != std::string::npos)
        post["ratio"] = ratio.substr(cut + 1) + "_" + ratio.substr(0, cut);
    const json kept = addPost(s, user, post);
    // The tid is answered under the name "uid" here, unlike in the other posting calls.
    devserver::replyJson(res, json{{"objid", kept["id"]}, {"accountId", user}, {"uid", kept["tid"]}, {"videoUrl", url},
                                   {"createAt", std::to_string(kept["createAt"].get<long long>())}, {"pic", pic}});
}

void devserver::anony::addLink(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "shareTextAdd", res))
        return;
    const std::string link = devserver::formValue(req, "linkUrl");
    if (link.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    // Built without ownAlias: "balias" and "spec" are not read, postView shows bAlias 0, and
    // keepPost fills in the alias.
    json post{{"type", 4}, {"content", devserver::formValue(req, "content")}, {"linkUrl", link}};
    if (const std::string pic = devserver::formValue(req, "picUrl"); !pic.empty())
        post["pic"] = pic;
    const json kept = addPost(s, me->value("userId", ""), post);
    devserver::replyJson(res, json{{"objid", kept["id"]}, {"tid", kept["tid"]}, {"createAt", kept["createAt"]}});
}

// Hides deleted posts only. A taken-down post is still returned, so its comments, praise and
// counts keep working; a caller who cares must look at delType.
std::optional<json> devserver::anony::post(Server& s, long long id)
{
    auto p = devserver::kAnonyFeedStore.post(s, id);
    return p && !p->value("deleted", false) ? p : std::nullopt;
}

// Sets a mark and leaves thread and praise alone. From then on lists carry delType 1 and
// globalDetail answers ERROR_00904. An unknown id is ignored.
void devserver::anony::takeDown(Server& s, long long id)
{
    std::lock_guard lock(anonyLock());
    json p = s.store().loadJson(devserver::kAnonyFeedStore.postNs, std::to_string(id), json::object());
    if (p.empty())
        return;
    p["delType"] = 1;
    s.store().put(devserver::kAnonyFeedStore.postNs, std::to_string(id), p.dump());
}

// A comment id does not tell which post it belongs to, so the threads are searched one by one
// until it is found. False means no thread has it and nothing was written.
bool devserver::anony::markComment(Server& s, long long commentId, int type)
{
    std::lock_guard lock(anonyLock());
    for (const auto& [key, value] : s.store().since(devserver::kAnonyFeedStore.commentNs, 0)) {
        json all = json::parse(value, nullptr, false);
        if (!all.is_array())
            continue;
        for (auto& c : all)
            if (c.value("id", 0LL) == commentId) {
                c["type"] = type;
                s.store().put(devserver::kAnonyFeedStore.commentNs, key, all.dump());
                return true;
            }
    }
    return false;
}

// ---- comments, praise and counts of category 7 ----

json devserver::anony::counts(Server& s, const std::string& user, const std::vector<long long>& objectIds)
{
    // Each answer is keyed by category and then by id as text, as in comments["7"]["5000001"]. A
    // category member appears with the first post found; if none of the ids exists, all four stay
    // empty objects.
    json comments = json::object(), mine = json::object(), stats = json::object(), visits = json::object();
    for (long long o : objectIds) {
        const auto p = post(s, o);
        if (!p)
            continue;
        const std::string key = std::to_string(o);
        const json praise = devserver::kAnonyFeedStore.praise(s, o);
        comments["7"][key] = devserver::kAnonyFeedStore.comments(s, o).size();
        stats["7"][key] = praise.size();
        // The praise list holds user ids as strings, so the user is compared as a JSON string.
        mine["7"][key] = std::find(praise.begin(), praise.end(), json(user)) != praise.end() ? 1 : 0;
        visits["57"][key] = p->value("visits", 0LL);
    }
    return json{{"comments", comments}, {"mypraise", mine}, {"stats", stats}, {"visits", visits}};
}

// first is a position in the chosen order and not a floor: with 50 comments, first 20 and count 20
// the answer holds positions 20 to 39. With newestFirst the copy is reversed before positions are
// counted.
json devserver::anony::commentPage(Server& s, long long objectId, long long first, long long count, bool newestFirst)
{
    json all = devserver::kAnonyFeedStore.comments(s, objectId);
    if (newestFirst)
        std::reverse(all.begin(), all.end());
    json page = json::array();
    for (long long i = std::max(0LL, first); i < (long long)all.size() && i < first + count; ++i)
        page.push_back(all[size_t(i)]);
    return page;
}

// Order matters: post, block, text and addressee are checked first, then the comment is stored
// under the lock, and notices go out only after it is released.
void devserver::anony::addComment(Server& s, const std::string& user, const Request& req, Response& res)
{
    const long long objectId = devserver::numberOf(devserver::formValue(req, "objId"));
    auto p = post(s, objectId);
    if (!p)
        return devserver::replyError(res, "ERROR_00301", "动态不存在");
    const std::string owner = p->value("fromUser", "");
    // Asks whether the post's owner has shut out the commenter, not the other way round.
    if (devserver::moderation::blocksCommentsOf(s, owner, user))
        return devserver::replyError(res, "ERROR_00298", "楼主不让你参与评论");
    const std::string content = devserver::formValue(req, "content");
    if (content.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    const json author = acct::find(s, user).value_or(json::object());
    const bool alias = devserver::formValue(req, "balias") == "1";
    json comment{{"tid", acct::randomToken()}, {"userId", devserver::numberOf(user)}, {"type", 7},
                 {"realName", author.value("realName", "")}, {"aliasName", author.value("alias", "")},
                 {"bAliasName", alias ? author.value("alias", "") : ""}, {"bAlias", alias ? 1 : 0},
                 {"isContact", devserver::formValue(req, "isContact") == "1" ? 1 : 0},
                 {"picUrl", author.value("picUrl", "")}, {"content", content}, {"createAt", acct::nowMs()}};
    const std::string toUser = devserver::formValue(req, "toUser");
    std::optional<json> addressee;
    // nameAddressee gets both the comment and res; when it returns false the handler stops without
    // an answer of its own. An addressee is left set only if the comment replies to someone.
    if (!devserver::nameAddressee(s, toUser, "alias", comment, addressee, res))
        return;
    if (addressee)
        comment["toRows"] = devserver::formValue(req, "toRows");
    {
        // Counting the floor and appending must be one step, or two comments arriving together
        // would both count the same thread and take the same floor.
        std::lock_guard lock(anonyLock());
        const auto& feed = devserver::kAnonyFeedStore;
        // Floors start at 1 and are kept as text: with 4 comments stored the new one gets "5".
        comment["rows"] = std::to_string(feed.comments(s, objectId).size() + 1);
        feed.appendComment(s, objectId, comment, kFirstId);
    }
    const json extra = devserver::anony::commentNotice(*p, comment);
    // A set, because the roles can coincide: an author commenting on their own post gets one
    // notice, not two.
    std::set<std::string> audience{owner, user};
    if (addressee)
        audience.insert(toUser);
    for (const auto& u : audience)
        devserver::notices::send(s, u, 1100, devserver::notices::kServiceSender, extra);
    // No line above sets comment["id"]; it has to come from appendComment.
    devserver::replyJson(res, json{{"id", comment["id"]}, {"tid", comment["tid"]}, {"createAt", comment["createAt"]},
                                   {"rows", comment["rows"]}});
}

// Works on whichever comment namespace it is given and takes no lock itself, so the caller must
// hold the one guarding that namespace. True means res has been answered, also when the comment
// belongs to someone else; false means it was not found and the caller still has to answer.
bool devserver::deleteOwnComment(Server& s, const char* ns, const std::string& user, long long commentId, Response& res)
{
    for (const auto& [key, value] : s.store().since(ns, 0)) {
        json all = json::parse(value, nullptr, false);
        if (!all.is_array())
            continue;
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (!it->is_object() || it->value("id", 0LL) != commentId)
                continue;
            if (std::to_string(it->value("userId", 0LL)) != user) {
                devserver::replyError(res, "ERROR_00303", "只能删除自己的评论");
                return true;
            }
            // Erasing invalidates the iterators of the loop, which is fine only because the
            // function returns straight after.
            all.erase(it);
            s.store().put(ns, key, all.dump());
            devserver::replyJson(res, json::object());
            return true;
        }
    }
    return false;
}

bool devserver::anony::deleteComment(Server& s, const std::string& user, long long commentId, Response& res)
{
    std::lock_guard lock(anonyLock());
    return devserver::deleteOwnComment(s, devserver::kAnonyFeedStore.commentNs, user, commentId, res);
}

// Names those who praised by alias only, in the order of the stored list. Each alias is looked up
// now, so unlike a post's alias it follows renames.
json devserver::anony::praiseView(Server& s, const std::string& user, long long objectId)
{
    const json praise = devserver::kAnonyFeedStore.praise(s, objectId);
    json pushers = json::array();
    for (const auto& u : praise) {
        const json p = acct::find(s, u.get<std::string>()).value_or(json::object());
        pushers.push_back(json{{"userId", devserver::numberOf(u.get<std::string>())}, {"aliasName", p.value("alias", "")}});
    }
    const bool praised = std::find(praise.begin(), praise.end(), json(user)) != praise.end();
    return json{{"objId", objectId}, {"total", praise.size()}, {"praised", praised ? 1 : 0}, {"pusers", pushers}};
}

// The comment's own members stay at the top level and the post is summed up in objInfo. The id is
// given twice, as "id" and "objectId".
devserver::json devserver::anony::commentNotice(const json& post, const json& comment)
{
    const long long objectId = post.value("id", 0LL);
    json extra = comment;
    extra["objInfo"] = json{{"id", objectId},          {"objectId", objectId},
                            {"type", post.value("type", 1)}, {"content", post.value("content", "")},
                            {"spec", post.value("spec", "")}, {"userId", post.value("fromUser", "")},
                            {"createAt", post.value("createAt", 0LL)}};
    return extra;
}

// Goes through keepPost and not addPost, so the post appears without any 902 notice.
long long devserver::anony::seedPost(Server& s, const std::string& author, json post)
{
    return keepPost(s, author, std::move(post)).value("id", 0LL);
}

// Numbers floors as addComment does but checks neither post nor blocks and sends no 1100. Returns
// the floor so that the caller can refer to it.
int devserver::anony::seedComment(Server& s, long long objectId, json comment)
{
    std::lock_guard lock(anonyLock());
    const auto& feed = devserver::kAnonyFeedStore;
    const int floor = int(feed.comments(s, objectId).size()) + 1;
    comment["rows"] = std::to_string(floor);
    if (!comment.contains("tid"))
        comment["tid"] = acct::randomToken();
    feed.appendComment(s, objectId, comment, kFirstId);
    return floor;
}

// False means the post is missing and nothing was answered. Otherwise repeating a request is
// harmless: a second praise adds no second entry, and withdrawing one never given changes nothing.
bool devserver::anony::praise(Server& s, const std::string& user, long long objectId, bool add, Response& res)
{
    if (!post(s, objectId))
        return false;
    std::lock_guard lock(anonyLock());
    json all = devserver::kAnonyFeedStore.praise(s, objectId);
    const auto at = std::find(all.begin(), all.end(), json(user));
    if (add && at == all.end())
        all.push_back(user);
    else if (!add && at != all.end())
        all.erase(at);
    s.store().put(devserver::kAnonyFeedStore.praiseNs, std::to_string(objectId), all.dump());
    devserver::replyJson(res, add ? json{{"objId", objectId}, {"total", all.size()}} : json::object());
    return true;
}

namespace {

void testAnonySeed(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("posts", json()).is_array())
        return devserver::replyError(res, "ERROR_00014", "expects {\"posts\": [...]}");
    json ids = json::array();
    // Entries that are not objects are skipped, so "ids" can be shorter than "posts". Each seeded
    // post is announced with 902 like a real one.
    for (const auto& p : body["posts"])
        if (p.is_object())
            ids.push_back(addPost(server, p.value("fromUser", ""), p)["id"]);
    devserver::replyJson(res, json{{"ids", ids}});
}

void testAnonyAnnounce(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("content", json()).is_object())
        return devserver::replyError(res, "ERROR_00014", "expects {\"content\": {...}}");
    // The object is stored as JSON text because content is a string in the other posts too.
    const json kept = addPost(server, devserver::notices::kServiceSender,
                              json{{"type", 19}, {"content", body["content"].dump()}});
    devserver::replyJson(res, json{{"id", kept["id"]}});
}

} // namespace

OL_DEVSERVER_FEATURE(anony_feed)
{
    // Only calls that belong wholly to this feed are registered; the devserver::anony functions
    // above are reached from the shared endpoints.
    server.endpoint("global_list", globalList);
    server.endpoint("global_mylist", globalMyList);
    server.endpoint("global_hotlist", globalHotList);
    server.endpoint("global_detail", globalDetail);
    server.endpoint("global_text", globalText);
    server.endpoint("global_delete", globalDelete);
    server.testPost("/test/anony/seed", server.handler(testAnonySeed));
    server.testPost("/test/anony/announce", server.handler(testAnonyAnnounce));
}
