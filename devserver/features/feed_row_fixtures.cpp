// The feeds' posts of every kind as a lived-in service holds them (fixtures/feed_rows.json):
//   POST /test/fixtures/feed_rows {"userId"} -> {added, now, family: [share ids], contests: [{id, role}],
//        anonymous: [post ids], detail {id, role}, commentNotices: [{feed, extra}]}
//        gives the user, once, posts of its relatives in the family feed (a text, one picture, four and nine
//        pictures, a video, a forward) with their comments (one answering the user) and praise (the user's among
//        it), a baby-show and a hot-mom entry, the user's own hot-mom entry with comments for its page, and anonymous posts
//        (a question with aliases and floor answers, a taken-down post, an announcement, forwards of types 40 and
//        41, a kind newer than the client) with read counts; "commentNotices" are the comment notices (1100) the
//        feeds send the user for two of the comments, in the order of the file. Every list answers them as any
//        other posts; "now" is the service time the file's ages were counted to.
// The file names people by number: "ownUserId" is the user, the family posts' authors are the user's relatives
// (in the order the feed lists them; the user itself when it has none), everybody else an account of the fixture
// with a drawn portrait. Pictures named "gallery:NAME" are the demo history's drawings (/fixtures/chat/NAME.png),
// "gallery:failed" an address that answers 404, and the video the demo history's movie. Times keep their distance
// to the file's "now".
#include "account_store.h"
#include "chat.h"
#include "feed_store.h"
#include "public_feeds.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

std::mutex& fixtureLock()
{
    static std::mutex m;
    return m;
}

struct Seeding {
    Server& s;
    std::string user;
    std::string host;
    long long shift = 0;                               // added to the file's times
    std::map<long long, std::string> people;           // the file's numbers -> accounts
    std::map<std::string, long long> ids;              // the file's post and entry ids -> the kept ones

    long long at(const json& in) const { return in.value("createAt", 0LL) + shift; }

    // The account behind the file's number N, made once for a fixture person of NAME and GENDER.
    std::string person(long long n, const std::string& name, int gender)
    {
        if (auto it = people.find(n); it != people.end())
            return it->second;
        std::lock_guard lock(acct::lock());
        const json p{{"realName", name}, {"gender", gender}, {"portrait", int(n % 60)}};
        const std::string id = devserver::fixtures::person(s, "fixture-feed-rows-" + std::to_string(n), p,
                                                           host + "/fixtures/portrait/")
                                   .value("userId", "");
        return people[n] = id;
    }
    std::string who(const json& in, const char* key, const char* nameKey = "realName")
    {
        const long long n = devserver::numberOf(in.contains(key) && in[key].is_string() ? in[key].get<std::string>()
                                                                                        : std::to_string(in.value(key, 0LL)));
        return n > 0 ? person(n, in.value(nameKey, ""), in.value("gender", -1)) : std::string();
    }

    // The file's picture names and video address as this server's.
    std::string address(const std::string& text) const
    {
        std::string out = text;
        static const std::string prefix = "gallery:";
        for (std::size_t at = out.find(prefix); at != std::string::npos; at = out.find(prefix, at)) {
            std::size_t end = at + prefix.size();
            while (end < out.size() && (std::isalnum(static_cast<unsigned char>(out[end])) || out[end] == '_'))
                ++end;
            std::string name = out.substr(at + prefix.size(), end - at - prefix.size());
            if (name.rfind("chat_photo_", 0) == 0)
                name = name.substr(11);
            const std::string url = host + "/fixtures/chat/" + (name == "failed" ? "gone" : name) + ".png";
            out.replace(at, end - at, url);
            at += url.size();
        }
        return out;
    }
    json addresses(const json& in) const
    {
        if (in.is_string())
            return address(in.get<std::string>());
        json out = in;
        if (in.is_array() || in.is_object())
            for (auto& v : out)
                v = addresses(v);
        return out;
    }
    // A forward's JSON text: its pictures this server's, the post it names ("id") and its author ("userid") the
    // kept ones.
    std::string forwarded(const std::string& text)
    {
        json f = json::parse(text, nullptr, false);
        if (!f.is_object())
            return address(text);
        if (auto it = ids.find(f.value("id", "")); it != ids.end())
            f["id"] = std::to_string(it->second);
        if (f.contains("userid"))
            f["userid"] = std::to_string(devserver::numberOf(who(f, "userid", "username")));
        return addresses(f).dump();
    }
};

