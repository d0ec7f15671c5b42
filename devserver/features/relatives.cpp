// Relatives: each user's relation edges (namespace "relatives", one JSON object per user: friend id -> edge
// {id, rtype, fromSelf, rname, rnameOther, rconfirmed, alias, aliasPinyin}) and a list version per user.
// A relation asked for waits (rtype 2) on both sides until the other side confirms; everything that concerns
// the other user reaches them as a notice from the service sender: the request as 402 (the asker joins their
// list, waiting), the confirmation as 403 with rtype 1, a deletion as 401.
//   GetContacts        {contacts, listUpdateAt, userUpdateAt}, paged by firstNumber/countNumber in relation
//                      order; "userId" lists another user's confirmed relatives
//   MyFriend           one user's detail (friendId or friendMobile) with the relation when there is one
//   AddContactPerson   friendIds/friendMobiles (repeated); confirm 1 asks, 2 confirms a received request;
//                      per-person failures as negative ids (-2 already a relative, -3 oneself, -5 no account)
//   ContactConfirm     a relation request to one person (friendId or friendMobile)
//   ModifyRelationName friendId/friendMobile, rname, rnOther, confirm: the relation's names on this side; with
//                      confirm 0 they wait for the other side (rconfirmed 0), who hears a relation entry (600);
//                      with confirm 2 the other side's waiting names are agreed on both sides, and the asker hears
//                      the entry 608 (names absent from a confirmation stay as they are)
//   DeleteContactPerson  both sides lose the relation; answers the caller's new list version "listUpdateAt"
//   ModifyFriendRemark friendId/friendMobile, remark: this side's remark name; answers its pinyin "aliasPinyin"
// Contacts carry the pinyin of the name ("pinyin") and of the remark ("aliasPinyin"), made by ../Pinyin.h.
//   BindContactPerson  friendId (a television's user id or 600... number), password: the television becomes a
//                      relative of type 4 at once; it hears an automatic add (notice 0) from the binder.
//                      AddContactPerson with confirm 3 binds a television that has no password.
// A request and a confirmation also put a relation entry (600) in the other side's message box.
// Test hooks (test mode only):
//   POST /test/relatives {"user", "count"}: seeds `count` confirmed relatives (new accounts) for user
//   POST /test/relatives/link {"a", "b", "noted"?}: a and b become confirmed relatives of each other (no
//                      notices); with "noted" false neither side's relation names are agreed yet (rconfirmed 0)
//   POST /test/relatives/unlink {"a", "b"}: a and b are no longer related, on either side (no notices)
//   POST /test/relatives/number {"user", "mobile", "name"}: a number without account becomes the user's relative
//                      (relation names not agreed), listed after the user's other relatives by its number
//   POST /test/television {"password"}: a television account (number 600...), answers {userId, mobileNo}
//   POST /test/relatives/fail {"user", "firstNumber"}: the next GetContacts page of user from firstNumber
//                      answers "ERROR_00500" (once)
//   GET /test/addressbook/last?user=ID: the user's last address-book upload (an AddContactPerson with
//                      "rmUnClose"), {"mobiles": [...], "names": [...]} in the order sent; {} when none
// An address-book upload is matched like any other addition: numbers of accounts become relation requests, the
// others come back as -5.
#include "../Form.h"
#include "../Pinyin.h"
#include "account_store.h"
#include "chat.h"

#include <mutex>

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr const char* kEdgesNs = "relatives";
constexpr const char* kSeqNs = "relatives_seq";
constexpr const char* kVersionNs = "relatives_version";
constexpr const char* kFailNs = "relatives_fail";
constexpr const char* kAddressBookNs = "addressbook_upload";
// Relatives who have no account yet, per user: mobile number -> edge {id, rtype, fromSelf, rconfirmed, name,
// rname, rnameOther}. They follow the user's other relatives in the user's own list.
constexpr const char* kNumbersNs = "relatives_numbers";

