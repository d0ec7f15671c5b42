// The chat screen on a real chat manager and message store: the first page with its time bars, an older page
// under the rows on screen, a text typed with emoticon keys sent as one message, a received peer text shown as
// typed, bubble texts of both sides drawn whole at 1x and 2x (descenders and emoticons not cut at the label's
// bottom), a picked picture, hold-to-talk (too short, then sent) and a voice row that stops when it is reused.
#include "Chat/AnonyChatTipViewController.h"
#include "Chat/ChatInputViewController.h"
#include "Chat/GroupVC.h"
#include "Chat/OLImagePicker.h"
#include "Chat/RecordTipImpl.h"
#include "Common/NSString+UI.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Web/WebViewController.h"
#include "audio_standins.h"
#include "capture/OLTestMovieCaptureSession.h"
#include "chat_window_fixture.h"
#include "ol_test_wait.h"
#include "outside_standins.h"
#include "uikit/DTAttributedLabel.h"
#include "uikit/UIClock.h"
#include "uikit/UIKit.h"
#include "web/UIWebView.h"
#include "ui_driving.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QTest>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace chattest;

// A silent player that ignores the end callback, so here a voice goes on until something stops it.
class VoiceStandIn : public MsgVoicePlayer {
public:
    static inline int playing = 0;
    static inline QStringList started;
    bool startPlay(const QString& path, std::function<void()>) override
    {
        started << path;
        ++playing;
        m_on = true;
        return true;
    }
    void stopPlay() override
    {
        // Guards against counting a stop twice, since the destructor stops as well.
        if (m_on)
            --playing;
        m_on = false;
    }
    ~VoiceStandIn() override { stopPlay(); }

private:
    bool m_on = false;
};

// Fixture with a stored history of 60 texts, numbered 0 to 59 from oldest to newest, so row counts
// and contents can be worked out from the number.
class ChatScreen : public ChatWindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because it prepares the store that storeMessages fills
        // below.
        ChatWindowFixture::SetUp();
        OLMessageList history;
        for (int i = 0; i < 60; ++i)
            history << historyMessage(i, OLMessageType::Text, QStringLiteral("第%1条").arg(i));
        storeMessages(history);
    }
    void TearDown() override
    {
        // The window is closed first, while the manager, the picker and the factories the chat
        // uses are still in place.
        closeWindow();
        ChatInputViewController::setImagePicker(nullptr);
        MsgVoicePlayer::setFactory(nullptr);
        RecordTipImpl::setRecorderFactory(nullptr);
        ChatWindowFixture::TearDown();
        // Goes last, so that everything before it is taken down on the clock the test ran with.
        UIClock::setFake(false);
    }

    GroupVC* open()
    {
        // Peer, kind of chat and manager are set before the chat is shown, because showing it
        // loads the first page of 8 rows.
        auto* chat = new GroupVC;
        chat->setToID(kPeer);
        chat->setForGroup(false);
        chat->setMessageManager(&manager);
        showInWindow(chat);
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 8; }));
        return chat;
    }

    // The peer is a stranger: the chat opens with the anonymous tip over it, which a person reads and closes.
    static void closeTip(GroupVC* chat)
    {
        // A fake clock does not move by itself, so the delay has to be stepped over by hand; with
        // the real clock the wait below covers it.
        if (UIClock::isFake())
            UIClock::advance(100); // the tip comes 0.1 s after the chat opens
        // A failure here leaves only this helper, not the test that called it.
        ASSERT_TRUE(oltest::waitUntil([&] { return chat->anonyChatTip() != nullptr; })) << "the tip shows";
        uitest::tap(chat->anonyChatTip()->btnConfirm);
    }

    static QStringList contents(const GroupVC* chat)
    {
        QStringList out;
        // An entry is a row object that points to its message, hence the two steps to reach the
        // content.
        for (const auto& m : chat->messageList())
            out << (*m)->content();
        return out;
    }
};

