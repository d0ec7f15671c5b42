// Fixture people for a populated service: the recommended people of devserver/fixtures/recommended_people.json
// (names, genders, birth years) as accounts without a password, each with a portrait drawn here.
//   GET  /fixtures/portrait/N.svg   the drawn portrait N, and N.png the same drawing rasterised (public, as a
//                                   picture host serves them; the records point at the PNG)
// Test hooks:
//   POST /test/fixtures/recommended   adds the fixture people once (later calls add nothing) -> {"added": n,
//                                     "userIds": [...]}
//   GET  /test/recommend/last          the form of the last recommended-people request
#include "../Form.h"
#include "account_store.h"
#include "drawing.h"
#include "chat.h"
#include "recommend_log.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using devserver::json;

// The environment is read on each call, and a variable that is set but empty counts as unset, so
// the compiled-in directory then applies.
std::string fixtureDir()
{
    const char* env = std::getenv("OL_DEVSERVER_FIXTURES");
    return env && *env ? env : OL_DEVSERVER_FIXTURE_DIR;
}

} // namespace

namespace devserver::fixtures {

std::string folder() { return fixtureDir(); }

// A missing file reads as empty text, which fails to parse just as malformed text does. Parsing
// with exceptions off turns both into an empty object, so callers can chain value() with a default
// and simply find no entries.
json read(const std::string& name)
{
    std::ifstream in(fixtureDir() + "/" + name);
    json doc = json::parse(in, nullptr, false);
    return doc.is_discarded() ? json::object() : doc;
}

// Finds or makes the account of that passport. An existing account comes back as it is stored, so
// edits to the fixture entry don't reach people already made. The callers hold the account lock
// around this call, because the lookup and the save must be one step: otherwise two requests could
// both miss the passport and make the person twice.
json person(Server& server, const std::string& passport, const json& p, const std::string& portraitBase, bool* made)
{
    if (made)
        *made = false;
    if (auto existing = devserver::account::findByPassport(server, passport))
        return *existing;
    json record = devserver::account::create(server);
    record["passport"] = passport;
    record["realName"] = p.value("realName", "");
    record["gender"] = p.value("gender", -1);
    // The year is kept as text, unlike the numeric gender; an entry without one gets "0".
    record["birthYear"] = std::to_string(p.value("birthYear", 0));
    record["sign"] = p.value("sign", "");
    // The number is appended directly, so the base has to end in a slash: ".../fixtures/portrait/"
    // with portrait 7 gives ".../fixtures/portrait/7.png".
    record["picUrl"] = portraitBase + std::to_string(p.value("portrait", 0)) + ".png";
    devserver::account::save(server, record);
    if (made)
        *made = true;
    return record;
}

json addRecommended(Server& server, const std::string& portraitBase)
{
    // Held over the whole loop, as person() needs it for each entry.
    std::lock_guard lock(devserver::account::lock());
    json ids = json::array();
    int added = 0;
    for (const json& p : read("recommended_people.json").value("people", json::array())) {
        // The portrait number is the person's identity across calls. Two entries with the same
        // number would share one account: its id would be listed twice but counted as added once.
        const std::string passport = "fixture-recommended-" + std::to_string(p.value("portrait", 0));
        bool made = false;
        ids.push_back(person(server, passport, p, portraitBase, &made).value("userId", ""));
        // The flag adds 1 for an account made now and 0 for one found, while the ids list both
        // kinds.
        added += made;
    }
    return json{{"added", added}, {"userIds", ids}};
}

// Unlike person(), this takes the account lock itself and looks for no existing account, so each
// call makes another one even for the same mobile number.
json newPerson(Server& server, const std::string& mobile, const json& entry, const std::string& portraitBase)
{
    std::lock_guard lock(devserver::account::lock());
    json record = devserver::account::create(server);
    record["passport"] = record["mobileNo"] = mobile;
    record["realName"] = entry.value("realName", "");
    record["gender"] = entry.value("gender", -1);
    // Without a whole-number portrait, picUrl stays as create() left it.
    if (entry.contains("portrait") && entry["portrait"].is_number_integer())
        record["picUrl"] = portraitBase + std::to_string(entry["portrait"].get<int>()) + ".png";
    devserver::account::save(server, record);
    return record;
}

void seedOncePerUser(Server& server, const httplib::Request& req, httplib::Response& res, const char* ns,
                     const std::function<json(const std::string& user)>& make)
{
    const json body = json::parse(req.body, nullptr, false);
    const std::string user = body.is_object() ? body.value("userId", "") : "";
    bool known = false;
    {
        // The lock covers only the lookup and is released before make runs, since a maker may take
        // the account lock itself, as the flowers one does for each person.
        std::lock_guard lock(devserver::account::lock());
        known = !user.empty() && devserver::account::find(server, user).has_value();
    }
    if (!known)
        return devserver::replyRefused(res, 400, "ERROR_TEST", "userId of an existing user expected");
    // A later call replays the stored answer with "added" set to 0, so a test still gets the same
    // ids without seeding again.
    if (const auto done = server.store().get(ns, user)) {
        json answer = json::parse(*done);
        answer["added"] = 0;
        return devserver::replyJson(res, answer);
    }
    const json answer = make(user);
    // Stored only once make has returned; if it throws, nothing is recorded and the next call runs
    // it again.
    server.store().put(ns, user, answer.dump());
    devserver::replyJson(res, answer);
}

} // namespace devserver::fixtures

