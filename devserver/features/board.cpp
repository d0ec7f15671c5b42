// Message boards: every user has a board on which the user and their confirmed relatives leave text and video
// messages ("tips"); the owner and the owner's relatives read it. Messages (namespace "board_tip", one JSON
// record per id) carry {id, objectId, userId (the poster), owner, category 2, type 1 text / 3 video, tid,
// info {content, picUrl[], videoUrl}, createAt, ratio, length, fsize}; comments ("board_comments", per object id).
// A relative without an account (a number the poster keeps among their relatives) has a board too, named by the
// number: the poster's relatives who know the number read it and leave messages there.
//   tipCount     "userId" or "mobileNo" -> {count}
//   tiplist      "uid" (the owner's id or number; the caller when absent), "lastId" (older than), "countNumber"
//                -> {usertip}
//   tipdetail    "id" -> {tip}
//   tipLatest    {id}: the newest message others left on the caller's board since the caller last listed it
//   tipRemove    "id": the poster or the board owner
//   tipTextAdd   "content", "friendId" or "friendMobile" -> {tid, createAt}
//   UploadVideo  with "type" 5 and "friendId" or "contact": a video message -> {accountId, uid, createAt, pic, videoUrl}
//   commentlist / commentadd / commentdel with "types"/"type" 6: the board's comments (feed.cpp hands them here)
// Notices from the service sender: 901 {tid, id, objectId, userId, ownerId} to the poster and the board owner;
// 1100 with "type" 6 (the comment and "objInfo") to the poster, the owner, the addressee and the commenter.
// Banners: "share_getheadpic" ("client" 2) -> {headpic: [{pic, type, pageIOS, createAt}]}, one banner per feed
// type (1 anonymous, 2 family, 3 baby show) and one of an unknown type; the same for every caller. "pageIOS" is the
// banner's command (JSON text: "action", "title", "version"); the pictures are drawn here, GET
// /fixtures/banner/T.png (T the banner's type; T.svg the same drawing).
// Test hooks: POST /test/banners {"headpic": [...]} answers those banners from then on (a body without the array
// brings the fixtures back); /test/feed/refuse also refuses "share_getheadpic".
//   GET  /test/board/lists?user=ID  the user's list requests, oldest first: {"lists": [{owner, countNumber, lastId}]}
//   POST /test/fixtures/boards {"userId"}  the boards of fixtures/boards.json for the user, once: its people as new
//        accounts and confirmed relatives, their messages on the user's board (text, and a video message with its
//        movie and first frame) with comments, and a relative without an account with the user's message on its
//        board -> {"added", "people": {key: userId}, "messages": [id...] (newest first), "numberOwner": the number}
#include "account_store.h"
#include "chat.h"
#include "drawing.h"
#include "feed_store.h"

#include "Media.h"

#include <cstdio>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

constexpr const char* kTipNs = "board_tip";
constexpr const char* kByOwnerNs = "board_by_owner";
constexpr const char* kCommentNs = "board_comments";
constexpr const char* kSeenNs = "board_seen";
constexpr const char* kSeqNs = "board_seq";
constexpr long long kIdBase = 900000000LL;      // board ids differ from feed ids
constexpr long long kObjectOffset = 50000000LL; // object ids differ from message ids

std::mutex& boardLock()
{
    static std::mutex m;
    return m;
}

// The board of a number without an account.
constexpr std::string_view kNumberBoard = "mobile:";

bool isNumberBoard(const std::string& owner) { return owner.starts_with(kNumberBoard); }

// Whether b may read and write owner a's board: a itself, a confirmed relative, or, for a number's board, a user who
// keeps that number among their relatives.
bool related(Server& s, const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (isNumberBoard(a))
        return devserver::relatives::hasNumber(s, b, a.substr(kNumberBoard.size()));
    for (const auto& r : devserver::relatives::confirmedOf(s, a))
        if (r == b)
            return true;
    return false;
}

