// The drift-bottle screens offscreen through the window against devserver. The contact list's "漂流瓶" opens the
// sea; "我的瓶子" lists the fixture bottles of three people in three cities (a plain text with the emoticon marker
// shown whole, an XML text shown as its text) and a row opens the chat with its thrower; a fished bottle shows as a
// card whose "聊天" opens the chat with the thrower; a text bottle is thrown from the writer, and a refused one
// alerts and keeps the writer with its text. Voice bottles: a press shorter than a second sends nothing, a drag off
// the button cancels, a three-second recording reaches the service as a voice bottle, the tip counts from the
// second second and 61 seconds send 60; a release that comes before the queue has made the recorder still stops
// it, and the microphone ends up off.
#include "audio_standins.h"
#include "contact_service_fixture.h"
#include "ui_driving.h"

#include "Base/OLSerialQueue.h"
#include "Chat/RecordTipImpl.h"
#include "Contact/ContactListViewController.h"
#include "Contact/ui/ContactEntryBar.h"
#include "DriftBottle/BottleTextViewController.h"
#include "DriftBottle/BottleViewController.h"
#include "DriftBottle/MybottleCell.h"
#include "DriftBottle/MybottleViewController.h"
#include "DriftBottle/ui/BottleCardView.h"
#include "DriftBottle/ui/BottleSeaView.h"
#include "Main/MainViewController.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLLoginManager.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QTimeZone>
#include <QUrlQuery>

#include <atomic>
#include <future>

#include "qstring_print.h"

namespace {

// The fixture bottles as devserver/fixtures/bottles.json holds them.
const QString kMarkerText = QStringLiteral("今天孙女学会走路了，想跟大家分享这份高兴<emoj></emoj>[大笑]");
const QString kXmlText = QStringLiteral("<msg><p>退休以后天天去公园下棋，</p><p>有没有一起的老朋友？</p></msg>");
const QString kPlainText = QStringLiteral("在外地工作，很想家里的爸爸妈妈，你们那边天气好吗");

// A microphone whose being on is visible to the test after the recorder that owns it is gone.
class WatchedMicrophone : public oltest::ScriptedAudioInput {
public:
    WatchedMicrophone(std::vector<int16_t> source, std::shared_ptr<std::atomic<bool>> on)
        : ScriptedAudioInput(std::move(source)), m_on(std::move(on))
    {
    }
    bool start(size_t bufferBytes, int bufferCount, FilledHandler onFilled) override
    {
        const bool ok = ScriptedAudioInput::start(bufferBytes, bufferCount, std::move(onFilled));
        m_on->store(ok);
        return ok;
    }
    void stop() override
    {
        ScriptedAudioInput::stop();
        m_on->store(false);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_on;
};

class DriftBottleScreens : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        RecordTipImpl::setRecorderFactory(nullptr);
        ContactServiceFixture::TearDown();
    }
    static QString myId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
    QJsonObject seedBottles(bool sea)
    {
        return h.server()->postJson(QStringLiteral("/test/fixtures/bottles"), QJsonObject{{"userId", myId()}, {"sea", sea}});
    }
    // The user's bottle list at the service, newest first.
    QJsonArray serviceList()
    {
        QUrlQuery q{{"token", logintest::AppHarness::login()->token()}, {"firstNumber", "0"}, {"countNumber", "20"}};
        return h.server()->postJson(QStringLiteral("/api/piao_list?") + q.toString(QUrl::FullyEncoded), {}).value("historys").toArray();
    }
    // Signed in (after SEED, when given), the contact tab of the tab screen, its "漂流瓶" tapped.
    BottleViewController* openSea(const std::function<void()>& seed = {})
    {
        if (!signIn())
            return nullptr;
        if (seed)
            seed();
        ContactListViewController* list = openContactsTab();
        if (!list)
            return nullptr;
        window->layoutTreeIfNeeded();
        uitest::tap(list->viewTop()->btnDriftBottle());
        auto* sea = qobject_cast<BottleViewController*>(nav->topViewController());
        if (sea)
            window->layoutTreeIfNeeded();
        return sea;
    }
    template <class T>
    T* top()
    {
        window->layoutTreeIfNeeded();
        return nav ? qobject_cast<T*>(nav->topViewController()) : nullptr;
    }
    void chooseKind(BottleViewController* sea, const QString& kind)
    {
        uitest::tap(sea->seaView()->throwButton());
        const QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
        ASSERT_EQ(sheets.size(), 1);
        EXPECT_EQ(sheets.first()->shownButtonTitles(),
                  (QStringList{"发视频漂流瓶", "发语音漂流瓶", "发文字漂流瓶", "取消"}));
        uitest::tapSheetButton(sheets.first(), kind);
        window->layoutTreeIfNeeded();
    }
    // Recorders from a microphone that says SECONDS of a tone; with a gate, each waits on it before it is made.
    void installMicrophone(double seconds, std::shared_future<void> gate = {})
    {
        RecordTipImpl::setRecorderFactory([this, seconds, gate] {
            if (gate.valid())
                gate.wait();
            auto mic = std::make_unique<WatchedMicrophone>(oltest::tone(440, 8000, size_t(seconds * 8000)), micOn);
            lastMic = mic.get(); // on the queue; read by the test after it drained the queue
            return std::make_unique<AMRRecorder>(&session, std::move(mic));
        });
    }
    // What the microphone says, handed to the recorder on the queue it runs on.
    void speak(BottleViewController* sea)
    {
        sea->recordQueue()->sync([this] {
            while (lastMic && !lastMic->exhausted() && lastMic->feed()) {
            }
        });
    }
    static void drain(BottleViewController* sea) { sea->recordQueue()->sync([] {}); }

