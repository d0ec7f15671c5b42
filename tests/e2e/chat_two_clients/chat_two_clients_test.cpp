// The chat screen between two application processes through devserver, over the demo user's history (seeded
// through the test hook). This process (A) signs in as the demo user; the one-to-one test starts this program
// again as a second client (B, its own data root) signed in as the demo user's "妈妈" with the chat with A open.
// A types a word, two emoticon keys and the delete key and presses return: B's row shows the word and the one
// emoticon left as its picture. B sends a picked picture, holds to talk for half a second (too short, nothing
// goes) and then for two seconds over a voice clip: A sees both rows, and A's tap on the voice row downloads and
// plays what B recorded and clears the unread mark. The history case pages the chat with "妈妈": the 8 newest
// rows with their time bars, then 20 older ones above the rows on screen, and the card of the history opens its
// page in the in-app web page.
//
// The two sides speak through devserver and through plain lines: B prints "B> ..." lines on its standard output
// and reads A's lines from a command file in its folder.
#include "amr_checks.h"
#include "audio_standins.h"
#include "child_process.h"
#include "local_core.h"
#include "olcore_child.h"
#include "ol_test_wait.h"
#include "sip_devserver.h"
#include "clone_paths.h"

#include "Base/OLFactory.h"
#include "Chat/ChatInputViewController.h"
#include "Chat/GroupVC.h"
#include "Chat/MsgCells.h"
#include "Chat/OLImagePicker.h"
#include "Chat/RecordTipImpl.h"
#include "Chat/SystemEmotionController.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLLoginManager.h"
#include "Manager/OLMessageManager.h"
#include "Media/AMRRecorder.h"
#include "OrvaleFaceAppDelegate.h"
#include "Web/WebViewController.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/NSTextAttachment.h"
#include "uikit/UIClock.h"
#include "uikit/UIKit.h"
#include "web/UIWebView.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

constexpr const char* kSalt = "chat two clients salt";
const QString kMotherPassword = QStringLiteral("mama-secret");
const QString kTyped = QStringLiteral("早上好");
const QString kKept = QStringLiteral(":/微笑");

// What the second client is told through its environment.
const char* const kEnvDir = "OL_CHAT_CLIENT_B_DIR";
const char* const kEnvHttp = "OL_CHAT_CLIENT_B_HTTP";
const char* const kEnvDiscovery = "OL_CHAT_CLIENT_B_DISCOVERY";
const char* const kEnvPassport = "OL_CHAT_CLIENT_B_PASSPORT";
const char* const kEnvPeer = "OL_CHAT_CLIENT_B_PEER";
const char* const kEnvVoice = "OL_CHAT_CLIENT_B_VOICE";

bool isClientB() { return qEnvironmentVariableIsSet(kEnvDir); }

// This process's client on DATAROOT against the devserver at those ports, signed in with a passport, once its
// buddy list holds RELATIVE as a relative (a chat opened before that is a stranger's, which shows today's messages
// only); the engine goes when the application ends, then the folder REMOVEATEND when one is given.
bool signIn(const QString& dataRoot, int httpPort, int discoveryPort, const QString& passport, const QString& password,
            const QString& relative, const std::string& removeAtEnd = {})
{
    if (!oltest::startLocalCore(httpPort, discoveryPort, dataRoot.toStdString(), removeAtEnd))
        return false;
    OLLoginManager* login = OLFactory::GetInstance()->loginManager();
    OLError error;
    if (!login->asyncLogin(OLLoginAccount::initWithPassport(passport, password), &error))
        return false;
    if (!oltest::waitUntil([login] { return login->currentLoginStatus() == OLLoginStatus::LoggedIn; }, 60000))
        return false;
    return oltest::waitUntil([&] {
        const OLBuddyPtr buddy = OLFactory::GetInstance()->buddyManager()->findBuddy(relative);
        return buddy && buddy->relationType() == 1;
    }, 60000);
}

QString ownUserId()
{
    const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
    return account ? account->userId() : QString();
}

