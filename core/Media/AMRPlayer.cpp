/*
 * Streams a voice file by decoding a little at a time: startPlay opens the file, primes the
 * buffers and starts the output, and from then on each buffer that comes back through onPlayed is
 * refilled from the file. When the frames run out the returned buffers are counted, and the last
 * one leads to over(). The file, the counts and the delegate are shared by two threads under
 * m_fileMutex, while m_playing decides who does the teardown.
 */
#include "Media/AMRPlayer.h"

#include "Base/OLLog.h"
#include "Media/AMRFormat.h"
#include "Media/AudioOutputMgr.h"

#include <opencore-amrnb/interf_dec.h>

#include <QFile>

#include <cstring>

AMRPlayer::AMRPlayer(OLAudioSession* session, std::unique_ptr<OLAudioOutputQueue> output, AudioOutputMgr* outputMgr)
    : m_session(session)
    , m_output(std::move(output))
    , m_outputMgr(outputMgr)
    , m_decoder(Decoder_Interface_init())
{
}

AMRPlayer::~AMRPlayer()
{
    // Ends the output's callbacks before the decoder they use is released.
    stopPlay();
    Decoder_Interface_exit(m_decoder);
}

uint32_t AMRPlayer::hasReadSize() const
{
    std::lock_guard lock(m_fileMutex);
    return m_hasReadSize;
}

bool AMRPlayer::startPlay(const QString& path, AMRPlayDelegate* delegate)
{
    // Called before m_fileMutex is taken, because stopPlay locks it too and the mutex is not
    // recursive.
    stopPlay();
    {
        std::lock_guard lock(m_fileMutex);
        m_emptyBuffers = 0;
        m_buffersInUse = 0;
        m_delegate = delegate;
        if (!initFile(path))
            return false;
    }
    if (m_session) {
        m_session->setActive(false);
        m_session->setPlayAndRecord(true);
        m_session->setActive(true);
    }
    if (!m_output || !m_output->create(BufferBytes, BufferCount, [this](int index) { onPlayed(index); })) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueNewOutput")).arg(-1));
        std::lock_guard lock(m_fileMutex);
        closeFile();
        return false;
    }
    int filled = 0;
    {
        std::lock_guard lock(m_fileMutex);
        // Filling ends at the first buffer that gets no frame. A file of 12 frames gives 10, then
        // 2, then 0, so filled is 2 and the end of playback waits for two buffers, not three.
        while (filled < BufferCount && readPacketsIntoBuffer(filled) > 0)
            ++filled;
        m_buffersInUse = filled;
    }
    // Set before the output starts: stopPlay does nothing while this is false, so over() or a
    // failed start could not close the file and the session.
    m_playing.store(true);
    OLLog(OLLogLevelInfo, QStringLiteral("AMRPlay: openAutoSwitchMode"));
    if (m_outputMgr)
        m_outputMgr->openAutoSwitchMode();
    if (filled == 0) {
        // Nothing to play: over at once.
        over();
        return true;
    }
    if (!m_output->start()) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueStart")).arg(-1));
        stopPlay();
        return false;
    }
    return true;
}

void AMRPlayer::stopPlay()
{
    // The exchange lets one caller through; a second or concurrent call returns without touching
    // the output again.
    if (!m_playing.exchange(false))
        return;
    // Must run without m_fileMutex: stop() waits for a running handler, and onPlayed may itself be
    // waiting for that mutex.
    m_output->stop();
    OLLog(OLLogLevelInfo, QStringLiteral("AMRPlay: closeAutoSwitchMode"));
    if (m_outputMgr)
        m_outputMgr->closeAutoSwitchMode();
    if (m_session)
        m_session->setActive(false);
    std::lock_guard lock(m_fileMutex);
    closeFile();
}

void AMRPlayer::closeFile()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

bool AMRPlayer::initFile(const QString& path)
{
    closeFile();
    m_hasReadSize = 0;
    m_file = std::fopen(QFile::encodeName(path).constData(), "rb");
    if (!m_file) {
        OLLog(OLLogLevelError, QStringLiteral("Open audio file failed: %1").arg(path));
        return false;
    }
    char magic[AMRFileMagicSize];
    const size_t got = std::fread(magic, 1, AMRFileMagicSize, m_file);
    m_hasReadSize += static_cast<uint32_t>(got);
    if (got != AMRFileMagicSize || std::memcmp(magic, AMRFileMagic, AMRFileMagicSize) != 0) {
        OLLog(OLLogLevelError, QStringLiteral("Audio file is invalid: %1").arg(path));
        closeFile();
        return false;
    }
    return true;
}

// The caller holds m_fileMutex. The header byte gives the length of the rest: 0x04 has type 0, so
// 12 speech bytes follow and m_hasReadSize grows by 13. Types without speech bytes consume the
// header alone, yet still decode to a frame of 160 samples. A cut frame is counted in
// m_hasReadSize but not decoded.
int AMRPlayer::readFrames(int16_t* pcm)
{
    int frames = 0;
    while (m_file && frames < FramesPerBuffer) {
        unsigned char frame[AMRMaxFrameSize];
        if (std::fread(frame, 1, 1, m_file) != 1)
            break;
        const size_t speech = amrSpeechBytes(frame[0]);
        const size_t got = speech ? std::fread(frame + 1, 1, speech, m_file) : 0;
        m_hasReadSize += static_cast<uint32_t>(1 + got);
        if (got != speech)
            break; // cut short by the end of the file
        Decoder_Interface_Decode(m_decoder, frame, pcm + frames * AMRFrameSamples, 0);
        ++frames;
    }
    return frames;
}

int AMRPlayer::readPacketsIntoBuffer(int index)
{
    int16_t pcm[FramesPerBuffer * AMRFrameSamples] = {};
    const int frames = readFrames(pcm);
    // The count is in samples: ten frames are 1600 samples or 3200 bytes, half of a buffer.
    if (frames > 0 && !m_output->enqueue(index, pcm, static_cast<size_t>(frames) * AMRFrameSamples))
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueEnqueueBuffer")).arg(-1));
    return frames;
}

void AMRPlayer::onPlayed(int index)
{
    {
        std::lock_guard lock(m_fileMutex);
        if (readPacketsIntoBuffer(index) > 0)
            return;
        // With three buffers in use, the first two empty returns stop here and the third goes on
        // to over(), so sound still queued is played out. The lock ends with this block because
        // over() takes it again.
        if (++m_emptyBuffers < m_buffersInUse)
            return;
    }
    over();
}

// The delegate is called with the mutex released, so playOver may call stopPlay. With a delegate
// set, the player stays in the playing state until stopPlay is called.
void AMRPlayer::over()
{
    AMRPlayDelegate* delegate = nullptr;
    {
        std::lock_guard lock(m_fileMutex);
        delegate = m_delegate;
    }
    if (delegate)
        delegate->playOver();
    else
        stopPlay();
}
