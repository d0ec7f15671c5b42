// Chat groups. A group (namespace "groups", one JSON record per id) holds {id, owner, name, description, pic,
// status, lmtArea, lmtGender, createAt, recommend, update {description, pic} while an edit waits for review,
// members [{userId, status, roleType, at}], capacity when it takes fewer than the service's 500 accepted
// members}; isFull tells that every place is taken. The owner is member with role 1 and status 1. Status: 0 new and
// under review, 1 open, 2 refused, 5 reported, 8 open with an edit under review. Member status: 0 applied,
// 1 member, 2 refused, 3 removed, 4 quit.
//
//   gpc_gpcheck    -> {score, freezen}
//   gpc_gpadd      name, desc, lmtGender, lmtArea, pic: costs "create_group_score" points (type 2); refused
//                  when short of points or banned -> {group}
//   gpc_gpedit     id, name, desc, pic, lmtGender, lmtArea (owner): an open group keeps its text and picture
//                  and waits in status 8; a new or refused one takes everything and goes back to review -> {group}
//   gpc_gpdel      id: the owner deletes a group that is not open (ERROR_00902 for an open one); a member leaves
//   gpc_gpdetail   id -> {detail {group, owner {realName, gender}, memberCount, guser {roleType, status}, update}}
//   gpc_gpmine     firstNumber, countNumber -> {groups: [detail...]}: owned groups and memberships of status 0/1
//   gpc_gprcm      area | province, city; gender; firstNumber; lastId; countNumber -> {groups: [group...]}: open
//                  groups of others whose area and gender limits admit the caller, newest first
//   gpc_gpusers    groupId -> {groupusers: [...]}: the owner sees applicants too, members the members
//   gpc_gpuadd     groupId, role: an application (status 0); the owner gets a 620 entry -> {groupuser}
//   gpc_gpustatus  groupId, userId, status 1 approve | 2 refuse | 3 remove (owner, never about oneself)
//   gpc_readall    groupId -> {group}; the caller's box entry of the group has no unread left
// Decisions and leaving send the member status record (625, record type 0) to the member and the owner. A
// review result reaches the owner as a 630 entry whose audit record's fromGroupStatus is 6 (opened), 2
// (refused), 7 (edit accepted, with the new description and picture) or, for a refused edit, 6.
// The SIP edge copies a "gp_<id>" text to the owner and the accepted members (chatMembers); others' texts are
// refused. Only they read or post the group's chat, its members, its quiz records, or mark it read: anybody
// else gets "ERROR_00901" here ("ERROR_00911" from the chat, "ERROR_01001" from the quiz).
// Test hooks: GET|POST /test/groups/review?id=&result=approve|refuse, /test/groups/ban?user=&banned=1|0,
// POST /test/groups/seed {"groupId", "members": [owner, member...]}: an open group with accepted members.
#include "account_store.h"
#include "chat.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;

// Three separate keyspaces of the store: the group records by group id, the ban marks by user id,
// and the counter behind nextId.
constexpr const char* kGroupNs = "groups";
constexpr const char* kBannedNs = "groups_banned";
constexpr const char* kSeqNs = "groups_seq";
constexpr long long kIdBase = 100000;
constexpr std::size_t kMaxMembers = 500;

// One lock for all groups. A record is stored whole, so each load, change and save has to run
// under it, or two requests would overwrite each other's member lists. The mutex is not recursive:
// code that holds it must not call the devserver::groups functions below, since each of them takes
// it again, isChatMember through chatMembers.
std::mutex& groupsLock()
{
    static std::mutex m;
    return m;
}

// Reads a field as text whether it was stored as a string or a number, so ids compare alike:
// "100001" and 100001 both give "100001". A missing field or one of another type gives an empty
// string.
std::string text(const json& v, const char* key)
{
    if (!v.contains(key))
        return std::string();
    const json& x = v[key];
    return x.is_string() ? x.get<std::string>() : x.is_number() ? x.dump() : std::string();
}

// Gives a copy of the record, so a change is lost unless save follows. Hold groupsLock from here
// until that save.
std::optional<json> load(Server& s, const std::string& id)
{
    if (id.empty())
        return std::nullopt;
    // Parsing runs with exceptions off: unreadable text becomes a discarded value, which the
    // object test below turns into "no such group".
    json g = json::parse(s.store().get(kGroupNs, id).value_or(""), nullptr, false);
    if (!g.is_object())
        return std::nullopt;
    return g;
}

