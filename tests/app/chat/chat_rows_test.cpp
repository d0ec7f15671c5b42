// The one-to-one chat's rows without a screen: the fourteen kinds chosen by type and side with their heights,
// the picture preview sizes, call texts, lengths and card texts, the text wrapping that keeps a peer's tags text,
// the laid-out bubble text (links at their first place, emoticons, the cached height), and the voice row's
// playback (frames, one row at a time, reuse) and the surprise logo lookup.
#include "Chat/ChatMessageCells.h"
#include "Chat/SurpriseManager.h"
#include "Chat/SystemEmotionController.h"
#include "Common/QHAttributedLabel.h"
#include "Helper/OLPersistentHelper.h"
#include "Manager/OLMessageManager.h"
#include "Manager/OLSurpriseManager.h"
#include "VideoRecord/OLMoviePlayerView.h"
#include "chat_window_fixture.h"
#include "ol_test_wait.h"
#include "uikit/UIClock.h"
#include "clone_paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using chattest::kMe;
using chattest::kPeer;
using chattest::message;
using chattest::shownText;

// The time goes into the item and not into the message. Setting one is what gives a row its time
// bar, so an item made without it is measured and drawn without the bar.
MessageItemPtr item(const OLMessagePtr& m, const QString& time = {})
{
    auto i = std::make_shared<MessageItem>(m);
    i->setTime(time);
    return i;
}

// Fixture for tests that build rows directly, without a table or a window. What it sets is shared
// by the whole process, so TearDown has to put it back, or one test's player, clock or user would
// reach the next.
class ChatRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected widths are worked out from this 320-point screen: a card's text gets 320 -
        // 54 = 266 points, and the widest voice bubble is what 320 leaves after the other parts.
        UIScreen::mainScreen()->setSize(CGSize(320, 568));
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        SystemEmotionController::GetInstance();
        OLPersistentHelper::setCurrentUserId(kMe);
    }
    void TearDown() override
    {
        MsgVoicePlayer::setFactory(nullptr);
        UIClock::setFake(false);
        // A playing voice row switches the shared manager to stop mode. A test that leaves early
        // on a failed ASSERT may not have switched it back.
        SurpriseManager::getInstance()->enterNormalMode();
        OLPersistentHelper::setCurrentUserId(QString());
    }
};

