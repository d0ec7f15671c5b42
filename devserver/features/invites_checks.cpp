// Invitations and questions about numbers, all for signed-in callers:
//   UserInvite          friendMobile or friendMail: an invitation (kept per inviter); at most kDailyInvites in
//                       the last 24 hours ("ERROR_00303") and kBurstInvites within kBurstMs ("ERROR_00304"). A number
//                       that has an account answers its contact, and the person joins the inviter's list as a
//                       friend (rtype 0).
//   QueryUserByMobileNo mobileNo [, type]: "ERROR_00006" for no mobile number, "ERROR_00001" for no account;
//                       else {userId, and with type T the member "T": the person's setting T ("1"/"0")}
//   delcheck            mobiles (repeated): {users: [{userId, mobileNo, realName, pinyin, gender, picUrl}]}
//   CheckMobiles        mobiles (one field, comma separated): {userList: [...], unregUser: [...]}; what is no
//                       mobile number is in neither
//   Report              suspects (a user id), reportReason: kept
// Test hooks (test mode only):
//   GET /test/invites?user=U  {"invited": [...]}     GET /test/reports  {"reports": [{reporter, suspect, reason}]}
//   a "Report" refused once through POST /test/feed/refuse {"endpoint": "Report", "code"} (feed.cpp)
#include "../Form.h"
#include "account_store.h"
#include "chat.h"
#include "public_feeds.h"

#include <mutex>
#include <sstream>

