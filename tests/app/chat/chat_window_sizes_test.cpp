// Both chat screens fit the window they are shown in, whatever its size: the rows and the input bar fill the space
// under the navigation bar, the bar lies whole at the bottom, and each of its controls is reached with a tap: a
// typed text and an emoticon go out with the panel's send key, a picked picture goes out, the voice key shows the
// hold-to-talk button; the sticker picker hides the more panel it opens from; a group chat's own header names the
// group and leads back.
#include "Chat/AnonyChatTipViewController.h"
#include "Chat/ChatEmotionViewController.h"
#include "Chat/ChatInputViewController.h"
#include "Chat/ChatViewController.h"
#include "Chat/FixedStickerList.h"
#include "Chat/GroupVC.h"
#include "Chat/OLImagePicker.h"
#include "Chat/SurpriseViewController.h"
#include "clone_paths.h"
#include "Common/BaseViewController.h"
#include "chat_window_fixture.h"
#include "ol_test_wait.h"
#include "ui_driving.h"
#include "uikit/UIKit.h"
#include "uikit/UISceneCheck.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace chattest;

class ChatWindowSizes : public ChatWindowFixture, public ::testing::WithParamInterface<CGSize> {
protected:
    void TearDown() override
    {
        ChatInputViewController::setImagePicker(nullptr);
        ChatWindowFixture::TearDown();
        UIScreen::mainScreen()->setSize(CGSize(375, 667));
    }
    // The one-to-one screen, or the screen of a stranger's chat with its tip read and closed.
    UIViewController* open(bool oneToOne, ChatInputViewController** input, UITableView** table)
    {
        if (oneToOne) {
            auto* chat = personChat(&manager);
            showInWindow(chat, GetParam());
            *input = chat->inputController();
            *table = chat->tableView();
            return chat;
        }
        auto* chat = new GroupVC;
        chat->setToID(kPeer);
        chat->setForGroup(false);
        chat->setMessageManager(&manager);
        showInWindow(chat, GetParam());
        *input = chat->inputVC();
        *table = chat->tableView();
        EXPECT_TRUE(oltest::waitUntil([&] { return chat->anonyChatTip() != nullptr; })) << "a stranger's tip";
        if (chat->anonyChatTip())
            uitest::tap(chat->anonyChatTip()->btnConfirm);
        return chat;
    }
};

TEST_P(ChatWindowSizes, TheRowsAndTheWholeInputBarFillTheWindowAndEveryBarControlAnswers)
{
    const CGSize size = GetParam();
    UIScreen::mainScreen()->setSize(size);
    OLScriptedImagePicker picker;
    picker.next = QImage(400, 300, QImage::Format_ARGB32);
    picker.next.fill(Qt::darkGreen);
    ChatInputViewController::setImagePicker(&picker);
    for (const bool oneToOne : {true, false}) {
        SCOPED_TRACE(oneToOne ? "one-to-one" : "stranger");
        sent.clear();
        ChatInputViewController* input = nullptr;
        UITableView* table = nullptr;
        UIViewController* chat = open(oneToOne, &input, &table);
        ASSERT_NE(input, nullptr);
        ASSERT_NE(table, nullptr);
        UIView* screen = chat->view();
        EXPECT_EQ(screen->frame().width(), size.width());
        EXPECT_EQ(CGRectGetMaxY(screen->frame()), size.height()) << "the screen reaches the window's bottom";
        const CGRect bar = input->view()->convertRectToView(input->view()->bounds(), screen);
        EXPECT_EQ(CGRectGetMaxY(bar), screen->bounds().height()) << "the bar at the bottom";
        EXPECT_EQ(bar.width(), size.width()) << "the bar across the window";
        EXPECT_EQ(CGRectGetMaxY(table->frame()), bar.y()) << "the rows down to the bar";

        uitest::type(input->textView, QStringLiteral("你好"));
        uitest::tap(input->faceButton);
        EXPECT_EQ(input->inputStatus(), 1) << "the emoticon panel";
        ChatEmotionViewController* keys = input->emotionKeyboard();
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(oltest::waitUntil([&] { return keys->emotionViews().size() > 1; })) << "the keys are built";
        uitest::tap(keys->emotionViews()[0]); // :/微笑
        uitest::tap(keys->btnSend());
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0].content.contains(QStringLiteral("你好:/微笑"))) << sent[0].content.toStdString();

        uitest::tap(input->moreButton);
        EXPECT_EQ(input->inputStatus(), 3) << "the more panel";
        uitest::tap(input->btnSendPicture);
        EXPECT_EQ(picker.picks, oneToOne ? 1 : 2) << "the library is opened";

        if (!input->voiceButton->isVisible())
            uitest::tap(input->textButton);
        uitest::tap(input->voiceButton);
        QPoint at;
        EXPECT_TRUE(uitest::touchPoint(input->speakButton, &at)) << "hold to talk, on screen";
        closeWindow();
    }
}

