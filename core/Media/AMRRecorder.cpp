/*
 * Turns microphone buffers into AMR frames on disk. startRecord prepares the file and the session
 * before the queue starts; the queue then calls onFilled, which amplifies the samples, cuts them
 * into frames and passes them to encodeFrame. The file has no lock: it is opened before the queue
 * starts and closed after the queue has stopped, so the two threads do not use it at once.
 */
#include "Media/AMRRecorder.h"

#include "Base/OLLog.h"
#include "Media/AMRFormat.h"

#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cstring>

AMRRecorder::AMRRecorder(OLAudioSession* session, std::unique_ptr<OLAudioInputQueue> input)
    : m_session(session)
    , m_input(std::move(input))
    , m_encoder(Encoder_Interface_init(0))
{
}

AMRRecorder::~AMRRecorder()
{
    stopRecord();
    Encoder_Interface_exit(m_encoder);
}

// In integers (8000 + 1) / 2 is 4000 samples, hence 8000 bytes.
size_t AMRRecorder::calculateBufSize()
{
    // Half a second: ceil(8000 x 0.5) frames of 2 bytes.
    return static_cast<size_t>((OLVoiceSampleRate + 1) / 2) * sizeof(int16_t);
}

bool AMRRecorder::startRecord(const QString& path)
{
    stopRecord();
    setRecordPacket(0);
    m_file = std::fopen(QFile::encodeName(path).constData(), "wb");
    // The flush is checked as well, since stdio buffers these few bytes and a write error may show
    // only then.
    if (!m_file || std::fwrite(AMRFileMagic, 1, AMRFileMagicSize, m_file) != AMRFileMagicSize
        || std::fflush(m_file) != 0) {
        OLLog(OLLogLevelError, QStringLiteral("Open audio file failed: %1").arg(path));
        closeFile();
        return false;
    }
    if (m_session) {
        m_session->setPlayAndRecord(true);
        m_session->setActive(true);
    }
    // Set before the queue starts, because onFilled answers with this flag and an early buffer
    // would otherwise not go back to the queue.
    m_isRunning.store(true);
    if (!m_input
        || !m_input->start(calculateBufSize(), BufferCount,
                           [this](const int16_t* samples, size_t count) { return onFilled(samples, count); })) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueStart")).arg(-1));
        m_isRunning.store(false);
        if (m_session)
            m_session->setActive(false);
        closeFile();
        return false;
    }
    return true;
}

void AMRRecorder::stopRecord()
{
    if (!m_isRunning.exchange(false))
        return;
    // The queue stops first: once stop() returns no handler can write, and the file can be closed.
    m_input->stop();
    if (m_session)
        m_session->setActive(false);
    closeFile();
}

void AMRRecorder::closeFile()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

float AMRRecorder::getLevelMeter() const
{
    float level = 0;
    if (!m_input || !m_input->peakLevel(&level)) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueGetProperty")).arg(-1));
        return 0;
    }
    return std::clamp(level, 0.0f, 1.0f);
}

// A full buffer of 4000 samples makes exactly 25 frames. One of 4100 makes 26, the last holding
// 100 samples and 60 zeros, because the encoder takes whole frames. The counter adds the 4100 real
// samples, not the padding, so getDuration stays true to the recording.
bool AMRRecorder::onFilled(const int16_t* samples, size_t count)
{
    int16_t frame[AMRFrameSamples];
    for (size_t at = 0; at < count; at += AMRFrameSamples) {
        const size_t n = std::min<size_t>(AMRFrameSamples, count - at);
        for (size_t i = 0; i < n; ++i)
            frame[i] = amplify(samples[at + i]);
        std::fill(frame + n, frame + AMRFrameSamples, int16_t{0});
        encodeFrame(frame);
    }
    // Each half second reaches the file: what was recorded survives a crash, and a reader sees whole frames.
    if (m_file)
        std::fflush(m_file);
    m_recordPacket.fetch_add(static_cast<int64_t>(count));
    return m_isRunning.load();
}

// The encoder's result includes the header byte, so out can go to the file as it is: 13 bytes for
// each frame in this mode.
void AMRRecorder::encodeFrame(int16_t* frame)
{
    unsigned char out[AMRFrameBytes] = {};
    const int bytes = Encoder_Interface_Encode(m_encoder, MR475, frame, out, 0);
    if (bytes > 0 && m_file)
        std::fwrite(out, 1, static_cast<size_t>(bytes), m_file);
}
