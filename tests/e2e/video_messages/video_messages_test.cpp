// Video messages between two clients through devserver. The olcore child sends a recording exported by this
// system (the test movie re-encoded under the byte budget) to this process's registry; the player downloads the
// received message with the ring over its first picture and plays it. A message whose id would name a file
// outside the video folder ("../x") is downloaded under a name of its own inside it, and nothing else is touched.
#include "olcore_child.h"
#include "ol_test_wait.h"

#include "Base/OLEvents.h"
#include "Base/OLFactory.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/Model/OLMessage.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMessageManager.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "VideoRecord/VideoPlayViewController.h"
#include "movie/OLMovieExport.h"
#include "movie/OLMovieFile.h"
#include "movie/OLTestMovie.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <gtest/gtest.h>

// The player runs on Qt Multimedia's FFmpeg back end in tests (see tests/app/videorecord).
extern "C" void ol_test_before_application() { qputenv("QT_MEDIA_BACKEND", "ffmpeg"); }

namespace {

struct Local {
    oltest::SipDevServer server{"video messages salt"};
    oltest::TempDir root{"ol-videomsg"};
    QObject owner;
    OLMessageList received;
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok())
            return;
        ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
        if (OLMessageManager* m = OLFactory::GetInstance()->messageManager())
            m->eventMessageReceived().attachBlock(
                [this](const OLNotification& n) {
                    if (const OLMessagePtr msg = n.object() ? n.object()->result().value<OLMessagePtr>() : nullptr)
                        received.push_back(msg);
                },
                &owner);
    }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class VideoMessagesE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        window = new UIWindow;
        nav = new UINavigationController(new UIViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        window->setRootViewController(nullptr);
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Pushes a player of MESSAGE and waits until it plays.
    VideoPlayViewController* play(const OLMessagePtr& message, bool* sawRing)
    {
        auto* player = new VideoPlayViewController;
        player->setMessage(message);
        nav->pushViewController(player, false);
        *sawRing = player->loadProgress() != nullptr && !player->previewImage()->isHidden();
        EXPECT_TRUE(oltest::waitUntil([&] { return player->state() == VideoPlayViewController::State::Playing; }, 30000));
        return player;
    }
    UIWindow* window = nullptr;
    UINavigationController* nav = nullptr;
};

TEST_F(VideoMessagesE2E, AReceivedVideoMessageDownloadsWithTheRingAndPlays)
{
    // The sender's recording, exported as this system exports one.
    const QString dir = QString::fromStdString(local().root.path());
    OLTestMovieSpec spec;
    spec.seconds = 3;
    ASSERT_TRUE(OLWriteTestMovie(dir + "/rec.mov", spec));
    const OLMovieExportResult exported = OLExportMovieMp4(dir + "/rec.mov", dir + "/send.mp4");
    ASSERT_TRUE(exported.ok) << exported.error.toStdString();
    const OLMovieInfo info = OLReadMovieInfo(dir + "/send.mp4");
    ASSERT_TRUE(info.valid());
    info.firstFrame.save(dir + "/frame.jpg", "JPEG");
    const QByteArray sent = readFile(dir + "/send.mp4");

    oltest::OlcoreChild remote(local().root.path() + "/b", local().server);
    ASSERT_FALSE(remote.userId().empty()) << remote.log();
    remote.command(QStringLiteral("video %1 %2 3 %3 %4 %5")
                       .arg(Local::userId(), dir + "/send.mp4")
                       .arg(info.width)
                       .arg(info.height)
                       .arg(dir + "/frame.jpg")
                       .toStdString());
    ASSERT_TRUE(oltest::waitUntil(
        [&] {
            for (const OLMessagePtr& m : local().received)
                if (m->type() == 3)
                    return true;
            return false;
        },
        30000))
        << remote.log();
    OLMessagePtr message;
    for (const OLMessagePtr& m : local().received)
        if (m->type() == 3)
            message = m;
    ASSERT_FALSE(message->content().isEmpty());
    OLMessageManager* messages = OLFactory::GetInstance()->messageManager();
    ASSERT_TRUE(messages->getMessageVideoById(message->messageTid()).isEmpty()); // not on the phone yet

    bool ring = false;
    VideoPlayViewController* player = play(message, &ring);
    EXPECT_TRUE(ring);
    EXPECT_EQ(player->loadProgress(), nullptr); // the ring goes once the file is there
    const QString file = messages->getMessageVideoById(message->messageTid());
    ASSERT_FALSE(file.isEmpty());
    EXPECT_EQ(readFile(file), sent);
    EXPECT_TRUE(player->previewImage()->isHidden());
    EXPECT_FALSE(player->progress()->isHidden());
    nav->popViewControllerAnimated(false);

    // Played again: already on the phone, it starts at once without a ring.
    bool ringAgain = true;
    play(message, &ringAgain);
    EXPECT_FALSE(ringAgain);
    nav->popViewControllerAnimated(false);

    // A server id that would step out of the video folder names nothing outside it.
    const QString videoFolder = QDir(OLPersistentHelper::videoMessagePath()).absolutePath();
    const QString outside = QDir(videoFolder + "/..").absoluteFilePath("x.mp4");
    QFile::remove(outside);
    auto crafted = std::make_shared<OLMessage>(*message);
    crafted->setMessageTid(QStringLiteral("../x"));
    const QStringList before = QDir(videoFolder).entryList(QDir::Files);
    bool craftedRing = false;
    play(crafted, &craftedRing);
    EXPECT_TRUE(craftedRing);
    EXPECT_FALSE(QFile::exists(outside));
    const QString craftedFile = messages->getMessageVideoById(QStringLiteral("../x"));
    ASSERT_FALSE(craftedFile.isEmpty());
    EXPECT_EQ(QFileInfo(craftedFile).absolutePath(), videoFolder);
    EXPECT_EQ(QDir(videoFolder).entryList(QDir::Files).size(), before.size() + 1);
    EXPECT_EQ(readFile(craftedFile), sent);
}

} // namespace
