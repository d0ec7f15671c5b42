// The photo contests: baby show ("babySeason" 4, role and category 4, comments of type 8) and hot mom
// ("babySeason" 1, role and category 20, comments of type 20). Entries (namespace "contest_entry", one JSON
// record per id) carry {id, objectId, userId, role, type, tid, info {content, picUrl[]}, createAt, status (1 shown,
// 0 under review), votes, flowers, deleted}.
//   share_babylst / share_hotlst        newest first, "uid" one user's entries, paged by "lastId", "countNumber"
//   share_babyhot / share_hothot        most votes first     share_favorhot  most flowers first (hot mom)
//   share_babyrankings                  by votes with their "rank", told apart by "babySeason"
//   share_babydetail / share_hotdetail  "id" -> {share}; share_babyrm / share_hotrm  own entries only
//   (the lists and removals may be refused once through /test/feed/refuse as "contest_list", "contest_remove")
//   sharestats   "objectId", "category": one vote per voter, entry and server day (ERROR_00304); ERROR_00901 a
//                deleted entry, ERROR_00903 a season that has ended, ERROR_00906 an entry under review
// "cancelPraise" of type 4 or 20 takes back the caller's vote of the server day (ERROR_00305 without one);
// "commentdel" deletes the caller's own comment on an entry; "commentlist" with "forward" 1 gives newest first.
// Flowers given to an entry ("sendFlower" of the flowers feature) raise its "flowers".
// The family feed's shared endpoints hand the contests' categories here: "sharecounts" with categories 4, 8 and
// 20 answer the votes under "stats" of the asked category; "commentadd"/"commentlist" with type 8 or 20 keep the
// entries' comments, and a new comment pushes 1100 {type, objInfo, ...} to the entry's author and the commenter.
// Entries not approved (status 0 under review, -1 refused) are listed only to their author, in the lists of their
// own "uid"; approved entries there carry their "rank" among the approved entries of their contest by votes.
// A picture upload with "show" 1 (feed.cpp's UploadPicture) adds an entry under review.
// Test hooks:
//   POST /test/contests/seed {"entries": [{userId, role, content, picUrl, status, votes, flowers}]} -> {ids, objectIds}
//   POST /test/contests/end {"role": 4|20}   the season of that contest ends
//   POST /test/fixtures/contests              the entrants of fixtures/contests.json with their albums, once
//                                             -> {"entrants": [{userId, role, ids, objectIds}]}
//   POST /test/contests/review {"id", "status": 1|-1}   the review of an entry: approved or refused
// The contest fixture (fixtures/contest/contest.json), the contests as a lived-in service shows them:
//   GET /fixtures/contest/MOTIF_WxH.png   a drawn picture of an entry (MOTIF_WxH.svg the same drawing)
//   POST /test/fixtures/contest {"userId"} -> {added, people: [userIds], entries: [{id, objectId, role}] (the file's
//        order), own: [{id, objectId, role, status}], headpic: [banners as /test/banners takes them], points}
//        makes the entries of both contests once per server and gives the user, once, its own entries, its flowers
//        and its points. An entry's "ratio" is its picture's "height_width".
#include "account_store.h"
#include "chat.h"
#include "drawing.h"
#include "public_feeds.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

// Entries are kept under their decimal id, as "8000000", while votes and comments go by the object
// id, so a handler that gets an object id has to turn it back with entryByObject first. Entries
// are rewritten whole on every change, which is why writers load, change and store them under
// contestLock().
constexpr const char* kEntryNs = "contest_entry";
// Key is voter, underscore, object id; the value is the number of the day of the vote. Only the
// latest day is kept, so a vote on a later day overwrites the marker and the count in the entry is
// the only total.
constexpr const char* kVoteNs = "contest_votes";
// One JSON array per object id, oldest comment first, rewritten whole by each added comment.
constexpr const char* kCommentNs = "contest_comments";
// One counter gives ids to entries and comments alike, so a comment id never equals an entry id
// and entry ids have gaps where comments were written in between.
constexpr const char* kSeqNs = "contest_seq";
// Keyed by role, "4" or "20"; only the stored text "1" closes a contest.
constexpr const char* kEndedNs = "contest_ended";
constexpr long long kFirstId = 8000000;
// An object id is the entry id plus this offset: entry 8000005 has object id 908000005. Kept
// entries, vote keys and comment keys hold the sum, so another offset would cut them off from
// their entries.
constexpr long long kObjectOffset = 900000000LL;
// Dividing a time in milliseconds by this gives a day number: 1700000000000 / 86400000 = 19675,
// the same for every moment of that day.
constexpr long long kDayMs = 24 * 3600 * 1000LL;

// Guards each load, change and store of entries, votes and comments; without it two requests could
// load the same record and the later store would undo the earlier one. A std::mutex cannot be
// taken twice by one thread, so code that holds it calls keepEntry or fixtureEntry, which do not
// lock, and not the public functions such as addEntry or addFlowers, which do.
std::mutex& contestLock()
{
    static std::mutex m;
    return m;
}

// Any value but "1", a missing one included, means the baby show. The role found here is what
// entries are filtered by.
int roleOfSeason(const Request& req) { return devserver::formValue(req, "babySeason") == "1" ? 20 : 4; }

// Scans and parses the whole namespace on each call, dropping the other contest's entries and
// deleted ones. Text that does not parse comes back as a discarded value instead of an exception,
// fails is_object() and is skipped. Entries under review or refused are still in the result;
// callers filter them.
std::vector<json> entriesOf(Server& s, int role)
{
    std::vector<json> out;
    for (const auto& [key, value] : s.store().since(kEntryNs, 0)) {
        json e = json::parse(value, nullptr, false);
        if (e.is_object() && e.value("role", 0) == role && !e.value("deleted", false))
            out.push_back(std::move(e));
    }
    // Ids grow with each new entry, so the highest id first means newest first. The stable sorts
    // by votes or flowers in list and approvedRanks build on this order to settle ties.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a.value("id", 0LL) > b.value("id", 0LL); });
    return out;
}

// Finds a deleted entry as well, since removal only sets a flag, so callers that must not touch
// one check "deleted" themselves. An object id below the offset gives a negative key, under which
// no entry is kept.
std::optional<json> entryByObject(Server& s, long long objectId)
{
    json e = s.store().loadJson(kEntryNs, std::to_string(objectId - kObjectOffset), json::object());
    return e.empty() ? std::nullopt : std::optional<json>(e);
}

