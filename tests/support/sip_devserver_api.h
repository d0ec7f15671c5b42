#pragma once
// The service's HTTP API of a SipDevServer as the client calls it: form posts to /api/<endpoint>, and a new
// account through the client's registration steps. Only tests that call the API include it (it brings
// cpp-httplib and nlohmann::json).
#include "sip_devserver.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace oltest {

// A service endpoint (/api/<endpoint>) called with form fields (and files, as a multipart form); null without
// an answer.
inline nlohmann::json api(SipDevServer& server, const std::string& endpoint, const httplib::Params& fields,
                          const httplib::MultipartFormDataItems& files = {})
{
    httplib::Client c("127.0.0.1", server.httpPort());
    c.set_read_timeout(30, 0);
    const std::string path = "/api/" + endpoint;
    httplib::MultipartFormDataItems items = files;
    for (const auto& [name, value] : fields)
        items.push_back({name, value, "", ""});
    auto r = files.empty() ? c.Post(path.c_str(), fields) : c.Post(path.c_str(), items);
    return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
}

// A new account of the mobile number through the client's registration steps (number, the SMS code, the
// password), logged in: its user id and login token (empty when a step failed). It registers over SIP with the
// same password.
struct ApiLogin {
    std::string userId, token;
};
inline ApiLogin registerMobile(SipDevServer& server, const std::string& mobile, const std::string& password)
{
    const std::string ticket = api(server, "Register", {{"passport", mobile}}).value("ticket", "");
    api(server, "RegisterSendCode", {{"ticket", ticket}, {"mobileNo", mobile}});
    const std::string code = server.get("/test/sms?mobile=" + mobile).value("code", "");
    const std::string randomCode =
        api(server, "RegisterCheckCode", {{"ticket", ticket}, {"mobileNo", mobile}, {"checkCode", code}}).value("randomCode", "");
    api(server, "RegisterPassword", {{"ticket", ticket}, {"randomCode", randomCode}, {"password", password}});
    const nlohmann::json login = api(server, "Login", {{"passport", mobile}, {"password", password}});
    return login.is_object() ? ApiLogin{login.value("userId", ""), login.value("token", "")} : ApiLogin{};
}

} // namespace oltest