void save(Server& s, const json& g) { s.store().put(kGroupNs, text(g, "id"), g.dump()); }

// Deleting overwrites the value and leaves the key, so readers should go through load or all,
// which drop whatever does not parse to an object.
void erase(Server& s, const std::string& id) { s.store().put(kGroupNs, id, ""); }

std::vector<json> all(Server& s)
{
    std::vector<json> out;
    for (const auto& [key, value] : s.store().since(kGroupNs, 0)) {
        json g = json::parse(value, nullptr, false);
        if (g.is_object())
            out.push_back(g);
    }
    // Highest id first, compared as numbers: as text "99999" would sort above "100000". The lastId
    // paging of gprcm relies on this order.
    std::sort(out.begin(), out.end(),
              [](const json& a, const json& b) { return devserver::numberOf(text(a, "id")) > devserver::numberOf(text(b, "id")); });
    return out;
}

// Finds the user's entry whatever its status, so refused, removed and departed people are found
// too and callers must test the status. The pointer leads into g's own array: it changes g in
// place and is void once an entry is appended. g is not const because the lookup hands out a
// writable entry.
json* memberOf(json& g, const std::string& user)
{
    for (json& m : g["members"])
        if (text(m, "userId") == user)
            return &m;
    return nullptr;
}

// Counts the owner as well, who is kept as a member of status 1; applicants take no place. The
// record must have "members", as the const lookup does not create it.
std::size_t acceptedCount(const json& g)
{
    return std::size_t(std::count_if(g["members"].begin(), g["members"].end(),
                                     [](const json& m) { return m.value("status", -1) == 1; }));
}

// Whether every place of the group is taken: its own capacity when it has one, else the service's limit.
bool isFull(const json& g)
{
    const long long capacity = g.value("capacity", static_cast<long long>(kMaxMembers));
    // A negative capacity is raised to 0 before the cast, as it would otherwise become a huge
    // unsigned number and the group would never be full. With capacity 3, the owner and two
    // accepted members fill the group; a capacity of 0 is full from the start.
    return acceptedCount(g) >= std::size_t(std::max(0LL, capacity));
}

// The form of a group that clients get: ids as numbers, the owner under "userId", and neither the
// member list nor a waiting edit. Missing fields get defaults, so older or partial records can
// still be shown.
json view(const json& g)
{
    return json{{"id", devserver::numberOf(text(g, "id"))},
                {"userId", devserver::numberOf(text(g, "owner"))},
                {"name", text(g, "name")},
                {"description", text(g, "description")},
                {"pic", text(g, "pic")},
                {"status", g.value("status", 0)},
                {"lmtArea", text(g, "lmtArea")},
                {"lmtGender", g.value("lmtGender", -1)},
                {"createAt", g.value("createAt", 0LL)},
                {"recommend", g.value("recommend", 0)},
                {"isFull", isFull(g)}};
}

// Takes its own copy of the group because memberOf needs one it may write to.
json detail(Server& s, json g, const std::string& caller)
{
    const json owner = acct::find(s, text(g, "owner")).value_or(json::object());
    json d{{"group", view(g)},
           {"owner", json{{"realName", owner.value("realName", "")}, {"gender", owner.value("gender", -1)}}},
           {"memberCount", acceptedCount(g)}};
    // "guser" is also there for somebody refused, removed or gone, with that status; only a caller
    // who never had an entry gets none.
    if (const json* m = memberOf(g, caller))
        d["guser"] = json{{"roleType", m->value("roleType", 0)}, {"status", m->value("status", 0)}};
    // The waiting text and picture are shown to the owner alone; others see the current ones in
    // "group" until the review accepts the edit.
    if (g.contains("update") && text(g, "owner") == caller)
        d["update"] = g["update"];
    return d;
}

std::string nextId(Server& s)
{
    // The base is added to the store's counter, so a counter value of 7 gives "100007". The
    // counter lives in the store, apart from the group records.
    return std::to_string(kIdBase + s.store().nextId(kSeqNs));
}