// The first half checks which rows are loaded and where their bars are, the second that older rows
// come in without moving what is on screen.
TEST_F(ChatScreen, PagesTheNewestRowsWithTimeBarsThenOlderOnesAboveTheRowsOnScreen)
{
    GroupVC* chat = open();
    QStringList expected;
    // The newest 8 of the 60, that is 52 to 59.
    for (int i = 52; i < 60; ++i)
        expected << QStringLiteral("第%1条").arg(i);
    EXPECT_EQ(contents(chat), expected) << "oldest first";
    // Ten minutes apart: a bar on the first row and then on every fourth (more than 30 minutes after the last).
    QList<int> barred;
    for (int i = 0; i < chat->messageList().size(); ++i)
        if (!chat->messageList().at(i)->displayTime().isEmpty())
            barred << i;
    // Row 3 is exactly 30 minutes after the bar on row 0 and gets none; row 4 is 40 minutes after
    // it and does. The next would be row 8, past this page.
    EXPECT_EQ(barred, QList<int>({0, 4}));
    UITableView* table = chat->tableView();
    // The lower edge of the visible part, in the table's content coordinates. The half point below
    // allows for rounding.
    const CGFloat bottom = table->contentOffset().y() + table->frame().height();
    EXPECT_LE(CGRectGetMaxY(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(7, 0))), bottom + 0.5)
        << "the newest row is on screen";

    // Pull the header past its height and let go: 20 older rows come in above, the rows on screen stay put.
    // Scrolled up to the oldest row first, as a finger must before it can pull the header down.
    table->setContentOffset(CGPoint(0, 0));
    const NSIndexPath newest = NSIndexPath::indexPathForRow(7, 0);
    // The distance of the newest row from the top of the visible part. It has to stay the same
    // although the row's index and its content position both change.
    const CGFloat before = table->rectForRowAtIndexPath(newest).y() - table->contentOffset().y();
    // No finger is involved, so the offset is set and the two scroll callbacks are called by hand,
    // in the order a drag gives them.
    table->setContentOffset(CGPoint(0, -70));
    chat->scrollViewDidScroll(table);
    chat->scrollViewDidEndDragging(table, false);
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 28; }));
    // 8 + 20 = 28 rows are loaded now, so the oldest is 60 - 28 = 32.
    EXPECT_EQ(contents(chat).first(), QStringLiteral("第32条"));
    // The newest row moved from index 7 to 7 + 20 = 27.
    const CGFloat after = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(27, 0)).y() - table->contentOffset().y();
    EXPECT_NEAR(after, before, 1) << "the rows that were on screen keep their place";
    // Index 20 is the row that was first before. The row now above it is only ten minutes older,
    // but a bar once shown stays.
    EXPECT_EQ(chat->messageList().at(20)->displayTime().isEmpty(), false) << "the former first row keeps its bar";
}

// Takes one text from the keys to the sent message, then three received ones: one for a group, one
// with raw markup and one in the wrapped form.
TEST_F(ChatScreen, EmoticonKeysAndDeleteMakeOneTextAndAPeersMarkupShowsAsTyped)
{
    GroupVC* chat = open();
    closeTip(chat);
    ChatInputViewController* input = chat->inputVC();
    uitest::type(input->textView, QStringLiteral("好"));
    uitest::tap(input->faceButton);
    EXPECT_EQ(input->inputStatus(), 1);
    // The rows end above the bottom 50 + 216 points, which the input bar and the open panel take
    // up.
    EXPECT_EQ(chat->keyboardTop(), int(chat->view()->bounds().height() - 50 - 216)) << "the rows stay above the panel";
    ChatEmotionViewController* keys = input->emotionKeyboard();
    ASSERT_NE(keys, nullptr);
    // The keys are created some time after the panel opens. Index 20 is used below, so more than
    // 20 have to be there.
    ASSERT_TRUE(oltest::waitUntil([&] { return keys->emotionViews().size() > 20; })) << "the keys are built";
    uitest::tap(keys->emotionViews()[0]); // :/微笑
    uitest::tap(keys->emotionViews()[1]); // :/大笑
    uitest::tap(keys->emotionViews()[20]); // the delete key
    // After two codes the field held 好:/微笑:/大笑. The delete key removed the last four characters in
    // one press, not only the final one.
    EXPECT_EQ(input->textView->text(), QStringLiteral("好:/微笑")) << "the delete key takes one whole code";
    uitest::tap(keys->btnSend());
    ASSERT_EQ(sent.size(), 1u);
    // Checks for containment only, since the content may travel inside a wrapping.
    EXPECT_TRUE(sent[0].content.contains(QStringLiteral("好:/微笑"))) << sent[0].content.toStdString();
    EXPECT_EQ(input->textView->text(), QString());
    // The row appears at once, 8 + 1 = 9, and stays in the sending state until an answer comes.
    ASSERT_EQ(chat->messageList().size(), 9);
    const OLMessageUIPtr mine = chat->messageList().last();
    EXPECT_EQ((*mine)->sendStatus(), OLMessageSendStatus::Sending);
    // U+FFFC is the placeholder character that stands for an embedded picture in an attributed
    // string.
    EXPECT_EQ(mine->contentAttributedString().string().count(QChar(0xFFFC)), 1) << "the code is a picture in the row";

    // A peer's text with markup arrives: it is a row, and it reads as typed.
    auto peer = std::make_shared<OLMessage>();
    peer->setType(OLMessageType::Text);
    peer->setRole(1);
    peer->setFromId(kPeer);
    peer->setToId(kMe);
    peer->setMessageTid("t100");
    peer->setServerTime(kStart + 101 * 60000);
    peer->setContent(QStringLiteral("<img src='x' width='9999'><b>粗</b>"));
    // A copy that differs only in role and receiver; even the message id is the same. So it has to
    // be kept out by its kind of chat and not by its sender.
    auto group = std::make_shared<OLMessage>(*peer);
    group->setRole(2);
    group->setToId("g7");
    // Delivered ahead of the personal message, so a row wrongly made for it would upset the count
    // and the comparison of the last row below.
    manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(group), true));
    manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(peer), true));
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 10; }));
    // The table builds its cells while events are handled, so this has to run before a cell is
    // asked for.
    QCoreApplication::processEvents();
    EXPECT_EQ(chat->messageList().last()->message(), peer) << "the peer's group message stays out of the person chat";
    auto* cell = qobject_cast<TableTextCell*>(
        chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(9, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->lblMsg->attributedString().string(), peer->content());
    // Despite its name, this puts the row's text on the clipboard.
    cell->pasteCurrentText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), peer->content());

    // The form the other chat screen sends texts in (one font element, "<" and ">" escaped) reads as typed too:
    // no wrapping shows and nothing in it is obeyed; a copy takes what was typed.
    auto wrapped = std::make_shared<OLMessage>(*peer);
    wrapped->setMessageTid("t101");
    wrapped->setServerTime(kStart + 102 * 60000);
    // Reads as "<b>晚安" followed by an emoticon code. The row shows the code as a picture, while a
    // copy gives the code back as text.
    wrapped->setContent(QStringLiteral("<font>&ltb&gt晚安:/月亮</font>"));
    manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(wrapped), true));
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 11; }));
    QCoreApplication::processEvents();
    auto* wrappedCell = qobject_cast<TableTextCell*>(
        chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(10, 0)));
    ASSERT_NE(wrappedCell, nullptr);
    EXPECT_EQ(wrappedCell->lblMsg->attributedString().string(), QStringLiteral("<b>晚安") + QChar(0xFFFC));
    wrappedCell->pasteCurrentText();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("<b>晚安:/月亮"));
}

