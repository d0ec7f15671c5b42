// The Weibo users a signed-in user follows who also use the service. The outside service is stood in for by
// follows kept per Weibo access token (seeded through the test hook); the token arrives only as the form field
// "sinaToken" and is never logged.
//   GetWeiBoUser   sinaToken -> {"followinglist": [{userId, realName, pinyin, gender, picUrl, sign, age,
//                  weiboname}]}; a missing token -> "ERROR_00010"; an unknown one -> "ERROR_00401"
// Test hook (test mode only):
//   POST /test/weibo {"sinaToken", "follows": [{"userId", "weiboname"}]}: the accounts that token follows
#include "../Form.h"
#include "account_store.h"
#include "discovery_people.h"

namespace {

using devserver::json;
namespace acct = devserver::account;
namespace disc = devserver::discovery;

// Keyed by the token's hash, so the store holds no usable outside credential.
constexpr const char* kFollowNs = "weibo_follows";

void followList(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string sinaToken = devserver::formValue(req, "sinaToken");
    if (sinaToken.empty())
        return devserver::replyError(res, "ERROR_00010", "sinaToken expected");
    const auto stored = s.store().get(kFollowNs, acct::sha256Hex(sinaToken));
    if (!stored)
        return devserver::replyError(res, "ERROR_00401", "微博授权无效");
    const json follows = json::parse(*stored, nullptr, false);
    json list = json::array();
    for (const json& f : follows.is_array() ? follows : json::array()) {
        const auto account = acct::find(s, f.value("userId", ""));
        if (!account)
            continue;
        json o = disc::userObject(*account, false);
        o["weiboname"] = f.value("weiboname", "");
        list.push_back(std::move(o));
    }
    devserver::replyJson(res, json{{"followinglist", list}});
}

void testWeibo(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("sinaToken", "").empty() || !body.value("follows", json()).is_array())
        return devserver::replyError(res, "ERROR_TEST", "sinaToken and follows expected");
    server.store().put(kFollowNs, acct::sha256Hex(body["sinaToken"].get<std::string>()), body["follows"].dump());
    devserver::replyJson(res, json{{"result", 0}});
}

} // namespace

OL_DEVSERVER_FEATURE(weibo)
{
    server.endpoint("GetWeiBoUser", &followList);
    server.testPost("/test/weibo", server.handler(testWeibo));
}