long long createScore(Server& s)
{
    // The setting may be a JSON number or a string: 50 and "50" both give 50, while a missing or
    // unreadable one gives 100. It is read at each call, for the charge in gpadd and for the
    // points given back in review.
    const json v = json::parse(s.store().get(devserver::kConfigNs, "create_group_score").value_or("100"), nullptr, false);
    return v.is_number() ? v.get<long long>() : v.is_string() ? devserver::numberOf(v.get<std::string>()) : 100;
}

bool banned(Server& s, const std::string& user) { return s.store().get(kBannedNs, user).value_or("") == "1"; }

// The status record a member's change becomes (record type 0): its content names the member and the status.
json statusRecord(Server& s, const json& g, const std::string& member, int status)
{
    // Counting starts at the clock's milliseconds, so that record ids do not start over from the
    // same number after a restart. It is atomic because records are built after groupsLock is
    // released, possibly by several requests at once.
    static std::atomic<long long> seq{acct::nowMs()};
    const json person = acct::find(s, member).value_or(json::object());
    // The content travels as JSON text inside the record, hence the dump below. In it the member's
    // id stays a string, while the outer record carries it as a number.
    const json content{{"fromUser", member},
                       {"fromUserName", person.value("realName", "")},
                       {"fromUserPic", person.value("picUrl", "")},
                       {"fromUserStatus", status}};
    return json{{"tid", "gs" + std::to_string(++seq)},
                {"fromUser", devserver::numberOf(member)},
                {"fromUserName", person.value("realName", "")},
                {"toGroup", devserver::numberOf(text(g, "id"))},
                {"toGroupName", text(g, "name")},
                {"toGroupPic", text(g, "pic")},
                {"toUser", 0},
                {"type", 0},
                {"createAt", acct::nowMs()},
                {"content", content.dump()}};
}

// A member's new status reaches the member and the owner.
void tellStatus(Server& s, const json& g, const std::string& member, int status)
{
    // The record is built once, so the member's and the owner's boxes hold the same tid for the
    // same event. The callers release groupsLock first and pass a copy of the group.
    const json record = statusRecord(s, g, member, status);
    devserver::box::onGroupRecord(s, member, 625, text(g, "id"), record);
    if (text(g, "owner") != member)
        devserver::box::onGroupRecord(s, text(g, "owner"), 625, text(g, "id"), record);
}

bool admits(const json& g, const std::string& area, int gender)
{
    // The gender limit counts only if both sides are known: limit 1 turns away gender 0 but lets
    // -1 through. This only filters the listing; gpuadd is stricter and refuses an unknown gender.
    const int limit = g.value("lmtGender", -1);
    if ((limit == 0 || limit == 1) && (gender == 0 || gender == 1) && limit != gender)
        return false;
    const std::string lmt = text(g, "lmtArea");
    if (lmt.empty())
        return true;
    // This must come before the prefix test, because an empty area is a prefix of every limit and
    // would be admitted everywhere.
    if (area.empty())
        return false;
    // Either text may be the start of the other, so a wider and a narrower area match both ways:
    // limit "AB" admits "ABC" and "A", but not "AC".
    return area.rfind(lmt, 0) == 0 || lmt.rfind(area, 0) == 0;
}

void gpcheck(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    // The client gets the points and the ban mark together, the two things besides the name that
    // gpadd checks before it creates a group.
    devserver::replyJson(res, json{{"score", devserver::points::total(s, user)}, {"freezen", banned(s, user) ? 1 : 0}});
}