std::mutex& relLock()
{
    static std::mutex m;
    return m;
}

json numberEdgesOf(devserver::Server& s, const std::string& user)
{
    json e = json::parse(s.store().get(kNumbersNs, user).value_or("{}"), nullptr, false);
    return e.is_object() ? e : json::object();
}

// The contact of a relative without an account: the number and the name the user knows, and the edge.
json numberContactOf(const std::string& mobile, const json& edge)
{
    json c{{"id", edge.value("id", 0LL)},
           {"friendMobile", mobile},
           {"name", edge.value("name", "")},
           {"pinyin", devserver::pinyinOf(edge.value("name", ""))},
           {"rtype", edge.value("rtype", 1)},
           {"fromSelf", edge.value("fromSelf", 1)},
           {"rconfirmed", edge.value("rconfirmed", 0)}};
    for (const char* key : {"rname", "rnameOther"})
        if (edge.contains(key))
            c[key] = edge[key];
    return c;
}

json edgesOf(devserver::Server& s, const std::string& user)
{
    json e = json::parse(s.store().get(kEdgesNs, user).value_or("{}"), nullptr, false);
    return e.is_object() ? e : json::object();
}

long long versionOf(devserver::Server& s, const std::string& user)
{
    const auto v = s.store().get(kVersionNs, user);
    return v && !v->empty() ? std::stoll(*v) : 1;
}

// Stores a user's edges and moves their list version.
void putEdges(devserver::Server& s, const std::string& user, const json& edges)
{
    s.store().put(kEdgesNs, user, edges.dump());
    s.store().put(kVersionNs, user, std::to_string(versionOf(s, user) + 1));
}

long long nextRelationId(devserver::Server& s)
{
    return s.store().nextId(kSeqNs);
}

// A contact object: the person's public fields and this side's edge.
json contactOf(devserver::Server& s, const std::string& friendId, const json& edge)
{
    const json person = acct::find(s, friendId).value_or(json::object());
    json c{{"id", edge.value("id", 0LL)},
           {"friendId", devserver::numberOf(friendId)},
           {"friendMobile", person.value("mobileNo", "")},
           {"name", person.value("realName", "")},
           {"pinyin", devserver::pinyinOf(person.value("realName", ""))},
           {"gender", person.value("gender", -1)},
           {"picture", person.value("picUrl", "")},
           {"sign", person.value("sign", "")},
           {"rtype", edge.value("rtype", 0)},
           {"fromSelf", edge.value("fromSelf", 0)},
           {"rconfirmed", edge.value("rconfirmed", 0)}};
    for (const char* key : {"rname", "rnameOther", "aliasName", "aliasPinyin"})
        if (edge.contains(key))
            c[key] = edge[key];
    if (c.value("aliasPinyin", "").empty() && !c.value("aliasName", "").empty())
        c["aliasPinyin"] = devserver::pinyinOf(c.value("aliasName", ""));
    return c;
}

// The person a request names by "friendId" or "friendMobile".
std::optional<json> namedPerson(devserver::Server& s, const httplib::Request& req)
{
    const std::string id = devserver::formValue(req, "friendId");
    if (!id.empty())
        return acct::find(s, id);
    const std::string mobile = devserver::formValue(req, "friendMobile");
    return mobile.empty() ? std::nullopt : acct::findByPassport(s, mobile);
}

// The caller's user id and the named person's, for the endpoints that change a relation between the two; on
// a refused token or an unknown person the answer is written and nothing is returned.
std::optional<std::pair<std::string, std::string>> callerAndNamedPerson(devserver::Server& s, const httplib::Request& req,
                                                                        httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return std::nullopt;
    auto person = namedPerson(s, req);
    if (!person) {
        devserver::replyError(res, "ERROR_00001", "帐户不存在");
        return std::nullopt;
    }
    return std::pair{me->value("userId", ""), person->value("userId", "")};
}

