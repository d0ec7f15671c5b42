// The chat screen at the desktop: Return sends what was typed and Shift+Return breaks the line; a picture pasted
// into the input or dropped on the chat is offered in an alert that Return confirms and Escape cancels, and goes
// out as a picture from the library does; a file that is no picture is refused in words; Escape leaves the chat as
// its back button does; a resized window keeps the rows and the whole input bar filling it.
#include "Chat/ChatInputViewController.h"
#include "Chat/ChatViewController.h"
#include "chat_window_fixture.h"
#include "ol_test_wait.h"
#include "ui_driving.h"
#include "uikit/UIKit.h"
#include "uikit/UISceneCheck.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using namespace chattest;

// Drives a chat that sits on a real navigation stack inside a window, with simulated keys, taps,
// drops and resizes. A test first calls openPushed, which fills window, list and nav, and then
// acts through the uitest helpers. Results are read from the fixture's sent list, the chat's own
// message list, the alerts on screen and the top of the navigation stack. Key presses name no
// target, so a tap or typing has to put the focus in place first.
class ChatDesktop : public ChatWindowFixture {
protected:
    void TearDown() override
    {
        // Comes before the base class tears down, so that an alert left by a failed check is gone
        // by then and does not reach the next test.
        uitest::dismissAlerts();
        ChatWindowFixture::TearDown();
        // The screen size outlives a single test, so it goes back to the size openPushed gives its
        // window.
        UIScreen::mainScreen()->setSize(CGSize(375, 667));
    }
    // The person chat pushed over a list screen, as the conversation list opens it.
    ChatViewController* openPushed()
    {
        window = std::make_unique<UIWindow>(CGRect(0, 0, 375, 667));
        list = new UIViewController;
        nav = new UINavigationController(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        auto* chat = personChat(&manager);
        // Pushed without animation, so the chat is on top as soon as the call returns.
        nav->pushViewController(chat, false);
        // Asking for the view makes the controller load it, and the tests go on to use its input
        // and table.
        chat->view();
        oltest::drainEvents();
        return chat;
    }
    // Counts picture messages in the chat's own list, which makes it independent of what the
    // fixture recorded as sent.
    static int pictures(const ChatViewController* chat)
    {
        int n = 0;
        for (const auto& m : chat->messageList())
            n += m->message()->type() == OLMessageType::Picture;
        return n;
    }
    static QImage picture()
    {
        // The sides differ, so a width and height swapped on the way would show up when the last
        // message is checked.
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return image;
    }
    // Null until openPushed has run.
    UIViewController* list = nullptr;
    UINavigationController* nav = nullptr;
};

TEST_F(ChatDesktop, ReturnSendsTheTypedTextAndShiftReturnBreaksItsLine)
{
    ChatViewController* chat = openPushed();
    ChatInputViewController* input = chat->inputController();
    uitest::type(input->textView, QStringLiteral("早上好"));
    // Goes to whatever has the focus, which the typing just before has put in the input.
    uitest::press(Qt::Key_Return, Qt::ShiftModifier);
    uitest::type(input->textView, QStringLiteral("妈妈"));
    EXPECT_TRUE(sent.empty()) << "Shift+Return sends nothing";
    EXPECT_EQ(input->textView->text(), QStringLiteral("早上好\n妈妈"));
    uitest::press(Qt::Key_Return);
    // Asserted, because the next line reads the first entry.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].content.contains(QStringLiteral("早上好\n妈妈"))) << sent[0].content.toStdString();
    EXPECT_TRUE(input->textView->text().isEmpty()) << "the input is cleared";
    uitest::type(input->textView, QStringLiteral("好"));
    // Qt reports this key as Key_Enter, a different code from Key_Return, so handling one does not
    // cover the other.
    uitest::press(Qt::Key_Enter, Qt::KeypadModifier); // the keypad's Enter is a Return too
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ChatDesktop, APastedOrDroppedPictureIsOfferedReturnSendsItAndEscapeDoesNot)
{
    ChatViewController* chat = openPushed();
    ChatInputViewController* input = chat->inputController();
    const QString file = dir.filePath("garden.png");
    ASSERT_TRUE(picture().save(file));
    // One way of handing over a picture, the key that answers the alert, and how many pictures
    // that answer adds to the chat.
    struct Case {
        const char* name;
        std::function<void()> give;
        Qt::Key answer;
        int sentPictures;
    };
    // The tap gives the input the focus; without it Ctrl+V might land elsewhere.
    auto paste = [&] {
        QApplication::clipboard()->setImage(picture());
        uitest::tap(input->textView);
        uitest::press(Qt::Key_V, Qt::ControlModifier);
    };
    auto dropFile = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        uitest::drop(chat->tableView(), data);
    };
    // Carries the image itself rather than a file address, and lands on the input instead of the
    // rows, so both kinds of data and both drop targets are covered.
    auto dropPicture = [&] {
        QMimeData data;
        data.setImageData(picture());
        uitest::drop(input->textView, data);
    };
    const Case cases[] = {
        {"pasted picture, sent", paste, Qt::Key_Return, 1},
        {"pasted picture, cancelled", paste, Qt::Key_Escape, 0},
        {"dropped picture file, sent", dropFile, Qt::Key_Return, 1},
        {"dropped picture on the input, cancelled", dropPicture, Qt::Key_Escape, 0},
    };
    // A running total, because all cases share one chat. After the four cases it stands at 1, 1, 2
    // and 2.
    int expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.give();
        // Comparing the whole list also catches a second alert. The test stops here on a mismatch,
        // since the answer key would otherwise reach the chat itself.
        ASSERT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("发送这张图片？")});
        EXPECT_TRUE(input->textView->text().isEmpty()) << "nothing typed";
        uitest::press(c.answer);
        EXPECT_TRUE(uitest::alertMessages().isEmpty());
        expected += c.sentPictures;
        EXPECT_EQ(pictures(chat), expected);
        // Nothing recorded is accepted too; what must not appear is a text message as the latest
        // entry.
        EXPECT_TRUE(sent.empty() || sent.back().type != QStringLiteral("text")) << "no text went out";
        // Without an alert Escape leaves the chat, so this shows that the alert took the key.
        EXPECT_EQ(nav->topViewController(), chat) << "Escape closed the alert only";
    }
    ASSERT_FALSE(chat->messageList().isEmpty());
    // The fourth case was cancelled, so the last message is the dropped file, with the 300 by 200
    // size it was saved in.
    const OLMessagePtr last = chat->messageList().last()->message();
    EXPECT_EQ(last->type(), OLMessageType::Picture);
    EXPECT_EQ(last->imgWidth(), 300);
    EXPECT_EQ(last->imgHeight(), 200);
}