// The pixel row under the lowest ink in IMAGE (0 when it has none).
int inkBottom(const QImage& image)
{
    // Searches upwards from the last pixel row and stops at the first one with any ink. Returning
    // y + 1 keeps 0 free to mean an empty picture.
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return y + 1;
    return 0;
}

// LABEL drawn at SCALE pixels per point as the screen draws it (its bounds, its clip) and its whole laid-out text
// drawn on a larger canvas with nothing cut: where the ink of each ends. Shown ink that ends higher than the whole
// text's is the bottom of the glyphs cut off.
std::pair<int, int> shownAndWholeInkBottom(DTAttributedLabel* label, qreal scale)
{
    const QSizeF size = label->bounds().size();
    // Makes a canvas whose size is given in points. The pixel ratio lets the painter work in
    // points at either scale. The fill is needed because a new QImage has undefined pixels and any
    // alpha would count as ink.
    const auto canvas = [scale](QSizeF points) {
        QImage image((points * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::transparent);
        return image;
    };
    QImage shown = canvas(size);
    {
        // The inner block ends the painter before the picture is read.
        QPainter p(&shown);
        label->render(&p);
    }
    // The extra 40 points in each direction leave room for everything the text draws beyond the
    // label's edge.
    QImage whole = canvas(size + QSizeF(40, 40));
    {
        QPainter p(&whole);
        // Moves the text by the label's insets so that it starts at the same place as in the
        // label; only then do the two ink ends compare.
        p.translate(label->edgeInsets().left, label->edgeInsets().top);
        // Draws the document directly, past the label and its clip.
        label->document().documentLayout()->draw(&p, QAbstractTextDocumentLayout::PaintContext());
    }
    return {inkBottom(shown), inkBottom(whole)};
}

// Sends three texts, receives the same three and compares each label's drawing with the uncut one.
// It works on pixels, because a frame that looks large enough by its numbers could still lose the
// last pixel row.
TEST_F(ChatScreen, BubbleTextShowsWholeGlyphsOnBothSidesAtBothScales)
{
    GroupVC* chat = open();
    closeTip(chat);
    ChatInputViewController* input = chat->inputVC();
    const QString descenders = QStringLiteral("gjpqy");
    // Five times 20 characters, too long for one line, so the descenders that matter are those of
    // the last line.
    const QString wrapping = QStringLiteral("gjpqy jumping puppy ").repeated(5).trimmed();
    const QString chinese = QStringLiteral("好:/微笑");
    for (const QString& text : {descenders, wrapping, chinese}) {
        uitest::type(input->textView, text);
        // The return key sends the text, so each pass ends with an empty field and one more row.
        uitest::press(Qt::Key_Return);
    }
    ASSERT_EQ(sent.size(), 3u);
    qint64 at = kStart + 101 * 60000;
    for (const QString& text : {descenders, wrapping, chinese}) {
        auto peer = std::make_shared<OLMessage>();
        peer->setType(OLMessageType::Text);
        peer->setRole(1);
        peer->setFromId(kPeer);
        peer->setToId(kMe);
        peer->setMessageTid(QStringLiteral("t%1").arg(at));
        // The id was built from the same value just before, so every message gets its own id and a
        // time one step later, and the rows keep the order of the list.
        peer->setServerTime(at++);
        peer->setContent(text);
        manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(peer), true));
    }
    // 8 rows of history, 3 sent and 3 received make 14; the table of rows below relies on exactly
    // this order.
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 14; }));
    QCoreApplication::processEvents();

    const struct {
        const char* what;
        int row;
    } rows[] = {
        {"sent, one line", 8},     {"sent, wrapped", 9},     {"sent, Chinese and an emoticon", 10},
        {"received, one line", 11}, {"received, wrapped", 12}, {"received, Chinese and an emoticon", 13},
    };
    UITableView* table = chat->tableView();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // A table has cells only for rows on screen, so the row is scrolled into view before its
        // cell is fetched.
        table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(r.row, 0), UITableViewScrollPositionBottom, false);
        QCoreApplication::processEvents();
        auto* cell = qobject_cast<TableTextCell*>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r.row, 0)));
        ASSERT_NE(cell, nullptr);
        DTAttributedLabel* label = cell->lblMsg;
        const UIEdgeInsets insets = label->edgeInsets();
        // The insets take part of the label's height; what remains must be at least the height of
        // the text.
        EXPECT_GE(label->bounds().height() - insets.top - insets.bottom, label->document().size().height())
            << "the frame holds the whole laid-out text, its last line's descent included";
        // At 2x a cut of half a point is a pixel row of its own, which at 1x can vanish in
        // rounding.
        for (qreal scale : {1.0, 2.0}) {
            const auto [shown, whole] = shownAndWholeInkBottom(label, scale);
            // Without this check two empty drawings would pass as equal.
            EXPECT_GT(whole, 0) << scale << "x";
            EXPECT_EQ(shown, whole) << "ink cut off at " << scale << "x";
        }
    }
}