// The board of MOBILE for CALLER: its account's, else the number's own board when the caller keeps the number among
// their relatives; empty otherwise.
std::string ownerOfNumber(Server& s, const std::string& mobile, const std::string& caller)
{
    if (const auto found = acct::findByPassport(s, mobile))
        return found->value("userId", "");
    if (acct::isMobile(mobile) && devserver::relatives::hasNumber(s, caller, mobile))
        return std::string(kNumberBoard) + mobile;
    return {};
}

// The board's owner named by a user id field or a mobile number field; empty when neither names a board the
// caller may reach.
std::string ownerOf(Server& s, const Request& req, const char* idField, const char* mobileField, const std::string& caller)
{
    const std::string id = devserver::formValue(req, idField);
    if (!id.empty())
        return acct::find(s, id) ? id : std::string();
    const std::string mobile = devserver::formValue(req, mobileField);
    return mobile.empty() ? std::string() : ownerOfNumber(s, mobile, caller);
}

// The list requests, for GET /test/board/lists: {user, owner, countNumber, lastId}, the latest kListLog (kept in
// test mode only).
constexpr std::size_t kListLog = 200;
std::deque<json>& listLog()
{
    static std::deque<json> log;
    return log;
}

std::optional<json> tipById(Server& s, long long id)
{
    json t = s.store().loadJson(kTipNs, std::to_string(id), json::object());
    return t.empty() ? std::nullopt : std::optional<json>(t);
}

void notify(Server& s, const std::set<std::string>& users, int type, const std::string& sender, const json& extra)
{
    for (const auto& u : users)
        if (!isNumberBoard(u)) // a number without an account hears nothing
            devserver::notices::send(s, u, type, sender, extra);
}

// Keeps a message of `me` on `owner`'s board, made at createAt, as the newest message there.
json keepTip(Server& s, const std::string& me, const std::string& owner, json tip, long long createAt)
{
    std::lock_guard lock(boardLock());
    const long long id = kIdBase + s.store().nextId(kSeqNs);
    tip["id"] = id;
    tip["objectId"] = id + kObjectOffset;
    tip["userId"] = me;
    tip["owner"] = owner;
    tip["category"] = 2;
    tip["tid"] = acct::randomToken();
    tip["createAt"] = createAt;
    s.store().put(kTipNs, std::to_string(id), tip.dump());
    json list = s.store().loadJson(kByOwnerNs, owner, json::array());
    list.push_back(id);
    s.store().put(kByOwnerNs, owner, list.dump());
    return tip;
}

// Keeps a message of `me` on `owner`'s board and tells the poster and the owner (901).
json addTip(Server& s, const std::string& me, const std::string& owner, json tip)
{
    tip = keepTip(s, me, owner, std::move(tip), acct::nowMs());
    notify(s, {me, owner}, 901, me,
           json{{"tid", tip["tid"]}, {"id", tip["id"]}, {"objectId", tip["objectId"]}, {"userId", devserver::numberOf(me)},
                {"ownerId", devserver::numberOf(isNumberBoard(owner) ? owner.substr(kNumberBoard.size()) : owner)}});
    return tip;
}

json tipsOf(Server& s, const std::string& owner) { return s.store().loadJson(kByOwnerNs, owner, json::array()); }

void tipCount(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string owner = ownerOf(s, req, "userId", "mobileNo", me->value("userId", ""));
    if (owner.empty() || !related(s, owner, me->value("userId", "")))
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    std::lock_guard lock(boardLock());
    devserver::replyJson(res, json{{"count", tipsOf(s, owner).size()}});
}

