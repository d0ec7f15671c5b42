// The own account (detail, profile items, switches, alias, picture uploads), other users (detail, search: "relation"
// 1 when the two share a confirmed relative, "from" 1 when only that shared family found the person)
// and the picture wall. "UploadPicture" also takes the chat form (a picture sent in a chat). Every call checks the login token. Profile values are checked: gender -1, 0 or 1,
// marital status 0-3, birth year, month and day in range and, given together, a real date.
#include "account_store.h"

#include "Picture.h"
#include "chat.h"
#include "discovery_people.h"
#include "public_feeds.h"

#include <filesystem>
#include <fstream>
#include <set>

namespace {

using devserver::json;
using devserver::Server;
using httplib::Request;
using httplib::Response;
namespace acct = devserver::account;
using devserver::formValue;
using devserver::replyError;
using devserver::replyJson;

// These four constants name separate areas of the key-value store. Settings and switches use
// "userId:type" as the key, while the picture wall and the prepared search failure use the bare
// user id, so each user has one wall, kept whole as a JSON array.
constexpr const char* kSwitchNs = "user_switch";
constexpr const char* kSettingNs = "user_setting";
constexpr const char* kPicWallNs = "picture_wall";
constexpr const char* kSearchFailNs = "search_fail";

bool isDigits(const std::string& s)
{
    // Without this check an empty string would pass the loop and count as a number, and integerOf
    // would then hand it to std::stoi, which throws.
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The integer a field holds when it is one (an optional minus sign and up to nine digits).
std::optional<int> integerOf(const std::string& s)
{
    // Only a leading minus is taken off, so "-1" gives -1 while "+1", " 1" and a lone "-" give
    // nothing.
    const bool negative = !s.empty() && s[0] == '-';
    const std::string digits = negative ? s.substr(1) : s;
    // Nine digits at most reach 999999999, which fits an int, so std::stoi below cannot throw for
    // range.
    if (!isDigits(digits) || digits.size() > 9)
        return std::nullopt;
    return negative ? -std::stoi(digits) : std::stoi(digits);
}

// The user a query names: type "2" a mobile number (passport), type "1" a user id.
std::optional<json> findUser(Server& server, const std::string& type, const std::string& query)
{
    if (type == "2")
        return acct::findByPassport(server, query);
    if (type == "1")
        return acct::find(server, query);
    // An unknown type looks the same as a user who does not exist, so callers answer both with the
    // same "no account" error.
    return std::nullopt;
}

json picWall(Server& server, const std::string& userId)
{
    const auto text = server.store().get(kPicWallNs, userId);
    // Parsing with exceptions off turns broken text into a discarded value instead of throwing.
    // The array check below then replaces it with an empty list, so callers can append to the
    // result, loop over it or take its size without checking it first.
    json list = text && !text->empty() ? json::parse(*text, nullptr, false) : json::array();
    return list.is_array() ? list : json::array();
}

// Sign number 0-11 from month and day (0 Aquarius ... 11 Capricorn).
int constellation(int month, int day)
{
    // Month and day become one comparable number, so 5 March is 305. The first limit above it is
    // 321 at index 2, which gives sign 1. Each limit is the first day of the next sign.
    const int md = month * 100 + day;
    const int limits[] = {120, 219, 321, 420, 521, 622, 723, 823, 923, 1024, 1123, 1222};
    for (int i = 0; i < 12; ++i)
        if (md < limits[i])
            return i == 0 ? 11 : i - 1;
    // Reached from 22 December (1222) on. It is the same sign as the days before 20 January, which
    // leave the loop at index 0.
    return 11;
}

// The month must be 1 to 12, since it indexes the table directly. For February, 2000 gives 29
// days, while 1900 and 2023 give 28.
int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year <= 0 || (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)); // no year: Feb 29 allowed
    return month == 2 && leap ? 29 : days[month - 1];
}

