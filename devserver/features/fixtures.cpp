// Fixture people for a populated service: the recommended people of devserver/fixtures/recommended_people.json
// (names, genders, birth years) as accounts without a password, each with a portrait drawn here as SVG.
//   GET  /fixtures/portrait/N.svg   the drawn portrait N (public, as a picture host serves it)
// Test hooks:
//   POST /test/fixtures/recommended   adds the fixture people once (later calls add nothing) -> {"added": n,
//                                     "userIds": [...]}
//   GET  /test/recommend/last          the form of the last recommended-people request
#include "../Form.h"
#include "account_store.h"
#include "recommend_log.h"

#include <fstream>
#include <mutex>
#include <regex>

namespace {

using devserver::json;

std::string fixtureDir()
{
    const char* env = std::getenv("OL_DEVSERVER_FIXTURES");
    return env && *env ? env : OL_DEVSERVER_FIXTURE_DIR;
}

json readFixture(const std::string& name)
{
    std::ifstream in(fixtureDir() + "/" + name);
    json doc = json::parse(in, nullptr, false);
    return doc.is_discarded() ? json::object() : doc;
}

// A head and shoulders on a tinted disc: skin, hair and background vary with the number, long hair for women.
std::string portraitSvg(int n, int gender)
{
    static const char* backgrounds[] = {"#DCEBFA", "#DDF1E4", "#FFE3C6", "#FFF4E8", "#FFD1A3"};
    static const char* skins[] = {"#F6D3B3", "#EBC19C", "#DDAA83", "#F2C9A5"};
    static const char* hairs[] = {"#222222", "#505050", "#6B4226", "#3A2A1E"};
    static const char* shirts[] = {"#4A7FC1", "#3F8F5F", "#C2504A", "#7A5BAE", "#FE7831"};
    const std::string bg = backgrounds[n % 5], skin = skins[(n / 5) % 4], hair = hairs[(n / 3) % 4],
                      shirt = shirts[(n / 2) % 5];
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"120\" viewBox=\"0 0 120 120\">"
                    "<rect width=\"120\" height=\"120\" fill=\"" + bg + "\"/>";
    if (gender == 0)
        s += "<path d=\"M32 62 Q30 24 60 22 Q90 24 88 62 L92 96 L28 96 Z\" fill=\"" + hair + "\"/>";
    s += "<path d=\"M22 120 Q24 88 60 86 Q96 88 98 120 Z\" fill=\"" + shirt + "\"/>"
         "<rect x=\"52\" y=\"70\" width=\"16\" height=\"20\" rx=\"6\" fill=\"" + skin + "\"/>"
         "<ellipse cx=\"60\" cy=\"54\" rx=\"22\" ry=\"25\" fill=\"" + skin + "\"/>";
    if (gender == 1)
        s += "<path d=\"M37 50 Q36 26 60 26 Q84 26 83 50 Q78 36 60 37 Q42 36 37 50 Z\" fill=\"" + hair + "\"/>";
    else
        s += "<path d=\"M38 48 Q44 30 60 32 Q76 30 82 48 Q70 38 60 40 Q48 38 38 48 Z\" fill=\"" + hair + "\"/>";
    s += "<circle cx=\"51\" cy=\"55\" r=\"2.6\" fill=\"#222222\"/><circle cx=\"69\" cy=\"55\" r=\"2.6\" fill=\"#222222\"/>"
         "<path d=\"M52 66 Q60 72 68 66\" fill=\"none\" stroke=\"#B84E00\" stroke-width=\"2.5\" stroke-linecap=\"round\"/>"
         "</svg>";
    return s;
}

int genderOfPortrait(int n)
{
    for (const json& p : readFixture("recommended_people.json").value("people", json::array()))
        if (p.value("portrait", -1) == n)
            return p.value("gender", 1);
    return 1;
}

void addRecommended(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(devserver::account::lock());
    json ids = json::array();
    int added = 0;
    const std::string base = "http://" + req.get_header_value("Host") + "/fixtures/portrait/";
    for (const json& p : readFixture("recommended_people.json").value("people", json::array())) {
        const std::string passport = "fixture-recommended-" + std::to_string(p.value("portrait", 0));
        if (auto existing = devserver::account::findByPassport(s, passport)) {
            ids.push_back(existing->value("userId", ""));
            continue;
        }
        json record = devserver::account::create(s);
        record["passport"] = passport;
        record["realName"] = p.value("realName", "");
        record["gender"] = p.value("gender", -1);
        record["birthYear"] = std::to_string(p.value("birthYear", 0));
        record["sign"] = p.value("sign", "");
        record["picUrl"] = base + std::to_string(p.value("portrait", 0)) + ".svg";
        devserver::account::save(s, record);
        ids.push_back(record.value("userId", ""));
        ++added;
    }
    devserver::replyJson(res, json{{"added", added}, {"userIds", ids}});
}

} // namespace

OL_DEVSERVER_FEATURE(fixtures)
{
    server.http().Get(R"(/fixtures/portrait/(\d{1,4})\.svg)", [](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1].str());
        res.set_content(portraitSvg(n, genderOfPortrait(n)), "image/svg+xml");
    });
    server.testPost("/test/fixtures/recommended", server.handler(addRecommended));
    server.testGet("/test/recommend/last", [](const httplib::Request&, httplib::Response& res) {
        devserver::replyJson(res, devserver::recommendLog::last());
    });
}