void tiplist(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::string owner = devserver::formValue(req, "uid");
    if (owner.empty())
        owner = user;
    else if (!acct::find(s, owner))
        owner = ownerOfNumber(s, owner, user);
    if (owner.empty() || !related(s, owner, user))
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    const long long lastId = devserver::numberOf(devserver::formValue(req, "lastId"));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    std::lock_guard lock(boardLock());
    if (s.testMode()) {
        listLog().push_back(json{{"user", user}, {"owner", owner}, {"countNumber", count}, {"lastId", lastId}});
        if (listLog().size() > kListLog)
            listLog().pop_front();
    }
    if (count <= 0)
        count = 20;
    const json ids = tipsOf(s, owner);
    json out = json::array();
    for (auto it = ids.rbegin(); it != ids.rend() && (long long)out.size() < count; ++it) {
        const long long id = it->get<long long>();
        if (lastId > 0 && id >= lastId)
            continue;
        if (auto t = tipById(s, id))
            out.push_back(devserver::feed::postView(s, *t));
    }
    if (owner == user && !ids.empty())
        s.store().put(kSeenNs, user, std::to_string(ids.back().get<long long>()));
    devserver::replyJson(res, json{{"usertip", out}});
}

void tipdetail(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    std::lock_guard lock(boardLock());
    auto tip = tipById(s, devserver::numberOf(devserver::formValue(req, "id")));
    if (!tip || !related(s, tip->value("owner", ""), me->value("userId", "")))
        return devserver::replyError(res, "ERROR_00301", "留言不存在");
    devserver::replyJson(res, json{{"tip", devserver::feed::postView(s, *tip)}});
}

void tipLatest(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::lock_guard lock(boardLock());
    const long long seen = devserver::numberOf(s.store().get(kSeenNs, user).value_or(""));
    long long newest = 0;
    for (const auto& id : tipsOf(s, user)) {
        const auto tip = tipById(s, id.get<long long>());
        if (tip && tip->value("userId", "") != user && id.get<long long>() > seen)
            newest = id.get<long long>();
    }
    devserver::replyJson(res, json{{"id", newest}});
}

void tipRemove(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    std::lock_guard lock(boardLock());
    auto tip = tipById(s, id);
    if (!tip)
        return devserver::replyError(res, "ERROR_00301", "留言不存在");
    const std::string owner = tip->value("owner", "");
    if (tip->value("userId", "") != user && owner != user)
        return devserver::replyError(res, "ERROR_00303", "只能删除自己的留言");
    json ids = tipsOf(s, owner);
    for (auto it = ids.begin(); it != ids.end(); ++it)
        if (it->get<long long>() == id) {
            ids.erase(it);
            break;
        }
    s.store().put(kByOwnerNs, owner, ids.dump());
    s.store().put(kTipNs, std::to_string(id), "");
    s.store().put(kCommentNs, std::to_string(id + kObjectOffset), "");
    devserver::replyJson(res, json::object());
}

