// The service's web pages. On the TLS listener: the activity page "/web/activity" (a title, a link to a second
// page, a link that asks the application to invite relatives, and one that shares a video with its thumbnail) and
// that second page "/web/activity/more". On plain HTTP, the same activity as a foreign site would serve it,
// "/web/foreign" (clients open it under "localhost"): a page outside the service, which gets no token and whose
// calls the application drops. The help and feedback pages "/web/help" and "/web/feedback" (TLS; the
// configuration's "Help" and "Feedback" point at them). Each page remembers the query of its last load.
//
// Test hook: GET /test/web/last?page=activity|more|foreign|help|feedback answers {"query": Q, "loads": N}.
#include "Server.h"

#include <map>
#include <mutex>

namespace {

struct PageLoads {
    std::mutex mutex;
    std::map<std::string, std::pair<std::string, int>> byPage; // page -> (last query, loads)
};

PageLoads& loads()
{
    static PageLoads l;
    return l;
}

void remember(const std::string& page, const httplib::Request& req)
{
    const std::string target = req.target;
    const auto q = target.find('?');
    std::lock_guard lock(loads().mutex);
    auto& entry = loads().byPage[page];
    entry.first = q == std::string::npos ? "" : target.substr(q + 1);
    ++entry.second;
}

std::string activityPage(const std::string& title, const std::string& httpBase)
{
    // The bars of the share call's separator are escaped, as the application reads them.
    const std::string video = httpBase + "/feedmedia/activity.mp4";
    const std::string thumb = httpBase + "/fixtures/portrait/1.png";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>body{font-family:sans-serif;margin:16px;color:#333}h1{font-size:22px;color:#e8604c}"
           "a{display:block;margin:14px 0;padding:12px;border-radius:8px;background:#fbeae6;color:#c0463a;"
           "text-decoration:none;font-size:18px}</style></head><body><h1>" + title +
           "</h1><p>邀请您的亲人一起来参加家庭活动，分享视频赢积分。</p>"
           "<a id=\"more\" href=\"/web/activity/more\">活动详情</a>"
           "<a id=\"invite\" href=\"function:InviteBuddy\">邀请亲友</a>"
           "<a id=\"share\" href=\"function:ShareVideo:" + video + "%7C%7C%7C" + thumb + "\">分享视频</a>"
           "</body></html>";
}

// Answers a page: the load is remembered under `page`, the HTML served.
void servePage(const char* page, const httplib::Request& req, httplib::Response& res, const std::string& html)
{
    remember(page, req);
    res.set_content(html, "text/html; charset=utf-8");
}

void webActivityMore(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    servePage("more", req, res,
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>活动详情</title></head><body>"
              "<h1>活动详情</h1><p>每周一期，上传家庭视频即可参加。</p></body></html>");
}

void webHelp(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    servePage("help", req, res,
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>帮助</title></head><body>"
              "<h1>常见问题</h1><p>如何绑定电视？在侧边栏选择“绑定电视”，扫描电视上的二维码即可。</p></body></html>");
}

void webFeedback(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    servePage("feedback", req, res,
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>意见反馈</title></head><body>"
              "<h1>意见反馈</h1><form><textarea name=\"text\"></textarea><button>提交</button></form></body></html>");
}

void testWebLast(devserver::Server&, const httplib::Request& req, httplib::Response& res)
{
    std::lock_guard lock(loads().mutex);
    const auto it = loads().byPage.find(req.get_param_value("page"));
    if (it == loads().byPage.end())
        return devserver::replyJson(res, {{"query", nullptr}, {"loads", 0}});
    devserver::replyJson(res, {{"query", it->second.first}, {"loads", it->second.second}});
}

void webActivity(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    servePage("activity", req, res, activityPage("亲情活动", "http://" + server.hostPort()));
}

void webForeign(devserver::Server& server, const httplib::Request& req, httplib::Response& res)
{
    servePage("foreign", req, res, activityPage("外部页面", "http://" + server.hostPort()));
}

} // namespace

OL_DEVSERVER_FEATURE(web)
{
    server.tls().Get("/web/activity", server.handler(webActivity));
    server.tls().Get("/web/activity/more", server.handler(webActivityMore));
    const std::string tlsBase = "https://" + server.tlsHostPort();
    server.configSet("Help", tlsBase + "/web/help");
    server.configSet("Feedback", tlsBase + "/web/feedback");
    server.tls().Get("/web/help", server.handler(webHelp));
    server.tls().Get("/web/feedback", server.handler(webFeedback));
    server.http().Get("/web/foreign", server.handler(webForeign));
    server.testGet("/test/web/last", server.handler(testWebLast));
}
