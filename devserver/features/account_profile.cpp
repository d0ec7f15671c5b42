// The own account (detail, profile items, switches, alias, picture uploads), other users (detail, search)
// and the picture wall. Every call checks the login token.
#include "account_store.h"

#include <fstream>
#include <filesystem>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kSwitchNs = "user_switch";
constexpr const char* kSettingNs = "user_setting";
constexpr const char* kPicWallNs = "picture_wall";
constexpr const char* kAliasNs = "account_alias";

bool isDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The user a query names: type "2" a mobile number (passport), type "1" a user id.
std::optional<json> findUser(Server& server, const std::string& type, const std::string& query)
{
    if (type == "2")
        return acct::findByPassport(server, query);
    if (type == "1")
        return acct::find(server, query);
    return std::nullopt;
}

json picWall(Server& server, const std::string& userId)
{
    const auto text = server.store().get(kPicWallNs, userId);
    json list = text && !text->empty() ? json::parse(*text, nullptr, false) : json::array();
    return list.is_array() ? list : json::array();
}

// Sign number 0-11 from month and day (0 Aquarius ... 11 Capricorn).
int constellation(int month, int day)
{
    const int md = month * 100 + day;
    const int limits[] = {120, 219, 321, 420, 521, 622, 723, 823, 923, 1024, 1123, 1222};
    for (int i = 0; i < 12; ++i)
        if (md < limits[i])
            return i == 0 ? 11 : i - 1;
    return 11;
}

} // namespace