void tipTextAdd(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string owner = ownerOf(s, req, "friendId", "friendMobile", user);
    const std::string content = devserver::formValue(req, "content");
    if (owner.empty() || !related(s, owner, user))
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    if (content.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    const json kept = addTip(s, user, owner, json{{"type", 1}, {"info", json{{"content", content}}}});
    devserver::replyJson(res, json{{"tid", kept["tid"]}, {"createAt", kept["createAt"]}});
}

std::optional<json> tipByObject(Server& s, long long objectId) { return tipById(s, objectId - kObjectOffset); }

// A comment of USER with its author's public fields, as the comment lists give it.
json commentRecord(Server& s, const std::string& user, const std::string& content, long long createAt)
{
    const json author = acct::find(s, user).value_or(json::object());
    return json{{"tid", acct::randomToken()}, {"userId", devserver::numberOf(user)}, {"realName", author.value("realName", "")},
                {"aliasName", author.value("aliasName", "")}, {"picUrl", author.value("picUrl", "")},
                {"content", content}, {"createAt", std::to_string(createAt)}};
}

// Keeps COMMENT, numbered, as the newest of the message objectId.
void keepComment(Server& s, long long objectId, json& comment)
{
    std::lock_guard lock(boardLock());
    comment["id"] = kIdBase + s.store().nextId(kSeqNs);
    json all = s.store().loadJson(kCommentNs, std::to_string(objectId), json::array());
    all.push_back(comment);
    s.store().put(kCommentNs, std::to_string(objectId), all.dump());
}

// Banners a test set through /test/banners, in place of the fixtures.
std::optional<json>& testBanners()
{
    static std::optional<json> banners;
    return banners;
}

// The banners' pictures, drawn here (640 x 230, the banner row's shape at twice its size): a family picnic,
// a chat of two bubbles, a child with balloons, and a plain one for the banner of no feed.
constexpr int kBannerWidth = 640;
constexpr int kBannerHeight = 230;

std::vector<devserver::drawing::Shape> bannerScene(int type)
{
    using devserver::drawing::Shape;
    const Shape sky = {Shape::Rect, 0, 0, kBannerWidth, kBannerHeight, 0x9CCBF0};
    switch (type) {
    case 2: // a family picnic
        return {sky, {Shape::Rect, 0, 160, kBannerWidth, 70, 0x5FA85F}, {Shape::Ellipse, 560, 50, 30, 30, 0xFFD84C},
                {Shape::Rect, 200, 170, 240, 40, 0xE85D5D}, {Shape::Ellipse, 250, 130, 16, 16, 0xF2C9A0},
                {Shape::Rect, 238, 146, 24, 30, 0x3F6FA8}, {Shape::Ellipse, 390, 130, 16, 16, 0xF2C9A0},
                {Shape::Rect, 378, 146, 24, 30, 0xC2504A}, {Shape::Ellipse, 320, 150, 11, 11, 0xF2C9A0},
                {Shape::Rect, 312, 161, 16, 18, 0xFFB36B}};
    case 1: // two speech bubbles
        return {{Shape::Rect, 0, 0, kBannerWidth, kBannerHeight, 0xFFE8CC}, {Shape::Ellipse, 230, 95, 130, 55, 0xFFFFFF},
                {Shape::Triangle, 170, 130, 140, 185, 0xFFFFFF, 220, 140}, {Shape::Ellipse, 420, 140, 110, 48, 0xFDA74A},
                {Shape::Triangle, 470, 170, 510, 215, 0xFDA74A, 440, 180}, {Shape::Rect, 160, 85, 140, 8, 0xC3C3C3},
                {Shape::Rect, 160, 105, 100, 8, 0xC3C3C3}};
    case 3: // a child with balloons
        return {sky, {Shape::Rect, 0, 180, kBannerWidth, 50, 0x5FA85F}, {Shape::Ellipse, 320, 120, 18, 18, 0xF2C9A0},
                {Shape::Rect, 306, 138, 28, 42, 0xFFB36B}, {Shape::Ellipse, 260, 50, 24, 30, 0xE85D5D},
                {Shape::Ellipse, 330, 35, 24, 30, 0xFFD84C}, {Shape::Ellipse, 395, 55, 24, 30, 0x4A90C8},
                {Shape::Rect, 259, 80, 2, 60, 0x666666}, {Shape::Rect, 329, 65, 2, 75, 0x666666},
                {Shape::Rect, 394, 85, 2, 55, 0x666666}};
    default:
        return {{Shape::Rect, 0, 0, kBannerWidth, kBannerHeight, 0xDBDADA}, {Shape::Rect, 270, 95, 100, 40, 0xC3C3C3}};
    }
}

json headBanners(Server& s)
{
    {
        std::lock_guard lock(boardLock());
        if (testBanners())
            return *testBanners();
    }
    // Each banner's command ("pageIOS"): a navigation name, the service's activity page, the contest pages; the banner
    // of no feed carries a command of a later format, which clients ignore.
    const std::string base = "http://" + s.hostPort();
    const std::pair<int, json> banners[] = {
        {2, json{{"action", "showFamilySharePage:"}}},
        {1, json{{"action", "https://" + s.tlsHostPort() + "/web/activity"}, {"title", "本周话题"}}},
        {3, json{{"action", "showChildrenPresentation:"}}},
        {9, json{{"version", 2}, {"action", "showDiscover:"}}}};
    json list = json::array();
    long long createAt = 1700000000000LL;
    for (const auto& [type, command] : banners)
        list.push_back(json{{"pic", base + "/fixtures/banner/" + std::to_string(type) + ".png"}, {"type", type},
                            {"pageIOS", command.dump()}, {"createAt", createAt++}});
    return list;
}

void bannerPicture(Server&, const Request& req, Response& res)
{
    const int type = std::stoi(req.matches[1].str());
    if (req.matches[2] == "svg")
        res.set_content(devserver::drawing::svg(bannerScene(type), kBannerWidth, kBannerHeight), "image/svg+xml");
    else
        res.set_content(devserver::drawing::png(bannerScene(type), kBannerWidth, kBannerHeight), "image/png");
}

} // namespace

