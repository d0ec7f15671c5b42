// The message box: each user's entries, newest first. Every chat record kept by the chat feature updates the
// receiver's person entry (type 655, friendId the sender, with the sender's name, picture and gender) or each
// other member's group entry (625, friendId the group) with the record as content and one more unread message, and pushes notice 106 with the entry to a
// receiver who is online; reading the chat ("chat_setallread", "gpc_readall") zeroes that entry's unread count.
// A relation request, and the confirmation of one, puts a relation entry (600) about the
// other person in front of the box and pushes it the same way. Endpoints: "conmessage_list" ({"msgs": [...]}, "firstNumber"/"countNumber"),
// "conmessage_read" and "conmessage_delete" ("id"), "conmessage_readall", "conmessage_clear".
#include "account_store.h"
#include "chat.h"

#include <atomic>

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr const char* kBoxNs = "message_box";

json boxOf(devserver::Server& server, const std::string& user)
{
    json b = json::parse(server.store().get(kBoxNs, user).value_or("[]"), nullptr, false);
    return b.is_array() ? b : json::array();
}

long long newEntryId()
{
    static std::atomic<long long> next{acct::nowMs() * 1000};
    return ++next;
}


// Replaces the user's entry of (type, friendId) by one for record, at the front; answers the new entry.
json putChatEntry(devserver::Server& server, const std::string& user, int type, const std::string& friendId,
                  const json& record)
{
    // A person's chat entry names the sender as the other entries about a person do.
    const std::optional<json> person = type == 655 ? acct::find(server, friendId) : std::nullopt;
    json entry;
    server.store().transaction([&] {
        json box = boxOf(server, user);
        int unread = 0;
        for (auto it = box.begin(); it != box.end(); ++it)
            if (it->value("type", 0) == type && std::to_string(it->value("friendId", 0LL)) == friendId) {
                unread = it->value("msgUnread", 0);
                box.erase(it);
                break;
            }
        entry = json{{"id", newEntryId()},
                     {"userId", devserver::numberOf(user)},
                     {"friendId", devserver::numberOf(friendId)},
                     {"type", type},
                     {"content", record.dump()},
                     {"tid", record.value("tid", "")},
                     {"createAt", record.value("createAt", 0LL)},
                     {"msgUnread", unread + 1},
                     {"msgRead", 0}};
        if (person) {
            entry["friendName"] = person->value("realName", "");
            entry["friendPic"] = person->value("picUrl", "");
            entry["gender"] = person->value("gender", -1);
        }
        box.insert(box.begin(), entry);
        server.store().put(kBoxNs, user, box.dump());
    });
    return entry;
}

// Puts a relation entry (600) about friendId at the front of the user's box, replacing the one about them.
json putRelationEntry(devserver::Server& server, const std::string& user, const std::string& friendId,
                      const json& relation, int type)
{
    const json person = acct::find(server, friendId).value_or(json::object());
    json entry;
    server.store().transaction([&] {
        json box = boxOf(server, user);
        for (auto it = box.begin(); it != box.end(); ++it)
            if (it->value("type", 0) == type && std::to_string(it->value("friendId", 0LL)) == friendId) {
                box.erase(it);
                break;
            }
        entry = json{{"id", newEntryId()},
                     {"userId", devserver::numberOf(user)},
                     {"friendId", devserver::numberOf(friendId)},
                     {"friendMobile", person.value("mobileNo", "")},
                     {"friendName", person.value("realName", "")},
                     {"friendPic", person.value("picUrl", "")},
                     {"gender", person.value("gender", -1)},
                     {"type", type},
                     {"content", relation.dump()},
                     {"createAt", acct::nowMs()},
                     {"msgUnread", 0},
                     {"msgRead", 0}};
        box.insert(box.begin(), entry);
        server.store().put(kBoxNs, user, box.dump());
    });
    return entry;
}

// Puts an entry about a group (or the service's notice, 601) at the front of the user's box: an application (620)
// and a notice are always new entries, a review result (630) replaces the one about the same group.
json putGroupEntry(devserver::Server& server, const std::string& user, int type, const std::string& groupId,
                   const json& content, const std::string& name, const std::string& pic)
{
    json entry;
    server.store().transaction([&] {
        json box = boxOf(server, user);
        if (type == 630)
            for (auto it = box.begin(); it != box.end(); ++it)
                if (it->value("type", 0) == type && std::to_string(it->value("friendId", 0LL)) == groupId) {
                    box.erase(it);
                    break;
                }
        entry = json{{"id", newEntryId()},
                     {"userId", devserver::numberOf(user)},
                     {"friendId", devserver::numberOf(groupId)},
                     {"friendName", name},
                     {"friendPic", pic},
                     {"type", type},
                     {"content", content.dump()},
                     {"tid", content.value("tid", "")},
                     {"createAt", acct::nowMs()},
                     {"msgUnread", 1},
                     {"msgRead", 0}};
        box.insert(box.begin(), entry);
        server.store().put(kBoxNs, user, box.dump());
    });
    return entry;
}

