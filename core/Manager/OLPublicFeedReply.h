#pragma once
// The reply reading the anonymous feed and the contests share: a send failure keeps the send path's error; an
// "error_code" becomes the operation's code, keeping the service's code and text only where the operation wants
// them, or where the code has a text of its own.
#include "Manager/OLFormPost.h"

#include <vector>

struct OLPublicFeedReplyRule {
    qint64 code;
    bool keepServer;
    std::vector<OLServerErrorText> texts = {};
};

OLReplyRead OLReadPublicFeedReply(const OLFormReply& reply, const OLPublicFeedReplyRule& rule);
// An error as the logs show it: the service's code, else the number.
QString OLPublicFeedErrorText(const OLError& e);

class OLAsyncCallback;
class QObject;
// "cancelPraise" of an object (a post, an entry's vote, a person) of that praise type, answered with no result.
bool OLPostCancelPraise(QObject* guard, const QString& token, const QString& objectId, int praiseType,
                        const OLAsyncCallback& callback, OLError* error);