bool devserver::board::isBoardRequest(const Request& req)
{
    const std::string type = devserver::formValue(req, "type");
    if (!type.empty())
        return type == "5" || type == "6";
    for (const auto& [key, value] : devserver::formFields(req))
        if (key == "types")
            return value == "6";
    return false;
}

void devserver::board::uploadBoardVideo(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "UploadVideo", res))
        return;
    const std::string user = me->value("userId", "");
    const std::string owner = ownerOf(s, req, "friendId", "contact", user);
    if (owner.empty() || !related(s, owner, user))
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    const auto video = req.has_file("video") ? req.get_file_value("video") : httplib::MultipartFormData{};
    const auto image = req.has_file("image") ? req.get_file_value("image") : httplib::MultipartFormData{};
    const auto picType = devserver::feed::checkVideoUpload(video, image, res);
    if (!picType)
        return;
    const std::string url = devserver::feed::storeMedia(s, video.content, ".mp4");
    const std::string pic = devserver::feed::storeMedia(s, image.content, std::string(".") + devserver::extensionOf(*picType));
    // The client sends width first; messages carry height first.
    const std::string ratio = devserver::formValue(req, "ratio");
    const auto cut = ratio.find('_');
    json tip{{"type", 3},
             {"info", json{{"content", devserver::formValue(req, "message")}, {"picUrl", json::array({pic})}, {"videoUrl", url}}},
             {"length", devserver::numberOf(devserver::formValue(req, "vlength"))},
             {"fsize", (long long)video.content.size()}};
    if (cut != std::string::npos)
        tip["ratio"] = ratio.substr(cut + 1) + "_" + ratio.substr(0, cut);
    const json kept = addTip(s, user, owner, tip);
    devserver::replyJson(res, json{{"accountId", user}, {"uid", kept["tid"]},
                                   {"createAt", std::to_string(kept["createAt"].get<long long>())}, {"pic", pic},
                                   {"videoUrl", url}});
}

void devserver::board::commentlist(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long first = std::max(0LL, devserver::numberOf(devserver::formValue(req, "firstNumber")));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    if (count <= 0)
        count = 1000;
    std::lock_guard lock(boardLock());
    json out = json::array();
    for (const auto& [key, value] : devserver::formFields(req)) {
        if (key != "objIds")
            continue;
        const long long objectId = devserver::numberOf(value);
        const auto tip = tipByObject(s, objectId);
        if (!tip || !related(s, tip->value("owner", ""), user))
            continue;
        const json all = s.store().loadJson(kCommentNs, std::to_string(objectId), json::array());
        json page = json::array();
        for (long long i = first; i < (long long)all.size() && i < first + count; ++i)
            page.push_back(all[size_t(i)]);
        out.push_back(json{{"objectId", objectId}, {"commentList", page}});
    }
    devserver::replyJson(res, json{{"usercomments", out}});
}

