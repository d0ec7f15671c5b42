// The address-book step over a scripted address book against devserver: which numbers are uploaded and under
// which names (digits only, 11 of them, not the own number nor a known relative's, the number as the name of a
// card without one, a later name for a repeated number), what the service received, the flag that remembers an
// unfinished step, a refused access, and the search picture circling while the book is read.
#include "main_fixture.h"

#include "Login/RecommendVController.h"
#include "Manager/OLAccountManager.h"
#include "Utils/OLUserDefaults.h"
#include "addressbook/ABAddressBook.h"

#include <QJsonArray>

#include <cmath>

#include "qstring_print.h"

namespace {

ABPerson card(const char* first, const char* last, QStringList phones)
{
    return {first ? QString::fromUtf8(first) : QString(), last ? QString::fromUtf8(last) : QString(), std::move(phones)};
}

TEST(RecommendUpload, CleansFiltersAndNamesNumbers)
{
    const QList<ABPerson> people = {
        card("伟", "张", {"+86 138-0013-8000", "138 0013 8001", "139-0000-0000"}), // 13 digits left out; blanks go
        card(nullptr, nullptr, {"(137)0000-0002"}),                             // no name: the number
        card("芳", nullptr, {"13700000003"}),                                    // first name alone
        card(nullptr, "王", {"13700000004", "010-6552998"}),                     // last name alone; 11 digits only
        card("丽", "李", {"13800138001"}),                                       // a later name replaces
        card("己", "自", {"136 0000 0000"}),                                     // the own number
        card("戚", "亲", {"135-0000-0000"}),                                     // a known relative
    };
    const QList<QPair<QString, QString>> expected = {
        {"13800138001", "李丽"}, {"13900000000", "张伟"}, {"13700000002", "13700000002"},
        {"13700000003", "芳"}, {"13700000004", "王"},
    };
    EXPECT_EQ(RecommendVController::mobilesToUpload(people, {"13500000000"}, "13600000000"), expected);
    EXPECT_TRUE(RecommendVController::mobilesToUpload({card("a", "b", {"+8613500000000"})}, {}, {}).isEmpty());
}

class RecommendStepTest : public maintest::MainScreenFixture {
protected:
    void TearDown() override
    {
        ABAddressBook::setSource(nullptr);
        MainScreenFixture::TearDown();
    }
    RecommendVController* presentOverHome(FYMainViewController* home)
    {
        auto* vc = qobject_cast<RecommendVController*>(
            delegate->loginStory()->instantiateViewControllerWithIdentifier(QStringLiteral("Recommend")));
        vc->setIsModeled(true);
        home->navigationController()->presentViewController(new UINavigationController(vc), false);
        oltest::drainEvents();
        return vc;
    }
    static bool unfinished(const QString& userId)
    {
        return OLUserDefaults::standardUserDefaults().boolForKey(RecommendVController::unfinishedKey(userId));
    }
};

TEST_F(RecommendStepTest, UploadsTheCleanedNumbersAndTheServiceGetsExactlyThem)
{
    FYMainViewController* home = signIn();
    ASSERT_TRUE(home);
    const OLAccountPtr account = OLFactory::GetInstance()->accountManager()->account();
    const QString own = account->mobile();
    const QString userId = account->userId();
    ASSERT_EQ(own.size(), 11);
    const QString ownWritten = QStringLiteral("+86 ") + own.left(3) + "-" + own.mid(3, 4) + "-" + own.mid(7);
    auto* book = new ABScriptedAddressBook({card("伟", "张", {"+86 138-0013-8000", "138 0013 8001"}),
                                            card(nullptr, nullptr, {"13700000002"}),
                                            card("己", "自", {own, ownWritten})},
                                           true);
    ABAddressBook::setSource(std::unique_ptr<ABAddressBookSource>(book));

    RecommendVController* step = presentOverHome(home);
    ASSERT_TRUE(step);
    EXPECT_TRUE(unfinished(userId));
    uitest::tap(step->btnScan());
    QJsonObject upload;
    ASSERT_TRUE(oltest::waitUntil([&] {
        upload = h.server()->getJson(QStringLiteral("/test/addressbook/last?user=") + userId);
        return upload.contains(QStringLiteral("mobiles"));
    }, 15000));
    EXPECT_EQ(upload.value("mobiles").toArray(), (QJsonArray{"13800138001", "13700000002"}));
    EXPECT_EQ(upload.value("names").toArray(), (QJsonArray{"张伟", "13700000002"}));
    ASSERT_TRUE(oltest::waitUntil([&] { return !unfinished(userId); }, 15000)) << "an answered upload ends the step";
    EXPECT_EQ(book->accessRequests(), 1);
    EXPECT_TRUE(oltest::waitUntil([&] { return home->navigationController()->presentedViewController() == nullptr; }, 5000));
}

TEST_F(RecommendStepTest, RefusedAccessAlertsAndKeepsTheFlagAndNothingToUploadEndsTheStep)
{
    FYMainViewController* home = signIn();
    const QString userId = OLFactory::GetInstance()->accountManager()->account()->userId();
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(QList<ABPerson>{card("伟", "张", {"13800138001"})}, false));
    RecommendVController* step = presentOverHome(home);
    const CGPoint centre = step->imgSearch()->center();
    uitest::tap(step->btnScan());
    // The search picture circles round its place: once it has left it, every position seen lies 8 points from it,
    // and it moves.
    QList<CGPoint> seen;
    ASSERT_TRUE(oltest::waitUntil([&] {
        const CGPoint c = step->imgSearch()->center();
        if (c == centre)
            return false;
        EXPECT_NEAR(std::hypot(c.x() - centre.x(), c.y() - centre.y()), RecommendVController::kCircleRadius, 0.5);
        if (seen.isEmpty() || seen.last() != c)
            seen.append(c);
        return seen.size() >= 3;
    }, 15000));
    ASSERT_TRUE(oltest::waitUntil([] { return uitest::alertMessages().size() == 1; }, 15000));
    EXPECT_EQ(uitest::alertMessages().first(), "请在设置——隐私——通讯录中，打开“托维玛”的访问通讯录权限");
    uitest::dismissAlerts();
    EXPECT_TRUE(unfinished(userId));
    EXPECT_EQ(home->navigationController()->presentedViewController() != nullptr, true) << "the step stays";

    // Only numbers that cannot be uploaded: the step ends without a request.
    ABAddressBook::setSource(std::make_unique<ABScriptedAddressBook>(QList<ABPerson>{card("伟", "张", {"+86 138 0013 8001", "12345"})}, true));
    uitest::tap(step->btnScan());
    ASSERT_TRUE(oltest::waitUntil([&] { return !unfinished(userId); }, 15000));
    EXPECT_TRUE(oltest::waitUntil([&] { return home->navigationController()->presentedViewController() == nullptr; }, 5000));
    EXPECT_FALSE(h.server()->getJson(QStringLiteral("/test/addressbook/last?user=") + userId).contains(QStringLiteral("mobiles")));
}

} // namespace