// The picture goes through a scripted picker and the voice through a scripted microphone, with the
// fake clock deciding how long the button is held.
TEST_F(ChatScreen, PickedPictureIsSentAndHoldToTalkDropsShortPressesAndSendsLongerOnes)
{
    // Set before the chat opens, so that its timers start on the fake clock; closeTip then steps
    // it.
    UIClock::setFake(true);
    GroupVC* chat = open();
    OLScriptedImagePicker picker;
    ChatInputViewController::setImagePicker(&picker);
    picker.libraryAuthorized = false;
    closeTip(chat);
    ChatInputViewController* input = chat->inputVC();
    uitest::tap(input->moreButton);
    uitest::tap(input->btnSendPicture);
    // The picker counts how often it was opened, which shows that a refusal ends before that
    // point.
    EXPECT_EQ(picker.picks, 0) << "a refused library is not opened";
    picker.libraryAuthorized = true;
    picker.cameraAuthorized = false; // the camera's answer does not gate the library
    // The longer side goes from 2000 to 1024, and the other follows from 1000 to 512.
    picker.next = QImage(2000, 1000, QImage::Format_ARGB32);
    picker.next.fill(QColor(200, 120, 40, 128));
    // The refusal left an alert up, which would take the next tap.
    uitest::dismissAlerts();
    uitest::tap(input->btnSendPicture);
    EXPECT_EQ(picker.picks, 1);
    ASSERT_EQ(chat->messageList().size(), 9);
    const OLMessagePtr picture = chat->messageList().last()->message();
    EXPECT_EQ(picture->type(), OLMessageType::Picture);
    EXPECT_EQ(picture->imgWidth(), 1024) << "scaled to 1024 at the longer side";
    EXPECT_EQ(picture->imgHeight(), 512);

    std::vector<std::shared_ptr<oltest::ScriptedAudioInput>> inputs;
    // Every recorder gets a pointer to this session, so it has to outlive the recorders made by
    // the factory.
    oltest::FakeAudioSession session;
    RecordTipImpl::setRecorderFactory([&] {
        // 24000 samples at 8000 a second last three seconds, longer than any hold below, so the
        // input never runs dry.
        auto input = std::make_unique<oltest::ScriptedAudioInput>(oltest::tone(440, 8000, 8000 * 3));
        return std::make_unique<AMRRecorder>(&session, std::move(input));
    });
    RecordTipImpl* recorder = chat->recordTipImpl();
    uitest::tap(input->voiceButton);
    // The touch goes down when it is created. Held by pointer so that a second press can replace
    // it later.
    auto hold = std::make_unique<uitest::Touch>(input->speakButton);
    // The name is taken during the recording, so the test can still look for the file after it was
    // dropped.
    const QString shortFile = recorder->currentAMRFileName();
    EXPECT_TRUE(QFile::exists(shortFile));
    // The rows do not react while the button is held, and are released again only when the tip
    // goes away.
    EXPECT_FALSE(chat->tableView()->isUserInteractionEnabled());
    // Half a second is below the shortest recording that is sent, while the 1.5 seconds further
    // down are above it.
    UIClock::advance(500);
    hold->lift();
    EXPECT_EQ(recorder->tipVC()->lblTip->text(), QStringLiteral("说话时间太短"));
    // A dropped recording must not leave its file behind.
    EXPECT_FALSE(QFile::exists(shortFile));
    // The tip about the short press stays for a moment; this second lets it disappear.
    UIClock::advance(1000);
    EXPECT_TRUE(recorder->tipVC()->view()->isHidden());
    EXPECT_TRUE(chat->tableView()->isUserInteractionEnabled());
    EXPECT_EQ(chat->messageList().size(), 9) << "nothing sent";

    hold = std::make_unique<uitest::Touch>(input->speakButton);
    // Leaving the button only announces the cancel. Nothing is decided until the finger lifts, so
    // moving back in takes up the sending again.
    hold->moveTo(QPoint(input->speakButton->width() / 2, -100)); // up, off the button
    EXPECT_EQ(recorder->tipVC()->lblTip->text(), QStringLiteral("松开手指，取消发送"));
    hold->moveTo(input->speakButton->rect().center());
    UIClock::advance(1500);
    hold->lift();
    // One picture and one voice were added to the 8 rows; the short press added nothing.
    ASSERT_EQ(chat->messageList().size(), 10);
    const OLMessagePtr voice = chat->messageList().last()->message();
    EXPECT_EQ(voice->type(), OLMessageType::Audio);
    EXPECT_EQ(voice->mediaLength(), 1) << "a recording that counted 0 seconds goes as 1";
}

