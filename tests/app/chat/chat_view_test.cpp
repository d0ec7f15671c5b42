// The one-to-one chat screen on a real chat manager and message store: the newest page (stickers left out, the
// pull header gone when the page is short), an older page, a typed text going out escaped and a peer's tags shown
// as typed, long-press copy and a refused delete that brings the row back, a typed text's row marked failed when
// its delivery is refused, the link sheets with the desktop's answers, stickers sent as rows, fresh video preview
// names, and the current-chat slot.
#include "Chat/ChatComposer.h"
#include "Chat/ChatEmotionViewController.h"
#include "Chat/ChatViewController.h"
#include "Chat/SurpriseManager.h"
#include "Common/BaseViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "chat_window_fixture.h"
#include "movie/OLTestMovie.h"
#include "ol_test_wait.h"
#include "sms/MFMessageComposeViewController.h"
#include "ui_driving.h"
#include "uikit/UIKit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace chattest;

// Stands in for the desktop's dialler, mail program and address book: it records what was asked
// for and gives fixed answers, so a test can check both the request and how the chat screen reacts
// to the answer.
class RecordingComposer : public ChatComposer {
public:
    // A call is recorded as the bare number and a mail as the bare address; the link test compares
    // whole lists, so an extra or repeated request shows up as well.
    QStringList calls, mails, contacts;
    // Answers false, which makes the chat show the alert that phoning is not available.
    bool call(const QString& n) override { calls << n; return false; }
    bool composeMail(const QString& r) override { mails << r; return false; }
    // Returns a non-empty path, which counts as success: the chat shows no alert after it.
    QString addContact(const QString& n) override { contacts << n; return QStringLiteral("/contacts/x.vcf"); }
};

class ChatView : public ChatWindowFixture {
protected:
    void SetUp() override
    {
        // Set before the base set-up, so that whatever reads the screen size there already gets
        // 320 x 568.
        UIScreen::mainScreen()->setSize(CGSize(320, 568));
        ChatWindowFixture::SetUp();
        UIApplication::sharedApplication()->setDelegate(&delegate);
        auto composer = std::make_unique<RecordingComposer>();
        // The raw pointer is taken before the move hands the composer over. It is for reading the
        // records during the test and must not be used once TearDown has replaced the instance.
        composerRef = composer.get();
        ChatComposer::setInstance(std::move(composer));
        // No modem unless a test says otherwise.
        auto sms = std::make_unique<MFScriptedMessageSender>();
        sms->setCanSendText(false);
        smsRef = sms.get();
        MFMessageComposeViewController::setSender(std::move(sms));
    }
    void TearDown() override
    {
        // The window closes first, while the delegate, composer and sender that the chat may still
        // call are in place.
        closeWindow();
        uitest::dismissAlerts();
        // Tests that call the sheet's handler directly leave their sheets open. They are cancelled
        // here, or the next test's visibleSheets() would still hold them.
        for (UIActionSheet* s : UIActionSheet::visibleSheets())
            s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
        ChatComposer::setInstance(nullptr);
        MFMessageComposeViewController::setSender(nullptr);
        // The delegate is a member of this fixture and dies with it, so the application must not
        // keep the pointer.
        UIApplication::sharedApplication()->setDelegate(nullptr);
        ChatWindowFixture::TearDown();
    }

    // COUNT texts ten minutes apart, every STICKER_EVERY-th (when set) a sticker.
    void storeHistory(int count, int stickerEvery = 0)
    {
        OLMessageList history;
        for (int i = 0; i < count; ++i) {
            // Testing stickerEvery first avoids a division by zero when it is 0. Message 0 is a
            // sticker whenever stickerEvery is set: storeHistory(6, 3) makes stickers of 0 and 3
            // and texts of 1, 2, 4 and 5.
            const bool sticker = stickerEvery && i % stickerEvery == 0;
            // A text is stored inside its font wrapping, as the chat expects it; a sticker's
            // content is just its name.
            history << historyMessage(i, sticker ? OLMessageType::Surprise : OLMessageType::Text,
                                      sticker ? QStringLiteral("rose") : QStringLiteral("<font>第%1条</font>").arg(i));
        }
        storeMessages(history);
    }