TEST_F(ChatDesktop, AFileThatIsNoPictureIsRefusedInWordsAndNothingIsSent)
{
    ChatViewController* chat = openPushed();
    const QString file = dir.filePath("notes.txt");
    {
        // The inner block closes the file, which puts its content on disk before the drop reads
        // it.
        QFile notes(file);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
    }
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    uitest::drop(chat->tableView(), data);
    EXPECT_EQ(uitest::alertMessages(), QStringList{QStringLiteral("只能发送图片，“notes.txt”不是图片")});
    // Return confirms a picture alert, so here it must close the refusal without sending anything.
    uitest::press(Qt::Key_Return);
    EXPECT_TRUE(uitest::alertMessages().isEmpty());
    EXPECT_EQ(pictures(chat), 0);
    EXPECT_TRUE(sent.empty());
}

TEST_F(ChatDesktop, EscapeLeavesTheChatAsItsBackButtonDoes)
{
    ChatViewController* chat = openPushed();
    uitest::tap(chat->inputController()->textView); // the focus in the input, as after typing
    uitest::press(Qt::Key_Escape);
    // Lets work queued by the key press finish before the stack is read. The chat pointer is not
    // used after this, as the chat has been popped.
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), list);
    uitest::press(Qt::Key_Escape);
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), list) << "the first screen has no way back";
}

TEST_F(ChatDesktop, AResizedWindowKeepsTheRowsAndTheWholeInputBarFillingIt)
{
    ChatViewController* chat = openPushed();
    ChatInputViewController* input = chat->inputController();
    // One window goes through all three sizes in turn: larger both ways, then narrow and tall,
    // then smaller than it started. Layout left over from a bigger size would therefore show in
    // the last step.
    for (const QSize size : {QSize(900, 700), QSize(480, 860), QSize(320, 480)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        window->resize(size); // as the window system resizes it
        oltest::drainEvents();
        // Applies outstanding layout, so the frames read below belong to the new size.
        window->layoutTreeIfNeeded();
        UIView* screen = chat->view();
        EXPECT_EQ(screen->frame().width(), size.width());
        EXPECT_EQ(CGRectGetMaxY(screen->convertRectToView(screen->bounds(), window.get())), size.height());
        // The bar's bounds are in its own coordinates and have to be converted before they can be
        // compared with the edges of the screen.
        const CGRect bar = input->view()->convertRectToView(input->view()->bounds(), screen);
        EXPECT_EQ(CGRectGetMaxY(bar), screen->bounds().height()) << "the bar at the bottom";
        EXPECT_EQ(bar.width(), size.width()) << "the bar across the window";
        EXPECT_EQ(CGRectGetMaxY(chat->tableView()->frame()), bar.y()) << "the rows down to the bar";
        QPoint at;
        EXPECT_TRUE(uitest::touchPoint(input->moreButton, &at)) << "the bar's far button on screen";
        // Each fault is added as a non-fatal failure, so one run lists them all under the size in
        // the trace.
        for (const UISceneFault& f : UICheckScene(window.get()))
            ADD_FAILURE() << f.view.toStdString() << ": " << f.problem.toStdString();
    }
    // Runs at the last and smallest size, 320 by 480.
    uitest::type(input->textView, QStringLiteral("大窗口"));
    uitest::press(Qt::Key_Return);
    EXPECT_EQ(sent.size(), 1u) << "the input still answers";
}

} // namespace
