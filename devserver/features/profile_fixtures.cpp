// The demo profile: a full profile for a test account and a picture wall of six photos, drawn here as flat scenes
// (sunset at sea, mountains, a house, a tree in a park, a boat on a lake, a city at night).
//   GET  /fixtures/wall/N.svg     the drawn scene N (1-6), and N.png the same drawing rasterised (public, as a
//                                 picture host serves them; the wall entries point at the PNG)
// Test hooks:
//   POST /test/fixtures/profile   {"userId"}: that account gets the demo profile (name, gender not given, birthday,
//                                 Hangzhou as its area, signature, job, company, school) and the six photos as its
//                                 wall -> {"userId", "wall": [...]}
#include "../Form.h"
#include "account_store.h"
#include "drawing.h"

namespace {

using devserver::json;
using devserver::drawing::Shape;

constexpr int kSide = 240;
constexpr int kScenes = 6;

std::vector<Shape> scene(int n)
{
    const Shape sky = {Shape::Rect, 0, 0, kSide, kSide, 0x9CCBF0};
    switch (n) {
    case 1: // sunset at sea
        return {{Shape::Rect, 0, 0, kSide, kSide, 0xFFB36B}, {Shape::Ellipse, 120, 140, 40, 40, 0xFE7831},
                {Shape::Rect, 0, 140, kSide, 100, 0x3F6FA8}, {Shape::Rect, 70, 150, 100, 4, 0xFFD1A3},
                {Shape::Rect, 90, 165, 60, 3, 0xFFD1A3}};
    case 2: // mountains
        return {sky, {Shape::Triangle, 0, 200, 90, 60, 0x6B7F8F, 180, 200}, {Shape::Triangle, 80, 200, 170, 40, 0x506070, 260, 200},
                {Shape::Triangle, 150, 64, 170, 40, 0xFFFFFF, 190, 64}, {Shape::Rect, 0, 200, kSide, 40, 0x3F8F5F}};
    case 3: // a house
        return {sky, {Shape::Rect, 0, 170, kSide, 70, 0x5FA85F}, {Shape::Rect, 60, 110, 120, 80, 0xFFF4E8},
                {Shape::Triangle, 50, 112, 120, 60, 0xC2504A, 190, 112}, {Shape::Rect, 105, 145, 30, 45, 0x6B4226},
                {Shape::Rect, 70, 125, 24, 20, 0x9CCBF0}, {Shape::Rect, 146, 125, 24, 20, 0x9CCBF0}};
    case 4: // a tree in a park
        return {sky, {Shape::Rect, 0, 180, kSide, 60, 0x5FA85F}, {Shape::Rect, 110, 120, 20, 70, 0x6B4226},
                {Shape::Ellipse, 120, 100, 55, 45, 0x3F8F5F}, {Shape::Ellipse, 95, 115, 30, 25, 0x4E9E62},
                {Shape::Ellipse, 200, 40, 18, 18, 0xFFD84C}};
    case 5: // a boat on a lake
        return {sky, {Shape::Rect, 0, 130, kSide, 110, 0x4A90C8}, {Shape::Triangle, 118, 60, 118, 150, 0xFFFFFF, 170, 150},
                {Shape::Rect, 116, 60, 4, 100, 0x6B4226}, {Shape::Rect, 80, 155, 100, 14, 0xC2504A}};
    default: // a city at night
        return {{Shape::Rect, 0, 0, kSide, kSide, 0x1E2A44}, {Shape::Ellipse, 190, 50, 22, 22, 0xFFF4C8},
                {Shape::Rect, 10, 120, 50, 120, 0x2F3B55}, {Shape::Rect, 70, 80, 60, 160, 0x364563},
                {Shape::Rect, 140, 140, 80, 100, 0x2F3B55}, {Shape::Rect, 85, 100, 10, 10, 0xFFD84C},
                {Shape::Rect, 105, 130, 10, 10, 0xFFD84C}, {Shape::Rect, 25, 150, 10, 10, 0xFFD84C},
                {Shape::Rect, 160, 160, 10, 10, 0xFFD84C}};
    }
}

void fillProfile(devserver::Server& s, const httplib::Request& req, httplib::Response& res)
{
    namespace acct = devserver::account;
    std::lock_guard lock(acct::lock());
    const json body = json::parse(req.body, nullptr, false);
    const std::string userId = body.is_object() ? body.value("userId", "") : devserver::formValue(req, "userId");
    auto me = acct::find(s, userId);
    if (!me)
        return devserver::replyError(res, "ERROR_00001", "no such user");
    (*me)["realName"] = "林晓梅";
    (*me)["gender"] = -1;
    (*me)["birthYear"] = "1985";
    (*me)["birthMonth"] = "3";
    (*me)["birthDay"] = "12";
    (*me)["constellation"] = 1;
    (*me)["sign"] = "喜欢旅行和拍照，周末常带孩子去西湖边散步";
    (*me)["areaCode"] = "330100";
    (*me)["job"] = "中学老师";
    (*me)["company"] = "杭州第二中学";
    (*me)["school"] = "浙江大学";
    acct::save(s, *me);
    const std::string base = "http://" + req.get_header_value("Host") + "/fixtures/wall/";
    json wall = json::array();
    for (int i = 1; i <= kScenes; ++i)
        wall.push_back({{"id", acct::nowMs() * 10 + i}, {"url", base + std::to_string(i) + ".png"}, {"index", i - 1}, {"createAt", acct::nowMs()}});
    s.store().put("picture_wall", userId, wall.dump());
    devserver::replyJson(res, json{{"userId", userId}, {"wall", wall}});
}

void wallPicture(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const int n = std::stoi(req.matches[1].str());
    if (req.matches[2] == "svg")
        res.set_content(devserver::drawing::svg(scene(n), kSide, kSide), "image/svg+xml");
    else
        res.set_content(devserver::drawing::png(scene(n), kSide, kSide), "image/png");
}

} // namespace

OL_DEVSERVER_FEATURE(profile_fixtures)
{
    server.http().Get(R"(/fixtures/wall/([1-6])\.(svg|png))", server.handler(wallPicture));
    server.testPost("/test/fixtures/profile", server.handler(fillProfile));
}
