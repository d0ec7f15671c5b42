// Reverse geocoding for the client's location layer: the place of the nearest known centre (district centres
// of the large cities, then city centres), named as a phone names it: country "中国", the province-level
// area with its suffix ("上海市", "广东省"), the city ("上海市", "广州市") and the district ("浦东新区").
// A position farther than 100 km from every centre has no place.
//   GET/POST geocode   lat, lng (degrees) -> {"placemarks": [{country, administrativeArea, locality, subLocality}]}
//                      (empty array: no place); bad numbers -> "ERROR_00010"
#include "../Form.h"
#include "../Server.h"

#include <cmath>

namespace {

using devserver::json;

struct Centre {
    double lat, lng;
    const char* province;
    const char* city;
    const char* district;
};

constexpr Centre kCentres[] = {
    {31.2304, 121.4737, "上海市", "上海市", "黄浦区"},
    {31.2215, 121.5440, "上海市", "上海市", "浦东新区"},
    {31.1880, 121.4365, "上海市", "上海市", "徐汇区"},
    {31.2204, 121.4248, "上海市", "上海市", "长宁区"},
    {31.3960, 121.2650, "上海市", "上海市", "嘉定区"},
    {39.9042, 116.4074, "北京市", "北京市", "东城区"},
    {39.9219, 116.4436, "北京市", "北京市", "朝阳区"},
    {39.9593, 116.2981, "北京市", "北京市", "海淀区"},
    {39.0842, 117.2010, "天津市", "天津市", "和平区"},
    {29.5630, 106.5516, "重庆市", "重庆市", "渝中区"},
    {23.1291, 113.2644, "广东省", "广州市", "越秀区"},
    {23.1246, 113.3612, "广东省", "广州市", "天河区"},
    {22.5431, 114.0579, "广东省", "深圳市", "福田区"},
    {22.5333, 113.9304, "广东省", "深圳市", "南山区"},
    {30.2741, 120.1551, "浙江省", "杭州市", "上城区"},
    {32.0603, 118.7969, "江苏省", "南京市", "玄武区"},
    {31.2989, 120.5853, "江苏省", "苏州市", "姑苏区"},
    {30.5728, 104.0668, "四川省", "成都市", "锦江区"},
    {30.5928, 114.3055, "湖北省", "武汉市", "江岸区"},
    {34.3416, 108.9398, "陕西省", "西安市", "新城区"},
    {40.8414, 111.7519, "内蒙古自治区", "呼和浩特市", "新城区"},
    {22.3193, 114.1694, "香港特别行政区", "香港", "油尖旺区"},
};

double distanceKm(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double kRad = 3.14159265358979323846 / 180, kEarthKm = 6371.0;
    const double dLat = (lat2 - lat1) * kRad, dLng = (lng2 - lng1) * kRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
                     std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * kEarthKm * std::asin(std::min(1.0, std::sqrt(a)));
}

bool degrees(const std::string& text, double limit, double* out)
{
    try {
        std::size_t used = 0;
        *out = std::stod(text, &used);
        return used == text.size() && std::isfinite(*out) && std::fabs(*out) <= limit;
    } catch (const std::exception&) {
        return false;
    }
}

void geocode(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    double lat = 0, lng = 0;
    if (!degrees(devserver::formValue(req, "lat"), 90, &lat) || !degrees(devserver::formValue(req, "lng"), 180, &lng))
        return devserver::replyError(res, "ERROR_00010", "lat and lng expected");
    const Centre* best = nullptr;
    double bestKm = 100;
    for (const Centre& c : kCentres) {
        const double km = distanceKm(lat, lng, c.lat, c.lng);
        if (km < bestKm) {
            bestKm = km;
            best = &c;
        }
    }
    json placemarks = json::array();
    if (best)
        placemarks.push_back(json{{"country", "中国"},
                                  {"administrativeArea", best->province},
                                  {"locality", best->city},
                                  {"subLocality", best->district}});
    devserver::replyJson(res, json{{"placemarks", placemarks}});
}

} // namespace

OL_DEVSERVER_FEATURE(geocoder) { server.endpoint("geocode", &geocode); }