// The only names ModifyUserDetail may write into the account record. This keeps a request from
// overwriting other members of it, such as userId or picUrl. A new profile field has to be added
// here, and in profileValueError if its value has a limited range.
constexpr const char* kProfileFields[] = {"realName", "gender", "email",    "birthYear", "birthMonth",
                                          "birthDay", "sign",   "areaCode", "job",       "company",
                                          "school",   "maritalStatus", "webChatNo"};

// The error of one profile value, or nothing when it may be stored.
std::optional<std::pair<const char*, const char*>> profileValueError(const std::string& name, const std::string& value)
{
    // Parsed for every field but used only by the numeric ones. Text that is no integer leaves it
    // empty, so an empty gender or birth year is refused, while an empty company may be stored.
    const auto number = integerOf(value);
    // Angle brackets are refused in every field before any check that depends on the name.
    if (value.find('<') != std::string::npos || value.find('>') != std::string::npos)
        return std::pair{"ERROR_00005", "illegal characters"};
    if (name == "email" && value.find('@') == std::string::npos)
        return std::pair{"ERROR_00029", "email invalid"};
    const bool bad = (name == "gender" && !(number && *number >= -1 && *number <= 1)) ||
                     (name == "maritalStatus" && !(number && *number >= 0 && *number <= 3)) ||
                     (name == "birthYear" && !(number && *number >= 1900 && *number <= 2100)) ||
                     (name == "birthMonth" && !(number && *number >= 1 && *number <= 12)) ||
                     (name == "birthDay" && !(number && *number >= 1 && *number <= 31));
    if (bad)
        return std::pair{"ERROR_00014", "参数无效"};
    return std::nullopt;
}

// Month and day sent in one request must form a real date (with the year when it is sent too).
bool birthDateReal(const devserver::FormFields& fields)
{
    // Zero stands for "not sent". With month or day at zero there is nothing to compare, and with
    // the year at zero 29 February passes. For example, 2023-2-29 fails because 29 is more than
    // 28, while 2-29 without a year passes.
    int year = 0, month = 0, day = 0;
    for (const auto& [name, value] : fields) {
        if (name == "birthYear")
            year = integerOf(value).value_or(0);
        else if (name == "birthMonth")
            month = integerOf(value).value_or(0);
        else if (name == "birthDay")
            day = integerOf(value).value_or(0);
    }
    // The zero tests must come first, because daysInMonth would index before its table for month
    // 0. Months above 12 are already refused by profileValueError, which modifyUserDetail runs on
    // every field before it calls this.
    return month == 0 || day == 0 || day <= daysInMonth(year, month);
}

void accountDetail(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    if (auto me = acct::authorise(server, req, res))
        replyJson(res, {{"user", acct::publicView(*me)}});
}

// Age and constellation follow the stored birth date; the answer carries the ones known.
json applyBirthDate(json& me)
{
    json answer = json::object();
    // Birth values are stored as strings, so they are converted here; a member that is absent or
    // not a number counts as 0 and leaves its derived value untouched.
    const int year = std::atoi(me.value("birthYear", "0").c_str());
    const int month = std::atoi(me.value("birthMonth", "0").c_str());
    const int day = std::atoi(me.value("birthDay", "0").c_str());
    if (year > 0) {
        // The age is counted from the fixed year 2026, so 1990 gives 36. Birth years up to 2100
        // are accepted, and the lower bound turns those after 2026 into 0 instead of a negative
        // age.
        me["age"] = std::max(0, 2026 - year);
        answer["age"] = me["age"];
    }
    if (month > 0 && day > 0) {
        me["constellation"] = constellation(month, day);
        answer["constellation"] = me["constellation"];
    }
    return answer;
}