void gpadd(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string name = devserver::formValue(req, "name");
    if (name.empty())
        return devserver::replyError(res, "ERROR_00910", "群名称不能为空");
    if (banned(s, user))
        return devserver::replyError(res, "ERROR_00904", "你已经被禁言, 不能创建群");
    std::lock_guard lock(groupsLock());
    // Taking the points is the last step that can refuse, after the name and the ban, so a refused
    // request costs nothing. If the new group is later refused, review gives points back as type
    // 3.
    if (!devserver::points::add(s, user, -createScore(s), 2, "create group"))
        return devserver::replyError(res, "ERROR_00903", "积分不足");
    const std::string pic = devserver::formValue(req, "pic");
    // An empty value must become -1, no limit, and be told apart from "0", which is a real limit.
    const std::string lmtGender = devserver::formValue(req, "lmtGender");
    // The creator is entered as a member with role 1 and status 1 at once. The member count,
    // gpmine and the chat's member list rely on that entry and do not look at "owner".
    json g{{"id", nextId(s)},
           {"owner", user},
           {"name", name},
           {"description", devserver::formValue(req, "desc")},
           {"pic", pic.empty() ? me->value("picUrl", "") : pic},
           {"status", 0},
           {"lmtArea", devserver::formValue(req, "lmtArea")},
           {"lmtGender", lmtGender.empty() ? -1 : devserver::numberOf(lmtGender)},
           {"createAt", acct::nowMs()},
           {"recommend", 0},
           {"members", json::array({json{{"userId", user}, {"status", 1}, {"roleType", 1}, {"at", acct::nowMs()}}})}};
    save(s, g);
    devserver::replyJson(res, json{{"group", view(g)}});
}

void gpedit(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    std::lock_guard lock(groupsLock());
    auto g = load(s, devserver::formValue(req, "id"));
    // An unknown group and somebody else's group get the same answer.
    if (!g || text(*g, "owner") != me->value("userId", ""))
        return devserver::replyError(res, "ERROR_00905", "只有群主可以编辑群");
    const int status = g->value("status", 0);
    if (status == 5)
        return devserver::replyError(res, "ERROR_00901", "该群已被举报");
    (*g)["name"] = devserver::formValue(req, "name").empty() ? text(*g, "name") : devserver::formValue(req, "name");
    // An empty gender or name keeps the stored value, whereas the area is always taken as sent, so
    // an empty area lifts that limit.
    const std::string lmtGender = devserver::formValue(req, "lmtGender");
    if (!lmtGender.empty())
        (*g)["lmtGender"] = devserver::numberOf(lmtGender);
    (*g)["lmtArea"] = devserver::formValue(req, "lmtArea");
    // For an open group only the description and picture wait in "update"; the name and the limits
    // set above apply at once. A further edit in status 8 replaces the one that waits. Status 8
    // counts as open in gprcm and gpuadd, so the group goes on working meanwhile.
    if (status == 1 || status == 8) {
        (*g)["update"] = json{{"description", devserver::formValue(req, "desc")}, {"pic", devserver::formValue(req, "pic")}};
        (*g)["status"] = 8;
    } else {
        (*g)["description"] = devserver::formValue(req, "desc");
        // An empty picture keeps the old one here; for a waiting edit review makes the same check
        // when it takes the edit over.
        if (!devserver::formValue(req, "pic").empty())
            (*g)["pic"] = devserver::formValue(req, "pic");
        (*g)["status"] = 0;
    }
    save(s, *g);
    devserver::replyJson(res, json{{"group", view(*g)}});
}

void gpdel(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    // A unique_lock, since the lock is given up before the notices go out.
    std::unique_lock lock(groupsLock());
    auto g = load(s, devserver::formValue(req, "id"));
    if (!g)
        return devserver::replyError(res, "ERROR_00901", "群不存在");
    // The owner has to be handled first: being a member of status 1 too, the owner would otherwise
    // pass the test below and leave the group instead of deleting it.
    if (text(*g, "owner") == user) {
        const int status = g->value("status", 0);
        // Open groups, with or without a waiting edit, cannot be deleted; new, refused and
        // reported ones can.
        if (status == 1 || status == 8)
            return devserver::replyError(res, "ERROR_00902", "该群不能进行删除操作");
        erase(s, text(*g, "id"));
        return devserver::replyJson(res, json{{"group", view(*g)}});
    }
    json* m = memberOf(*g, user);
    // Withdrawing an application and leaving as a member both end in status 4. Whoever was
    // refused, removed or has already left gets the error, so nobody is told twice.
    if (!m || (m->value("status", -1) != 0 && m->value("status", -1) != 1))
        return devserver::replyError(res, "ERROR_00901", "你不是该群成员");
    (*m)["status"] = 4;
    save(s, *g);
    // The copy lets the notices go out after the unlock. Were the lock still held, anything on
    // that path that asks for the group's members or view would block forever.
    const json group = *g;
    lock.unlock();
    tellStatus(s, group, user, 4);
    devserver::replyJson(res, json{{"group", view(group)}});
}