// Checks the mapping from message type and side to row class, then the height rule of each group
// of kinds. Heights are asked of the MessageItem alone, so no row has to exist for them.
TEST_F(ChatRows, KindsFollowTypeAndSideAndAnswerTheirHeights)
{
    struct Case {
        int type;
        QString left, right;
    };
    // Types 8 and 13 use one row for both sides, 53 shares the rows of 10, and 77 stands for an
    // unknown type, which falls back to the text rows. Counted without repeats, the table names
    // fourteen kinds.
    const QList<Case> kinds = {
        {1, "ChatMessageLeftCell", "ChatMessageRightCell"},       {2, "ChatImageLeftCell", "ChatImageRightCell"},
        {3, "ChatVideoLeftCell", "ChatVideoRightCell"},           {4, "ChatVoiceLeftCell", "ChatVoiceRightCell"},
        {8, "ChatAddFriendCell", "ChatAddFriendCell"},            {10, "ChatConversationLeftCell", "ChatConversationRightCell"},
        {53, "ChatConversationLeftCell", "ChatConversationRightCell"}, {13, "ChatBusinessChannelCell", "ChatBusinessChannelCell"},
        {14, "ChatSurpriseLeftCell", "ChatSurpriseRightCell"},    {77, "ChatMessageLeftCell", "ChatMessageRightCell"},
    };
    for (const Case& c : kinds) {
        EXPECT_EQ(OLChatCellIdentifier(c.type, false), c.left) << c.type;
        EXPECT_EQ(OLChatCellIdentifier(c.type, true), c.right) << c.type;
        for (const QString& id : {c.left, c.right}) {
            ChatMessageBaseCell* cell = OLMakeChatCell(id);
            // ASSERT and not EXPECT, because the pointer is used on the next lines.
            ASSERT_TRUE(cell) << id.toStdString();
            EXPECT_EQ(cell->reuseIdentifier(), id);
            // The side is read from the identifier so that message and row agree; a kind shared by
            // both sides gets a received message. Nothing is checked afterwards: the step passes
            // when filling the row returns.
            cell->setMessage(item(message(c.type, id.contains("Right"), QStringLiteral("你好"))));
            delete cell;
        }
    }
    // That is a row class of the other chat screen. An unknown identifier gives null and no
    // default row, unlike an unknown message type.
    EXPECT_EQ(OLMakeChatCell(QStringLiteral("TableTextCell")), nullptr);

    // Heights: a one-line text is the 55-point minimum, 20 more with a time bar; a long text grows by its lines.
    MessageItem shortText(message(1, true, QStringLiteral("好的")));
    EXPECT_EQ(OLChatCellHeight(shortText), 55);
    shortText.setTime(QStringLiteral("12:00"));
    EXPECT_EQ(OLChatCellHeight(shortText), 75);
    // Forty wide characters cannot fit on one line of 200 points. The label must pass 40 points so
    // that label + 35 lies above the 55-point minimum; otherwise the minimum would hide the rule
    // checked below.
    MessageItem longText(message(1, false, QString(40, QChar(u'长'))));
    EXPECT_GT(longText.lableHeight(), 40) << "several lines at 200 points";
    EXPECT_EQ(OLChatCellHeight(longText), longText.lableHeight() + 35);
    // A sticker is sized by the text rule, a voice row by the base rule, a video row fixed.
    MessageItem sticker(message(14, true, QStringLiteral("rose")));
    EXPECT_EQ(OLChatCellHeight(sticker), 55);
    MessageItem voice(message(4, false));
    // The length of a voice changes the width of its bubble but not the height of its row.
    voice.message()->setMediaLength(59);
    EXPECT_EQ(OLChatCellHeight(voice), 55);
    voice.setTime(QStringLiteral("昨天 10:00"));
    EXPECT_EQ(OLChatCellHeight(voice), 75);
    MessageItem video(message(3, true));
    EXPECT_EQ(OLChatCellHeight(video), 243);
    video.setTime(QStringLiteral("x"));
    EXPECT_EQ(OLChatCellHeight(video), 263);
    MessageItem picture(message(2, true));
    // The preview rule turns 1000x500 into 160x80, and the row adds 30 points to the preview's
    // height: 80 + 30 = 110, or 130 with the time bar.
    picture.message()->setImgWidth(1000);
    picture.message()->setImgHeight(500);
    EXPECT_EQ(OLChatCellHeight(picture), 110);
    picture.setTime(QStringLiteral("x"));
    EXPECT_EQ(OLChatCellHeight(picture), 130);
}

