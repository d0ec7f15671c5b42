#pragma once
// The user's switches, kept in the user defaults; each setter stores at once.
#include <QString>

class OLAccountSettings {
public:
    bool shieldStranger() const;           // "shieldStranger", NO when absent
    void setShieldStranger(bool v);
    bool isEarPhone() const;               // "isEarPhone", NO
    void setIsEarPhone(bool v);
    bool notifySing() const;               // "notifySing", YES: sound for new messages and calls
    void setNotifySing(bool v);
    bool notifyDance() const;              // "notifyDance", YES: vibration
    void setNotifyDance(bool v);
    bool receiveNewMessageNotice() const;  // "receiveNewMessageNotice", YES
    void setReceiveNewMessageNotice(bool v);
    bool friendValid() const;              // "friendValid", NO
    void setFriendValid(bool v);
    bool neightNoDisturb() const;          // "neightNoDisturb", NO
    void setNeightNoDisturb(bool v);
    // YES silences update prompts for the rest of the day; notifyUpSlient() tells whether they are silenced.
    void setNotifyUpSlient(bool v);
    bool notifyUpSlient() const;

private:
    static bool read(const char* key, bool fallback);
    static void write(const char* key, bool value);
};
