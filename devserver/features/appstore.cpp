// The application store's lookup: GET /lookup?id=APPID answers {"resultCount", "results": [{"version",
// "trackViewUrl", "releaseNotes"}]}. Test hook: POST /test/storeversion {"version", "releaseNotes"}.
#include "Server.h"

namespace {

void lookup(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto stored = server.store().get("appstore", "release");
    // Without a stored release or an id the answer is a normal, empty result and not an error.
    if (!stored || req.get_param_value("id").empty()) {
        devserver::replyJson(res, {{"resultCount", 0}, {"results", devserver::json::array()}});
        return;
    }
    // A stored text that is no JSON object counts as an empty release: the answer then still has
    // resultCount 1, with trackViewUrl alone.
    auto release = devserver::json::parse(*stored, nullptr, false);
    if (!release.is_object())
        release = devserver::json::object();
    // Made per request, since it depends on the server's address and the id asked for.
    release["trackViewUrl"] = "http://" + server.hostPort() + "/app/" + req.get_param_value("id");
    devserver::replyJson(res, {{"resultCount", 1}, {"results", devserver::json::array({release})}});
}

void testStoreversion(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto body = devserver::json::parse(req.body, nullptr, false);
    // version is required, as the null default is no string. releaseNotes may be missing, but must
    // be text when given.
    if (!body.is_object() || !body.value("version", devserver::json()).is_string() ||
        !body.value("releaseNotes", devserver::json("")).is_string())
        return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST",
                                       "expects {\"version\": text, \"releaseNotes\": text}");
    // One release serves all ids, and a new one replaces it whole.
    server.store().put("appstore", "release",
                       devserver::json{{"version", body["version"]}, {"releaseNotes", body.value("releaseNotes", "")}}.dump());
    devserver::replyJson(res, devserver::json::object());
}

} // namespace

OL_DEVSERVER_FEATURE(appstore)
{
    server.http().Get("/lookup", server.handler(lookup));
    server.testPost("/test/storeversion", server.handler(testStoreversion));
}