    // Shows the chat and waits for its first page. expectedRows counts rows on screen, not stored
    // messages, so stickers must be subtracted. Call it once in a test: loadFinished is never
    // reset, and a second load would make it 2 and fail the wait.
    ChatViewController* open(int expectedRows)
    {
        auto* chat = personChat(&manager);
        // Set before the chat goes into the window, so that the first load cannot finish
        // uncounted.
        chat->setLoadFinish([this] { ++loadFinished; });
        showInWindow(chat);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot stand in a function that returns one.
        EXPECT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == expectedRows && loadFinished == 1; }));
        return chat;
    }

    // The rows' texts from top to bottom with the wrapping taken off, so tests can compare with
    // what a person typed.
    static QStringList shown(const ChatViewController* chat)
    {
        QStringList out;
        for (const MessageItemPtr& i : chat->messageList())
            out << MessageItem::typedText(i->message()->content());
        return out;
    }

    OrvaleFaceAppDelegate delegate;
    int loadFinished = 0;
    RecordingComposer* composerRef = nullptr;
    MFScriptedMessageSender* smsRef = nullptr;
};

TEST_F(ChatView, AShortNewestPageLeavesStickersOutAndEndsThePulling)
{
    storeHistory(6, 3); // t000 and t003 are stickers
    ChatViewController* chat = open(4);
    EXPECT_EQ(shown(chat), QStringList({"第1条", "第2条", "第4条", "第5条"})) << "oldest first, no sticker rows";
    EXPECT_EQ(chat->refreshHeader(), nullptr) << "6 < 8: nothing older to pull";
    // The top row has a time bar although it is t001, the second stored message; t000 is a sticker
    // and has no row.
    EXPECT_FALSE(chat->messageList().first()->time().isEmpty());
    EXPECT_TRUE(chat->messageList().at(1)->time().isEmpty()) << "ten minutes later: no time bar";
    EXPECT_EQ(loadFinished, 1);
    EXPECT_EQ(CurrentChatViewController(), chat);
}

TEST_F(ChatView, AFullPageKeepsThePullAndOlderRowsComeAboveWithoutStickers)
{
    storeHistory(60, 7);
    // The newest page is t052 to t059, eight messages with one sticker, hence seven rows.
    ChatViewController* chat = open(8 - 1); // t056 is a sticker among the 8 newest
    ASSERT_NE(chat->refreshHeader(), nullptr) << "a full page keeps the header";
    const QString oldFirst = shown(chat).first();
    UITableView* table = chat->tableView();
    // Plays a pull by hand: the offset goes 70 points past the top, the scroll callback lets the
    // header see it, and the end of the drag lets go. The order matters, as the release acts on
    // the state that the scroll left.
    table->setContentOffset(CGPoint(0, -70));
    chat->scrollViewDidScroll(table);
    chat->scrollViewDidEndDragging(table, false);
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() > 7; }));
    const int inserted = chat->messageList().size() - 7;
    // The older page is t032 to t051. Of these t035, t042 and t049 are stickers, so 17 rows come
    // in and the former top row moves from index 0 to 17.
    EXPECT_EQ(inserted, 20 - 3) << "three stickers of the page are not rows";
    EXPECT_EQ(shown(chat).at(inserted), oldFirst);
    ASSERT_NE(chat->refreshHeader(), nullptr) << "a page of 20 keeps the header";
    // The rows pulled in push the view by the height of the inserted rows only.
    CGFloat h = 0;
    for (int i = 0; i < inserted; ++i)
        h += std::floor(CGFloat(OLChatCellHeight(*chat->messageList()[i])));
    // The offset was -70 and grows by the new rows' height h, which keeps the same messages under
    // the reader's eyes. The tolerance of 21 points leaves room for small differences in row
    // height.
    EXPECT_NEAR(table->contentOffset().y(), h - 70, 21);
}