void notify(devserver::Server& s, const std::string& user, int type, const std::string& sender, const json& details)
{
    devserver::notices::send(s, user, type, sender, json{{"details", details}});
}

// The content of a relation entry of the message box: the relation as the entry's owner sees it.
json relationContent(const json& edge, int confirmed)
{
    json c{{"rtype", edge.value("rtype", 0)}, {"fromSelf", edge.value("fromSelf", 0)}, {"confirm", confirmed}};
    if (edge.contains("rname"))
        c["rname"] = edge["rname"];
    if (edge.contains("rnameOther"))
        c["rnOther"] = edge["rnameOther"];
    return c;
}

bool isTelevision(const json& person) { return person.value("mobileNo", "").rfind("600", 0) == 0; }

// Binds the television tv to me: it becomes my relative of type 4 at once, and I join its list, which it
// hears as an automatic add from me. Answers my contact of it, or a negative id.
json bindTelevision(devserver::Server& s, const std::string& me, const std::string& tv, std::vector<std::function<void()>>& after)
{
    if (tv == me)
        return json{{"id", -3}};
    json mine = edgesOf(s, me), theirs = edgesOf(s, tv);
    if (mine.contains(tv))
        return json{{"id", -2}};
    const long long id = nextRelationId(s);
    mine[tv] = json{{"id", id}, {"rtype", 4}, {"fromSelf", 1}, {"rconfirmed", 1}};
    theirs[me] = json{{"id", id}, {"rtype", 1}, {"fromSelf", 0}, {"rconfirmed", 1}};
    putEdges(s, me, mine);
    putEdges(s, tv, theirs);
    after.push_back([&s, tv, me] { devserver::notices::send(s, tv, 0, me, json::object()); });
    return contactOf(s, tv, mine[tv]);
}

// Adds or confirms a relation between me and friendId from my side; answers my contact of them, or a
// negative id for a failure of this person.
json relate(devserver::Server& s, const std::string& me, const std::string& friendId, int confirm,
            const std::string& rname, const std::string& rnameOther, std::vector<std::function<void()>>& after)
{
    if (friendId == me)
        return json{{"id", -3}};
    json mine = edgesOf(s, me), theirs = edgesOf(s, friendId);
    if (mine.contains(friendId) && mine[friendId].value("rtype", 0) == 1)
        return json{{"id", -2}};
    if (confirm == 2) {
        // Confirming needs their waiting request.
        if (!theirs.contains(me) || theirs[me].value("fromSelf", 0) != 1)
            return json{{"id", -5}};
        const long long id = theirs[me].value("id", 0LL);
        mine[friendId] = json{{"id", id}, {"rtype", 1}, {"fromSelf", 0}, {"rconfirmed", 1}};
        if (!rname.empty())
            mine[friendId]["rname"] = rname;
        theirs[me]["rtype"] = 1;
        theirs[me]["rconfirmed"] = 1;
        putEdges(s, me, mine);
        putEdges(s, friendId, theirs);
        const json edge = theirs[me];
        after.push_back([&s, friendId, me, edge] {
            json d{{"friendId", me}, {"rtype", 1}, {"relationls", versionOf(s, friendId)}};
            if (edge.contains("rname"))
                d["rname"] = edge["rname"];
            notify(s, friendId, 403, me, d);
            devserver::box::onRelation(s, friendId, me, relationContent(edge, 1));
        });
        return contactOf(s, friendId, mine[friendId]);
    }
    const long long id = nextRelationId(s);
    mine[friendId] = json{{"id", id}, {"rtype", 2}, {"fromSelf", 1}, {"rconfirmed", 0}};
    if (!rname.empty())
        mine[friendId]["rname"] = rname;
    if (!rnameOther.empty())
        mine[friendId]["rnameOther"] = rnameOther;
    theirs[me] = json{{"id", id}, {"rtype", 2}, {"fromSelf", 0}, {"rconfirmed", 0}};
    putEdges(s, me, mine);
    putEdges(s, friendId, theirs);
    const json theirEdge = theirs[me];
    json asked = mine[friendId];
    asked["fromSelf"] = 0;
    after.push_back([&s, friendId, me, theirEdge, asked] {
        notify(s, friendId, 402, me,
               json{{"userrelation", json::array({contactOf(s, me, theirEdge)})}, {"relationls", versionOf(s, friendId)}});
        devserver::box::onRelation(s, friendId, me, relationContent(asked, 0));
    });
    return contactOf(s, friendId, mine[friendId]);
}

} // namespace