void gpdetail(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    std::lock_guard lock(groupsLock());
    auto g = load(s, devserver::formValue(req, "id"));
    if (!g)
        return devserver::replyError(res, "ERROR_00901", "群不存在");
    // Membership is not required: any signed-in user may look at a group, for instance before
    // applying, and "guser" tells how the caller stands to it.
    devserver::replyJson(res, json{{"detail", detail(s, *g, me->value("userId", ""))}});
}

void gpmine(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::vector<json> mine;
    {
        std::lock_guard lock(groupsLock());
        for (json& g : all(s)) {
            // Owned groups come in through the owner's own member entry, so they are listed in
            // every group status, also under review or refused.
            const json* m = memberOf(g, user);
            if (m && (m->value("status", -1) == 0 || m->value("status", -1) == 1))
                mine.push_back(detail(s, g, user));
        }
    }
    devserver::replyJson(res, json{{"groups", devserver::formPage(req, mine)}});
}

void gprcm(Server& s, const Request& req, Response& res)
{
    // The token is optional: without one nothing of the caller's is left out.
    const std::string user = acct::userOfToken(s, devserver::formValue(req, "token"));
    const std::string area = devserver::formValue(req, "area");
    const std::string genderText = devserver::formValue(req, "gender");
    // Without a gender the caller counts as unknown (-1), which admits lets through every gender
    // limit.
    const int gender = genderText.empty() ? -1 : int(devserver::numberOf(genderText));
    const std::string lastId = devserver::formValue(req, "lastId");
    std::vector<json> found;
    {
        std::lock_guard lock(groupsLock());
        for (json& g : all(s)) {
            const int status = g.value("status", 0);
            if (status != 1 && status != 8)
                continue;
            // Paging by id: the list runs from high to low, so after lastId 100007 the next group
            // has an id below that, and groups created meanwhile do not shift the page.
            if (!lastId.empty() && devserver::numberOf(text(g, "id")) >= devserver::numberOf(lastId))
                continue;
            // Only applicants and present members are left out. Somebody who was refused, removed
            // or has left sees the group again and may apply anew through gpuadd.
            if (const json* m = user.empty() ? nullptr : memberOf(g, user);
                m && (m->value("status", -1) == 0 || m->value("status", -1) == 1))
                continue;
            if (admits(g, area, gender))
                found.push_back(view(g));
        }
    }
    devserver::replyJson(res, json{{"groups", devserver::formPage(req, found)}});
}

void gpusers(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    std::lock_guard lock(groupsLock());
    auto g = load(s, devserver::formValue(req, "groupId"));
    if (!g)
        return devserver::replyError(res, "ERROR_00901", "群不存在");
    const bool owner = text(*g, "owner") == me->value("userId", "");
    const json* mine = memberOf(*g, me->value("userId", ""));
    // An applicant (status 0) is turned away like a stranger; only accepted members and the owner
    // may see the list.
    if (!owner && (!mine || mine->value("status", -1) != 1))
        return devserver::replyError(res, "ERROR_00901", "你不是该群成员");
    std::vector<json> users;
    for (const json& m : (*g)["members"]) {
        const int status = m.value("status", -1);
        // Accepted members are listed for everybody allowed here, applicants for the owner only,
        // who has to decide on them. Refused, removed and departed entries stay in the record but
        // are never listed.
        if (status != 1 && !(owner && status == 0))
            continue;
        // Names and pictures come from the account at each call, so they are current; a missing
        // account still gives a row, with empty fields and gender -1.
        const json person = acct::find(s, text(m, "userId")).value_or(json::object());
        users.push_back(json{{"userId", devserver::numberOf(text(m, "userId"))},
                             {"realName", person.value("realName", "")},
                             {"mobileNo", person.value("mobileNo", "")},
                             {"gender", person.value("gender", -1)},
                             {"picUrl", person.value("picUrl", "")},
                             {"status", status},
                             {"roleType", m.value("roleType", 3)}});
    }
    devserver::replyJson(res, json{{"groupusers", devserver::formPage(req, users)}});
}

