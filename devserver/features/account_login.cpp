// Login, logout, registration in four steps, picture codes, mobile binding, password change, the lottery and,
// in test mode, stand-ins of the outside services' token issuers (WeChat's /sns/oauth2/*, QQ's and Weibo's).
// Error codes are the service's ("ERROR_000NN").
//
// SMS codes are four digits, bound to the ticket (registration) or the account (binding) they were sent for,
// with five wrong tries and ten minutes of life; a picture code allows one try. Sending is limited per number and
// per ticket: one code a minute and five an hour ("ERROR_00023", too often), ten a day ("ERROR_00019"); an
// account sending binding codes has the hour's and the day's limits. A number takes ten wrong codes a day, over
// all its codes, and then no code for it is accepted or sent that day. A passport gets a picture code
// demanded after three wrong passwords in a row. A password change ends every other login of the account.
//
// Test hooks: GET /test/sms?mobile=M answers {"code"} (the live SMS code sent to M); GET /test/pin?randomCode=R
// answers {"pictureCode"}; GET /test/lottery?mode= sets how draws end; POST /test/clock {"advance_s": N} or
// GET|POST /test/clock?set=MS&advance=MS moves the service clock forward (never back) and answers {"now"};
// POST /test/account/password {"userId", "password"} gives an existing account (a fixture's person) a password
// to sign in with and answers {"passport"}; a password shorter than 6 characters or an unknown user is refused.
// POST /test/wechat/code {"name"} is the WeChat user "name" agreeing to sign in: {"code", "openid"}, a random code
// the token service takes once within five minutes; GET /test/wechat/tokens?openid= answers the tokens last
// issued for the open id. POST /test/outside/token {"origin": 3 | 4, "name"} answers {"token"}, a random access
// token of Weibo (3) or QQ (4) for the outside user "name", valid two hours.
//
// Outside logins ("ThirdLogin"): the account is the outside user the token was issued for (WeChat: the open id
// the token was issued for; Weibo, QQ: the stand-in's user of the token), never the token's text. WeChat's token
// service checks the app id ("wx-test-app", OL_DEVSERVER_WX_APPID) and the secret ("wx-test-secret",
// OL_DEVSERVER_WX_SECRET); its access and refresh tokens are random.
#include "account_store.h"
#include "drawing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;
using devserver::formValue;
using devserver::replyError;
using devserver::replyJson;

constexpr const char* kSmsNs = "sms";
constexpr const char* kTicketNs = "register_ticket";
constexpr const char* kPinNs = "picture_code";
constexpr const char* kFailNs = "login_failures";
constexpr const char* kThirdNs = "account_third";
constexpr const char* kLotteryModeNs = "lottery_mode";
constexpr const char* kWxTokenNs = "wx_access_token";    // access token -> {openid, expires}
constexpr const char* kWxRefreshNs = "wx_refresh_token";  // refresh token -> {openid, expires}
constexpr const char* kWxCodeNs = "wx_code";              // code -> {openid, expires}; used once
constexpr const char* kWxLatestNs = "wx_latest";          // open id -> the tokens last issued
constexpr const char* kOutsideTokenNs = "outside_token";  // Weibo and QQ access token -> {origin, uid, expires}
constexpr long long kWxCodeLifeMs = 5 * 60 * 1000;
constexpr long long kWxRefreshLifeMs = 30LL * 24 * 3600 * 1000;
constexpr const char* kSmsSendsNs = "sms_sends";   // "mobile:M", "ticket:T", "account:U" -> send times
constexpr const char* kSmsWrongNs = "sms_wrong";   // mobile -> times of wrong codes
constexpr int kFailuresBeforePictureCode = 3;
constexpr long long kDayMs = 24LL * 3600 * 1000;
constexpr int kWrongCodesPerDay = 10;
struct SendLimit {
    long long windowMs;
    std::size_t most;
    const char* code;
    const char* info;
};
constexpr SendLimit kSendLimits[] = {
    {60 * 1000, 1, "ERROR_00023", "a code was sent less than a minute ago"},
    {3600 * 1000, 5, "ERROR_00023", "five codes were sent within the hour"},
    {kDayMs, 10, "ERROR_00019", "today's codes are used up"},
};
constexpr long long kWxTokenLifeMs = 7200 * 1000;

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
    json user = acct::publicView(record);
    json answer = user;
    answer["user"] = user;
    answer["token"] = acct::issueToken(server, record);
    answer["serverTime"] = acct::nowMs();
    return answer;
}