// Covers the static helpers that rows use for sizes and texts, then the card height, which is
// built from two of them.
TEST_F(ChatRows, PreviewSizesCallTextsLengthsAndCardTexts)
{
    struct Size {
        int w, h;
        CGSize expected;
    };
    // The longer side is limited to 160 and the other follows: 100x400 gives 100 * 160 / 400 = 40
    // by 160. A picture that fits is never enlarged. Without any usable size the preview is a
    // 160-point square, yet 0x50 stays as it is, because one side is known.
    for (const Size& s : QList<Size>{{1000, 500, {160, 80}}, {100, 400, {40, 160}}, {120, 90, {120, 90}},
                                     {0, 0, {160, 160}}, {0, 50, {0, 50}}, {-5, -5, {160, 160}}, {161, 161, {160, 160}}})
        EXPECT_EQ(ChatImageLeftCell::getRightSize(s.w, s.h), s.expected) << s.w << "x" << s.h;

    // Hours appear from 3600 seconds on and days from 86400: 90061 = 86400 + 3600 + 60 + 1 reads
    // as one day and 01:01:01. A negative length counts as zero.
    const QList<std::pair<int, QString>> lengths = {{0, "00:00"}, {59, "00:59"}, {3600, "01:00:00"}, {90061, "1天 01:01:01"}, {-3, "00:00"}};
    for (const auto& [s, text] : lengths)
        EXPECT_EQ(ChatMessageBaseCell::formatTime2String(s), text) << s;

    // Only the connected calls, 10 and 51, show a duration: 75 seconds is 01:15 and 3725 is
    // 01:02:05. A type that is no call gives an empty text.
    const QList<std::tuple<int, int, QString>> calls = {
        {9, 0, "语音通话已拨打"}, {10, 75, "语音通话已接通 01:15"}, {11, 0, "语音通话未接通"}, {12, 0, "语音通话未接通"},
        {50, 0, "视频通话已拨打"}, {51, 3725, "视频通话已接通 01:02:05"}, {52, 0, "视频通话未接通"}, {53, 0, "视频通话未接通"},
        {1, 0, ""}};
    for (const auto& [type, seconds, text] : calls)
        EXPECT_EQ(ChatConversationLeftCell::callText(type, seconds), text) << type;

    // Each run of spaces, tabs and line breaks becomes one space, and the ends are trimmed, so a
    // text of blanks alone collapses to nothing.
    EXPECT_EQ(ChatBusinessChannelCell::collapsedContent(QStringLiteral("  家庭\n\n 相册 \t ")), QStringLiteral("家庭 相册"));
    EXPECT_EQ(ChatBusinessChannelCell::collapsedContent(QStringLiteral(" \n ")), QString());
    // A card without content: title height + 272, 20 more with a time bar.
    auto m = message(13, false);
    auto card = std::make_shared<OLBusinessChannelContent>();
    card->setTitle(QStringLiteral("周末亲子活动"));
    // Blanks alone count as no content, which selects the shorter card height of title + 272.
    card->setContent(QStringLiteral("   "));
    m->setBusinessChannelContent(card);
    MessageItem cardItem(m);
    // Measured with the card's own helper, so the check does not depend on the metrics of the
    // installed font. The width is the same 266 points the content gets below.
    const int title = ChatBusinessChannelCell::heightWithString(card->title(), 320 - 54, 15);
    EXPECT_GT(title, 0);
    EXPECT_EQ(OLChatCellHeight(cardItem), title + 272);
    cardItem.setTime(QStringLiteral("x"));
    EXPECT_EQ(OLChatCellHeight(cardItem), title + 292);
    // The item reaches the card through shared pointers, so the change shows without another
    // setMessage: a card's height is not kept the way a text's is.
    card->setContent(QStringLiteral("带孩子去公园"));
    // The time bar is still set, so 304 compares with the 292 above: content adds its own measured
    // height and 12 points.
    EXPECT_EQ(OLChatCellHeight(cardItem), title + ChatBusinessChannelCell::heightWithString(card->content(), 266, 13) + 304);
}

// Follows one text through wrapping, unwrapping and layout. What the writer typed has to come out
// unchanged, and no tag in it may take effect on the way.
TEST_F(ChatRows, ATypedTextTravelsEscapedAndAPeersTagsStayText)
{
    // Holds a picture tag, a nested pair of the same element the wrapping uses, and a lone ">", so
    // each way of confusing text with wrapping occurs.
    const QString typed = QStringLiteral("<img src='x'><font color='red'>hi</font> a>b");
    const QString wrapped = MessageItem::wrappedText(typed);
    // The escapes are written without a closing semicolon. Both ends rely on this exact form, so a
    // change here has to be made in the reading code as well.
    EXPECT_EQ(wrapped, QStringLiteral("<font>&ltimg src='x'&gt&ltfont color='red'&gthi&lt/font&gt a&gtb</font>"));
    // unwrappedContent takes off the outer element and leaves the escapes in place; typedText is
    // the step that also turns them back into characters.
    EXPECT_FALSE(MessageItem::unwrappedContent(wrapped).contains(u'<')) << "no tag of the writer's reaches the peer";
    EXPECT_EQ(MessageItem::typedText(wrapped), typed);
    // Texts of the older wrapping (tags as they are) and bare texts read the same.
    EXPECT_EQ(MessageItem::typedText(QStringLiteral("<font><img src='x'></font>")), QStringLiteral("<img src='x'>"));
    EXPECT_EQ(MessageItem::typedText(QStringLiteral("plain")), QStringLiteral("plain"));
    // Taking off every wrapping would swallow a font element the writer typed.
    EXPECT_EQ(MessageItem::typedText(QStringLiteral("<font><font>a</font></font>")), QStringLiteral("<font>a</font>"))
        << "one wrapping comes off";

    // The same text in the escaped and in the older raw form; both must lay out to identical
    // characters.
    for (const QString& content : {wrapped, QStringLiteral("<font>") + typed + QStringLiteral("</font>")}) {
        QHAttributedLabel label;
        const QHLabelDataPtr data = MessageItem::creatAttributedLabel(content, &label);
        EXPECT_EQ(shownText(data->attString), typed) << "shown as typed";
        EXPECT_TRUE(data->images.isEmpty()) << "a peer's img tag is no picture";
    }
}