// The same takeover and reuse rules as for the rows alone, here with cells that a real table made
// and a screen that stops the others.
TEST_F(ChatScreen, AVoiceRowPlaysAndStopsWhenReusedOrAnotherStarts)
{
    MsgVoicePlayer::setFactory([] { return std::make_unique<VoiceStandIn>(); });
    GroupVC* chat = open();
    const QString file = dir.filePath("v.amr");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!AMR\n");
    f.close();
    // The two messages differ only in their id, which is also what their files are found by.
    auto voice = [&](const QString& tid) {
        auto m = std::make_shared<OLMessage>();
        m->setType(OLMessageType::Audio);
        m->setRole(1);
        m->setFromId(kPeer);
        m->setToId(kMe);
        m->setMessageTid(tid);
        m->setMediaLength(3);
        m->setServerTime(kStart + 200 * 60000);
        return m;
    };
    // Files the chat manager already holds play without a download.
    for (const QString& tid : {QStringLiteral("va"), QStringLiteral("vb")}) {
        // The file goes where the manager looks for this id, and it does so before the message
        // arrives.
        ASSERT_TRUE(QFile::copy(file, OLMessageManager::audioFilePath(tid)));
        manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(voice(tid)), true));
    }
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 10; }));
    QCoreApplication::processEvents();
    auto cellAt = [&](int row) {
        return qobject_cast<TableVoiceCell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    };
    TableVoiceCell* first = cellAt(8);
    TableVoiceCell* second = cellAt(9);
    // The casts give null for a row of another kind or one off screen, and both cells are used
    // from here on.
    ASSERT_TRUE(first && second);
    first->btnPlayPressed();
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(first->imgViewUnread->isHidden());
    // The played state is kept in the message too, so it outlasts the cell.
    EXPECT_TRUE((*chat->messageList().at(8))->isMediaPlayed());
    second->btnPlayPressed();
    EXPECT_FALSE(first->isPlaying()) << "starting one row stops the others";
    // The first player was stopped and only the second counts; 2 would mean both were heard.
    EXPECT_EQ(VoiceStandIn::playing, 1);
    // Stands for the table handing the cell to another row, and is called directly so that no
    // scrolling is needed.
    second->prepareForReuse();
    EXPECT_FALSE(second->isPlaying());
    EXPECT_EQ(VoiceStandIn::playing, 0) << "a reused row does not play on";
}

