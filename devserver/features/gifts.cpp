// Gifts: the catalogue is our own (fixtures/gifts.json and fixtures/rewards/catalogue.json, twenty gifts in four
// categories, each drawn as shapes and served at /giftpics/<id>.png, and as SVG at /giftpics/<id>.svg);
// a user gift is one record per receiver (namespace "user_gifts", key its id, {id, giftId, from, to, title,
// content, status (0 new, 1 received), category 1, createAt, validStart, validEnd}).
//
//   gift_gifts       countNumber -> {list}: the catalogue
//   gift_checknew    -> {hasNew}: how many of the caller's gifts are not received yet
//   gift_list        countNumber, status (-1 all, 0, 1), [lastId] -> {list}: the caller's received gifts, newest
//                    first, older than lastId when given
//   gift_receive     id -> {}: the caller's gift becomes received
// At the server root (the gift API base address is this server):
//   /1.0/gift/send.json      uid (ids joined by ","), giftId, title, content -> {ids}: one gift per receiver
//   /1.0/gift/sendlist.json  countNumber, status, [lastId] -> {list}: the gifts the caller gave
//   /1.0/gift/delete.json    id -> {}: removes one of the caller's received gifts
//   /1.0/gift/rcmgifts.json  countNumber -> {list}: the recommended catalogue gifts
//   /1.0/gift/optgifts.json  countNumber -> {list}: the carousel's catalogue gifts
#include "account_store.h"
#include "chat.h"
#include "drawing.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace {

using devserver::json;
using devserver::Server;
namespace acct = devserver::account;

constexpr const char* kUserGiftsNs = "user_gifts";
// The LL suffix matters: 30 days are 2,592,000,000 ms, more than a 32-bit int can hold.
constexpr long long kValidMs = 30LL * 24 * 3600 * 1000;
constexpr std::size_t kMaxReceivers = 50;

// Guards the stored user gifts and their id counter. The mutex isn't recursive, so helpers such as
// keepGift() and allUserGifts() rely on their caller's lock and must not take it again.
std::mutex& giftsLock()
{
    static std::mutex m;
    return m;
}

// Read from the two files on the first call and then kept for the life of the process, so changes
// to the files show only after a restart. Since the array is never altered afterwards, the
// pointers catalogueGift() hands out stay valid.
const json& catalogue()
{
    static const json gifts = [] {
        json all = devserver::fixtures::read("gifts.json").value("gifts", json::array());
        // Appended after the first file's gifts, so if an id occurs in both, catalogueGift() finds
        // the one from gifts.json.
        for (const json& g : devserver::fixtures::read("rewards/catalogue.json").value("gifts", json::array()))
            all.push_back(g);
        return all;
    }();
    return gifts;
}

constexpr int kPictureSide = 96;

// A gift's drawing: its "shapes" ([kind, x, y, a, b, "#rrggbb"(, x3, y3)], kinds rect, ellipse, upper, triangle).
std::vector<devserver::drawing::Shape> shapesOf(const json& g)
{
    using devserver::drawing::Shape;
    std::vector<Shape> out;
    for (const json& v : g.value("shapes", json::array())) {
        // A shape needs at least its kind, four numbers and a colour; anything else is skipped and
        // the rest of the gift is still drawn.
        if (!v.is_array() || v.size() < 6 || !v[0].is_string() || !v[5].is_string())
            continue;
        const std::string kind = v[0].get<std::string>();
        // An unknown kind falls through to a rectangle.
        const Shape::Kind k = kind == "ellipse" ? Shape::Ellipse
                              : kind == "upper" ? Shape::UpperEllipse
                              : kind == "triangle" ? Shape::Triangle
                                                   : Shape::Rect;
        // A position that is absent or not a number reads as 0, which lets shapes other than
        // triangles omit the x3 and y3 at positions 6 and 7.
        const auto num = [&](std::size_t i) { return i < v.size() && v[i].is_number() ? v[i].get<double>() : 0.0; };
        const std::string colour = v[5].get<std::string>();
        // Skips the leading "#", so "#4A7FC1" becomes 0x4A7FC1. An empty string has nothing to
        // skip and gives 0, which is black.
        const unsigned rgb = unsigned(std::strtoul(colour.c_str() + (colour.empty() ? 0 : 1), nullptr, 16));
        out.push_back(Shape{k, num(1), num(2), num(3), num(4), rgb, num(6), num(7)});
    }
    return out;
}

