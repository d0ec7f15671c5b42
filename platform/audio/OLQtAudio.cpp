/*
 * Moves voice sound between the core's fixed-size buffers and the voice streams, which use these
 * objects as the QIODevice they write to or read from. On input, device or clip bytes pass through
 * writeData, which gathers full buffers and calls the filled handler. On output, enqueue copies
 * samples into a queue, readData drains it as the sink asks, and the index of each emptied buffer
 * goes back through the event loop. Output needs create before enqueue or start, and stop drops
 * the stream, the waiting sound and the handler.
 */
#include "audio/OLQtAudio.h"

#include "Base/OLLog.h"
#include "Utils/OLUserDefaults.h"
#include "multimedia/OLMultimedia.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstring>

// The earpiece setting may hold a device's description or its id. When the setting is empty or
// matches no present device, the result is empty and sound goes to the default output.
QByteArray OLQtAudioSession::outputDevice() const
{
    if (!m_speaker) {
        const QString earpiece = OLUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("earpieceAudioOutput"));
        if (!earpiece.isEmpty()) {
            for (const OLAudioOutputInfo& device : ol::audioOutputs()) {
                if (device.description == earpiece || QString::fromUtf8(device.id) == earpiece)
                    return device.id;
            }
        }
    }
    return {};
}

QString olMicrophoneClip()
{
    const QString v = qEnvironmentVariable("OL_MICROPHONE");
    // Cuts the five characters of the prefix: "file:/tmp/a.raw" gives "/tmp/a.raw".
    if (v.startsWith(QLatin1String("file:")))
        return v.mid(5);
    if (!v.isEmpty())
        OLLog(OLLogLevelError, QStringLiteral("OL_MICROPHONE: unknown source \"%1\"").arg(v));
    return {};
}

OLQtAudioInput::OLQtAudioInput(const QString& clip) : m_clipPath(clip) {}

OLQtAudioInput::~OLQtAudioInput() { stop(); }

bool OLQtAudioInput::start(size_t bufferBytes, int bufferCount, FilledHandler onFilled)
{
    stop();
    // A clip takes the place of the microphone before any device is asked for, so this path works
    // on a machine without one.
    if (!m_clipPath.isEmpty() && bufferBytes >= sizeof(int16_t) && bufferCount >= 1) {
        m_bufferSamples = bufferBytes / sizeof(int16_t);
        m_handler = std::move(onFilled);
        return startClip();
    }
    std::unique_ptr<OLVoiceStream> source;
    if (bufferBytes < sizeof(int16_t) || bufferCount < 1 || !(source = ol::makeVoiceInput(OLVoiceSampleRate))) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueNewInput")).arg(-1));
        return false;
    }
    // The core counts in bytes, the gathering in samples: 1600 bytes are 800 samples, a tenth of a
    // second at 8 kHz.
    m_bufferSamples = bufferBytes / sizeof(int16_t);
    m_pending.clear();
    m_pending.reserve(m_bufferSamples);
    m_handler = std::move(onFilled);
    // Must be open before the source starts, since the source writes its sound into this device.
    open(QIODevice::WriteOnly);
    m_source = std::move(source);
    m_source->setBufferSize(qsizetype(bufferBytes));
    m_source->start(this);
    if (m_source->error() != OLVoiceStream::NoError) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueStart")).arg(int(m_source->error())));
        stop();
        return false;
    }
    return true;
}

bool OLQtAudioInput::startClip()
{
    QFile file(m_clipPath);
    // The file is read once and kept for later starts. The read position is kept too, so a new
    // recording goes on where the last one left the clip.
    if (m_clip.isEmpty() && file.open(QIODevice::ReadOnly))
        m_clip = file.readAll();
    if (m_clip.size() < qsizetype(sizeof(int16_t))) {
        OLLog(OLLogLevelError, QStringLiteral("OL_MICROPHONE: cannot read \"%1\"").arg(m_clipPath));
        m_handler = nullptr;
        return false;
    }
    open(QIODevice::WriteOnly);
    // A twentieth of a second at a time, as a sound card hands over its periods.
    constexpr int kPeriodMs = 50;
    // At 8 kHz this is 8000 * 50 / 1000 = 400 samples, or 800 bytes.
    const qsizetype periodBytes = qsizetype(OLVoiceSampleRate) * kPeriodMs / 1000 * qsizetype(sizeof(int16_t));
    m_clipTimer = new QTimer(this);
    connect(m_clipTimer, &QTimer::timeout, this, [this, periodBytes] {
        QByteArray period;
        while (period.size() < periodBytes) {
            // Rounding to an even size leaves out an odd last byte, which would shift every later
            // sample. A clip of 300 bytes fills a period of 800 with 300, 300 and 200, and the
            // next period begins at byte 200. The size check in startClip keeps the divisor from
            // being zero.
            const qsizetype n = std::min(periodBytes - period.size(), m_clip.size() / 2 * 2 - m_clipAt);
            period += m_clip.mid(m_clipAt, n);
            m_clipAt = (m_clipAt + n) % (m_clip.size() / 2 * 2);
        }
        writeData(period.constData(), period.size());
    });
    m_clipTimer->start(kPeriodMs);
    return true;
}

void OLQtAudioInput::stop()
{
    // Cleared first, so that sound the source still delivers while it stops reaches nobody:
    // writeData's loop ends without a handler.
    m_handler = nullptr;
    delete m_clipTimer;
    m_clipTimer = nullptr;
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    if (isOpen())
        close();
    m_pending.clear();
}

