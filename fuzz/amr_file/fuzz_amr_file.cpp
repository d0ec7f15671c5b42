// Feeds outside bytes to the voice-message player as a downloaded file: it is written to a scratch file and
// played to the end through an output that plays nothing. Every queued buffer must fit the buffer size and
// hold whole frames, the end must come exactly once, and nothing may crash or hang.
#include "Media/AMRFormat.h"
#include "Media/AMRPlayer.h"
#include "client_fuzz.h"

#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdlib>
#include <deque>

namespace {

QString g_path;

class NullOutput : public OLAudioOutputQueue {
public:
    std::deque<int> queued;
    bool started = false;
    bool create(size_t bufferBytes, int bufferCount, PlayedHandler onPlayed) override
    {
        m_bytes = bufferBytes;
        m_count = bufferCount;
        m_handler = std::move(onPlayed);
        return true;
    }
    bool enqueue(int index, const int16_t*, size_t count) override
    {
        if (index < 0 || index >= m_count || count * sizeof(int16_t) > m_bytes || count % AMRFrameSamples != 0)
            std::abort();
        queued.push_back(index);
        return true;
    }
    bool start() override { return started = true; }
    void stop() override
    {
        started = false;
        queued.clear();
    }
    bool playNext()
    {
        if (!started || queued.empty())
            return false;
        const int index = queued.front();
        queued.pop_front();
        m_handler(index);
        return true;
    }

private:
    size_t m_bytes = 0;
    int m_count = 0;
    PlayedHandler m_handler;
};

struct CountingDelegate : AMRPlayDelegate {
    int overs = 0;
    void playOver() override { ++overs; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    olfuzz::startClient(argc, argv);
    g_path = QDir::home().filePath(QStringLiteral("voice.amr"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(g_path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    auto output = std::make_unique<NullOutput>();
    NullOutput* out = output.get();
    AMRPlayer player(nullptr, std::move(output), nullptr);
    CountingDelegate delegate;
    if (!player.startPlay(g_path, &delegate))
        return 0;
    while (out->playNext()) {
    }
    if (delegate.overs != 1 || player.hasReadSize() > size)
        std::abort();
    player.stopPlay();
    return 0;
}
