// The flowers history between real peers through devserver: A is this process with the screen on an offscreen
// window, B an olcore child. B sends A a flower; the history lists B first with "TA送您鲜花：1" under the summed
// header; A sends one back from B's row and B receives the flower event; the sent list then shows B with
// "我送TA鲜花：1" and no button. The scene is pushed by the test: no screen of the application leads to it yet.
#include "olcore_child.h"
#include "screens_window.h"
#include "ui_driving.h"
#include "flower/flower_pages.h"

#include "BabyShow/Flower/FlowerViewCell.h"
#include "BabyShow/Flower/FlowerViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"

#include <QDateTime>
#include <gtest/gtest.h>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr const char* kSalt = "reward screens salt";

QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("139%1").arg(++n * 13 % 100000000, 8, 10, QChar(u'0'));
}

// A signed in with a fresh mobile number on its own data root.
struct Local : oltest::SignedUpLocal {
    Local() : SignedUpLocal(kSalt, "ol-reward-screens", freshMobile(), QStringLiteral("secret12")) {}
    static QString userId()
    {
        const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
        return account ? account->userId() : QString();
    }
};

Local& local() { return oltest::suiteLocal<Local>(); }

class RewardScreensE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        screens.open(new UIViewController, CGRect(0, 0, 375, 667));
    }
    void TearDown() override { screens.close(); }
    FlowerViewController* openHistory()
    {
        auto* screen = qobject_cast<FlowerViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Setting"))->instantiateViewControllerWithIdentifier(QStringLiteral("FlowerView")));
        if (!screen)
            return nullptr;
        screens.nav->pushViewController(screen, false);
        screens.window->layoutTreeIfNeeded();
        return screen;
    }
    FlowerViewCell* cell(FlowerViewController* s, int row)
    {
        screens.window->layoutTreeIfNeeded();
        return qobject_cast<FlowerViewCell*>(s->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }

    oltest::ScreensWindow screens;
};

TEST_F(RewardScreensE2E, BSendsAFlowerAListsBFirstAndSendsOneBackThatBReceives)
{
    oltest::OlcoreChild b(local().root.path() + "/b", local().server);
    ASSERT_FALSE(b.userId().empty()) << b.log();
    b.command("flower send " + Local::userId().toStdString());
    ASSERT_FALSE(b.waitLine("flower send \\d+ \\d+").empty()) << b.out();

    FlowerViewController* screen = openHistory();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) >= 1; }, 20000));
    FlowerViewCell* row = cell(screen, 0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->flower()->friendId(), b.number()) << "B's flower is the newest";
    EXPECT_EQ(row->contentLabel()->text(), QStringLiteral("TA送您鲜花：1"));
    EXPECT_EQ(flowertest::headerText(screen), QStringLiteral("收到%1朵鲜花").arg(screen->getFlowerCount(FlowerViewController::kReceived)));
    ASSERT_TRUE(row->sendBackButton()->isEnabled());

    const std::size_t mark = b.out().size();
    uitest::tapFound([&] { return cell(screen, 0)->sendBackButton(); });
    EXPECT_FALSE(b.waitLine("flower received", 30000, mark).empty()) << b.out().substr(mark);

    const CGRect bounds = screen->recordSegment()->bounds();
    uitest::tap(screen->recordSegment(), QPoint(int(bounds.width() * 3 / 4), int(bounds.height() / 2)));
    ASSERT_TRUE(oltest::waitUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 1; }, 20000));
    FlowerViewCell* sent = cell(screen, 0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->flower()->friendId(), b.number());
    EXPECT_EQ(sent->contentLabel()->text(), QStringLiteral("我送TA鲜花：1"));
    EXPECT_TRUE(sent->sendBackButton()->isHidden());
}

} // namespace
