// The relationship screen between two clients through devserver: this test process (A, signed in with a mobile
// number, the graph pushed on the home screen's stack in an offscreen window) and an olcore child (B). A asks B to
// be a relative; while A's graph is open B confirms, and A's ring is rebuilt with B on it, drawn solid in the
// confirmed colour. When the confirmation arrives while a director runs (A walking back home), the ring takes B
// as soon as the walk has ended. The directors run on the stepped layer clock.
#include "local_core.h"
#include "clone_paths.h"
#include "relationship/graph_driving.h"
#include "olcore_child.h"
#include "ui_driving.h"

#include "Base/OLFactory.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Relationship/RelationshipMenuVC.h"
#include "Relationship/RelationshipStyle.h"
#include "Relationship/RelationshipViewController.h"

#include <QDateTime>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qstring_print.h"

namespace {

constexpr const char* kSalt = "relationship graph salt";

QString freshMobile()
{
    static qint64 n = QDateTime::currentMSecsSinceEpoch() % 10000000;
    return QStringLiteral("137%1").arg(++n * 13 % 100000000, 8, 10, QChar(u'0'));
}

// A signed in with a fresh mobile number through the registration steps, on its own data root.
struct Local {
    oltest::SipDevServer server{kSalt};
    oltest::TempDir root{"ol-relationship-graph"};
    bool ready = false;

