// The recommended friends against devserver, through the window: the demo user signed in with the tab screen as the
// window's root, the Weibo users a fresh Weibo login follows fetched by the follow manager (the service answers
// from its own records), and the tab screen presenting the ones who are no relatives; their rows open a person's
// page and the greeting page, "返回" puts the list away, and follows of relatives alone present nothing.
#include "contact_service_fixture.h"

#include "Base/OLFactory.h"
#include "Contact/ContactInfoViewController.h"
#include "Contact/ContactSayHelloTextViewController.h"
#include "Contact/RecommendFriendViewController.h"
#include "Main/MainViewController.h"
#include "Manager/Model/OLLoginAccount.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLFollowWBManager.h"
#include "Manager/OLLoginManager.h"
#include "Utils/OLUserDefaults.h"

#include <QJsonArray>

#include "qstring_print.h"

namespace {

class RecommendFriendOnService : public contacttest::ContactServiceFixture {
protected:
    void TearDown() override
    {
        m_follows.reset();
        ContactServiceFixture::TearDown();
    }
    // The demo user signed in, the tab screen the window's root; answers the demo people's ids by key.
    QJsonObject demoPeopleOnTheTabScreen()
    {
        demoUserSignedIn();
        EXPECT_TRUE(openContactsTab());
        tabs = qobject_cast<MainViewController*>(window->rootViewController());
        EXPECT_TRUE(tabs);
        return h.server()->postJson(QStringLiteral("/test/fixtures/demo"), QJsonObject{}).value("people").toObject();
    }
    // The service's follows of the Weibo token: [userId, Weibo name] pairs.
    void seedFollows(const QString& sinaToken, const QList<std::pair<QString, QString>>& follows)
    {
        QJsonArray list;
        for (const auto& [id, name] : follows)
            list.append(QJsonObject{{"userId", id}, {"weiboname", name}});
        h.server()->postJson(QStringLiteral("/test/weibo"), QJsonObject{{"sinaToken", sinaToken}, {"follows", list}});
    }
    // A fresh Weibo login with SINATOKEN as the follow manager hears it (logged out, logging in, logged in): it
    // asks the service for the followed users and announces those who are no relatives.
    void freshWeiboLogin(const QString& sinaToken)
    {
        OLUserDefaults::standardUserDefaults().removeObjectForKey(OLFollowWBManager::kQueryDateKey);
        // The manager posts with the signed-in user's token and reads a Weibo login, the real clock and the
        // recommendation switched on.
        m_follows = std::make_unique<OLFollowWBManager>(logintest::AppHarness::login(), nullptr,
                                                        OLFactory::GetInstance()->buddyManager());
        m_weibo.account = std::make_shared<OLLoginAccount>();
        m_weibo.account->setLoginType(OLLoginTypeWeibo);
        m_weibo.account->setToken(sinaToken);
        m_follows->setContext(&m_weibo);
        m_follows->onLoginStatusChanged(OLNotification(
            QString::fromLatin1(OLEventLoginStatusChanged),
            OLAsyncResult(QVariant::fromValue(OLLoginStatusChangedArgs{OLLoginStatus::LoggedIn, OLLoginStatus::LoggingIn, OLLoginStatus::LoggedOut}), true)));
    }
    // The list the tab screen presents, once it is on screen.
    RecommendFriendViewController* presentedList()
    {
        oltest::waitUntil([this] { return shownList() != nullptr; }, 20000);
        return shownList();
    }
    RecommendFriendViewController* shownList() const
    {
        auto* nav = tabs ? qobject_cast<UINavigationController*>(tabs->presentedViewController()) : nullptr;
        return nav ? qobject_cast<RecommendFriendViewController*>(nav->viewControllers().value(0)) : nullptr;
    }
    RecommendedFriendCell* row(RecommendFriendViewController* page, int r)
    {
        window->layoutTreeIfNeeded();
        return qobject_cast<RecommendedFriendCell*>(page->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(r, 0)));
    }

    MainViewController* tabs = nullptr;

private:
    struct WeiboLogin final : OLWeiboFollowContext {
        std::shared_ptr<OLLoginAccount> account;
        std::shared_ptr<OLLoginAccount> loginAccount() const override { return account; }
        QDateTime now() const override { return QDateTime::currentDateTime(); }
        bool disabled() const override { return false; }
    } m_weibo; // declared before the manager, so it outlives it
    std::unique_ptr<OLFollowWBManager> m_follows;
};

