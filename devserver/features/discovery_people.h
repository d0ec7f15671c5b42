#pragma once
// What the discovery features (people nearby, may-know, recommended, bottles, Weibo follows) share: the accounts
// as the service lists them, the relation edges the relatives feature keeps, and the user object of a reply.
#include "../Server.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace devserver::discovery {

// Every account record (public view), in user-id order.
std::vector<json> allAccounts(Server& server);
// The user ids a user has any relation edge with (waiting or confirmed), and those confirmed (rtype 1).
std::set<std::string> relatedIds(Server& server, const std::string& user);
std::set<std::string> confirmedIds(Server& server, const std::string& user);
// A user object as the discovery replies carry it: userId (number), realName, pinyin, gender, picUrl, sign,
// age (text) and mobileNo when `withMobile`.
json userObject(const json& account, bool withMobile);
// firstNumber/countNumber of a request (defaults 0 and `defaultCount`); false for a negative first or a count
// outside 1..limit.
bool page(const httplib::Request& req, long long defaultCount, long long limit, long long* first, long long* count);
long long asNumber(const std::string& id);
// The caller of a paged request and its page; on a refused token or a bad page the answer is written and
// nothing is returned.
struct PagedCaller {
    std::string userId;
    long long first = 0, count = 0;
};
std::optional<PagedCaller> pagedCaller(Server& server, const httplib::Request& req, httplib::Response& res,
                                       long long defaultCount, long long limit);

// Places by the area table (resources/area.xml, or the folder OL_DEVSERVER_RESOURCES names).
// Where people nearby remember each user's last place (user id -> area code).
inline constexpr const char* kPlaceNs = "nearby_place";
// The area code of a place a phone names: the city when the province ("上海市", "广东省", "广东") holds one of that
// name, else the province; empty for an unknown province.
std::string placeOf(const std::string& province, const std::string& city);
// The province's short name and the city's name of a code (the city empty for a province's code).
std::pair<std::string, std::string> placeNames(const std::string& code);
// True when the code is the place or one of the cities of the province the place is.
bool within(const std::string& code, const std::string& place);

} // namespace devserver::discovery
