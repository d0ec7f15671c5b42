#pragma once
// sipp as users of devserver's SIP edge, the same-run anchor of the engine benchmarks that go through the edge:
// a user with a login token (made through the service's registration steps), sipp runs over one TCP connection
// each (stopped by their process id), and the times sipp wrote in its message trace (-trace_msg, microseconds).
// sipp's own response-time statistics have millisecond steps; its message trace stamps every message it sends
// or takes in. The scenarios are in bench/support/sipp.
#include "child_process.h"
#include "clone_paths.h"
#include "sip_devserver.h"
#include "sip_devserver_api.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace olbench {

// One message of a sipp message trace: when sipp sent or took it in (seconds of the wall clock), its first line
// and its Call-ID.
struct SippTraced {
    double at = 0;
    bool sent = false;
    std::string firstLine;
    std::string callId;
};

// The messages of a sipp message trace file, in order.
inline std::vector<SippTraced> readSippTrace(const std::string& path)
{
    std::vector<SippTraced> out;
    std::istringstream in(oltest::readTextFile(path));
    std::string line;
    const std::string rule = "----------------------------------------------- ";
    enum { kNone, kKind, kBlank, kFirst, kHeaders } step = kNone;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(rule, 0) == 0) {
            std::tm tm{};
            int micros = 0;
            const std::string stamp = line.substr(rule.size());
            if (std::sscanf(stamp.c_str(), "%d-%d-%d %d:%d:%d.%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                            &tm.tm_min, &tm.tm_sec, &micros) != 7)
                continue;
            tm.tm_year -= 1900;
            tm.tm_mon -= 1;
            tm.tm_isdst = -1;
            SippTraced t;
            t.at = double(std::mktime(&tm)) + micros / 1e6;
            out.push_back(t);
            step = kKind;
        } else if (step == kKind) {
            out.back().sent = line.find("message sent") != std::string::npos;
            step = kBlank;
        } else if (step == kBlank) {
            step = line.empty() ? kFirst : kHeaders;
        } else if (step == kFirst) {
            out.back().firstLine = line;
            step = kHeaders;
        } else if (step == kHeaders && (line.rfind("Call-ID:", 0) == 0 || line.rfind("i:", 0) == 0)) {
            const std::size_t b = line.find_first_not_of(' ', line.find(':') + 1);
            out.back().callId = b == std::string::npos ? "" : line.substr(b);
            step = kNone;
        }
    }
    return out;
}

// Per Call-ID, the microseconds from the first message that starts with `from` (sent or taken in as `fromSent`
// says) to the first one after it that starts with `to`; calls without both are left out.
inline std::vector<double> sippSpans(const std::vector<SippTraced>& trace, const std::string& from, bool fromSent,
                                     const std::string& to, bool toSent)
{
    std::map<std::string, double> started;
    std::map<std::string, bool> done;
    std::vector<double> spans;
    for (const SippTraced& t : trace) {
        if (t.sent == fromSent && t.firstLine.rfind(from, 0) == 0 && !started.count(t.callId)) {
            started[t.callId] = t.at;
        } else if (t.sent == toSent && t.firstLine.rfind(to, 0) == 0 && started.count(t.callId) && !done[t.callId]) {
            done[t.callId] = true;
            spans.push_back((t.at - started[t.callId]) * 1e6);
        }
    }
    return spans;
}

inline double medianOf(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// A user of the service for sipp: an account of its own through the registration steps, with its login token.
inline oltest::ApiLogin sippUser(oltest::SipDevServer& server, int n)
{
    char mobile[32];
    std::snprintf(mobile, sizeof mobile, "1390000%04d", n % 10000);
    return oltest::registerMobile(server, mobile, "sipp-pw-" + std::to_string(n));
}

// Whether the edge holds a binding of the user.
inline bool boundAtEdge(oltest::SipDevServer& server, const std::string& userId)
{
    const nlohmann::json bindings = server.info().value("bindings", nlohmann::json::array());
    return std::any_of(bindings.begin(), bindings.end(), [&](const nlohmann::json& b) {
        return b.is_object() && b.value("user", "") == userId;
    });
}

// One sipp process over one TCP connection to the edge, as `user`: scenario `scenario` of bench/support/sipp,
// with `extra` arguments; its message trace goes to `dir`/`name`.trace. Stopped by its process id.
class SippAtEdge {
public:
    SippAtEdge(oltest::SipDevServer& server, const oltest::ApiLogin& user, const std::string& dir,
               const std::string& name, const std::string& scenario, std::vector<std::string> extra)
        : trace_(dir + "/" + name + ".trace")
    {
        std::vector<std::string> args{"-sf", oltest::sourcePath("bench/support/sipp/" + scenario),
                                      "127.0.0.1:" + std::to_string(server.edgePort()),
                                      "-t", "t1", "-i", "127.0.0.1", "-p", std::to_string(oltest::freePort()),
                                      "-key", "user", user.userId, "-key", "token", user.token,
                                      "-nostdin", "-trace_msg", "-message_file", trace_, "-trace_err",
                                      "-error_file", dir + "/" + name + ".errors"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<oltest::ChildProcess>("/usr/bin/sipp", args, dir + "/" + name + ".out",
                                                          dir + "/" + name + ".err", std::map<std::string, std::string>{},
                                                          dir);
    }
    bool exited() { return process_->exited(); }
    int exitCode() const { return process_->exitCode(); }
    void stop() { process_->stop(); }
    std::vector<SippTraced> trace() const { return readSippTrace(trace_); }

private:
    std::string trace_;
    std::unique_ptr<oltest::ChildProcess> process_;
};

} // namespace olbench
