// Users the service recommends on the discover page: accounts other than the user and without a
// relation to them; "forgender" (1 or 0) keeps one gender; "sort" 0 lists the newest accounts first, any other
// value by user id.
//   rcmlist   firstNumber/countNumber (at most 100), forgender, sort -> {"recommend": [{userId, mobileNo,
//             realName, pinyin, gender, picUrl, sign, age}]}
#include "../Form.h"
#include "discovery_people.h"
#include "recommend_log.h"

#include <mutex>

namespace {

using devserver::json;
namespace disc = devserver::discovery;

} // namespace

namespace devserver::recommendLog {
namespace {
std::mutex mutex;
json lastForm = json::object();
} // namespace
void record(const json& form)
{
    std::lock_guard lock(mutex);
    lastForm = form;
}
json last()
{
    std::lock_guard lock(mutex);
    return lastForm;
}
} // namespace devserver::recommendLog

namespace {

void recommend(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    json form = json::object();
    for (const auto& [key, value] : devserver::formFields(req))
        if (key != "token")
            form[key] = value;
    devserver::recommendLog::record(form);
    const auto caller = disc::pagedCaller(s, req, res, 36, 100);
    if (!caller)
        return;
    const long long first = caller->first, count = caller->count;
    const std::string gender = devserver::formValue(req, "forgender");
    if (!gender.empty() && gender != "0" && gender != "1")
        return devserver::replyError(res, "ERROR_00011", "invalid gender");
    const std::string& myId = caller->userId;
    const std::set<std::string> related = disc::relatedIds(s, myId);
    std::vector<json> people;
    for (const json& account : disc::allAccounts(s)) {
        const std::string id = account.value("userId", "");
        if (id == myId || related.count(id))
            continue;
        json o = disc::userObject(account, true);
        if (!gender.empty() && o.value("gender", -1) != std::stoi(gender))
            continue;
        people.push_back(std::move(o));
    }
    if (devserver::formValue(req, "sort") == "0" || devserver::formValue(req, "sort").empty())
        std::reverse(people.begin(), people.end());
    json list = json::array();
    for (long long i = first; i < (long long)people.size() && i < first + count; ++i)
        list.push_back(people[i]);
    devserver::replyJson(res, json{{"recommend", list}});
}

} // namespace

OL_DEVSERVER_FEATURE(recommend) { server.endpoint("rcmlist", &recommend); }
