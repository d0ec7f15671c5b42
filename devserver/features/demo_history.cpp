// The demo user and its history (fixtures/demo_history.json), so a client signed in as the demo user shows a
// lived-in service: its family (the relatives "妈妈", "爸爸", "妹妹" and "舅舅" with portraits, mobile numbers and
// birthdays), the chat with "妈妈" holding a row of every kind (texts with emoticons, a link and a phone number,
// drawn pictures, voice, a video message, a card, call records, stickers, shared posts and a quiz question, and 60
// older texts to page through), a stranger's chat, the group "张家亲友群" with members, a member's status record
// and quiz scores beside two other groups, a message box holding an entry of every kind, the anonymous feed's
// posts under the writers' aliases (the user's own among them) with read counts and comments, and the recommended
// people of the discover page. Times run over the
// days before the seeding, so time bars and weekdays show. Everything is ordinary data of the other features
// (accounts, relations, groups, chat records, quiz answers): their endpoints serve it as they serve anything else.
//
// In normal mode (or with OL_DEVSERVER_DEMO_HISTORY=1; =0 never) the history is seeded once per data folder when
// the server starts; a later start only points the addresses inside the records (pictures, voice, the card's
// page, portraits) at this start's ports. The demo user signs in with the fixture's passport (its mobile number)
// and password (printed as "devserver demo user PASSPORT PASSWORD").
//   GET /fixtures/chat/NAME.png   a drawn picture of the fixture (NAME.svg the same drawing)
//   GET /fixtures/chat/voice.amr  a voice clip made here: a hummed tune of about four seconds, AMR-NB 12.2 kbit/s
//   GET /fixtures/chat/clip.mp4   the video message's movie (fixtures/demo_history/clip.mp4)
// Test hook (test mode seeds nothing by itself):
//   POST /test/fixtures/demo -> {"userId", "passport", "password", "mobile", "people": {key: userId},
//                               "relatives": [userId...] (the fixture's order), "group", "otherGroups",
//                               "recommended": n} seeds everything once; later calls answer the same ids.
#include "../Form.h"
#include "account_store.h"
#include "chat.h"
#include "drawing.h"
#include "public_feeds.h"

#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace {

using devserver::json;
namespace acct = devserver::account;
using devserver::drawing::Shape;

constexpr const char* kSeedNs = "demo_history";
constexpr long long kMinuteMs = 60 * 1000;

std::mutex& seedLock()
{
    static std::mutex m;
    return m;
}

json fixture() { return devserver::fixtures::read("demo_history.json"); }

unsigned colour(const json& v)
{
    return v.is_string() ? unsigned(std::strtoul(v.get<std::string>().c_str(), nullptr, 16)) : 0;
}

double number(const json& v) { return v.is_number() ? v.get<double>() : 0; }

// The shapes of a fixture picture: ["rect", x, y, w, h, colour], ["ellipse" | "upper", cx, cy, rx, ry, colour],
// ["triangle", x1, y1, x2, y2, x3, y3, colour]. Entries of another form are left out.
std::vector<Shape> shapesOf(const json& picture)
{
    std::vector<Shape> out;
    for (const json& s : picture.value("shapes", json::array())) {
        if (!s.is_array() || s.empty() || !s[0].is_string())
            continue;
        const std::string kind = s[0];
        if ((kind == "rect" || kind == "ellipse" || kind == "upper") && s.size() == 6)
            out.push_back({kind == "rect" ? Shape::Rect : kind == "ellipse" ? Shape::Ellipse : Shape::UpperEllipse,
                           number(s[1]), number(s[2]), number(s[3]), number(s[4]), colour(s[5])});
        else if (kind == "triangle" && s.size() == 8)
            out.push_back({Shape::Triangle, number(s[1]), number(s[2]), number(s[3]), number(s[4]), colour(s[7]),
                           number(s[5]), number(s[6])});
    }
    return out;
}