// All edits go to the copy of the account held in "me", and the store is written once at the end.
// Any refused field therefore leaves the stored profile as it was, even when earlier fields of the
// same request were fine.
void modifyUserDetail(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const auto fields = devserver::formFields(req);
    int changed = 0;
    for (const auto& [name, value] : fields) {
        // The login token arrives among the same form fields, so it has to be skipped before the
        // name check, which would refuse it.
        if (name == "token")
            continue;
        if (std::find(std::begin(kProfileFields), std::end(kProfileFields), name) == std::end(kProfileFields))
            return replyError(res, "ERROR_00014", "参数无效");
        if (const auto error = profileValueError(name, value))
            return replyError(res, error->first, error->second);
        // These two are kept as numbers and the rest as text, which applyBirthDate relies on for
        // the birth values. Taking the integer without a test works because profileValueError has
        // already refused anything that is not one.
        if (name == "gender" || name == "maritalStatus")
            (*me)[name] = *integerOf(value);
        else
            (*me)[name] = value;
        ++changed;
    }
    // The date is checked after the loop because its parts can come in any order. A request that
    // carries only a token changes nothing and is refused as well.
    if (changed == 0 || !birthDateReal(fields))
        return replyError(res, "ERROR_00014", "参数无效");
    const json answer = applyBirthDate(*me);
    acct::save(server, *me);
    replyJson(res, answer);
}

void userSetting(Server& server, const Request& req, Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string type = formValue(req, "setType");
    const std::string value = formValue(req, "setValue");
    // Any non-empty setting name is accepted, unlike the switches, which are limited to a fixed
    // pair of names.
    if (type.empty() || (value != "0" && value != "1"))
        return replyError(res, "ERROR_00014", "参数无效");
    server.store().put(kSettingNs, (*me)["userId"].get<std::string>() + ":" + type, value);
    replyJson(res, json::object());
}

// Shared by the reading and the writing handler, so a switch that can be stored can also be read
// back.
bool isSwitch(const std::string& type) { return type == "notNoticeInNight" || type == "addFriendVerify"; }

void getUserSwitch(Server& server, const Request& req, Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string type = formValue(req, "type");
    if (!isSwitch(type))
        return replyError(res, "ERROR_00014", "参数无效");
    const auto v = server.store().get(kSwitchNs, (*me)["userId"].get<std::string>() + ":" + type);
    // A switch that was never set reads as 0. The value is stored as text but answered as a
    // number.
    replyJson(res, {{"value", v && *v == "1" ? 1 : 0}});
}

void setUserSwitch(Server& server, const Request& req, Response& res)
{
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string type = formValue(req, "type");
    const std::string value = formValue(req, "value");
    if (!isSwitch(type) || (value != "0" && value != "1"))
        return replyError(res, "ERROR_00014", "参数无效");
    server.store().put(kSwitchNs, (*me)["userId"].get<std::string>() + ":" + type, value);
    replyJson(res, json::object());
}

void modifyUserAlias(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string alias = formValue(req, "alias");
    const std::string userId = (*me)["userId"].get<std::string>();
    if (alias.empty())
        return replyError(res, "ERROR_00014", "参数无效");
    bool taken = false;
    // Claiming the alias and saving the account run in one transaction, so they belong together in
    // the store. The outcome is carried out through "taken", and the reply is sent only after the
    // transaction has ended.
    server.store().transaction([&] {
        taken = !acct::takeAlias(server, *me, alias);
        if (!taken)
            acct::save(server, *me);
    });
    if (taken)
        return replyError(res, "ERROR_00298", "alias in use");
    replyJson(res, json::object());
}

// Picture uploads (multipart "pic", a PNG or JPEG that decodes as the type its part claims): type 0 is the
// portrait, type 2 a picture-wall entry; other types only store the picture. The answer names the stored
// picture's address.
// Stores an uploaded picture under a new name; answers its address.
std::string keepPicture(Server& server, const std::string& content, devserver::PictureType type)
{
    // The route for /pics/ accepts only lower-case letters and digits followed by .png or .jpg. A
    // change to the token's alphabet or to the extensions must be matched there, or the returned
    // address will not be served.
    const std::string name = acct::randomToken() + "." + devserver::extensionOf(type);
    std::error_code ec;
    // The error_code form is used so that a failure to create the directory does not throw; a
    // directory that already exists is no error.
    std::filesystem::create_directories(server.dataDir() + "/pics", ec);
    std::ofstream(server.dataDir() + "/pics/" + name, std::ios::binary) << content;
    return "http://" + server.hostPort() + "/pics/" + name;
}