    oltest::FakeAudioSession session;
    std::shared_ptr<std::atomic<bool>> micOn = std::make_shared<std::atomic<bool>>(false);
    WatchedMicrophone* lastMic = nullptr;
};

TEST_F(DriftBottleScreens, MyBottlesListTheFixtureBottlesAndARowOpensTheChatWithItsThrower)
{
    QJsonObject seeded;
    BottleViewController* sea = openSea([&] { seeded = seedBottles(false); });
    ASSERT_TRUE(sea) << "the contact list's entry opens the sea";
    ASSERT_EQ(seeded.value("added").toInt(), 3);
    EXPECT_FALSE(sea->isVoiceMode());
    uitest::tap(sea->seaView()->mineButton());
    auto* mine = top<MybottleViewController>();
    ASSERT_TRUE(mine) << "\"我的瓶子\" opens the list";
    ASSERT_TRUE(oltest::waitUntil([mine] { return mine->tableView()->numberOfRowsInSection(0) == 3; }, 15000));
    window->layoutTreeIfNeeded();
    const QStringList throwers = {seeded.value("throwers").toArray().at(0).toString(), seeded.value("throwers").toArray().at(1).toString(),
                                  seeded.value("throwers").toArray().at(2).toString()};
    const struct {
        QString place, shown, thrower;
        int daysAgo;
    } expected[] = {
        // newest first: the fixture's bottles were thrown 1, 3 and 6 days ago
        {QStringLiteral("浙江 杭州市"), kMarkerText, throwers[0], 1},
        {QStringLiteral("四川 成都市"), QStringLiteral("退休以后天天去公园下棋，有没有一起的老朋友？"), throwers[1], 3},
        {QStringLiteral("广东 广州市"), kPlainText, throwers[2], 6},
    };
    QMap<QString, int> rowOfThrower;
    for (int row = 0; row < 3; ++row) {
        auto* cell = qobject_cast<MybottleCell*>(mine->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(cell);
        rowOfThrower[cell->bottle()->friendId()] = row;
    }
    for (const auto& e : expected) {
        SCOPED_TRACE(e.place.toStdString());
        ASSERT_TRUE(rowOfThrower.contains(e.thrower));
        auto* cell = qobject_cast<MybottleCell*>(
            mine->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(rowOfThrower[e.thrower], 0)));
        EXPECT_EQ(cell->cityLabel()->text(), e.place);
        EXPECT_EQ(cell->contentLabel()->text(), e.shown);
        const QDateTime noon = QDateTime(QDateTime::currentDateTimeUtc().date(), QTime(12, 0), QTimeZone::utc()).addDays(-e.daysAgo);
        EXPECT_EQ(cell->timeLable()->text(), noon.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    }
    const int xmlRow = rowOfThrower[throwers[1]];
    uitest::tapRow(mine->tableView(), NSIndexPath::indexPathForRow(xmlRow, 0));
    window->layoutTreeIfNeeded();
    ASSERT_NE(nav->topViewController(), mine) << "a row opens a chat";
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), throwers[1]);
}