std::vector<std::string> devserver::relatives::confirmedOf(devserver::Server& s, const std::string& user)
{
    std::lock_guard lock(relLock());
    std::vector<std::string> out;
    const json edges = edgesOf(s, user);
    for (const auto& [friendId, edge] : edges.items())
        if (edge.value("rtype", 0) == 1)
            out.push_back(friendId);
    return out;
}

void devserver::relatives::link(devserver::Server& s, const std::string& a, const std::string& b, const json& aSide,
                                const json& bSide)
{
    std::lock_guard lock(relLock());
    s.store().transaction([&] {
        json ea = edgesOf(s, a), eb = edgesOf(s, b);
        const long long id = nextRelationId(s);
        ea[b] = json{{"id", id}, {"rtype", 1}, {"fromSelf", 1}, {"rconfirmed", 1}};
        eb[a] = json{{"id", id}, {"rtype", 1}, {"fromSelf", 0}, {"rconfirmed", 1}};
        for (const char* key : {"rname", "rnameOther", "aliasName", "rconfirmed"}) {
            if (aSide.contains(key))
                ea[b][key] = aSide[key];
            if (bSide.contains(key))
                eb[a][key] = bSide[key];
        }
        putEdges(s, a, ea);
        putEdges(s, b, eb);
    });
}

void devserver::relatives::addNumber(devserver::Server& s, const std::string& user, const std::string& mobile,
                                     const std::string& name)
{
    std::lock_guard lock(relLock());
    json numbers = numberEdgesOf(s, user);
    numbers[mobile] = json{{"id", nextRelationId(s)}, {"rtype", 1}, {"fromSelf", 1}, {"rconfirmed", 0}, {"name", name}};
    s.store().put(kNumbersNs, user, numbers.dump());
    s.store().put(kVersionNs, user, std::to_string(versionOf(s, user) + 1));
}

bool devserver::relatives::hasNumber(devserver::Server& s, const std::string& user, const std::string& mobile)
{
    std::lock_guard lock(relLock());
    return numberEdgesOf(s, user).contains(mobile);
}

void devserver::relatives::setRelationType(devserver::Server& s, const std::string& user, const std::string& other, int rtype)
{
    std::lock_guard lock(relLock());
    json edges = edgesOf(s, user);
    if (!edges.contains(other))
        return;
    edges[other]["rtype"] = rtype;
    putEdges(s, user, edges);
}

void devserver::relatives::ask(devserver::Server& s, const std::string& from, const std::string& to)
{
    std::lock_guard lock(relLock());
    s.store().transaction([&] {
        json ef = edgesOf(s, from), et = edgesOf(s, to);
        const long long id = nextRelationId(s);
        ef[to] = json{{"id", id}, {"rtype", 2}, {"fromSelf", 1}, {"rconfirmed", 0}};
        et[from] = json{{"id", id}, {"rtype", 2}, {"fromSelf", 0}, {"rconfirmed", 0}};
        putEdges(s, from, ef);
        putEdges(s, to, et);
    });
}