// The layout result is checked from two sides: the lists in the returned data, and the links
// attached to character positions in the label.
TEST_F(ChatRows, BubbleTextFindsLinksOnceEmoticonsAndKeepsItsHeight)
{
    QHAttributedLabel label;
    // There is no emoticon or markup in this text, so an index into the string is also an index
    // into the label. The position checks below depend on that.
    const QString text = QStringLiteral("看 http://a.cn/x 和 http://a.cn/x 电话 13800138000 邮件 m@a.cn");
    const QHLabelDataPtr data = MessageItem::creatAttributedLabel(MessageItem::wrappedText(text), &label);
    // The list keeps both occurrences of the address, although only the first becomes a link in
    // the label.
    EXPECT_EQ(data->httpArr.size(), 2);
    EXPECT_EQ(data->phoneNumArr, QStringList{QStringLiteral("13800138000")});
    EXPECT_EQ(data->emailArr, QStringList{QStringLiteral("m@a.cn")});
    EXPECT_FALSE(data->isPlainText);
    const qsizetype first = text.indexOf(QStringLiteral("http://")), second = text.lastIndexOf(QStringLiteral("http://"));
    // Two characters past the start lies well inside the link, away from its edges.
    ASSERT_TRUE(label.linkAtCharacterIndex(first + 2));
    EXPECT_EQ(label.linkAtCharacterIndex(first + 2)->URL, QUrl(QStringLiteral("http://a.cn/x")));
    EXPECT_FALSE(label.linkAtCharacterIndex(second + 2)) << "only the first place of a repeated link";
    const auto phone = label.linkAtCharacterIndex(text.indexOf(QStringLiteral("138")) + 1);
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->URL.scheme(), QStringLiteral("tel"));
    EXPECT_LE(data->labelRect.width(), MessageItem::kMaxTextWidth);

    // Content without the wrapping is accepted too, and the label can be used again for the next
    // text. Plain means neither a link nor an emoticon was found.
    EXPECT_TRUE(MessageItem::creatAttributedLabel(QStringLiteral("今天天气很好"), &label)->isPlainText);
    const QHLabelDataPtr face = MessageItem::creatAttributedLabel(QStringLiteral(":/微笑"), &label);
    EXPECT_FALSE(face->isPlainText) << "an emoticon is a picture";
    EXPECT_EQ(face->images.size(), 1);

    // The height is laid out once; a new message lays it out again.
    MessageItem cached(message(1, true, QStringLiteral("一行")));
    // The first call lays the text out and stores the result in the item.
    const int one = cached.lableHeight();
    EXPECT_GT(one, 0);
    // The content is changed behind the item's back. The item does not watch its message, so it
    // goes on answering with the stored height.
    cached.message()->setContent(QString(60, QChar(u'多')));
    EXPECT_EQ(cached.lableHeight(), one) << "kept";
    // The same pointer is passed on purpose: setMessage drops the stored height without comparing
    // messages. Code that edits a shown text has to call it again.
    cached.setMessage(cached.message());
    EXPECT_GT(cached.lableHeight(), one) << "measured again after setMessage";
}

