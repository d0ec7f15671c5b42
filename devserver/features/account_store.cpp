/*
 * Keeps account records, login tokens and one-time codes as text in the server's key-value store,
 * and supplies the random values, hashes and clock they depend on. Records are JSON objects worked
 * on in memory: a caller finds or creates one, changes it, then hands it to save. An entry is
 * cleared by writing empty text over it, and the readers here treat empty text as absent. Nothing
 * here takes lock() itself, so a caller that reads, changes and writes must hold it throughout.
 * Token and code expiry both go by nowMs().
 */
#include "account_store.h"

#include "sip/SipAccounts.h"

#include <openssl/rand.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace devserver::account {

namespace {

constexpr const char* kAccountNs = "account";
constexpr const char* kPassportNs = "account_passport";
constexpr const char* kTokenNs = "token";
constexpr const char* kSequenceNs = "sequence";
constexpr const char* kAliasNs = "account_alias"; // alias -> the user id that holds it

// Codes and tokens come from OpenSSL's generator, seeded from the system and safe to call from every handler
// thread. (std::random_device reads the processor's seed instruction for each number, which is slow enough to
// be most of a login's time.)
void randomBytes(unsigned char* out, int count)
{
    // RAND_bytes answers 1 only on success. Throwing on anything else keeps an unfilled buffer
    // from becoming a token, salt or code.
    if (RAND_bytes(out, count) != 1)
        throw std::runtime_error("no random bytes");
}

std::optional<json> parse(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    // With the last argument false, a syntax error gives a discarded value instead of an
    // exception. That value is not an object, so the next test turns broken text, arrays and bare
    // numbers alike into nothing.
    json v = json::parse(*text, nullptr, false);
    if (!v.is_object())
        return std::nullopt;
    return v;
}

} // namespace

std::mutex& lock()
{
    // A function-local static is built on first use, and the language makes that safe between
    // threads. The mutex is not recursive, so code already holding it must not lock it again.
    static std::mutex m;
    return m;
}

std::optional<json> find(Server& server, const std::string& userId)
{
    return parse(server.store().get(kAccountNs, userId));
}

// Goes through the index to the user id and then to the record, so an index entry whose record
// cannot be read also gives nothing.
std::optional<json> findByPassport(Server& server, const std::string& passport)
{
    const auto id = server.store().get(kPassportNs, passport);
    if (!id || id->empty())
        return std::nullopt;
    return find(server, *id);
}

// Ownership is tested before the first write, which is why a refusal leaves both the store and the
// record untouched. Asking again for the alias already held succeeds: the old entry is freed only
// when it differs from the new one.
bool takeAlias(Server& server, json& record, const std::string& alias)
{
    const std::string userId = record.value("userId", "");
    const auto owner = server.store().get(kAliasNs, alias);
    if (owner && !owner->empty() && *owner != userId)
        return false;
    const std::string before = record.value("alias", "");
    if (!before.empty() && before != alias)
        server.store().put(kAliasNs, before, "");
    server.store().put(kAliasNs, alias, userId);
    record["alias"] = alias;
    return true;
}

void save(Server& server, const json& record)
{
    const std::string id = record.value("userId", "");
    const std::string passport = record.value("passport", "");
    server.store().transaction([&] {
        // The stored record is read before it is overwritten, since it alone still tells which
        // passport the account had.
        const auto before = find(server, id);
        const std::string old = before ? before->value("passport", "") : std::string();
        // The old index entry is cleared only while it still names this account. If 10001 moves
        // from p1 to p2 but p1 already points to 10002, clearing it would cut 10002 off from its
        // passport.
        if (!old.empty() && old != passport && server.store().get(kPassportNs, old) == id)
            server.store().put(kPassportNs, old, "");
        server.store().put(kAccountNs, id, record.dump());
        if (!passport.empty())
            server.store().put(kPassportNs, passport, id);
    });
}

json create(Server& server)
{
    const auto last = server.store().get(kSequenceNs, "user");
    // With no sequence stored the first id is 10001. The advanced number is written at once, so
    // the next call gets 10002 even before this record is saved.
    const long long next = (last && !last->empty() ? std::stoll(*last) : 10000) + 1;
    server.store().put(kSequenceNs, "user", std::to_string(next));
    return json{{"userId", std::to_string(next)}, {"passport", ""},     {"mobileNo", ""},
                {"realName", ""},                 {"gender", -1},       {"isBinded", 0},
                {"registerTime", nowMs()},        {"picUrl", ""},       {"sign", ""}};
}