namespace {

void getContacts(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string other = devserver::formValue(req, "userId");
    const std::string user = other.empty() ? me->value("userId", "") : other;
    const std::string firstText = devserver::formValue(req, "firstNumber");
    const std::string countText = devserver::formValue(req, "countNumber");
    const long long first = firstText.empty() ? 0 : std::atoll(firstText.c_str());
    const long long count = countText.empty() ? 500 : std::atoll(countText.c_str());
    if (first < 0 || count <= 0 || count > 1000)
        return devserver::replyError(res, "ERROR_00010", "invalid page");
    std::lock_guard lock(relLock());
    if (server.testMode() && server.store().get(kFailNs, user).value_or("") == std::to_string(first)) {
        server.store().put(kFailNs, user, "");
        return devserver::replyError(res, "ERROR_00500", "page failed");
    }
    const json edges = edgesOf(server, user);
    std::vector<std::pair<long long, std::string>> order; // relation id, friend id
    for (const auto& [friendId, edge] : edges.items())
        if (other.empty() || edge.value("rtype", 0) == 1)
            order.emplace_back(edge.value("id", 0LL), friendId);
    std::sort(order.begin(), order.end());
    // The user's own list ends with the relatives who have no account.
    const json numbers = other.empty() ? numberEdgesOf(server, user) : json::object();
    std::vector<std::string> mobiles;
    for (const auto& [mobile, edge] : numbers.items())
        mobiles.push_back(mobile);
    json contacts = json::array();
    const long long total = (long long)(order.size() + mobiles.size());
    for (long long i = first; i < total && i < first + count; ++i)
        contacts.push_back(i < (long long)order.size() ? contactOf(server, order[i].second, edges[order[i].second])
                                                        : numberContactOf(mobiles[i - order.size()], numbers[mobiles[i - order.size()]]));
    const long long version = versionOf(server, user);
    devserver::replyJson(res, json{{"contacts", contacts}, {"listUpdateAt", version}, {"userUpdateAt", version}});
}

void myFriend(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    auto person = namedPerson(server, req);
    if (!person)
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    json detail = acct::publicView(*person);
    for (const char* hidden : {"passport", "isBinded", "registerTime"})
        detail.erase(hidden);
    std::lock_guard lock(relLock());
    const json edges = edgesOf(server, me->value("userId", ""));
    const std::string id = person->value("userId", "");
    if (edges.contains(id))
        for (const auto& [key, value] : edges[id].items())
            if (key != "id")
                detail[key] = value;
    devserver::replyJson(res, detail);
}

// AddContactPerson (repeated friendIds/friendMobiles) and ContactConfirm (one friendId/friendMobile).
void addRelatives(devserver::Server& server, const httplib::Request& req, httplib::Response& res, bool single)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    std::vector<std::string> ids = devserver::formValues(req, single ? "friendId" : "friendIds");
    std::vector<std::string> mobiles = devserver::formValues(req, single ? "friendMobile" : "friendMobiles");
    const std::string confirmText = devserver::formValue(req, "confirm");
    const int confirm = confirmText == "2" ? 2 : confirmText == "3" ? 3 : 1;
    const std::string rname = devserver::formValue(req, single ? "rname" : "rnames");
    const std::string rnameOther = devserver::formValue(req, single ? "rnOther" : "rnOthers");
    const std::string myId = me->value("userId", "");
    if (!single && devserver::formValue(req, "rmUnClose") == "1")
        server.store().put(kAddressBookNs, myId,
                         json{{"mobiles", mobiles}, {"names", devserver::formValues(req, "aliasNames")}}.dump());
    json contacts = json::array();
    std::vector<std::function<void()>> after;
    {
        std::lock_guard lock(relLock());
        server.store().transaction([&] {
            for (const std::string& mobile : mobiles) {
                if (!acct::isMobile(mobile)) {
                    contacts.push_back(json{{"id", -6}, {"friendMobile", mobile}});
                    continue;
                }
                auto person = acct::findByPassport(server, mobile);
                if (!person) {
                    contacts.push_back(json{{"id", -5}, {"friendMobile", mobile}});
                    continue;
                }
                ids.push_back(person->value("userId", ""));
            }
            for (const std::string& id : ids) {
                if (!acct::find(server, id)) {
                    contacts.push_back(json{{"id", -5}, {"friendId", devserver::numberOf(id)}});
                    continue;
                }
                const auto person = acct::find(server, id);
                if (confirm == 3 && (!isTelevision(*person) || person->contains("passwordHash"))) {
                    // Only a television without a password binds this way.
                    contacts.push_back(json{{"id", -4}, {"friendId", devserver::numberOf(id)}});
                    continue;
                }
                json c = confirm == 3 ? bindTelevision(server, myId, id, after)
                                      : relate(server, myId, id, confirm, rname, rnameOther, after);
                if (!c.contains("friendId"))
                    c["friendId"] = devserver::numberOf(id);
                contacts.push_back(c);
            }
        });
    }
    for (const auto& step : after)
        step();
    devserver::replyJson(res, json{{"contacts", contacts}, {"listUpdateAt", versionOf(server, myId)}});
}