// The first chat with a stranger: the banner waits under the anonymous tip and slides in once the tip is read.
TEST_F(ChatScreen, StrangerChatShowsTheAnonymousTipBeforeTheBanner)
{
    // Opened without closeTip, since the order of tip and banner is what is being tested.
    GroupVC* chat = open();
    ASSERT_NE(chat->viewTop(), nullptr) << "the peer is no relative here: the banner is built";
    EXPECT_TRUE(chat->viewTop()->isHidden()) << "hidden while the tip is due";
    // Runs on the real clock, with a generous limit for slow machines.
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->anonyChatTip() != nullptr; }, 10000));
    AnonyChatTipViewController* tip = chat->anonyChatTip();
    // The tip is a subview of the chat and not a presented screen, so the chat's own view stays in
    // place beneath it.
    EXPECT_EQ(tip->view()->superview(), chat->view()) << "over the chat, which stays visible under it";
    EXPECT_EQ(tip->lblTitle->text(), AnonyChatTipViewController::titleText());
    uitest::tap(tip->btnConfirm);
    // The tap itself brings the banner in, so no waiting is needed between the two.
    EXPECT_FALSE(chat->viewTop()->isHidden());
    EXPECT_EQ(chat->viewTop()->frame().y(), 0) << "slid in";
    // Objects given to deleteLater are removed only by their DeferredDelete event; sending these
    // events now makes the removal visible to the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(chat->anonyChatTip(), nullptr) << "gone with its button";
}

