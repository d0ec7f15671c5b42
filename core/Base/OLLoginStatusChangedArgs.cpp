/*
 * Takes the status change out of a posted result, yielding nullopt for a null result, another
 * payload type or an unrequested failure; the notification overload unwraps its object first.
 */
#include "Base/OLLoginStatusChangedArgs.h"

#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"

std::optional<OLLoginStatusChangedArgs> loginStatusOf(const OLAsyncResult* result, bool failedToo)
{
    if (!result || (!failedToo && !result->successed()) || !result->result().canConvert<OLLoginStatusChangedArgs>())
        return std::nullopt;
    return result->result().value<OLLoginStatusChangedArgs>();
}

std::optional<OLLoginStatusChangedArgs> loginStatusOf(const OLNotification& notification, bool failedToo)
{
    return loginStatusOf(notification.object(), failedToo);
}