// The picture name of an emoticon code in the application's table.
QString emoticonPicture(const QString& code)
{
    for (const OFEmotion& e : SystemEmotionController::GetInstance().getSystemEmotionObjects())
        if (e.emoitonDescription == code)
            return e.path;
    return {};
}

// The names of the pictures drawn inline in TEXT, in order.
QStringList inlinePictures(const NSAttributedString& text)
{
    QStringList out;
    for (const NSAttributedString::Run& r : text.runs())
        if (r.attributes.contains(NSAttachmentAttributeName))
            out << r.attributes.value(NSAttachmentAttributeName).value<NSTextAttachment>().name;
    return out;
}

// The one-to-one chat screen with PEER on a fresh offscreen window, under a root screen (as the chat list would
// push it); waits for its first page.
struct ChatOnScreen {
    std::unique_ptr<UIWindow> window;
    UINavigationController* nav = nullptr;
    GroupVC* chat = nullptr;

    explicit ChatOnScreen(const QString& peer)
    {
        static const bool scenes = (OLRegisterStoryboards(), true);
        Q_UNUSED(scenes);
        UIView::setAnimationsCompleteImmediately(true);
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        window = std::make_unique<UIWindow>(CGRect(0, 0, 375, 667));
        nav = new UINavigationController(new UIViewController);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        chat = new GroupVC;
        chat->setToID(peer);
        chat->setForGroup(false);
        nav->pushViewController(chat, false);
        chat->view();
    }
    bool waitFirstPage() const { return oltest::waitUntil([this] { return chat->messageList().size() >= 8; }, 30000); }
    // The row of the newest message that passes TEST, -1 when none.
    int lastRow(const std::function<bool(const OLMessage&)>& test) const
    {
        for (int i = int(chat->messageList().size()) - 1; i >= 0; --i)
            if (test(*chat->messageList().at(i)->message()))
                return i;
        return -1;
    }
    template <class Cell>
    Cell* cellAt(int row) const
    {
        chat->tableView()->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), UITableViewScrollPositionMiddle, false);
        QCoreApplication::processEvents();
        return qobject_cast<Cell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
};

// ---- the second client ----