// The client's form of a catalogue gift, also nested in userGiftView(). Status, video and creation
// time are the same for each gift; the picture address leads back to giftPicture(), for example
// "/giftpics/12.png" for id 12.
json giftView(Server& s, const json& g)
{
    return json{{"id", g.value("id", 0)},
                {"title", g.value("title", "")},
                {"type", g.value("type", 1)},
                {"category", g.value("category", 1)},
                {"categoryDescription", g.value("categoryDescription", "")},
                {"content", g.value("content", "")},
                {"picUrl", "http://" + s.hostPort() + "/giftpics/" + std::to_string(g.value("id", 0)) + ".png"},
                {"videoUrl", ""},
                {"status", 1},
                {"createAt", 1700000000000LL}};
}

// The pointer refers into the static catalogue, so callers may keep it without a lock; null means
// that no gift has this id.
const json* catalogueGift(long long id)
{
    for (const json& g : catalogue())
        if (g.value("id", 0LL) == id)
            return &g;
    return nullptr;
}

// Zero or less falls back to 20 and larger requests are capped: 750 becomes 500.
long long countOf(const httplib::Request& req)
{
    const long long n = devserver::numberOf(devserver::formValue(req, "countNumber"));
    return n <= 0 ? 20 : std::min(n, 500LL);
}

// FLAG names a boolean member that a gift must have set to true to be listed; null lists the
// catalogue without a filter. The count applies to the gifts that pass, in catalogue order.
void replyGifts(Server& s, const httplib::Request& req, httplib::Response& res, const char* flag)
{
    if (!acct::authorise(s, req, res))
        return;
    const long long count = countOf(req);
    json list = json::array();
    for (const json& g : catalogue())
        if ((!flag || g.value(flag, false)) && static_cast<long long>(list.size()) < count)
            list.push_back(giftView(s, g));
    devserver::replyJson(res, json{{"list", list}});
}

// Reads and parses the whole namespace, whoever the gifts belong to, so its cost grows with all
// gifts ever sent. Removed ones are dropped here, which hides them from the giver's list as well
// as the receiver's. The caller holds the gifts lock.
std::vector<json> allUserGifts(Server& s)
{
    std::vector<json> out;
    for (const auto& [key, value] : s.store().since(kUserGiftsNs, 0)) {
        json g = json::parse(value, nullptr, false);
        if (g.is_object() && !g.value("deleted", false))
            out.push_back(std::move(g));
    }
    // Ids come from one rising counter, so descending ids mean the most recently kept first. This
    // is not necessarily the order of createAt, which give() takes from its caller. The paging in
    // listUserGifts() depends on this order.
    std::sort(out.begin(), out.end(), [](const json& a, const json& b) { return a.value("id", 0LL) > b.value("id", 0LL); });
    return out;
}

json userGiftView(Server& s, const json& g)
{
    const json* gift = catalogueGift(g.value("giftId", 0LL));
    json v{{"id", g.value("id", 0LL)},
           {"category", g.value("category", 1)},
           {"fromUser", devserver::numberOf(g.value("from", ""))},
           {"userId", devserver::numberOf(g.value("to", ""))},
           {"title", g.value("title", "")},
           {"content", g.value("content", "")},
           {"validStart", g.value("validStart", 0LL)},
           {"validEnd", g.value("validEnd", 0LL)},
           {"status", g.value("status", 0)},
           {"createAt", g.value("createAt", 0LL)}};
    // A gift that has since left the catalogue is still listed, only without its "gift" member.
    if (gift)
        v["gift"] = giftView(s, *gift);
    return v;
}

void listUserGifts(Server& s, const httplib::Request& req, httplib::Response& res, bool received)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long count = countOf(req);
    const std::string statusText = devserver::formValue(req, "status");
    // An absent status means -1, and a negative one switches the filter off below.
    const long long status = statusText.empty() ? -1 : devserver::numberOf(statusText);
    const std::string lastText = devserver::formValue(req, "lastId");
    const long long lastId = lastText.empty() ? 0 : devserver::numberOf(lastText);
    json list = json::array();
    std::lock_guard lock(giftsLock());
    for (const json& g : allUserGifts(s)) {
        // The same records serve both lists; only the side compared with the caller differs.
        if (g.value(received ? "to" : "from", "") != user)
            continue;
        if (status >= 0 && g.value("status", 0) != status)
            continue;
        // Paging goes by id: with gifts 9, 7 and 4 and a count of 2, the first page is 9 and 7,
        // and lastId 7 then gives 4. The bound is exclusive, so the last gift seen isn't repeated.
        if (lastId > 0 && g.value("id", 0LL) >= lastId)
            continue;
        // Tested after the filters, so the count covers matching gifts only; as the list is
        // sorted, the rest can be left unread.
        if (static_cast<long long>(list.size()) >= count)
            break;
        list.push_back(userGiftView(s, g));
    }
    devserver::replyJson(res, json{{"list", list}});
}

