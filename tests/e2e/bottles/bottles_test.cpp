// Drift bottles end to end: this test process (A, signed in as a guest, the screens on an offscreen window) and a
// second client (B, a guest of its own whose bottle manager posts with B's token) through devserver. A throws a
// text bottle from the writer and B fishes it: A's text, from A. B throws one back; A's "捞一个" shows it as a
// card with B's text, place and date, and the card's "聊天" opens a chat with B.
#include "olcore_child.h"

#include "fixed_own_account.h"
#include "screens_window.h"

#include "Base/OLFactory.h"
#include "DriftBottle/BottleTextViewController.h"
#include "DriftBottle/BottleViewController.h"
#include "DriftBottle/ui/BottleCardView.h"
#include "DriftBottle/ui/BottleSeaView.h"
#include "Manager/OLBottleManager.h"

#include <QDateTime>

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

struct Local : oltest::GuestLocal {
    Local() : GuestLocal("bottles salt", "ol-e2e-bottles") {}
};

Local& local() { return oltest::suiteLocal<Local>(); }

class RelativesScreensE2EBottles : public ::testing::Test, protected oltest::ScreensWindow {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        open(new UIViewController, CGRect(0, 0, 375, 667));
    }
    void TearDown() override { close(); }
    // B: a guest account of its own at the same service.
    oltest::FixedOwnAccount guestB()
    {
        const nlohmann::json a = local().server.post("/api/GuestLogin?token=e2e-bottles-b", nlohmann::json::object());
        oltest::FixedOwnAccount b;
        b.tokenValue = QString::fromStdString(a.value("token", ""));
        b.userIdValue = QString::fromStdString(a.value("user", nlohmann::json::object()).value("userId", ""));
        return b;
    }
    static OLAsyncResult await(const std::function<bool(const OLAsyncCallback&)>& start)
    {
        std::optional<OLAsyncResult> r;
        start(OLAsyncCallback([&r](const OLAsyncResult& result) { r = result; }));
        oltest::waitUntil([&r] { return r.has_value(); }, 30000);
        return r.value_or(OLAsyncResult(QVariant(), false));
    }

};

TEST_F(RelativesScreensE2EBottles, ATextBottleThrownOnTheScreensIsFishedByTheOtherAndItsAnswerShowsAsACard)
{
    const oltest::FixedOwnAccount b = guestB();
    ASSERT_FALSE(b.tokenValue.isEmpty() || b.userIdValue.isEmpty());
    const QString me = Local::userId();
    ASSERT_NE(me, b.userIdValue);
    OLBottleManager bottlesOfB;
    bottlesOfB.setOwnAccount(&b);

    // A throws from the writer.
    auto* sea = qobject_cast<BottleViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("DriftBottle"))->instantiateViewControllerWithIdentifier(QStringLiteral("BottleView")));
    ASSERT_TRUE(sea);
    nav->pushViewController(sea, false);
    window->layoutTreeIfNeeded();
    uitest::tap(sea->seaView()->throwButton());
    ASSERT_EQ(UIActionSheet::visibleSheets().size(), 1);
    uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("发文字漂流瓶"));
    auto* writer = qobject_cast<BottleTextViewController*>(nav->topViewController());
    ASSERT_TRUE(writer);
    window->layoutTreeIfNeeded();
    const QString text = QStringLiteral("今天包了饺子，远方的朋友你吃了吗？");
    uitest::type(writer->textView(), text);
    uitest::tapTitled(nav->navigationBar(), QStringLiteral("发送"));
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == sea; }, 30000))
        << uitest::alertMessages().join(u'|').toStdString();

    // B fishes it.
    const OLAsyncResult fished = await([&](const OLAsyncCallback& cb) { return bottlesOfB.AsyncFetchBottle(cb, nullptr); });
    ASSERT_TRUE(fished.successed());
    const OLBottlePtr got = bottlesOfB.fishedBottle();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->content(), text);
    EXPECT_EQ(got->userId(), me);
    EXPECT_EQ(got->friendId(), me) << "the other user of a fished bottle is its thrower";

    // B throws one back; A fishes it on the sea and sees the card.
    const QString answer = QStringLiteral("吃了！我们这边今天下雪了");
    ASSERT_TRUE(await([&](const OLAsyncCallback& cb) { return bottlesOfB.AsyncSendBottle(answer, cb, nullptr); }).successed());
    window->layoutTreeIfNeeded();
    uitest::tap(sea->seaView()->fetchButton());
    ASSERT_TRUE(oltest::waitUntil([sea] { return !sea->cardView()->isHidden(); }, 30000))
        << uitest::alertMessages().join(u'|').toStdString();
    window->layoutTreeIfNeeded();
    BottleCardView* card = sea->cardView();
    EXPECT_EQ(card->contentLabel()->text(), answer);
    EXPECT_EQ(card->cityLabel()->text(), QStringLiteral("未知城市 ")) << "B was never seen anywhere";
    EXPECT_EQ(card->timeLable()->text(), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd")));
    uitest::tap(card->chatButton());
    window->layoutTreeIfNeeded();
    ASSERT_NE(nav->topViewController(), sea);
    EXPECT_EQ(nav->topViewController()->property("toID").toString(), b.userIdValue);

    // The sea is empty for A now: fishing again says so.
    nav->popToViewController(sea, false);
    window->layoutTreeIfNeeded();
    uitest::tap(sea->seaView()->fetchButton());
    ASSERT_TRUE(oltest::waitUntil([] { return !uitest::alertMessages().isEmpty(); }, 30000));
    EXPECT_EQ(uitest::alertMessages(), QStringList{BottleViewController::kEmptySea});
}

} // namespace
