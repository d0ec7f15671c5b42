#pragma once
// The chat screen's voice devices: voice rows play through an AMRPlayer on the given output, hold-to-talk records
// through an AMRRecorder on the given microphone. The application installs the machine's devices (platform/audio)
// at start; tests install the stand-ins of tests/support the same way.
#include "Chat/MsgCells.h"
#include "Media/AMRPlayer.h"
#include "Media/OLAudioDevices.h"

#include <functional>
#include <memory>
#include <mutex>

class AudioOutputMgr;

// One voice row's playback over an AMRPlayer. The player reports the end on the output's thread; `over` is
// called there once, and never after stopPlay has returned.
class AMRMsgVoicePlayer : public MsgVoicePlayer, private AMRPlayDelegate {
public:
    AMRMsgVoicePlayer(OLAudioSession* session, std::unique_ptr<OLAudioOutputQueue> output, AudioOutputMgr* outputMgr);
    ~AMRMsgVoicePlayer() override;
    bool startPlay(const QString& path, std::function<void()> over) override;
    void stopPlay() override;

private:
    void playOver() override;

    AMRPlayer m_player;
    std::mutex m_overMutex; // `over` is read on the output's thread and cleared on the main thread
    std::function<void()> m_over;
};

struct ChatVoiceDevices {
    OLAudioSession* session = nullptr;
    AudioOutputMgr* outputMgr = nullptr;
    std::function<std::unique_ptr<OLAudioOutputQueue>()> makeOutput;
    std::function<std::unique_ptr<OLAudioInputQueue>()> makeInput;
};

// Sets the voice player factory of the rows and the recorder factory of hold-to-talk over DEVICES; a source
// left empty clears its factory (playing or recording then does nothing).
void OLInstallChatVoiceDevices(const ChatVoiceDevices& devices);
