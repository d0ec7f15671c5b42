#pragma once
// What the chat, message-box and notice features offer each other and the SIP edge.
#include "Picture.h"
#include "Server.h"
#include "sip/SipEdge.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

// The SIP edge of this server (null before the edge feature started).
sip::SipEdge* sipEdge();

namespace chat {
// The edge's chat sink: keeps an accepted chat MESSAGE as a chat record, or refuses a blocked pair.
sip::EdgeChatVerdict onEdgeChat(const sip::EdgeChat& message);
// Whether `user` may not post a chat record (an upload, a forward) to the group (groupId not empty) or to the
// person toUser: true after answering the refusal ("ERROR_00911" outside the group, a blocked pair's code).
bool refusePost(Server& server, const std::string& user, const std::string& groupId, const std::string& toUser,
                httplib::Response& res);
// Keeps a chat record (an upload or a forward) as it stands.
void keepRecord(Server& server, const json& record);
// Writes a record over the one of the same time and tid, without telling anybody (a fixture's addresses moved).
void replaceRecord(Server& server, const json& record);
// Who takes part in a group's chat: its owner and its accepted members (user ids); empty for no group.
std::vector<std::string> groupMembers(Server& server, const std::string& groupId);
// Every chat record, ascending by time.
std::vector<json> records(Server& server);
// The person chat records between users a and b, ascending by time (read through their conversation's index).
std::vector<json> recordsBetween(Server& server, const std::string& a, const std::string& b);
// The person chat records the user sent or received, ascending by time.
std::vector<json> recordsOf(Server& server, const std::string& user);
// The key of the person conversation between user ids a and b (the same both ways): "<lower>><higher>".
std::string pairOf(const std::string& a, const std::string& b);
// Whether the text is well-formed UTF-8 (what a JSON string can hold).
bool isUtf8(std::string_view text);
// Whether the user has deleted the record from its history.
bool hiddenFor(const json& record, const std::string& user);
} // namespace chat

namespace groups {
// The owner and the accepted members of an open or reported group (user ids); empty for an unknown group.
std::vector<std::string> chatMembers(Server& server, const std::string& groupId);
// Whether the user is the group's owner or one of its accepted members (open or reported group).
bool isChatMember(Server& server, const std::string& groupId, const std::string& user);
// The group as lists show it ({id, userId, name, ...}); null for an unknown group.
json view(Server& server, const std::string& groupId);
// An open group whose first member is its owner and the others accepted members; `fields` may give its name,
// description, pic and createAt. A new id when groupId is empty. Answers the id.
std::string seed(Server& server, const std::string& groupId, const std::vector<std::string>& members, const json& fields);
// Keeps a whole group record as a fixture makes it ({owner, name, description, pic, status, lmtArea, lmtGender,
// createAt, capacity, update, members [{userId, status, roleType, at}]}) under a new id. Answers the id.
std::string keep(Server& server, json group);
// Replaces the group's picture address with what `change` makes of it (nothing for an unknown group).
void changePicture(Server& server, const std::string& groupId, const std::function<std::string(const std::string&)>& change);
} // namespace groups

namespace fixtures {
// A JSON document of the fixture folder (devserver/fixtures, or OL_DEVSERVER_FIXTURES); an empty object when
// the file is missing or no JSON.
json read(const std::string& name);
// The fixture folder itself.
std::string folder();
// The account of fixture person P ({realName, gender, birthYear, sign, portrait}) under PASSPORT, made once, its
// portrait the drawing at PORTRAIT_BASE + number + ".png". Call with the account lock held.
json person(Server& server, const std::string& passport, const json& p, const std::string& portraitBase, bool* made = nullptr);
// The recommended people of recommended_people.json as accounts, made once; answers {"added": n, "userIds": [...]}.
json addRecommended(Server& server, const std::string& portraitBase);
// A new account (no password) under MOBILE for the fixture entry {realName, gender, portrait}, its portrait the
// drawing at PORTRAIT_BASE + number + ".png". Takes the account lock.
json newPerson(Server& server, const std::string& mobile, const json& entry, const std::string& portraitBase);
// A test hook that gives one user ({"userId"} of an existing account) a fixture once: MAKE builds it and answers
// the reply, "added" included; a later call for the same user replies the stored answer with "added" 0.
void seedOncePerUser(Server& server, const httplib::Request& req, httplib::Response& res, const char* ns,
                     const std::function<json(const std::string& user)>& make);
} // namespace fixtures

