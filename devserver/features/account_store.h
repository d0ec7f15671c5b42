#pragma once
// The accounts of devserver, shared by the login and profile endpoints: records in the store (namespace
// "account" by user id, with indexes by passport and by outside account), login tokens (namespace "token"),
// salted password hashes, one-time codes, and the check of the token every call carries.
#include "Server.h"

#include <mutex>
#include <optional>
#include <string>

namespace devserver::account {

// One lock over every read-modify-write of the account data.
std::mutex& lock();

// Records are JSON objects in the service's camel-case form plus "passwordHash" and "salt".
std::optional<json> find(Server& server, const std::string& userId);
std::optional<json> findByPassport(Server& server, const std::string& passport);
// Writes the record and its passport index in one transaction; a passport the record no longer has stops
// naming it.
void save(Server& server, const json& record);
// The alias index: an alias names the one account that holds it. Gives the record the alias unless another
// account holds it (then answers false and changes nothing); the alias the record held before is freed. The
// caller holds lock() and saves the record in the same transaction.
bool takeAlias(Server& server, json& record, const std::string& alias);
// A new account with a fresh user id; the caller fills and saves it (in one transaction with this call).
json create(Server& server);

void setPassword(json& record, const std::string& password);
bool checkPassword(const json& record, const std::string& password);

// A new login token for the user, valid kTokenLifeMs of the service clock (tests move the clock with /test/clock);
// an expired token gets "ERROR_00003" as any invalid one, and the client signs in again. Tokens carry the
// account's token generation: a token of an older generation is no longer valid.
inline constexpr long long kTokenLifeMs = 7LL * 24 * 3600 * 1000;
std::string issueToken(Server& server, const json& record);
void revokeToken(Server& server, const std::string& token);
// Starts a new token generation for the account: every token issued before stops working except `keep`,
// which moves to the new generation. The caller saves the record.
void revokeOtherTokens(Server& server, json& record, const std::string& keep);
// The user id of a valid token, or empty.
std::string userOfToken(Server& server, const std::string& token);
// Checks the request's "token"; answers the user's record, or replies "ERROR_00003" and answers nothing.
std::optional<json> authorise(Server& server, const httplib::Request& req, httplib::Response& res);

// The record as the service shows it (no password material).
json publicView(const json& record);

// One-time codes (SMS and picture codes) in a namespace by key: each is bound to what it was issued for
// (`boundTo`: a ticket, an account), allows kCodeTries wrong tries and lives kCodeLifeMs.
inline constexpr int kCodeTries = 5;
inline constexpr long long kCodeLifeMs = 10 * 60 * 1000;
enum class CodeCheck { Right, Wrong, Unusable };
void issueCode(Server& server, const char* ns, const std::string& key, const std::string& code,
               const std::string& boundTo);
// Checks a code: Right uses it up; Wrong counts a try (the last allowed try used up kills it); Unusable when
// there is no live code for `boundTo` (none sent, expired, tries used up, sent for something else).
CodeCheck checkCode(Server& server, const char* ns, const std::string& key, const std::string& boundTo,
                    const std::string& code);
// The live code under the key, or empty (test hooks).
std::string peekCode(Server& server, const char* ns, const std::string& key);

std::string randomDigits(int count);
std::string randomToken();
bool isMobile(const std::string& text);
// The service clock in milliseconds since 1970 (codes and outside tokens expire by it); tests move it forward.
long long nowMs();
void advanceClock(long long ms);

// SHA-256 of bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);

} // namespace devserver::account