// Changes only the record in memory; the caller must save it. Each call draws a new salt, so
// setting the same password twice gives different hashes. The SIP digest is replaced or removed
// along with the hash, as a leftover one would still answer to the previous password.
void setPassword(json& record, const std::string& password)
{
    const std::string salt = randomToken();
    record["salt"] = salt;
    record["passwordHash"] = sha256Hex(salt + password);
    // The SIP edge checks digest answers against the account password digest.
    if (auto digest = sip::accountPasswordDigest(password))
        record["sipDigest"] = *digest;
    else
        record.erase("sipDigest");
}

bool checkPassword(const json& record, const std::string& password)
{
    if (!record.contains("passwordHash"))
        return false;
    return sha256Hex(record.value("salt", "") + password) == record.value("passwordHash", "");
}

namespace {
// A token's entry: "userId:generation:issued", the issue time in ms of the service clock.
void storeToken(Server& server, const std::string& token, const json& record)
{
    // A record without a generation counts as generation 0, the same default userOfToken uses when
    // it compares.
    server.store().put(kTokenNs, token,
                       record.value("userId", "") + ":" + std::to_string(record.value("tokenGeneration", 0)) + ":" +
                           std::to_string(nowMs()));
}
} // namespace

// The generation comes from the record passed in, not from the store. A stale copy would give a
// token that userOfToken refuses.
std::string issueToken(Server& server, const json& record)
{
    const std::string token = randomToken();
    storeToken(server, token, record);
    return token;
}

void revokeOtherTokens(Server& server, json& record, const std::string& keep)
{
    // Going from generation 0 to 1 makes entries such as "10001:0:..." mismatch without finding
    // them one by one. Until the record is saved the store still says 0, so the old tokens pass
    // and the kept one fails. Rewriting the kept token also restarts its lifetime.
    record["tokenGeneration"] = record.value("tokenGeneration", 0) + 1;
    storeToken(server, keep, record);
}

void revokeToken(Server& server, const std::string& token)
{
    if (!token.empty())
        server.store().put(kTokenNs, token, "");
}

std::string userOfToken(Server& server, const std::string& token)
{
    if (token.empty())
        return {};
    const auto entry = server.store().get(kTokenNs, token);
    // For "10001:2:1700000000000" the first colon is at 5 and the last at 7, giving user 10001,
    // generation "2" and the issue time after the last colon. With a single colon both searches
    // find the same place.
    const std::size_t first = entry ? entry->find(':') : std::string::npos;
    const std::size_t last = entry ? entry->rfind(':') : std::string::npos;
    // An entry without its issue time (written before tokens expired) is no longer valid.
    if (first == std::string::npos || last == first)
        return {};
    const std::string userId = entry->substr(0, first);
    const long long issued = numberOf(entry->substr(last + 1));
    // A token is refused from the exact millisecond its age reaches kTokenLifeMs.
    if (issued <= 0 || nowMs() - issued >= kTokenLifeMs)
        return {};
    const auto record = find(server, userId);
    if (!record || std::to_string(record->value("tokenGeneration", 0)) != entry->substr(first + 1, last - first - 1))
        return {};
    return userId;
}

// On failure the error reply is already in res, so the caller should return without writing
// another.
std::optional<json> authorise(Server& server, const httplib::Request& req, httplib::Response& res)
{
    const std::string userId = userOfToken(server, formValue(req, "token"));
    auto record = userId.empty() ? std::nullopt : find(server, userId);
    if (!record)
        replyError(res, "ERROR_00003", "token invalid");
    return record;
}

// Works on a copy and removes named fields; whatever else the record holds is shown. A new secret
// field must be added to this list.
json publicView(const json& record)
{
    json view = record;
    view.erase("passwordHash");
    view.erase("salt");
    view.erase("sipDigest");
    view.erase("thirdKey");
    view.erase("tokenGeneration");
    return view;
}

void issueCode(Server& server, const char* ns, const std::string& key, const std::string& code,
               const std::string& boundTo)
{
    // Replaces whatever was under the key, so a key has one code at a time, and a new code starts
    // with full tries and a new expiry.
    server.store().put(ns, key,
                       json{{"code", code}, {"for", boundTo}, {"expires", nowMs() + kCodeLifeMs}, {"tries", kCodeTries}}
                           .dump());
}