// The indexes of LIST (the file's posts) oldest first: the feeds list by id, and ids follow the order of posting.
std::vector<std::size_t> oldestFirst(const json& list)
{
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&list](std::size_t a, std::size_t b) {
        return list[a].value("createAt", 0LL) < list[b].value("createAt", 0LL);
    });
    return order;
}

// The file's family posts by the user's relatives, with their comments and praise; answers the kept share ids in
// the file's order.
json seedFamily(Seeding& k, const json& family)
{
    std::vector<std::string> relatives = devserver::relatives::confirmedOf(k.s, k.user);
    std::sort(relatives.begin(), relatives.end());
    std::map<long long, std::string> authors;
    const json list = family.value("sharelist", json::array());
    std::vector<long long> kept(list.size());
    std::map<long long, json> byObject; // the file's object ids -> the kept posts
    for (const json& in : list) // the relatives in the order the file names the authors
        if (const long long n = in.value("userId", 0LL); !authors.count(n)) {
            const std::string author = relatives.empty() ? k.user : relatives[authors.size() % relatives.size()];
            authors[n] = author;
        }
    for (std::size_t at : oldestFirst(list)) {
        const json& in = list[at];
        const long long n = in.value("userId", 0LL);
        json post{{"type", in.value("type", 1)}, {"info", k.addresses(in.value("info", json::object()))}, {"createAt", k.at(in)}};
        if (post["info"].contains("videoUrl"))
            post["info"]["videoUrl"] = k.host + "/fixtures/chat/clip.mp4";
        for (const char* key : {"ratio", "length", "refCategory"})
            if (in.contains(key))
                post[key] = in[key];
        if (in.contains("refId"))
            post["refId"] = std::to_string(k.ids.count(in.value("refId", "")) ? k.ids[in.value("refId", "")] : devserver::numberOf(in.value("refId", "")));
        const json stored = devserver::feed::seedPost(k.s, authors[n], std::move(post), k.user);
        kept[at] = stored.value("id", 0LL);
        k.ids[std::to_string(in.value("id", 0LL))] = kept[at];
        byObject[in.value("objectId", 0LL)] = stored;
    }
    for (const auto& [n, account] : authors)
        k.people.emplace(n, account);
    for (const json& group : family.value("comments", json::array())) {
        auto post = byObject.find(group.value("objectId", 0LL));
        if (post == byObject.end())
            continue;
        for (const json& c : group.value("commentList", json::array())) {
            const std::string writer = k.who(c, "userId");
            const json account = acct::find(k.s, writer).value_or(json::object());
            json comment{{"userId", devserver::numberOf(writer)}, {"realName", account.value("realName", "")},
                         {"aliasName", account.value("aliasName", "")}, {"picUrl", account.value("picUrl", "")},
                         {"content", c.value("content", "")}, {"createAt", k.at(c)}};
            if (const std::string to = k.who(c, "toUser", "toRealName"); !to.empty()) {
                comment["toUser"] = devserver::numberOf(to);
                comment["toRealName"] = acct::find(k.s, to).value_or(json::object()).value("realName", "");
            }
            devserver::feed::seedComment(k.s, post->second.value("objectId", 0LL), comment);
        }
    }
    for (const json& p : family.value("praise", json::array())) {
        auto post = byObject.find(p.value("objId", 0LL));
        if (post == byObject.end())
            continue;
        std::vector<std::string> users;
        for (const json& u : p.value("pusers", json::array()))
            users.push_back(k.who(u, "userId"));
        devserver::feed::seedPraise(k.s, post->second.value("objectId", 0LL), users);
    }
    return json(kept);
}

