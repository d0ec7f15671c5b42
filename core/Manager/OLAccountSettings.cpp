/*
 * Reads and writes the user's switches in the standard user defaults and caches nothing in the
 * object, so a read sees what was stored last. The plain switches share read() and write(), and
 * each getter names its own fallback. The silence for update prompts is stored as a day instead of
 * a flag, so it runs out by itself.
 */
#include "Manager/OLAccountSettings.h"

#include "Utils/OLUserDefaults.h"

#include <QDate>

namespace {
constexpr const char* kNotifyUpSlient = "notifyUpSlient";
}

bool OLAccountSettings::read(const char* key, bool fallback)
{
    // Only a key without a value takes the fallback: a stored false stays false even where the
    // fallback is true.
    const QVariant v = OLUserDefaults::standardUserDefaults().objectForKey(QLatin1String(key));
    return v.isValid() ? v.toBool() : fallback;
}

void OLAccountSettings::write(const char* key, bool value)
{
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    defaults.setObject(value, QLatin1String(key));
    defaults.synchronize();
}

bool OLAccountSettings::shieldStranger() const { return read("shieldStranger", false); }
void OLAccountSettings::setShieldStranger(bool v) { write("shieldStranger", v); }
bool OLAccountSettings::isEarPhone() const { return read("isEarPhone", false); }
void OLAccountSettings::setIsEarPhone(bool v) { write("isEarPhone", v); }
bool OLAccountSettings::notifySing() const { return read("notifySing", true); }
void OLAccountSettings::setNotifySing(bool v) { write("notifySing", v); }
bool OLAccountSettings::notifyDance() const { return read("notifyDance", true); }
void OLAccountSettings::setNotifyDance(bool v) { write("notifyDance", v); }
bool OLAccountSettings::receiveNewMessageNotice() const { return read("receiveNewMessageNotice", true); }
void OLAccountSettings::setReceiveNewMessageNotice(bool v) { write("receiveNewMessageNotice", v); }
bool OLAccountSettings::friendValid() const { return read("friendValid", false); }
void OLAccountSettings::setFriendValid(bool v) { write("friendValid", v); }
bool OLAccountSettings::neightNoDisturb() const { return read("neightNoDisturb", false); }
void OLAccountSettings::setNeightNoDisturb(bool v) { write("neightNoDisturb", v); }

void OLAccountSettings::setNotifyUpSlient(bool v)
{
    // Kept as the day it was set: the silence ends with that day.
    OLUserDefaults defaults = OLUserDefaults::standardUserDefaults();
    if (v)
        defaults.setObject(QDate::currentDate().toString(Qt::ISODate), QLatin1String(kNotifyUpSlient));
    else
        defaults.removeObjectForKey(QLatin1String(kNotifyUpSlient));
    defaults.synchronize();
}

bool OLAccountSettings::notifyUpSlient() const
{
    // Compares today's local date with the stored text. Yesterday's entry simply stops matching,
    // so nothing has to clear it at midnight.
    return OLUserDefaults::standardUserDefaults().stringForKey(QLatin1String(kNotifyUpSlient))
        == QDate::currentDate().toString(Qt::ISODate);
}