// Runs only as the second client started by TextsPicturesAndVoiceBetweenTwoChatScreens: signs in as "妈妈", opens
// the chat with A and answers A's text with a picture and a recording, printing what it saw and sent.
TEST(ChatClientB, AnswersFromHerOwnChatScreen)
{
    if (!isClientB())
        GTEST_SKIP() << "runs only as the second client of ChatTwoClientsE2E";
    const QString dir = qEnvironmentVariable(kEnvDir);
    const QString peer = qEnvironmentVariable(kEnvPeer);
    auto say = [](const QString& line) {
        std::printf("B> %s\n", line.toUtf8().constData());
        std::fflush(stdout);
    };
    ASSERT_TRUE(signIn(dir + "/data", qEnvironmentVariableIntValue(kEnvHttp), qEnvironmentVariableIntValue(kEnvDiscovery),
                       qEnvironmentVariable(kEnvPassport), kMotherPassword, peer));
    say(QStringLiteral("signed in ") + ownUserId());

    // The recorder hears the voice clip; the picker hands over a drawn picture.
    QFile clip(qEnvironmentVariable(kEnvVoice));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    std::vector<int16_t> heard = oltest::decodeWithFfmpeg(clip.readAll());
    ASSERT_GE(heard.size(), size_t(16000));
    heard.resize(16000);
    oltest::FakeAudioSession session;
    oltest::ScriptedAudioInput* microphone = nullptr;
    RecordTipImpl::setRecorderFactory([&] {
        auto input = std::make_unique<oltest::ScriptedAudioInput>(heard);
        microphone = input.get();
        return std::make_unique<AMRRecorder>(&session, std::move(input));
    });
    OLScriptedImagePicker picker;
    picker.next = QImage(640, 480, QImage::Format_RGB32);
    picker.next.fill(QColor(90, 160, 220));
    ChatInputViewController::setImagePicker(&picker);

    ChatOnScreen screen(peer);
    GroupVC* chat = screen.chat;
    ASSERT_TRUE(screen.waitFirstPage());
    say(QStringLiteral("ready"));

    // A's text: the word and the emoticon's picture.
    const auto fromA = [&](const OLMessage& m) { return m.fromId() == peer && m.type() == OLMessageType::Text && m.content() == kTyped + kKept; };
    ASSERT_TRUE(oltest::waitUntil([&] { return screen.lastRow(fromA) >= 0; }, 60000)) << "A's text arrives";
    auto* row = screen.cellAt<TableTextCell>(screen.lastRow(fromA));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->lblMsg->attributedString().string(), kTyped + QChar(0xFFFC));
    EXPECT_EQ(inlinePictures(row->lblMsg->attributedString()), QStringList{emoticonPicture(kKept)});
    say(QStringLiteral("saw text"));

    // A picture from the library.
    const auto rows = chat->messageList().size();
    chat->inputVC()->msgSendImage(1);
    ASSERT_EQ(chat->messageList().size(), rows + 1);
    const OLMessagePtr picture = chat->messageList().last()->message();
    ASSERT_EQ(picture->type(), OLMessageType::Picture);
    ASSERT_TRUE(oltest::waitUntil([&] { return picture->sendStatus() == OLMessageSendStatus::Sent; }, 60000));
    say(QStringLiteral("sent picture ") + picture->messageTid());

    // Hold to talk: half a second is too short and sends nothing; two seconds over the clip go out.
    UIClock::setFake(true);
    chat->startRecord();
    UIClock::advance(500);
    chat->stopAndSendRecord();
    EXPECT_EQ(chat->recordTipImpl()->tipVC()->lblTip->text(), QStringLiteral("说话时间太短"));
    UIClock::advance(1000);
    EXPECT_EQ(chat->messageList().size(), rows + 1) << "the short press sent nothing";
    chat->startRecord();
    ASSERT_NE(microphone, nullptr);
    for (int i = 0; i < 10000 && !microphone->exhausted(); ++i)
        microphone->feed();
    UIClock::advance(2000);
    chat->stopAndSendRecord();
    UIClock::setFake(false);
    ASSERT_EQ(chat->messageList().size(), rows + 2);
    const OLMessagePtr voice = chat->messageList().last()->message();
    ASSERT_EQ(voice->type(), OLMessageType::Audio);
    EXPECT_EQ(voice->mediaLength(), 2);
    ASSERT_TRUE(oltest::waitUntil([&] { return voice->sendStatus() == OLMessageSendStatus::Sent; }, 60000));
    say(QStringLiteral("sent voice ") + voice->messageTid());

    // Stay signed in until A is done.
    const std::string commands = (dir + "/cmd").toStdString();
    EXPECT_TRUE(oltest::waitUntil([&] { return oltest::readTextFile(commands).find("quit") != std::string::npos; }, 180000));
    ChatInputViewController::setImagePicker(nullptr);
    RecordTipImpl::setRecorderFactory(nullptr);
}

// ---- this process: the demo user ----

class PlayerStandIn : public MsgVoicePlayer {
public:
    static inline QStringList played;
    bool startPlay(const QString& path, std::function<void()>) override
    {
        played << path;
        return QFile::exists(path);
    }
    void stopPlay() override {}
};

struct Demo {
    oltest::SipDevServer server{kSalt};
    oltest::TempDir root{"ol-chat-two-clients"};
    QString me, mother, motherPassport;
    bool ready = false;

    Demo()
    {
        if (!server.isReady() || !root.ok())
            return;
        const nlohmann::json demo = server.post("/test/fixtures/demo", nlohmann::json::object());
        if (!demo.is_object() || !demo.contains("people"))
            return;
        me = QString::fromStdString(demo.value("userId", ""));
        mother = QString::fromStdString(demo["people"].value("mother", ""));
        const nlohmann::json pw = server.post("/test/account/password", {{"userId", mother.toStdString()}, {"password", kMotherPassword.toStdString()}});
        motherPassport = QString::fromStdString(pw.is_object() ? pw.value("passport", "") : "");
        ready = !me.isEmpty() && !motherPassport.isEmpty() &&
                signIn(QString::fromStdString(root.path() + "/a"), server.httpPort(), server.discoveryPort(),
                       QString::fromStdString(demo.value("passport", "")), QString::fromStdString(demo.value("password", "")), mother, root.path()) &&
                ownUserId() == me;
    }
};