json seedEntry(Seeding& k, int role, const json& in)
{
    const std::string author = k.who(in, "userId");
    json entry{{"userId", author},
               {"role", role},
               {"content", in.value("info", json::object()).value("content", "")},
               {"pictures", k.addresses(in.value("info", json::object()).value("picUrl", json::array()))},
               {"status", 1},
               {"votes", in.value("upCount", 0)},
               {"flowers", in.value("flowerCount", 0)},
               {"createAt", k.at(in)}};
    if (in.contains("ratio"))
        entry["ratio"] = in["ratio"];
    const json kept = devserver::contests::seedEntry(k.s, entry);
    k.ids[std::to_string(in.value("id", 0LL))] = kept.value("id", 0LL);
    return kept;
}

// The anonymous posts with their read counts and floor threads (a forward after the post it names); answers the
// kept ids in the file's order.
json seedAnonymous(Seeding& k, const json& anonymous, const json& visits)
{
    const json list = anonymous.value("list", json::array());
    std::vector<long long> ids(list.size());
    std::map<long long, long long> kept; // the file's ids -> the kept ones
    for (std::size_t at : oldestFirst(list)) {
        const json& in = list[at];
        json post{{"type", in.value("type", 1)}, {"createAt", k.at(in)}, {"content", k.address(in.value("content", ""))},
                  {"aliasName", in.value("aliasName", "")}, {"bAlias", in.value("bAlias", 0)}};
        for (const char* key : {"spec", "delType"})
            if (in.contains(key))
                post[key] = in[key];
        if (in.contains("extraCon"))
            post["extraCon"] = k.forwarded(in.value("extraCon", ""));
        const std::string file = std::to_string(in.value("id", 0LL));
        post["visits"] = visits.value(file, 0);
        const long long id = devserver::anony::seedPost(k.s, k.who(in, "fromUser"), post);
        ids[at] = id;
        kept[in.value("id", 0LL)] = id;
        k.ids[file] = id;
    }
    for (const json& group : anonymous.value("comments", json::array())) {
        auto post = kept.find(group.value("objectId", 0LL));
        if (post == kept.end())
            continue;
        for (const json& c : group.value("commentList", json::array())) {
            const std::string writer = k.who(c, "userId");
            const json account = acct::find(k.s, writer).value_or(json::object());
            const std::string calls = c.value("bAliasName", "");
            json comment{{"userId", devserver::numberOf(writer)}, {"type", 7}, {"realName", account.value("realName", "")},
                         {"aliasName", calls}, {"bAliasName", calls}, {"bAlias", calls.empty() ? 0 : 1}, {"isContact", 0},
                         {"picUrl", account.value("picUrl", "")}, {"content", c.value("content", "")}, {"createAt", k.at(c)}};
            if (c.contains("toRows")) {
                const std::string to = k.who(c, "toUser");
                comment["toRows"] = c["toRows"];
                comment["toUser"] = devserver::numberOf(to);
                comment["toRealName"] = acct::find(k.s, to).value_or(json::object()).value("realName", "");
            }
            devserver::anony::seedComment(k.s, post->second, comment);
        }
    }
    return json(ids);
}