namespace {

json readFixture(const std::string& name) { return devserver::fixtures::read(name); }

// A portrait: a head and shoulders on a tinted square. Skin, hair, shirt and background vary with the number;
// women wear their hair long.
using devserver::drawing::Shape;

constexpr int kPortraitSide = 120;

// The different divisors make the colours change at different rates, so neighbouring numbers
// differ in some parts and share others. For n = 7 the indexes are background 2, skin 1, hair 2
// and shirt 3. N must not be negative, as it would index before the tables.
std::vector<Shape> portraitShapes(int n, int gender)
{
    static const unsigned backgrounds[] = {0xDCEBFA, 0xDDF1E4, 0xFFE3C6, 0xFFF4E8, 0xFFD1A3};
    static const unsigned skins[] = {0xF6D3B3, 0xEBC19C, 0xDDAA83, 0xF2C9A5};
    static const unsigned hairs[] = {0x222222, 0x505050, 0x6B4226, 0x3A2A1E};
    static const unsigned shirts[] = {0x4A7FC1, 0x3F8F5F, 0xC2504A, 0x7A5BAE, 0xFE7831};
    const unsigned bg = backgrounds[n % 5], skin = skins[(n / 5) % 4], hair = hairs[(n / 3) % 4], shirt = shirts[(n / 2) % 5];
    std::vector<Shape> out{{Shape::Rect, 0, 0, kPortraitSide, kPortraitSide, bg}};
    // Long hair comes before the shirt, neck and face, so that it lies behind them; the list runs
    // from back to front.
    if (gender == 0) {
        out.push_back({Shape::UpperEllipse, 60, 64, 30, 42, hair});
        out.push_back({Shape::Rect, 30, 64, 60, 32, hair});
    }
    out.push_back({Shape::UpperEllipse, 60, 122, 40, 36, shirt});
    out.push_back({Shape::Rect, 52, 70, 16, 20, skin});
    out.push_back({Shape::Ellipse, 60, 54, 22, 25, skin});
    out.push_back({Shape::UpperEllipse, 60, gender == 0 ? 46.0 : 44.0, 23, gender == 0 ? 18.0 : 19.0, hair});
    out.push_back({Shape::Ellipse, 51, 55, 2.6, 2.6, 0x222222});
    out.push_back({Shape::Ellipse, 69, 55, 2.6, 2.6, 0x222222});
    out.push_back({Shape::Rect, 54, 65, 12, 2.5, 0xB84E00});
    return out;
}

std::string portraitSvg(int n, int gender) { return devserver::drawing::svg(portraitShapes(n, gender), kPortraitSide, kPortraitSide); }
std::string portraitPng(int n, int gender) { return devserver::drawing::png(portraitShapes(n, gender), kPortraitSide, kPortraitSide); }

// The first entry with that portrait number decides, in the order of the files, and 1 is the
// answer when none has it. An entry without a number reads as -1, which no requested portrait
// equals. The files are read anew for each picture.
int genderOfPortrait(int n)
{
    for (const char* file : {"recommended_people.json", "blacklisted_people.json", "demo_history.json", "family_graph.json",
                             "contest/contest.json", "groups/groups.json"})
        for (const json& p : readFixture(file).value("people", json::array()))
            if (p.value("portrait", -1) == n)
                return p.value("gender", 1);
    for (const json& p : readFixture("groups/groups.json").value("quiz", json::object()).value("players", json::array()))
        if (p.value("portrait", -1) == n)
            return p.value("gender", 1);
    return 1;
}

void addRecommended(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    // The base comes from the Host header, so the pictures are reached at the address the client
    // used. It is stored with each new account and doesn't change for those already made.
    devserver::replyJson(res, devserver::fixtures::addRecommended(s, "http://" + req.get_header_value("Host") + "/fixtures/portrait/"));
}

void portraitPicture(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    // The route admits only one to four digits, so the conversion can neither fail nor overflow.
    const int n = std::stoi(req.matches[1].str());
    if (req.matches[2] == "svg")
        res.set_content(portraitSvg(n, genderOfPortrait(n)), "image/svg+xml");
    else
        res.set_content(portraitPng(n, genderOfPortrait(n)), "image/png");
}

// The default portraits the configuration names ("PortraitsUrl" + "male_src.png"... in each of its sizes), the
// pictures of a person without one of their own.
void defaultPortrait(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    // "male" and "default" give the same drawing. The size in the name only selects the route:
    // each one is answered with portrait 0 at the same side length.
    const int gender = req.matches[1] == "female" ? 0 : 1;
    res.set_content(portraitPng(0, gender), "image/png");
}

void testRecommendLast(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    devserver::replyJson(res, devserver::recommendLog::last());
}

} // namespace

OL_DEVSERVER_FEATURE(fixtures)
{
    server.http().Get(R"(/fixtures/portrait/(\d{1,4})\.(svg|png))", server.handler(portraitPicture));
    server.http().Get(R"(/portraits/(male|female|default)_(src|tel_b|tel_m|tel_s)\.png)", server.handler(defaultPortrait));
    server.testPost("/test/fixtures/recommended", server.handler(addRecommended));
    server.testGet("/test/recommend/last", server.handler(testRecommendLast));
}