// The account an outside login key names, created on first use.
json outsideAccount(Server& server, const std::string& key, const std::string& realName)
{
    auto id = server.store().get(kThirdNs, key);
    std::optional<json> record = id && !id->empty() ? acct::find(server, *id) : std::nullopt;
    if (record)
        return *record;
    json created;
    server.store().transaction([&] {
        created = acct::create(server);
        if (!realName.empty())
            created["realName"] = realName;
        acct::save(server, created);
        server.store().put(kThirdNs, key, created["userId"].get<std::string>());
    });
    return created;
}

// The times kept under the key within the last day (older ones are forgotten).
std::vector<long long> recentTimes(Server& server, const char* ns, const std::string& key)
{
    std::vector<long long> times;
    const auto text = server.store().get(ns, key);
    const json kept = text && !text->empty() ? json::parse(*text, nullptr, false) : json::array();
    if (kept.is_array())
        for (const json& t : kept)
            if (t.is_number_integer() && t.get<long long>() > acct::nowMs() - kDayMs)
                times.push_back(t.get<long long>());
    return times;
}

void addTime(Server& server, const char* ns, const std::string& key)
{
    std::vector<long long> times = recentTimes(server, ns, key);
    times.push_back(acct::nowMs());
    server.store().put(ns, key, json(times).dump());
}

bool wrongCodesUsedUp(Server& server, const std::string& mobile)
{
    return recentTimes(server, kSmsWrongNs, mobile).size() >= kWrongCodesPerDay;
}

// Checks an SMS code for the number and counts a wrong one against the number; a number whose wrong codes of the
// day are used up has its live code killed and takes none.
acct::CodeCheck checkSmsCode(Server& server, const std::string& mobile, const std::string& boundTo,
                             const std::string& code)
{
    if (wrongCodesUsedUp(server, mobile)) {
        server.store().put(kSmsNs, mobile, "");
        return acct::CodeCheck::Unusable;
    }
    const acct::CodeCheck check = acct::checkCode(server, kSmsNs, mobile, boundTo, code);
    if (check == acct::CodeCheck::Wrong)
        addTime(server, kSmsWrongNs, mobile);
    return check;
}

// Refuses a send over a limit of the number or of `sender` ("ticket:T", or "account:U" without the minute's
// limit); false after counting the send when it may go.
bool sendRefused(Server& server, Response& res, const std::string& mobile, const std::string& sender)
{
    if (wrongCodesUsedUp(server, mobile)) {
        replyError(res, "ERROR_00019", "too many wrong codes for this number today");
        return true;
    }
    const std::string keys[] = {"mobile:" + mobile, sender};
    for (const std::string& key : keys) {
        const std::vector<long long> times = recentTimes(server, kSmsSendsNs, key);
        for (const SendLimit& limit : kSendLimits) {
            if (key.rfind("account:", 0) == 0 && limit.windowMs < 3600 * 1000)
                continue;
            const auto within = std::count_if(times.begin(), times.end(),
                                              [&](long long t) { return t > acct::nowMs() - limit.windowMs; });
            if (static_cast<std::size_t>(within) >= limit.most) {
                replyError(res, limit.code, limit.info);
                return true;
            }
        }
    }
    for (const std::string& key : keys)
        addTime(server, kSmsSendsNs, key);
    return false;
}

// "Sends" a text message with a new code for the number, bound to what it was sent for.
// The code is printed on the console too, the local counterpart of the message a phone would receive.
void sendSms(Server& server, const std::string& mobile, const std::string& boundTo)
{
    const std::string code = acct::randomDigits(4); // the code fields take four digits
    acct::issueCode(server, kSmsNs, mobile, code, boundTo);
    std::printf("devserver sms to %s: code %s\n", mobile.c_str(), code.c_str());
    std::fflush(stdout);
}

// Answers a failed code check; false when the code was right.
bool refuseCode(Response& res, acct::CodeCheck check)
{
    if (check == acct::CodeCheck::Right)
        return false;
    replyError(res, "ERROR_00008", check == acct::CodeCheck::Wrong ? "code wrong" : "no live code: ask for a new one");
    return true;
}