void addContactPerson(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    addRelatives(server, req, res, false);
}

void contactConfirm(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    addRelatives(server, req, res, true);
}

void testAddressbookLast(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const auto stored = server.store().get(kAddressBookNs, req.get_param_value("user"));
    devserver::replyJson(res, stored ? json::parse(*stored, nullptr, false) : json::object());
}

void bindContactPerson(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string account = devserver::formValue(req, "friendId");
    auto tv = acct::find(server, account);
    if (!tv)
        tv = acct::findByPassport(server, account);
    if (!tv || !isTelevision(*tv))
        return devserver::replyError(res, "ERROR_00001", "电视账号不存在");
    if (!acct::checkPassword(*tv, devserver::formValue(req, "password")))
        return devserver::replyError(res, "ERROR_00020", "密码错误");
    const std::string myId = me->value("userId", "");
    json contact;
    std::vector<std::function<void()>> after;
    {
        std::lock_guard lock(relLock());
        server.store().transaction([&] { contact = bindTelevision(server, myId, tv->value("userId", ""), after); });
    }
    for (const auto& step : after)
        step();
    if (!contact.contains("friendId"))
        contact["friendId"] = devserver::numberOf(tv->value("userId", ""));
    devserver::replyJson(res, json{{"contacts", json::array({contact})}, {"listUpdateAt", versionOf(server, myId)}});
}

// The names of a relation with a relative who has no account (friendMobile among the caller's numbers); false
// when the request names somebody else.
bool modifyNumberRelationName(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string mobile = devserver::formValue(req, "friendMobile");
    if (mobile.empty() || !devserver::formValue(req, "friendId").empty() || acct::findByPassport(server, mobile))
        return false;
    auto me = acct::authorise(server, req, res);
    if (!me)
        return true;
    const std::string myId = me->value("userId", "");
    std::lock_guard lock(relLock());
    json numbers = numberEdgesOf(server, myId);
    if (!numbers.contains(mobile)) {
        devserver::replyError(res, "ERROR_00100", "好友关系不存在");
        return true;
    }
    numbers[mobile]["rname"] = devserver::formValue(req, "rname");
    numbers[mobile]["rnameOther"] = devserver::formValue(req, "rnOther");
    server.store().put(kNumbersNs, myId, numbers.dump());
    server.store().put(kVersionNs, myId, std::to_string(versionOf(server, myId) + 1));
    devserver::replyJson(res, json{{"rname", numbers[mobile]["rname"]}, {"rnOther", numbers[mobile]["rnameOther"]}});
    return true;
}