// The caller's received gift of the request's "id", or a refusal.
std::optional<json> ownReceived(Server& s, const std::string& user, const httplib::Request& req, httplib::Response& res)
{
    const std::string id = devserver::formValue(req, "id");
    // An unknown id yields empty text, which parses to a discarded value and is refused below like
    // any other non-object.
    json g = json::parse(s.store().get(kUserGiftsNs, id).value_or(""), nullptr, false);
    // The object test has to come first, since value() throws on anything else. A gift that is
    // absent, removed or someone else's gets the same answer.
    if (!g.is_object() || g.value("deleted", false) || g.value("to", "") != user) {
        devserver::replyError(res, "ERROR_01401", "礼物不存在");
        return std::nullopt;
    }
    return g;
}

// Changes one member of the caller's received gift of the request's "id".
void markOwn(Server& s, const httplib::Request& req, httplib::Response& res, const char* member, const json& value)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    // Held from the read to the write back, because the whole record is rewritten: a change made
    // in between, such as a receipt during a removal, would be lost.
    std::lock_guard lock(giftsLock());
    auto g = ownReceived(s, me->value("userId", ""), req, res);
    if (!g)
        return;
    (*g)[member] = value;
    // The record's own id is its key, as keepGift() stored it, so this replaces the record that
    // was read.
    s.store().put(kUserGiftsNs, std::to_string(g->value("id", 0LL)), g->dump());
    devserver::replyJson(res, json::object());
}

void receive(Server& s, const httplib::Request& req, httplib::Response& res)
{
    // Receiving a gift twice does no harm: the status is set to 1 again and the answer is the
    // same.
    markOwn(s, req, res, "status", 1);
}

void remove(Server& s, const httplib::Request& req, httplib::Response& res)
{
    // The record stays in the store with a mark that the readers here filter on. A second removal
    // is therefore refused, as ownReceived() no longer accepts the gift.
    markOwn(s, req, res, "deleted", true);
}

void checkNew(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    std::lock_guard lock(giftsLock());
    // The answer is a number rather than a yes or no: three gifts still at status 0 give 3.
    long long fresh = 0;
    for (const json& g : allUserGifts(s))
        if (g.value("to", "") == user && g.value("status", 0) == 0)
            ++fresh;
    devserver::replyJson(res, json{{"hasNew", fresh}});
}

// Keeps one user gift (the caller holds the gifts lock) and answers its id.
long long keepGift(Server& s, long long giftId, const std::string& from, const std::string& to, const std::string& title,
                   const std::string& content, long long at)
{
    // The counter holds the next free id. With none stored yet, or an unreadable one, numbering
    // starts at 1.
    const json next = json::parse(s.store().get(devserver::kConfigNs, "user_gift_next_id").value_or("1"), nullptr, false);
    const long long id = next.is_number() ? next.get<long long>() : 1;
    // Moved on before the gift is written, so the next call in the same send already sees the new
    // number.
    s.store().put(devserver::kConfigNs, "user_gift_next_id", std::to_string(id + 1));
    const json g{{"id", id},       {"giftId", giftId}, {"from", from},          {"to", to},
                 {"title", title}, {"content", content}, {"status", 0},          {"category", 1},
                 {"createAt", at}, {"validStart", at},  {"validEnd", at + kValidMs}};
    s.store().put(kUserGiftsNs, std::to_string(id), g.dump());
    return id;
}