// A chat picture (file part "image", "type" 3 for a person or 6 for a group): its part names no picture type,
// so the bytes must decode as PNG or JPEG; a group's is its members' only, and a blocked pair's is refused. It becomes a chat record of type 2 with height-first "ratio".
void uploadChatPicture(Server& server, const Request& req, Response& res)
{
    const auto image = req.get_file_value("image");
    std::optional<json> me;
    {
        // The lock covers only the login check. "me" is declared outside the block so that the
        // account outlives it, and decoding and writing the file do not hold up other account
        // calls.
        std::lock_guard guard(acct::lock());
        me = acct::authorise(server, req, res);
    }
    if (!me)
        return;
    if (image.content.empty())
        return replyError(res, "ERROR_00014", "参数无效");
    const bool group = formValue(req, "type") == "6";
    // Asked before anything is stored, so a refused post leaves neither a file nor a chat record.
    // refusePost gets the response to answer itself, which is why nothing is added here.
    if (devserver::chat::refusePost(server, me->value("userId", ""), group ? formValue(req, "groupId") : "",
                                    formValue(req, "friendId"), res))
        return;
    const auto type = devserver::pictureTypeOf(image.content);
    if (!type)
        return devserver::replyRefused(res, 415, "ERROR_00014", "not a picture");
    const std::string url = keepPicture(server, image.content, *type);
    const std::string tid = acct::randomToken();
    // Text without a leading number, or one too large for long long, becomes 0 instead of an
    // exception leaving the handler.
    auto number = [](const std::string& text) {
        try {
            return std::stoll(text);
        } catch (const std::exception&) {
            return 0LL;
        }
    };
    json record{{"id", tid}, {"tid", tid}, {"fromUser", number((*me)["userId"].get<std::string>())}, {"content", url}, {"pic", url},
                {"ratio", formValue(req, "ratio")}, {"createAt", acct::nowMs()}, {"type", 2}};
    // A record carries either toGroup, kept as text, or toUser, turned into a number like
    // fromUser.
    if (group)
        record["toGroup"] = formValue(req, "groupId");
    else
        record["toUser"] = number(formValue(req, "friendId"));
    devserver::chat::keepRecord(server, record);
    replyJson(res, {{"serverid", tid}, {"picurl", url}});
}

// One endpoint serves several upload forms, and the order of the tests decides which one wins:
// anonymous post, shared picture, chat picture, then the "pic" form handled here. The first three
// run their own handler and return.
void uploadPicture(Server& server, const Request& req, Response& res)
{
    if (devserver::anony::isAnonyPost(req) && req.has_file("image"))
        return devserver::anony::uploadPicture(server, req, res);
    if (devserver::feed::isSharePictureUpload(req))
        return devserver::feed::uploadSharePicture(server, req, res);
    if (req.has_file("image") && (formValue(req, "type") == "3" || formValue(req, "type") == "6"))
        return uploadChatPicture(server, req, res);
    const auto pic = req.has_file("pic") ? req.get_file_value("pic") : httplib::MultipartFormData{};
    const auto type = devserver::claimedPictureType(pic.content_type);
    {
        // This first check only turns away callers without a valid login before the picture is
        // examined or written. Its account is not kept; the one to be changed is read again below.
        std::lock_guard guard(acct::lock());
        if (!acct::authorise(server, req, res))
            return;
    }
    if (pic.content.empty())
        return replyError(res, "ERROR_00014", "参数无效");
    if (!type || !devserver::decodesAs(pic.content, *type))
        return devserver::replyRefused(res, 415, "ERROR_00014", "not a picture of the type it claims");
    const std::string url = keepPicture(server, pic.content, *type);
    std::lock_guard guard(acct::lock());
    // The lock was released while the file was written, so the account is fetched again. Saving a
    // copy from before that gap could undo a change made by another request in the meantime.
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string use = formValue(req, "type");
    const std::string userId = (*me)["userId"].get<std::string>();
    if (use == "0") {
        (*me)["picUrl"] = url;
        acct::save(server, *me);
    } else if (use == "2") {
        json wall = picWall(server, userId);
        // The last digit comes from the wall's size, so two pictures added in the same millisecond
        // get different ids. With 3 entries at time 1700000000000 the id is 17000000000003.
        // "index" is the size before the entry is added, so the first picture gets 0.
        const long long id = acct::nowMs() * 10 + static_cast<long long>(wall.size() % 10);
        wall.push_back({{"id", id}, {"url", url}, {"index", wall.size()}, {"createAt", acct::nowMs()}});
        server.store().put(kPicWallNs, userId, wall.dump());
    }
    replyJson(res, {{"pic", json::array({{{"url", url}}})}, {"url", url}});
}