void devserver::board::commentadd(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long objectId = devserver::numberOf(devserver::formValue(req, "objId"));
    const std::string content = devserver::formValue(req, "content");
    std::optional<json> tip;
    {
        std::lock_guard lock(boardLock());
        tip = tipByObject(s, objectId);
    }
    if (!tip || !related(s, tip->value("owner", ""), user))
        return devserver::replyError(res, "ERROR_00301", "留言不存在");
    if (content.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    const std::string toUser = devserver::formValue(req, "toUser");
    const long long now = acct::nowMs();
    json comment = commentRecord(s, user, content, now);
    std::optional<json> addressee;
    if (!devserver::nameAddressee(s, toUser, "aliasName", comment, addressee, res))
        return;
    keepComment(s, objectId, comment);
    json extra = comment;
    extra["createAt"] = now;
    extra["type"] = 6;
    extra["objInfo"] = json{{"id", tip->value("id", 0LL)}, {"objectId", objectId}, {"type", 6},
                            {"content", tip->value("info", json::object()).value("content", "")},
                            {"createAt", tip->value("createAt", 0LL)}};
    // Routed by this server's record of the message, whatever author the client named.
    std::set<std::string> audience{tip->value("userId", ""), tip->value("owner", ""), user};
    if (!toUser.empty())
        audience.insert(toUser);
    notify(s, audience, 1100, user, extra);
    devserver::replyJson(res, json{{"id", comment["id"]}, {"tid", comment["tid"]}, {"createAt", now}});
}

bool devserver::board::commentdel(Server& s, const std::string& user, long long commentId, Response& res)
{
    std::lock_guard lock(boardLock());
    const long long last = devserver::numberOf(s.store().get(kSeqNs, "id").value_or(""));
    if (commentId <= kIdBase || commentId > kIdBase + last)
        return false;
    for (long long id = kIdBase + 1; id <= kIdBase + last; ++id) {
        const auto tip = tipById(s, id);
        if (!tip)
            continue;
        const std::string key = std::to_string(id + kObjectOffset);
        json all = s.store().loadJson(kCommentNs, key, json::array());
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->value("id", 0LL) == commentId) {
                if (std::to_string(it->value("userId", 0LL)) != user)
                    devserver::replyError(res, "ERROR_00303", "只能删除自己的评论");
                else {
                    all.erase(it);
                    s.store().put(kCommentNs, key, all.dump());
                    devserver::replyJson(res, json::object());
                }
                return true;
            }
    }
    return false;
}

