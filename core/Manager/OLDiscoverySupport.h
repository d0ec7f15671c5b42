#pragma once
// What the discovery managers (may-know, people nearby, recommended users, bottles, Weibo follows) share: the
// login token their requests carry and the completion of a callback.
#include "Base/OLAsyncCallback.h"
#include "Base/OLLoginStatusChangedArgs.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class OLBuddy;
class OLLoginState;
class OLNotification;
class QJsonObject;

// True when a secret may travel to the address: https, or any scheme to a loopback host (127.0.0.0/8, ::1,
// "localhost"), where it never leaves the machine.
bool OLIsSafeForSecrets(const QUrl& address);
// Writes a recommended or followed user's public fields into a record: name ("realName"), pinyin, gender
// (converted), both portraits from "picUrl", signature ("sign") and the age text ("age") into the birth-year
// field, where the discovery cells read it. An absent member clears its field.
void OLFillBuddyFromUserObject(OLBuddy& buddy, const QJsonObject& user);
