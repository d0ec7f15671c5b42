#pragma once
// The new-message signal: the chime "msgvoice" when the account's "notifySing" is on and the attention request
// ("vibration") when "notifyDance" is on, both through OLSystemSound. The chat screen switches it off while it is on
// screen. One instance for the process; main thread.
#include <QtGlobal>

class MsgVoiceManager {
public:
    static MsgVoiceManager* getInstance();
    void enablePlayVoice(bool enable) { m_enablePlay = enable; }
    bool enablePlay() const { return m_enablePlay; }
    void playVoice();
    // The chime and the attention request as the account's switches allow, whatever the chat screens ask.
    static void playSignals();

private:
    MsgVoiceManager() = default;
    bool m_enablePlay = true;
};
