#include "OLPublicFeedReply.h"

OLReplyRead OLReadPublicFeedReply(const OLFormReply& reply, const OLPublicFeedReplyRule& rule)
{
    OLReplyErrors errors = OLReplyErrorsOf(rule.code, rule.texts);
    errors.keepTransportError = true;
    errors.useServerInfo = true;
    OLReplyRead read = OLReadReply(reply, errors);
    if (!read.ok && !reply.transportError && !rule.keepServer && !read.error.serverCode().isEmpty()) {
        // A mapped text stays; the service's own code and text do not.
        bool mapped = false;
        for (const auto& t : rule.texts)
            mapped = mapped || read.error.serverCode() == QLatin1String(t.serverCode);
        read.error = OLMakeError(read.error.code(), QString(), mapped ? read.error.message() : QString());
    }
    return read;
}

QString OLPublicFeedErrorText(const OLError& e)
{
    return e.serverCode().isEmpty() ? QString::number(e.code()) : e.serverCode();
}