// Made once and never destroyed (the registry and its threads outlive every test): its server is ended and its
// folders are removed when the program exits.
Demo& demo() { return oltest::suiteLocal<Demo>(); }

class ChatTwoClientsE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (isClientB())
            GTEST_SKIP();
        ASSERT_TRUE(demo().ready) << demo().server.errorLog();
        SystemEmotionController::GetInstance();
    }
};

// The second client: this program again, on its own folder, its output gathered. It is a ChildProcess (fork
// and exec), not a QProcess, whose vfork-style child would run in this process's memory and leave
// ThreadSanitizer's bookkeeping of this process behind (see devserver_harness.h).
class ClientB {
public:
    ClientB(const std::string& dir, const QString& voiceFile) : dir_(dir)
    {
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ + "/cmd").flush();
        Demo& d = demo();
        process_ = std::make_unique<oltest::ChildProcess>(
            QCoreApplication::applicationFilePath().toStdString(), std::vector<std::string>{"--gtest_filter=ChatClientB.*"},
            dir_ + "/b.out", dir_ + "/b.err",
            std::map<std::string, std::string>{{kEnvDir, dir_},
                                               {kEnvHttp, std::to_string(d.server.httpPort())},
                                               {kEnvDiscovery, std::to_string(d.server.discoveryPort())},
                                               {kEnvPassport, d.motherPassport.toStdString()},
                                               {kEnvPeer, d.me.toStdString()},
                                               {kEnvVoice, voiceFile.toStdString()},
                                               {"QT_QPA_PLATFORM", "offscreen"}});
    }
    bool started() { return process_->started(); }
    oltest::ChildLog log() const { return oltest::ChildLog({dir_ + "/b.out", dir_ + "/b.err"}); }
    QString text() const { return QString::fromStdString(log().text()); }
    // The rest of the line after "B> PREFIX", once B has printed it.
    QString waitLine(const QString& prefix, int ms = 90000)
    {
        QString found;
        const QString key = QStringLiteral("B> ") + prefix;
        oltest::waitUntil([&] {
            const QString text = this->text();
            const qsizetype at = text.indexOf(key);
            if (at < 0)
                return false;
            const qsizetype end = text.indexOf(u'\n', at);
            if (end < 0)
                return false;
            found = text.mid(at + key.size(), end - at - key.size()).trimmed();
            return true;
        }, ms);
        return found;
    }
    void command(const std::string& line) { std::ofstream(dir_ + "/cmd", std::ios::app) << line << "\n"; }
    // Tells B to end and answers whether every case it ran passed.
    bool finish()
    {
        command("quit");
        oltest::waitUntil([&] { return process_->exited(); }, 60000);
        return process_->exited() && process_->exitCode() == 0 && text().contains(QStringLiteral("[  PASSED  ] 1 test"));
    }

private:
    std::string dir_;
    std::unique_ptr<oltest::ChildProcess> process_;
};