// A passport's picture-code check once it has failed too often; false after replying the refusal.
bool pictureCodeAccepted(Server& server, const Request& req, Response& res)
{
    const std::string randomCode = formValue(req, "randomCode");
    if (randomCode.empty()) {
        replyError(res, "ERROR_00024", "picture code required");
        return false;
    }
    const std::string pictureCode = formValue(req, "pictureCode");
    if (acct::checkCode(server, kPinNs, randomCode, "", pictureCode) != acct::CodeCheck::Right) {
        server.store().put(kPinNs, randomCode, ""); // one try per picture
        replyError(res, "ERROR_00025", "picture code wrong");
        return false;
    }
    return true;
}

void login(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string passport = formValue(req, "passport");
    const std::string password = formValue(req, "password");
    if (passport.empty() || password.empty())
        return replyError(res, "ERROR_00014", "参数无效");
    // One store transaction: what the login reads and the token it issues are one commit.
    server.store().transaction([&] {
        const auto failures = server.store().get(kFailNs, passport);
        const int failed = failures && !failures->empty() ? std::atoi(failures->c_str()) : 0;
        if (failed >= kFailuresBeforePictureCode && !pictureCodeAccepted(server, req, res))
            return;
        auto record = acct::findByPassport(server, passport);
        if (!record)
            return replyError(res, "ERROR_00001", "用户不存在");
        if (!acct::checkPassword(*record, password)) {
            server.store().put(kFailNs, passport, std::to_string(failed + 1));
            return replyError(res, "ERROR_00020", "password wrong");
        }
        if (failed != 0)
            server.store().put(kFailNs, passport, "0");
        replyJson(res, loginAnswer(server, *record));
    });
}

void guestLogin(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string deviceToken = formValue(req, "token");
    if (deviceToken.empty())
        return replyError(res, "ERROR_00014", "参数无效");
    replyJson(res, loginAnswer(server, outsideAccount(server, "guest:" + deviceToken, "游客")));
}

// Whether WeChat's stand-in issued this access token for this open id and it is still valid (the service asks
// the outside service the same).
bool weChatTokenValid(Server& server, const std::string& token, const std::string& openId)
{
    const auto issued = readJson(server, kWxTokenNs, acct::sha256Hex(token));
    return issued && issued->value("openid", "") == openId && issued->value("expires", 0LL) > acct::nowMs();
}

void thirdLogin(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string token = formValue(req, "token");
    const std::string origin = formValue(req, "tokenOrigin");
    const std::string openId = formValue(req, "openid");
    if (token.empty() || (origin != "3" && origin != "4" && origin != "12") || (origin == "12" && openId.empty()))
        return replyError(res, "ERROR_00014", "参数无效");
    // WeChat accounts are known by their open id, which only a token issued for it may claim; Weibo and QQ
    // accounts by the outside user their token was issued for.
    std::string outsideUser = openId;
    if (origin == "12" && !weChatTokenValid(server, token, openId))
        return replyError(res, "ERROR_00003", "token invalid");
    if (origin != "12") {
        const auto issued = readJson(server, kOutsideTokenNs, acct::sha256Hex(token));
        if (!issued || issued->value("origin", "") != origin || issued->value("expires", 0LL) <= acct::nowMs())
            return replyError(res, "ERROR_00003", "token invalid");
        outsideUser = issued->value("uid", "");
    }
    const std::string key = origin + ":" + outsideUser;
    replyJson(res, loginAnswer(server, outsideAccount(server, key, "")));
}

void logout(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    if (!acct::authorise(server, req, res))
        return;
    acct::revokeToken(server, formValue(req, "token"));
    replyJson(res, json::object());
}

void checkPassport(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string mobile = formValue(req, "mobileNo");
    if (!acct::isMobile(mobile))
        return replyError(res, "ERROR_00015", "mobile invalid");
    if (!acct::findByPassport(server, mobile))
        return replyError(res, "ERROR_00001", "用户不存在");
    replyJson(res, json::object());
}

void pictureCode(Server& server, const Request&, Response& res)
{
    const std::string randomCode = acct::randomToken();
    acct::issueCode(server, kPinNs, randomCode, acct::randomDigits(4), "");
    replyJson(res, {{"randomCode", randomCode}, {"pinUrl", "/pin"}});
}

