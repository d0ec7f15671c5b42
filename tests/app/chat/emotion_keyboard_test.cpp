// The emoticon keyboard: tabs from the tab list, the grid and its pages with delete keys, taps, long presses
// with the preview bubble, and paging.
#include "Chat/ChatEmotionViewController.h"
#include "ui_driving.h"
#include "Chat/SystemEmotionController.h"
#include "uikit/UIClock.h"
#include "uikit/UIView.h"
#include "uikit/UIWindow.h"
#include "clone_paths.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

class RecordingKeyboardDelegate : public EmotionViewControllerDelegate {
public:
    QStringList events;
    void onEmotionClicked(const QString& code) override { events.append(code); }
    void onDeleteEmotionClicked() override { events.append("delete"); }
    void onEmotionSendBtnClicekd() override { events.append("send"); }
};

// A keyboard on screen with its tabs built (the start runs 0.1 s after the view loads).
class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        UIClock::setFake(true);
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        SystemEmotionController::GetInstance(); // the application's table, read before any test resource folder
    }
    void TearDown() override
    {
        window.reset();
        UIClock::setFake(false);
        qunsetenv("OL_RESOURCE_ROOT");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ChatEmotionViewController* show(const QString& tabList = QStringLiteral("emotionGroup.xml"))
    {
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 480));
        auto* keyboard = new ChatEmotionViewController;
        keyboard->setTabListPath(tabList);
        keyboard->setDelegate(&delegate);
        window->setRootViewController(keyboard);
        window->makeKeyAndVisible();
        keyboard->view();
        UIClock::advance(100);
        return keyboard;
    }
    // Resources of a test: a tab list with a system tab and a group of N emoticons.
    void groupOf(int n)
    {
        QString group = "<g>";
        for (int i = 0; i < n; ++i)
            group += QStringLiteral("<Emotion id='%1' description=':/码%1' path='emo_smile'/>").arg(i);
        group += "</g>";
        QFile tabs(dir.filePath("tabs.xml"));
        ASSERT_TRUE(tabs.open(QIODevice::WriteOnly));
        tabs.write("<t><EmotionTab icon='emo_smile' isSysEmo='YES'/><EmotionTab icon='emo_heart' filePath='group.xml' isSysEmo='NO'/></t>");
        tabs.close();
        QFile file(dir.filePath("group.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(group.toUtf8());
        file.close();
        qputenv("OL_RESOURCE_ROOT", dir.path().toUtf8());
    }
    QStringList kinds(ChatEmotionViewController* k)
    {
        QStringList out;
        for (EmoView* v : k->emotionViews())
            out.append(v->isDeleteKey() ? "D" : "e");
        return out;
    }
    QTemporaryDir dir;
    std::unique_ptr<UIWindow> window;
    RecordingKeyboardDelegate delegate;
};

} // namespace

TEST_F(KeyboardTest, SystemTabShowsTheTableInPagesOfTheGridEachEndingWithADeleteKey)
{
    ChatEmotionViewController* k = show();
    ASSERT_EQ(k->emotionTabs().size(), 1);
    EXPECT_TRUE(k->emotionTabs().first()->isSelected());
    // 45-point keys in a 320 by 150 key area: 7 columns, a margin of 2, 3 rows; 62 emoticons, 20 a page.
    EXPECT_EQ(k->column(), 7);
    EXPECT_EQ(k->horiMargin(), 2);
    EXPECT_EQ(k->row(), 3);
    ASSERT_EQ(k->emotionViews().size(), 66);
    EXPECT_EQ(k->pageControl()->numberOfPages(), 4);
    EXPECT_EQ(k->emoScrollView()->contentSize(), CGSize(4 * 320, 150));
    EXPECT_TRUE(k->emotionViews()[20]->isDeleteKey());
    EXPECT_TRUE(k->emotionViews().last()->isDeleteKey());
    EXPECT_EQ(k->emotionViews()[20]->getEmoDescription(), QString::fromUtf8(":/删除"));
    EXPECT_EQ(k->emotionViews()[0]->frame(), CGRect(2, 15, 45, 45));
    EXPECT_EQ(k->emotionViews()[8]->frame(), CGRect(2 + 45, 15 + 45, 45, 45));
    EXPECT_EQ(k->emotionViews()[21]->frame(), CGRect(320 + 2, 15, 45, 45)) << "the second page";
}

TEST_F(KeyboardTest, PagesHoldRowTimesColumnKeysAndNoDeleteKeyAlone)
{
    // Group emoticons have no size: 21-point keys, 15 columns and 6 rows, 90 keys a page.
    for (const auto& [n, pages] : {std::pair{89, 1}, {90, 2}, {1, 1}}) {
        groupOf(n);
        ChatEmotionViewController* k = show(QStringLiteral("tabs.xml"));
        ASSERT_EQ(k->emotionTabs().size(), 2);
        uitest::tap(k->emotionTabs()[1]);
        EXPECT_FALSE(k->emotionTabs()[0]->isSelected());
        EXPECT_EQ(k->row() * k->column(), 90);
        EXPECT_EQ(k->pageControl()->numberOfPages(), pages) << n;
        const QStringList keys = kinds(k);
        EXPECT_EQ(keys.count("D"), pages) << n;
        EXPECT_EQ(keys.count("e"), n);
        EXPECT_EQ(keys.last(), "D");
    }
}