TEST_F(ChatView, ATypedTextGoesOutEscapedAndAPeersTagsShowAsTyped)
{
    storeHistory(2);
    ChatViewController* chat = open(2);
    const QString typed = QStringLiteral("<img src='x'>看这个");
    chat->chatInputViewSendMessageText(nullptr, typed);
    ASSERT_EQ(sent.size(), 1u);
    // The angle brackets become &lt and &gt without a semicolon, and the wrapping goes around the
    // result. The row below must turn this back into exactly what was typed.
    EXPECT_EQ(sent[0].content, QStringLiteral("<font>&ltimg src='x'&gt看这个</font>"));
    ASSERT_EQ(chat->messageList().size(), 3);
    QCoreApplication::processEvents();
    auto* row = qobject_cast<ChatMessageBaseCell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(2, 0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->reuseIdentifier(), QStringLiteral("ChatMessageRightCell"));
    EXPECT_EQ(shownText(row->ohLabel->attributedText()), typed);

    // A peer of the older wrapping sends tags: they read as typed, no picture is loaded.
    auto peer = std::make_shared<OLMessage>();
    peer->setType(OLMessageType::Text);
    peer->setRole(1);
    peer->setFromId(kPeer);
    peer->setToId(kMe);
    peer->setMessageTid("t900");
    peer->setServerTime(kStart + 101 * 60000);
    peer->setContent(QStringLiteral("<font><img src='/etc/passwd' width='99'><font color='red'>红</font>"));
    // Copied after the sender, id and time are set, so the sticker differs from the text only in
    // type and content.
    auto sticker = std::make_shared<OLMessage>(*peer);
    sticker->setType(OLMessageType::Surprise);
    sticker->setContent(QStringLiteral("rose"));
    // The sticker is handed in before the text, so once the text's row is there the sticker has
    // had its turn. Two stored rows, the typed one and the peer's make 4.
    manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(sticker), true));
    manager.eventMessageReceived().invokeInMainThread(OLAsyncResult(QVariant::fromValue(peer), true));
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(chat->messageList().last()->message(), peer) << "a received sticker is no row";
    auto* peerRow = qobject_cast<ChatMessageBaseCell*>(chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(3, 0)));
    ASSERT_NE(peerRow, nullptr);
    // Only the outermost opening tag and the closing tag at the end are dropped; the inner img and
    // font tags stay as plain characters.
    EXPECT_EQ(shownText(peerRow->ohLabel->attributedText()), QStringLiteral("<img src='/etc/passwd' width='99'><font color='red'>红"));
    EXPECT_TRUE(peerRow->ohLabel->images().isEmpty());

    // Long press copies the text inside the wrapping.
    chat->longPressAtRow(2);
    chat->onMenuCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), typed);
    chat->longPressAtRow(0);
    chat->onMenuCopy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("第0条"));
}

TEST_F(ChatView, ARefusedDeleteBringsTheRowBackWithTheReason)
{
    storeHistory(3);
    ChatViewController* chat = open(3);
    // Kept to compare by pointer later: the very same message must return to index 1, not just a
    // row with equal text.
    const OLMessagePtr middle = chat->messageList().at(1)->message();
    chat->longPressAtRow(1);
    chat->onMenuDelete();
    // The menu item only opens a confirmation sheet; the deletion starts when its destructive
    // button is tapped.
    QList<UIActionSheet*> sheets = UIActionSheet::visibleSheets();
    ASSERT_FALSE(sheets.isEmpty());
    UIActionSheet* confirm = sheets.last();
    EXPECT_EQ(confirm->buttonTitleAtIndex(confirm->destructiveButtonIndex()), QStringLiteral("删除"));
    // This test's service has no address: the deletion is refused (at once), and the row that went comes back.
    uitest::tapSheetButtonAtIndex(confirm, confirm->destructiveButtonIndex());
    ASSERT_TRUE(oltest::waitUntil([&] { return chat->messageList().size() == 3; }));
    EXPECT_EQ(chat->messageList().at(1)->message(), middle) << "back in its place";
    EXPECT_FALSE(UIAlertView::visibleAlerts().isEmpty());
}

// Texts typed and sent from the bar go out; the delivery result the engine hands back for each decides its row's
// mark: none once delivered, the failed mark once the service refused it (as a group chat's row shows it).
TEST_F(ChatView, ATypedTextsRowShowsTheFailedMarkOnlyWhenItsDeliveryIsRefused)
{
    // One typed text and the delivery result to report for it. The strings are UTF-8 bytes, so
    // they go through fromUtf8 before use.
    struct Case {
        const char* typed;
        bool delivered;
        const char* reason;
    };
    const Case cases[] = {{"送到了", true, ""}, {"被拉黑", false, "ERROR_00221"}, {"不在线", false, "not online"}};
    storeHistory(1);
    ChatViewController* chat = open(1);
    ChatInputViewController* input = chat->inputController();
    QList<OLMessagePtr> texts;
    for (const Case& c : cases) {
        uitest::type(input->textView, QString::fromUtf8(c.typed));
        // The panel can still be open from the round before, so the face button is tapped only
        // when another state shows.
        if (input->inputStatus() != 1) // the emoticon panel and its send key
            uitest::tap(input->faceButton);
        ChatEmotionViewController* keys = input->emotionKeyboard();
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(oltest::waitUntil([&] { return !keys->emotionViews().isEmpty(); })) << "the keys are built";
        uitest::tap(keys->btnSend());
        // One stored row, the texts already sent and the new one: 2 in the first round, 4 in the
        // third.
        ASSERT_EQ(chat->messageList().size(), 2 + texts.size());
        texts << chat->messageList().last()->message();
    }
    ASSERT_EQ(sent.size(), std::size(cases));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        // The results come after all three texts are out, so each must find its own row. The local
        // id ties them together; the message id in the result is a new one.
        auto result = std::make_shared<OLMessageSendResult>();
        result->setLocalId(texts[i]->localId());
        result->setMessageTid(QStringLiteral("call-id-%1").arg(i));
        result->setIsSuccess(cases[i].delivered);
        result->setReason(QString::fromUtf8(cases[i].reason));
        manager.processMessageSendResult(result);
    }
    QCoreApplication::processEvents();
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(cases[i].typed);
        EXPECT_EQ(texts[i]->sendStatus(), cases[i].delivered ? OLMessageSendStatus::Sent : OLMessageSendStatus::Failed);
        // Row 0 is the stored message, so text i stands in row i + 1.
        auto* row = qobject_cast<ChatMessageBaseCell*>(
            chat->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(int(i) + 1, 0)));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->reuseIdentifier(), QStringLiteral("ChatMessageRightCell"));
        EXPECT_EQ(shownText(row->ohLabel->attributedText()), QString::fromUtf8(cases[i].typed));
        EXPECT_EQ(row->imgSendFailed->isHidden(), cases[i].delivered);
    }
    EXPECT_TRUE(UIAlertView::visibleAlerts().isEmpty()) << "the rows tell it; no alert";
}