// Registration: passport -> ticket; SMS code; code check -> randomCode; password -> account and token.
void registerPassport(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string passport = formValue(req, "passport");
    if (!acct::isMobile(passport))
        return replyError(res, "ERROR_00006", "not a mobile number");
    if (acct::findByPassport(server, passport))
        return replyError(res, "ERROR_00002", "用户已存在");
    const std::string ticket = acct::randomToken();
    server.store().put(kTicketNs, ticket, json{{"passport", passport}}.dump());
    replyJson(res, {{"ticket", ticket}});
}

void registerSendCode(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string ticketId = formValue(req, "ticket");
    auto ticket = readJson(server, kTicketNs, ticketId);
    const std::string mobile = formValue(req, "mobileNo");
    if (!ticket)
        return replyError(res, "ERROR_00014", "ticket invalid");
    if (!acct::isMobile(mobile) || mobile != ticket->value("passport", ""))
        return replyError(res, "ERROR_00011", "sms not sent");
    // The number may have been registered since the ticket was issued.
    if (acct::findByPassport(server, mobile))
        return replyError(res, "ERROR_00002", "用户已存在");
    if (sendRefused(server, res, mobile, "ticket:" + ticketId))
        return;
    sendSms(server, mobile, "register:" + ticketId);
    replyJson(res, json::object());
}

void registerCheckCode(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string ticketId = formValue(req, "ticket");
    auto ticket = readJson(server, kTicketNs, ticketId);
    const std::string mobile = formValue(req, "mobileNo");
    if (!ticket || mobile != ticket->value("passport", ""))
        return replyError(res, "ERROR_00014", "ticket invalid");
    if (refuseCode(res, checkSmsCode(server, mobile, "register:" + ticketId, formValue(req, "checkCode"))))
        return;
    const std::string randomCode = acct::randomToken();
    (*ticket)["randomCode"] = randomCode;
    server.store().put(kTicketNs, ticketId, ticket->dump());
    replyJson(res, {{"randomCode", randomCode}});
}

void registerPassword(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    const std::string ticketId = formValue(req, "ticket");
    auto ticket = readJson(server, kTicketNs, ticketId);
    const std::string randomCode = formValue(req, "randomCode");
    const std::string password = formValue(req, "password");
    if (!ticket || randomCode.empty() || ticket->value("randomCode", "") != randomCode || password.size() < 6)
        return replyError(res, "ERROR_00014", "参数无效");
    const std::string passport = ticket->value("passport", "");
    if (acct::findByPassport(server, passport))
        return replyError(res, "ERROR_00002", "用户已存在");
    json record;
    std::string token;
    server.store().transaction([&] {
        record = acct::create(server);
        record["passport"] = passport;
        record["mobileNo"] = passport;
        record["isBinded"] = 1;
        acct::setPassword(record, password);
        acct::save(server, record);
        server.store().put(kTicketNs, ticketId, "");
        token = acct::issueToken(server, record);
    });
    replyJson(res, {{"token", token}, {"userId", record["userId"]}});
}

// Binding a mobile number to the signed-in account.
bool ownedByAnother(Server& server, const json& me, const std::string& mobile)
{
    const auto owner = acct::findByPassport(server, mobile);
    return owner && (*owner)["userId"] != me["userId"];
}

void sendMobileCode(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string mobile = formValue(req, "mobileNo");
    if (!acct::isMobile(mobile))
        return replyError(res, "ERROR_00011", "sms not sent");
    if (ownedByAnother(server, *me, mobile))
        return replyError(res, "ERROR_00013", "mobile in use");
    if (sendRefused(server, res, mobile, "account:" + me->value("userId", "")))
        return;
    sendSms(server, mobile, "bind:" + me->value("userId", ""));
    replyJson(res, json::object());
}

void bindMobile(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string mobile = formValue(req, "mobileNo");
    if (!acct::isMobile(mobile))
        return replyError(res, "ERROR_00034", "mobile invalid");
    // The number may have been registered or bound by another account since the code was sent.
    if (ownedByAnother(server, *me, mobile))
        return replyError(res, "ERROR_00013", "mobile in use");
    const std::string boundTo = "bind:" + me->value("userId", "");
    if (refuseCode(res, checkSmsCode(server, mobile, boundTo, formValue(req, "checkCode"))))
        return;
    (*me)["mobileNo"] = mobile;
    (*me)["passport"] = mobile;
    (*me)["isBinded"] = 1;
    acct::save(server, *me);
    replyJson(res, {{"passport", mobile}, {"userId", (*me)["userId"]}, {"mobileNo", mobile}, {"isBinded", 1}});
}