// A hummed tune: syllables of a voiced sound (a fundamental with falling harmonics under a slow vibrato) rising
// and falling over a pentatonic phrase, with short breaths between them; 8 kHz, 16-bit samples.
std::vector<short> hummedTune()
{
    constexpr int kRate = 8000;
    static const double notes[] = {220.0, 247.5, 277.2, 330.0, 277.2, 247.5, 220.0, 196.0};
    std::vector<short> pcm;
    double phase = 0;
    for (double f0 : notes) {
        const int voiced = kRate * 42 / 100, pause = kRate * 8 / 100;
        for (int i = 0; i < voiced; ++i) {
            const double t = double(i) / kRate;
            const double envelope = std::sin(M_PI * double(i) / voiced);
            const double f = f0 * (1 + 0.01 * std::sin(2 * M_PI * 5.5 * t));
            phase += 2 * M_PI * f / kRate;
            double v = 0;
            for (int h = 1; h <= 6; ++h)
                v += std::sin(h * phase) / (h * h);
            pcm.push_back(short(9000 * envelope * v));
        }
        pcm.insert(pcm.end(), std::size_t(pause), 0);
    }
    return pcm;
}

// The tune as an AMR-NB file ("#!AMR\n" and one 12.2 kbit/s frame per 20 ms).
std::string voiceClip()
{
    static const std::string clip = [] {
        std::vector<short> pcm = hummedTune();
        pcm.resize((pcm.size() + 159) / 160 * 160, 0);
        std::string out = "#!AMR\n";
        void* encoder = Encoder_Interface_init(0);
        unsigned char frame[64];
        for (std::size_t at = 0; at < pcm.size(); at += 160) {
            const int n = Encoder_Interface_Encode(encoder, MR122, pcm.data() + at, frame, 0);
            if (n > 0)
                out.append(reinterpret_cast<const char*>(frame), std::size_t(n));
        }
        Encoder_Interface_exit(encoder);
        return out;
    }();
    return clip;
}

std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The time of an entry: "minutesAgo" before the seeding, or local time "at" (HH:MM) "day" days before it.
long long timeOf(const json& e, long long seededAt)
{
    if (e.contains("minutesAgo"))
        return seededAt - e.value("minutesAgo", 0LL) * kMinuteMs;
    const std::time_t base = std::time_t(seededAt / 1000);
    std::tm day{};
    localtime_r(&base, &day);
    const std::string at = e.value("at", "12:00");
    day.tm_mday -= e.value("day", 0);
    day.tm_hour = std::atoi(at.c_str());
    day.tm_min = at.size() > 3 ? std::atoi(at.c_str() + 3) : 0;
    day.tm_sec = 0;
    day.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&day)) * 1000;
}

// What seeding made: the seeding time, the people's user ids by key, the relatives, the groups and the
// recommended people.
struct Seed {
    long long at = 0;
    json people = json::object();
    json relatives = json::array();
    std::string group;
    json otherGroups = json::array();
    json recommended = json::array();

    json toJson() const
    {
        return json{{"at", at},         {"people", people},           {"relatives", relatives},
                    {"group", group},   {"otherGroups", otherGroups}, {"recommended", recommended}};
    }
    static Seed fromJson(const json& j)
    {
        Seed seed;
        seed.at = j.value("at", 0LL);
        seed.people = j.value("people", json::object());
        seed.relatives = j.value("relatives", json::array());
        seed.group = j.value("group", "");
        seed.otherGroups = j.value("otherGroups", json::array());
        seed.recommended = j.value("recommended", json::array());
        return seed;
    }
};

class Builder {
public:
    Builder(devserver::Server& s, const json& doc, const Seed& seed)
        : s_(s), doc_(doc), seed_(seed), http_("http://" + s.hostPort()), https_("https://" + s.tlsHostPort())
    {
    }

    std::string picture(const std::string& name) const { return http_ + "/fixtures/chat/" + name + ".png"; }

    // "height_width" of a fixture picture, as chat records give sizes.
    std::string ratio(const std::string& name) const
    {
        const json p = doc_["pictures"].value(name, json::object());
        return std::to_string(p.value("height", 0)) + "_" + std::to_string(p.value("width", 0));
    }