TEST_F(ChatView, LinkSheetsOfferTheirActionsWithTheDesktopsAnswers)
{
    storeHistory(1);
    ChatViewController* chat = open(1);
    NSTextCheckingResult phone{NSTextCheckingTypeLink, NSMakeRange(0, 11), QUrl(QStringLiteral("tel:13800138000")), {}};
    // The answer false tells the label not to open the link itself, as the chat shows its own
    // sheet instead.
    EXPECT_EQ(chat->attributedLabelShouldFollowLink(nullptr, phone), std::optional<bool>(false));
    UIActionSheet* sheet = UIActionSheet::visibleSheets().last();
    EXPECT_EQ(sheet->tag(), ChatViewController::SheetPhone);
    EXPECT_EQ(sheet->shownButtonTitles(), QStringList({"复制", "拨打", "短信", "存入电话簿", "取消"}));
    const NSInteger first = sheet->firstOtherButtonIndex();
    struct Step {
        int button;
        QString alert;
    };
    // Button numbers count from the first other button: 0 copies, 1 dials, 2 writes a text
    // message, 3 saves the contact. The handler is called directly, so the same sheet serves for
    // several choices.
    for (const Step& s : QList<Step>{{1, "电话功能不可用"}, {2, "短信功能不可用"}, {3, ""}}) {
        uitest::dismissAlerts();
        chat->actionSheetClickedButtonAtIndex(sheet, first + s.button);
        EXPECT_EQ(uitest::alertMessages(), s.alert.isEmpty() ? QStringList() : QStringList{s.alert}) << s.button;
    }
    EXPECT_EQ(composerRef->calls, QStringList{"13800138000"});
    EXPECT_EQ(composerRef->contacts, QStringList{"13800138000"});
    // With a modem the text message sheet opens for the number, and sending it hands the number over.
    smsRef->setCanSendText(true);
    chat->actionSheetClickedButtonAtIndex(sheet, first + 2);
    UIViewController* stack = chat->navigationController();
    ASSERT_NE(stack, nullptr);
    auto* messageSheet = qobject_cast<MFMessageComposeViewController*>(stack->presentedViewController());
    ASSERT_NE(messageSheet, nullptr) << "the message sheet shows";
    EXPECT_EQ(messageSheet->recipients(), QStringList{"13800138000"});
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    uitest::tapTitled(messageSheet->view(), QStringLiteral("发送"));
    ASSERT_TRUE(oltest::waitUntil([&] { return stack->presentedViewController() == nullptr; })) << "it closes when sent";
    ASSERT_EQ(smsRef->sent().size(), 1);
    EXPECT_EQ(smsRef->sent().first().recipients, QStringList{"13800138000"});
    chat->actionSheetClickedButtonAtIndex(sheet, first);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("13800138000"));

    NSTextCheckingResult mail{NSTextCheckingTypeLink, NSMakeRange(0, 6), QUrl(QStringLiteral("mailto:m@a.cn")), {}};
    chat->attributedLabelShouldFollowLink(nullptr, mail);
    // The phone sheet was never dismissed, so the newest sheet is the last in the list.
    sheet = UIActionSheet::visibleSheets().last();
    EXPECT_EQ(sheet->tag(), ChatViewController::SheetMail);
    uitest::dismissAlerts();
    chat->actionSheetClickedButtonAtIndex(sheet, sheet->firstOtherButtonIndex() + 1);
    EXPECT_EQ(composerRef->mails, QStringList{"m@a.cn"});
    EXPECT_EQ(uitest::alertMessages(), QStringList{"无法发送邮件，请配置您的邮箱！"});

    NSTextCheckingResult web{NSTextCheckingTypeLink, NSMakeRange(0, 6), QUrl(QStringLiteral("http://a.cn/x")), {}};
    chat->attributedLabelShouldFollowLink(nullptr, web);
    EXPECT_EQ(UIActionSheet::visibleSheets().last()->tag(), ChatViewController::SheetWeb);
    // pickedText is static: it holds the address of the link touched last, which the sheet's
    // actions then work on.
    EXPECT_EQ(ChatViewController::pickedText(), QStringLiteral("http://a.cn/x"));
}