void gpuadd(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::unique_lock lock(groupsLock());
    auto g = load(s, devserver::formValue(req, "groupId"));
    if (!g || (g->value("status", 0) != 1 && g->value("status", 0) != 8))
        return devserver::replyError(res, "ERROR_00901", "该群不能加入");
    json* m = memberOf(*g, user);
    // Status 2, 3 and 4 do not block, so a refused, removed or departed user may apply again.
    if (m && (m->value("status", -1) == 0 || m->value("status", -1) == 1))
        return devserver::replyError(res, "ERROR_00907", "你已经申请过或已在群中");
    // Only accepted members count, so more people can apply than there are places left; gpustatus
    // therefore checks again on approval.
    if (isFull(*g))
        return devserver::replyError(res, "ERROR_00909", "该群已满");
    const int limit = g->value("lmtGender", -1);
    const int gender = me->value("gender", -1);
    // An unknown gender (-1) does not meet a limit of 0 or 1, so such a user is refused here even
    // though gprcm may have listed the group.
    if ((limit == 0 || limit == 1) && gender != limit)
        return devserver::replyError(res, "ERROR_00908", "该群有性别限制");
    // A returning user's old entry is reused, which keeps one entry per user. memberOf stops at
    // the first match, so with a second entry the old status would hide the new one.
    if (m) {
        (*m)["status"] = 0;
        (*m)["roleType"] = 3;
        (*m)["at"] = acct::nowMs();
    } else {
        (*g)["members"].push_back(json{{"userId", user}, {"status", 0}, {"roleType", 3}, {"at", acct::nowMs()}});
    }
    save(s, *g);
    const json group = *g;
    lock.unlock();
    // Only the owner gets this entry, as the one who decides; the applicant has the reply. It is
    // sent from the copy after the unlock.
    devserver::box::onGroupRecord(s, text(group, "owner"), 620, text(group, "id"), statusRecord(s, group, user, 0));
    devserver::replyJson(res, json{{"groupuser", json{{"groupId", devserver::numberOf(text(group, "id"))},
                                                      {"userId", devserver::numberOf(user)},
                                                      {"status", 0},
                                                      {"roleType", 3}}}});
}

void gpustatus(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string owner = me->value("userId", "");
    const std::string member = devserver::formValue(req, "userId");
    // The decision numbers are the member statuses themselves (1 member, 2 refused, 3 removed), so
    // an allowed one is stored as it is.
    const int decision = int(devserver::numberOf(devserver::formValue(req, "status")));
    std::unique_lock lock(groupsLock());
    auto g = load(s, devserver::formValue(req, "groupId"));
    if (!g || text(*g, "owner") != owner)
        return devserver::replyError(res, "ERROR_00905", "只有群主可以处理成员");
    // The owner's own entry has status 1, so without this test decision 3 would remove the owner
    // from the group.
    if (member == owner)
        return devserver::replyError(res, "ERROR_00906", "不能处理自己");
    json* m = memberOf(*g, member);
    // Somebody without an entry gets -1, which no allowed case matches, so m is not null once the
    // check below has passed.
    const int status = m ? m->value("status", -1) : -1;
    // Approving and refusing need an open application; removing also works on an accepted member.
    // Repeating a decision fails, because the status is no longer 0.
    const bool allowed = (decision == 1 && status == 0) || (decision == 2 && status == 0) ||
                         (decision == 3 && (status == 0 || status == 1));
    if (!allowed)
        return devserver::replyError(res, "ERROR_00906", "无法处理该成员");
    // Places may have gone since the application. With capacity 3 and two accepted, the first of
    // two applicants can be approved and the second gets this error.
    if (decision == 1 && isFull(*g))
        return devserver::replyError(res, "ERROR_00909", "该群已满");
    (*m)["status"] = decision;
    save(s, *g);
    const json group = *g;
    lock.unlock();
    tellStatus(s, group, member, decision);
    devserver::replyJson(res, json{{"groupuser", json{{"groupId", devserver::numberOf(text(group, "id"))},
                                                      {"userId", devserver::numberOf(member)},
                                                      {"status", decision}}}});
}