    // The chat record of entry number `index` of the chat `chat`, to `toUser` or in `toGroup`.
    json record(const std::string& chat, std::size_t index, const json& e, const std::string& toUser,
                const std::string& toGroup) const
    {
        const std::string from = seed_.people.value(e.value("from", ""), "");
        const json sender = acct::find(s_, from).value_or(json::object());
        const std::string tid = "demo-" + chat + "-" + std::to_string(index);
        const long long at = timeOf(e, seed_.at);
        const int type = e.value("type", 1);
        json r{{"id", tid},
               {"tid", tid},
               {"fromUser", devserver::numberOf(from)},
               {"fromMobile", sender.value("mobileNo", "")},
               {"fromRealName", sender.value("realName", "")},
               {"fromPicUrl", sender.value("picUrl", "")},
               {"content", ""},
               {"createAt", at},
               {"type", type},
               {"pic", ""},
               {"isPlay", e.contains("minutesAgo") ? 0 : 1},
               {"length", e.value("seconds", 0)}};
        if (toGroup.empty()) {
            r["toUser"] = devserver::numberOf(toUser);
        } else {
            r["toGroup"] = toGroup;
            r["toUser"] = 0;
        }
        switch (type) {
        case 1: r["content"] = "<font>" + escaped(e.value("text", "")) + "</font>"; break;
        case 2:
            r["content"] = picture(e.value("picture", ""));
            r["ratio"] = ratio(e.value("picture", ""));
            break;
        case 3: {
            const json v = e.value("video", json::object());
            r["content"] = http_ + "/fixtures/chat/clip.mp4";
            r["pic"] = picture(v.value("frame", ""));
            r["ratio"] = ratio(v.value("frame", ""));
            r["length"] = v.value("seconds", 0);
            break;
        }
        case 4: r["content"] = http_ + "/fixtures/chat/voice.amr"; break;
        case 13: {
            const json c = e.value("card", json::object());
            r["content"] = json{{"title", c.value("title", "")},
                                {"content", c.value("content", "")},
                                {"pic", picture(c.value("picture", ""))},
                                {"url", https_ + "/web/activity"}}
                               .dump();
            break;
        }
        case 14: r["content"] = e.value("sticker", ""); break;
        case 30:
        case 31:
        case 33: {
            const json p = e.value("post", json::object());
            json content{{"id", p.value("id", "")}, {"content", p.value("content", "")}};
            if (p.contains("spec"))
                content["spec"] = p["spec"];
            r["content"] = content.dump();
            r["pic"] = picture(p.value("picture", ""));
            r["ratio"] = ratio(p.value("picture", ""));
            break;
        }
        case 32: {
            const json q = e.value("question", json::object());
            r["content"] = json{{"qid", q.value("qid", "")},
                                {"groupid", seed_.group},
                                {"title", q.value("title", "")},
                                {"content", q.value("content", "")},
                                {"qtime", at}}
                               .dump();
            break;
        }
        default: break; // call records: their type and length
        }
        return r;
    }

    // Every record of the history, oldest first in each chat.
    std::vector<json> records() const
    {
        std::vector<json> out;
        const std::string me = seed_.people.value("me", "");
        auto chat = [&](const char* name, const std::string& peer) {
            const json entries = doc_.value(name, json::array());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const json& e = entries[i];
                out.push_back(record(name, i, e, e.value("from", "") == "me" ? peer : me, ""));
            }
        };
        // The older texts to page through: evenings before the other entries, senders taking turns.
        const json paging = doc_.value("paging", json::object());
        const json texts = paging.value("texts", json::array());
        const json senders = paging.value("from", json::array());
        const int count = paging.value("count", 0);
        const int perDay = 20;
        for (int i = 0; i < count && !texts.empty() && !senders.empty(); ++i) {
            const int day = paging.value("firstDay", 9) - i / perDay;
            json e{{"type", 1},
                   {"from", senders[std::size_t(i) % senders.size()]},
                   {"text", texts[std::size_t(i) % texts.size()]},
                   {"day", day},
                   {"at", paging.value("at", "19:00")}};
            json r = record("paging", std::size_t(i), e, e["from"] == "me" ? seed_.people.value("mother", "") : me, "");
            r["createAt"] = r["createAt"].get<long long>() + (i % perDay) * paging.value("stepMinutes", 11) * kMinuteMs;
            out.push_back(r);
        }
        chat("mother", seed_.people.value("mother", ""));
        chat("stranger", seed_.people.value("stranger", ""));
        const json group = doc_.value("groupChat", json::array());
        for (std::size_t i = 0; i < group.size(); ++i)
            out.push_back(record("group", i, group[i], "", seed_.group));
        return out;
    }

    // The group's member status record: a member joined.
    json joinedRecord() const
    {
        const json g = doc_.value("group", json::object());
        const std::string member = seed_.people.value(g.value("joined", ""), "");
        const json person = acct::find(s_, member).value_or(json::object());
        const json at{{"day", g.value("joinedDay", 1)}, {"at", g.value("joinedAt", "08:00")}};
        const json content{{"fromUser", member},
                           {"fromUserName", person.value("realName", "")},
                           {"fromUserPic", person.value("picUrl", "")},
                           {"fromUserStatus", 1}};
        return json{{"id", "demo-group-joined"},
                    {"tid", "demo-group-joined"},
                    {"fromUser", devserver::numberOf(member)},
                    {"fromRealName", person.value("realName", "")},
                    {"toGroup", seed_.group},
                    {"toUser", 0},
                    {"type", 0},
                    {"createAt", timeOf(at, seed_.at)},
                    {"content", content.dump()}};
    }