// A new entry from IN {userId, role, content, picUrl or pictures[], status, votes, flowers, createAt} under the next
// id, kept; called under the contests' lock.
json keepEntry(Server& s, const json& in)
{
    // Drawn first because the object id is computed from it: id 8000000 gives object id 908000000.
    const long long id = s.store().nextId(kSeqNs, kFirstId);
    json pictures = in.value("pictures", json::array());
    // A list in "pictures" wins over the single "picUrl". Either way "info" ends up with an array,
    // the form that addComment takes the first picture from.
    if (!pictures.is_array() || pictures.empty())
        pictures = json::array({in.value("picUrl", "")});
    // Any role but 20 becomes 4, so a kept entry always belongs to one of the two contests. Status
    // defaults to 1, which shows the entry at once without a review. A "ratio" in the input is not
    // taken over; seedEntry adds it afterwards.
    json e{{"id", id},
           {"objectId", id + kObjectOffset},
           {"userId", in.value("userId", "")},
           {"role", in.value("role", 4) == 20 ? 20 : 4},
           {"type", 2},
           {"tid", acct::randomToken()},
           {"info", json{{"content", in.value("content", "")}, {"picUrl", pictures}}},
           {"createAt", in.value("createAt", acct::nowMs())},
           {"status", in.value("status", 1)},
           {"votes", in.value("votes", 0)},
           {"flowers", in.value("flowers", 0)}};
    s.store().put(kEntryNs, std::to_string(id), e.dump());
    return e;
}

// Held for the whole of the entrants' seeding, so a second call waits and then finds the stored
// answer. It is apart from contestLock() because the seeding takes that one itself, and the same
// thread could not lock it again.
std::mutex& fixtureLock()
{
    static std::mutex m;
    return m;
}

// Name, alias, gender and portrait are looked up in the author's account at each view and not
// stored in the entry, so a changed profile shows on old entries too. Without an account the view
// is still built, with gender -1. The vote count is given under three keys with the same value.
json entryView(Server& s, const json& e, int rank = 0)
{
    const json author = acct::find(s, e.value("userId", "")).value_or(json::object());
    json v{{"id", e.value("id", 0LL)},
           {"objectId", e.value("objectId", 0LL)},
           {"userId", devserver::numberOf(e.value("userId", ""))},
           {"tid", e.value("tid", "")},
           {"realName", author.value("realName", "")},
           {"aliasName", author.value("alias", "")},
           {"gender", author.value("gender", -1)},
           {"picUrl", author.value("picUrl", "")},
           {"category", e.value("role", 4)},
           {"type", e.value("type", 2)},
           {"info", e.value("info", json::object())},
           {"createAt", e.value("createAt", 0LL)},
           {"status", e.value("status", 1)},
           {"upCount", e.value("votes", 0)},
           {"voteCount", e.value("votes", 0)},
           {"userCount", e.value("votes", 0)},
           {"flowerCount", e.value("flowers", 0)}};
    if (e.contains("ratio"))
        v["ratio"] = e["ratio"];
    // Ranks start at 1; 0 stands for no rank, and the key is then left out.
    if (rank > 0)
        v["rank"] = rank;
    return v;
}

// The places of the approved entries of ROLE by votes (ties by age, as the rankings list them), by entry id; an
// entry not approved has none. Worked out once a request: an own list of N entries asks for N of them.
std::unordered_map<long long, int> approvedRanks(Server& s, int role)
{
    std::vector<json> entries = entriesOf(s, role);
    std::erase_if(entries, [](const json& x) { return x.value("status", 1) != 1; });
    // Stable, so equal votes stay newest first as entriesOf left them. Entries 8000003 with 5
    // votes, 8000002 with 5 and 8000001 with 7 come out as 8000001, 8000003, 8000002 with ranks 1,
    // 2 and 3.
    std::stable_sort(entries.begin(), entries.end(), [](const json& a, const json& b) { return a.value("votes", 0) > b.value("votes", 0); });
    std::unordered_map<long long, int> ranks;
    for (size_t i = 0; i < entries.size(); ++i)
        ranks.emplace(entries[i].value("id", 0LL), int(i + 1));
    return ranks;
}

// Common body of the four list endpoints, told apart by the order word. It filters first, then
// sorts, then cuts the page, so that "lastId" and the count refer only to entries the caller may
// see.
void list(Server& s, const Request& req, Response& res, const std::string& order)
{
    auto me = acct::authorise(s, req, res);
    // The test refusal is asked for only once the caller is authorised, since || stops at a failed
    // login; a call without a valid login therefore never reaches it.
    if (!me || devserver::feed::answerTestRefusal(s, "contest_list", res))
        return;
    const int role = roleOfSeason(req);
    std::vector<json> entries = entriesOf(s, role);
    const std::string uid = devserver::formValue(req, "uid");
    // Only a "uid" that names the caller makes the list an own one. A list without "uid" hides the
    // caller's unapproved entries as well.
    const bool own = !uid.empty() && uid == me->value("userId", "");
    if (!uid.empty())
        std::erase_if(entries, [&](const json& e) { return e.value("userId", "") != uid; });
    // Other people's entries and the general lists show status 1 only; an own list keeps those
    // under review (0) and refused (-1).
    if (!own)
        std::erase_if(entries, [](const json& e) { return e.value("status", 1) != 1; });
    const char* key = order == "flowers" ? "flowers" : "votes";
    // "newest" needs no sort, as entriesOf already gives that order. "votes" and "rank" sort alike
    // and differ only in the rank numbers given out below.
    if (order != "newest")
        std::stable_sort(entries.begin(), entries.end(), [key](const json& a, const json& b) { return a.value(key, 0) > b.value(key, 0); });
    const long long last = devserver::numberOf(devserver::formValue(req, "lastId"));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    // Out of range falls back to 20 and is not cut to the limit: 400 is honoured, 401 gives 20, as
    // do 0 and negative counts.
    if (count <= 0 || count > 400)
        count = 20;
    // An own list holds one user's entries only, so places in it say nothing about the contest;
    // the ranks are worked out from all approved entries of the role. Other lists skip this second
    // scan and keep an empty map.
    const std::unordered_map<long long, int> ranks = own && order != "rank" ? approvedRanks(s, role) : std::unordered_map<long long, int>{};
    // Gives 0 for an entry that is not approved, which entryView turns into no "rank" at all.
    const auto approvedRank = [&](const json& e) {
        const auto at = e.value("status", 1) == 1 ? ranks.find(e.value("id", 0LL)) : ranks.end();
        return at == ranks.end() ? 0 : at->second;
    };
    json out = json::array();
    // "lastId" is the last entry of the previous page: everything up to and including it is
    // skipped and the page starts with the next one. Without it the page starts at the top. An id
    // that is not in the list leaves this false to the end, so the answer is an empty page.
    bool after = last <= 0;
    int rank = 0;
    for (const auto& e : entries) {
        // Counted before the skip, so ranks run on across pages: after a first page of 20, the
        // next page's first entry has rank 21.
        ++rank;
        if (!after) {
            after = e.value("id", 0LL) == last;
            continue;
        }
        if ((long long)out.size() >= count)
            break;
        // The ranking gives the place in this list, an own list the place among the contest's
        // approved entries, and the other lists none.
        out.push_back(entryView(s, e, order == "rank" ? rank : own ? approvedRank(e) : 0));
    }
    devserver::replyJson(res, json{{"usershare", out}, {"firstNumber", 0}});
}

