// Video bottles through the window: "发视频漂流瓶" opens the call screens' recorder (the capture stand-in records
// the test movie), "使用" sends the movie to the sea's peer, and the service keeps it as a video bottle with its
// first picture. Each send writes its first picture to a file of its own, deleted once the send is answered: two
// sends leave two bottles with their own pictures and no picture file behind.
#include "contact_service_fixture.h"
#include "ui_driving.h"

#include "DriftBottle/BottleViewController.h"
#include "DriftBottle/ui/BottleSeaView.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLLoginManager.h"
#include "VideoRecord/VideoRecordViewController.h"
#include "capture/OLTestMovieCaptureSession.h"

#include <QDir>
#include <QJsonArray>
#include <QUrlQuery>

#include <cstdlib>

// The recorder's review plays on Qt Multimedia's FFmpeg back end (the GStreamer one aborts at exit here). The
// program's temporary folder is already its own (the test main's), so the pictures it finds there are its own.
extern "C" void ol_test_before_application() { qputenv("QT_MEDIA_BACKEND", "ffmpeg"); }

namespace {

class VideoBottles : public contacttest::ContactServiceFixture {
protected:
    void SetUp() override
    {
        ContactServiceFixture::SetUp();
        OLCaptureSession::setFactory([this] { return std::make_unique<OLTestMovieCaptureSession>(options); });
    }
    void TearDown() override
    {
        OLCaptureSession::setFactory({});
        ContactServiceFixture::TearDown();
    }
    QJsonArray serviceList()
    {
        QUrlQuery q{{"token", logintest::AppHarness::login()->token()}, {"firstNumber", "0"}, {"countNumber", "20"}};
        return h.server()->postJson(QStringLiteral("/api/piao_list?") + q.toString(QUrl::FullyEncoded), {}).value("historys").toArray();
    }
    static QStringList previews()
    {
        return QDir(OLPersistentHelper::tempDirectory()).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
    // A video bottle of about SECONDS through the recorder opened from the sea.
    void sendVideoBottle(BottleViewController* sea, double seconds)
    {
        uitest::tap(sea->seaView()->throwButton());
        ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
        uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("发视频漂流瓶"));
        window->layoutTreeIfNeeded();
        auto* recorder = qobject_cast<VideoRecordViewController*>(nav->topViewController());
        ASSERT_TRUE(recorder) << "the kind opens the video recorder";
        oltest::drainEvents();
        uitest::tap(recorder->recordButton());
        oltest::drainEvents();
        ASSERT_EQ(recorder->state(), VideoRecordViewController::State::Recording);
        for (int i = 0; i < int(seconds * 10 + 0.5); ++i)
            UIClock::advance(100);
        uitest::tap(recorder->recordButton());
        ASSERT_TRUE(oltest::waitUntil([recorder] { return recorder->state() == VideoRecordViewController::State::Review; }, 180000));
        window->layoutTreeIfNeeded();
        UIButton* use = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("使用"));
        ASSERT_TRUE(use);
        uitest::tap(use);
        ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == sea; }, 15000)) << "the recorder closes itself";
    }
    OLTestMovieCaptureSession::Options options;
};

TEST_F(VideoBottles, EachSendHasItsOwnFirstPictureFileDeletedOnceAnswered)
{
    ASSERT_TRUE(signIn());
    ContactListViewController* list = openContactsTab();
    ASSERT_TRUE(list);
    auto* sea = qobject_cast<BottleViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("DriftBottle"))->instantiateViewControllerWithIdentifier(QStringLiteral("BottleView")));
    nav->pushViewController(sea, false);
    window->layoutTreeIfNeeded();
    UIClock::setFake(true);
    const QStringList before = previews();
    sendVideoBottle(sea, 2.5);
    sendVideoBottle(sea, 3);
    ASSERT_TRUE(oltest::waitUntil([&] { return serviceList().size() == 2; }, 60000));
    const QJsonArray bottles = serviceList();
    QStringList pictures;
    for (const QJsonValue& b : bottles) {
        EXPECT_EQ(b.toObject().value("ktrlTextMsg").toObject().value("content").toString(), QStringLiteral("[视频]"));
        pictures << b.toObject().value("media").toObject().value("pic").toString();
        EXPECT_GE(b.toObject().value("media").toObject().value("length").toInt(), 2);
    }
    EXPECT_NE(pictures.at(0), pictures.at(1));
    EXPECT_TRUE(oltest::waitUntil([&] { return previews() == before; }, 15000))
        << "no first-picture file stays behind: " << previews().join(u' ').toStdString();
}

} // namespace