// A player that makes no sound. It counts the players that are running and keeps the end callback,
// so a test can decide when the file is over.
class VoiceStandIn : public MsgVoicePlayer {
public:
    // Shared by all instances. A value above 1 would mean two rows playing at once, and one that
    // stays above 0 a player nobody stopped.
    static inline int playing = 0;
    bool startPlay(const QString&, std::function<void()> over) override
    {
        // Every start adds one and a stop takes away at most one, so the count holds only if a
        // player is stopped before it is started again.
        ++playing;
        m_on = true;
        m_over = std::move(over);
        last = this;
        return true;
    }
    void stopPlay() override
    {
        // Stop can arrive twice, from the row and then from the destructor; the flag lets only the
        // first one count.
        if (m_on)
            --playing;
        m_on = false;
    }
    ~VoiceStandIn() override
    {
        // A row may simply drop its player, so destruction has to count as a stop.
        stopPlay();
        if (last == this)
            last = nullptr;
    }
    // Only reports the end. The count falls later, when the row reacts by stopping or dropping the
    // player. It needs an earlier startPlay, since calling an empty std::function throws.
    void finish() { m_over(); }
    static inline VoiceStandIn* last = nullptr;

private:
    bool m_on = false;
    std::function<void()> m_over;
};

// Stops every other row as the screen does.
class RowsOwner : public ChatMessageCellOwner {
public:
    // Borrowed pointers; the test owns the rows.
    QList<ChatMessageBaseCell*> rows;
    QStringList played;
    void stopAllPlay(ChatMessageBaseCell* except) override
    {
        for (ChatMessageBaseCell* r : rows)
            if (r != except)
                r->stopPlay();
    }
    // Records the code in place of showing the sticker, so a test can see what the row asked for.
    void playSurprise(const QString& code) override { played << code; }
    void longPressOnCell(ChatMessageBaseCell*, UIGestureRecognizer*) override {}
};