namespace flowers {
// Keeps COUNT flowers that FROM gave TO at AT (ms) in both lists, as a send is kept, with POST's members (a contest
// entry's objectId and category) joined; nothing is paid and nobody is told (fixtures). Answers the entry.
json keep(Server& server, const std::string& from, const std::string& to, long long count, long long at, const json& post);
} // namespace flowers

namespace points {
// Member points: each change is a history entry {type, score, createAt, note}. Types: 1 an invite code,
// 2 a group created, 3 a refused group's points back, 4 given by a test, 7 a right quiz answer, 9 flowers sent.
long long total(Server& server, const std::string& user);
// Adds delta (negative: spends); false, nothing changed, when a spend is more than the user holds.
// extra's members join the history entry (an invite's "inviteUser", "inviteUserName", "inviteUserPic").
bool add(Server& server, const std::string& user, long long delta, int type, const std::string& note,
         const json& extra = json::object());
} // namespace points

namespace gifts {
// Keeps a user gift of catalogue gift GIFT_ID from FROM to TO made at AT_MS (status new); false for an unknown gift.
bool give(Server& server, const std::string& from, const std::string& to, long long giftId, const std::string& title,
          const std::string& content, long long atMs);
} // namespace gifts

namespace conversations {
// A new person chat record was kept: its receiver is pushed notice 419 with the conversation's new state.
void onNewChatRecord(Server& server, const json& record);
// A call the edge saw has ended: both sides are pushed notice 419 with their view of it.
void onCallEnded(Server& server, const std::string& caller, const std::string& callee, bool video, bool answered,
                 long long seconds);
// Keeps a call's end {caller, callee, video, answered, seconds, createAt} as history, without notices.
void keepCall(Server& server, const json& call);
// The user has read the peer's messages up to `at` (as "ConHistoryRead" marks it, without telling the peer).
void markRead(Server& server, const std::string& user, const std::string& peer, long long at);
} // namespace conversations

namespace box {
// A chat record was kept: the receiver's person entry (655), or each other member's group entry (625), takes
// it as content with one more unread message, and a receiver who is online is pushed notice 106 with the entry.
void onChatRecord(Server& server, const json& record);
// A relation with friendId was asked for or confirmed: the user's relation entry (600) about friendId, whose
// content is relation ({rtype, fromSelf, rname, rnOther, confirm}), goes in front and is pushed as notice 106.
// A changed relation that friendId accepted is the entry 608 with the same content.
void onRelation(Server& server, const std::string& user, const std::string& friendId, const json& relation, int type = 600);
// The user has read a chat: the user's entry of that chat (type 655 with the person, 625 with the group) has
// no unread message left.
void markChatRead(Server& server, const std::string& user, int type, const std::string& friendId);
// A group entry for user: 620 (an application; a new entry each time) or 625 (a member status record, which
// replaces the user's chat entry of the group), with record as content; pushed as notice 106 when online.
void onGroupRecord(Server& server, const std::string& user, int type, const std::string& groupId, const json& record);
// A review result (630) for the group's owner: content is the audit record; friendName and friendPic the group's.
void onGroupAudit(Server& server, const std::string& user, const std::string& groupId, const json& audit);
// A notice of the service (601) for user, unread, from the service sender, with text as content; pushed as notice
// 106 when online.
void onServiceNotice(Server& server, const std::string& user, const std::string& text);
} // namespace box

namespace notices {
// The service's own sender of notices, named to clients by the configuration value "sip-notice-sender".
inline constexpr const char* kServiceSender = "10000";
// Sends {noticeType, senderId, createAt, extraInfo} as "text/plain" from the service sender to a bound user;
// a user without a binding gets it from "GetNewMsg" later.
void send(Server& server, const std::string& user, int noticeType, const std::string& senderId,
          const json& extraInfo);
// The same to a bound user only; false (nothing queued) when the user has no binding.
bool push(const std::string& user, int noticeType, const std::string& senderId, const json& extraInfo);
} // namespace notices

namespace blacklist {
// Why `from` may not send to `to`: "ERROR_00222" when `from` has put `to` on its black list, "ERROR_00221"
// when `to` has put `from` on its; empty when neither has.
std::string refusal(Server& server, const std::string& from, const std::string& to);
// A count that moves whenever what refusal() reads changes (counting starts with the first call): an answer
// of refusal() read after the count stood at N holds as long as the count is N.
std::uint64_t changes(Server& server);
} // namespace blacklist

