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
#include "chat.h"
#include "recommend_log.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

using devserver::json;

std::string fixtureDir()
{
    const char* env = std::getenv("OL_DEVSERVER_FIXTURES");
    return env && *env ? env : OL_DEVSERVER_FIXTURE_DIR;
}

} // namespace

namespace devserver::fixtures {

json read(const std::string& name)
{
    std::ifstream in(fixtureDir() + "/" + name);
    json doc = json::parse(in, nullptr, false);
    return doc.is_discarded() ? json::object() : doc;
}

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
    record["birthYear"] = std::to_string(p.value("birthYear", 0));
    record["sign"] = p.value("sign", "");
    record["picUrl"] = portraitBase + std::to_string(p.value("portrait", 0)) + ".png";
    devserver::account::save(server, record);
    if (made)
        *made = true;
    return record;
}

} // namespace devserver::fixtures

namespace {

json readFixture(const std::string& name) { return devserver::fixtures::read(name); }

// A portrait: a head and shoulders on a tinted square, as a list of flat shapes (drawn in order) that gives both
// the SVG drawing and the PNG the people's records point at (clients read web pictures as raster pictures only).
// Skin, hair, shirt and background vary with the number; women wear their hair long.
struct Shape {
    enum Kind { Rect, Ellipse, UpperEllipse } kind; // UpperEllipse: the part of the ellipse above its centre
    double x, y, a, b;                               // Rect: left, top, width, height; ellipses: centre and radii
    unsigned rgb;
};

constexpr int kPortraitSide = 120;

std::vector<Shape> portraitShapes(int n, int gender)
{
    static const unsigned backgrounds[] = {0xDCEBFA, 0xDDF1E4, 0xFFE3C6, 0xFFF4E8, 0xFFD1A3};
    static const unsigned skins[] = {0xF6D3B3, 0xEBC19C, 0xDDAA83, 0xF2C9A5};
    static const unsigned hairs[] = {0x222222, 0x505050, 0x6B4226, 0x3A2A1E};
    static const unsigned shirts[] = {0x4A7FC1, 0x3F8F5F, 0xC2504A, 0x7A5BAE, 0xFE7831};
    const unsigned bg = backgrounds[n % 5], skin = skins[(n / 5) % 4], hair = hairs[(n / 3) % 4], shirt = shirts[(n / 2) % 5];
    std::vector<Shape> out{{Shape::Rect, 0, 0, kPortraitSide, kPortraitSide, bg}};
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

std::string hex(unsigned rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%06X", rgb);
    return buf;
}

std::string portraitSvg(int n, int gender)
{
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"120\" viewBox=\"0 0 120 120\">";
    for (const Shape& sh : portraitShapes(n, gender)) {
        const std::string fill = "\" fill=\"" + hex(sh.rgb) + "\"/>";
        const auto num = [](double v) { return std::to_string(v); };
        if (sh.kind == Shape::Rect)
            s += "<rect x=\"" + num(sh.x) + "\" y=\"" + num(sh.y) + "\" width=\"" + num(sh.a) + "\" height=\"" + num(sh.b) + fill;
        else if (sh.kind == Shape::Ellipse)
            s += "<ellipse cx=\"" + num(sh.x) + "\" cy=\"" + num(sh.y) + "\" rx=\"" + num(sh.a) + "\" ry=\"" + num(sh.b) + fill;
        else
            s += "<path d=\"M" + num(sh.x - sh.a) + " " + num(sh.y) + " A" + num(sh.a) + " " + num(sh.b) + " 0 0 1 " +
                 num(sh.x + sh.a) + " " + num(sh.y) + " Z" + fill;
    }
    return s + "</svg>";
}

bool inside(const Shape& sh, double px, double py)
{
    if (sh.kind == Shape::Rect)
        return px >= sh.x && px < sh.x + sh.a && py >= sh.y && py < sh.y + sh.b;
    if (sh.kind == Shape::UpperEllipse && py > sh.y)
        return false;
    const double dx = (px - sh.x) / sh.a, dy = (py - sh.y) / sh.b;
    return dx * dx + dy * dy <= 1;
}

// The same shapes rasterised (4 x 4 samples a pixel for soft edges) and written as an RGB PNG.
std::string portraitPng(int n, int gender)
{
    const std::vector<Shape> shapes = portraitShapes(n, gender);
    std::vector<unsigned char> pixels(kPortraitSide * kPortraitSide * 3);
    for (int y = 0; y < kPortraitSide; ++y)
        for (int x = 0; x < kPortraitSide; ++x) {
            unsigned sum[3] = {0, 0, 0};
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const double px = x + (sx + 0.5) / 4, py = y + (sy + 0.5) / 4;
                    unsigned rgb = 0xFFFFFF;
                    for (const Shape& sh : shapes)
                        if (inside(sh, px, py))
                            rgb = sh.rgb;
                    sum[0] += rgb >> 16, sum[1] += (rgb >> 8) & 0xFF, sum[2] += rgb & 0xFF;
                }
            for (int c = 0; c < 3; ++c)
                pixels[(y * kPortraitSide + x) * 3 + c] = static_cast<unsigned char>(sum[c] / 16);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = kPortraitSide;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return std::string();
    out.resize(size);
    return out;
}

int genderOfPortrait(int n)
{
    for (const char* file : {"recommended_people.json", "blacklisted_people.json"})
        for (const json& p : readFixture(file).value("people", json::array()))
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
        bool made = false;
        ids.push_back(devserver::fixtures::person(s, passport, p, base, &made).value("userId", ""));
        added += made;
    }
    devserver::replyJson(res, json{{"added", added}, {"userIds", ids}});
}

} // namespace

OL_DEVSERVER_FEATURE(fixtures)
{
    server.http().Get(R"(/fixtures/portrait/(\d{1,4})\.(svg|png))", [](const httplib::Request& req, httplib::Response& res) {
        const int n = std::stoi(req.matches[1].str());
        if (req.matches[2] == "svg")
            res.set_content(portraitSvg(n, genderOfPortrait(n)), "image/svg+xml");
        else
            res.set_content(portraitPng(n, genderOfPortrait(n)), "image/png");
    });
    server.testPost("/test/fixtures/recommended", server.handler(addRecommended));
    server.testGet("/test/recommend/last", [](const httplib::Request&, httplib::Response& res) {
        devserver::replyJson(res, devserver::recommendLog::last());
    });
}
