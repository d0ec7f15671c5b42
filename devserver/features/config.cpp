// The configuration address: GET /config?version=V&increment=1 answers {"version": N, "config": {...}}.
// With increment=1 and a known version V, "config" holds only the keys changed after V; otherwise all keys.
// Every feature publishes its endpoint keys here through Server::endpoint().
#include "Server.h"

namespace {

void testConfig(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    auto body = devserver::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("key") || !body["key"].is_string() || !body.contains("value"))
        return devserver::replyRefused(res, 400, "ERROR_BAD_REQUEST", "expects {\"key\": text, \"value\": any}");
    server.configSet(body["key"].get<std::string>(), body["value"]);
    devserver::replyJson(res, {{"version", server.store().version(devserver::kConfigNs)}});
}

// The configuration: every value, or with increment=1 those changed after the client's "version".
void configAnswer(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    const bool increment = req.get_param_value("increment") == "1";
    long long known = 0;
    if (increment) {
        try {
            known = std::stoll(req.get_param_value("version"));
        } catch (const std::exception&) {
            known = 0; // no or bad version: the whole configuration
        }
    }
    res.set_content(server.configAnswer(increment, known), "application/json");
}

} // namespace

OL_DEVSERVER_FEATURE(config)
{
    // Values the client reads from the configuration (portraits, invitation address, limits). Addresses on this
    // server follow its port; the others keep what a test set.
    const std::string base = "http://" + server.hostPort();
    server.configSet("PortraitsUrl", base + "/portraits/");
    server.configDefault("PortraitMale", "male_src.png");
    server.configDefault("PortraitFemale", "female_src.png");
    server.configDefault("PortraitDefault", "default_src.png");
    server.configDefault("sip-server", "127.0.0.1");
    server.configSet("SMS_INVITE_MSG", base + "/download");
    // The contest's pages: the gift package of the activity (a whole address) and the shared activity (a path
    // after "http-server").
    server.configSet("h5_babydidi", base + "/h5/babydidi");
    server.configDefault("h5_babyrace", "/h5/babyrace");
    server.configDefault("flowerCountPerDay", 10);
    server.configDefault("flowerCountOneUser", 3);
    server.configDefault("create_group_score", 100);

    server.http().Get("/config", server.handler(configAnswer));
    server.http().Post("/config", server.handler(configAnswer));

    // Test hook: POST /test/config {"key": K, "value": V} changes one configuration value.
    server.testPost("/test/config", server.handler(testConfig));
}
