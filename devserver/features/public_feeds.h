#pragma once
// What the anonymous feed, its moderation and the photo contests offer the family feed's shared endpoints
// (sharecounts, commentlist, commentadd, commentdel, coutUserPraise, userPraise, cancelPraise) and each other.
#include "Server.h"

#include <optional>
#include <string>
#include <vector>

namespace devserver {

// Deletes the user's comment of that id from the comment lists kept under namespace ns (one JSON array per
// key) and answers the request: refused (ERROR_00303) when another user wrote it; false (nothing answered) when
// no list holds that id.
bool deleteOwnComment(Server& server, const char* ns, const std::string& user, long long commentId,
                      httplib::Response& res);

namespace anony {
// "UploadPicture", "UploadVideo" and "shareTextAdd" with "type" 600 are anonymous posts.
bool isAnonyPost(const httplib::Request& req);
void uploadPicture(Server& server, const httplib::Request& req, httplib::Response& res);
// An anonymous post of the stored pictures URLS with the request's words and alias; the post as kept.
json addPicturePost(Server& server, const std::string& user, const httplib::Request& req, const std::vector<std::string>& urls);
void uploadVideo(Server& server, const httplib::Request& req, httplib::Response& res);
void addLink(Server& server, const httplib::Request& req, httplib::Response& res);
// A post that is not deleted (taken-down ones included).
std::optional<json> post(Server& server, long long id);
// Reports past the threshold: the post is taken down ("delType" 1), the comment becomes type 9.
void takeDown(Server& server, long long id);
bool markComment(Server& server, long long commentId, int type);
// The counts answer of category 7 (visits under 57) for those object ids.
json counts(Server& server, const std::string& user, const std::vector<long long>& objectIds);
json commentPage(Server& server, long long objectId, long long first, long long count, bool newestFirst);
void addComment(Server& server, const std::string& user, const httplib::Request& req, httplib::Response& res);
// Deletes the user's anonymous comment of that id; false (nothing answered) when no anonymous comment has it.
bool deleteComment(Server& server, const std::string& user, long long commentId, httplib::Response& res);
json praiseView(Server& server, const std::string& user, long long objectId);
// What the feed held before anyone looked (the demo history): AUTHOR's post kept as given (aliasName, bAlias,
// spec, content, createAt, visits...) and announced to nobody; answers its id.
long long seedPost(Server& server, const std::string& author, json post);
// The comment notice (1100) of COMMENT on the anonymous post POST as the feed sends it (the post's "objInfo").
json commentNotice(const json& post, const json& comment);
// A comment on the post's next floor, kept as given (userId, realName, aliasName, bAlias, bAliasName, content,
// createAt; toRows and toUser for an answer); answers its floor.
int seedComment(Server& server, long long objectId, json comment);
// false (nothing answered) when the object is no anonymous post.
bool praise(Server& server, const std::string& user, long long objectId, bool add, httplib::Response& res);
} // namespace anony

namespace moderation {
// "Report" of a post ("from" 1) or a comment ("from" 2) of the anonymous feed.
bool isFeedReport(const httplib::Request& req);
void report(Server& server, const httplib::Request& req, httplib::Response& res);
// The blocker chose not to see the author's posts (for 30 days of the server's clock).
bool blocksPostsOf(Server& server, const std::string& blocker, const std::string& author);
// The owner of a post chose not to let the commenter comment on their posts (30 days).
bool blocksCommentsOf(Server& server, const std::string& owner, const std::string& commenter);
} // namespace moderation

namespace contests {
// A request of the contests on a shared endpoint: "type", or the first "types"/"categories", is 4, 8 or 20.
bool isContestRequest(const httplib::Request& req);
// The counts answer of the asked "objIds"/"categories" pairs: votes under "stats", comments under "comments".
json counts(Server& server, const httplib::Request& req);
void addComment(Server& server, const std::string& user, const httplib::Request& req, httplib::Response& res);
json commentGroups(Server& server, const httplib::Request& req);
// Takes back the caller's vote of today for an entry ("cancelPraise" of type 4 or 20).
void cancelVote(Server& server, const std::string& user, long long objectId, httplib::Response& res);
// Deletes the caller's comment of that id on an entry; false (nothing answered) when no entry's comment has it.
bool deleteComment(Server& server, const std::string& user, long long commentId, httplib::Response& res);
// Flowers given to an entry raise its flower total (nothing for an object that is no entry).
void addFlowers(Server& server, const std::string& objectId, long long count);
// What the contests held before anyone looked: an entry kept as given ({userId, role, content, pictures[],
// status, votes, flowers, createAt, ratio}); its record.
json seedEntry(Server& server, const json& entry);
// A comment on the entry of that object id kept as given (userId, realName, content, createAt); answers it as kept.
json seedComment(Server& server, long long objectId, json comment);
// A new picture entry of USER in the contest ROLE (4 or 20), shown at once; its record.
json addEntry(Server& server, const std::string& user, int role, const std::string& content, const json& picUrls);
// A picture upload that joins a contest ("show" 1; "type" 8 the hot mom contest, else the baby show): a new entry
// of USER under review (status 0) with the pictures URLS, the upload's "content" and "ratio". Answers the entry's
// record.
json addUploadedEntry(Server& server, const std::string& user, const httplib::Request& req, const std::vector<std::string>& urls);
} // namespace contests

} // namespace devserver