// Takes the entry id, not the object id.
void detail(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    json e = s.store().loadJson(kEntryNs, std::to_string(id), json::object());
    // An entry of the other contest is answered like a deleted one, so a hot mom entry is found
    // only when the request carries "babySeason" 1. The view is built without a rank.
    if (e.empty() || e.value("deleted", false) || e.value("role", 0) != roleOfSeason(req))
        return devserver::replyError(res, "ERROR_00901", "此信息已被用户删除！");
    devserver::replyJson(res, json{{"share", entryView(s, e)}});
}

// Deletion sets a flag and keeps the record. Lists skip the entry from then on, and votes, flowers
// and new comments find the flag and leave it alone; its comments and vote markers stay in the
// store.
void remove(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me || devserver::feed::answerTestRefusal(s, "contest_remove", res))
        return;
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    // Taken before the load: a vote counted between load and store would otherwise be lost when
    // the whole record is written back.
    std::lock_guard lock(contestLock());
    json e = s.store().loadJson(kEntryNs, std::to_string(id), json::object());
    // An unknown id, an entry already deleted and somebody else's entry all get the same answer,
    // so removing the same entry twice fails the second time.
    if (e.empty() || e.value("deleted", false) || e.value("userId", "") != me->value("userId", ""))
        return devserver::replyError(res, "ERROR_00302", "只能删除自己的动态");
    e["deleted"] = true;
    s.store().put(kEntryNs, std::to_string(id), e.dump());
    devserver::replyJson(res, json::object());
}

// The checks run in a fixed order and the first that fails decides the answer: deleted, season
// ended, not approved, already voted today. An unapproved entry of an ended season thus answers
// ERROR_00903, not ERROR_00906.
void vote(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long objectId = devserver::numberOf(devserver::formValue(req, "objectId"));
    // Covers the day check as well as the writes, so two simultaneous votes of one user cannot
    // both find the day free.
    std::lock_guard lock(contestLock());
    auto e = entryByObject(s, objectId);
    if (!e || e->value("deleted", false))
        return devserver::replyError(res, "ERROR_00901", "此信息已被用户删除！");
    if (s.store().get(kEndedNs, std::to_string(e->value("role", 4))).value_or("") == "1")
        return devserver::replyError(res, "ERROR_00903", "投票已结束");
    if (e->value("status", 1) != 1)
        return devserver::replyError(res, "ERROR_00906", "正在审核中");
    // One vote per voter, entry and day of the server's clock.
    const std::string key = user + "_" + std::to_string(objectId);
    // A day number and not a 24-hour wait: a vote just before the number changes can be followed
    // by another right after it.
    const std::string today = std::to_string(acct::nowMs() / kDayMs);
    if (s.store().get(kVoteNs, key).value_or("") == today)
        return devserver::replyError(res, "ERROR_00304", "今天已经投过");
    (*e)["votes"] = e->value("votes", 0) + 1;
    // Marker and count belong together. The count alone would let the user vote again today; the
    // marker alone would use up the day without a vote counted.
    s.store().transaction([&] {
        s.store().put(kVoteNs, key, today);
        s.store().put(kEntryNs, std::to_string(e->value("id", 0LL)), e->dump());
    });
    devserver::replyJson(res, json{{"objectId", objectId}, {"total", (*e)["votes"]}});
}

} // namespace

// Decides by the first field named "type", "types" or "categories" and looks at no later one:
// "categories" 1 followed by "categories" 4 is not a contest request.
bool devserver::contests::isContestRequest(const Request& req)
{
    for (const auto& [key, value] : devserver::formFields(req))
        if (key == "type" || key == "types" || key == "categories")
            return value == "4" || value == "8" || value == "20";
    return false;
}

// Each answer sits under the category as it was asked, which is not compared with the entry's
// role. Object id 908000001 asked with category 4 and holding 7 votes gives "stats" {"4":
// {"908000001": 7}}. Unknown and deleted entries are left out, not answered with 0.
json devserver::contests::counts(Server& s, const Request& req)
{
    json stats = json::object(), comments = json::object();
    // The pairs in the order asked: the n-th "objIds" with the n-th "categories".
    const std::vector<std::string> objectIds = devserver::formValues(req, "objIds");
    const std::vector<std::string> categories = devserver::formValues(req, "categories");
    // Stops at the shorter list, so an object id without a category of its own is ignored.
    for (std::size_t i = 0; i < objectIds.size() && i < categories.size(); ++i) {
        const std::string& objectId = objectIds[i];
        const std::string& category = categories[i];
        if (auto e = entryByObject(s, devserver::numberOf(objectId)); e && !e->value("deleted", false)) {
            stats[category][objectId] = e->value("votes", 0);
            comments[category][objectId] = s.store().loadJson(kCommentNs, objectId, json::array()).size();
        }
    }
    return json{{"comments", comments}, {"mypraise", json::object()}, {"stats", stats}, {"visits", json::object()}};
}

