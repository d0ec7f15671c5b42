#pragma once
// The requests of the feed managers (the family feed, the anonymous feed and the contests) and how they read
// their replies: a send failure keeps the send path's error; an "error_code" becomes the operation's code,
// keeping the service's code and text only where the operation wants them, or where the code has a text of its
// own.
#include "Manager/OLFormPost.h"

#include <QJsonObject>

#include <functional>
#include <memory>
#include <vector>

struct OLPublicFeedReplyRule {
    qint64 code;
    bool keepServer;
    std::vector<OLServerErrorText> texts = {};
};

OLReplyRead OLReadPublicFeedReply(const OLFormReply& reply, const OLPublicFeedReplyRule& rule);
// An error as the logs show it: the service's code, else the number.
QString OLPublicFeedErrorText(const OLError& e);

class OLAccountManager;
class OLAsyncCallback;
class QObject;

// One feed request: the endpoint's key, the fields (and files), how its reply is read, and the log lines of its
// failure ("...%1...": the error as OLPublicFeedErrorText gives it) and of its success.
struct OLFeedRequest {
    QString key;
    OLFormFields fields;
    OLPublicFeedReplyRule rule;
    QString failText;
    QString okText;
    QList<OLFormFile> files = {};
};
// Posts a feed request; on the main thread a failure is logged at level 0 and handed to callback, a readable
// reply is logged at level 2 and handed to onOk, which answers callback itself.
bool OLPostFeedRequest(QObject* guard, const OLFeedRequest& request, const OLAsyncCallback& callback,
                       std::function<void(const QJsonObject&)> onOk, OLError* error);
// The same, answering callback with what onReply makes of the reply (a plain success when onReply is empty).
bool OLAnswerFeedRequest(QObject* guard, const OLFeedRequest& request, const OLAsyncCallback& callback,
                         OLError* error, OLReplyMapper onReply = {});
// A new post with files (pictures, a video), told to callback through adding: state 1 with the fraction sent
// (logged as progressText, "...%1...") while the parts go out; refused, state 3 and progress 0 once onRefused
// (when given) has run; accepted, state 2 and progress 1 once onSent has filled the post from the reply.
struct OLAddingShareResult;
bool OLPostFeedUpload(QObject* guard, const OLFeedRequest& request, const std::shared_ptr<OLAddingShareResult>& adding,
                      const QString& progressText, const OLAsyncCallback& callback,
                      std::function<void(const QJsonObject&)> onSent, std::function<void()> onRefused, OLError* error);
// "sharecounts" of (object id, category) pairs, answered with the counts (a list of OLShareCount records) and
// logged as the counts of comments and praise; without pairs it fails at once (the error filled and callback
// answered). The token goes only when there is one.
void OLPostFeedCounts(QObject* guard, const QString& token, const QList<QPair<QString, int>>& objects,
                      const OLAsyncCallback& callback, OLError* error);
// "commentadd" of a public feed: refusals ERROR_00304 (too fast) and ERROR_00005 (a sensitive word) and the
// feed's own ownTexts keep their texts; on success the comment gets its tid, time and floor ("rows") from the
// reply, onAdded runs and callback gets the comment.
class OLComment;
bool OLPostFeedComment(QObject* guard, const OLFormFields& fields, const std::vector<OLServerErrorText>& ownTexts,
                       const std::shared_ptr<OLComment>& comment, const OLAsyncCallback& callback,
                       std::function<void()> onAdded, OLError* error);
// "userPraise" of an object (a post, a person) of its author (userId) and that praise type, answered with the
// praise record of the reply's object and total, praised by the logged-in user (the account of `accounts` when
// the reply arrives).
bool OLPostPraise(QObject* guard, const QString& token, const OLAccountManager* accounts, const QString& userId,
                  const QString& objectId, int praiseType, const OLAsyncCallback& callback, OLError* error);
// "cancelPraise" of an object (a post, an entry's vote, a person) of that praise type, answered with no result.
bool OLPostCancelPraise(QObject* guard, const QString& token, const QString& objectId, int praiseType,
                        const OLAsyncCallback& callback, OLError* error);