TEST_F(KeyboardTest, TapsLongPressesAndTheSendButton)
{
    ChatEmotionViewController* k = show();
    UIScrollView* area = k->emoScrollView();
    const QPoint smile = k->emotionViews()[0]->frame().center().toPoint();
    const QPoint laugh = k->emotionViews()[1]->frame().center().toPoint();
    const QPoint del = k->emotionViews()[20]->frame().center().toPoint();

    uitest::tap(area, smile);
    EXPECT_EQ(delegate.events, QStringList{":/微笑"}) << "a tap inserts the code once";

    delegate.events.clear();
    // (Another key than the tap's: a second press there would be a double click.)
    auto hold = std::make_unique<uitest::Touch>(area, laugh);
    UIClock::advance(150);
    EXPECT_FALSE(k->previewEmo()) << "not before 0.2 s";
    UIClock::advance(100);
    ASSERT_EQ(k->previewEmo(), k->emotionViews()[1]);
    ASSERT_TRUE(k->emotionViews()[1]->emoPreview());
    hold->lift();
    EXPECT_EQ(delegate.events, QStringList{":/大笑"}) << "the previewed key on release, once";
    EXPECT_FALSE(k->previewEmo());

    delegate.events.clear();
    uitest::tap(area, del);
    EXPECT_EQ(delegate.events, QStringList{"delete"});

    delegate.events.clear();
    uitest::tap(k->btnSend());
    EXPECT_EQ(delegate.events, QStringList{"send"});

    // Paging follows the key area, and the page control scrolls it.
    area->setContentOffset(CGPoint(320 * 2, 0));
    EXPECT_EQ(k->pageControl()->currentPage(), 2);
    k->pageControl()->setCurrentPage(1);
    k->pageChanged();
    EXPECT_EQ(area->contentOffset().x(), 320);
}

TEST_F(KeyboardTest, TheDeleteKeysBubbleReadsItsName)
{
    ChatEmotionViewController* k = show();
    EmoView* del = k->emotionViews()[20];
    del->showEmoPreview();
    ASSERT_TRUE(del->emoPreview());
    // Over the key and the one above it, on the outermost view (nothing clips it there).
    UIView* bubble = del->emoPreview();
    EXPECT_EQ(bubble->parentWidget()->parentWidget(), nullptr);
    const QPoint origin = del->mapFrom(bubble->parentWidget(), bubble->frame().topLeft().toPoint());
    EXPECT_EQ(CGRect(origin.x(), origin.y(), bubble->frame().width(), bubble->frame().height()), CGRect(-5, -45, 55, 90));
    const auto labels = del->emoPreview()->findChildren<UILabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first()->text(), QString::fromUtf8("删除"));
}

TEST_F(KeyboardTest, KeysFillTheWidthTheirHostGivesAndFollowItWhenItChanges)
{
    // Placed by a host as the input bar places it: the 45-point keys take the host's width (8 columns in 375
    // points, 9 in 414), not a fixed 320-point grid, and a key of the added column answers a tap.
    window = std::make_unique<UIWindow>(CGRect(0, 0, 414, 736));
    auto* host = new UIViewController;
    window->setRootViewController(host);
    window->makeKeyAndVisible();
    auto* k = new ChatEmotionViewController;
    k->setParent(host);
    k->setDelegate(&delegate);
    UIView* keyboard = k->view();
    keyboard->setFrame(CGRect(0, 400, 375, keyboard->frame().height()));
    host->view()->addSubview(keyboard);
    UIClock::advance(100);
    QCoreApplication::processEvents();
    EXPECT_EQ(k->emoScrollView()->frame().width(), 375);
    EXPECT_EQ(k->column(), 8);
    EXPECT_EQ(k->horiMargin(), 7);
    EXPECT_EQ(k->emoScrollView()->contentSize().width(), k->pageControl()->numberOfPages() * 375);

    keyboard->setFrame(CGRect(0, 400, 414, keyboard->frame().height()));
    QCoreApplication::processEvents();
    EXPECT_EQ(k->column(), 9);
    EXPECT_EQ(k->horiMargin(), 4);
    ASSERT_GE(k->emotionViews().size(), 27);
    EXPECT_TRUE(k->emotionViews()[26]->isDeleteKey()) << "a page of 27 keys ends with the delete key";
    EXPECT_EQ(kinds(k).count("D"), k->pageControl()->numberOfPages()) << "built again, not added to";
    EmoView* ninth = k->emotionViews()[8];
    EXPECT_EQ(ninth->frame(), CGRect(4 + 8 * 45, 15, 45, 45));
    EXPECT_EQ(k->btnSend()->frame().right(), 414) << "the send button stays at the right end";
    uitest::tap(k->emoScrollView(), ninth->frame().center().toPoint());
    EXPECT_EQ(delegate.events, QStringList{ninth->getEmoDescription()});
}