TEST_P(ChatWindowSizes, AGroupChatsHeaderNamesTheGroupAndItsBackButtonLeavesTheChat)
{
    // The group header stands in for the hidden navigation bar: it shows the group's name (the screen's title) and
    // a back button whose whole title takes a tap, clear of the group's picture beside it.
    const CGSize size = GetParam();
    UIScreen::mainScreen()->setSize(size);
    window = std::make_unique<UIWindow>(CGRect(0, 0, size.width(), size.height()));
    auto* list = new UIViewController;
    auto* nav = new UINavigationController(list);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    auto* chat = new GroupVC;
    chat->setToID(QStringLiteral("7001"));
    chat->setForGroup(true);
    chat->setMessageManager(&manager);
    nav->pushViewController(chat, false);
    chat->view();
    chat->setTitle(QStringLiteral("张家亲友群"));
    window->layoutTreeIfNeeded();
    QCoreApplication::processEvents();
    ASSERT_TRUE(chat->lblGroupName());
    EXPECT_TRUE(chat->lblGroupName()->isVisible());
    EXPECT_EQ(chat->lblGroupName()->text(), QStringLiteral("张家亲友群"));
    for (const UISceneFault& f : UICheckScene(window.get()))
        ADD_FAILURE() << f.view.toStdString() << ": " << f.problem.toStdString();
    UIButton* back = nullptr;
    for (UIButton* b : chat->lblGroupName()->superview()->findChildren<UIButton*>())
        if (b->currentTitle() == QStringLiteral("返回"))
            back = b;
    ASSERT_TRUE(back);
    // The far end of its title, where a finger reading "返回" lands last.
    uitest::tap(back, QPoint(int(back->frame().width()) - 8, int(back->frame().height() / 2)));
    oltest::drainEvents();
    EXPECT_EQ(nav->topViewController(), list) << "back to the list it was opened from";
    closeWindow();
}

TEST_P(ChatWindowSizes, TheStickerPickerCoversTheMorePanelItOpensFrom)
{
    // Opened with the more panel's sticker button, the picker stands over the panel: nothing of the panel's buttons
    // shows through it (the picture of the picker's area is the same with the buttons taken away).
    const CGSize size = GetParam();
    UIScreen::mainScreen()->setSize(size);
    FixedStickerList stickers(QString::fromStdString(oltest::sourcePath("resources/surprise")));
    auto* chat = personChat(&manager);
    showInWindow(chat, size);
    ChatInputViewController* input = chat->inputController();
    auto* picker = new SurpriseViewController;
    picker->setSurpriseManager(&stickers);
    input->setSurprisePage(picker);
    uitest::tap(input->moreButton);
    uitest::tap(input->btnSurprise);
    ASSERT_TRUE(picker->view()->isVisible());
    ASSERT_FALSE(picker->tiles().isEmpty());
    const QRect area(picker->view()->mapTo(window.get(), QPoint(0, 0)), picker->view()->size());
    const QImage shown = window->grab(area).toImage();
    for (UIButton* b : {input->btnSendPicture, input->btnTakePhoto, input->btnVideoMessage, input->btnSurprise, input->btnVideoChat,
                        input->btnAudioChat, input->btnInvite})
        b->setHidden(true);
    EXPECT_EQ(window->grab(area).toImage(), shown) << "nothing of the more panel shows through the picker";
    closeWindow();
}

static QRect inWindow(QWidget* v) { return QRect(v->mapTo(v->window(), QPoint(0, 0)), v->size()); }

// The newest row's cell as drawn, in the window's coordinates, or a null rect when the table shows no such cell.
static QRect lastRowInWindow(UITableView* table)
{
    const NSInteger rows = table->numberOfRowsInSection(0);
    UITableViewCell* cell = rows ? table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(rows - 1, 0)) : nullptr;
    return cell && cell->isVisible() ? inWindow(cell) : QRect();
}