void readall(Server& s, const Request& req, Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string groupId = devserver::formValue(req, "groupId");
    if (groupId.empty())
        return devserver::replyError(res, "ERROR_00001", "groupId");
    // isChatMember takes groupsLock itself, so this has to stand before the lock below; the other
    // way round the request would block on itself.
    if (!devserver::groups::isChatMember(s, groupId, me->value("userId", "")))
        return devserver::replyError(res, "ERROR_00901", "你不是该群成员");
    // Reading a group's chat leaves its message-box entry without unread messages.
    devserver::box::markChatRead(s, me->value("userId", ""), 625, groupId);
    std::lock_guard lock(groupsLock());
    // The group may have been deleted since the membership test; the reply then has the result
    // alone.
    auto g = load(s, groupId);
    devserver::replyJson(res, g ? json{{"result", 0}, {"group", view(*g)}} : json{{"result", 0}});
}

// The review's result: the group opens (or stays refused), an edit is taken or dropped; the owner is told.
void review(Server& s, const Request& req, Response& res)
{
    // Any result other than "approve", a missing one included, counts as a refusal.
    const bool approve = req.get_param_value("result") == "approve";
    std::unique_lock lock(groupsLock());
    auto g = load(s, req.get_param_value("id"));
    if (!g || (g->value("status", 0) != 0 && g->value("status", 0) != 8))
        return devserver::replyRefused(res, 400, "ERROR_TEST", "no group waits for review");
    // The owner is told 6 or 2 for a new group approved or refused, and 7 or 6 for an edit
    // approved or refused. The 6 set here stays for a refused edit, as the group is open as
    // before.
    int told = 6;
    if (g->value("status", 0) == 0) {
        (*g)["status"] = approve ? 1 : 2;
        told = approve ? 6 : 2;
        // Refusing a new group gives back the price of creating it; a refused edit moves no
        // points, since gpedit charges none.
        if (!approve)
            devserver::points::add(s, text(*g, "owner"), createScore(s), 3, "group refused");
    } else {
        if (approve) {
            // A field missing from the edit keeps the current description, and an empty picture
            // keeps the current one.
            const json update = g->value("update", json::object());
            (*g)["description"] = update.value("description", text(*g, "description"));
            if (!update.value("pic", std::string()).empty())
                (*g)["pic"] = update["pic"];
            told = 7;
        }
        // The waiting edit goes whether it was taken or not; left behind, detail would go on
        // showing it to the owner of a group in status 1.
        g->erase("update");
        (*g)["status"] = 1;
    }
    save(s, *g);
    const json group = *g;
    lock.unlock();
    json audit{{"toUser", text(group, "owner")},
               {"fromGroup", text(group, "id")},
               {"fromGroupName", text(group, "name")},
               {"fromGroupPic", text(group, "pic")},
               {"fromGroupStatus", told}};
    // Only an accepted edit carries the description; the new picture is already in fromGroupPic,
    // because the audit is built from the saved copy.
    if (told == 7)
        audit["fromGroupDescription"] = text(group, "description");
    devserver::box::onGroupAudit(s, text(group, "owner"), text(group, "id"), audit);
    devserver::replyJson(res, json{{"group", view(group)}});
}

} // namespace

