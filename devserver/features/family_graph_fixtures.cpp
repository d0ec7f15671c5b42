// The relationship graph of a user (fixtures/family_graph.json), for the graph screen, its tests and screenshots:
// eight confirmed relatives and a bound television, each relative with relatives of their own, a chain of nine
// steps from the user, one request the user sent that still waits and two unread notices of the service (message
// box entries of type 601). Every person of the graph is a new account (no password) for each user seeded, so
// the graphs of two users never share anyone; portraits are the drawn ones of /fixtures/portrait/.
// Test hook: POST /test/fixtures/family_graph {"userId"} -> {"added": n, "relatives": [userId...] (the fixture's
// order, the television last), "television": userId, "chain": [userId...] (nine, from the user's relative
// outwards), "pending": userId, "people": {key: userId}, "service": the notices' sender}. Seeding the same user
// again adds nothing.
#include "account_store.h"
#include "chat.h"

#include <cstdio>

namespace {

using devserver::json;
namespace acct = devserver::account;

constexpr const char* kSeededNs = "family_graph_fixtures";
constexpr const char* kSeqNs = "family_graph_seq";

json fixture() { return devserver::fixtures::read("family_graph.json"); }

// A new account for the fixture person ENTRY: a television gets a number 600..., anyone else 1392....
json newPerson(devserver::Server& s, const json& entry, const std::string& portraitBase)
{
    const long long n = s.store().nextId(kSeqNs);
    char mobile[16];
    const bool television = entry.value("kind", "") == "television";
    std::snprintf(mobile, sizeof mobile, television ? "60091%06lld" : "1392%07lld", n % 1000000);
    return devserver::fixtures::newPerson(s, mobile, entry, portraitBase);
}

json seedGraph(devserver::Server& s, const std::string& user, const std::string& portraits)
{
    const json doc = fixture();
    json ids = json::object();
    for (const json& p : doc.value("people", json::array()))
        ids[p.value("key", "")] = newPerson(s, p, portraits).value("userId", "");
    const auto id = [&ids](const json& key) { return ids.value(key.get<std::string>(), ""); };

    json answer{{"relatives", json::array()}, {"chain", json::array()}, {"people", ids},
                {"service", devserver::notices::kServiceSender}};
    for (const json& key : doc.value("relatives", json::array())) {
        devserver::relatives::link(s, user, id(key), json::object(), json::object());
        answer["relatives"].push_back(id(key));
        if (key == "tv") {
            devserver::relatives::setRelationType(s, user, id(key), 4);
            answer["television"] = id(key);
        }
    }
    for (const json& e : doc.value("edges", json::array()))
        devserver::relatives::link(s, id(e[0]), id(e[1]), json::object(), json::object());
    for (const json& key : doc.value("chain", json::array()))
        answer["chain"].push_back(id(key));
    answer["pending"] = id(doc["pending"]);
    devserver::relatives::ask(s, user, id(doc["pending"]));
    for (const json& text : doc.value("notices", json::array()))
        devserver::box::onServiceNotice(s, user, text.get<std::string>());

    answer["added"] = ids.size();
    return answer;
}

void seed(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    const std::string portraits = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    devserver::fixtures::seedOncePerUser(s, req, res, kSeededNs,
                                         [&](const std::string& user) { return seedGraph(s, user, portraits); });
}

} // namespace

OL_DEVSERVER_FEATURE(family_graph_fixtures)
{
    // The chat the graph's family-group entry opens: the service's own sender.
    server.configDefault("velotateam", devserver::notices::kServiceSender);
    server.testPost("/test/fixtures/family_graph", server.handler(seed));
}