// Two voice rows share one owner, as they would on a screen, and are taken through start,
// takeover, natural end and reuse.
TEST_F(ChatRows, VoiceRowsAnimateStopEachOtherAndStopWhenReused)
{
    QTemporaryDir dir;
    // Moves the voice files into the temporary folder; audioFilePath below then answers with paths
    // inside it.
    OLPersistentHelper::setDataRoot(dir.filePath("root"));
    // With the fake clock the frames change only when the test advances it, so each step is exact.
    UIClock::setFake(true);
    MsgVoicePlayer::setFactory([] { return std::make_unique<VoiceStandIn>(); });
    // Manager, owner and items are declared before the rows and so destroyed after them, which
    // matters because the rows hold plain pointers to the first two.
    OLMessageManager manager;
    RowsOwner owner;
    QList<MessageItemPtr> items;
    std::vector<std::unique_ptr<ChatMessageBaseCell>> rows;
    for (int i = 0; i < 2; ++i) {
        auto m = message(4, false, QStringLiteral("http://127.0.0.1:1/v%1.amr").arg(i));
        m->setMessageTid(QStringLiteral("voice%1").arg(i));
        // One length at each end of the width rule: 0 seconds for the narrowest bubble and 90 for
        // one beyond the upper limit.
        m->setMediaLength(i == 0 ? 0 : 90);
        // Already downloaded: the file is where the manager keeps it.
        QFile f(OLMessageManager::audioFilePath(m->messageTid()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!AMR\n");
        f.close();
        items << item(m);
        rows.emplace_back(OLMakeChatCell(QStringLiteral("ChatVoiceLeftCell")));
        rows.back()->setOwner(&owner);
        rows.back()->setMessageManager(&manager);
        rows.back()->setMessage(items.back());
        owner.rows << rows.back().get();
    }
    ChatMessageBaseCell* a = rows[0].get();
    ChatMessageBaseCell* b = rows[1].get();
    // The room by which a bubble can grow: the screen width less both portrait sides, the duration
    // label, the spinner and the 60 points every bubble has. Full width is therefore this room
    // plus 60.
    const CGFloat free = 320 - 2 * ChatMessageBaseCell::kPortraitSide - b->lblDuration->frame().width() - b->spinner->frame().width() - 60;
    EXPECT_EQ(a->btnVoice->frame().width(), 60) << "0 seconds";
    EXPECT_EQ(b->btnVoice->frame().width(), int(int(free) + 60)) << "90 seconds is as wide as 60";
    EXPECT_FALSE(a->imgUnread->isHidden());

    // Compares pixels, because the row may hold a different image object with the same picture.
    auto frame = [](ChatMessageBaseCell* c) { return c->btnVoice->currentImage().pixmap().toImage(); };
    const QImage rest = UIImage::imageNamed(QStringLiteral("voice_left_1")).pixmap().toImage();
    EXPECT_EQ(frame(a), rest);
    a->btnPlayPressed();
    EXPECT_TRUE(a->isPlaying());
    EXPECT_TRUE(SurpriseManager::getInstance()->isStopMode()) << "a voice keeps stickers quiet";
    EXPECT_TRUE(a->imgUnread->isHidden()) << "played";
    EXPECT_TRUE(items[0]->message()->isMediaPlayed());
    QList<int> indexes;
    // Five steps over four frames, so the wrap from index 3 back to 0 is included.
    for (int step = 0; step < 5; ++step) {
        UIClock::advance(500);
        indexes << a->picIndex();
    }
    EXPECT_EQ(indexes, QList<int>({1, 2, 3, 0, 1})) << "frames 1, 2, 3, 4, 1 at half seconds";
    EXPECT_EQ(VoiceStandIn::playing, 1);

    // The press reaches the first row through the owner's stopAllPlay, which leaves out the row
    // that is starting.
    b->btnPlayPressed();
    EXPECT_FALSE(a->isPlaying()) << "the first stops before the second starts";
    EXPECT_EQ(frame(a), rest) << "back to its rest picture";
    EXPECT_TRUE(b->isPlaying());
    EXPECT_EQ(VoiceStandIn::playing, 1);

    // The end of the file, reported from the player, stops the row on the main thread.
    VoiceStandIn::last->finish();
    // The row does not stop inside the callback but when the main thread handles it, so the test
    // has to wait.
    ASSERT_TRUE(oltest::waitUntil([&] { return !b->isPlaying(); }));
    EXPECT_FALSE(SurpriseManager::getInstance()->isStopMode());

    // Reused while playing: the row stops, and its old player cannot stop the next message's later.
    b->btnPlayPressed();
    ASSERT_TRUE(b->isPlaying());
    // Called by hand, as a table does before it gives the row another message.
    b->prepareForReuse();
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(VoiceStandIn::playing, 0);
    // A stop reaching a row that plays nothing still lets stickers play again.
    SurpriseManager::getInstance()->enterStopMode();
    // Leaving stop mode must not depend on this row having a player, or stickers could stay silent
    // after a stray stop.
    a->stopPlay();
    EXPECT_FALSE(SurpriseManager::getInstance()->isStopMode());
    // The temporary folder disappears with this test, so the data root must not go on pointing at
    // it.
    OLPersistentHelper::setDataRoot(QString());
}

// The columns of BUTTON's drawing that its image paints (the drawing with and without the image compared).
QList<int> imageColumns(UIButton* button)
{
    // Kept so that the button can be given its picture back after the second drawing.
    const UIImage image = button->currentImage();
    const QImage with = button->grab().toImage();
    button->setImage(UIImage(), UIControlStateNormal);
    const QImage without = button->grab().toImage();
    button->setImage(image, UIControlStateNormal);
    QList<int> columns;
    const qreal scale = with.devicePixelRatio();
    // Drawings of different sizes cannot be compared; the list then stays empty, which callers
    // treat as a failure.
    for (int x = 0; x < with.width() && with.size() == without.size(); ++x)
        for (int y = 0; y < with.height(); ++y)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                // One differing pixel is enough for a column. Columns are added from left to right
                // in points, so first() and last() are the edges of the picture.
                columns << int(x / scale);
                break;
            }
    return columns;
}

// Finds the wave by what is painted, not by the button's settings, so any way of placing the
// picture has to end at the same spot.
TEST_F(ChatRows, VoiceWaveSitsFifteenPointsInsideTheBubbleOnItsSide)
{
    for (const bool sent : {false, true}) {
        auto m = message(4, sent, QStringLiteral("http://127.0.0.1:1/w.amr"));
        m->setMediaLength(30);
        std::unique_ptr<ChatMessageBaseCell> row(OLMakeChatCell(sent ? QStringLiteral("ChatVoiceRightCell")
                                                                     : QStringLiteral("ChatVoiceLeftCell")));
        row->setMessage(item(m));
        UIButton* voice = row->btnVoice;
        const CGFloat w = voice->frame().width(), i = voice->currentImage().size().width();
        // The bubble must be wider than the wave with 15 points on both sides, or left and right
        // placement could not be told apart.
        ASSERT_GT(w, i + 30) << sent;
        const QList<int> columns = imageColumns(voice);
        ASSERT_FALSE(columns.isEmpty()) << "the wave is drawn, sent " << sent;
        // In a 100-point bubble with a 20-point wave, a sent row has it from 65 to 85 and a
        // received row from 15 to 35.
        const CGFloat from = sent ? w - 15 - i : 15;
        // One point of tolerance at each end allows for rounding and soft edges.
        EXPECT_GE(columns.first(), int(from) - 1) << sent;
        EXPECT_LE(columns.last(), int(from + i) + 1) << sent;
    }
}

// Checks the placement for each side at several lengths. The 0-second bubble is only 60 points
// wide and is the tightest case for wave and length together.
TEST_F(ChatRows, VoiceLengthStandsInsideTheBubbleClearOfTheWaveAndTheMarksBesideIt)
{
    for (const bool sent : {false, true})
        for (const int seconds : {0, 8, 34, 60}) {
            SCOPED_TRACE(QStringLiteral("%1 %2 s").arg(sent ? "sent" : "received").arg(seconds).toStdString());
            auto m = message(4, sent, QStringLiteral("http://127.0.0.1:1/l.amr"));
            m->setMediaLength(seconds);
            // The failed mark needs a failed status to show, while a received voice shows its
            // unread dot without further setup.
            if (sent)
                m->setSendStatus(OLMessageSendStatus::Failed);
            std::unique_ptr<ChatMessageBaseCell> row(OLMakeChatCell(sent ? QStringLiteral("ChatVoiceRightCell")
                                                                         : QStringLiteral("ChatVoiceLeftCell")));
            row->setMessage(item(m));
            const CGRect bubble = row->btnVoice->frame();
            const CGRect length = row->lblDuration->frame();
            EXPECT_EQ(row->lblDuration->text(), QStringLiteral("%1\"").arg(seconds));
            EXPECT_TRUE(bubble.contains(length)) << "the length lies inside its bubble";
            // These columns count from the button's left edge, so bubble.left() is added below
            // before comparing them with the label's frame.
            const QList<int> wave = imageColumns(row->btnVoice);
            ASSERT_FALSE(wave.isEmpty());
            if (sent)
                EXPECT_LT(length.right(), bubble.left() + wave.first()) << "left of the wave";
            else
                EXPECT_GT(length.left(), bubble.left() + wave.last()) << "right of the wave";
            UIView* mark = sent ? static_cast<UIView*>(row->imgSendFailed) : static_cast<UIView*>(row->imgUnread);
            // Checked first, because the position of a hidden mark would say nothing.
            EXPECT_FALSE(mark->isHidden());
            EXPECT_FALSE(mark->frame().intersects(bubble)) << "the failed mark or the unread dot stands beside the bubble";
        }
}

// The row does not observe its item: after each change of progress or status the test calls
// setMessage again, and the same row has to adapt.
TEST_F(ChatRows, UploadRingCountsThenGivesWayAndVoiceFailureMarks)
{
    QTemporaryDir dir;
    std::unique_ptr<ChatMessageBaseCell> row(OLMakeChatCell(QStringLiteral("ChatVideoRightCell")));
    auto it = item(message(3, true));
    it->message()->setFirstFrame(dir.filePath("outside.png"));
    // Progress runs from 0 to 1 and the ring counts to 100, so 0.37 shows as 37.
    it->setProgress(0.37f);
    row->setMessage(it);
    ASSERT_TRUE(row->progress);
    EXPECT_EQ(row->progress->progressCounter(), 37);
    EXPECT_EQ(row->progress->progressTotal(), 100);
    EXPECT_TRUE(row->playButton->isHidden());
    EXPECT_TRUE(row->previewImage->image().isNull()) << "a file outside our folders is not read";
    // A full upload still shows its ring, at 100; only a negative progress means that no upload is
    // going on.
    it->setProgress(1.0f);
    row->setMessage(it);
    EXPECT_EQ(row->progress->progressCounter(), 100);
    it->setProgress(-1);
    row->setMessage(it);
    // The ring is removed, not just hidden, and the play button takes its place again.
    EXPECT_FALSE(row->progress);
    EXPECT_FALSE(row->playButton->isHidden());

    std::unique_ptr<ChatMessageBaseCell> voice(OLMakeChatCell(QStringLiteral("ChatVoiceRightCell")));
    auto v = item(message(4, true));
    // The failed status comes first, so the later ones also prove that the same row hides its mark
    // again.
    for (const auto& [status, shown] : QList<std::pair<int, bool>>{{3, true}, {2, false}, {1, false}}) {
        v->message()->setSendStatus(status);
        voice->setMessage(v);
        EXPECT_EQ(!voice->imgSendFailed->isHidden(), shown) << status;
    }
}

// A sticker source held in memory. Its groups keep the order in which they were added, which
// decides which logo is found.
class Stickers : public OLSurpriseManagerDelegate {
public:
    void initialize() override {}
    void reset() override {}
    // Finds nothing on purpose: the logo lookup has to go through surpriseList.
    OLSurprisePtr getSurprise(const QString&) const override { return nullptr; }
    OLSurpriseGroupList surpriseList() const override { return groups; }
    const OLEventHandler& eventSurpriseListUpdate() const override { return event; }
    void add(const QString& group, const QString& code, const QString& folder)
    {
        OLSurpriseGroupPtr g;
        // A group is created only when its code is not there yet, so at most one can match and the
        // loop needs no early exit.
        for (const auto& existing : groups)
            if (existing->groupCode == group)
                g = existing;
        if (!g) {
            g = std::make_shared<OLSurpriseGroup>();
            g->groupCode = group;
            groups << g;
        }
        auto s = std::make_shared<OLSurprise>();
        s->surpriseCode = code;
        s->surprisePath = folder;
        // The list and g share the same group object, so adding here also changes a group that is
        // already listed.
        g->surpriseList << s;
    }
    OLSurpriseGroupList groups;
    // A member, because eventSurpriseListUpdate returns a reference that must outlive the call.
    OLEventHandler event{QStringLiteral("ol.test.stickers")};
};

// First the lookup on its own, then a received sticker row that uses the same source.
TEST_F(ChatRows, SurpriseRowsShowTheLastMatchingLogoAndPlayTheirCode)
{
    QTemporaryDir dir;
    Stickers stickers;
    for (const QString& group : {QStringLiteral("a"), QStringLiteral("b")}) {
        QDir().mkpath(dir.filePath(group + "/rose"));
        QFile logo(dir.filePath(group + "/rose/logo.png"));
        // The file stays empty: the lookup answers with a path and does not need a readable
        // picture.
        ASSERT_TRUE(logo.open(QIODevice::WriteOnly));
        logo.close();
        stickers.add(group, QStringLiteral("rose"), dir.filePath(group + "/rose"));
    }
    // Both groups hold the code, and the later one wins. An unknown code or a missing source gives
    // a null string.
    EXPECT_EQ(ChatMessageBaseCell::getSurpriseLogoFile(QStringLiteral("rose"), &stickers), dir.filePath("b/rose/logo.png"));
    EXPECT_TRUE(ChatMessageBaseCell::getSurpriseLogoFile(QStringLiteral("tulip"), &stickers).isNull());
    EXPECT_TRUE(ChatMessageBaseCell::getSurpriseLogoFile(QStringLiteral("rose"), nullptr).isNull());

    RowsOwner owner;
    std::unique_ptr<ChatMessageBaseCell> row(OLMakeChatCell(QStringLiteral("ChatSurpriseLeftCell")));
    row->setOwner(&owner);
    row->setStickerSource(&stickers);
    row->setMessage(item(message(14, false, QStringLiteral("rose"))));
    // A sticker row has its own text button in place of the usual bubble, so exactly one of the
    // two may be visible.
    EXPECT_FALSE(row->btnPlaySurpriseText->isHidden());
    EXPECT_TRUE(row->bubbleImageView->isHidden());
    EXPECT_GT(row->imgSurpriseIcon->frame().left(), row->btnPlaySurpriseText->frame().right()) << "logo outside the bubble";
    // The row does not play the sticker itself; it hands the code to its owner.
    row->btnPlaySurprisePressed();
    EXPECT_EQ(owner.played, QStringList{QStringLiteral("rose")});
}

} // namespace