namespace {

// The live code entry under the key, or nothing.
std::optional<json> liveCode(Server& server, const char* ns, const std::string& key)
{
    // Indexing a missing field on this non-const object adds a null, which fails the type test, so
    // incomplete entries count as no code.
    auto entry = parse(server.store().get(ns, key));
    if (!entry || !(*entry)["code"].is_string() || !(*entry)["for"].is_string() ||
        !(*entry)["expires"].is_number_integer() || !(*entry)["tries"].is_number_integer())
        return std::nullopt;
    if ((*entry)["expires"].get<long long>() <= nowMs() || (*entry)["tries"].get<int>() <= 0)
        return std::nullopt;
    return entry;
}

} // namespace

// A code bound to something else is Unusable and costs no try, while an empty answer to a live
// code counts as Wrong. From 5 tries, four wrong answers leave 1, and the fifth clears the entry.
// The count is read and written back in separate steps, so concurrent checks need the caller's
// lock.
CodeCheck checkCode(Server& server, const char* ns, const std::string& key, const std::string& boundTo,
                    const std::string& code)
{
    auto entry = liveCode(server, ns, key);
    if (!entry || (*entry)["for"] != boundTo)
        return CodeCheck::Unusable;
    if (!code.empty() && (*entry)["code"] == code) {
        server.store().put(ns, key, "");
        return CodeCheck::Right;
    }
    const int left = (*entry)["tries"].get<int>() - 1;
    if (left <= 0) {
        server.store().put(ns, key, "");
    } else {
        (*entry)["tries"] = left;
        server.store().put(ns, key, entry->dump());
    }
    return CodeCheck::Wrong;
}

// Neither uses a try nor looks at what the code is bound to.
std::string peekCode(Server& server, const char* ns, const std::string& key)
{
    const auto entry = liveCode(server, ns, key);
    return entry ? (*entry)["code"].get<std::string>() : std::string();
}

std::string randomDigits(int count)
{
    // Skipped bytes can leave a batch of 16 short, hence the outer loop. Without the skip, bytes
    // 250 to 255 would give the digits 0 to 5 a 26th chance against 25 for 6 to 9.
    std::string out;
    while (static_cast<int>(out.size()) < count) {
        unsigned char bytes[16];
        randomBytes(bytes, sizeof bytes);
        for (unsigned char b : bytes)
            if (b < 250 && static_cast<int>(out.size()) < count) // 250 = 25 tens: every digit equally likely
                out.push_back(char('0' + b % 10));
    }
    return out;
}

// Sixteen random bytes become 32 hexadecimal digits, high half first: 0xa7 gives "a7".
std::string randomToken()
{
    static const char* hex = "0123456789abcdef";
    unsigned char bytes[16];
    randomBytes(bytes, sizeof bytes);
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

bool isMobile(const std::string& text)
{
    if (text.size() != 11 || text[0] != '1')
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

namespace {
// Added to the system time by nowMs(). It is atomic because one thread may advance it while others
// read it, and it only grows, since advanceClock ignores zero and negative steps.
std::atomic<long long> clockSkewMs{0};
}

long long nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() + clockSkewMs.load();
}

void advanceClock(long long ms)
{
    if (ms > 0)
        clockSkewMs += ms;
}

// SHA-256 as FIPS 180-4 defines it.
std::string sha256Hex(const std::string& bytes)
{
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::string msg = bytes;
    // Taken from the input before padding, because the trailer must hold the length of the message
    // alone.
    const uint64_t bitLength = uint64_t(bytes.size()) * 8;
    msg.push_back(char(0x80));
    // Fills up to 8 bytes short of a 64-byte block, leaving room for the length. A 3-byte message
    // ends as one block; a 56-byte one has 57 bytes after the marker, so it runs on to 120 and
    // ends as two.
    while (msg.size() % 64 != 56)
        msg.push_back(0);
    for (int i = 7; i >= 0; --i)
        msg.push_back(char((bitLength >> (i * 8)) & 0xff));
    // The amounts used lie between 2 and 25; a rotation by 0 would shift a 32-bit value by 32,
    // which is undefined.
    auto rotr = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
    for (size_t chunk = 0; chunk < msg.size(); chunk += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(uint8_t(msg[chunk + 4 * i])) << 24 | uint32_t(uint8_t(msg[chunk + 4 * i + 1])) << 16
                | uint32_t(uint8_t(msg[chunk + 4 * i + 2])) << 8 | uint32_t(uint8_t(msg[chunk + 4 * i + 3]));
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's value before that neighbour
            // is overwritten, and e needs the old d.
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Eight words of eight digits, highest four bits first, give the 64 characters.
    for (uint32_t v : h)
        for (int i = 28; i >= 0; i -= 4)
            out.push_back(hex[(v >> i) & 15]);
    return out;
}

} // namespace devserver::account