TEST_F(ChatTwoClientsE2E, TextsPicturesAndVoiceBetweenTwoChatScreens)
{
    Demo& d = demo();
    // The voice clip B's microphone hears: devserver's own recording of the history.
    const std::string folder = d.root.path() + "/b";
    std::filesystem::create_directories(folder);
    const QString clipPath = QString::fromStdString(folder + "/heard.amr");
    {
        httplib::Client http("127.0.0.1", d.server.httpPort());
        http.set_read_timeout(30, 0);
        const auto got = http.Get("/fixtures/chat/voice.amr");
        ASSERT_TRUE(got && got->status == 200);
        std::ofstream(clipPath.toStdString(), std::ios::binary) << got->body;
    }
    MsgVoicePlayer::setFactory([] { return std::make_unique<PlayerStandIn>(); });
    ChatOnScreen screen(d.mother);
    GroupVC* chat = screen.chat;
    ASSERT_TRUE(screen.waitFirstPage());

    ClientB b(folder, clipPath);
    ASSERT_TRUE(b.started());
    ASSERT_FALSE(b.waitLine(QStringLiteral("ready")).isNull()) << b.log();

    // A word, two emoticon keys, the delete key (one whole code goes), return.
    ChatInputViewController* input = chat->inputVC();
    input->textView->insertText(kTyped);
    input->onFaceButton();
    input->onEmotionClicked(kKept);
    input->onEmotionClicked(QStringLiteral(":/大笑"));
    input->onDeleteEmotionClicked();
    EXPECT_EQ(input->textView->text(), kTyped + kKept);
    input->onEmotionSendBtnClicekd();
    const OLMessagePtr text = chat->messageList().last()->message();
    EXPECT_EQ(text->content(), kTyped + kKept);
    EXPECT_TRUE(oltest::waitUntil([&] { return text->sendStatus() == OLMessageSendStatus::Sent; }, 30000));
    ASSERT_FALSE(b.waitLine(QStringLiteral("saw text")).isNull()) << b.log();

    // B's picture and voice message arrive as rows.
    const QString pictureTid = b.waitLine(QStringLiteral("sent picture "));
    const QString voiceTid = b.waitLine(QStringLiteral("sent voice "));
    ASSERT_FALSE(pictureTid.isEmpty()) << b.log();
    ASSERT_FALSE(voiceTid.isEmpty()) << b.log();
    const auto byTid = [&](const QString& tid) { return screen.lastRow([&](const OLMessage& m) { return m.messageTid() == tid; }); };
    ASSERT_TRUE(oltest::waitUntil([&] { return byTid(pictureTid) >= 0 && byTid(voiceTid) >= 0; }, 60000));
    const OLMessagePtr picture = chat->messageList().at(byTid(pictureTid))->message();
    EXPECT_EQ(picture->type(), OLMessageType::Picture);
    EXPECT_EQ(picture->fromId(), d.mother);
    EXPECT_EQ(picture->imgWidth(), 640);
    EXPECT_NE(screen.cellAt<TablePictureCell>(byTid(pictureTid)), nullptr);

    // A taps the voice row: downloaded, played, no longer unread.
    const int voiceRow = byTid(voiceTid);
    EXPECT_EQ(chat->messageList().at(voiceRow)->message()->mediaLength(), 2);
    auto* cell = screen.cellAt<TableVoiceCell>(voiceRow);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->imgViewUnread->isHidden());
    cell->btnPlayPressed();
    ASSERT_TRUE(oltest::waitUntil([&] { return cell->isPlaying(); }, 30000)) << "downloaded, then played";
    EXPECT_TRUE(cell->imgViewUnread->isHidden());
    EXPECT_TRUE(chat->messageList().at(voiceRow)->message()->isMediaPlayed());
    ASSERT_EQ(PlayerStandIn::played.size(), 1);

    // What A plays is what B's microphone heard.
    QFile played(PlayerStandIn::played.first());
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    QFile clip(clipPath);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    std::vector<int16_t> heard = oltest::decodeWithFfmpeg(clip.readAll());
    heard.resize(16000);
    std::transform(heard.begin(), heard.end(), heard.begin(), AMRRecorder::amplify);
    const std::vector<int16_t> decoded = oltest::decodeWithFfmpeg(played.readAll());
    ASSERT_EQ(decoded.size(), size_t(16000));
    EXPECT_GE(oltest::alignedCorrelation(heard, decoded, 400, 800), 0.7);

    EXPECT_TRUE(b.finish()) << b.log();
    MsgVoicePlayer::setFactory(nullptr);
}

