/*
 * Bridges voice rows and hold-to-talk to the AMR player and recorder through installed factories.
 * A row's end callback waits under a mutex until playOver takes it or stopPlay drops it.
 */
#include "Chat/ChatVoiceDevices.h"

#include "Chat/GroupVC.h"
#include "Chat/RecordTipImpl.h"
#include "Media/AMRRecorder.h"

AMRMsgVoicePlayer::AMRMsgVoicePlayer(OLAudioSession* session, std::unique_ptr<OLAudioOutputQueue> output,
                                     AudioOutputMgr* outputMgr)
    : m_player(session, std::move(output), outputMgr)
{
}

AMRMsgVoicePlayer::~AMRMsgVoicePlayer() { stopPlay(); }

bool AMRMsgVoicePlayer::startPlay(const QString& path, std::function<void()> over)
{
    {
        // Stored before playback starts, since the end may be reported on the output's thread
        // before startPlay returns; a failed start drops it uncalled.
        std::lock_guard lock(m_overMutex);
        m_over = std::move(over);
    }
    if (m_player.startPlay(path, this))
        return true;
    std::lock_guard lock(m_overMutex);
    m_over = nullptr;
    return false;
}

void AMRMsgVoicePlayer::stopPlay()
{
    {
        std::lock_guard lock(m_overMutex);
        m_over = nullptr;
    }
    m_player.stopPlay();
}

void AMRMsgVoicePlayer::playOver()
{
    std::function<void()> over;
    {
        std::lock_guard lock(m_overMutex);
        over = std::move(m_over);
        // A moved-from std::function has an unspecified state, so it is emptied explicitly.
        m_over = nullptr;
    }
    // Runs unlocked, because a callback that starts or stops this player would lock the same
    // non-recursive mutex again.
    if (over)
        over();
}

void OLInstallChatVoiceDevices(const ChatVoiceDevices& devices)
{
    if (devices.makeOutput) {
        // The lambda copies the struct, but its session and outputMgr stay raw pointers that must
        // outlive the factory.
        MsgVoicePlayer::setFactory([devices]() -> std::unique_ptr<MsgVoicePlayer> {
            return std::make_unique<AMRMsgVoicePlayer>(devices.session, devices.makeOutput(), devices.outputMgr);
        });
    } else {
        MsgVoicePlayer::setFactory(nullptr);
    }
    if (devices.makeInput) {
        RecordTipImpl::setRecorderFactory([devices] {
            return std::make_unique<AMRRecorder>(devices.session, devices.makeInput());
        });
    } else {
        RecordTipImpl::setRecorderFactory(nullptr);
    }
}