// The caller passes in the user, as nothing here authorises the request. The comment is stored
// under the lock first and the notices go out after that, so they carry the id and row the comment
// was given.
void devserver::contests::addComment(Server& s, const std::string& user, const Request& req, Response& res)
{
    const long long objectId = devserver::numberOf(devserver::formValue(req, "objId"));
    auto e = entryByObject(s, objectId);
    if (!e || e->value("deleted", false))
        return devserver::replyError(res, "ERROR_00901", "此信息已被用户删除！");
    const std::string content = devserver::formValue(req, "content");
    if (content.empty())
        return devserver::replyError(res, "ERROR_00014", "参数无效");
    // Name, alias and portrait are copied into the comment, unlike in entryView, so old comments
    // keep the profile as it was when they were written.
    const json author = acct::find(s, user).value_or(json::object());
    json comment{{"tid", acct::randomToken()}, {"userId", devserver::numberOf(user)}, {"realName", author.value("realName", "")},
                 {"aliasName", author.value("alias", "")}, {"picUrl", author.value("picUrl", "")}, {"content", content},
                 {"createAt", acct::nowMs()}};
    {
        // Held only for the change of the array; the block ends before the notices are sent, so
        // other contest requests need not wait for them.
        std::lock_guard lock(contestLock());
        json all = s.store().loadJson(kCommentNs, std::to_string(objectId), json::array());
        comment["id"] = s.store().nextId(kSeqNs, kFirstId);
        // The comment's place counted from 1, as text: with two comments kept, the new one gets
        // "3".
        comment["rows"] = std::to_string(all.size() + 1);
        all.push_back(comment);
        s.store().put(kCommentNs, std::to_string(objectId), all.dump());
    }
    json extra = comment;
    // Comments of the two contests are typed 20 for hot mom (role 20) and 8 for the baby show
    // (role 4), so the role cannot be passed on as it is.
    extra["type"] = e->value("role", 4) == 20 ? 20 : 8;
    extra["objectId"] = objectId;
    const json pics = e->value("info", json::object()).value("picUrl", json::array());
    // A short form of the entry for the notice, with the first picture only and not the whole
    // array.
    extra["objInfo"] = json{{"id", e->value("id", 0LL)}, {"objectId", objectId}, {"type", e->value("type", 2)},
                            {"content", e->value("info", json::object()).value("content", "")},
                            {"picUrl", pics.is_array() && !pics.empty() ? pics[0] : json("")},
                            {"userId", e->value("userId", "")}, {"createAt", e->value("createAt", 0LL)}};
    // The set merges author and commenter when they are the same person, who then gets one notice
    // and not two.
    for (const auto& u : std::set<std::string>{e->value("userId", ""), user})
        devserver::notices::send(s, u, 1100, devserver::notices::kServiceSender, extra);
    devserver::replyJson(res, json{{"id", comment["id"]}, {"tid", comment["tid"]}, {"createAt", comment["createAt"]}, {"rows", comment["rows"]}});
}

// Undoes only a vote of the current day; one from an earlier day stays counted, because the marker
// then holds another day number. The count never goes below 0. The marker is reset along with it,
// in one transaction for the same reason as in vote.
void devserver::contests::cancelVote(Server& s, const std::string& user, long long objectId, Response& res)
{
    std::lock_guard lock(contestLock());
    auto e = entryByObject(s, objectId);
    if (!e || e->value("deleted", false))
        return devserver::replyError(res, "ERROR_00901", "此信息已被用户删除！");
    const std::string key = user + "_" + std::to_string(objectId);
    if (s.store().get(kVoteNs, key).value_or("") != std::to_string(acct::nowMs() / kDayMs))
        return devserver::replyError(res, "ERROR_00305", "今天还没有投票");
    (*e)["votes"] = std::max(0, e->value("votes", 0) - 1);
    s.store().transaction([&] {
        s.store().put(kVoteNs, key, "");
        s.store().put(kEntryNs, std::to_string(e->value("id", 0LL)), e->dump());
    });
    devserver::replyJson(res, json::object());
}

// The shared helper works on the same comment arrays that addComment and seedComment rewrite, so
// it runs under their lock.
bool devserver::contests::deleteComment(Server& s, const std::string& user, long long commentId, Response& res)
{
    std::lock_guard lock(contestLock());
    return devserver::deleteOwnComment(s, kCommentNs, user, commentId, res);
}

// An unknown or deleted entry is passed over silently, as there is no response to put an error in.
// Takes the contests' lock itself, so the caller must not hold it.
void devserver::contests::addFlowers(Server& s, const std::string& objectId, long long count)
{
    std::lock_guard lock(contestLock());
    auto e = entryByObject(s, devserver::numberOf(objectId));
    if (!e || e->value("deleted", false))
        return;
    (*e)["flowers"] = e->value("flowers", 0LL) + count;
    s.store().put(kEntryNs, std::to_string(e->value("id", 0LL)), e->dump());
}

// Builds the record itself and not through keepEntry, since an upload carries a "ratio" and starts
// at status 0. Until testContestsReview approves it, only its author sees it in the lists and
// votes on it answer ERROR_00906.
json devserver::contests::addUploadedEntry(Server& s, const std::string& user, const Request& req, const std::vector<std::string>& urls)
{
    std::lock_guard lock(contestLock());
    const long long id = s.store().nextId(kSeqNs, kFirstId);
    // In an upload, type 8 means hot mom (role 20) and anything else the baby show. In comments 8
    // stands for the baby show, so the two mappings must not be merged.
    json e{{"id", id},
           {"objectId", id + kObjectOffset},
           {"userId", user},
           {"role", devserver::formValue(req, "type") == "8" ? 20 : 4},
           {"type", 2},
           {"tid", acct::randomToken()},
           {"info", json{{"content", devserver::formValue(req, "content")}, {"picUrl", urls}}},
           {"ratio", devserver::formValue(req, "ratio")},
           {"createAt", acct::nowMs()},
           {"status", 0},
           {"votes", 0},
           {"flowers", 0}};
    s.store().put(kEntryNs, std::to_string(id), e.dump());
    return e;
}

// Answers one group per "objIds" field, in the order of the fields, each cut to the same window.
// Ids without an entry get no group. Paging goes by position here, not by a last id as in list.
json devserver::contests::commentGroups(Server& s, const Request& req)
{
    const long long first = std::max(0LL, devserver::numberOf(devserver::formValue(req, "firstNumber")));
    long long count = devserver::numberOf(devserver::formValue(req, "countNumber"));
    if (count <= 0)
        count = 1000;
    json groups = json::array();
    for (const auto& [key, value] : devserver::formFields(req)) {
        if (key != "objIds" || !entryByObject(s, devserver::numberOf(value)))
            continue;
        json all = s.store().loadJson(kCommentNs, value, json::array());
        // Turned round before the page is cut, so "firstNumber" then counts from the newest
        // comment.
        if (devserver::formValue(req, "forward") == "1")
            std::reverse(all.begin(), all.end());
        json page = json::array();
        // With 25 comments, "firstNumber" 20 and "countNumber" 20 this gives positions 20 to 24,
        // five comments; a start past the end gives an empty list.
        for (long long i = first; i < (long long)all.size() && i < first + count; ++i)
            page.push_back(all[size_t(i)]);
        groups.push_back(json{{"objectId", devserver::numberOf(value)}, {"commentList", page}});
    }
    return json{{"usercomments", groups}};
}