// The chat with "妈妈" as the demo user opens it: the newest 8 rows of the history (the last is its newest text)
// with a time bar on the first row and on each row more than 30 minutes after the last barred one; a pull pages
// 20 older rows in above and the rows on screen keep their place; the card's link opens the in-app web page.
TEST_F(ChatTwoClientsE2E, HistoryPagesEightRowsWithTimeBarsThenTwentyOlderAndTheCardOpensItsPage)
{
    Demo& d = demo();
    QFile fixture(QString::fromStdString(oltest::sourcePath("devserver/fixtures/demo_history.json")));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QJsonArray history = QJsonDocument::fromJson(fixture.readAll()).object().value("mother").toArray();
    ASSERT_FALSE(history.isEmpty());
    const QString newest = history.last().toObject().value("text").toString();

    OrvaleFaceAppDelegate delegate;
    UIApplication::sharedApplication()->setDelegate(&delegate);
    UIScriptedWebPages pages;
    ChatOnScreen screen(d.mother);
    GroupVC* chat = screen.chat;
    ASSERT_TRUE(screen.waitFirstPage());
    QCoreApplication::processEvents();
    const QList<OLMessageUIPtr> first = chat->messageList();
    ASSERT_EQ(first.size(), 8);
    EXPECT_TRUE(first.last()->message()->content().contains(newest)) << first.last()->message()->content().toStdString();
    auto timeOf = [](const OLMessageUIPtr& m) { return m->message()->serverTime(); };
    for (int i = 1; i < first.size(); ++i)
        EXPECT_LE(timeOf(first.at(i - 1)), timeOf(first.at(i))) << "oldest first, row " << i;
    QList<int> barred, expected;
    qint64 lastBar = 0;
    for (int i = 0; i < first.size(); ++i) {
        if (!first.at(i)->displayTime().isEmpty())
            barred << i;
        if (i == 0 || timeOf(first.at(i)) - lastBar > 30 * 60 * 1000) {
            expected << i;
            lastBar = timeOf(first.at(i));
        }
    }
    EXPECT_EQ(barred, expected);
    EXPECT_GE(barred.size(), 2) << "the history's times give bars after gaps";
    EXPECT_LT(barred.size(), 8) << "and rows close together share one";

    // Pull the header past its height and let go.
    UITableView* table = chat->tableView();
    chat->scrollToBottomWithAnimated(false);
    const CGFloat before = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(7, 0)).y() - table->contentOffset().y();
    table->setContentOffset(CGPoint(0, -70));
    chat->scrollViewDidScroll(table);
    chat->scrollViewDidEndDragging(table, false);
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 28; }, 30000)) << chat->messageList().size();
    const CGFloat after = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(27, 0)).y() - table->contentOffset().y();
    EXPECT_NEAR(after, before, 1) << "the rows that were on screen keep their place";
    for (int i = 0; i < 20; ++i)
        EXPECT_LE(timeOf(chat->messageList().at(i)), timeOf(first.first())) << "row " << i << " is older";
    EXPECT_EQ(chat->messageList().mid(20), first) << "the first page's rows follow the older ones";

    // The card's bottom bar opens its page (devserver's TLS page) in the in-app web page.
    const int card = screen.lastRow([](const OLMessage& m) { return m.type() == OLMessageType::BusinessChannel; });
    ASSERT_GE(card, 0) << "the history's card is among the 28 newest rows";
    const QString link = chat->messageList().at(card)->message()->businessChannelContent()->linkUrl();
    EXPECT_TRUE(link.startsWith(QStringLiteral("https://127.0.0.1:"))) << link.toStdString();
    auto* cell = screen.cellAt<TableOperationCell>(card);
    ASSERT_NE(cell, nullptr);
    QTest::mouseClick(cell->viewBottomBar, Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(oltest::waitUntil([&] { return qobject_cast<WebViewController*>(screen.nav->topViewController()) != nullptr; }, 10000));
    const QString opened = qobject_cast<WebViewController*>(screen.nav->topViewController())->webUrl();
    EXPECT_TRUE(opened == link || opened.startsWith(link + u'?')) << opened.toStdString() << " (the service's page gets the token)";
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

} // namespace
