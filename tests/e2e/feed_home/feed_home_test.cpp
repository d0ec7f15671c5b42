// The share container's message page end to end: this test process (A, signed in with a mobile number, the home
// screen as the root of an offscreen window) against an olcore child (B) through devserver. B's chat message and
// B's relation request give the message tab the number 2 and put 2 on the desktop's launcher (the icon badge's
// handler records what it is sent); "所有消息设为已读" clears both; a tap on the relation entry opens B's page, one
// on the chat entry the chat with B.
#include "local_core.h"
#include "clone_paths.h"
#include "login_steps.h"
#include "olcore_child.h"
#include "ui_driving.h"

#include "Chat/GroupVC.h"
#include "Common/UIView+BadgeView.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLMessageInfo.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/MessageBoxViewController.h"
#include "Share/ShareViewController.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

const QString kPassword = QStringLiteral("secret12");
constexpr const char* kSalt = "feed home salt";

QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("137%1").arg(++n * 13 % 100000000, 8, 10, QChar(u'0'));
}

// A signed in with a fresh mobile number through the registration steps, on its own data root.
struct Local : oltest::SignedUpLocal {
    Local() : SignedUpLocal(kSalt, "ol-feed-home", freshMobile(), kPassword) {}
    static QString userId()
    {
        const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
        return account ? account->userId() : QString();
    }
};

Local& local() { return oltest::suiteLocal<Local>(); }

class FeedScreensE2EMessageBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        UIApplication::setIconBadgeHandler([this](NSInteger n) { launcher << n; });
        window = new UIWindow;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
        delegate->showMainStory();
        home = delegate->mainViewController();
        ASSERT_TRUE(home);
        share = qobject_cast<ShareViewController*>(home->shareListController());
        ASSERT_TRUE(share);
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        UIApplication::setIconBadgeHandler(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString messageBadge() const
    {
        UIBadgeView* b = badgeView(share->btnMessage());
        return b ? b->text() : QString();
    }
    // The row of the entry of TYPE from B, or -1.
    int rowOf(MessageBoxViewController* box, int type, const QString& friendId) const
    {
        const OLMessageInfoArray& list = box->messageInfoList();
        for (int i = 0; i < list.size(); ++i)
            if (list[i]->type == type && list[i]->friendId == friendId)
                return i;
        return -1;
    }
    UIViewController* top() const { return home->navigationController()->topViewController(); }

    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    QPointer<FYMainViewController> home;
    QPointer<ShareViewController> share;
    QList<NSInteger> launcher;
};

TEST_F(FeedScreensE2EMessageBox, AChatAndARelationRequestCountTwoReadAllClearsBothAndTapsOpenTheirScreens)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const QString me = Local::userId();
    uitest::tap(share->btnMessage());
    auto* box = qobject_cast<MessageBoxViewController*>(share->messageController());
    ASSERT_TRUE(box) << "the message tab shows the message box";
    EXPECT_FALSE(box->viewNoMessage()->isHidden()) << "a new account's box is empty";
    EXPECT_EQ(messageBadge(), QString());

    b.command("text " + me.toStdString() + " 周末回家吃饭");
    b.command("relate " + me.toStdString() + " 爸爸");
    ASSERT_TRUE(oltest::waitUntil([&] { return messageBadge() == "2"; }, 60000)) << messageBadge().toStdString() << b.log();
    ASSERT_FALSE(launcher.isEmpty());
    EXPECT_EQ(launcher.last(), 2) << "the launcher shows the same number";
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 2);
    ASSERT_EQ(box->tableView()->numberOfRowsInSection(0), 2);
    ASSERT_GE(rowOf(box, 655, b.number()), 0);
    ASSERT_GE(rowOf(box, 600, b.number()), 0);

    uitest::tap(box->btnMore());
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("所有消息设为已读"));
    EXPECT_TRUE(oltest::waitUntil([&] { return messageBadge().isEmpty() && !launcher.isEmpty() && launcher.last() == 0; }, 30000))
        << messageBadge().toStdString();
    EXPECT_EQ(UIApplication::sharedApplication()->applicationIconBadgeNumber(), 0);
    EXPECT_EQ(box->tableView()->numberOfRowsInSection(0), 2) << "read entries stay in the box";

    // The relation entry opens B's page; the chat entry the chat with B.
    // Each entry is looked up as the finger lands: a refresh of the box may order its rows anew meanwhile.
    const auto entryCell = [&](int type) -> UIView* {
        box->tableView()->layoutTreeIfNeeded();
        const int row = rowOf(box, type, b.number());
        return row < 0 ? nullptr : box->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
    };
    oltest::drainEvents();
    uitest::tapFound([&] { return entryCell(600); });
    ASSERT_TRUE(oltest::waitUntil([&] { return top() != home; }, 15000));
    EXPECT_EQ(top()->property("userId").toString(), b.number()) << top()->metaObject()->className();
    uitest::tapBack(top());
    ASSERT_TRUE(oltest::waitUntil([&] { return top() == home; }, 15000));

    oltest::drainEvents();
    uitest::tapFound([&] { return entryCell(655); });
    ASSERT_TRUE(oltest::waitUntil([&] { return qobject_cast<GroupVC*>(top()) != nullptr; }, 15000)) << top()->metaObject()->className();
    auto* chat = qobject_cast<GroupVC*>(top());
    EXPECT_EQ(chat->toID(), b.number());
    EXPECT_FALSE(chat->property("forGroup").toBool());
    b.stop();
}

} // namespace