void servePicture(Server& server, const Request& req, Response& res)
{
    // The first group of the route's pattern holds the whole file name. The pattern allows no
    // slash and only the one dot before the extension, which keeps the path inside the pics
    // directory; loosening it would change that.
    const std::string name = req.matches[1].str();
    std::ifstream in(server.dataDir() + "/pics/" + name, std::ios::binary);
    if (!in) {
        res.status = 404;
        return;
    }
    const auto type = name.ends_with(".jpg") ? devserver::PictureType::Jpeg : devserver::PictureType::Png;
    res.set_content(std::string(std::istreambuf_iterator<char>(in), {}), devserver::mimeTypeOf(type));
}

void getUserDetail(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    if (!acct::authorise(server, req, res))
        return;
    const std::string query = formValue(req, "queryParam");
    if (!isDigits(query))
        return replyError(res, "ERROR_00014", "参数无效");
    auto user = findUser(server, formValue(req, "type"), query);
    if (!user)
        return replyError(res, "ERROR_00001", "帐户不存在");
    json view = acct::publicView(*user);
    view["accomplishmentDegree"] = 60;
    replyJson(res, {{"user", view}});
}

// The people who share at least one confirmed relative with USER (USER left out).
std::set<std::string> throughRelatives(Server& server, const std::string& user)
{
    // Two steps along confirmed relations, with the set dropping people reached twice. If 1 is
    // confirmed with 2, and 2 with 1 and 3, the result for 1 is 3 alone. A direct relative such as
    // 2 appears only when another relative leads there too.
    std::set<std::string> out;
    for (const std::string& relative : devserver::discovery::confirmedIds(server, user))
        for (const std::string& theirs : devserver::discovery::confirmedIds(server, relative))
            if (theirs != user)
                out.insert(theirs);
    return out;
}

void searchUser(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string query = formValue(req, "queryParam");
    if (!isDigits(query))
        return replyError(res, "ERROR_00015", "invalid number");
    const std::string myId = (*me)["userId"].get<std::string>();
    // Test mode: the caller's next search fails with the error a test set (/test/search/fail).
    if (server.testMode()) {
        // Text that is not JSON parses to a discarded value rather than throwing. That is not an
        // object, so the search carries on as usual.
        const json failure = json::parse(server.store().get(kSearchFailNs, myId).value_or(""), nullptr, false);
        if (failure.is_object()) {
            server.store().put(kSearchFailNs, myId, "");
            return replyError(res, failure.value("error_code", "ERROR_00500"), failure.value("message", "search failed"));
        }
    }
    const std::string type = formValue(req, "type");
    auto user = findUser(server, type, query);
    // A number that is no account's passport may still be the profile number of someone who shares a confirmed
    // relative with the caller: such a person is found through those relatives only ("from" 1).
    const std::set<std::string> family = throughRelatives(server, myId);
    bool throughFamily = false;
    // Tried only for a mobile number that found no account, so a passport match takes precedence.
    // If several relatives list the same number, the first id in the set's text order is taken.
    if (!user && type == "2")
        for (const std::string& id : family)
            if (auto person = acct::find(server, id); person && person->value("mobileNo", "") == query) {
                user = person;
                throughFamily = true;
                break;
            }
    if (!user)
        return replyError(res, "ERROR_00001", "帐户不存在");
    // Worked out for direct matches as well, so "relation" can be 1 while "from" is 0. Someone
    // found through the family comes from this set and so has both at 1.
    const bool shared = family.count(user->value("userId", "")) > 0;
    replyJson(res, {{"user", acct::publicView(*user)}, {"from", throughFamily ? 1 : 0}, {"relation", shared ? 1 : 0}});
}