TEST_P(ChatWindowSizes, TheNewestRowStaysJustAboveTheBarWhileAPanelIsUpAndTheRowsGrowBackWhenItCloses)
{
    // A history of long texts, taller than the window: the newest row sits on the bar. With the emoticon panel or the more panel
    // up, the rows end at the bar's top edge and the newest row is whole just above it, a row sent from the panel
    // too; tapping the rows closes the panel and they reach down to the bar again, the
    // newest row still on it.
    const CGSize size = GetParam();
    UIScreen::mainScreen()->setSize(size);
    OLMessageList history;
    for (int i = 0; i < 30; ++i)
        history << historyMessage(i, OLMessageType::Text, QStringLiteral("第%1条：").arg(i) + QStringLiteral("今天天气很好，我们去公园散步了。").repeated(4));
    storeMessages(history);
    for (const auto& [oneToOne, animated] : {std::pair(true, false), std::pair(false, false), std::pair(true, true), std::pair(false, true)}) {
        SCOPED_TRACE(oneToOne ? "one-to-one" : "stranger");
        SCOPED_TRACE(animated ? "animated as in a window" : "animations at their end");
        UIView::setAnimationsCompleteImmediately(!animated);
        ChatInputViewController* input = nullptr;
        UITableView* table = nullptr;
        open(oneToOne, &input, &table);
        ASSERT_TRUE(oltest::waitUntil([&] { return table->numberOfRowsInSection(0) >= 8; })) << "the newest page";
        window->layoutTreeIfNeeded();
        oltest::drainEvents();
        const auto expectNewestRowOnTheBar = [&](const char* when) {
            SCOPED_TRACE(when);
            // Animated, the rows and their scrolling come to rest after the panel does.
            oltest::waitUntil([&] {
                const QRect l = lastRowInWindow(table), b = inWindow(input->inputBackView);
                return !l.isNull() && l.bottom() < b.top() && inWindow(table).bottom() < b.top();
            });
            const QRect bar = inWindow(input->inputBackView);
            const QRect rows = inWindow(table);
            const QRect last = lastRowInWindow(table);
            ASSERT_FALSE(last.isNull());
            EXPECT_LE(rows.bottom(), bar.top() - 1) << "the rows end at the bar's top edge";
            EXPECT_LE(last.bottom(), bar.top() - 1) << "the newest row above the bar";
            if (last.height() <= rows.height())
                EXPECT_GE(last.top(), rows.top()) << "the newest row whole in the rows";
            else
                EXPECT_EQ(last.bottom(), rows.bottom()) << "the end of a row taller than the rows shows";
            EXPECT_LT(bar.top() - 1 - last.bottom(), last.height()) << "the newest row just above the bar";
        };
        expectNewestRowOnTheBar("closed");
        for (UIButton* opener : {input->faceButton, input->moreButton}) {
            SCOPED_TRACE(opener == input->faceButton ? "emoticons" : "more");
            uitest::tap(opener);
            ASSERT_TRUE(oltest::waitUntil([&] { return input->status() == 1; })) << "the panel is up";
            oltest::drainEvents();
            expectNewestRowOnTheBar("panel up");
            if (opener == input->faceButton) {
                // An emoticon sent with the panel's key: its row is the newest, on the bar.
                ChatEmotionViewController* keys = input->emotionKeyboard();
                ASSERT_TRUE(oltest::waitUntil([&] { return keys->emotionViews().size() > 1; }));
                const NSInteger before = table->numberOfRowsInSection(0);
                uitest::tap(keys->emotionViews()[0]);
                uitest::tap(keys->btnSend());
                ASSERT_TRUE(oltest::waitUntil([&] { return table->numberOfRowsInSection(0) > before; })) << "the sent row";
                oltest::drainEvents();
                expectNewestRowOnTheBar("sent with the panel up");
            }
            // A tap on the rows' top (where the screen's cover over them takes it) puts the panel away.
            uitest::clickAt(table->window(), inWindow(table).topLeft() + QPoint(int(table->frame().width() / 2), 20));
            ASSERT_TRUE(oltest::waitUntil([&] { return input->status() == 0; })) << "the panel is down";
            oltest::drainEvents();
            expectNewestRowOnTheBar("panel down");
            EXPECT_EQ(inWindow(table).bottom() + 1, inWindow(input->inputBackView).top()) << "the rows grew back down to the bar";
        }
        closeWindow();
    }
    UIView::setAnimationsCompleteImmediately(true);
}

INSTANTIATE_TEST_SUITE_P(Windows, ChatWindowSizes, ::testing::Values(CGSize(375, 667), CGSize(320, 480), CGSize(414, 896)),
                         [](const ::testing::TestParamInfo<CGSize>& info) {
                             return QStringLiteral("w%1h%2").arg(info.param.width()).arg(info.param.height()).toStdString();
                         });

} // namespace
