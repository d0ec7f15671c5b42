/*
 * Keeps feed posts, comments and praise as JSON in the server's store, with the namespaces of each
 * FeedStore object keeping the feeds apart.
 */
#include "feed_store.h"

#include "account_store.h"
#include "Form.h"

#include <string>

namespace devserver {

std::optional<json> FeedStore::post(Server& server, long long id) const
{
    // A missing post loads as an empty object, which becomes nullopt, so a post stored as {} also
    // counts as absent.
    json p = server.store().loadJson(postNs, std::to_string(id), json::object());
    return p.empty() ? std::nullopt : std::optional<json>(std::move(p));
}

json FeedStore::comments(Server& server, long long objectId) const
{
    return server.store().loadJson(commentNs, std::to_string(objectId), json::array());
}

json FeedStore::praise(Server& server, long long objectId) const
{
    return server.store().loadJson(praiseNs, std::to_string(objectId), json::array());
}

void FeedStore::appendComment(Server& server, long long objectId, json& comment, long long idFloor) const
{
    // The id is set before the copy into the list, so the stored comment and the caller's object
    // both carry it.
    comment["id"] = server.store().nextId(seqNs, idFloor);
    json all = comments(server, objectId);
    all.push_back(comment);
    server.store().put(commentNs, std::to_string(objectId), all.dump());
}

// False means the error reply is already in res and the caller should just stop; an empty toUser
// is a plain comment and leaves comment and addressee untouched.
bool nameAddressee(Server& server, const std::string& toUser, const char* aliasKey, json& comment,
                   std::optional<json>& addressee, httplib::Response& res)
{
    if (toUser.empty())
        return true;
    addressee = account::find(server, toUser);
    if (!addressee) {
        replyError(res, "ERROR_00001", "帐户不存在");
        return false;
    }
    comment["toUser"] = numberOf(toUser);
    comment["toRealName"] = addressee->value("realName", "");
    comment["toAliasName"] = addressee->value(aliasKey, "");
    return true;
}

} // namespace devserver