// keepEntry stores the record without a "ratio", so with one given it is added and the record
// stored a second time, still under the same lock.
json devserver::contests::seedEntry(Server& s, const json& in)
{
    std::lock_guard lock(contestLock());
    json e = keepEntry(s, in);
    if (in.contains("ratio")) {
        e["ratio"] = in["ratio"];
        s.store().put(kEntryNs, std::to_string(e.value("id", 0LL)), e.dump());
    }
    return e;
}

// A "tid" in the given comment is kept, while "id" and "rows" are always set here. Neither looks
// up the entry nor sends notices, unlike addComment.
json devserver::contests::seedComment(Server& s, long long objectId, json comment)
{
    std::lock_guard lock(contestLock());
    json all = s.store().loadJson(kCommentNs, std::to_string(objectId), json::array());
    if (!comment.contains("tid"))
        comment["tid"] = acct::randomToken();
    comment["id"] = s.store().nextId(kSeqNs, kFirstId);
    comment["rows"] = std::to_string(all.size() + 1);
    all.push_back(comment);
    s.store().put(kCommentNs, std::to_string(objectId), all.dump());
    return comment;
}

// Passes no status, so the entry counts as approved at once, in contrast to addUploadedEntry.
json devserver::contests::addEntry(Server& s, const std::string& user, int role, const std::string& content, const json& picUrls)
{
    std::lock_guard lock(contestLock());
    return keepEntry(s, json{{"userId", user}, {"role", role}, {"content", content}, {"pictures", picUrls}});
}