void modifyRelationName(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (modifyNumberRelationName(server, req, res))
        return;
    const auto ids = callerAndNamedPerson(server, req, res);
    if (!ids)
        return;
    const std::string myId = ids->first, id = ids->second;
    const std::string confirm = devserver::formValue(req, "confirm");
    json reply, theirEdge, myEdge;
    {
        std::lock_guard lock(relLock());
        json mine = edgesOf(server, myId), theirs = edgesOf(server, id);
        if (!mine.contains(id))
            return devserver::replyError(res, "ERROR_00100", "好友关系不存在");
        if (confirm != "2" || req.has_param("rname"))
            mine[id]["rname"] = devserver::formValue(req, "rname");
        if (confirm != "2" || req.has_param("rnOther"))
            mine[id]["rnameOther"] = devserver::formValue(req, "rnOther");
        if (confirm == "0") {
            mine[id]["rconfirmed"] = 0;
        } else if (confirm == "2") {
            mine[id]["rconfirmed"] = 1;
            if (theirs.contains(myId)) {
                theirs[myId]["rconfirmed"] = 1;
                theirEdge = theirs[myId];
            }
        }
        server.store().transaction([&] {
            putEdges(server, myId, mine);
            if (!theirEdge.is_null())
                putEdges(server, id, theirs);
        });
        myEdge = mine[id];
        reply = json{{"rname", mine[id]["rname"]}, {"rnOther", mine[id]["rnameOther"]}};
    }
    // The other side hears of a change asked for, and the asker of a change accepted.
    if (confirm == "0") {
        json asked = myEdge;
        asked["fromSelf"] = 0;
        devserver::box::onRelation(server, id, myId, relationContent(asked, 0));
    } else if (!theirEdge.is_null()) {
        devserver::box::onRelation(server, id, myId, relationContent(theirEdge, 1), 608);
    }
    devserver::replyJson(res, reply);
}

void deleteContactPerson(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const auto ids = callerAndNamedPerson(server, req, res);
    if (!ids)
        return;
    const std::string myId = ids->first, id = ids->second;
    bool theyHadMe = false;
    {
        std::lock_guard lock(relLock());
        server.store().transaction([&] {
            json mine = edgesOf(server, myId), theirs = edgesOf(server, id);
            mine.erase(id);
            theyHadMe = theirs.erase(myId) > 0;
            putEdges(server, myId, mine);
            if (theyHadMe)
                putEdges(server, id, theirs);
        });
    }
    if (theyHadMe)
        notify(server, id, 401, myId, json{{"friendId", json::array({devserver::numberOf(myId)})}, {"relationls", versionOf(server, id)}});
    devserver::replyJson(res, json{{"result", 0}, {"listUpdateAt", versionOf(server, myId)}});
}

void modifyFriendRemark(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const auto ids = callerAndNamedPerson(server, req, res);
    if (!ids)
        return;
    const std::string myId = ids->first, id = ids->second;
    const std::string remark = devserver::formValue(req, "remark");
    std::lock_guard lock(relLock());
    json mine = edgesOf(server, myId);
    if (!mine.contains(id))
        return devserver::replyError(res, "ERROR_00100", "好友关系不存在");
    const std::string pinyin = devserver::pinyinOf(remark);
    mine[id]["aliasName"] = remark;
    mine[id]["aliasPinyin"] = pinyin;
    putEdges(server, myId, mine);
    devserver::replyJson(res, json{{"aliasPinyin", pinyin}});
}

void testRelativesLink(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string a = body.is_object() ? body.value("a", "") : "";
    const std::string b = body.is_object() ? body.value("b", "") : "";
    if (a.empty() || b.empty() || a == b || !acct::find(server, a) || !acct::find(server, b))
        return devserver::replyError(res, "ERROR_TEST", "two users expected");
    const bool noted = !body.contains("noted") || body["noted"] != false;
    const json side = noted ? json::object() : json{{"rconfirmed", 0}};
    devserver::relatives::link(server, a, b, side, side);
    devserver::replyJson(res, json{{"result", 0}});
}

void testRelativesNumber(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string user = body.is_object() ? body.value("user", "") : "";
    const std::string mobile = body.is_object() ? body.value("mobile", "") : "";
    const std::string name = body.is_object() && body.value("name", json()).is_string() ? body["name"].get<std::string>() : "";
    if (user.empty() || !acct::find(server, user) || !acct::isMobile(mobile) || acct::findByPassport(server, mobile))
        return devserver::replyError(res, "ERROR_TEST", "a user and a mobile number without account expected");
    devserver::relatives::addNumber(server, user, mobile, name);
    devserver::replyJson(res, json{{"result", 0}});
}

