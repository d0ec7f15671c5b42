// The Qt Multimedia audio devices on a machine without sound devices (test machines): starting fails cleanly,
// and the recorder and player built on them stay stopped.
#include "Media/AMRPlayer.h"
#include "Media/AMRRecorder.h"
#include "Media/AudioOutputMgr.h"
#include "audio/OLQtAudio.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Walks from the bare input and output devices up to the recorder and player built on them, and
// expects every start to be refused where the machine has no sound devices. The recorder and
// player take ownership of a device of their own but share one session, whose state shows whether
// a failed start left it active.
TEST(QtAudioDevices, WithoutDevicesNothingStarts)
{
    // A single input or output is enough to skip, since the expectations below cover both
    // directions.
    if (!QMediaDevices::audioInputs().isEmpty() || !QMediaDevices::audioOutputs().isEmpty())
        GTEST_SKIP() << "this machine has sound devices";
    QTemporaryDir dir;
    OLQtAudioSession session;
    OLNoProximitySensor proximity;
    AudioOutputMgr outputMgr(&session, &proximity);
    EXPECT_FALSE(outputMgr.isAutoSwitchEnabled());

    // Shared by the input's and the output's callbacks: 0 at the end means that neither was ever
    // called.
    int handed = 0;
    OLQtAudioInput input;
    EXPECT_FALSE(input.start(8000, 3, [&](const int16_t*, size_t) { return ++handed, true; }));
    float level = 1;
    EXPECT_FALSE(input.peakLevel(&level));

    OLQtAudioOutput output(&session);
    EXPECT_FALSE(output.create(6400, 3, [&](int) { ++handed; }));
    const int16_t samples[160] = {};
    EXPECT_FALSE(output.enqueue(0, samples, 160));
    EXPECT_FALSE(output.start());
    EXPECT_EQ(handed, 0);

    const QString file = dir.filePath(QStringLiteral("v.amr"));
    AMRRecorder recorder(&session, std::make_unique<OLQtAudioInput>());
    EXPECT_FALSE(recorder.startRecord(file));
    EXPECT_FALSE(recorder.isRunning());
    // The failed recording must not leave the shared session active for the player that follows.
    EXPECT_FALSE(session.active());

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file gets an AMR header and one frame, so that the player has something to open.
    f.write("#!AMR\n");
    f.write(QByteArray(1, char(0x04)) + QByteArray(12, '\0'));
    // Closing writes out the buffered bytes before the player opens the same path.
    f.close();
    AMRPlayer player(&session, std::make_unique<OLQtAudioOutput>(&session), &outputMgr);
    EXPECT_FALSE(player.startPlay(file, nullptr));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(outputMgr.switchMode());
}

} // namespace