namespace relatives {
// The user ids of a user's confirmed relatives.
std::vector<std::string> confirmedOf(Server& server, const std::string& user);
// a and b become confirmed relatives of each other, without notices; each side's edge takes "rname",
// "rnameOther", "aliasName" and "rconfirmed" (0: the relation's names are not agreed yet) from aSide and bSide.
void link(Server& server, const std::string& a, const std::string& b, const json& aSide, const json& bSide);
// The relation type of user's edge to other (1 a relative, 4 a television...), when there is one.
void setRelationType(Server& server, const std::string& user, const std::string& other, int rtype);
// from has asked to (a waiting request of rtype 2 on both sides, from's side marked as the asker), without
// notices; to confirms it as any request.
void ask(Server& server, const std::string& from, const std::string& to);
// MOBILE, a number without an account, becomes user's relative under NAME (relation names not agreed).
void addNumber(Server& server, const std::string& user, const std::string& mobile, const std::string& name);
// Whether MOBILE is one of user's relatives without an account.
bool hasNumber(Server& server, const std::string& user, const std::string& mobile);
} // namespace relatives

namespace quiz {
// Keeps a quiz answer record as it stands ({id, qId, qTime, userId, groupId, isRight, getScore, userScore,
// groupScore, answer, createAt}); the rankings count it as any other. A player answers a turn once: a record for
// a turn the player answered already is not kept (false).
bool keepAnswer(Server& server, const json& answer);
// The turn running at WHEN (milliseconds of the service clock, earlier turns too): {qTime, id, answer} of its
// question.
json turnAt(Server& server, long long when);
} // namespace quiz

namespace feed {
// "UploadPicture" with share fields ("babySeason") and "UploadVideo" with "type" 2 are feed posts.
bool isSharePictureUpload(const httplib::Request& req);
void uploadSharePicture(Server& server, const httplib::Request& req, httplib::Response& res);
void uploadShareVideo(Server& server, const httplib::Request& req, httplib::Response& res);
// A video upload's parts: the movie (Media.h), and its first frame as a PNG or JPEG picture. On a refusal the
// answer (415 with the reason, or the service's "参数无效" for a missing part) is set and nothing is returned;
// otherwise the picture's type.
std::optional<PictureType> checkVideoUpload(const httplib::MultipartFormData& video,
                                            const httplib::MultipartFormData& image, httplib::Response& res);
// Keeps an uploaded file under /feedmedia (served with an ETag and byte ranges) and answers its address.
std::string storeMedia(Server& server, const std::string& content, const std::string& extension);
// A post (or a board message, which has the same fields) as list and detail endpoints give it, with its author's
// public fields.
json postView(Server& server, const json& post);
// In test mode, answers the refusal a test asked for through /test/feed/refuse; true when one was answered.
bool answerTestRefusal(Server& server, const std::string& endpoint, httplib::Response& res);
// The comment notice (1100) of COMMENT on the family post POST as the feed sends it: the comment with "type" 2
// and the post's "objInfo".
json commentNotice(const json& post, const json& comment);
// What the feed held before anyone looked: AUTHOR's post kept as given (type, info, createAt, ratio, length,
// refId, refCategory) under the next id, told to nobody and, with SEEN_BY, already seen by that user (no new-post
// mark). Answers the post as kept (id, objectId, tid).
json seedPost(Server& server, const std::string& author, json post, const std::string& seenBy);
// A comment kept as given (userId, realName, content, createAt; toUser and toRealName for an answer) under the
// next comment id; answers it as kept.
json seedComment(Server& server, long long objectId, json comment);
// USERS praised the post (each once).
void seedPraise(Server& server, long long objectId, const std::vector<std::string>& users);
} // namespace feed

namespace board {
// Board requests on shared endpoints: "UploadVideo" with "type" 5, the comment endpoints with "type(s)" 6.
bool isBoardRequest(const httplib::Request& req);
void uploadBoardVideo(Server& server, const httplib::Request& req, httplib::Response& res);
void commentlist(Server& server, const httplib::Request& req, httplib::Response& res);
void commentadd(Server& server, const httplib::Request& req, httplib::Response& res);
// Deletes the user's board comment of that id; false (nothing answered) when no board comment has that id.
bool commentdel(Server& server, const std::string& user, long long commentId, httplib::Response& res);
} // namespace board

} // namespace devserver
