// People the user may know: users who are confirmed relatives of the user's confirmed relatives, not the user
// and without any relation to the user yet, most relatives in common first (then by user id).
//   mayknow   firstNumber/countNumber (at most 500) -> {"mayknows": [{userId, mobileNo, realName, pinyin,
//             gender, picUrl, commCount}], "listUpdateAt", "updateAt"}
#include "../Form.h"
#include "account_store.h"
#include "discovery_people.h"

#include <map>

namespace {

using devserver::json;
namespace acct = devserver::account;
namespace disc = devserver::discovery;

void mayknow(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const auto caller = disc::pagedCaller(s, req, res, 500, 500);
    if (!caller)
        return;
    const std::string& myId = caller->userId;
    const long long first = caller->first, count = caller->count;
    const std::set<std::string> related = disc::relatedIds(s, myId);
    std::map<std::string, int> common;
    for (const std::string& relative : disc::confirmedIds(s, myId))
        for (const std::string& theirs : disc::confirmedIds(s, relative))
            if (theirs != myId && !related.count(theirs))
                ++common[theirs];
    std::vector<std::pair<int, std::string>> order;
    for (const auto& [id, n] : common)
        order.emplace_back(n, id);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : disc::asNumber(a.second) < disc::asNumber(b.second);
    });
    json list = json::array();
    for (long long i = first; i < (long long)order.size() && i < first + count; ++i) {
        const auto person = acct::find(s, order[i].second);
        if (!person)
            continue;
        json o = disc::userObject(*person, true);
        o.erase("sign");
        o.erase("age");
        o["commCount"] = order[i].first;
        list.push_back(std::move(o));
    }
    const long long now = acct::nowMs();
    devserver::replyJson(res, json{{"mayknows", list}, {"listUpdateAt", now}, {"updateAt", now}});
}

} // namespace

OL_DEVSERVER_FEATURE(mayknow) { server.endpoint("mayknow", &mayknow); }