// The gift and all receivers are checked before anything is written, so one bad id refuses the
// whole send and nobody gets a gift.
void send(Server& s, const httplib::Request& req, httplib::Response& res)
{
    auto me = acct::authorise(s, req, res);
    if (!me)
        return;
    const std::string user = me->value("userId", "");
    const long long giftId = devserver::numberOf(devserver::formValue(req, "giftId"));
    if (!catalogueGift(giftId))
        return devserver::replyError(res, "ERROR_01402", "礼物不存在");
    std::vector<std::string> receivers;
    std::stringstream ids(devserver::formValue(req, "uid"));
    // "12,15,12" gives the receivers 12 and 15, in the order of first mention. An empty piece as
    // in "12,,15" is refused, whereas a trailing comma adds no piece.
    for (std::string id; std::getline(ids, id, ',');) {
        if (id.empty() || id == user || !acct::find(s, id))
            return devserver::replyError(res, "ERROR_01403", "收礼物的用户不对");
        if (std::find(receivers.begin(), receivers.end(), id) == receivers.end())
            receivers.push_back(id);
    }
    // Checked after duplicates are dropped, so the limit counts distinct people. An empty "uid"
    // has produced no receivers and ends here too.
    if (receivers.empty() || receivers.size() > kMaxReceivers)
        return devserver::replyError(res, "ERROR_01403", "收礼物的用户不对");
    const long long now = acct::nowMs();
    json made = json::array();
    std::lock_guard lock(giftsLock());
    // One transaction for the gifts and the counter of a send. With the counter at 8 and three
    // receivers, the ids are 8, 9 and 10 in receiver order, and 11 is left as the next.
    s.store().transaction([&] {
        for (const std::string& to : receivers)
            made.push_back(keepGift(s, giftId, user, to, devserver::formValue(req, "title"), devserver::formValue(req, "content"), now));
    });
    devserver::replyJson(res, json{{"ids", made}});
}

void myGifts(Server& s, const httplib::Request& req, httplib::Response& res)
{
    listUserGifts(s, req, res, true);
}

void sentGifts(Server& s, const httplib::Request& req, httplib::Response& res)
{
    listUserGifts(s, req, res, false);
}

void allGifts(Server& s, const httplib::Request& req, httplib::Response& res)
{
    replyGifts(s, req, res, nullptr);
}

void recommended(Server& s, const httplib::Request& req, httplib::Response& res)
{
    replyGifts(s, req, res, "recommend");
}

void carousel(Server& s, const httplib::Request& req, httplib::Response& res)
{
    replyGifts(s, req, res, "carousel");
}

// Asks for no account, so a picture address works in a plain image request.
void giftPicture(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json* gift = catalogueGift(devserver::numberOf(req.matches[1]));
    if (!gift) {
        res.status = 404;
        return;
    }
    // The PNG is drawn from the shapes in each case; only the SVG form can be replaced by a
    // ready-made "svg" text of the gift.
    if (req.matches[2] == "png")
        return res.set_content(devserver::drawing::png(shapesOf(*gift), kPictureSide, kPictureSide), "image/png");
    const std::string drawn = gift->value("svg", "");
    res.set_content(drawn.empty() ? devserver::drawing::svg(shapesOf(*gift), kPictureSide, kPictureSide) : drawn, "image/svg+xml");
}

} // namespace

namespace devserver::gifts {

// For other features to give a gift without a request. False means that the catalogue has no such
// gift and nothing was kept. FROM and TO are stored as given, so the caller must have settled that
// they are accounts. The validity period runs from atMs, not from the time of the call.
bool give(Server& server, const std::string& from, const std::string& to, long long giftId, const std::string& title,
          const std::string& content, long long atMs)
{
    if (!catalogueGift(giftId))
        return false;
    std::lock_guard lock(giftsLock());
    keepGift(server, giftId, from, to, title, content, atMs);
    return true;
}

} // namespace devserver::gifts

OL_DEVSERVER_FEATURE(gifts)
{
    server.endpoint("gift_gifts", server.handler(allGifts));
    server.endpoint("gift_checknew", server.handler(checkNew));
    server.endpoint("gift_list", server.handler(myGifts));
    server.endpoint("gift_receive", server.handler(receive));
    const std::pair<const char*, devserver::EndpointFn> rooted[] = {
        {"/1.0/gift/send.json", send},           {"/1.0/gift/sendlist.json", sentGifts},
        {"/1.0/gift/delete.json", remove},       {"/1.0/gift/rcmgifts.json", recommended},
        {"/1.0/gift/optgifts.json", carousel}};
    for (const auto& [path, fn] : rooted) {
        // These paths are registered directly on the HTTP server rather than through endpoint(),
        // so the body limit and the check for oversized fields are set up here.
        server.limitBody(path, devserver::kFormBodyLimit);
        // The function is copied into the handler because the table is local and gone once
        // registration ends. The server is held by reference and must outlive its handlers.
        server.http().Post(path, [&server, fn = fn](const httplib::Request& req, httplib::Response& res) {
            if (!devserver::oversizedField(req).empty())
                return devserver::replyRefused(res, 413, "ERROR_TOO_LARGE", "a field is too long");
            fn(server, req, res);
        });
    }
    server.http().Get(R"(/giftpics/([0-9]{1,6})\.(svg|png))", server.handler(giftPicture));
}