namespace devserver::groups {

// Lists the accepted members in stored order, owner included. An unknown group gives an empty
// list, and the group's own status is not looked at.
std::vector<std::string> chatMembers(Server& server, const std::string& groupId)
{
    std::lock_guard lock(groupsLock());
    std::vector<std::string> out;
    if (auto g = load(server, groupId))
        for (const json& m : (*g)["members"])
            if (m.value("status", -1) == 1)
                out.push_back(text(m, "userId"));
    return out;
}

bool isChatMember(Server& server, const std::string& groupId, const std::string& user)
{
    // Takes groupsLock through chatMembers, so the caller must not hold it. An empty user is never
    // a member, even if an entry has an empty id.
    const auto members = chatMembers(server, groupId);
    return !user.empty() && std::find(members.begin(), members.end(), user) != members.end();
}

json view(Server& server, const std::string& groupId)
{
    std::lock_guard lock(groupsLock());
    const auto g = load(server, groupId);
    // An unknown group gives a null value; calling value() on that throws, so check it unless the
    // id is known to exist. The leading :: is needed because this function hides the one-argument
    // view of the file.
    return g ? ::view(*g) : json();
}

// Makes an open group without points or review. The first member becomes the owner with role 1,
// the others get role 3, all accepted. A given id overwrites a group already stored under it; an
// empty one draws the next number.
std::string seed(Server& server, const std::string& groupId, const std::vector<std::string>& members, const json& fields)
{
    json list = json::array();
    for (const std::string& m : members)
        list.push_back(json{{"userId", m}, {"status", 1}, {"roleType", list.empty() ? 1 : 3}, {"at", acct::nowMs()}});
    std::lock_guard lock(groupsLock());
    json g{{"id", groupId.empty() ? nextId(server) : groupId},
           {"owner", members.empty() ? std::string() : members.front()},
           {"name", "group " + groupId},
           {"description", ""},
           {"pic", ""},
           {"status", 1},
           {"lmtArea", ""},
           {"lmtGender", -1},
           {"createAt", acct::nowMs()},
           {"recommend", 0},
           {"members", list}};
    // Only these four fields can be overridden; others in "fields" are ignored, so the status and
    // members stay as set above.
    for (const char* key : {"name", "description", "pic", "createAt"})
        if (fields.contains(key))
            g[key] = fields[key];
    save(server, g);
    return text(g, "id");
}

// Stores a ready-made record under a new id, replacing any it brings. Nothing is checked or filled
// in, so the caller must supply the owner and "members", which view counts.
std::string keep(Server& server, json group)
{
    std::lock_guard lock(groupsLock());
    group["id"] = nextId(server);
    save(server, group);
    return text(group, "id");
}

// The callback runs with groupsLock held, so it must not call back into these functions. For an
// unknown group it is not called at all.
void changePicture(Server& server, const std::string& groupId, const std::function<std::string(const std::string&)>& change)
{
    std::lock_guard lock(groupsLock());
    if (auto g = load(server, groupId)) {
        (*g)["pic"] = change(text(*g, "pic"));
        save(server, *g);
    }
}

} // namespace devserver::groups

namespace {

void testGroupsSeed(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    json body = json::parse(req.body, nullptr, false);
    // The members test must reject an empty list, as seed takes its first entry for the owner.
    if (!body.is_object() || !body.value("members", json()).is_array() || body["members"].empty() ||
        !body.value("groupId", json()).is_string())
        return devserver::replyRefused(res, 400, "ERROR_TEST", "groupId and members (owner first) expected");
    std::vector<std::string> members;
    for (const json& m : body["members"])
        members.push_back(m.is_string() ? m.get<std::string>() : m.dump());
    const std::string id = body["groupId"];
    devserver::groups::seed(server, id, members, json{{"name", body.value("name", "group " + id)}});
    devserver::replyJson(res, json{{"result", 0}});
}

void testGroupsBan(Server& s, const Request& req, Response& res)
{
    // Only "0" lifts the ban; any other value, or none, sets it. banned in turn takes nothing but
    // "1" for a ban.
    s.store().put(kBannedNs, req.get_param_value("user"), req.get_param_value("banned") == "0" ? "0" : "1");
    devserver::replyJson(res, json{{"result", 0}});
}

} // namespace

OL_DEVSERVER_FEATURE(groups)
{
    server.endpoint("gpc_gpcheck", server.handler(gpcheck));
    server.endpoint("gpc_gpadd", server.handler(gpadd));
    server.endpoint("gpc_gpedit", server.handler(gpedit));
    server.endpoint("gpc_gpdel", server.handler(gpdel));
    server.endpoint("gpc_gpdetail", server.handler(gpdetail));
    server.endpoint("gpc_gpmine", server.handler(gpmine));
    server.endpoint("gpc_gprcm", server.handler(gprcm));
    server.endpoint("gpc_gpusers", server.handler(gpusers));
    server.endpoint("gpc_gpuadd", server.handler(gpuadd));
    server.endpoint("gpc_gpustatus", server.handler(gpustatus));
    server.endpoint("gpc_readall", server.handler(readall));
    // Review and ban answer to GET and POST with the same handler, which reads its values as
    // request parameters; seed takes a JSON body and so has POST only.
    server.testGet("/test/groups/review", server.handler(review));
    server.testPost("/test/groups/review", server.handler(review));
    server.testGet("/test/groups/ban", server.handler(testGroupsBan));
    server.testPost("/test/groups/ban", server.handler(testGroupsBan));
    server.testPost("/test/groups/seed", server.handler(testGroupsSeed));
}
