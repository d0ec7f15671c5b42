// The chat's voice devices as the application installs them: a recorder from the installed factory writes a
// voice file from the microphone, and a player from the installed factory plays that file to its end on the
// output, reporting the end once; a stopped player reports nothing.
#include "Chat/ChatVoiceDevices.h"
#include "Chat/GroupVC.h"
#include "Chat/RecordTipImpl.h"
#include "Media/AMRRecorder.h"
#include "Media/AudioOutputMgr.h"
#include "audio_standins.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Devices {
    oltest::FakeAudioSession session;
    oltest::SettableProximity proximity;
    AudioOutputMgr outputMgr{&session, &proximity};
    oltest::ScriptedAudioInput* input = nullptr;
    oltest::RecordingAudioOutput* output = nullptr;

    void install()
    {
        OLInstallChatVoiceDevices({&session, &outputMgr,
                                   [this] {
                                       auto o = std::make_unique<oltest::RecordingAudioOutput>();
                                       output = o.get();
                                       return o;
                                   },
                                   [this] {
                                       auto i = std::make_unique<oltest::ScriptedAudioInput>(oltest::tone(440, 8000, 8000 * 2));
                                       input = i.get();
                                       return i;
                                   }});
    }
    ~Devices() { OLInstallChatVoiceDevices({}); }
};

// Records two seconds through the installed recorder factory.
QString recordTwoSeconds(Devices& d, const QString& path)
{
    std::unique_ptr<AMRRecorder> recorder = RecordTipImpl::makeRecorder();
    EXPECT_NE(recorder, nullptr);
    if (!recorder || !recorder->startRecord(path))
        return {};
    for (int i = 0; i < 4; ++i)
        d.input->feed();
    recorder->stopRecord();
    EXPECT_EQ(recorder->getDuration(), 2);
    return path;
}

// Devices installed, two seconds recorded through the installed recorder, a player from the installed factory.
class ChatVoiceDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        d.install();
        file = recordTwoSeconds(d, dir.filePath(QStringLiteral("语音.amr")));
        ASSERT_FALSE(file.isEmpty());
        player = MsgVoicePlayer::make();
        ASSERT_NE(player, nullptr);
    }

    QTemporaryDir dir;
    Devices d;
    QString file;
    int overs = 0;
    std::unique_ptr<MsgVoicePlayer> player;
};

TEST_F(ChatVoiceDevices, RecordedFilePlaysToItsEndOnce)
{
    ASSERT_TRUE(player->startPlay(file, [this] { ++overs; }));
    EXPECT_TRUE(d.output->started());
    EXPECT_TRUE(d.outputMgr.switchMode()) << "the earpiece switch follows the proximity while a voice plays";
    for (int guard = 0; guard < 1000 && d.output->playNext();)
        ++guard;
    EXPECT_EQ(overs, 1);
    EXPECT_NEAR(double(d.output->played().size()), 2.0 * OLVoiceSampleRate, 0.05 * OLVoiceSampleRate);
    player->stopPlay();
    EXPECT_FALSE(d.outputMgr.switchMode());
    EXPECT_EQ(overs, 1);
}

TEST_F(ChatVoiceDevices, StoppedOrMissingPlaysReportNothing)
{
    ASSERT_TRUE(player->startPlay(file, [this] { ++overs; }));
    d.output->playNext();
    player->stopPlay();
    EXPECT_FALSE(d.output->playNext()) << "nothing plays after a stop";
    EXPECT_EQ(overs, 0);

    EXPECT_FALSE(player->startPlay(dir.filePath(QStringLiteral("missing.amr")), [this] { ++overs; }));
    EXPECT_EQ(overs, 0);

    OLInstallChatVoiceDevices({});
    EXPECT_EQ(MsgVoicePlayer::make(), nullptr);
    EXPECT_EQ(RecordTipImpl::makeRecorder(), nullptr);
}

} // namespace