bool OLQtAudioInput::peakLevel(float* level) const
{
    // Needs a running source or clip, and a buffer that has been filled; until then the caller's
    // value is left untouched.
    if ((!m_source && !m_clipTimer) || !m_levelRead)
        return false;
    *level = m_peak;
    return true;
}

qint64 OLQtAudioInput::writeData(const char* data, qint64 len)
{
    const int16_t* samples = reinterpret_cast<const int16_t*>(data);
    const size_t count = size_t(len) / sizeof(int16_t);
    for (size_t i = 0; i < count && m_handler;) {
        int16_t sample;
        // Copied bytewise because the incoming data need not be aligned for 16-bit access.
        std::memcpy(&sample, samples + i, sizeof sample);
        m_pending.push_back(sample);
        ++i;
        // Incoming chunks need not match the core's buffer size; a remainder waits in m_pending
        // for the next call.
        if (m_pending.size() == m_bufferSamples) {
            int peak = 0;
            for (int16_t s : m_pending)
                peak = std::max(peak, std::abs(int(s)));
            // Scales to 0 to 1: a peak of 16384 gives 0.5. The peak is taken as int because 32768,
            // the magnitude of the lowest sample, does not fit in 16 bits.
            m_peak = float(peak) / 32768.0f;
            m_levelRead = true;
            const bool again = m_handler(m_pending.data(), m_pending.size());
            m_pending.clear();
            if (!again)
                m_handler = nullptr;
        }
    }
    // Reports everything as taken, even after the handler has ended the recording, so the writer
    // does not see a short write.
    return len;
}

OLQtAudioOutput::OLQtAudioOutput(OLQtAudioSession* session) : m_session(session) {}

OLQtAudioOutput::~OLQtAudioOutput() { stop(); }

bool OLQtAudioOutput::create(size_t bufferBytes, int bufferCount, PlayedHandler onPlayed)
{
    stop();
    std::unique_ptr<OLVoiceStream> sink;
    if (bufferCount < 1 || !(sink = ol::makeVoiceOutput(m_session ? m_session->outputDevice() : QByteArray(), OLVoiceSampleRate))) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueNewOutput")).arg(-1));
        return false;
    }
    m_bufferBytes = bufferBytes;
    m_bufferCount = bufferCount;
    m_handler = std::move(onPlayed);
    m_sink = std::move(sink);
    return true;
}

bool OLQtAudioOutput::enqueue(int index, const int16_t* samples, size_t count)
{
    if (!m_sink || index < 0 || index >= m_bufferCount || count * sizeof(int16_t) > m_bufferBytes)
        return false;
    // Copies the samples, so the caller's memory is not needed after this returns.
    m_queued.push_back({index, QByteArray(reinterpret_cast<const char*>(samples), qsizetype(count * sizeof(int16_t)))});
    // Tells a sink that is already running that there is sound again. Buffers queued before start
    // simply wait.
    if (isOpen())
        emit readyRead();
    return true;
}

bool OLQtAudioOutput::start()
{
    if (!m_sink)
        return false;
    open(QIODevice::ReadOnly);
    m_sink->start(this);
    // An underrun only means that nothing is queued yet, so playback may start before the first
    // enqueue.
    if (m_sink->error() != OLVoiceStream::NoError && m_sink->error() != OLVoiceStream::UnderrunError) {
        OLLog(OLLogLevelError, QStringLiteral("%1 failed: %2").arg(QStringLiteral("AudioQueueStart")).arg(int(m_sink->error())));
        stop();
        return false;
    }
    return true;
}

void OLQtAudioOutput::stop()
{
    // Hand-backs already in the event loop carry the old number: one posted under 4 finds 5 and
    // does nothing, even if create has set a new handler by then.
    ++m_generation;
    if (m_sink) {
        m_sink->stop();
        m_sink.reset();
    }
    if (isOpen())
        close();
    m_queued.clear();
    m_handler = nullptr;
}

qint64 OLQtAudioOutput::bytesAvailable() const
{
    qint64 n = 0;
    for (const Queued& q : m_queued)
        n += q.bytes.size() - q.at;
    // Counts the unread rest of each buffer, so 1000 bytes read up to 400 add 600, plus whatever
    // QIODevice itself holds.
    return n + QIODevice::bytesAvailable();
}

// One read may span several buffers. With two of 1000 bytes and room for 1500, the first is
// emptied and its index posted, and the second stays at the front with 500 read. An empty queue
// gives 0 rather than -1, so a pause in the supply is not reported as an error.
qint64 OLQtAudioOutput::readData(char* data, qint64 maxlen)
{
    qint64 done = 0;
    while (done < maxlen && !m_queued.empty()) {
        Queued& q = m_queued.front();
        const qint64 n = std::min(maxlen - done, q.bytes.size() - q.at);
        std::memcpy(data + done, q.bytes.constData() + q.at, size_t(n));
        q.at += n;
        done += n;
        if (q.at == q.bytes.size()) {
            // Taken before pop_front, which destroys the entry q refers to.
            const int index = q.index;
            m_queued.pop_front();
            // Handed back from the event loop, not from inside the sink's read: the core may refill or stop.
            const quint64 generation = m_generation;
            QMetaObject::invokeMethod(
                this,
                [this, index, generation] {
                    if (generation == m_generation && m_handler)
                        m_handler(index);
                },
                Qt::QueuedConnection);
        }
    }
    return done;
}