private:
    devserver::Server& s_;
    const json& doc_;
    const Seed& seed_;
    std::string http_, https_;
};

std::vector<std::string> idsOf(const json& keys, const json& people)
{
    std::vector<std::string> out;
    for (const json& k : keys)
        if (k.is_string() && people.contains(k.get<std::string>()))
            out.push_back(people[k.get<std::string>()]);
    return out;
}

// The anonymous feed as the family and their neighbours wrote in it: each post under its author's alias (the
// author's account takes the alias when it has none), with its read count and the comments on its floors, an
// answer naming the floor it answers. The demo user's own post is among them.
void seedAnonymousFeed(devserver::Server& s, const json& doc, const Seed& seed)
{
    const auto aliasOf = [&s](const std::string& user, const std::string& alias) {
        if (alias.empty())
            return;
        std::lock_guard accounts(acct::lock());
        if (auto p = acct::find(s, user); p && p->value("alias", "").empty())
            s.store().transaction([&] {
                if (acct::takeAlias(s, *p, alias))
                    acct::save(s, *p);
            });
    };
    // The oldest first: the feed lists by id, and ids follow the order of posting.
    std::vector<json> posts;
    for (const json& e : doc.value("anonymous", json::array()))
        posts.push_back(e);
    std::stable_sort(posts.begin(), posts.end(),
                     [&seed](const json& a, const json& b) { return timeOf(a, seed.at) < timeOf(b, seed.at); });
    for (const json& e : posts) {
        const std::string author = seed.people.value(e.value("from", ""), "");
        if (author.empty())
            continue;
        const std::string alias = e.value("alias", "");
        aliasOf(author, alias);
        json post{{"type", 1}, {"content", e.value("content", "")}, {"createAt", timeOf(e, seed.at)},
                  {"aliasName", alias}, {"bAlias", alias.empty() ? 0 : 1}, {"visits", e.value("visits", 0)}};
        if (e.contains("spec"))
            post["spec"] = e["spec"];
        const long long id = devserver::anony::seedPost(s, author, post);
        std::vector<std::string> floors; // the writer of each floor
        for (const json& c : e.value("comments", json::array())) {
            const std::string writer = seed.people.value(c.value("from", ""), "");
            const json person = acct::find(s, writer).value_or(json::object());
            if (writer.empty())
                continue;
            const std::string calls = c.value("alias", "");
            aliasOf(writer, calls);
            json comment{{"userId", devserver::numberOf(writer)}, {"type", 7}, {"realName", person.value("realName", "")},
                         {"aliasName", calls}, {"bAliasName", calls}, {"bAlias", calls.empty() ? 0 : 1}, {"isContact", 0},
                         {"picUrl", person.value("picUrl", "")}, {"content", c.value("content", "")},
                         {"createAt", timeOf(c, seed.at)}};
            const std::size_t to = c.value("toFloor", 0);
            if (to >= 1 && to <= floors.size()) {
                const json addressee = acct::find(s, floors[to - 1]).value_or(json::object());
                comment["toRows"] = std::to_string(to);
                comment["toUser"] = devserver::numberOf(floors[to - 1]);
                comment["toRealName"] = addressee.value("realName", "");
                comment["toAliasName"] = addressee.value("alias", "");
            }
            devserver::anony::seedComment(s, id, comment);
            floors.push_back(writer);
        }
    }
}

