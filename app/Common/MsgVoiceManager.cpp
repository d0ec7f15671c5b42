/*
 * Plays the new-message signal: playVoice obeys the process-wide switch, while playSignals, which
 * it calls, looks only at the account's two settings and can be called directly to pass the switch
 * by.
 */
#include "MsgVoiceManager.h"

#include "Base/OLFactory.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAccountSettings.h"
#include "sound/OLSystemSound.h"

MsgVoiceManager* MsgVoiceManager::getInstance()
{
    static MsgVoiceManager instance;
    return &instance;
}

void MsgVoiceManager::playVoice()
{
    if (m_enablePlay)
        playSignals();
}

void MsgVoiceManager::playSignals()
{
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    // A missing account manager is treated like missing settings.
    OLAccountSettings* settings = accounts ? accounts->accountSettings() : nullptr;
    // Settings that cannot be read yet count as their defaults (both on).
    const bool sing = settings ? settings->notifySing() : true;
    const bool dance = settings ? settings->notifyDance() : true;
    if (sing)
        OLSystemSound::player().playSound(QStringLiteral("msgvoice.caf"));
    if (dance)
        OLSystemSound::player().vibrate();
}
