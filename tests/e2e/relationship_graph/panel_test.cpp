// The relationship screens between two relatives through devserver: this test process (A) runs the registry on
// its own data root with the family panel on an offscreen window, an olcore child (B) a second core on another.
// Three pictures the composer hands to A's panel reach B's family feed as one post holding all three.
#include "olcore_child.h"
#include "test_pictures.h"

#include "Base/OLFactory.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLShareList.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLShareManager.h"
#include "Relationship/FamilyArrangeViewController.h"
#include "uikit/UIKit.h"

#include <nlohmann/json.hpp>
#include <QFile>
#include <gtest/gtest.h>

#include <regex>

namespace {

struct Local {
    oltest::SipDevServer server{"relationship graph salt"};
    oltest::TempDir root{"ol-relationship-graph"};
    bool ready = false;

    Local() { ready = server.isReady() && root.ok() && oltest::loginLocalGuest(server, root.path() + "/local", root.path()); }
    static QString userId()
    {
        const OLAccountPtr a = OLFactory::GetInstance()->accountManager()->account();
        return a ? a->userId() : QString();
    }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// The "feed post" lines of B's output by A, as their words.
std::vector<std::vector<std::string>> postsBy(const std::string& out, const std::string& userId)
{
    std::vector<std::vector<std::string>> posts;
    const std::regex line("feed post (\\S+) (\\S+) (\\S+) (\\S+) \\S+ \\S+ \\S+ \\S+ \\S+ (\\d+)");
    for (std::sregex_iterator it(out.begin(), out.end(), line), end; it != end; ++it)
        if ((*it)[3] == userId)
            posts.push_back({(*it)[1], (*it)[5]});
    return posts;
}

TEST(RelationshipGraphPanelE2E, ThreePicturesPublishedThroughThePanelReachTheRelativesFamilyFeedAsOnePost)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    const std::string a = Local::userId().toStdString();
    const nlohmann::json linked = l.server.post("/test/relatives/link", {{"a", a}, {"b", b.userId()}});
    ASSERT_TRUE(linked.is_object() && linked.value("result", -1) == 0) << linked.dump();

    // A's family panel on a window, as the home screen shows it.
    OLRegisterStoryboards();
    UIView::setAnimationsCompleteImmediately(true);
    UIWindow window;
    auto* panel = qobject_cast<FamilyArrangeViewController*>(
        UIStoryboard::storyboardWithName(QStringLiteral("FamilyArrange"))->instantiateViewControllerWithIdentifier(QStringLiteral("FamilyArrangeViewController")));
    ASSERT_TRUE(panel);
    window.setRootViewController(new UINavigationController(panel));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();

    // What the composer hands over for three chosen pictures.
    ShareTextDataObject data;
    data.msgContent = QStringLiteral("周末去西湖");
    for (const char* name : {"p1.png", "p2.png", "p3.png"}) {
        QFile f(QString::fromStdString(l.root.path()) + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::tinyPng()));
        data.pictures << f.fileName();
    }
    data.pictureSize = QSizeF(720, 1280);
    panel->publish(2, &data);

    // A's post is done and has its ids (notice 900).
    OLShareManager* shares = OLFactory::GetInstance()->shareManager();
    OLSharePtr post;
    ASSERT_TRUE(oltest::waitUntil([&] {
        post = shares->getShareListCommon().value(0);
        return post && post->content() == data.msgContent && !post->shareId().isEmpty();
    }, 30000));

    // B's family feed holds it once, with the three pictures.
    b.command("feed refresh");
    ASSERT_FALSE(b.waitLine("feed list[^\n]*" + post->shareId().toStdString()).empty()) << b.log();
    b.command("feed show");
    ASSERT_TRUE(b.waitOut("feed shown")) << b.log();
    const auto posts = postsBy(b.out(), a);
    ASSERT_EQ(posts.size(), 1u) << b.out();
    EXPECT_EQ(posts[0][0], post->shareId().toStdString());
    EXPECT_EQ(posts[0][1], "3") << "every chosen picture reached the relative";
    window.setRootViewController(nullptr);
}

} // namespace