OL_DEVSERVER_FEATURE(account_profile)
{
    server.endpoint("AccountDetail", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        if (auto me = acct::authorise(server, req, res))
            devserver::replyJson(res, {{"user", acct::publicView(*me)}});
    });

    server.endpoint("ModifyUserDetail", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        static const char* fields[] = {"realName", "gender",   "email", "birthYear", "birthMonth", "birthDay",
                                       "sign",     "areaCode", "job",   "company",   "school",     "maritalStatus",
                                       "webChatNo"};
        json answer = json::object();
        int changed = 0;
        for (const auto& [name, value] : devserver::formFields(req)) {
            if (name == "token")
                continue;
            bool known = false;
            for (const char* f : fields)
                known = known || name == f;
            if (!known)
                return devserver::replyError(res, "ERROR_00014", "参数无效");
            if (value.find('<') != std::string::npos || value.find('>') != std::string::npos)
                return devserver::replyError(res, "ERROR_00005", "illegal characters");
            if (name == "email" && value.find('@') == std::string::npos)
                return devserver::replyError(res, "ERROR_00029", "email invalid");
            if (name == "gender" || name == "maritalStatus")
                (*me)[name] = std::atoi(value.c_str());
            else
                (*me)[name] = value;
            ++changed;
        }
        if (changed == 0)
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const int year = std::atoi(me->value("birthYear", "0").c_str());
        const int month = std::atoi(me->value("birthMonth", "0").c_str());
        const int day = std::atoi(me->value("birthDay", "0").c_str());
        if (year > 0) {
            (*me)["age"] = std::max(0, 2026 - year);
            answer["age"] = (*me)["age"];
        }
        if (month > 0 && day > 0) {
            (*me)["constellation"] = constellation(month, day);
            answer["constellation"] = (*me)["constellation"];
        }
        acct::save(server, *me);
        devserver::replyJson(res, answer);
    });

    server.endpoint("UserSetting", [&server](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string type = devserver::formValue(req, "setType");
        const std::string value = devserver::formValue(req, "setValue");
        if (type.empty() || (value != "0" && value != "1"))
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        server.store().put(kSettingNs, (*me)["userId"].get<std::string>() + ":" + type, value);
        devserver::replyJson(res, json::object());
    });

    server.endpoint("GetUserSwitch", [&server](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string type = devserver::formValue(req, "type");
        if (type != "notNoticeInNight" && type != "addFriendVerify")
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const auto v = server.store().get(kSwitchNs, (*me)["userId"].get<std::string>() + ":" + type);
        devserver::replyJson(res, {{"value", v && *v == "1" ? 1 : 0}});
    });

    server.endpoint("SetUserSwitch", [&server](const httplib::Request& req, httplib::Response& res) {
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string type = devserver::formValue(req, "type");
        const std::string value = devserver::formValue(req, "value");
        if ((type != "notNoticeInNight" && type != "addFriendVerify") || (value != "0" && value != "1"))
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        server.store().put(kSwitchNs, (*me)["userId"].get<std::string>() + ":" + type, value);
        devserver::replyJson(res, json::object());
    });

    server.endpoint("ModifyUserAlias", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string alias = devserver::formValue(req, "alias");
        const std::string userId = (*me)["userId"].get<std::string>();
        if (alias.empty())
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const auto owner = server.store().get(kAliasNs, alias);
        if (owner && !owner->empty() && *owner != userId)
            return devserver::replyError(res, "ERROR_00298", "alias in use");
        server.store().put(kAliasNs, me->value("alias", ""), "");
        server.store().put(kAliasNs, alias, userId);
        (*me)["alias"] = alias;
        acct::save(server, *me);
        devserver::replyJson(res, json::object());
    });

    // Picture uploads (multipart "pic"): type 0 is the portrait, type 2 a picture-wall entry; other types only
    // store the picture. The answer names the stored picture's address.
    server.endpoint("UploadPicture", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        if (!req.has_file("pic") || req.get_file_value("pic").content.empty())
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        const std::string name = acct::randomToken() + ".png";
        std::filesystem::create_directories(server.dataDir() + "/pics");
        std::ofstream(server.dataDir() + "/pics/" + name, std::ios::binary) << req.get_file_value("pic").content;
        const std::string url = "http://" + server.hostPort() + "/pics/" + name;
        const std::string type = devserver::formValue(req, "type");
        const std::string userId = (*me)["userId"].get<std::string>();
        if (type == "0") {
            (*me)["picUrl"] = url;
            acct::save(server, *me);
        } else if (type == "2") {
            json wall = picWall(server, userId);
            const long long id = acct::nowMs() * 10 + static_cast<long long>(wall.size() % 10);
            wall.push_back({{"id", id}, {"url", url}, {"index", wall.size()}, {"createAt", acct::nowMs()}});
            server.store().put(kPicWallNs, userId, wall.dump());
        }
        devserver::replyJson(res, {{"pic", json::array({{{"url", url}}})}, {"url", url}});
    });
    server.http().Get(R"(/pics/([0-9a-z]+\.png))", [&server](const httplib::Request& req, httplib::Response& res) {
        std::ifstream in(server.dataDir() + "/pics/" + req.matches[1].str(), std::ios::binary);
        if (!in) {
            res.status = 404;
            return;
        }
        res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), "image/png");
    });

    server.endpoint("GetUserDetail", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        if (!acct::authorise(server, req, res))
            return;
        const std::string query = devserver::formValue(req, "queryParam");
        if (!isDigits(query))
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        auto user = findUser(server, devserver::formValue(req, "type"), query);
        if (!user)
            return devserver::replyError(res, "ERROR_00001", "帐户不存在");
        json view = acct::publicView(*user);
        view["accomplishmentDegree"] = 60;
        devserver::replyJson(res, {{"user", view}});
    });

    server.endpoint("SearchUser", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        if (!acct::authorise(server, req, res))
            return;
        const std::string query = devserver::formValue(req, "queryParam");
        if (!isDigits(query))
            return devserver::replyError(res, "ERROR_00015", "invalid number");
        auto user = findUser(server, devserver::formValue(req, "type"), query);
        if (!user)
            return devserver::replyError(res, "ERROR_00001", "帐户不存在");
        devserver::replyJson(res, {{"user", acct::publicView(*user)}, {"from", 0}, {"relation", 0}});
    });

    server.endpoint("PicWallList", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        std::string userId = devserver::formValue(req, "userId");
        if (userId.empty())
            userId = (*me)["userId"].get<std::string>();
        devserver::replyJson(res, {{"picList", picWall(server, userId)}});
    });

    server.endpoint("PicWallDelete", [&server](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard guard(acct::lock());
        auto me = acct::authorise(server, req, res);
        if (!me)
            return;
        const std::string picId = devserver::formValue(req, "picId");
        const std::string userId = (*me)["userId"].get<std::string>();
        json wall = picWall(server, userId);
        json kept = json::array();
        for (const json& p : wall)
            if (std::to_string(p.value("id", 0LL)) != picId)
                kept.push_back(p);
        if (kept.size() == wall.size())
            return devserver::replyError(res, "ERROR_00014", "参数无效");
        server.store().put(kPicWallNs, userId, kept.dump());
        devserver::replyJson(res, json::object());
    });
}
