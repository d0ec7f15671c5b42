// Voice messages: the recorder's file, read back by FFmpeg's AMR-NB decoder and by our player; the player's
// buffering and end; the faults of opening and reading; output switching by the proximity sensor.
#include "Media/AMRFormat.h"
#include "Media/AMRPlayer.h"
#include "Media/AMRRecorder.h"
#include "Media/AudioOutputMgr.h"
#include "amr_checks.h"
#include "audio_standins.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using oltest::alignedCorrelation;
using oltest::decodeWithFfmpeg;
using oltest::FakeAudioSession;
using oltest::RecordingAudioOutput;
using oltest::ScriptedAudioInput;
using oltest::SettableProximity;

// A file that cannot be opened reads as an empty array, the same as an empty file, so the callers'
// size checks fail instead of reading on.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The ASSERT returns from this helper alone, so a failed open marks the test failed but the caller
// goes on. The bytes are flushed when `f` closes at the end of the scope, before a player opens
// the path.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Counts rather than flags, so that an end reported twice shows as 2.
struct CountingDelegate : AMRPlayDelegate {
    int overs = 0;
    void playOver() override { ++overs; }
};

class AmrVoiceMessages : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Records `buffers` half-second buffers of `source` into `file`.
    void record(const std::vector<int16_t>& source, int buffers, const QString& file)
    {
        // The raw pointer has to be taken before the move. It lets the test drive the input that
        // the recorder now holds, and is good only while the recorder lives.
        auto input = std::make_unique<ScriptedAudioInput>(source);
        ScriptedAudioInput* mic = input.get();
        AMRRecorder recorder(&session, std::move(input));
        ASSERT_TRUE(recorder.startRecord(file));
        EXPECT_TRUE(recorder.isRunning());
        for (int i = 0; i < buffers; ++i)
            ASSERT_TRUE(mic->feed());
        // Packets are counted in samples: 4000 per half-second buffer at 8000 samples a second.
        // The duration is in whole seconds, rounded down, so 3 buffers give 12000 packets and a
        // duration of 1, and one buffer gives 0.
        EXPECT_EQ(recorder.recordPacket(), buffers * 4000);
        EXPECT_EQ(recorder.getDuration(), buffers * 4000 / 8000);
        recorder.stopRecord();
        EXPECT_FALSE(recorder.isRunning());
        EXPECT_FALSE(mic->running());
    }

    // Plays `file` to the end through a recording output; answers what was played.
    std::vector<int16_t> playToEnd(const QString& file)
    {
        auto output = std::make_unique<RecordingAudioOutput>();
        RecordingAudioOutput* out = output.get();
        AMRPlayer player(&session, std::move(output), &outputMgr);
        // No delegate is given here, so playback must reach its end without one. EXPECT is used
        // because ASSERT cannot return from a function that answers a value.
        EXPECT_TRUE(player.startPlay(file, nullptr));
        while (out->playNext()) {
        }
        // Nobody called stopPlay: the player must leave the playing state by itself once the
        // output has nothing more to play.
        EXPECT_FALSE(player.isPlaying());
        return out->played();
    }

    QTemporaryDir dir;
    FakeAudioSession session;
    SettableProximity proximity;
    // Declared after the session and the sensor whose addresses it takes, so it is built after
    // them and destroyed before them.
    AudioOutputMgr outputMgr{&session, &proximity};
};

TEST_F(AmrVoiceMessages, ToneIsRecordedAsFramesThatFfmpegAndOurPlayerDecode)
{
    const auto source = oltest::tone(440, 6000, 12000);
    const QString file = path("tone.amr");
    record(source, 3, file);

    const QByteArray bytes = readAll(file);
    // A frame covers 160 samples, so 4000 samples fill exactly 25 frames and nothing is left over
    // between buffers. This check also guards the indexing of the loop below.
    ASSERT_EQ(bytes.size(), qsizetype(6 + 75 * 13)); // 25 frames of 13 bytes per half second
    EXPECT_EQ(bytes.left(6), QByteArray("#!AMR\n"));
    // The frame type sits in bits 3 to 6 of a frame's first byte, and type 0 is the 4.75 kbit/s
    // mode. Stepping by 13 works because all frames of that mode have the same size.
    for (int f = 0; f < 75; ++f)
        ASSERT_EQ((uint8_t(bytes[6 + f * 13]) >> 3) & 0x0F, 0) << "frame " << f << " is not 4.75 kbit/s";

    // The reference is the source put through the recorder's own amplify, sample by sample, not
    // the raw tone.
    std::vector<int16_t> amplified(source.size());
    std::transform(source.begin(), source.end(), amplified.begin(), AMRRecorder::amplify);
    const auto ffmpeg = decodeWithFfmpeg(bytes);
    ASSERT_EQ(ffmpeg.size(), size_t(75 * 160));
    EXPECT_GE(alignedCorrelation(amplified, ffmpeg, 400, 800), 0.8);

    const auto ours = playToEnd(file);
    ASSERT_EQ(ours.size(), size_t(75 * 160));
    // Two decoders of the same bytes must nearly agree, hence 0.99. The comparison with the source
    // above is looser because the speech codec is lossy.
    EXPECT_GE(alignedCorrelation(ffmpeg, ours, 40, 800), 0.99);
}