namespace {

void testContestsSeed(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    // The object check has to come first, as value() throws on anything that is not an object.
    if (!body.is_object() || !body.value("entries", json()).is_array())
        return devserver::replyError(res, "ERROR_00014", "expects {\"entries\": [...]}");
    json ids = json::array(), objectIds = json::array();
    // Held for the whole batch, so no entry or comment of another request draws an id between
    // these.
    std::lock_guard lock(contestLock());
    // Elements that are not objects are skipped without a gap, so the answered ids can be fewer
    // than the entries sent; "ids" and "objectIds" still match place by place.
    for (const auto& in : body["entries"]) {
        if (!in.is_object())
            continue;
        const json e = keepEntry(server, in);
        ids.push_back(e["id"]);
        objectIds.push_back(e["objectId"]);
    }
    devserver::replyJson(res, json{{"ids", ids}, {"objectIds", objectIds}});
}

// The fixture entrants of fixtures/contests.json: each an account with a portrait and an album of entries, made
// once per server (later calls answer the same people).
json seedFixtureEntrants(Server& s, const std::string& host)
{
    const std::string portraits = host + "/fixtures/portrait/";
    json people = json::array();
    int index = 0;
    for (const json& p : devserver::fixtures::read("contests.json").value("entrants", json::array())) {
        json person;
        {
            // Released at the end of this block, before the contests' lock is taken, so the two
            // are never held together here.
            std::lock_guard lock(acct::lock());
            // The key follows the person's place in the file, so reordering the file gives people
            // other keys.
            person = devserver::fixtures::person(s, "fixture-contest-" + std::to_string(index++), p, portraits);
        }
        const std::string user = person.value("userId", "");
        json ids = json::array(), objectIds = json::array();
        std::lock_guard lock(contestLock());
        const long long now = acct::nowMs();
        // Oldest first, so that ids follow the entries' times as they do for entries posted one after another.
        json entries = p.value("entries", json::array());
        std::stable_sort(entries.begin(), entries.end(),
                         [](const json& a, const json& b) { return a.value("hoursAgo", 0LL) > b.value("hoursAgo", 0LL); });
        // A copy, because the owner, role, time and picture address are filled in before it is
        // kept. An "hoursAgo" of 5 puts the entry 18,000,000 ms before now. The answered ids
        // follow this oldest-first order, not the file's.
        for (json in : entries) {
            in["userId"] = user;
            in["role"] = p.value("role", 4);
            in["createAt"] = now - in.value("hoursAgo", 0LL) * 3600 * 1000;
            in["picUrl"] = host + "/fixtures/chat/" + in.value("picture", "baby") + ".png";
            const json e = keepEntry(s, in);
            ids.push_back(e["id"]);
            objectIds.push_back(e["objectId"]);
        }
        people.push_back(json{{"userId", user}, {"role", p.value("role", 4)}, {"ids", ids}, {"objectIds", objectIds}});
    }
    return json{{"entrants", people}};
}

// The first call's answer is stored and given back word for word afterwards. Its Host header also
// went into the entries' picture addresses, so these keep that host even when a later call uses
// another.
void testFixturesContests(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    constexpr const char* kFixtureNs = "contest_fixtures";
    std::lock_guard once(fixtureLock());
    if (const auto done = server.store().get(kFixtureNs, "all"))
        return devserver::replyJson(res, json::parse(*done));
    const json answer = seedFixtureEntrants(server, "http://" + req.get_header_value("Host"));
    server.store().put(kFixtureNs, "all", answer.dump());
    devserver::replyJson(res, answer);
}

// A body that is no object counts as role 0 and is refused. The mark is read by vote only: lists,
// details and comments of an ended contest work as before.
void testContestsEnd(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const int role = body.is_object() ? body.value("role", 0) : 0;
    if (role != 4 && role != 20)
        return devserver::replyError(res, "ERROR_00014", "expects {\"role\": 4|20}");
    server.store().put(kEndedNs, std::to_string(role), "1");
    devserver::replyJson(res, json::object());
}

// Accepts 1 and -1 only, so an entry cannot be put back under review, but a decision can be
// changed by a second call. Votes and flowers stay as they are. A missing "id" is read as 0 and
// finds no entry.
void testContestsReview(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const long long id = body.is_object() ? body.value("id", 0LL) : 0;
    const int status = body.is_object() ? body.value("status", 0) : 0;
    if (status != 1 && status != -1)
        return devserver::replyError(res, "ERROR_00014", "expects {\"id\", \"status\": 1|-1}");
    std::lock_guard lock(contestLock());
    json e = server.store().loadJson(kEntryNs, std::to_string(id), json::object());
    if (e.empty() || e.value("deleted", false))
        return devserver::replyError(res, "ERROR_00901", "no such entry");
    e["status"] = status;
    server.store().put(kEntryNs, std::to_string(id), e.dump());
    devserver::replyJson(res, json::object());
}

// The contest fixture's pictures: a scene drawn to fill any width and height (a child with balloons, at the seaside,
// among flowers, in the snow, in the bath, with a kite), so that entries come in several aspect ratios.
using devserver::drawing::Shape;

std::vector<Shape> contestScene(const std::string& motif, double w, double h)
{
    const double u = std::min(w, h) / 10, cx = w / 2, ground = h * 0.78;
    // A child standing on the ground line at x: head, body, arms and legs.
    const auto child = [&](double x, unsigned shirt) {
        // Parts are listed back to front: hair, eyes and mouth follow the head they lie on. The
        // figure reaches 6.8 u above the ground; in a landscape picture the ground is 7.8 u below
        // the top edge, so the head still fits.
        return std::vector<Shape>{{Shape::Rect, x - 0.9 * u, ground - 2.2 * u, 0.7 * u, 2.2 * u, 0x3F4F7A},
                                  {Shape::Rect, x + 0.2 * u, ground - 2.2 * u, 0.7 * u, 2.2 * u, 0x3F4F7A},
                                  {Shape::Rect, x - 1.3 * u, ground - 4.6 * u, 2.6 * u, 2.6 * u, shirt},
                                  {Shape::Rect, x - 2.0 * u, ground - 4.4 * u, 0.7 * u, 1.8 * u, shirt},
                                  {Shape::Rect, x + 1.3 * u, ground - 4.4 * u, 0.7 * u, 1.8 * u, shirt},
                                  {Shape::Ellipse, x, ground - 5.6 * u, 1.2 * u, 1.2 * u, 0xF6D3B3},
                                  {Shape::UpperEllipse, x, ground - 5.8 * u, 1.25 * u, 1.0 * u, 0x3A2A1E},
                                  {Shape::Ellipse, x - 0.4 * u, ground - 5.5 * u, 0.13 * u, 0.13 * u, 0x222222},
                                  {Shape::Ellipse, x + 0.4 * u, ground - 5.5 * u, 0.13 * u, 0.13 * u, 0x222222},
                                  {Shape::Rect, x - 0.35 * u, ground - 5.05 * u, 0.7 * u, 0.12 * u, 0xC2504A}};
    };
    std::vector<Shape> out;
    const auto add = [&](std::vector<Shape> more) { out.insert(out.end(), more.begin(), more.end()); };
    // The motif comes straight from the address. A name that matches no branch gets the balloons,
    // so an unknown motif is still answered with a picture.
    if (motif == "sunny") {
        add({{Shape::Rect, 0, 0, w, h, 0x8FD3F4}, {Shape::Rect, 0, ground - 2.5 * u, w, 2.5 * u, 0x3D8FC6},
             {Shape::Rect, 0, ground, w, h - ground, 0xF3DFA2}, {Shape::Ellipse, w - 1.8 * u, 1.8 * u, 1.2 * u, 1.2 * u, 0xFFD84C}});
        add(child(cx, 0xFE7831));
        add({{Shape::Rect, cx + 2.5 * u, ground - 0.8 * u, 1.6 * u, 0.8 * u, 0xE85D5D}});
    } else if (motif == "garden") {
        add({{Shape::Rect, 0, 0, w, h, 0xDDF1E4}, {Shape::Rect, 0, ground, w, h - ground, 0x5FA85F}});
        // Seven flowers in the middle of seven equal strips: at width 700 they stand at 50, 150
        // and so on to 650. Odd ones sit higher than even ones, and the colours repeat every
        // three.
        for (int i = 0; i < 7; ++i) {
            const double x = w * (i + 0.5) / 7, y = ground + (i % 2 ? 0.6 : 1.3) * u;
            add({{Shape::Rect, x - 0.06 * u, y, 0.12 * u, 0.9 * u, 0x2F6B2F},
                 {Shape::Ellipse, x, y, 0.45 * u, 0.45 * u, i % 3 == 0 ? 0xE85D5Du : i % 3 == 1 ? 0xFFD84Cu : 0xC77DD8u}});
        }
        add(child(cx - 1.8 * u, 0x7A5BAE));
        add(child(cx + 1.8 * u, 0x4A90C8));
    } else if (motif == "snow") {
        add({{Shape::Rect, 0, 0, w, h, 0xC9DDF0}, {Shape::Rect, 0, ground, w, h - ground, 0xFFFFFF},
             {Shape::Ellipse, cx + 3 * u, ground - 1.2 * u, 1.4 * u, 1.3 * u, 0xF4F8FC},
             {Shape::Ellipse, cx + 3 * u, ground - 3.1 * u, 0.9 * u, 0.85 * u, 0xF4F8FC},
             {Shape::Triangle, cx + 3 * u, ground - 3.2 * u, cx + 3.9 * u, ground - 3.0 * u, 0xFE7831, cx + 3 * u, ground - 2.9 * u}});
        // The multiplications scatter the flakes without a random source, so the same address
        // always gives the same picture. Flake 3 lies at 111 % 100 = 11 percent of the width and
        // 159 % 60 = 39 percent of the height; none goes below 60 percent.
        for (int i = 0; i < 14; ++i)
            add({{Shape::Ellipse, w * ((i * 37) % 100) / 100.0, h * ((i * 53) % 60) / 100.0, 0.12 * u, 0.12 * u, 0xFFFFFF}});
        add(child(cx - 1.5 * u, 0xC2504A));
    } else if (motif == "bath") {
        // Does not use the child figure: only the head is drawn, its chin at 3.7 u above the
        // ground, just over the tub's rim at 3.6 u.
        add({{Shape::Rect, 0, 0, w, h, 0xE8F4F8}, {Shape::Ellipse, cx, ground - 5.2 * u, 1.5 * u, 1.5 * u, 0xF6D3B3},
             {Shape::UpperEllipse, cx, ground - 5.6 * u, 1.55 * u, 1.1 * u, 0x6B4226},
             {Shape::Ellipse, cx - 0.5 * u, ground - 5.1 * u, 0.15 * u, 0.15 * u, 0x222222},
             {Shape::Ellipse, cx + 0.5 * u, ground - 5.1 * u, 0.15 * u, 0.15 * u, 0x222222},
             {Shape::Rect, w * 0.1, ground - 3.6 * u, w * 0.8, 3.6 * u, 0xFFFFFF}, {Shape::Rect, w * 0.1, ground - 3.6 * u, w * 0.8, 0.5 * u, 0x9CCBF0},
             {Shape::Ellipse, cx + 2.8 * u, ground - 4.0 * u, 0.7 * u, 0.5 * u, 0xFFD84C},
             {Shape::Ellipse, cx + 3.3 * u, ground - 4.6 * u, 0.4 * u, 0.4 * u, 0xFFD84C},
             {Shape::Rect, w * 0.15, ground, 0.5 * u, h - ground, 0xDBDADA}, {Shape::Rect, w * 0.85 - 0.5 * u, ground, 0.5 * u, h - ground, 0xDBDADA}});
        for (int i = 0; i < 6; ++i)
            add({{Shape::Ellipse, w * 0.2 + i * w * 0.12, ground - 3.8 * u - (i % 2) * 0.5 * u, 0.4 * u, 0.4 * u, 0xF4F8FC}});
    } else if (motif == "kite") {
        // Two mirrored triangles share the upright middle line of the kite; a third, very thin one
        // is the string from the child's hand to the kite's lower tip. In a triangle the third
        // corner comes after the colour.
        add({{Shape::Rect, 0, 0, w, h, 0x9CCBF0}, {Shape::Rect, 0, ground, w, h - ground, 0x5FA85F},
             {Shape::Triangle, w * 0.78, h * 0.12, w * 0.78 + 1.5 * u, h * 0.12 + 1.5 * u, 0xE85D5D, w * 0.78, h * 0.12 + 3 * u},
             {Shape::Triangle, w * 0.78, h * 0.12, w * 0.78 - 1.5 * u, h * 0.12 + 1.5 * u, 0xFFD84C, w * 0.78, h * 0.12 + 3 * u},
             {Shape::Triangle, cx + 2.0 * u, ground - 4.2 * u, w * 0.78, h * 0.12 + 3 * u, 0x666666, cx + 2.05 * u, ground - 4.1 * u}});
        add(child(cx, 0x3F8F5F));
    } else { // balloons
        add({{Shape::Rect, 0, 0, w, h, 0xFFF4E8}, {Shape::Rect, 0, ground, w, h - ground, 0xFFD1A3}});
        const unsigned colours[] = {0xE85D5D, 0x4A90C8, 0xFFD84C};
        // The balloons hang 0.1, 1.5 and 2.9 u right of the middle, the second 0.6 u lower. Each
        // string runs from the balloon's lower edge to 3.9 u above the ground, so it is 3.3 u long
        // for the outer two and 2.7 u for the middle one.
        for (int i = 0; i < 3; ++i) {
            const double x = cx + 1.5 * u + (i - 1) * 1.4 * u, y = ground - 8.2 * u + (i % 2) * 0.6 * u;
            add({{Shape::Rect, x - 0.03 * u, y + 1.0 * u, 0.06 * u, ground - 3.9 * u - y - 1.0 * u, 0x666666},
                 {Shape::Ellipse, x, y, 0.8 * u, 1.0 * u, colours[i]}});
        }
        add(child(cx, 0xFE7831));
    }
    return out;
}

// Bounds the work of drawing one picture to 1200 by 1200, or 1,440,000 pixels; the route's four
// digits alone would allow 9999 a side.
constexpr int kMaxPictureSide = 1200;

void contestPicture(Server&, const Request& req, Response& res)
{
    // The route lets only two to four digits through, so std::stoi can neither fail nor overflow
    // here.
    const int w = std::stoi(req.matches[2].str()), h = std::stoi(req.matches[3].str());
    if (w < 16 || h < 16 || w > kMaxPictureSide || h > kMaxPictureSide)
        return devserver::replyRefused(res, 404, "ERROR_00404", "no such picture");
    const std::vector<Shape> scene = contestScene(req.matches[1].str(), w, h);
    if (req.matches[4] == "svg")
        res.set_content(devserver::drawing::svg(scene, w, h), "image/svg+xml");
    else
        res.set_content(devserver::drawing::png(scene, w, h), "image/png");
}

// One fixture entry of the file as a kept entry of USER (status, counts, time and picture from the file).
json fixtureEntry(Server& s, const json& in, const std::string& user, const std::string& pictures, long long now)
{
    // Called under the contests' lock, like keepEntry, which it does not use because the picture
    // address and the "ratio" come from the file's picture size.
    const long long id = s.store().nextId(kSeqNs, kFirstId);
    const json pic = in.value("picture", json::object());
    std::string url = pictures + "gone.png"; // answers 404
    const int w = pic.value("width", 640), h = pic.value("height", 640);
    // The name has to fit the picture route: motif "kite" at 640 by 480 becomes
    // "kite_640x480.png". Sides outside 16 to 1200 would be refused by contestPicture.
    if (!pic.value("broken", false))
        url = pictures + pic.value("motif", "balloons") + "_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    json e{{"id", id},
           {"objectId", id + kObjectOffset},
           {"userId", user},
           {"role", in.value("role", 4) == 20 ? 20 : 4},
           {"type", 2},
           {"tid", acct::randomToken()},
           {"info", json{{"content", in.value("content", "")}, {"picUrl", json::array({url})}}},
           {"createAt", now - in.value("hoursAgo", 0LL) * 3600 * 1000},
           {"status", in.value("status", 1)},
           {"votes", in.value("votes", 0)},
           {"flowers", in.value("flowers", 0)}};
    // Height comes first: 640 wide and 480 high gives "480_640". A broken picture, or one marked
    // "sized" false, gets no ratio, so the lists also contain entries without one.
    if (!pic.value("broken", false) && pic.value("sized", true))
        e["ratio"] = std::to_string(h) + "_" + std::to_string(w);
    s.store().put(kEntryNs, std::to_string(id), e.dump());
    return e;
}