TEST_F(DriftBottleScreens, AFishedBottleShowsAsACardWhoseChatButtonOpensTheChatWithTheThrower)
{
    QJsonObject seeded;
    BottleViewController* sea = openSea([&] { seeded = seedBottles(true); });
    ASSERT_TRUE(sea);
    ASSERT_EQ(seeded.value("added").toInt(), 3);
    EXPECT_TRUE(sea->cardView()->isHidden());
    uitest::tap(sea->seaView()->fetchButton());
    ASSERT_TRUE(oltest::waitUntil([sea] { return !sea->cardView()->isHidden(); }, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();
    BottleCardView* card = sea->cardView();
    const QJsonArray throwers = seeded.value("throwers").toArray();
    // The sea gives its oldest bottle first: the marker bottle of 浙江 杭州市, shown whole.
    EXPECT_EQ(card->cityLabel()->text(), QStringLiteral("浙江 杭州市"));
    EXPECT_EQ(card->contentLabel()->text(), kMarkerText);
    const QDateTime noon = QDateTime(QDateTime::currentDateTimeUtc().date(), QTime(12, 0), QTimeZone::utc()).addDays(-1);
    EXPECT_EQ(card->timeLable()->text(), noon.toLocalTime().toString(QStringLiteral("yyyy-MM-dd")));
    QPoint at;
    EXPECT_TRUE(uitest::touchPoint(card->chatButton(), &at)) << "the card's chat button is on screen";
    uitest::tap(card->chatButton());
    window->layoutTreeIfNeeded();
    ASSERT_NE(nav->topViewController(), sea);
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), throwers.at(0).toString());
    EXPECT_TRUE(card->isHidden());
}

TEST_F(DriftBottleScreens, ATextBottleIsThrownFromTheWriterAndARefusedOneKeepsItsText)
{
    BottleViewController* sea = openSea();
    ASSERT_TRUE(sea);
    chooseKind(sea, QStringLiteral("发文字漂流瓶"));
    auto* writer = top<BottleTextViewController>();
    ASSERT_TRUE(writer) << "\"发文字漂流瓶\" opens the writer";
    UIButton* send = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("发送"));
    ASSERT_TRUE(send);
    uitest::tap(send);
    EXPECT_EQ(top<BottleTextViewController>(), writer) << "an empty text sends nothing";

    const QString text = QStringLiteral("海那边的朋友，你好！");
    uitest::type(writer->textView(), text);
    h.server()->postJson(QStringLiteral("/test/refuse"), QJsonObject{{"key", "piaotext"}, {"code", "ERROR_00500"}, {"info", "busy"}});
    uitest::tap(send);
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 15000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{BottleTextViewController::kFailed});
    uitest::dismissAlerts();
    EXPECT_EQ(top<BottleTextViewController>(), writer) << "a refused bottle keeps the writer";
    EXPECT_EQ(writer->textView()->text(), text);
    EXPECT_TRUE(serviceList().isEmpty());

    window->layoutTreeIfNeeded();
    send = uitest::buttonTitled(nav->navigationBar(), QStringLiteral("发送"));
    ASSERT_TRUE(send);
    uitest::tap(send);
    ASSERT_TRUE(oltest::waitUntil([&] { return top<BottleViewController>() == sea; }, 15000)) << uitest::alertMessages().join(u'|').toStdString();
    const QJsonArray list = serviceList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.at(0).toObject().value("ktrlTextMsg").toObject().value("content").toString(), text);
}

TEST_F(DriftBottleScreens, VoiceBottlesAreHeldCutShortCancelledAndSent)
{
    BottleViewController* sea = openSea();
    ASSERT_TRUE(sea);
    UIClock::setFake(true);
    chooseKind(sea, QStringLiteral("发语音漂流瓶"));
    ASSERT_TRUE(sea->isVoiceMode());
    UIButton* talk = sea->seaView()->talkButton();
    EXPECT_TRUE(sea->seaView()->fetchButton()->isHidden());
    installMicrophone(3);

    // Half a second: too short, nothing sent, the file gone, still in voice mode.
    auto hold = std::make_unique<uitest::Touch>(talk);
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("开始录音"));
    const QString shortFile = sea->currentAMRFileName();
    drain(sea);
    EXPECT_TRUE(QFile::exists(shortFile));
    EXPECT_TRUE(micOn->load());
    UIClock::advance(500);
    hold->lift();
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("说话时间太短"));
    EXPECT_FALSE(sea->view()->isUserInteractionEnabled()) << "touches wait while the tip shows";
    drain(sea);
    EXPECT_FALSE(QFile::exists(shortFile));
    EXPECT_FALSE(micOn->load());
    UIClock::advance(1000);
    EXPECT_TRUE(sea->lblTip()->isHidden());
    EXPECT_TRUE(sea->view()->isUserInteractionEnabled());
    EXPECT_TRUE(sea->isVoiceMode());

    // Dragged off the button: cancelled.
    hold = std::make_unique<uitest::Touch>(talk);
    const QString draggedFile = sea->currentAMRFileName();
    UIClock::advance(1500);
    hold->moveTo(QPoint(talk->width() / 2, -200));
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("发送已取消"));
    hold.reset();
    drain(sea);
    EXPECT_FALSE(QFile::exists(draggedFile));
    EXPECT_FALSE(micOn->load());
    EXPECT_TRUE(sea->isVoiceMode());

    // Three seconds: the tip counts from the second second, the release sends a three-second voice bottle.
    hold = std::make_unique<uitest::Touch>(talk);
    const QString sentFile = sea->currentAMRFileName();
    speak(sea);
    UIClock::advance(1000);
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("开始录音"));
    UIClock::advance(1000);
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("2\""));
    UIClock::advance(1000);
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("3\""));
    hold->lift();
    ASSERT_TRUE(oltest::waitUntil([sea] { return !sea->isVoiceMode(); }, 15000)) << "a sent recording leaves voice mode";
    EXPECT_FALSE(micOn->load());
    ASSERT_TRUE(oltest::waitUntil([&] { return !serviceList().isEmpty(); }, 15000));
    const QJsonObject bottle = serviceList().at(0).toObject();
    EXPECT_EQ(bottle.value("ktrlTextMsg").toObject().value("content").toString(), QStringLiteral("[语音]"));
    EXPECT_EQ(bottle.value("media").toObject().value("length").toInt(), 3);
    EXPECT_TRUE(oltest::waitUntil([&] { return !QFile::exists(sentFile); }, 15000)) << "the answer deletes the file";
    EXPECT_TRUE(uitest::alertMessages().isEmpty());

    // Back in voice mode returns to the sea's buttons instead of leaving.
    chooseKind(sea, QStringLiteral("发语音漂流瓶"));
    ASSERT_TRUE(sea->isVoiceMode());
    uitest::tapBack(sea);
    EXPECT_EQ(top<BottleViewController>(), sea);
    EXPECT_FALSE(sea->isVoiceMode());
    EXPECT_FALSE(sea->seaView()->fetchButton()->isHidden());
}