TEST_F(AmrVoiceMessages, SamplesAreRaisedOnlyWhereTheyCannotOverflow)
{
    // The pairs pin the exact limit on both sides of zero: 16382 is doubled to 32764, while 16383
    // passes unchanged. A sample above the limit is kept as it is, not clipped, so 32767 stays
    // 32767.
    const std::pair<int16_t, int16_t> cases[] = {
        {16382, 32764}, {16383, 16383}, {-16382, -32764}, {-16383, -16383}, {0, 0}, {100, 200}, {32767, 32767}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AMRRecorder::amplify(in), out) << in;
}

TEST_F(AmrVoiceMessages, PlayerKeepsThreeBuffersAndEndsWhenAllComeBackEmpty)
{
    const QString file = path("25.amr");
    record(oltest::tone(300, 4000, 4000), 1, file); // 25 frames

    auto output = std::make_unique<RecordingAudioOutput>();
    RecordingAudioOutput* out = output.get();
    AMRPlayer player(&session, std::move(output), &outputMgr);
    CountingDelegate delegate;
    ASSERT_TRUE(player.startPlay(file, &delegate));
    EXPECT_TRUE(out->started());
    // A full buffer holds 10 frames, 1600 samples. The 25 frames make 4000 samples, queued as 1600
    // + 1600 + 800, all before the first buffer is played.
    EXPECT_EQ(out->queuedSizes(), (std::vector<size_t>{1600, 1600, 800}));
    EXPECT_TRUE(outputMgr.switchMode()) << "the output follows the proximity sensor while playing";
    while (out->playNext()) {
    }
    // Three buffers come back with no more data to fill them, yet the delegate hears of the end
    // once.
    EXPECT_EQ(delegate.overs, 1);
    EXPECT_EQ(player.hasReadSize(), uint32_t(6 + 25 * 13));
    player.stopPlay();
    EXPECT_FALSE(outputMgr.switchMode());
    EXPECT_FALSE(session.active());
}

// What a file holds and how playback goes: whether it starts, how many samples play, whether the end comes.
TEST_F(AmrVoiceMessages, FileFaultsTable)
{
    QByteArray frame(13, '\0');
    frame[0] = 0x04; // 4.75 kbit/s, quality
    // A frame of this type is a single byte, so the reader must advance by 1 and not 13 to find
    // the next frame. It still takes up 160 samples of time, which is why its case expects 320.
    const QByteArray noData(1, char(15 << 3 | 0x04)); // type 15: header only
    // Sample counts are whole frames times 160, for example 11 * 160 = 1760, split as 1600 + 160.
    // The wrong magic shares its first five characters with the right one and differs only at the
    // sixth.
    struct Case {
        const char* name;
        bool exists;
        QByteArray content;
        bool starts;
        size_t samples;
    } cases[] = {
        {"missing file", false, {}, false, 0},
        {"empty file", true, {}, false, 0},
        {"wrong magic", true, QByteArray("#!AMR-WB\n") + frame, false, 0},
        {"magic only: over at once", true, QByteArray("#!AMR\n"), true, 0},
        {"three frames: fewer buffers than three", true, QByteArray("#!AMR\n") + frame + frame + frame, true, 480},
        {"last frame cut short is not decoded", true, QByteArray("#!AMR\n") + frame + frame.left(7), true, 160},
        {"frame without speech bytes", true, QByteArray("#!AMR\n") + noData + frame, true, 320},
        {"eleven frames: two buffers", true, QByteArray("#!AMR\n") + frame.repeated(11), true, 1760},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path("case.amr");
        // All cases share one path, so the file of the case before must go, or a case without a
        // file would find it.
        QFile::remove(file);
        if (c.exists)
            writeFile(file, c.content);
        auto output = std::make_unique<RecordingAudioOutput>();
        RecordingAudioOutput* out = output.get();
        AMRPlayer player(&session, std::move(output), &outputMgr);
        CountingDelegate delegate;
        ASSERT_EQ(player.startPlay(file, &delegate), c.starts);
        if (!c.starts) {
            EXPECT_FALSE(out->started());
            EXPECT_EQ(out->queued(), 0u);
            EXPECT_FALSE(player.isPlaying());
            continue;
        }
        while (out->playNext()) {
        }
        EXPECT_EQ(out->played().size(), c.samples);
        // This holds for the file with only the magic too: no sample is played, but the end is
        // still reported.
        EXPECT_EQ(delegate.overs, 1) << "the end is reported once";
        player.stopPlay();
    }
}