// Applies change to the caller's box and answers {"result": 0}.
void changeBox(devserver::Server& server, const httplib::Request& req, httplib::Response& res,
               const std::function<void(json& box)>& change)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    server.store().transaction([&] {
        json box = boxOf(server, user);
        change(box);
        server.store().put(kBoxNs, user, box.dump());
    });
    devserver::replyJson(res, json{{"result", 0}});
}

} // namespace

namespace devserver::box {

void onChatRecord(Server& server, const json& record)
{
    const std::string from = std::to_string(record.value("fromUser", 0LL));
    std::vector<std::pair<std::string, json>> pushes;
    if (record.contains("toGroup")) {
        const std::string group =
            record["toGroup"].is_string() ? record["toGroup"].get<std::string>() : record["toGroup"].dump();
        for (const std::string& member : chat::groupMembers(server, group))
            if (member != from)
                pushes.emplace_back(member, putChatEntry(server, member, 625, group, record));
    } else if (record.value("toUser", 0LL) != 0) {
        const std::string to = std::to_string(record.value("toUser", 0LL));
        pushes.emplace_back(to, putChatEntry(server, to, 655, from, record));
    }
    for (const auto& [user, entry] : pushes)
        notices::push(user, 106, notices::kServiceSender, entry);
}

void onRelation(Server& server, const std::string& user, const std::string& friendId, const json& relation, int type)
{
    notices::push(user, 106, notices::kServiceSender, putRelationEntry(server, user, friendId, relation, type));
}

void markChatRead(Server& server, const std::string& user, int type, const std::string& friendId)
{
    server.store().transaction([&] {
        json box = boxOf(server, user);
        for (json& e : box)
            if (e.value("type", 0) == type && std::to_string(e.value("friendId", 0LL)) == friendId) {
                e["msgRead"] = 1;
                e["msgUnread"] = 0;
            }
        server.store().put(kBoxNs, user, box.dump());
    });
}

void onGroupRecord(Server& server, const std::string& user, int type, const std::string& groupId, const json& record)
{
    const json entry = type == 625 ? putChatEntry(server, user, 625, groupId, record)
                                   : putGroupEntry(server, user, type, groupId, record, record.value("toGroupName", ""),
                                                   record.value("toGroupPic", ""));
    notices::push(user, 106, notices::kServiceSender, entry);
}

void onGroupAudit(Server& server, const std::string& user, const std::string& groupId, const json& audit)
{
    notices::push(user, 106, notices::kServiceSender,
                  putGroupEntry(server, user, 630, groupId, audit, audit.value("fromGroupName", ""),
                                audit.value("fromGroupPic", "")));
}

void onServiceNotice(Server& server, const std::string& user, const std::string& text)
{
    notices::push(user, 106, notices::kServiceSender,
                  putGroupEntry(server, user, 601, notices::kServiceSender, json{{"text", text}}, "", ""));
}

} // namespace devserver::box

namespace {

void conmessageList(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const json box = boxOf(server, me->value("userId", ""));
    const long long first = std::max(0LL, devserver::numberOf(devserver::formValue(req, "firstNumber")));
    const std::string countText = devserver::formValue(req, "countNumber");
    const long long count = countText.empty() ? 500 : std::max(0LL, devserver::numberOf(countText));
    json msgs = json::array();
    for (long long i = first; i < static_cast<long long>(box.size()) && i < first + count; ++i)
        msgs.push_back(box[std::size_t(i)]);
    devserver::replyJson(res, json{{"msgs", msgs}});
}

void conmessageRead(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    changeBox(server, req, res, [id](json& box) {
        for (json& e : box)
            if (e.value("id", 0LL) == id) {
                e["msgRead"] = 1;
                e["msgUnread"] = 0;
            }
    });
}

void conmessageReadall(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    changeBox(server, req, res, [](json& box) {
        for (json& e : box) {
            e["msgRead"] = 1;
            e["msgUnread"] = 0;
        }
    });
}

void conmessageDelete(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const long long id = devserver::numberOf(devserver::formValue(req, "id"));
    changeBox(server, req, res, [id](json& box) {
        for (auto it = box.begin(); it != box.end(); ++it)
            if (it->value("id", 0LL) == id) {
                box.erase(it);
                return;
            }
    });
}

void conmessageClear(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    changeBox(server, req, res, [](json& box) { box = json::array(); });
}

} // namespace

OL_DEVSERVER_FEATURE(message_box)
{
    server.endpoint("conmessage_list", conmessageList);
    server.endpoint("conmessage_read", conmessageRead);
    server.endpoint("conmessage_readall", conmessageReadall);
    server.endpoint("conmessage_delete", conmessageDelete);
    server.endpoint("conmessage_clear", conmessageClear);
}
