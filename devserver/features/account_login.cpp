// Login, logout, registration in four steps, picture codes, mobile binding, password change, the lottery and
// a stand-in of WeChat's token service. Error codes are the service's ("ERROR_000NN").
//
// Test hooks: GET /test/sms?mobile=M answers {"code"} (the last SMS code sent to M); GET /test/pin?randomCode=R
// answers {"pictureCode"}; GET /test/lottery?mode= sets how draws end. A passport gets a picture code demanded
// after three wrong passwords in a row.
#include "account_store.h"

#include <cstdio>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kSmsNs = "sms";
constexpr const char* kTicketNs = "register_ticket";
constexpr const char* kPinNs = "picture_code";
constexpr const char* kFailNs = "login_failures";
constexpr const char* kThirdNs = "account_third";
constexpr const char* kLotteryModeNs = "lottery_mode";
constexpr int kFailuresBeforePictureCode = 3;

std::optional<json> readJson(Server& server, const char* ns, const std::string& key)
{
    const auto text = server.store().get(ns, key);
    if (!text || text->empty())
        return std::nullopt;
    json v = json::parse(*text, nullptr, false);
    return v.is_object() ? std::optional<json>(v) : std::nullopt;
}

// The login answer: the token, the user and the service clock.
json loginAnswer(Server& server, const json& record)
{
    const std::string userId = record.value("userId", "");
    json user = acct::publicView(record);
    json answer = user;
    answer["user"] = user;
    answer["token"] = acct::issueToken(server, userId);
    answer["serverTime"] = acct::nowMs();
    return answer;
}

// "Sends" a text message: the code is stored for the check and printed on the console, the local counterpart of
// the message a phone would receive.
void sendSms(Server& server, const std::string& mobile)
{
    const std::string code = acct::randomDigits(4); // the code fields take four digits
    server.store().put(kSmsNs, mobile, code);
    std::printf("devserver sms to %s: code %s\n", mobile.c_str(), code.c_str());
    std::fflush(stdout);
}

bool smsMatches(Server& server, const std::string& mobile, const std::string& code)
{
    const auto sent = server.store().get(kSmsNs, mobile);
    return sent && !sent->empty() && !code.empty() && *sent == code;
}

} // namespace