    Local()
    {
        if (!server.isReady() || !root.ok() || !oltest::startLocalCore(server, root))
            return;
        ready = oltest::signUpLocal(server, freshMobile(), QStringLiteral("secret12"));
    }
    static QString userId() { return OLOwnUserIdOf(OLFactory::GetInstance()->accountManager()); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

OLBuddyManager* buddies() { return OLFactory::GetInstance()->buddyManager(); }

class RelationshipGraphE2E : public ::testing::Test, public graphtest::GraphDriver {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(local().ready) << local().server.errorLog();
        UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = new UIWindow;
        delegate = new OrvaleFaceAppDelegate;
        delegate->setWindow(window);
        UIApplication::sharedApplication()->setDelegate(delegate);
        window->setRootViewController(delegate->loginStory()->instantiateInitialViewController());
        window->makeKeyAndVisible();
        delegate->showMainStory();
        home = delegate->mainViewController();
        ASSERT_TRUE(home && home->navigationController());
        b = std::make_unique<oltest::OlcoreChild>(local().root.path() + "/b-" + std::to_string(++runs), local().server);
        ASSERT_FALSE(b->userId().empty()) << b->log();
        bId = QString::fromStdString(b->userId());
        UIClock::setFake(true);
    }
    void TearDown() override
    {
        UIClock::setFake(false);
        uitest::dismissAlerts();
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window->setRootViewController(nullptr);
        delete window;
        delete delegate;
        b.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A asks B and sees B waiting in its list.
    void askB()
    {
        OLError error;
        bool answered = false;
        ASSERT_TRUE(buddies()->asyncRelationRequest(bId, QStringLiteral("爸爸"), QString(),
                                                    OLAsyncCallback::initWithCallback([&](const OLAsyncResult&) { answered = true; }), &error));
        ASSERT_TRUE(oltest::waitUntil([&] { return answered; }, 20000));
        ASSERT_TRUE(oltest::waitUntil([this] { return buddies()->getBuddyInList(bId) != nullptr; }, 20000));
        ASSERT_EQ(buddies()->getBuddyInList(bId)->relationType(), OLBuddy::RelationWaiting);
    }
    // B confirms A's request; answers once A's manager holds B as a relative.
    void bConfirms()
    {
        const std::size_t from = b->out().size();
        b->command("confirm " + Local::userId().toStdString() + " 儿子");
        ASSERT_FALSE(b->waitLine("confirm ok", 20000, from).empty()) << b->log();
        ASSERT_TRUE(oltest::waitUntil([this] {
            const OLBuddyPtr held = buddies()->getBuddyInList(bId);
            return held && held->relationType() == OLBuddy::RelationRelative;
        }, 30000));
        oltest::drainEvents();
    }
    RelationshipViewController* openGraph()
    {
        auto* vc = qobject_cast<RelationshipViewController*>(
            UIStoryboard::storyboardWithName(QStringLiteral("Relationship"))->instantiateViewControllerWithIdentifier(QStringLiteral("RelationshipViewController")));
        EXPECT_TRUE(vc);
        if (!vc)
            return nullptr;
        home->navigationController()->pushViewController(vc, false);
        window->layoutTreeIfNeeded();
        oltest::drainEvents();
        screen = vc;
        return vc;
    }
    void tapWalk() { tapMenu(RelationshipMenuVC::Relationship); }
    // B stands on A's ring, joined by a solid line, both in the confirmed colour.
    void expectBConfirmedOnTheRing()
    {
        const auto portraits = shown(bId);
        ASSERT_EQ(portraits.size(), 1) << "B is on the ring";
        EXPECT_EQ(portraits.first()->ringColor(), QColor(RelationshipStyle::ringConfirmed()));
        bool line = false;
        for (const FRItemPtr& child : screen->stage()->subItems())
            if (const auto* data = frExactUserData<FRUserData_Line>(child->userData()); data && data->toUserID == bId) {
                auto l = std::static_pointer_cast<FRLine>(child);
                line = true;
                EXPECT_TRUE(l->isSolidLine());
                EXPECT_EQ(l->lineColor(), QColor(RelationshipStyle::ringConfirmed()));
                EXPECT_GT(l->alpha(), 0.9);
            }
        EXPECT_TRUE(line) << "a line joins B";
    }

    static inline int runs = 0;
    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate* delegate = nullptr;
    QPointer<FYMainViewController> home;
    std::unique_ptr<oltest::OlcoreChild> b;
    QString bId;
};

TEST_F(RelationshipGraphE2E, BConfirmsWhileTheGraphIsOpenAndTheRingTakesBSolid)
{
    ASSERT_NO_FATAL_FAILURE(askB());
    ASSERT_TRUE(openGraph());
    EXPECT_TRUE(shown(bId).isEmpty()) << "a waiting request stands on no ring";
    ASSERT_NO_FATAL_FAILURE(bConfirms());
    settle();
    expectBConfirmedOnTheRing();
}

TEST_F(RelationshipGraphE2E, AConfirmationDuringTheWalkHomeIsAppliedWhenTheWalkEnds)
{
    // A relative to walk to and back from.
    const nlohmann::json made = local().server.post("/test/people/seed", nlohmann::json{{"people", {{{"realName", "周磊"}, {"gender", 1}, {"portrait", 3}}}}});
    ASSERT_EQ(made.value("userIds", nlohmann::json::array()).size(), 1u) << made.dump();
    const QString c = QString::fromStdString(made["userIds"][0].get<std::string>());
    local().server.post("/test/relatives/link", nlohmann::json{{"a", Local::userId().toStdString()}, {"b", c.toStdString()}});
    buddies()->asyncGetBuddyList();
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies()->getBuddyInList(c) != nullptr; }, 20000));
    ASSERT_NO_FATAL_FAILURE(askB());
    ASSERT_TRUE(openGraph());
    ASSERT_TRUE(waitShown(c));
    tapPortrait(c);
    ASSERT_TRUE(oltest::waitUntil([&] { return buddies()->getRelationBuddyList(c).has_value(); }, 20000));
    tapWalk();
    settle();
    ASSERT_EQ(screen->getCurrentUserID(), c);

    ASSERT_TRUE(waitShown(Local::userId()));
    tapPortrait(Local::userId());
    tapWalk();
    ASSERT_TRUE(screen->doingAnyAnimation()) << "the walk home runs";
    ASSERT_NO_FATAL_FAILURE(bConfirms());
    ASSERT_TRUE(screen->doingAnyAnimation()) << "the confirmation came during the walk";
    EXPECT_TRUE(shown(bId).isEmpty());
    settle();
    EXPECT_EQ(screen->getCurrentUserID(), Local::userId());
    expectBConfirmedOnTheRing();
}

} // namespace
