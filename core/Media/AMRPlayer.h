#pragma once
// Plays a voice-message file through the output: up to ten frames at a time are decoded into 8 kHz PCM and
// three buffers are kept in turn. Playback is over when every buffer in use has come back with nothing left to
// play (a file with no frame at all is over at once); the delegate is told, or the player stops itself. A file
// that is missing or lacks the magic starts nothing (startPlay answers false); a frame cut short by the end of the
// file is not decoded. While it plays, the output follows the proximity sensor (AudioOutputMgr).
// Start and stop run on the main thread; buffers come back, and playOver is called, on the output's thread.
#include "Media/OLAudioDevices.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

class AudioOutputMgr;

class AMRPlayDelegate {
public:
    virtual ~AMRPlayDelegate() = default;
    virtual void playOver() = 0;
};

class AMRPlayer {
public:
    static constexpr int BufferCount = 3;
    static constexpr int FramesPerBuffer = 10;
    static constexpr size_t BufferBytes = 6400; // room for 20 frames; ten are used

    AMRPlayer(OLAudioSession* session, std::unique_ptr<OLAudioOutputQueue> output, AudioOutputMgr* outputMgr);
    ~AMRPlayer();
    AMRPlayer(const AMRPlayer&) = delete;
    AMRPlayer& operator=(const AMRPlayer&) = delete;

    bool startPlay(const QString& path, AMRPlayDelegate* delegate);
    void stopPlay();
    bool isPlaying() const { return m_playing.load(); }
    // Bytes read from the file so far (magic included).
    uint32_t hasReadSize() const;

private:
    bool initFile(const QString& path);
    // Reads and decodes up to ten frames into `pcm`; answers the number of frames.
    int readFrames(int16_t* pcm);
    int readPacketsIntoBuffer(int index);
    void onPlayed(int index);
    void over();
    void closeFile();

    OLAudioSession* m_session;
    std::unique_ptr<OLAudioOutputQueue> m_output;
    AudioOutputMgr* m_outputMgr;
    void* m_decoder = nullptr;
    mutable std::mutex m_fileMutex; // the file and the counts: start/stop on main, refills on the output's thread
    std::FILE* m_file = nullptr;
    uint32_t m_hasReadSize = 0;
    int m_buffersInUse = 0;
    int m_emptyBuffers = 0;
    AMRPlayDelegate* m_delegate = nullptr;
    std::atomic<bool> m_playing{false};
};
