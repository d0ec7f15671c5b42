#pragma once
// The login status and the login status event's argument: the result of every "ol.event.loginstatuschanged"
// post. A successful post carries the new status; a failed one (a login that did not go through) carries the
// status kept and the error. loginStatusOf is the one reader of the event.
#include <QMetaType>
#include <optional>

class OLAsyncResult;
class OLNotification;

enum class OLLoginStatus : int {
    LoggedOut = 0,
    LoggingIn = 1,
    LoggedIn = 2,
    LoggingOut = 4,
    Offline = 8, // SIP registration lost while logged in
};

struct OLLoginStatusChangedArgs
{
    OLLoginStatus newLoginStatus = OLLoginStatus::LoggedOut;
    OLLoginStatus oldLoginStatus = OLLoginStatus::LoggedOut;
    OLLoginStatus preOldLoginStatus = OLLoginStatus::LoggedOut; // the status before the old one
};
Q_DECLARE_METATYPE(OLLoginStatusChangedArgs)

// The change a login status post carries: none for a post that is not one, and none for a failed change unless
// `failedToo` (then the status kept after the failure).
std::optional<OLLoginStatusChangedArgs> loginStatusOf(const OLAsyncResult* result, bool failedToo = false);
std::optional<OLLoginStatusChangedArgs> loginStatusOf(const OLNotification& notification, bool failedToo = false);

// The status as its number, for log lines and the service's fields.
inline int OLLoginStatusNumber(OLLoginStatus status) { return static_cast<int>(status); }
