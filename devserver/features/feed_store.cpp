#include "feed_store.h"

#include <string>

namespace devserver {

std::optional<json> FeedStore::post(Server& server, long long id) const
{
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

} // namespace devserver