// Reads the keys without defaults from a const object, so all four must be there; fixtureEntry
// sets each of them.
json entryRef(const json& e)
{
    return json{{"id", e["id"]}, {"objectId", e["objectId"]}, {"role", e["role"]}, {"status", e["status"]}};
}

// The fixture's people and their entries, made once per server (kept under "contest_fixture"); answers
// {people, entries}.
json fixtureEntries(Server& s, const json& doc, const std::string& host)
{
    if (auto done = s.store().get("contest_fixture", "entries"))
        return json::parse(*done);
    json people = json::array(), entries = json::array();
    {
        std::lock_guard lock(acct::lock());
        int index = 0;
        // The list keeps the file's order, as the "author" numbers of entries and gifts are places
        // in it.
        for (const json& p : doc.value("people", json::array()))
            people.push_back(devserver::fixtures::person(s, "fixture-contest-" + std::to_string(index++), p,
                                                         host + "/fixtures/portrait/")
                                 .value("userId", ""));
    }
    const long long now = acct::nowMs();
    {
        std::lock_guard lock(contestLock());
        // Oldest first, so that ids grow with time as the newest-first lists expect.
        std::vector<json> in = doc.value("entries", json::array());
        // Sorts places and not the entries, so ids can follow age while results return to the
        // file's order. With "hoursAgo" 2, 50 and 10 the entries are made in the order 1, 2, 0,
        // but made[0] is still the file's first entry, which the "entry" numbers of the gifts rely
        // on.
        std::vector<size_t> order(in.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return in[a].value("hoursAgo", 0) > in[b].value("hoursAgo", 0); });
        std::vector<json> made(in.size());
        for (size_t i : order) {
            const size_t author = in[i].value("author", 0);
            made[i] = fixtureEntry(s, in[i], author < people.size() ? people[author].get<std::string>() : "", host + "/fixtures/contest/", now);
        }
        for (const json& e : made)
            entries.push_back(entryRef(e));
    }
    const json answer{{"people", people}, {"entries", entries}};
    s.store().put("contest_fixture", "entries", answer.dump());
    return answer;
}