// The invite sheet sends the group's link through WeChat: the timeline or a friend; cancel sends nothing.
TEST_F(ChatScreen, InviteSheetSendsTheLinkToTheTimelineOrAFriend)
{
    // Opens the sheet anew for each choice and reads the request that would have gone to WeChat.
    GroupVC* chat = open();
    OrvaleFaceAppDelegate delegate;
    UIApplication::sharedApplication()->setDelegate(&delegate);
    // Hides the fixture's member of the same name: in this test it holds WeChat requests and not
    // chat messages.
    QList<SendMessageToWXReq> sent;
    // The backend writes into the local list through a pointer, so it has to be removed before the
    // list goes out of scope.
    WXApi::setBackend(std::make_unique<oltest::SentToWeChat>(&sent));
    // Built with the name the chat itself shows for its target, so the check does not depend on
    // the fixture's choice of name.
    const QString description = QStringLiteral("我加入了托维玛【%1群】，你也进来看看吧，等你加入~")
                                    .arg(chat->msgHandler()->getSpeakTargetDisplayName());
    // Button 0 is the timeline, which is scene 1 for WeChat, and button 1 a friend, scene 0: the
    // two numberings run in opposite directions. Only the friend request carries a title.
    const struct {
        const char* name;
        int button; // -1: cancel
        int scene;
        QString title;
    } cases[] = {{"timeline", 0, 1, QString()}, {"friend", 1, 0, QStringLiteral("托维玛本地交流群")}, {"cancel", -1, -1, {}}};
    for (const auto& c : cases) {
        sent.clear();
        chat->chatInputViewInviteNewMember();
        UIActionSheet* sheet = chat->inviteSheet();
        ASSERT_NE(sheet, nullptr) << c.name;
        EXPECT_EQ(sheet->shownButtonTitles(), QStringList({QStringLiteral("邀请微信朋友圈好友"), QStringLiteral("邀请微信好友"),
                                                           QStringLiteral("取消")}))
            << c.name;
        // Cancel has an index of its own, so it is asked of the sheet and not counted from the
        // list of titles.
        uitest::tapSheetButtonAtIndex(sheet, c.button < 0 ? sheet->cancelButtonIndex() : c.button);
        if (c.button < 0) {
            EXPECT_TRUE(sent.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(sent.size(), 1) << c.name;
        EXPECT_EQ(sent[0].scene, c.scene) << c.name;
        EXPECT_EQ(sent[0].message.title, c.title) << c.name;
        EXPECT_EQ(sent[0].message.description, description) << c.name;
    }
    WXApi::setBackend(nullptr);
    // The window goes before the delegate is unset, because the delegate is a local object and the
    // chat may still refer to it while closing.
    window.reset();
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

// Links of the chat open web pages only, and only in the in-app page: a card's bottom bar with an http(s) link
// pushes the page; a card link of another scheme (a dialler, a local file, a script, a host-less or relative
// address) opens nothing. A web link detected in a peer's text opens the page too; a text link of another kind or
// scheme does not.
TEST_F(ChatScreen, CardAndTextLinksOpenOnlyWebPagesInTheInAppPage)
{
    // Follows links from three places: a card's bottom bar, an address detected in a text, and
    // link strings handed directly to openTextLink. For each, the test looks at which screen is on
    // top afterwards.
    OLRegisterStoryboards();
    GroupVC* chat = open();
    closeTip(chat);
    OrvaleFaceAppDelegate delegate;
    UIApplication::sharedApplication()->setDelegate(&delegate);
    UIScriptedWebPages pages;
    UINavigationController* nav = chat->navigationController();
    ASSERT_NE(nav, nullptr);
    // The page on top once the link was followed (null when the chat stayed on top), back to the chat after.
    auto openedPage = [&]() -> QString {
        // The page may be pushed by a later event, so pending events run before the top screen is
        // read.
        oltest::drainEvents();
        auto* web = qobject_cast<WebViewController*>(nav->topViewController());
        // The cast gives null when the chat itself is still on top, and a null string then means
        // that nothing opened.
        if (!web)
            return {};
        // Read before the pop, which may delete the page.
        const QString url = web->webUrl();
        nav->popToRootViewControllerAnimated(false);
        oltest::drainEvents();
        // A page without an address must not look like no page at all, so it gets a text of its
        // own.
        return url.isEmpty() ? QStringLiteral("(empty)") : url;
    };

    // Two links that open and six that do not. The last two show that a web scheme without a host,
    // or no scheme at all, is not enough.
    const struct {
        const char* name;
        QString link;
        bool opens;
    } cards[] = {
        {"https page", "https://example.org/album?id=7", true},
        {"http page", "http://example.org/news", true},
        {"dialler", "tel:13957101234", false},
        {"local file", "file:///etc/passwd", false},
        {"script", "javascript:alert(1)", false},
        {"other scheme", "ftp://example.org/file", false},
        {"no host", "https:///album", false},
        {"relative", "album/7", false},
    };
    int tid = 0;
    for (const auto& c : cards) {
        auto card = std::make_shared<OLMessage>();
        card->setType(OLMessageType::BusinessChannel);
        card->setRole(1);
        card->setFromId(kPeer);
        card->setToId(kMe);
        card->setMessageTid(QStringLiteral("card%1").arg(++tid));
        // Each card is a minute newer than the one before and so becomes the last row.
        card->setServerTime(kStart + (300 + tid) * 60000);
        auto content = std::make_shared<OLBusinessChannelContent>();
        content->setTitle(QStringLiteral("家庭相册"));
        content->setContent(QStringLiteral("把全家的照片放在一起"));
        content->setLinkUrl(c.link);
        card->setBusinessChannelContent(content);
        // Taken before the card arrives, the old count is also the index of the new row.
        const auto rows = chat->messageList().size();
        manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(card), true));
        ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == rows + 1; })) << c.name;
        QCoreApplication::processEvents();
        const NSIndexPath path = NSIndexPath::indexPathForRow(int(rows), 0);
        // The card has to be on screen, both to have a cell and to be tapped.
        chat->tableView()->scrollToRowAtIndexPath(path, UITableViewScrollPositionMiddle, false);
        QCoreApplication::processEvents();
        auto* cell = qobject_cast<TableOperationCell*>(chat->tableView()->cellForRowAtIndexPath(path));
        ASSERT_NE(cell, nullptr) << c.name;
        uitest::tap(cell->viewBottomBar, QPoint(20, 10));
        // For a link that opens, only the start of the address is compared, so anything the page
        // appends does not matter.
        const QString opened = openedPage();
        if (c.opens)
            EXPECT_TRUE(opened.startsWith(c.link)) << c.name << ": " << opened.toStdString();
        else
            EXPECT_EQ(opened, QString()) << c.name;
    }

    // A peer's text with a web address: the detected link opens the page.
    auto text = std::make_shared<OLMessage>();
    text->setType(OLMessageType::Text);
    text->setRole(1);
    text->setFromId(kPeer);
    text->setToId(kMe);
    text->setMessageTid(QStringLiteral("linked"));
    text->setServerTime(kStart + 400 * 60000);
    text->setContent(QStringLiteral("网址 https://example.org/album 看看"));
    const auto rows = chat->messageList().size();
    manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(text), true));
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == rows + 1; }));
    QStringList hrefs;
    // An attributed string is a list of runs, and one link may cover several of them; after
    // removing repeats a single target has to remain.
    for (const NSAttributedString::Run& r : chat->messageList().last()->contentAttributedString().runs())
        if (r.attributes.contains(NSLinkAttributeName))
            hrefs << r.attributes.value(NSLinkAttributeName).toString();
    hrefs.removeDuplicates();
    ASSERT_EQ(hrefs.size(), 1) << hrefs.join(", ").toStdString();
    // Goes in exactly as it was stored in the text, in the form the chat produces itself: the
    // number of the link kind, a colon, then the target.
    chat->openTextLink(hrefs.first());
    const QString opened = openedPage();
    EXPECT_TRUE(opened.startsWith(QStringLiteral("https://example.org/album"))) << opened.toStdString();
    EXPECT_FALSE(opened.contains(QStringLiteral("token="))) << "a page outside the service gets no token";
    const QString web = QString::number(OLDTLinkWeb) + u':';
    // Web links with a scheme that is not a web one, then a phone and a user link, and at the end
    // a valid address without the kind in front. None of them may open a page.
    for (const QString& href : {web + "file:///etc/passwd", web + "javascript:alert(1)", web + "tel:13957101234",
                                QString::number(OLDTLinkPhone) + ":13957101234", QString::number(OLDTLinkUser) + ":55",
                                QStringLiteral("https://example.org/album")}) {
        chat->openTextLink(href);
        EXPECT_EQ(openedPage(), QString()) << href.toStdString();
    }
    window.reset();
    UIApplication::sharedApplication()->setDelegate(nullptr);
}