TEST_F(RecommendFriendOnService, TheTabScreenPresentsTheFollowedPeopleWhoAreNoRelativesAndTheirRowsOpenTheirPages)
{
    const QJsonObject people = demoPeopleOnTheTabScreen();
    ASSERT_TRUE(tabs);
    const QString stranger = people.value("stranger").toString(), wang = people.value("wang").toString();
    seedFollows(QStringLiteral("wb-demo"), {{stranger, QStringLiteral("西湖边的陈阿姨")},
                                            {people.value("mother").toString(), QStringLiteral("秀兰")},
                                            {wang, QStringLiteral("老王")}});
    freshWeiboLogin(QStringLiteral("wb-demo"));
    RecommendFriendViewController* page = presentedList();
    ASSERT_TRUE(page) << "the tab screen presents the recommended friends";
    window->layoutTreeIfNeeded();
    EXPECT_EQ(page->title(), QStringLiteral("推荐好友"));

    const struct {
        QString id;
        const char* name;
        const char* weiboName;
    } rows[] = {{stranger, "陈阿姨", "西湖边的陈阿姨"}, {wang, "王建军", "老王"}};
    ASSERT_EQ(page->tableView()->numberOfRowsInSection(0), 2) << "the relative 妈妈 is not offered";
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(rows[r].name);
        RecommendedFriendCell* cell = row(page, r);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->buddy()->friendId(), rows[r].id);
        EXPECT_EQ(cell->nameLabel()->text(), QString::fromUtf8(rows[r].name));
        EXPECT_EQ(cell->descLabel()->text(), QString::fromUtf8(rows[r].weiboName));
        EXPECT_TRUE(cell->btnSayHello()->isVisible());
    }

    // A row opens the person's profile on the list's own stack; back returns to the list.
    uitest::tapRow(page->tableView(), NSIndexPath::indexPathForRow(0, 0));
    auto* profile = qobject_cast<ContactInfoViewController*>(page->navigationController()->topViewController());
    ASSERT_TRUE(profile) << "the row opens the profile page";
    EXPECT_EQ(profile->userId(), stranger);
    uitest::tapBack(profile);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->navigationController()->topViewController() == page; }, 5000));

    // The greeting button opens the greeting page for that row's person.
    RecommendedFriendCell* second = row(page, 1);
    ASSERT_TRUE(second);
    uitest::tap(second->btnSayHello());
    UIViewController* greeting = page->navigationController()->topViewController();
    ASSERT_NE(greeting, page) << "the greeting button pushes the greeting page";
    EXPECT_TRUE(qobject_cast<ContactSayHelloTextViewController*>(greeting)) << "the greeting writer";
    ASSERT_TRUE(buddy(greeting)) << "the greeting page is given the person";
    EXPECT_EQ(buddy(greeting)->friendId(), wang);
    uitest::tapBack(greeting);
    ASSERT_TRUE(oltest::waitUntil([page] { return page->navigationController()->topViewController() == page; }, 5000));

    // "返回" puts the list away.
    UIButton* back = uitest::buttonTitled(page->navigationController()->view(), QStringLiteral("返回"));
    ASSERT_TRUE(back) << "the list's return button";
    uitest::tap(back);
    EXPECT_TRUE(oltest::waitUntil([this] { return tabs->presentedViewController() == nullptr; }, 5000));
}

// Followed users who are all relatives already leave nothing to recommend: the list is never presented.
TEST_F(RecommendFriendOnService, FollowsOfRelativesAlonePresentNothing)
{
    const QJsonObject people = demoPeopleOnTheTabScreen();
    ASSERT_TRUE(tabs);
    seedFollows(QStringLiteral("wb-family"), {{people.value("mother").toString(), QStringLiteral("秀兰")},
                                              {people.value("father").toString(), QStringLiteral("国华")}});
    freshWeiboLogin(QStringLiteral("wb-family"));
    EXPECT_FALSE(oltest::waitUntil([this] { return tabs->presentedViewController() != nullptr; }, 3000))
        << "nothing is presented";
}

} // namespace