// The order matters: the shared people and entries come first because the sent flowers point at
// them, then the user's own entries, which the received flowers point at, and the points last.
json seedContestFixture(Server& s, const std::string& user, const std::string& host)
{
    const json doc = devserver::fixtures::read("contest/contest.json");
    json answer = fixtureEntries(s, doc, host);
    const long long now = acct::nowMs();
    // References into the answer, not copies, and still read at the end; the keys added below must
    // not replace "people" or "entries".
    const json& people = answer["people"];
    const json& entries = answer["entries"];
    json own = json::array();
    std::vector<json> ownKept;
    {
        // The block ends before the flowers are handed out, because addFlowers takes this same
        // lock and would otherwise wait for it forever.
        std::lock_guard lock(contestLock());
        for (const json& in : doc.value("own", json::array())) {
            ownKept.push_back(fixtureEntry(s, in, user, host + "/fixtures/contest/", now));
            own.push_back(entryRef(ownKept.back()));
        }
    }
    for (const json& f : doc.value("flowersSent", json::array())) {
        const size_t i = f.value("entry", 0);
        if (i >= entries.size())
            continue;
        // The short references name no owner, so the full entry is loaded to learn who receives
        // the flowers.
        const json e = s.store().loadJson(kEntryNs, std::to_string(entries[i].value("id", 0LL)), json::object());
        devserver::flowers::keep(s, user, e.value("userId", ""), f.value("count", 1LL), now - f.value("daysAgo", 1LL) * kDayMs,
                                 json{{"objectId", std::to_string(e.value("objectId", 0LL))}, {"category", e.value("role", 4)}});
    }
    for (const json& f : doc.value("flowersReceived", json::array())) {
        // Two places in the file: the user's own entry that gets the flowers and the person who
        // gives them. A gift with either out of range is skipped.
        const size_t i = f.value("own", 0), from = f.value("author", 0);
        if (i >= ownKept.size() || from >= people.size())
            continue;
        const std::string objectId = std::to_string(ownKept[i].value("objectId", 0LL));
        devserver::flowers::keep(s, people[from].get<std::string>(), user, f.value("count", 1LL),
                                 now - f.value("hoursAgo", 1LL) * 3600 * 1000,
                                 json{{"objectId", objectId}, {"category", ownKept[i].value("role", 4)}});
        // Raises the count kept in the entry in addition to recording the gift: an entry with 5
        // flowers in the file and a gift of 3 ends at 8.
        devserver::contests::addFlowers(s, objectId, f.value("count", 1LL));
    }
    devserver::points::add(s, user, doc.value("points", 0LL), 4, "contest fixture");
    json headpic = json::array();
    // A fixed start raised by one per banner, so banners have distinct times in the file's order
    // and the same ones on every server.
    long long createAt = 1700000000000LL;
    for (const json& b : doc.value("banners", json::array()))
        headpic.push_back(json{{"pic", host + "/fixtures/contest/" + b.value("motif", "balloons") + "_640x230.png"},
                               {"type", b.value("type", 3)},
                               {"pageIOS", b.value("action", json::object()).dump()},
                               {"createAt", createAt++}});
    answer["own"] = own;
    answer["headpic"] = headpic;
    // Read after the points were added, so it includes them and whatever the user had before.
    answer["points"] = devserver::points::total(s, user);
    // Counts the shared entries for each user, even when an earlier user's call made them.
    answer["added"] = entries.size() + own.size();
    return answer;
}

// The per-user seeding is recorded under a namespace apart from "contest_fixture", which holds the
// entries shared by all users.
void testFixturesContest(Server& s, const Request& req, Response& res)
{
    const std::string host = "http://" + req.get_header_value("Host");
    devserver::fixtures::seedOncePerUser(s, req, res, "contest_fixture_users",
                                         [&](const std::string& user) { return seedContestFixture(s, user, host); });
}

// These four only fix the order word, since an endpoint handler has no parameter for it.
void listNewest(Server& s, const Request& req, Response& res) { list(s, req, res, "newest"); }
void listByVotes(Server& s, const Request& req, Response& res) { list(s, req, res, "votes"); }
void listByRank(Server& s, const Request& req, Response& res) { list(s, req, res, "rank"); }
void listByFlowers(Server& s, const Request& req, Response& res) { list(s, req, res, "flowers"); }

} // namespace

OL_DEVSERVER_FEATURE(contests)
{
    // Both contests' endpoints share their handlers. Which contest a list or detail is about comes
    // from "babySeason" in the request, not from the endpoint called.
    server.endpoint("share_babylst", listNewest);
    server.endpoint("share_hotlst", listNewest);
    server.endpoint("share_babyhot", listByVotes);
    server.endpoint("share_hothot", listByVotes);
    server.endpoint("share_babyrankings", listByRank);
    server.endpoint("share_favorhot", listByFlowers);
    server.endpoint("share_babydetail", detail);
    server.endpoint("share_hotdetail", detail);
    server.endpoint("share_babyrm", remove);
    server.endpoint("share_hotrm", remove);
    server.endpoint("sharestats", vote);
    server.testPost("/test/contests/seed", server.handler(testContestsSeed));
    server.testPost("/test/contests/end", server.handler(testContestsEnd));
    server.testPost("/test/fixtures/contests", server.handler(testFixturesContests));
    server.testPost("/test/contests/review", server.handler(testContestsReview));
    // contestPicture reads the groups by number: 1 motif, 2 width, 3 height, 4 format. An added
    // group would shift them. The "gone.png" of broken fixture pictures has no size and so does
    // not match.
    server.http().Get(R"(/fixtures/contest/([a-z]{1,20})_(\d{2,4})x(\d{2,4})\.(png|svg))", server.handler(contestPicture));
    server.testPost("/test/fixtures/contest", server.handler(testFixturesContest));
}