// The application's picker takes a picture with the camera screen over the capture session (its stand-in
// here): the shutter sends the picture on screen, cancel sends nothing; without camera access it asks for it.
TEST_F(ChatScreen, CameraScreenTakesThePictureOnScreenOrCancels)
{
    // The factory below refers to these options and does not copy them, so a later change applies
    // to the sessions made after it.
    OLTestMovieCaptureSession::Options options;
    options.width = 320;
    options.height = 240;
    OLCaptureSession::setFactory([&options] { return std::make_unique<OLTestMovieCaptureSession>(options); });
    OLFileDialogImagePicker picker;
    EXPECT_TRUE(picker.isSourceTypeAvailable(OLImagePicker::Camera));
    EXPECT_TRUE(picker.isAuthorized(OLImagePicker::Camera));
    GroupVC* chat = open();
    closeTip(chat);
    ChatInputViewController::setImagePicker(&picker);
    ChatInputViewController* input = chat->inputVC();
    // The cancelled round comes first, which also shows that the camera can be opened again
    // afterwards.
    for (bool shoot : {false, true}) {
        const qsizetype before = chat->messageList().size();
        // touchPoint fails when the button cannot be reached. The panel is opened only in that
        // case, since a tap on the same button could close an open one.
        if (QPoint at; !uitest::touchPoint(input->btnTakePhoto, &at)) // the more panel is down
            uitest::tap(input->moreButton);
        uitest::tap(input->btnTakePhoto);
        UIViewController* root = chat;
        // The camera screen is presented by the outermost controller, so the search climbs from
        // the chat to the top of its parents.
        while (root->parentViewController())
            root = root->parentViewController();
        auto* camera = qobject_cast<OLCameraPickerViewController*>(root->presentedViewController());
        ASSERT_NE(camera, nullptr) << "the camera screen is up";
        // The shutter sends the picture on screen, so there has to be one before it is pressed;
        // the first frame may take a while.
        ASSERT_TRUE(oltest::waitUntil([&] { return !camera->currentPicture().isNull(); }, 20000)) << "the preview runs";
        EXPECT_TRUE(camera->btnShutter->isEnabled());
        uitest::tap(shoot ? camera->btnShutter : camera->btnCancel);
        if (!shoot) {
            // The count is taken again in each round, so this check does not depend on the order
            // of the rounds.
            EXPECT_EQ(chat->messageList().size(), before) << "a cancel sends nothing";
            continue;
        }
        ASSERT_EQ(chat->messageList().size(), before + 1);
        const OLMessagePtr picture = chat->messageList().last()->message();
        EXPECT_EQ(picture->type(), OLMessageType::Picture);
        // 320x240 is below the 1024 limit for the longer side, so the picture keeps its size.
        EXPECT_EQ(picture->imgWidth(), 320);
        EXPECT_EQ(picture->imgHeight(), 240);
    }
    // Takes effect through the reference in the factory, and the same picker now reports that
    // access is missing.
    options.cameraAuthorized = false;
    EXPECT_FALSE(picker.isAuthorized(OLImagePicker::Camera));
    // Removed while the options still exist, because the factory refers to a local variable of
    // this test.
    OLCaptureSession::setFactory(nullptr);
}

} // namespace
