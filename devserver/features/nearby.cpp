// People nearby, under their masks. The place of a request is the caller's "area" code, else the "province"
// and "city" names a phone gives ("上海市", "广东省" / "广州市"), matched against the area table
// (resources/area.xml; OL_DEVSERVER_RESOURCES names another folder): the city when the province holds one of
// that name, else the province. Each request remembers where its caller was; the people of a place are the
// other accounts whose own area code, or last remembered place, lies in it (a province holds its cities).
//   mask_list   firstNumber/countNumber (at most 100), area | province + city ->
//               {"masks": [{userId, picUrl, gender, countryCode, alias, maskName, maskSign, maskPic}]}
//               (no place known: an empty list). A phone that is not signed in asks without a token: it is
//               shown the people of the place it names, and its place is not remembered; a token that names
//               nobody is refused.
// Test hook: GET /test/nearby/last -> {userId, firstNumber, countNumber} of the last request.
#include "../Form.h"
#include "discovery_people.h"

#include <algorithm>
#include <map>

namespace {

using devserver::json;
namespace disc = devserver::discovery;

// Test mode: the page the last request asked for (GET /test/nearby/last).
constexpr const char* kLastNs = "nearby_last";

void testLast(devserver::Server& s, const httplib::Request&, httplib::Response& res)
{
    const json last = json::parse(s.store().get(kLastNs, "last").value_or("{}"), nullptr, false);
    devserver::replyJson(res, last.is_object() ? last : json::object());
}

json maskOf(const json& account)
{
    const std::string id = account.value("userId", "");
    const auto text = [&account](const char* key) {
        const auto it = account.find(key);
        return it != account.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string tail = id.size() > 4 ? id.substr(id.size() - 4) : id;
    const json user = disc::userObject(account, false);
    return json{{"userId", user["userId"]},
                {"picUrl", user["picUrl"]},
                {"gender", user["gender"]},
                {"countryCode", text("areaCode")},
                {"alias", text("alias")},
                {"maskName", text("maskName").empty() ? "路人" + tail : text("maskName")},
                {"maskSign", text("maskSign")},
                {"maskPic", text("maskPic")}};
}

void maskList(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    std::optional<disc::PagedCaller> caller;
    const devserver::FormFields fields = devserver::formFields(req);
    if (std::none_of(fields.begin(), fields.end(), [](const auto& f) { return f.first == "token"; })) {
        caller.emplace();
        if (!disc::page(req, 20, 100, &caller->first, &caller->count))
            return devserver::replyError(res, "ERROR_00010", "invalid page");
    } else {
        caller = disc::pagedCaller(s, req, res, 20, 100);
        if (!caller)
            return;
    }
    const std::string& myId = caller->userId;
    const long long first = caller->first, count = caller->count;
    if (s.testMode())
        s.store().put(kLastNs, "last", json{{"userId", myId}, {"firstNumber", first}, {"countNumber", count}}.dump());
    std::string place = devserver::formValue(req, "area");
    if (place.empty())
        place = disc::placeOf(devserver::formValue(req, "province"), devserver::formValue(req, "city"));
    if (place.empty())
        return devserver::replyJson(res, json{{"masks", json::array()}});
    if (!myId.empty())
        s.store().put(disc::kPlaceNs, myId, place);
    const auto places = s.store().since(disc::kPlaceNs, 0);
    const std::map<std::string, std::string> remembered(places.begin(), places.end());
    json masks = json::array();
    long long index = 0;
    for (const json& account : disc::allAccounts(s)) {
        const std::string id = account.value("userId", "");
        if (id == myId)
            continue;
        const std::string area = account.contains("areaCode") && account["areaCode"].is_string() ? account["areaCode"].get<std::string>() : std::string();
        const auto seen = remembered.find(id);
        if (!disc::within(area, place) && !(seen != remembered.end() && disc::within(seen->second, place)))
            continue;
        if (index++ < first)
            continue;
        if ((long long)masks.size() >= count)
            break;
        masks.push_back(maskOf(account));
    }
    devserver::replyJson(res, json{{"masks", masks}});
}

} // namespace

OL_DEVSERVER_FEATURE(nearby)
{
    server.endpoint("mask_list", &maskList);
    server.testGet("/test/nearby/last", server.handler(testLast));
}