TEST_F(AmrVoiceMessages, RecorderFailuresLeaveItStopped)
{
    struct Case {
        const char* name;
        QString file;
        bool queueFails;
        // The file is opened before the queue is started, so a queue failure leaves a file behind,
        // while a missing folder leaves none.
        bool fileWritten;
    } cases[] = {
        {"file cannot be opened", path("no/such/folder/x.amr"), false, false},
        {"queue cannot start", path("q.amr"), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto input = std::make_unique<ScriptedAudioInput>(oltest::tone(440, 1000, 4000), c.queueFails);
        ScriptedAudioInput* mic = input.get();
        AMRRecorder recorder(&session, std::move(input));
        EXPECT_FALSE(recorder.startRecord(c.file));
        EXPECT_FALSE(recorder.isRunning());
        EXPECT_FALSE(mic->running());
        // After a failed start the input must refuse buffers, and the audio session must not stay
        // active.
        EXPECT_FALSE(mic->feed());
        EXPECT_FALSE(session.active());
        EXPECT_EQ(recorder.getLevelMeter(), 0.0f);
        EXPECT_EQ(QFile::exists(c.file), c.fileWritten);
    }
}

TEST_F(AmrVoiceMessages, StartingAgainTruncatesAndStoppedRecorderGivesNoBufferBack)
{
    const QString file = path("again.amr");
    auto input = std::make_unique<ScriptedAudioInput>(oltest::tone(440, 1000, 40000));
    ScriptedAudioInput* mic = input.get();
    AMRRecorder recorder(&session, std::move(input));
    ASSERT_TRUE(recorder.startRecord(file));
    ASSERT_TRUE(mic->feed());
    EXPECT_GT(recorder.getLevelMeter(), 0.0f);
    // Started again without a stop in between: the packet count returns to 0 and the file to its
    // 6-byte magic.
    ASSERT_TRUE(recorder.startRecord(file));
    EXPECT_EQ(recorder.recordPacket(), 0);
    EXPECT_EQ(readAll(file).size(), qsizetype(6));
    ASSERT_TRUE(mic->feed());
    recorder.stopRecord();
    // Only the second take remains: 6 + 25 * 13 = 331 bytes, although two buffers were fed in all.
    EXPECT_EQ(readAll(file).size(), qsizetype(6 + 25 * 13));
}

// Output switching. Each case: the steps, then the expected route, mode and proximity monitoring.
TEST_F(AmrVoiceMessages, OutputSwitchingTable)
{
    enum Step { Open, Close, Near, Away };
    struct Case {
        const char* name;
        bool sensor;
        std::vector<Step> steps;
        // Closing while near is put off: willClose is set, and mode and monitoring stay on, since
        // the sensor must still report the move away. That report then restores the loudspeaker
        // and ends all three. Closing while away takes effect at once.
        bool speaker, mode, willClose, monitoring;
    } cases[] = {
        {"near selects the earpiece", true, {Open, Near}, false, true, false, true},
        {"away selects the loudspeaker", true, {Open, Near, Away}, true, true, false, true},
        {"closing at the ear keeps the earpiece", true, {Open, Near, Close}, false, true, true, true},
        {"leaving the ear then ends the mode", true, {Open, Near, Close, Away}, true, false, false, false},
        {"opening twice changes nothing", true, {Open, Open}, true, true, false, true},
        {"closing when off", true, {Close}, true, false, false, false},
        {"closed mode ignores the sensor", true, {Open, Close, Near}, true, false, false, false},
        {"no sensor: mode without switching", false, {Open, Near}, true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, as the presence of a sensor is fixed at construction and no
        // route or mode may carry over.
        FakeAudioSession s;
        SettableProximity p(c.sensor);
        AudioOutputMgr mgr(&s, &p);
        EXPECT_EQ(mgr.isAutoSwitchEnabled(), c.sensor);
        for (Step step : c.steps) {
            switch (step) {
            case Open: mgr.openAutoSwitchMode(); break;
            case Close: mgr.closeAutoSwitchMode(); break;
            case Near: p.setNear(true); break;
            case Away: p.setNear(false); break;
            }
        }
        EXPECT_EQ(s.speakerRoute(), c.speaker);
        EXPECT_EQ(mgr.switchMode(), c.mode);
        EXPECT_EQ(mgr.willClose(), c.willClose);
        EXPECT_EQ(p.monitoring(), c.monitoring);
    }
}

} // namespace
