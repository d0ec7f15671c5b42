#pragma once
// The accounts of devserver, shared by the login and profile endpoints: records in the store (namespace
// "account" by user id, with indexes by passport and by outside account), login tokens (namespace "token"),
// salted password hashes, and the check of the token every call carries.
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
void save(Server& server, const json& record);
// A new account with a fresh user id; the caller fills and saves it.
json create(Server& server);

void setPassword(json& record, const std::string& password);
bool checkPassword(const json& record, const std::string& password);

// A new login token for the user.
std::string issueToken(Server& server, const std::string& userId);
void revokeToken(Server& server, const std::string& token);
// The user id of a valid token, or empty.
std::string userOfToken(Server& server, const std::string& token);
// Checks the request's "token"; answers the user's record, or replies "ERROR_00003" and answers nothing.
std::optional<json> authorise(Server& server, const httplib::Request& req, httplib::Response& res);

// The record as the service shows it (no password material).
json publicView(const json& record);

std::string randomDigits(int count);
std::string randomToken();
bool isMobile(const std::string& text);
long long nowMs();

// SHA-256 of bytes, as 64 lower-case hexadecimal digits.
std::string sha256Hex(const std::string& bytes);

} // namespace devserver::account