// The file's comment notices: each comment kept on the post it names, and the notice the feed sends for it.
json seedNotices(Seeding& k, const json& notices)
{
    json out = json::array();
    for (const json& n : notices) {
        const json in = n.value("extra", json::object());
        const std::string file = std::to_string(in.value("objInfo", json::object()).value("id", 0LL));
        if (!k.ids.count(file))
            continue;
        const long long id = k.ids[file];
        const std::string writer = k.who(in, "userId");
        const json account = acct::find(k.s, writer).value_or(json::object());
        json comment{{"userId", devserver::numberOf(writer)}, {"realName", account.value("realName", "")},
                     {"picUrl", account.value("picUrl", "")}, {"content", in.value("content", "")}, {"createAt", k.at(in)}};
        if (n.value("feed", "") == "anonymous") {
            const auto post = devserver::anony::post(k.s, id);
            if (!post)
                continue;
            comment["type"] = 7;
            comment["aliasName"] = "";
            comment["bAlias"] = 0;
            devserver::anony::seedComment(k.s, id, comment);
            const json kept = devserver::kAnonyFeedStore.comments(k.s, id).back(); // with its id and floor
            out.push_back(json{{"feed", "anonymous"}, {"extra", devserver::anony::commentNotice(*post, kept)}});
        } else {
            const auto post = devserver::kFamilyFeedStore.post(k.s, id);
            if (!post)
                continue;
            comment["aliasName"] = account.value("aliasName", "");
            comment = devserver::feed::seedComment(k.s, post->value("objectId", 0LL), comment);
            out.push_back(json{{"feed", "family"}, {"extra", devserver::feed::commentNotice(*post, comment)}});
        }
    }
    return out;
}

json seedFeedRows(Server& s, const std::string& user, const std::string& host)
{
    std::lock_guard lock(fixtureLock());
    const json doc = devserver::fixtures::read("feed_rows.json");
    const long long now = acct::nowMs();
    Seeding k{s, user, host, now - doc.value("now", now), {}, {}};
    k.people[devserver::numberOf(doc.value("ownUserId", ""))] = user;
    const json family = seedFamily(k, doc.value("family", json::object()));
    json contests = json::array();
    for (const json& c : doc.value("contests", json::array())) {
        const int role = c.value("role", 4) == 20 ? 20 : 4;
        contests.push_back(json{{"id", seedEntry(k, role, c.value("share", json::object())).value("id", 0LL)}, {"role", role}});
    }
    const json counts = doc.value("counts", json::object());
    const json anonymous = seedAnonymous(k, doc.value("anonymous", json::object()),
                                         counts.value("visits", json::object()).value("57", json::object()));
    json detail = json::object();
    const json d = doc.value("detail", json::object());
    if (d.contains("share")) {
        const int role = d.value("role", 20) == 20 ? 20 : 4;
        const json entry = seedEntry(k, role, d["share"]);
        for (const json& c : d.value("comments", json::array())) {
            const std::string writer = k.who(c, "userId");
            const json account = acct::find(s, writer).value_or(json::object());
            json comment{{"userId", devserver::numberOf(writer)}, {"realName", account.value("realName", "")},
                         {"aliasName", account.value("alias", "")}, {"picUrl", account.value("picUrl", "")},
                         {"content", c.value("content", "")}, {"createAt", k.at(c)}};
            if (const std::string to = k.who(c, "toUser", "toRealName"); !to.empty()) {
                comment["toUser"] = devserver::numberOf(to);
                comment["toRealName"] = acct::find(s, to).value_or(json::object()).value("realName", "");
            }
            devserver::contests::seedComment(s, entry.value("objectId", 0LL), comment);
        }
        detail = json{{"id", entry.value("id", 0LL)}, {"role", role}};
    }
    const json notices = seedNotices(k, doc.value("commentNotices", json::array()));
    return json{{"added", family.size() + contests.size() + anonymous.size() + (detail.empty() ? 0 : 1)},
                {"now", now},
                {"family", family},
                {"contests", contests},
                {"anonymous", anonymous},
                {"detail", detail},
                {"commentNotices", notices}};
}

void testFixturesFeedRows(Server& s, const Request& req, Response& res)
{
    const std::string host = "http://" + req.get_header_value("Host");
    devserver::fixtures::seedOncePerUser(s, req, res, "feed_rows_fixture_users",
                                         [&](const std::string& user) { return seedFeedRows(s, user, host); });
}

} // namespace

OL_DEVSERVER_FEATURE(feed_row_fixtures)
{
    server.testPost("/test/fixtures/feed_rows", server.handler(testFixturesFeedRows));
}