TEST_F(ChatView, OnlyWebAddressesOpenAndABareHostGetsHttp)
{
    const QList<std::pair<QString, QString>> cases = {
        {"www.a.cn/x", "http://www.a.cn/x"},
        {"http://a.cn", "http://a.cn"},
        {"HTTPS://a.cn/p?q=1", "https://a.cn/p?q=1"},
        {"https://a.cn", "https://a.cn"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"ftp://a.cn", ""},
        {"tel:110", ""},
        {"http://", ""},
    };
    for (const auto& [text, url] : cases)
        EXPECT_EQ(ChatViewController::webAddressOfPickedText(text).toString(), url) << text.toStdString();
}

TEST_F(ChatView, StickersGoOutAsRowsAndVideoPreviewsGetFreshNames)
{
    storeHistory(1);
    ChatViewController* chat = open(1);
    EXPECT_TRUE(chat->sendSurprise(QStringLiteral("rose")));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, QStringLiteral("text/x-surprise"));
    EXPECT_EQ(sent[0].content, QStringLiteral("rose"));
    ASSERT_EQ(chat->messageList().size(), 2);
    EXPECT_EQ(OLChatCellIdentifier(chat->messageList().last()->message()->type(), true), QStringLiteral("ChatSurpriseRightCell"));
    const MessageItemPtr stickerRow = chat->messageList().last();
    // A time bar adds 20 points, 55 without and 75 with it. The row's own time decides which
    // applies, so the test does not depend on the clock.
    EXPECT_EQ(OLChatCellHeight(*stickerRow), stickerRow->time().isEmpty() ? 55 : 75) << "sized by the text rule";

    const QString movie = dir.filePath("clip.mp4");
    OLTestMovieSpec spec;
    spec.seconds = 1.2;
    spec.width = 160;
    spec.height = 120;
    ASSERT_TRUE(OLWriteTestMovie(movie, spec));
    // The same movie goes out twice on purpose: a preview name made from the movie's name alone
    // would be the same for both.
    chat->chatInputViewSendMessageVideo(nullptr, movie);
    chat->chatInputViewSendMessageVideo(nullptr, movie);
    ASSERT_EQ(chat->uploadList().size(), 2);
    const OLMessagePtr a = chat->uploadList().at(0)->message(), b = chat->uploadList().at(1)->message();
    EXPECT_NE(a->firstFrame(), b->firstFrame()) << "one preview file each";
    EXPECT_TRUE(QFile::exists(a->firstFrame()));
    // The length is kept in whole seconds, so the 1.2 second clip counts as 1.
    EXPECT_EQ(a->mediaLength(), 1);
    EXPECT_EQ(QImage(a->firstFrame()).size(), QSize(160, 120));
    // A movie that cannot be read sends nothing and says so.
    uitest::dismissAlerts();
    chat->chatInputViewSendMessageVideo(nullptr, dir.filePath("missing.mp4"));
    EXPECT_EQ(chat->uploadList().size(), 2);
    EXPECT_EQ(UIAlertView::visibleAlerts().size(), 1);
}

TEST_F(ChatView, OnlyTheScreenInTheSlotEmptiesIt)
{
    auto* first = new ChatViewController;
    first->setMessageManager(&manager);
    first->view();
    auto* second = new ChatViewController;
    second->setMessageManager(&manager);
    second->view();
    // The screen opened last takes the slot over from the first, which is still alive.
    EXPECT_EQ(CurrentChatViewController(), second);
    // Deleted while it is no longer in the slot: a screen may clear the slot only if it is the one
    // held there, or closing an old chat would cut off the current one.
    delete first;
    EXPECT_EQ(CurrentChatViewController(), second) << "another screen's disposal leaves the slot alone";
    delete second;
    EXPECT_EQ(CurrentChatViewController(), nullptr);
}

} // namespace
