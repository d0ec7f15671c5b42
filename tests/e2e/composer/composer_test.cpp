// The share composer between two relatives through devserver: this test process (A) runs the registry with the
// composer on an offscreen window, an olcore child (B) a relative's core. A sets its alias in the composer's
// popup; an alias B already holds is refused with the service's message and A keeps its own. A picture post
// written in the composer (the picture from the album) reaches the service, shows in A's family feed and in B's.
#include "olcore_child.h"

#include "Base/OLFactory.h"
#include "Common/UIViewController+ShareText.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/OLAccountManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyShare.h"
#include "Share/ShareAliasPopViewController.h"
#include "Share/ShareTextViewController.h"
#include "album/OLAlbumPicker.h"
#include "ui_driving.h"
#include "uikit/UIToastView.h"

#include <QDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Members are built in declaration order, so the server and the temporary directory exist before
// the constructor body logs in. A failed step leaves ready false, which the tests assert before
// they touch the account.
struct Local {
    oltest::SipDevServer server{"composer salt"};
    oltest::TempDir root{"ol-composer"};
    bool ready = false;
    Local()
    {
        // The login writes under root and talks to server, so it is tried once both are usable.
        if (server.isReady() && root.ok())
            ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
    }
    // Looked up through the factory on each call, so a waiting condition reads the manager's
    // current account and not an earlier copy.
    static OLAccountPtr account() { return OLFactory::GetInstance()->accountManager()->account(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

// Serves both as the navigation root that the composer opens from and as the delegate named in its
// parameters.
class Host : public UIViewController, public ShareTextViewDelegate {
public:
    QList<int> kinds;
    void publish(int kind, const ShareTextDataObject*) override { kinds.append(kind); }
};

class ComposerE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Lets the tests check a popup or the top controller right after a tap, without waiting
        // for a transition.
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards();
        window = std::make_unique<UIWindow>(CGRect(0, 0, 320, 568));
        delegate.setWindow(window.get());
        UIApplication::sharedApplication()->setDelegate(&delegate);
        window->makeKeyAndVisible();
        // The picker is a member of the fixture, so TearDown must unregister it before the fixture
        // goes.
        ShareText::setAlbumPicker(&album);
    }
    void TearDown() override
    {
        uitest::dismissAlerts();
        ShareText::setAlbumPicker(nullptr);
        window->setRootViewController(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.reset();
        // deleteLater objects normally wait for an event loop. Flushing them here destroys them
        // while the delegate and the album picker still exist, and keeps them out of the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Searches the delegate's whole QObject subtree and skips popups that are hidden but not yet
    // deleted. Returns null when none is showing.
    ShareAliasPopViewController* shownPopup() const
    {
        // The application delegate keeps the popup it shows.
        for (ShareAliasPopViewController* pop : delegate.findChildren<ShareAliasPopViewController*>())
            if (pop->IsShow())
                return pop;
        return nullptr;
    }
    static QStringList toasts(UIView* view)
    {
        QStringList out;
        for (UIToastView* t : UIToastView::toastsIn(view))
            out.append(t->text());
        return out;
    }

    OLScriptedAlbumPicker album;
    std::unique_ptr<UIWindow> window;
    OrvaleFaceAppDelegate delegate;
};

} // namespace

TEST_F(ComposerE2E, ATakenAliasIsRefusedAndTheOwnOneKept)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    // B must hold the alias before A asks for it, hence the wait for the confirmation; otherwise
    // A's later request could be granted.
    b.command("alias 老树");
    ASSERT_FALSE(b.waitLine("alias ok\n").empty()) << b.log();

    auto* host = new Host;
    auto* nav = new UINavigationController(host);
    window->setRootViewController(nav);
    auto param = std::make_shared<ShareTextViewParam>();
    param->bShowAlias = true;
    param->delegate = host;
    ShareText::doNewText(host, param);
    auto* composer = qobject_cast<ShareTextViewController*>(nav->topViewController());
    ASSERT_TRUE(composer);
    window->layoutTreeIfNeeded();
    // The steps below start from an account without an alias: the button title and the popup on
    // its first tap depend on it.
    ASSERT_TRUE(Local::account()->alias().isEmpty());
    EXPECT_EQ(composer->btnEditAlias->currentTitle(), QStringLiteral("设置代号"));

    // No alias yet: the check opens the popup; six characters typed are cut to five.
    uitest::tap(composer->btnEditAlias);
    ShareAliasPopViewController* pop = shownPopup();
    ASSERT_TRUE(pop);
    uitest::type(pop->textFieldAlias, QStringLiteral("一二三四五六"));
    EXPECT_EQ(pop->textFieldAlias->text(), QStringLiteral("一二三四五"));
    // Clears the five characters left by the cut, so the next input is exactly the two-character
    // alias.
    pop->textFieldAlias->setText(QString());
    uitest::type(pop->textFieldAlias, QStringLiteral("小灰"));
    uitest::tap(pop->btnOK);
    EXPECT_FALSE(pop->IsShow()) << "OK hides the popup at once";
    // The popup closes before the answer arrives, so the account is polled for the new alias. The
    // button title is a separate update with its own wait.
    ASSERT_TRUE(oltest::waitUntil([&] { return Local::account()->alias() == QStringLiteral("小灰"); }, 20000));
    ASSERT_TRUE(oltest::waitUntil([&] { return composer->btnEditAlias->currentTitle() == QStringLiteral("小灰"); }));
    EXPECT_FALSE(composer->btnEditUseAlias->isHidden()) << "with an alias, its edit button";

    // B's alias: the service refuses it, the composer shows why, and A keeps its own.
    uitest::tap(composer->btnEditUseAlias);
    pop = shownPopup();
    ASSERT_TRUE(pop);
    uitest::type(pop->textFieldAlias, QStringLiteral("老树"));
    uitest::tap(pop->btnOK);
    // The toast marks that the refusal has arrived. Checking the alias earlier would prove
    // nothing, since it would still be unchanged while the request runs.
    ASSERT_TRUE(oltest::waitUntil([&] { return !toasts(composer->view()).isEmpty(); }, 20000));
    EXPECT_EQ(toasts(composer->view()), QStringList{QStringLiteral("您输入的代号已经被使用")});
    EXPECT_EQ(Local::account()->alias(), QStringLiteral("小灰"));
    EXPECT_EQ(composer->btnEditAlias->currentTitle(), QStringLiteral("小灰"));
}

TEST_F(ComposerE2E, APicturePostFromTheComposerReachesBothRelativesFeeds)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    oltest::OlcoreChild& b = oltest::suiteChildB<Local>();
    ASSERT_FALSE(b.userId().empty()) << b.log();
    const nlohmann::json linked =
        l.server.post("/test/relatives/link", {{"a", Local::account()->userId().toStdString()}, {"b", b.userId()}});
    // The is_object test comes first because value() throws on other JSON types. The default of -1
    // makes a reply without a result count as a failure.
    ASSERT_TRUE(linked.is_object() && linked.value("result", -1) == 0) << linked.dump();