// Ends the relation of a and b on both sides, without notices (as two people who drifted apart elsewhere).
void testRelativesUnlink(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string a = body.is_object() ? body.value("a", "") : "";
    const std::string b = body.is_object() ? body.value("b", "") : "";
    if (a.empty() || b.empty() || a == b)
        return devserver::replyError(res, "ERROR_TEST", "two users expected");
    std::lock_guard lock(relLock());
    server.store().transaction([&] {
        json ea = edgesOf(server, a), eb = edgesOf(server, b);
        if (ea.erase(b) > 0)
            putEdges(server, a, ea);
        if (eb.erase(a) > 0)
            putEdges(server, b, eb);
    });
    devserver::replyJson(res, json{{"result", 0}});
}

void testTelevision(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    json tv;
    {
        std::lock_guard lock(acct::lock());
        server.store().transaction([&] {
            tv = acct::create(server);
            tv["realName"] = "客厅电视";
            tv["mobileNo"] = tv["passport"] = "600" + acct::randomDigits(8);
            if (body.is_object() && body.value("password", "") != "")
                acct::setPassword(tv, body["password"]);
            acct::save(server, tv);
        });
    }
    devserver::replyJson(res, json{{"userId", tv.value("userId", "")}, {"mobileNo", tv.value("mobileNo", "")}});
}

void testRelativesFail(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("user", "").empty())
        return devserver::replyError(res, "ERROR_TEST", "a user expected");
    std::lock_guard lock(relLock());
    server.store().put(kFailNs, body["user"], std::to_string(body.value("firstNumber", 0)));
    devserver::replyJson(res, json{{"result", 0}});
}

void testRelatives(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("user", "").empty() || body.value("count", 0) <= 0)
        return devserver::replyError(res, "ERROR_TEST", "a user and a count expected");
    const std::string user = body["user"];
    const int count = body["count"];
    std::lock_guard lock(relLock());
    server.store().transaction([&] {
        json mine = edgesOf(server, user);
        for (int i = 0; i < count; ++i) {
            json person = acct::create(server);
            person["realName"] = "亲人" + std::to_string(i);
            person["mobileNo"] = person["passport"] = "139" + acct::randomDigits(8);
            acct::save(server, person);
            mine[person.value("userId", "")] = json{{"id", nextRelationId(server)}, {"rtype", 1}, {"fromSelf", 1}, {"rconfirmed", 1}};
        }
        putEdges(server, user, mine);
    });
    devserver::replyJson(res, json{{"result", 0}, {"count", edgesOf(server, user).size()}});
}

} // namespace

OL_DEVSERVER_FEATURE(relatives)
{
    server.endpoint("GetContacts", getContacts);
    server.endpoint("MyFriend", myFriend);
    server.testGet("/test/addressbook/last", server.handler(testAddressbookLast));
    server.endpoint("AddContactPerson", addContactPerson);
    server.endpoint("ContactConfirm", contactConfirm);
    server.endpoint("BindContactPerson", bindContactPerson);
    server.endpoint("ModifyRelationName", modifyRelationName);
    server.endpoint("DeleteContactPerson", deleteContactPerson);
    server.endpoint("ModifyFriendRemark", modifyFriendRemark);
    server.testPost("/test/relatives/link", server.handler(testRelativesLink));
    server.testPost("/test/relatives/unlink", server.handler(testRelativesUnlink));
    server.testPost("/test/relatives/number", server.handler(testRelativesNumber));
    server.testPost("/test/television", server.handler(testTelevision));
    server.testPost("/test/relatives/fail", server.handler(testRelativesFail));
    server.testPost("/test/relatives", server.handler(testRelatives));
}