namespace {

using devserver::json;
namespace acct = devserver::account;

// Both limits are compared with >=, so the tenth invitation within the window still goes through
// and the eleventh is refused.
constexpr int kDailyInvites = 10;
constexpr int kBurstInvites = 3;
constexpr long long kBurstMs = 60 * 1000;
constexpr long long kDayMs = 24 * 60 * 60 * 1000;
constexpr const char* kInvitesNs = "invites";
constexpr const char* kReportsNs = "reports";

// One mutex serves the invitations, the reports and both test hooks. Each stored value is a whole
// JSON text that is read, changed and written back, so two requests at once could otherwise lose
// an entry. It is not recursive: a function holding it must not call another that takes it.
std::mutex& checksLock()
{
    static std::mutex m;
    return m;
}

// The fallback also names the wanted type. Missing text is parsed as "", which gives a discarded
// value instead of an exception; its type matches neither object nor array, so the fallback comes
// back. Valid JSON of another type is dropped the same way.
json parsed(const std::optional<std::string>& text, json fallback)
{
    json v = json::parse(text.value_or(""), nullptr, false);
    return v.type() == fallback.type() ? v : fallback;
}

bool isMail(const std::string& text)
{
    const auto at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos && text.size() <= 254;
}

// The inviter's record {"sent": [{"to", "at"}...]}: how many were sent since a time.
int sentSince(const json& record, long long since)
{
    int n = 0;
    // A record without "sent" counts as 0, and an entry without "at" counts as time 0, outside
    // both windows.
    for (const json& s : record.value("sent", json::array()))
        if (s.value("at", 0LL) >= since)
            ++n;
    return n;
}

void userInvite(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const std::string mobile = devserver::formValue(req, "friendMobile");
    const std::string mail = devserver::formValue(req, "friendMail");
    // The mobile number wins when both fields are filled, and the mail address is then not looked
    // at. With both empty, isMail("") fails and the request is refused.
    const std::string to = mobile.empty() ? mail : mobile;
    if (mobile.empty() ? !isMail(mail) : !acct::isMobile(mobile))
        return devserver::replyError(res, "ERROR_00407", "帐户不存在");
    // Counting and appending must happen under one lock. With nine invitations kept, two parallel
    // requests would otherwise both count nine and both be accepted.
    std::lock_guard lock(checksLock());
    json record = parsed(server.store().get(kInvitesNs, user), json::object());
    const long long now = acct::nowMs();
    // The daily limit is tested first, so its code is answered when both limits are reached. A
    // refused request returns before anything is appended and uses up nothing.
    if (sentSince(record, now - kDayMs) >= kDailyInvites)
        return devserver::replyError(res, "ERROR_00303", "今天的邀请已用完");
    // With now = 100000 the window starts at 40000, so entries at 40000, 70000 and 90000 make
    // three and the request is refused. One millisecond later the first has left the window and
    // the request passes.
    if (sentSince(record, now - kBurstMs) >= kBurstInvites)
        return devserver::replyError(res, "ERROR_00304", "邀请太频繁");
    if (!record.contains("sent"))
        record["sent"] = json::array();
    record["sent"].push_back(json{{"to", to}, {"at", now}});
    // Saved before the account lookup, so an invitation counts whether or not the number has an
    // account, and inviting the same person again counts again.
    server.store().put(kInvitesNs, user, record.dump());
    json reply{{"result", 0}};
    // Only a mobile number is looked up; an invitation by mail is answered with the result alone.
    const auto person = mobile.empty() ? std::nullopt : acct::findByPassport(server, mobile);
    // Inviting one's own number is counted but adds no relation to oneself and returns no contact.
    if (person && person->value("userId", "") != user) {
        const std::string id = person->value("userId", "");
        json edges = parsed(server.store().get("relatives", user), json::object());
        // An existing relation stays as it is, so a repeated invitation cannot reset its type or
        // confirmation. The contact below then carries the stored id and rtype.
        if (!edges.contains(id)) {
            // Only the inviter's own record gets the new edge, unconfirmed, with the current time
            // in milliseconds as its id.
            edges[id] = json{{"id", now}, {"rtype", 0}, {"fromSelf", 1}, {"rconfirmed", 0}};
            server.store().put("relatives", user, edges.dump());
        }
        reply["contact"] = json{{"id", edges[id].value("id", 0LL)},
                                {"friendId", devserver::numberOf(id)},
                                {"friendMobile", person->value("mobileNo", "")},
                                {"name", person->value("realName", "")},
                                {"gender", person->value("gender", -1)},
                                {"picture", person->value("picUrl", "")},
                                {"rtype", edges[id].value("rtype", 0)}};
    }
    devserver::replyJson(res, reply);
}

void queryUserByMobileNo(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    // Signed-in callers only: nobody learns which numbers have accounts without one.
    if (!acct::authorise(server, req, res))
        return;
    const std::string mobile = devserver::formValue(req, "mobileNo");
    // The format is tested before the lookup, so "no account" is answered only for a well-formed
    // number.
    if (!acct::isMobile(mobile))
        return devserver::replyError(res, "ERROR_00006", "非运营商手机号段");
    const auto person = acct::findByPassport(server, mobile);
    if (!person)
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    json reply{{"userId", person->value("userId", "")}};
    const std::string type = devserver::formValue(req, "type");
    if (!type.empty()) {
        const json settings = person->value("settings", json::object());
        // A setting that was never stored reads as "0", as does every setting when the stored
        // settings are no object.
        const json v = settings.is_object() && settings.contains(type) ? settings[type] : json("0");
        // The member is sent as a string in every case: a stored number 1 is dumped to "1", while
        // a stored string is passed on without extra quotes.
        reply[type] = v.is_string() ? v : json(v.dump());
    }
    devserver::replyJson(res, reply);
}

void delcheck(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    json users = json::array();
    for (const std::string& m : devserver::formValues(req, "mobiles")) {
        // Numbers that are malformed or have no account are left out without an error, so the list
        // can be shorter than the request. Callers must match by mobileNo, not by position.
        const auto person = acct::isMobile(m) ? acct::findByPassport(server, m) : std::nullopt;
        if (!person)
            continue;
        users.push_back(json{{"userId", devserver::numberOf(person->value("userId", ""))},
                             {"mobileNo", person->value("mobileNo", "")},
                             {"realName", person->value("realName", "")},
                             {"pinyin", person->value("pinyin", "")},
                             {"gender", person->value("gender", -1)},
                             {"picUrl", person->value("picUrl", "")}});
    }
    devserver::replyJson(res, json{{"users", users}});
}

void checkMobiles(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    json registered = json::array(), unregistered = json::array();
    std::stringstream all(devserver::formValue(req, "mobiles"));
    for (std::string p; std::getline(all, p, ',');) {
        // The account lookup comes first; the format check decides only about entries without an
        // account. Order and duplicates of the request are kept.
        if (acct::findByPassport(server, p))
            registered.push_back(p);
        else if (acct::isMobile(p))
            unregistered.push_back(p);
    }
    devserver::replyJson(res, json{{"userList", registered}, {"unregUser", unregistered}});
}

void report(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    // The test refusal comes before everything else, so a refused report stores nothing.
    if (devserver::feed::answerTestRefusal(server, "Report", res))
        return;
    // Two kinds of report share this endpoint. A feed report is handed over whole, and the suspect
    // check and storage below do not apply to it.
    if (devserver::moderation::isFeedReport(req))
        return devserver::moderation::report(server, req, res);
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string suspect = devserver::formValue(req, "suspects");
    if (suspect.empty() || !acct::find(server, suspect))
        return devserver::replyError(res, "ERROR_00001", "帐户不存在");
    std::lock_guard lock(checksLock());
    // Reports from all users share one array under the key "all", in order of arrival; repeated
    // reports are kept as separate entries.
    json reports = parsed(server.store().get(kReportsNs, "all"), json::array());
    reports.push_back(json{{"reporter", me->value("userId", "")},
                           {"suspect", suspect},
                           {"reason", devserver::formValue(req, "reportReason")}});
    server.store().put(kReportsNs, "all", reports.dump());
    devserver::replyJson(res, json{{"result", 0}});
}

void testInvites(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(checksLock());
    const json record = parsed(server.store().get(kInvitesNs, req.get_param_value("user")), json::object());
    json invited = json::array();
    // Lists every kept invitation, including those older than the 24 hours that count towards the
    // limit.
    for (const json& s : record.value("sent", json::array()))
        invited.push_back(s.value("to", ""));
    devserver::replyJson(res, json{{"invited", invited}});
}

void testReports(devserver::Server& server, const httplib::Request&, httplib::Response& res)
{
    std::lock_guard lock(checksLock());
    devserver::replyJson(res, json{{"reports", parsed(server.store().get(kReportsNs, "all"), json::array())}});
}

} // namespace

OL_DEVSERVER_FEATURE(invites_checks)
{
    server.endpoint("UserInvite", userInvite);
    server.endpoint("QueryUserByMobileNo", queryUserByMobileNo);
    server.endpoint("delcheck", delcheck);
    server.endpoint("CheckMobiles", checkMobiles);
    // The same name is passed to answerTestRefusal in report(), so a rename has to cover both
    // places.
    server.endpoint("Report", report);
    server.testGet("/test/invites", server.handler(testInvites));
    server.testGet("/test/reports", server.handler(testReports));
}
