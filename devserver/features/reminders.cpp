// Reminders of the logged-in user: "AlertList" ({"alerts": [...]}, in the order they were added), "AlertAdd"
// ({"alert": the stored reminder}), "AlertUpdate" (by "id", only the caller's own; {"alert": ...}) and
// "AlertDelete" (by "id"; deleting an unknown id succeeds). A reminder is {id, userId, friend, title, remark,
// startTime, alertEarly, period, createAt}; the form sends the start as "starttime". Numbers are checked:
// a field that is not an integer is refused with ERROR_PARAM.
//
// Test hook:
//   POST /test/alerts/next-add-without-alert {"user"}: the next add of that user stores the reminder but answers {}
#include "account_store.h"

#include <optional>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;
using devserver::formValue;
using devserver::replyError;
using devserver::replyJson;

constexpr const char* kAlertsNs = "alerts";
constexpr const char* kAlertSeqNs = "alert_seq";
constexpr const char* kAlertQuirkNs = "alert_quirk";

json alertsOf(Server& server, const std::string& user)
{
    json list = json::parse(server.store().get(kAlertsNs, user).value_or("[]"), nullptr, false);
    return list.is_array() ? list : json::array();
}

std::optional<long long> integerField(const Request& req, const char* name)
{
    const std::string s = formValue(req, name);
    if (s.empty() || s.size() > 20)
        return std::nullopt;
    size_t used = 0;
    try {
        const long long n = std::stoll(s, &used);
        return used == s.size() ? std::optional<long long>(n) : std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
}

// The six fields of an add or update into `alert`; false (and a reply) when a number is not one.
bool readFields(const Request& req, Response& res, json& alert)
{
    const auto start = integerField(req, "starttime");
    const auto early = integerField(req, "alertEarly");
    const auto period = integerField(req, "period");
    if (!start || !early || !period) {
        replyError(res, "ERROR_PARAM", "starttime, alertEarly and period must be integers");
        return false;
    }
    alert["title"] = formValue(req, "title");
    alert["remark"] = formValue(req, "remark");
    alert["friend"] = formValue(req, "friend");
    alert["startTime"] = *start;
    alert["alertEarly"] = *early;
    alert["period"] = *period;
    return true;
}

void alertList(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    replyJson(res, json{{"alerts", alertsOf(server, me->value("userId", ""))}});
}

void alertAdd(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    json alert{{"userId", user}, {"createAt", acct::nowMs()}};
    if (!readFields(req, res, alert))
        return;
    bool quiet = false;
    server.store().transaction([&] {
        const long long seq = std::stoll(server.store().get(kAlertSeqNs, "next").value_or("1"));
        server.store().put(kAlertSeqNs, "next", std::to_string(seq + 1));
        alert["id"] = std::to_string(seq);
        json list = alertsOf(server, user);
        list.push_back(alert);
        server.store().put(kAlertsNs, user, list.dump());
        quiet = server.store().get(kAlertQuirkNs, user).value_or("") == "1";
        server.store().put(kAlertQuirkNs, user, "");
    });
    replyJson(res, quiet ? json::object() : json{{"alert", alert}});
}

void alertUpdate(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string id = formValue(req, "id");
    json updated;
    if (!readFields(req, res, updated))
        return;
    bool found = false;
    server.store().transaction([&] {
        json list = alertsOf(server, user);
        for (json& a : list) {
            if (a.value("id", "") == id) {
                a.update(updated);
                updated = a;
                found = true;
            }
        }
        if (found)
            server.store().put(kAlertsNs, user, list.dump());
    });
    if (!found)
        return replyError(res, "ERROR_NOT_FOUND", "no such reminder");
    replyJson(res, json{{"alert", updated}});
}

void alertDelete(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string id = formValue(req, "id");
    server.store().transaction([&] {
        json list = alertsOf(server, user), kept = json::array();
        for (const json& a : list)
            if (a.value("id", "") != id)
                kept.push_back(a);
        server.store().put(kAlertsNs, user, kept.dump());
    });
    replyJson(res, json{{"result", 0}});
}

void testAlertsNextAddWithoutAlert(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("user", "").empty())
        return replyError(res, "ERROR_TEST", "a user expected");
    server.store().put(kAlertQuirkNs, body.value("user", ""), "1");
    replyJson(res, json{{"result", 0}});
}

} // namespace

OL_DEVSERVER_FEATURE(reminders)
{
    server.endpoint("AlertList", alertList);
    server.endpoint("AlertAdd", alertAdd);
    server.endpoint("AlertUpdate", alertUpdate);
    server.endpoint("AlertDelete", alertDelete);
    server.testPost("/test/alerts/next-add-without-alert", server.handler(testAlertsNextAddWithoutAlert));
}