// Makes the people, relations, groups, quiz answers and chat records once; answers what was made. Its writes
// are separate commits, also at the start: a transaction around them would hold the store's lock while they
// take the accounts' and other features' locks, the reverse of the order every request takes them in.
Seed seedWrites(devserver::Server& s)
{
    std::lock_guard lock(seedLock());
    if (auto kept = s.store().get(kSeedNs, "seed")) {
        const json j = json::parse(*kept, nullptr, false);
        if (j.is_object())
            return Seed::fromJson(j);
    }
    const json doc = fixture();
    Seed seed;
    if (doc.value("user", json::object()).value("passport", "").empty())
        return seed; // no fixture to seed from
    seed.at = acct::nowMs();
    const std::string portraits = "http://" + s.hostPort() + "/fixtures/portrait/";
    // A person's card fields beyond what every fixture person has: mobile number, birthday, home area.
    auto complete = [&s](json& record, const json& p, const std::string& mobile) {
        if (acct::isMobile(mobile))
            record["mobileNo"] = mobile;
        for (const char* key : {"birthMonth", "birthDay", "areaCode"})
            if (p.contains(key) && p[key].is_string())
                record[key] = p[key];
        acct::save(s, record);
    };
    {
        std::lock_guard accounts(acct::lock());
        for (const json& p : doc.value("people", json::array())) {
            const std::string key = p.value("key", "");
            if (key == "me")
                continue;
            // Those with a mobile number sign in and are found with it, as any user.
            const std::string mobile = p.value("mobile", "");
            bool made = false;
            json person = devserver::fixtures::person(s, acct::isMobile(mobile) ? mobile : "fixture-demo-history-" + key, p,
                                                      portraits, &made);
            if (made)
                complete(person, p, mobile);
            seed.people[key] = person.value("userId", "");
        }
        const json u = doc.value("user", json::object());
        const std::string passport = u.value("passport", "");
        bool made = false;
        json me = devserver::fixtures::person(s, passport, u, portraits, &made);
        if (made) {
            acct::setPassword(me, u.value("password", ""));
            complete(me, u, passport);
        }
        seed.people["me"] = me.value("userId", "");
    }
    const std::string me = seed.people["me"];
    for (const json& r : doc.value("relatives", json::array())) {
        const std::string relative = seed.people.value(r.value("key", ""), "");
        if (relative.empty())
            continue;
        // One relation, as the demo user asked it: both sides hold its role code (and the asker's words for it);
        // the relative's side, not the asker, reads it the other way round. Only the alias is one side's own.
        json relation{{"rname", r.value("rname", "")}};
        if (r.contains("rnameOther"))
            relation["rnameOther"] = r["rnameOther"];
        json mine = relation;
        mine["aliasName"] = r.value("alias", "");
        devserver::relatives::link(s, me, relative, mine, relation);
        seed.relatives.push_back(relative);
    }
    seed.recommended = devserver::fixtures::addRecommended(s, portraits).value("userIds", json::array());
    Builder names(s, doc, seed);
    const json g = doc.value("group", json::object());
    std::vector<std::string> members = idsOf(json::array({g.value("owner", "")}), seed.people);
    for (const std::string& m : idsOf(g.value("members", json::array()), seed.people))
        members.push_back(m);
    seed.group = devserver::groups::seed(s, "", members,
                                         json{{"name", g.value("name", "")},
                                              {"description", g.value("description", "")},
                                              {"pic", names.picture(g.value("picture", ""))},
                                              {"createAt", seed.at - 30 * 24 * 60 * kMinuteMs}});
    // The quiz: the group's right answers on earlier days, and the other groups' scores in one answer each.
    long long answerId = seed.at;
    auto answer = [&](const std::string& user, const std::string& group, long long qTime, int score) {
        devserver::quiz::keepAnswer(s, json{{"id", ++answerId}, {"qId", 9001}, {"qTime", qTime}, {"userId", user},
                                            {"groupId", group}, {"isRight", true}, {"getScore", true},
                                            {"userScore", score}, {"groupScore", score}, {"answer", "B"},
                                            {"createAt", qTime + 5000}});
    };
    for (const json& turn : doc.value("quiz", json::array()))
        for (const std::string& user : idsOf(turn.value("right", json::array()), seed.people))
            answer(user, seed.group, timeOf(turn, seed.at), 10);
    for (const json& other : doc.value("otherGroups", json::array())) {
        std::vector<std::string> ids = idsOf(json::array({other.value("owner", "")}), seed.people);
        for (const std::string& m : idsOf(other.value("members", json::array()), seed.people))
            ids.push_back(m);
        const std::string id = devserver::groups::seed(s, "", ids, json{{"name", other.value("name", "")}});
        seed.otherGroups.push_back(id);
        if (!ids.empty())
            answer(ids.front(), id, timeOf(json{{"day", 1}, {"at", "20:00"}}, seed.at), other.value("score", 0));
    }
    // The message box's other kinds of entry, older than the chats' (which come below): the service's welcome
    // (601), 爸爸's photo request (606), the points for the cousin who joined (609), 王建军's relation request
    // (600), the aunt's changed relation waiting for confirmation (608), the nephew's application to the family
    // group (620) and the group's review result (630). All unread.
    {
        const auto person = [&seed](const char* key) { return seed.people.value(key, ""); };
        devserver::box::onServiceNotice(s, me, "欢迎来到托维玛，和家人一起分享生活；客服电话 021-12345678");
        devserver::box::onRelation(s, me, person("father"), json::object(), 606);
        devserver::box::onRelation(s, me, person("cousin"), json::object(), 609);
        devserver::box::onRelation(s, me, person("wang"), json{{"rtype", 2}, {"fromSelf", 0}, {"confirm", 0}}, 600);
        devserver::box::onRelation(s, me, person("aunt"),
                                   json{{"rtype", 1}, {"fromSelf", 0}, {"rname", "姑姑"}, {"rnOther", ""}, {"confirm", 0}}, 608);
        const json nephew = acct::find(s, person("nephew")).value_or(json::object());
        const json application{{"fromUserStatus", 0}, {"fromUser", person("nephew")}, {"fromUserName", nephew.value("realName", "")}};
        devserver::box::onGroupRecord(s, me, 620, seed.group,
                                      json{{"tid", "demo-apply"},
                                           {"fromUser", devserver::numberOf(person("nephew"))},
                                           {"fromUserName", nephew.value("realName", "")},
                                           {"toGroup", devserver::numberOf(seed.group)},
                                           {"toGroupName", g.value("name", "")},
                                           {"toUser", 0},
                                           {"type", 0},
                                           {"createAt", seed.at - 2 * 60 * kMinuteMs},
                                           {"content", application.dump()}});
        devserver::box::onGroupAudit(s, me, seed.group,
                                     json{{"toUser", me}, {"fromGroup", seed.group}, {"fromGroupName", g.value("name", "")},
                                          {"fromGroupPic", names.picture(g.value("picture", ""))}, {"fromGroupStatus", 1}});
    }
    seedAnonymousFeed(s, doc, seed);
    // What came in the last ten minutes is unread; the user has read everything before. Read records are written
    // as they stand but the last of each chat, which goes the ordinary way (its message-box entry; the notices
    // reach nobody, nobody is online): each ordinary keep reads the whole history again.
    const long long readUpTo = seed.at - 10 * kMinuteMs;
    std::vector<json> records = names.records();
    records.push_back(names.joinedRecord());
    auto chatOf = [](const json& r) {
        if (r.contains("toGroup"))
            return "g" + r.value("toGroup", "");
        const long long a = r.value("fromUser", 0LL), b = r.value("toUser", 0LL);
        return std::to_string(std::min(a, b)) + ">" + std::to_string(std::max(a, b));
    };
    std::map<std::string, std::pair<long long, std::string>> lastRead; // chat -> (time, tid) of its last read record
    for (const json& r : records) {
        const long long at = r.value("createAt", 0LL);
        auto& last = lastRead[chatOf(r)];
        if (at <= readUpTo && at >= last.first)
            last = {at, r.value("tid", "")};
    }
    for (const json& r : records) {
        if (r.value("createAt", 0LL) > readUpTo)
            continue;
        if (lastRead[chatOf(r)].second == r.value("tid", ""))
            devserver::chat::keepRecord(s, r);
        else
            devserver::chat::replaceRecord(s, r);
    }
    for (const char* peer : {"mother", "stranger"}) {
        devserver::conversations::markRead(s, me, seed.people.value(peer, ""), readUpTo);
        devserver::box::markChatRead(s, me, 655, seed.people.value(peer, ""));
    }
    devserver::box::markChatRead(s, me, 625, seed.group);
    for (const json& r : records)
        if (r.value("createAt", 0LL) > readUpTo)
            devserver::chat::keepRecord(s, r);
    s.store().put(kSeedNs, "seed", seed.toJson().dump());
    s.store().put(kSeedNs, "http", "http://" + s.hostPort());
    s.store().put(kSeedNs, "https", "https://" + s.tlsHostPort());
    return seed;
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    if (from.empty() || from == to)
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A later start on other ports: the fixture's records, portraits and group pictures name this start's addresses.
// Records keep everything else (played and deleted marks).
void followPorts(devserver::Server& s, const Seed& seed)
{
    std::lock_guard lock(seedLock());
    if (seed.at == 0)
        return;
    const std::string http = "http://" + s.hostPort(), https = "https://" + s.tlsHostPort();
    const std::string oldHttp = s.store().get(kSeedNs, "http").value_or(http);
    const std::string oldHttps = s.store().get(kSeedNs, "https").value_or(https);
    if (oldHttp == http && oldHttps == https)
        return;
    auto moved = [&](const std::string& text) { return replaced(replaced(text, oldHttp, http), oldHttps, https); };
    for (json r : devserver::chat::records(s)) {
        if (r.value("tid", "").rfind("demo-", 0) != 0)
            continue;
        for (const char* key : {"content", "pic", "fromPicUrl"})
            if (r.contains(key) && r[key].is_string())
                r[key] = moved(r[key]);
        devserver::chat::replaceRecord(s, r);
    }
    {
        std::lock_guard accounts(acct::lock());
        auto follow = [&](const std::string& id) {
            if (auto p = acct::find(s, id)) {
                (*p)["picUrl"] = moved(p->value("picUrl", ""));
                acct::save(s, *p);
            }
        };
        for (const auto& [key, id] : seed.people.items())
            follow(id);
        for (const json& id : seed.recommended)
            if (id.is_string())
                follow(id);
    }
    devserver::groups::changePicture(s, seed.group, [&](const std::string& pic) { return moved(pic); });
    s.store().put(kSeedNs, "http", http);
    s.store().put(kSeedNs, "https", https);
}

void chatPicture(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    const json pictures = fixture().value("pictures", json::object());
    const std::string name = req.matches[1].str();
    if (!pictures.contains(name)) {
        res.status = 404;
        return;
    }
    const json& p = pictures[name];
    const int w = std::clamp(p.value("width", 1), 1, 1024), h = std::clamp(p.value("height", 1), 1, 1024);
    if (req.matches[2] == "svg")
        res.set_content(devserver::drawing::svg(shapesOf(p), w, h), "image/svg+xml");
    else
        res.set_content(devserver::drawing::png(shapesOf(p), w, h), "image/png");
}

void chatVoice(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    res.set_header("ETag", "\"demo-voice\"");
    res.set_content(voiceClip(), "audio/amr");
}

void chatClip(devserver::Server&, const httplib::Request&, httplib::Response& res)
{
    std::ifstream in(devserver::fixtures::folder() + "/demo_history/clip.mp4", std::ios::binary);
    if (!in) {
        res.status = 404;
        return;
    }
    std::stringstream movie;
    movie << in.rdbuf();
    res.set_header("ETag", "\"demo-clip\"");
    res.set_content(movie.str(), "video/mp4");
}

void testFixturesDemo(devserver::Server& server, const httplib::Request&, httplib::Response& res)
{
    const json user = fixture().value("user", json::object());
    const Seed seed = seedWrites(server);
    devserver::replyJson(res, json{{"userId", seed.people.value("me", "")},
                                   {"passport", user.value("passport", "")},
                                   {"password", user.value("password", "")},
                                   {"mobile", user.value("passport", "")},
                                   {"people", seed.people},
                                   {"relatives", seed.relatives},
                                   {"group", seed.group},
                                   {"otherGroups", seed.otherGroups},
                                   {"recommended", seed.recommended.size()}});
}

} // namespace

OL_DEVSERVER_FEATURE(demo_history)
{
    server.http().Get(R"(/fixtures/chat/([a-z]{1,20})\.(png|svg))", server.handler(chatPicture));
    server.http().Get("/fixtures/chat/voice.amr", server.handler(chatVoice));
    server.http().Get("/fixtures/chat/clip.mp4", server.handler(chatClip));
    const json user = fixture().value("user", json::object());
    // Users' servers seed it; test servers only when asked (their tests count accounts, groups and ranks).
    const char* wanted = std::getenv("OL_DEVSERVER_DEMO_HISTORY");
    if (wanted && *wanted ? std::string(wanted) == "1" : !server.testMode()) {
        const Seed seed = seedWrites(server);
        followPorts(server, seed);
        std::printf("devserver demo user %s %s\n", user.value("passport", "").c_str(), user.value("password", "").c_str());
    }
    server.testPost("/test/fixtures/demo", server.handler(testFixturesDemo));
}