OL_DEVSERVER_FEATURE(account_login)
{
    server.endpoint("Login", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string passport = devserver::formValue(req, "passport");
        const std::string password = devserver::formValue(req, "password");
        if (passport.empty() || password.empty())
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const auto failures = server.store().get(kFailNs, passport);
        const int failed = failures && !failures->empty() ? std::stoi(*failures) : 0;
        if (failed >= kFailuresBeforePictureCode) {
            const std::string randomCode = devserver::formValue(req, "randomCode");
            const std::string pictureCode = devserver::formValue(req, "pictureCode");
            if (randomCode.empty())
                return devserver::replyError(res, "ERROR_00024", "picture code required");
            const auto expected = server.store().get(kPinNs, randomCode);
            server.store().put(kPinNs, randomCode, ""); // one attempt per picture
            if (!expected || expected->empty() || *expected != pictureCode)
                return devserver::replyError(res, "ERROR_00025", "picture code wrong");
        }
        auto record = acct::findByPassport(server, passport);
        if (!record)
            return devserver::replyError(res, "ERROR_00001", "用户不存在");
        if (!acct::checkPassword(*record, password)) {
            server.store().put(kFailNs, passport, std::to_string(failed + 1));
            return devserver::replyError(res, "ERROR_00020", "password wrong");
        }
        server.store().put(kFailNs, passport, "0");
        devserver::replyJson(res, loginAnswer(server, *record));
    });

    server.endpoint("GuestLogin", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string deviceToken = devserver::formValue(req, "token");
        if (deviceToken.empty())
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const std::string key = "guest:" + deviceToken;
        auto id = server.store().get(kThirdNs, key);
        std::optional<json> record = id && !id->empty() ? acct::find(server, *id) : std::nullopt;
        if (!record) {
            record = acct::create(server);
            (*record)["realName"] = "游客";
            acct::save(server, *record);
            server.store().put(kThirdNs, key, (*record)["userId"].get<std::string>());
        }
        devserver::replyJson(res, loginAnswer(server, *record));
    });

    server.endpoint("ThirdLogin", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string token = devserver::formValue(req, "token");
        const std::string origin = devserver::formValue(req, "tokenOrigin");
        const std::string openId = devserver::formValue(req, "openid");
        if (token.empty() || (origin != "3" && origin != "4" && origin != "12") || (origin == "12" && openId.empty()))
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        // WeChat accounts are known by their open id, the others by their access token.
        const std::string key = origin + ":" + (origin == "12" ? openId : token);
        auto id = server.store().get(kThirdNs, key);
        std::optional<json> record = id && !id->empty() ? acct::find(server, *id) : std::nullopt;
        if (!record) {
            record = acct::create(server);
            acct::save(server, *record);
            server.store().put(kThirdNs, key, (*record)["userId"].get<std::string>());
        }
        devserver::replyJson(res, loginAnswer(server, *record));
    });

    server.endpoint("Logout", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        if (!acct::authorise(server, req, res))
            return;
        acct::revokeToken(server, devserver::formValue(req, "token"));
        devserver::replyJson(res, json::object());
    });

    server.endpoint("CheckPassport", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string mobile = devserver::formValue(req, "mobileNo");
        if (!acct::isMobile(mobile))
            return devserver::replyError(res, "ERROR_00015", "mobile invalid");
        if (!acct::findByPassport(server, mobile))
            return devserver::replyError(res, "ERROR_00001", "用户不存在");
        devserver::replyJson(res, json::object());
    });

    server.endpoint("PictureCode", [&server](const httplib::Request&, httplib::Response& res) {
        const std::string randomCode = acct::randomToken();
        server.store().put(kPinNs, randomCode, acct::randomDigits(4));
        devserver::replyJson(res, {{"randomCode", randomCode}, {"pinUrl", "/pin"}});
    });
    server.http().Get("/pin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("picture", "image/png");
    });
    server.http().Get("/test/pin", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto code = server.store().get(kPinNs, req.get_param_value("randomCode"));
        devserver::replyJson(res, {{"pictureCode", code ? *code : ""}});
    });
    server.http().Get("/test/sms", [&server](const httplib::Request& req, httplib::Response& res) {
        const auto code = server.store().get(kSmsNs, req.get_param_value("mobile"));
        devserver::replyJson(res, {{"code", code ? *code : ""}});
    });

    // Registration: passport -> ticket; SMS code; code check -> randomCode; password -> account and token.
    server.endpoint("Register", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string passport = devserver::formValue(req, "passport");
        if (!acct::isMobile(passport))
            return devserver::replyError(res, "ERROR_00006", "not a mobile number");
        if (acct::findByPassport(server, passport))
            return devserver::replyError(res, "ERROR_00002", "用户已存在");
        const std::string ticket = acct::randomToken();
        server.store().put(kTicketNs, ticket, json{{"passport", passport}}.dump());
        devserver::replyJson(res, {{"ticket", ticket}});
    });

    server.endpoint("RegisterSendCode", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto ticket = readJson(server, kTicketNs, devserver::formValue(req, "ticket"));
        const std::string mobile = devserver::formValue(req, "mobileNo");
        if (!ticket)
            return devserver::replyError(res, "ERROR_00014", "ticket invalid");
        if (!acct::isMobile(mobile) || mobile != (*ticket)["passport"].get<std::string>())
            return devserver::replyError(res, "ERROR_00011", "sms not sent");
        sendSms(server, mobile);
        devserver::replyJson(res, json::object());
    });

    server.endpoint("RegisterCheckCode", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string ticketId = devserver::formValue(req, "ticket");
        auto ticket = readJson(server, kTicketNs, ticketId);
        const std::string mobile = devserver::formValue(req, "mobileNo");
        if (!ticket || mobile != (*ticket)["passport"].get<std::string>())
            return devserver::replyError(res, "ERROR_00014", "ticket invalid");
        if (!smsMatches(server, mobile, devserver::formValue(req, "checkCode")))
            return devserver::replyError(res, "ERROR_00008", "code wrong");
        server.store().put(kSmsNs, mobile, "");
        const std::string randomCode = acct::randomToken();
        (*ticket)["randomCode"] = randomCode;
        server.store().put(kTicketNs, ticketId, ticket->dump());
        devserver::replyJson(res, {{"randomCode", randomCode}});
    });

    server.endpoint("RegisterPassword", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        const std::string ticketId = devserver::formValue(req, "ticket");
        auto ticket = readJson(server, kTicketNs, ticketId);
        const std::string randomCode = devserver::formValue(req, "randomCode");
        const std::string password = devserver::formValue(req, "password");
        if (!ticket || randomCode.empty() || ticket->value("randomCode", "") != randomCode || password.size() < 6)
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const std::string passport = (*ticket)["passport"].get<std::string>();
        if (acct::findByPassport(server, passport))
            return devserver::replyError(res, "ERROR_00002", "用户已存在");
        json record = acct::create(server);
        record["passport"] = passport;
        record["mobileNo"] = passport;
        record["isBinded"] = 1;
        acct::setPassword(record, password);
        acct::save(server, record);
        server.store().put(kTicketNs, ticketId, "");
        devserver::replyJson(res, {{"token", acct::issueToken(server, record["userId"].get<std::string>())},
                                   {"userId", record["userId"]}});
    });

    // Binding a mobile number to the signed-in account.
    server.endpoint("SendMobileCode", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string mobile = devserver::formValue(req, "mobileNo");
        if (!acct::isMobile(mobile))
            return devserver::replyError(res, "ERROR_00011", "sms not sent");
        auto owner = acct::findByPassport(server, mobile);
        if (owner && (*owner)["userId"] != (*me)["userId"])
            return devserver::replyError(res, "ERROR_00013", "mobile in use");
        sendSms(server, mobile);
        devserver::replyJson(res, json::object());
    });

    server.endpoint("BindMobile", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string mobile = devserver::formValue(req, "mobileNo");
        if (!acct::isMobile(mobile))
            return devserver::replyError(res, "ERROR_00034", "mobile invalid");
        if (!smsMatches(server, mobile, devserver::formValue(req, "checkCode")))
            return devserver::replyError(res, "ERROR_00008", "code wrong");
        server.store().put(kSmsNs, mobile, "");
        (*me)["mobileNo"] = mobile;
        (*me)["passport"] = mobile;
        (*me)["isBinded"] = 1;
        acct::save(server, *me);
        devserver::replyJson(res, {{"passport", mobile}, {"userId", (*me)["userId"]}, {"mobileNo", mobile}, {"isBinded", 1}});
    });

    server.endpoint("ModifyPassword", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        if (!acct::checkPassword(*me, devserver::formValue(req, "password")))
            return devserver::replyError(res, "ERROR_00020", "password wrong");
        const std::string newPassword = devserver::formValue(req, "newPassword");
        if (newPassword.size() < 6)
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        acct::setPassword(*me, newPassword);
        acct::save(server, *me);
        devserver::replyJson(res, json::object());
    });

    // The lottery after the bind-mobile step: one configured draw; every draw wins the configured reward.
    server.endpoint("LotteryConfig", [&server](const httplib::Request& req, httplib::Response& res) {
        if (!acct::authorise(server, req, res))
            return;
        if (devserver::formValue(req, "type") != "1")
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const std::string base = "http://" + server.hostPort();
        devserver::replyJson(res, {{"lottery",
                                    {{"lotId", "1"},
                                     {"lotteryTitle", "绑定手机抽奖"},
                                     {"lotteryGifts", base + "/pics/gifts.png"},
                                     {"rewardCount", 3},
                                     {"lotteryHitWord1", "恭喜"},
                                     {"lotteryHitWord2", "中奖了"},
                                     {"lotteryMissWord1", "很遗憾"},
                                     {"lotteryMissWord2", "下次再来"},
                                     {"adTitle", "广告"},
                                     {"adImg", base + "/pics/ad.png"}}}});
    });

    // Test hook: GET /test/lottery?mode=hit|miss|fail sets how the next draws end (a prize, no prize, a refusal).
    server.http().Get("/test/lottery", [&server](const httplib::Request& req, httplib::Response& res) {
        server.store().put(kLotteryModeNs, "mode", req.get_param_value("mode"));
        devserver::replyJson(res, json::object());
    });
    server.endpoint("Lottery", [&server](const httplib::Request& req, httplib::Response& res) {
        if (!acct::authorise(server, req, res))
            return;
        if (devserver::formValue(req, "id") != "1")
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const std::string mode = server.store().get(kLotteryModeNs, "mode").value_or("");
        if (mode == "fail")
            return devserver::replyError(res, "ERROR_00099", "draw refused");
        if (mode == "miss")
            return devserver::replyJson(res, json::object());
        devserver::replyJson(res, {{"reward", {{"title", "流量包"}, {"pic", "http://" + server.hostPort() + "/pics/reward.png"}}}});
    });

    // A stand-in of WeChat's authorisation service (its own paths and answers): a code "wx-<name>" is valid and
    // gives the open id "openid-<name>".
    auto wxTokens = [](const std::string& name) {
        return json{{"access_token", "wx-access-" + name}, {"refresh_token", "wx-refresh-" + name},
                    {"openid", "openid-" + name}, {"expires_in", 7200}};
    };
    server.http().Get("/sns/oauth2/access_token", [wxTokens](const httplib::Request& req, httplib::Response& res) {
        const std::string code = req.get_param_value("code");
        if (req.get_param_value("appid").empty() || req.get_param_value("secret").empty())
            return devserver::replyJson(res, {{"errcode", 41002}, {"errmsg", "appid missing"}});
        if (code.rfind("wx-", 0) != 0)
            return devserver::replyJson(res, {{"errcode", 40029}, {"errmsg", "invalid code"}});
        devserver::replyJson(res, wxTokens(code.substr(3)));
    });
    server.http().Get("/sns/oauth2/refresh_token", [wxTokens](const httplib::Request& req, httplib::Response& res) {
        const std::string token = req.get_param_value("refresh_token");
        if (token.rfind("wx-refresh-", 0) != 0)
            return devserver::replyJson(res, {{"errcode", 40030}, {"errmsg", "invalid refresh_token"}});
        devserver::replyJson(res, wxTokens(token.substr(11)));
    });
}