TEST_F(DriftBottleScreens, SixtyOneSecondsSendSixty)
{
    BottleViewController* sea = openSea();
    ASSERT_TRUE(sea);
    UIClock::setFake(true);
    chooseKind(sea, QStringLiteral("发语音漂流瓶"));
    installMicrophone(62);
    uitest::Touch hold(sea->seaView()->talkButton());
    speak(sea);
    for (int s = 1; s <= 60; ++s)
        UIClock::advance(1000);
    EXPECT_EQ(sea->lblTip()->text(), QStringLiteral("60\""));
    EXPECT_TRUE(sea->isVoiceMode());
    UIClock::advance(1000);
    ASSERT_TRUE(oltest::waitUntil([sea] { return !sea->isVoiceMode(); }, 15000)) << "61 seconds send by themselves";
    ASSERT_TRUE(oltest::waitUntil([&] { return !serviceList().isEmpty(); }, 15000));
    EXPECT_EQ(serviceList().at(0).toObject().value("media").toObject().value("length").toInt(), 60);
    hold.lift();
    drain(sea);
    EXPECT_EQ(serviceList().size(), 1) << "the release after the send sends nothing more";
}

TEST_F(DriftBottleScreens, AReleaseBeforeTheQueueMadeTheRecorderStillStopsIt)
{
    BottleViewController* sea = openSea();
    ASSERT_TRUE(sea);
    UIClock::setFake(true);
    chooseKind(sea, QStringLiteral("发语音漂流瓶"));
    for (const int heldMs : {500, 1500}) {
        SCOPED_TRACE(heldMs);
        std::promise<void> open;
        installMicrophone(3, open.get_future().share());
        auto hold = std::make_unique<uitest::Touch>(sea->seaView()->talkButton());
        const QString file = sea->currentAMRFileName();
        UIClock::advance(heldMs);
        hold->lift(); // the queue is still making the recorder
        open.set_value();
        drain(sea);
        EXPECT_FALSE(micOn->load()) << "the microphone ends up off";
        UIClock::advance(1000);
        ASSERT_TRUE(oltest::waitUntil([&] { return !QFile::exists(file); }, 15000)) << "its file goes";
        EXPECT_TRUE(sea->lblTip()->isHidden());
        EXPECT_TRUE(sea->view()->isUserInteractionEnabled());
        if (!sea->isVoiceMode())
            chooseKind(sea, QStringLiteral("发语音漂流瓶"));
    }
}

TEST(MybottleCellText, TheDateIsTheDayOfTheWholeSecondInTheDevicesTimeZone)
{
    const QDateTime lastSecond(QDate(2026, 3, 14), QTime(23, 59, 59));
    const qint64 ms = lastSecond.toMSecsSinceEpoch() + 999;
    EXPECT_EQ(MybottleCell::dateText(ms), QStringLiteral("2026-03-14")) << "milliseconds never move the day";
    EXPECT_EQ(MybottleCell::dateText(ms + 1), QStringLiteral("2026-03-15"));
}

} // namespace
