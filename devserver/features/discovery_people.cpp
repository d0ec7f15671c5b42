/*
 * Turns stored account records and relation edges into the ordered lists, id sets and reply
 * objects the discovery features send, checks page requests, and translates between place names
 * and area codes. Accounts and edges are read afresh from the server's store on each call, and
 * text there that does not parse counts as absent. The area table is instead loaded once and
 * shared by the place lookups, while containment is decided from the digits of the codes alone.
 */
#include "discovery_people.h"

#include "../Form.h"
#include "account_store.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <regex>

namespace devserver::discovery {

// Reads leading digits as std::stoll does, so "12ab" gives 12; empty, non-numeric or overflowing
// text gives 0, which callers therefore cannot tell from a real 0.
long long asNumber(const std::string& id)
{
    try {
        return id.empty() ? 0 : std::stoll(id);
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<json> allAccounts(Server& server)
{
    std::vector<json> out;
    for (const auto& [key, value] : server.store().since("account", 0)) {
        json record = json::parse(value, nullptr, false);
        // A record counts only when its own userId equals the key it is stored under; unparsable
        // values fail the object test first.
        if (record.is_object() && record.value("userId", "") == key)
            out.push_back(std::move(record));
    }
    // Ids are text, so they are compared as numbers: 9 comes before 10, which a text sort would
    // reverse.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
        return asNumber(a.value("userId", "")) < asNumber(b.value("userId", ""));
    });
    return out;
}

namespace {

json edgesOf(Server& server, const std::string& user)
{
    json e = json::parse(server.store().get("relatives", user).value_or("{}"), nullptr, false);
    // Anything but an object becomes an empty one, since items() on an array would hand its
    // indexes to the callers as user ids.
    return e.is_object() ? e : json::object();
}

} // namespace

std::set<std::string> relatedIds(Server& server, const std::string& user)
{
    std::set<std::string> out;
    // The edges need a named local: items() only refers to the object, and a temporary would be
    // gone before the loop ran.
    const json edges = edgesOf(server, user);
    for (const auto& [id, edge] : edges.items())
        out.insert(id);
    return out;
}

std::set<std::string> confirmedIds(Server& server, const std::string& user)
{
    std::set<std::string> out;
    const json edges = edgesOf(server, user);
    // An edge without an rtype reads as 0 and so counts as unconfirmed.
    for (const auto& [id, edge] : edges.items())
        if (edge.is_object() && edge.value("rtype", 0) == 1)
            out.insert(id);
    return out;
}

namespace {

// A profile number kept as a number or as its text.
long long integer(const json& account, const char* key, long long fallback)
{
    const auto it = account.find(key);
    if (it == account.end())
        return fallback;
    if (it->is_number_integer())
        return it->get<long long>();
    if (it->is_string()) {
        // Empty text means not set and yields the fallback, but text that is no number yields 0.
        const std::string text = it->get<std::string>();
        return text.empty() ? fallback : asNumber(text);
    }
    return fallback;
}

// The age from the birth year, as text; empty without one.
std::string ageText(const json& account)
{
    const long long year = integer(account, "birthYear", 0);
    if (year <= 0)
        return std::string();
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // Only the years are subtracted, in UTC, so the birthday plays no part: 1990 gives 34
    // throughout 2024. A birth year in the future is held at 0.
    return std::to_string(std::max(0LL, 1900LL + tm.tm_year - year));
}

} // namespace

json userObject(const json& account, bool withMobile)
{
    // Looks up and checks the type by hand because value() throws when a field holds another type;
    // here such a field becomes empty text.
    const auto text = [&account](const char* key) {
        const auto it = account.find(key);
        return it != account.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    json o{{"userId", asNumber(text("userId"))},
           {"realName", text("realName")},
           {"pinyin", text("pinyin")},
           {"gender", integer(account, "gender", -1)},
           {"picUrl", text("picUrl")},
           {"sign", text("sign")},
           {"age", ageText(account)}};
    if (withMobile)
        o["mobileNo"] = text("mobileNo");
    return o;
}

// The outputs mean something only when this returns true: a bad count is noticed after the first
// number has been written. Text that is no number or overflows is refused like a value out of
// range.
bool page(const httplib::Request& req, long long defaultCount, long long limit, long long* first, long long* count)
{
    const std::string f = formValue(req, "firstNumber"), c = formValue(req, "countNumber");
    try {
        *first = f.empty() ? 0 : std::stoll(f);
        *count = c.empty() ? defaultCount : std::stoll(c);
    } catch (const std::exception&) {
        return false;
    }
    return *first >= 0 && *count > 0 && *count <= limit;
}

std::optional<PagedCaller> pagedCaller(Server& server, const httplib::Request& req, httplib::Response& res,
                                       long long defaultCount, long long limit)
{
    auto me = account::authorise(server, req, res);
    if (!me)
        return std::nullopt;
    PagedCaller c;
    c.userId = me->value("userId", "");
    // The token is settled first, so a caller with a refused token never gets the page error.
    if (!page(req, defaultCount, limit, &c.first, &c.count)) {
        replyError(res, "ERROR_00010", "invalid page");
        return std::nullopt;
    }
    return c;
}

namespace {

struct Province {
    std::string code, name;
    std::vector<std::pair<std::string, std::string>> cities; // code, name
};

std::string resourceDir()
{
    const char* env = std::getenv("OL_DEVSERVER_RESOURCES");
    return env && *env ? env : OL_DEVSERVER_RESOURCE_DIR;
}

// The table as the generator writes it: one element per line.
const std::vector<Province>& areaTable()
{
    // Built on first use and kept for the life of the process, so a later change of the file or
    // the environment has no effect. An unreadable file leaves the table empty, and lookups then
    // find nothing.
    static const std::vector<Province> table = [] {
        std::vector<Province> out;
        std::ifstream in(resourceDir() + "/area.xml");
        // Name must come directly before id. The raw string needs its own delimiter because the
        // pattern itself contains a parenthesis followed by a quote.
        const std::regex element(R"re(<(Province|City) Name="([^"]*)" id="([0-9]+)")re");
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, element))
                continue;
            // A city belongs to the province read last, so the order of lines matters; cities
            // ahead of the first province are dropped.
            if (m[1] == "Province")
                out.push_back({m[3], m[2], {}});
            else if (!out.empty())
                out.back().cities.emplace_back(m[3], m[2]);
        }
        return out;
    }();
    return table;
}

} // namespace

std::string placeOf(const std::string& province, const std::string& city)
{
    for (const Province& p : areaTable()) {
        // "广东省" and "广东" name the same province; "上海市" the municipality 上海.
        if (province.empty() || province.compare(0, p.name.size(), p.name) != 0)
            continue;
        // The city must equal the table's name exactly, unlike the province, which only has to
        // begin with it.
        for (const auto& [code, name] : p.cities)
            if (!city.empty() && name == city)
                return code;
        return p.code;
    }
    return std::string();
}

std::pair<std::string, std::string> placeNames(const std::string& code)
{
    for (const Province& p : areaTable()) {
        if (p.code == code)
            return {p.name, std::string()};
        for (const auto& [cityCode, name] : p.cities)
            if (cityCode == code)
                return {p.name, name};
    }
    return {std::string(), std::string()};
}

bool within(const std::string& code, const std::string& place)
{
    if (code.size() != 6 || place.size() != 6)
        return false;
    if (code == place)
        return true;
    // A place ending in 0000 is a province and matches on the first two digits: 440300 lies within
    // 440000, but 440000 does not lie within 440300.
    return place.compare(2, 4, "0000") == 0 && code.compare(0, 2, place, 0, 2) == 0;
}

} // namespace devserver::discovery