    const QString picture = QDir(QString::fromStdString(l.root.path())).filePath(QStringLiteral("album-park.png"));
    QImage park(1600, 1200, QImage::Format_RGB32);
    // QImage leaves new pixels uninitialised, so the fill gives the file defined content.
    park.fill(QColor(120, 180, 90));
    ASSERT_TRUE(park.save(picture));
    // Must be set before the album entry is tapped, as the picker answers with this list.
    album.next = {picture};

    FamilyShareViewController* page = makeFamilyShare();
    auto* nav = new UINavigationController(page);
    window->setRootViewController(nav);
    window->layoutTreeIfNeeded();
    uitest::tap(page->btnPublishNewShare);
    auto* composer = qobject_cast<ShareTextViewController*>(nav->topViewController());
    ASSERT_TRUE(composer);
    window->layoutTreeIfNeeded();
    uitest::tap(composer->btnAddPicture);
    ASSERT_FALSE(UIActionSheet::visibleSheets().isEmpty());
    uitest::tapSheetButton(UIActionSheet::visibleSheets().last(), QStringLiteral("从手机相册选择"));
    // The tile appears asynchronously; sending before it is there could post the text without the
    // picture.
    ASSERT_TRUE(oltest::waitUntil([&] { return composer->imageTiles.size() == 1; }));
    // The part between the # signs is split off as a tag: the feed check below expects the content
    // "公园里的草地", without "#周末#".
    uitest::type(composer->textView, QStringLiteral("#周末#公园里的草地"));
    uitest::tap(composer->btnSend);
    ASSERT_TRUE(oltest::waitUntil([&] { return nav->topViewController() == page; }));

    NewShareListViewController* table = page->shareListController();
    ASSERT_TRUE(table);
    QString shareId;
    // The type is tested before item.share is used, as the list also holds other kinds of rows. An
    // empty id is rejected because the pattern for B's output ends with it: with nothing appended,
    // any "feed list" line would match.
    ASSERT_TRUE(oltest::waitUntil([&] {
        for (const OFShareItem& item : table->shareCommentList())
            if (item.type == OFShareItem::Share && item.share->content() == QStringLiteral("公园里的草地") &&
                !item.share->shareId().isEmpty() && item.share->pictures().size() == 1) {
                shareId = item.share->shareId();
                return true;
            }
        return false;
    }, 30000)) << "A's family feed shows the post";
    // B refreshes after A's feed has given the id, so the post already exists on the service.
    // [^\n]* keeps the match within one output line.
    b.command("feed refresh");
    ASSERT_FALSE(b.waitLine("feed list [^\n]*" + shareId.toStdString()).empty()) << b.log();
}