// POST /test/search/fail {"user", "error_code", "message"}: that user's next "SearchUser" answers this error.
void testSearchFail(Server& server, const Request& req, Response& res)
{
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || body.value("user", "").empty() || body.value("error_code", "").empty()) {
        res.status = 400;
        return replyError(res, "ERROR_TEST", "a user and an error_code expected");
    }
    // Reading "user" and "error_code" with [] relies on the check above, since a const json must
    // already hold the key. The message is optional and is read with a fallback.
    server.store().put(kSearchFailNs, body["user"].get<std::string>(),
                       json{{"error_code", body["error_code"]}, {"message", body.value("message", "")}}.dump());
    replyJson(res, {{"result", 0}});
}

void picWallList(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    // Without a userId the caller sees their own wall. An id with no stored wall gives an empty
    // list, not an error.
    std::string userId = formValue(req, "userId");
    if (userId.empty())
        userId = (*me)["userId"].get<std::string>();
    replyJson(res, {{"picList", picWall(server, userId)}});
}

void picWallDelete(Server& server, const Request& req, Response& res)
{
    std::lock_guard guard(acct::lock());
    auto me = acct::authorise(server, req, res);
    if (!me)
        return;
    const std::string picId = formValue(req, "picId");
    const std::string userId = (*me)["userId"].get<std::string>();
    json wall = picWall(server, userId);
    json kept = json::array();
    // Ids are compared as text, so picId needs no parsing and a malformed one simply matches
    // nothing. Only the wall entry is dropped; the picture file is not touched.
    for (const json& p : wall)
        if (std::to_string(p.value("id", 0LL)) != picId)
            kept.push_back(p);
    // An unchanged size means no entry had that id, so the request is refused and the store is not
    // written.
    if (kept.size() == wall.size())
        return replyError(res, "ERROR_00014", "参数无效");
    server.store().put(kPicWallNs, userId, kept.dump());
    replyJson(res, json::object());
}

} // namespace

// Connects the handlers above to the server. Plain endpoints go in the table, keyed by the name
// clients call. UploadPicture is registered apart because it needs its own body limit, and the
// picture route because it is an ordinary GET matched by pattern.
OL_DEVSERVER_FEATURE(account_profile)
{
    const std::pair<const char*, devserver::EndpointFn> endpoints[] = {
        {"AccountDetail", accountDetail}, {"ModifyUserDetail", modifyUserDetail}, {"UserSetting", userSetting},
        {"GetUserSwitch", getUserSwitch}, {"SetUserSwitch", setUserSwitch},       {"ModifyUserAlias", modifyUserAlias},
        {"GetUserDetail", getUserDetail}, {"SearchUser", searchUser},             {"PicWallList", picWallList},
        {"PicWallDelete", picWallDelete},
    };
    for (const auto& [key, fn] : endpoints)
        server.endpoint(key, fn);
    server.endpoint("UploadPicture", uploadPicture, devserver::kPictureBodyLimit);
    server.http().Get(R"(/pics/([0-9a-z]+\.(png|jpg)))", server.handler(servePicture));
    server.testPost("/test/search/fail", server.handler(testSearchFail));
}