namespace {

void testBanners(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    std::lock_guard lock(boardLock());
    if (body.is_object() && body.contains("headpic") && body["headpic"].is_array())
        testBanners() = body["headpic"];
    else
        testBanners().reset();
    devserver::replyJson(res, json{{"result", 0}});
}

void testBoardLists(Server&, const Request& req, Response& res)
{
    const std::string user = req.get_param_value("user");
    json out = json::array();
    std::lock_guard lock(boardLock());
    for (const json& entry : listLog())
        if (user.empty() || entry.value("user", "") == user)
            out.push_back(json{{"owner", entry["owner"]}, {"countNumber", entry["countNumber"]}, {"lastId", entry["lastId"]}});
    devserver::replyJson(res, json{{"lists", out}});
}

// The fixture video message's first frame: roses in a garden (480 x 640, the clip's shape).
std::string roseFrame()
{
    using devserver::drawing::Shape;
    return devserver::drawing::png({{Shape::Rect, 0, 0, 480, 640, 0x9CCBF0}, {Shape::Rect, 0, 380, 480, 260, 0x5FA85F},
                                    {Shape::Ellipse, 140, 330, 46, 46, 0xE85D5D}, {Shape::Ellipse, 250, 290, 52, 52, 0xD94A6A},
                                    {Shape::Ellipse, 350, 345, 42, 42, 0xF07C8C}, {Shape::Rect, 138, 376, 5, 140, 0x3F8F5F},
                                    {Shape::Rect, 248, 342, 5, 180, 0x3F8F5F}, {Shape::Rect, 348, 387, 5, 130, 0x3F8F5F},
                                    {Shape::Ellipse, 410, 80, 40, 40, 0xFFD84C}},
                                   480, 640);
}

json seedBoards(Server& s, const std::string& user, const std::string& portraits)
{
    const json doc = devserver::fixtures::read("boards.json");
    json people = json::object();
    for (const json& p : doc.value("people", json::array())) {
        char mobile[16];
        std::snprintf(mobile, sizeof mobile, "1394%07lld", s.store().nextId("board_fixture_people") % 10000000);
        const std::string id = devserver::fixtures::newPerson(s, mobile, p, portraits).value("userId", "");
        people[p.value("key", "")] = id;
        devserver::relatives::link(s, user, id, json::object(), json::object());
    }
    const auto idOf = [&](const json& key) {
        const std::string k = key.is_string() ? key.get<std::string>() : "";
        return k == "owner" ? user : people.value(k, "");
    };
    const json messages = doc.value("messages", json::array());
    const long long now = acct::nowMs();
    json kept = json::array();
    // The file lists the newest first; the board keeps the oldest first.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const json& m = *it;
        const long long createAt = now - m.value("minutesAgo", 0LL) * 60000;
        json tip{{"type", m.value("type", 1)}, {"info", json{{"content", m.value("content", "")}}}};
        if (m.contains("video")) {
            std::ifstream in(devserver::fixtures::folder() + "/demo_history/clip.mp4", std::ios::binary);
            const std::string movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            tip["info"]["videoUrl"] = devserver::feed::storeMedia(s, movie, ".mp4");
            tip["info"]["picUrl"] = json::array({devserver::feed::storeMedia(s, roseFrame(), ".png")});
            tip["length"] = m["video"].value("length", 0);
            tip["ratio"] = m["video"].value("ratio", "");
            tip["fsize"] = (long long)movie.size();
        }
        const json stored = keepTip(s, idOf(m["author"]), user, tip, createAt);
        long long at = createAt;
        for (const json& c : m.value("comments", json::array())) {
            at += 60000;
            json comment = commentRecord(s, idOf(c["author"]), c.value("content", ""), at);
            keepComment(s, stored["objectId"].get<long long>(), comment);
        }
        kept.insert(kept.begin(), stored["id"]);
    }
    const json number = doc.value("numberOwner", json::object());
    devserver::relatives::addNumber(s, user, number.value("mobile", ""), number.value("name", ""));
    keepTip(s, user, std::string(kNumberBoard) + number.value("mobile", ""),
            json{{"type", 1}, {"info", json{{"content", number.value("message", "")}}}}, now - number.value("minutesAgo", 0LL) * 60000);
    return json{{"added", kept.size()}, {"people", people}, {"messages", kept}, {"numberOwner", number.value("mobile", "")}};
}

void seedBoardFixtures(Server& s, const Request& req, Response& res)
{
    const std::string portraits = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    devserver::fixtures::seedOncePerUser(s, req, res, "board_fixtures",
                                         [&](const std::string& user) { return seedBoards(s, user, portraits); });
}

void headPictures(Server& s, const Request& req, Response& res)
{
    if (devserver::feed::answerTestRefusal(s, "share_getheadpic", res))
        return;
    if (devserver::formValue(req, "client") != "2")
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    devserver::replyJson(res, json{{"headpic", headBanners(s)}});
}

} // namespace

OL_DEVSERVER_FEATURE(board)
{
    server.endpoint("tipCount", tipCount);
    server.endpoint("tiplist", tiplist);
    server.endpoint("tipdetail", tipdetail);
    server.endpoint("tipLatest", tipLatest);
    server.endpoint("tipRemove", tipRemove);
    server.endpoint("tipTextAdd", tipTextAdd);
    server.endpoint("share_getheadpic", headPictures);
    server.http().Get(R"(/fixtures/banner/([1-9])\.(svg|png))", server.handler(bannerPicture));
    server.testPost("/test/banners", server.handler(testBanners));
    server.testGet("/test/board/lists", server.handler(testBoardLists));
    server.testPost("/test/fixtures/boards", server.handler(seedBoardFixtures));
}