void modifyPassword(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    if (!acct::checkPassword(*me, formValue(req, "password")))
        return replyError(res, "ERROR_00020", "password wrong");
    const std::string newPassword = formValue(req, "newPassword");
    if (newPassword.size() < 6)
        return replyError(res, "ERROR_00014", "参数无效");
    acct::setPassword(*me, newPassword);
    server.store().transaction([&] {
        acct::revokeOtherTokens(server, *me, formValue(req, "token"));
        acct::save(server, *me);
    });
    replyJson(res, json::object());
}

// The lottery after the bind-mobile step: one configured draw; every draw wins the configured reward.
void lotteryConfig(Server& server, const Request& req, Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    if (formValue(req, "type") != "1")
        return replyError(res, "ERROR_00014", "参数无效");
    const std::string base = "http://" + server.hostPort();
    replyJson(res, {{"lottery",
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
}

void lottery(Server& server, const Request& req, Response& res)
{
    if (!acct::authorise(server, req, res))
        return;
    if (formValue(req, "id") != "1")
        return replyError(res, "ERROR_00014", "参数无效");
    const std::string mode = server.store().get(kLotteryModeNs, "mode").value_or("");
    if (mode == "fail")
        return replyError(res, "ERROR_00099", "draw refused");
    if (mode == "miss")
        return replyJson(res, json::object());
    replyJson(res, {{"reward", {{"title", "流量包"}, {"pic", "http://" + server.hostPort() + "/pics/reward.png"}}}});
}

std::string settingOr(const char* name, const char* fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

json wxError(int code, const char* message) { return {{"errcode", code}, {"errmsg", message}}; }

// The tokens of a WeChat user for the app: a random access token (two hours) and, unless a refresh keeps its
// own, a random refresh token (30 days), kept by their hashes, so that a login and a refresh can be checked
// against them.
json weChatTokens(Server& server, const std::string& openId, std::string refresh = {})
{
    const std::string access = acct::randomToken();
    const bool newRefresh = refresh.empty();
    if (newRefresh)
        refresh = acct::randomToken();
    server.store().transaction([&] {
        server.store().put(kWxTokenNs, acct::sha256Hex(access),
                           json{{"openid", openId}, {"expires", acct::nowMs() + kWxTokenLifeMs}}.dump());
        if (newRefresh)
            server.store().put(kWxRefreshNs, acct::sha256Hex(refresh),
                               json{{"openid", openId}, {"expires", acct::nowMs() + kWxRefreshLifeMs}}.dump());
        server.store().put(kWxLatestNs, openId, json{{"access_token", access}, {"refresh_token", refresh}}.dump());
    });
    return json{{"access_token", access}, {"refresh_token", refresh}, {"openid", openId},
                {"expires_in", kWxTokenLifeMs / 1000}};
}

bool weChatAppKnown(const Request& req, Response& res, bool withSecret)
{
    if (req.get_param_value("appid") != settingOr("OL_DEVSERVER_WX_APPID", "wx-test-app")) {
        replyJson(res, wxError(40013, "invalid appid"));
        return false;
    }
    if (withSecret && req.get_param_value("secret") != settingOr("OL_DEVSERVER_WX_SECRET", "wx-test-secret")) {
        replyJson(res, wxError(40125, "invalid appsecret"));
        return false;
    }
    return true;
}

void weChatAccessToken(Server& server, const Request& req, Response& res)
{
    if (!weChatAppKnown(req, res, true))
        return;
    std::lock_guard guard(acct::lock());
    const std::string key = acct::sha256Hex(req.get_param_value("code"));
    const auto issued = readJson(server, kWxCodeNs, key);
    if (!issued || issued->value("expires", 0LL) <= acct::nowMs())
        return replyJson(res, wxError(40029, "invalid code"));
    server.store().put(kWxCodeNs, key, ""); // a code is taken once
    replyJson(res, weChatTokens(server, issued->value("openid", "")));
}

void weChatRefreshToken(Server& server, const Request& req, Response& res)
{
    if (!weChatAppKnown(req, res, false))
        return;
    std::lock_guard guard(acct::lock());
    const std::string refresh = req.get_param_value("refresh_token");
    const auto issued = readJson(server, kWxRefreshNs, acct::sha256Hex(refresh));
    if (!issued || issued->value("expires", 0LL) <= acct::nowMs())
        return replyJson(res, wxError(40030, "invalid refresh_token"));
    replyJson(res, weChatTokens(server, issued->value("openid", ""), refresh));
}

// An outside user's name in a test hook's body, or empty (after answering the refusal).
std::string outsideName(const json& body, Response& res)
{
    const std::string name = body.is_object() && body.value("name", json()).is_string() ? body["name"].get<std::string>() : "";
    if (name.empty() || name.size() > 64)
        devserver::replyRefused(res, 400, "ERROR_TEST", "expects {\"name\": a text of 1 to 64 bytes}");
    return name;
}

void testWeChatCode(Server& server, const Request& req, Response& res)
{
    const std::string name = outsideName(json::parse(req.body, nullptr, false), res);
    if (name.empty())
        return;
    const std::string code = acct::randomToken(), openId = "openid-" + name;
    server.store().put(kWxCodeNs, acct::sha256Hex(code), json{{"openid", openId}, {"expires", acct::nowMs() + kWxCodeLifeMs}}.dump());
    replyJson(res, {{"code", code}, {"openid", openId}});
}

void testWeChatTokens(Server& server, const Request& req, Response& res)
{
    replyJson(res, readJson(server, kWxLatestNs, req.get_param_value("openid")).value_or(json::object()));
}

void testOutsideToken(Server& server, const Request& req, Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string name = outsideName(body, res);
    if (name.empty())
        return;
    const json origin = body.value("origin", json());
    if (origin != 3 && origin != 4)
        return devserver::replyRefused(res, 400, "ERROR_TEST", "origin 3 (Weibo) or 4 (QQ) expected");
    const std::string token = acct::randomToken();
    server.store().put(kOutsideTokenNs, acct::sha256Hex(token),
                       json{{"origin", std::to_string(origin.get<int>())}, {"uid", name}, {"expires", acct::nowMs() + kWxTokenLifeMs}}.dump());
    replyJson(res, {{"token", token}});
}

void testPin(Server& server, const Request& req, Response& res)
{
    replyJson(res, {{"pictureCode", acct::peekCode(server, kPinNs, req.get_param_value("randomCode"))}});
}

void testSms(Server& server, const Request& req, Response& res)
{
    replyJson(res, {{"code", acct::peekCode(server, kSmsNs, req.get_param_value("mobile"))}});
}

// GET /test/lottery?mode=hit|miss|fail sets how the next draws end (a prize, no prize, a refusal).
void testLottery(Server& server, const Request& req, Response& res)
{
    server.store().put(kLotteryModeNs, "mode", req.get_param_value("mode"));
    replyJson(res, json::object());
}

void testClock(Server&, const Request& req, Response& res)
{
    // Query form: set=MS (the clock reads MS now; only forward) and advance=MS.
    if (req.has_param("set") || req.has_param("advance")) {
        const long long set = devserver::numberOf(req.get_param_value("set"));
        const long long advance = devserver::numberOf(req.get_param_value("advance"));
        if (set > acct::nowMs())
            acct::advanceClock(set - acct::nowMs());
        acct::advanceClock(advance);
        return replyJson(res, json{{"now", acct::nowMs()}});
    }
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.value("advance_s", json()).is_number_unsigned())
        return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST", "expects {\"advance_s\": n}");
    acct::advanceClock(body["advance_s"].get<long long>() * 1000);
    replyJson(res, json{{"now", acct::nowMs()}});
}

void testPassword(Server& server, const Request& req, Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string user = body.is_object() ? body.value("userId", "") : "";
    const std::string password = body.is_object() ? body.value("password", "") : "";
    if (user.empty() || password.size() < 6)
        return devserver::replyRefused(res, 400, "ERROR_TEST", "a user id and a password of at least 6 characters expected");
    std::lock_guard lock(acct::lock());
    std::optional<json> record = acct::find(server, user);
    if (!record || record->value("passport", "").empty())
        return devserver::replyRefused(res, 404, "ERROR_TEST", "no account with a passport has this id");
    server.store().transaction([&] {
        acct::setPassword(*record, password);
        acct::save(server, *record);
    });
    replyJson(res, json{{"passport", record->value("passport", "")}});
}

// The picture of a picture code: its digits drawn as seven-segment figures, a little apart in height, over pale
// strokes, as a PNG. Each picture serves one try of one code, so it is never kept by a cache; a code that is
// unknown or used up has no picture.
std::string pictureOfCode(const std::string& digits)
{
    using devserver::drawing::Shape;
    // Segments a..g (top, upper right, lower right, bottom, lower left, upper left, middle) of each digit.
    static const unsigned char kSegments[10] = {0x3f, 0x06, 0x5b, 0x4f, 0x66, 0x6d, 0x7d, 0x07, 0x7f, 0x6f};
    constexpr double kW = 16, kH = 28, kStroke = 4;
    std::vector<Shape> shapes{{Shape::Rect, 0, 0, 120, 40, 0xf4efe6}};
    for (int i = 0; i < 6; ++i) // pale strokes across the figures
        shapes.push_back({Shape::Triangle, 4.0 + i * 19, 38, 20.0 + i * 17, 2, 0xd9cdb8, 26.0 + i * 17, 4});
    for (size_t i = 0; i < digits.size() && i < 4; ++i) {
        const int d = digits[i] - '0';
        if (d < 0 || d > 9)
            continue;
        const double x = 14 + double(i) * 25, y = 5 + double(i % 2) * 3;
        const unsigned colour = i % 2 ? 0x7a3b10 : 0x2d4a6b;
        const Shape segs[7] = {
            {Shape::Rect, x, y, kW, kStroke, colour},
            {Shape::Rect, x + kW - kStroke, y, kStroke, kH / 2, colour},
            {Shape::Rect, x + kW - kStroke, y + kH / 2, kStroke, kH / 2, colour},
            {Shape::Rect, x, y + kH - kStroke, kW, kStroke, colour},
            {Shape::Rect, x, y + kH / 2, kStroke, kH / 2, colour},
            {Shape::Rect, x, y, kStroke, kH / 2, colour},
            {Shape::Rect, x, y + (kH - kStroke) / 2, kW, kStroke, colour},
        };
        for (int s = 0; s < 7; ++s)
            if (kSegments[d] & (1 << s))
                shapes.push_back(segs[s]);
    }
    return devserver::drawing::png(shapes, 120, 40);
}

void pinPicture(Server& server, const Request& req, Response& res)
{
    const std::string code = acct::peekCode(server, kPinNs, req.get_param_value("randomCode"));
    if (code.empty()) {
        res.status = 404;
        res.set_content("no such picture code", "text/plain");
        return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(pictureOfCode(code), "image/png");
}

} // namespace

OL_DEVSERVER_FEATURE(account_login)
{
    const std::pair<const char*, devserver::EndpointFn> endpoints[] = {
        {"Login", login},
        {"GuestLogin", guestLogin},
        {"ThirdLogin", thirdLogin},
        {"Logout", logout},
        {"CheckPassport", checkPassport},
        {"PictureCode", pictureCode},
        {"Register", registerPassport},
        {"RegisterSendCode", registerSendCode},
        {"RegisterCheckCode", registerCheckCode},
        {"RegisterPassword", registerPassword},
        {"SendMobileCode", sendMobileCode},
        {"BindMobile", bindMobile},
        {"ModifyPassword", modifyPassword},
        {"LotteryConfig", lotteryConfig},
        {"Lottery", lottery},
    };
    for (const auto& [key, fn] : endpoints)
        server.endpoint(key, fn);
    server.http().Get("/pin", server.handler(pinPicture));
    // The outside services' stand-ins exist only in test mode: a service that minted tokens for anybody would
    // let anybody sign in as anybody.
    server.testGet("/sns/oauth2/access_token", server.handler(weChatAccessToken));
    server.testGet("/sns/oauth2/refresh_token", server.handler(weChatRefreshToken));
    server.testPost("/test/wechat/code", server.handler(testWeChatCode));
    server.testGet("/test/wechat/tokens", server.handler(testWeChatTokens));
    server.testPost("/test/outside/token", server.handler(testOutsideToken));
    server.testGet("/test/pin", server.handler(testPin));
    server.testGet("/test/sms", server.handler(testSms));
    server.testGet("/test/lottery", server.handler(testLottery));
    server.testPost("/test/clock", server.handler(testClock));
    server.testGet("/test/clock", server.handler(testClock));
    server.testPost("/test/account/password", server.handler(testPassword));
}
