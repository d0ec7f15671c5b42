// Share sheets: which sheet each share gets and its buttons in order, what each button sends to WeChat or opens,
// the forwards into the family and anonymous feeds with the waiting overlay and the toasts.
#include "Common/OLOutsideThumbnail.h"
#include "Common/OLShareServices.h"
#include "Common/UIImageView+Indicator.h"
#include "Helper/OLPersistentHelper.h"
#include "Main/FYMainViewController.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "clone_paths.h"
#include "ol_test_wait.h"
#include "outside_standins.h"
#include "ui_driving.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "qstring_print.h"

namespace {

// Runs the real sheets and buttons against replaced services. Requests to WeChat land in sent, a
// share's facts and the groups come from members that a test may change, and a forward stays
// unfinished until the test invokes pending with the result it wants.
class ShareTest : public ::testing::Test {
protected:
    // Hooks, backend and login source are in place before the main screen is built, and that
    // screen must exist before caller can be read from the delegate. The hooks capture the fixture
    // and read its members at each call, so changing facts or groups just before opening a sheet
    // is enough.
    void SetUp() override
    {
        UIView::setAnimationsCompleteImmediately(true);
        // With the clock held still, a delayed toast shows up only when a test advances the time.
        UIClock::setFake(true);
        OLRegisterStoryboards();
        WXApi::setBackend(std::make_unique<oltest::SentToWeChat>(&sent));
        OrvaleFaceAppDelegate::setLoginStatusSource([] { return OLLoginStatus::LoggedIn; });
        auto& h = OLShareServices::hooks();
        h.ownUserId = [] { return QStringLiteral("1001"); };
        // Only the fixture's own share has facts; a sheet that asked about another pointer would
        // get empty ones and show it in its buttons.
        h.shareFacts = [this](const OLSharePtr& s) { return s == share ? facts : OLShareFacts(); };
        h.myGroupsList = [this] { return groups; };
        // Returning true tells the caller that the forward has started. The callback is kept and
        // not called, which leaves the waiting overlay up for the test to look at.
        h.addBabyShareForward = [this](const OLSharePtr&, const OLAsyncCallback& cb, OLError*) {
            pending = cb;
            return true;
        };
        h.addAnonyShareForward = [this](const OLSharePtr&, const QString& text, bool alias, const OLAsyncCallback& cb, OLError*) {
            anonyText = text;
            anonyAlias = alias;
            pending = cb;
            return true;
        };
        window = new UIWindow;
        delegate.setWindow(window);
        UIApplication::sharedApplication()->setDelegate(&delegate);
        delegate.showMainStory();
        window->makeKeyAndVisible();
        caller = delegate.mainViewController();
    }
    // The visible sheets, the hooks, the WeChat backend and the login source belong to the process
    // and not to the fixture. The hooks and the backend also point into this object, so they are
    // cleared before its members go. Deferred deletes are run last, once the window has been
    // deleted.
    void TearDown() override
    {
        // Leftover sheets are closed by their cancel button, so closing them triggers no share,
        // and the next test's sheet() counts from zero.
        for (UIActionSheet* s : UIActionSheet::visibleSheets())
            s->dismissWithClickedButtonIndex(s->cancelButtonIndex(), false);
        OLShareServices::hooks() = {};
        WXApi::setBackend(nullptr);
        UIApplication::sharedApplication()->setDelegate(nullptr);
        OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
        delete window;
        UIClock::setFake(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null when no sheet is up and also when there are several, so a second sheet stacked by
    // mistake fails a test instead of being overlooked.
    UIActionSheet* sheet() const
    {
        const QList<UIActionSheet*> all = UIActionSheet::visibleSheets();
        return all.size() == 1 ? all.first() : nullptr;
    }
    // Gives an empty list when there is no single sheet, which lets a table row expect {} for "no
    // sheet".
    QStringList sheetButtons() const
    {
        UIActionSheet* s = sheet();
        QStringList out;
        for (NSInteger i = 0; s && i < s->numberOfButtons(); ++i)
            out.append(s->buttonTitleAtIndex(i));
        return out;
    }
    // Looks in the caller's view and not in the top controller's, so a toast counts only when it
    // appears on the page that started the share.
    QStringList toasts() const
    {
        QStringList out;
        for (UIToastView* t : UIToastView::toastsIn(caller->view()))
            out.append(t->text());
        return out;
    }
    UIViewController* top() const { return caller->navigationController()->topViewController(); }
    // Null when nothing is presented, or when what is presented is not wrapped in a navigation
    // controller.
    UIViewController* presentedTop() const
    {
        // Presented by the topmost container, as UIKit does.
        auto* nav = qobject_cast<UINavigationController*>(caller->navigationController()->presentedViewController());
        return nav ? nav->topViewController() : nullptr;
    }

    // The sheets never read a share themselves (the services do), so any distinct pointer stands for one.
    std::shared_ptr<int> shareOwner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership of the int and only borrows its address.
    // Comparing, copying and testing for null work as for a real share, but no hook or service set
    // here may dereference it.
    OLSharePtr share{shareOwner, reinterpret_cast<OLShare*>(shareOwner.get())};
    // The values are role, author, text, pictures, contest page and share page, in that order.
    // Role 4 with author 2002, while the own user is 1001, makes the default a baby-show post by
    // somebody else.
    OLShareFacts facts{4, "2002", "宝宝照片", {}, "http://h5/babyshow?id=9", "http://h5/share?id=9&Type=0"};
    QList<OLGroupFacts> groups;
    QList<SendMessageToWXReq> sent;
    // The callback of the last forward started; a later forward replaces it.
    OLAsyncCallback pending;
    QString anonyText;
    bool anonyAlias = false;
    UIWindow* window = nullptr;
    OrvaleFaceAppDelegate delegate;
    UIViewController* caller = nullptr;
};

// The titles are compared in order, because the tests tap by index and an index means a different
// button on each kind of sheet.
const QString kTimeline = QStringLiteral("分享到微信朋友圈");
const QString kFriend = QStringLiteral("分享给微信好友");
const QString kGroup = QStringLiteral("分享到我的群");
const QString kFamily = QStringLiteral("分享到实名圈");
const QString kAnony = QStringLiteral("分享到匿名圈");
const QString kCancel = QStringLiteral("取消");

TEST_F(ShareTest, ContestSheetByRoleAndOwner)
{
    // The own user is 1001, so the last row alone is an own entry. It gains the anonymous button
    // in front, which moves every other button one place down.
    const struct {
        const char* name;
        int role;
        QString author;
        QStringList buttons;
    } cases[] = {
        {"anonymous post: no sheet", 7, "2002", {}},
        {"baby show", 4, "2002", {kTimeline, kFriend, kGroup, kFamily, kCancel}},
        {"hot mom of another user", 20, "2002", {kTimeline, kFriend, kGroup, kFamily, kCancel}},
        {"own hot-mom entry", 20, "1001", {kAnony, kTimeline, kFriend, kGroup, kFamily, kCancel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        facts.role = c.role;
        facts.userId = c.author;
        delegate.doCanvass(caller, share);
        EXPECT_EQ(sheetButtons(), c.buttons);
        // The anonymous post has no sheet to cancel. On the others cancel comes last: index 4 of
        // five buttons, index 5 of six for the own entry.
        if (UIActionSheet* s = sheet()) {
            EXPECT_EQ(s->cancelButtonIndex(), c.buttons.size() - 1);
            uitest::tapSheetButtonAtIndex(s, s->cancelButtonIndex());
        }
        EXPECT_TRUE(sent.isEmpty()) << "cancel sends nothing";
    }
    delegate.doCanvass(caller, nullptr);
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ShareTest, ContestButtonsSendTheWebPageToTheRightScene)
{
    delegate.doCanvass(caller, share);
    // On the baby-show sheet index 0 is the timeline and index 1 the friend. The request's scene
    // runs the other way round: 0 is the friend and 1 the timeline.
    uitest::tapSheetButtonAtIndex(sheet(), 1);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].scene, 0) << "friend";
    EXPECT_FALSE(sent[0].bText);
    EXPECT_EQ(sent[0].message.title, QStringLiteral("我参加了托维玛秀萌宝大赛，快来帮我投票，你也有机会获得钻戒大奖"));
    // The description is empty although the facts hold a text; only the hot-mom entry below sends
    // its text along.
    EXPECT_EQ(sent[0].message.description, QString());
    EXPECT_EQ(sent[0].message.mediaObject.webpageUrl, facts.babyShowUrl);

    // Another user's hot-mom entry: the first button is the timeline, with the entry's text as description.
    facts.role = 20;
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].scene, 1);
    EXPECT_EQ(sent[1].message.title, QStringLiteral("我参加了辣妈秀大赛，快来帮我投票，你也有机会获得大奖"));
    EXPECT_EQ(sent[1].message.description, facts.content);

    // The own entry: "分享到匿名圈" first, so the friend button moves to 2 and the group button to 3.
    facts.userId = "1001";
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 2);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2].scene, 0);
    EXPECT_EQ(sent[2].message.title, QStringLiteral("我参加了辣妈秀赛，快来帮我投票，你也有机会获得大奖"));
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 3);
    auto* groupList = presentedTop();
    ASSERT_NE(groupList, nullptr);
    // The share reaches the list through a dynamic property. Comparing the pointers shows that it
    // is the same share and not a copy.
    EXPECT_EQ(groupList->property("shareObject").value<OLSharePtr>(), share);
}

TEST_F(ShareTest, HotMomThumbnailIsTheCachedFirstPicture)
{
    facts.role = 20;
    facts.pictures = {QStringLiteral("http://127.0.0.1:9/p.png")};
    // Not cached: the application icon. The shipped pictures are found here whatever ran before in this process
    // (another test may have added them already), so the icon is always there to compare with.
    UIImage::addResourceFolder(QString::fromStdString(oltest::sourcePath("resources/images")));
    const UIImage icon = UIImage::imageNamed(QStringLiteral("velotaicon"));
    // Without a real icon the comparison below could match two empty thumbnails and prove nothing.
    ASSERT_FALSE(icon.isNull());
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].message.thumbData, OLOutsideThumbnail(icon));

    // A picture of 20 x 20 is told apart from the icon by its size alone.
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    // Only on disk: stored in the logged-in user's picture cache, the memory cache emptied.
    QTemporaryDir root;
    // The data root and the user are set before the cache is installed, so its files land in the
    // temporary folder under user 1001.
    OLPersistentHelper::setDataRoot(root.path());
    OLPersistentHelper::setCurrentUserId("1001");
    OLInstallWebImageCache();
    UIWebImageManager* cache = UIWebImageManager::sharedManager();
    cache->storeImageData(facts.pictures.first(), png);
    // Emptying the memory cache leaves only the copy on disk, so the second thumbnail has to be
    // read from there.
    cache->clearMemory();
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    ASSERT_EQ(sent.size(), 2);
    // Encoding the thumbnail may change the pixels, so it is decoded again and recognised by its
    // size.
    const UIImage thumb = UIImage::imageWithData(sent[1].message.thumbData);
    EXPECT_EQ(thumb.size(), CGSize(20, 20));
    // User and data root are process-wide and the folder disappears with this test, so both are
    // set back to empty.
    OLPersistentHelper::setCurrentUserId(QString());
    OLPersistentHelper::setDataRoot(QString());
}

TEST_F(ShareTest, ThumbnailFallsToQualityPointThreeFrom32768Bytes)
{
    // Random pixels compress badly, which keeps this picture large at quality 0.5. The fixed seed
    // gives the same picture in each run.
    QImage noisy(400, 400, QImage::Format_RGB32);
    QRandomGenerator rng(7);
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, rng.generate());
    const UIImage big{QPixmap::fromImage(noisy)};
    // Checks that the two pictures really fall on different sides of 32768 bytes; otherwise the
    // comparison at the end would not test the switch of quality.
    ASSERT_GE(UIImageJPEGRepresentation(big, 0.5).size(), 32768);
    const UIImage small{QPixmap(16, 16)};
    ASSERT_LT(UIImageJPEGRepresentation(small, 0.5).size(), 32768);
    delegate.doWeiXinLink("t", "d", big, "http://x", 1);
    delegate.doWeiXinLink("t", "d", small, "http://x", 1);
    ASSERT_EQ(sent.size(), 2);
    // The large picture is encoded again from the original at 0.3, while the small one keeps its
    // 0.5 encoding.
    EXPECT_EQ(sent[0].message.thumbData, UIImageJPEGRepresentation(big, 0.3));
    EXPECT_EQ(sent[1].message.thumbData, UIImageJPEGRepresentation(small, 0.5));
}

TEST_F(ShareTest, ForwardSheetOffersGroupsOnlyWithAnOpenMembership)
{
    const UIImage thumb{QPixmap(8, 8)};
    // The first number of a group is its state and the second the own membership, and both must be
    // 1 in the same group. {5, 1} and {1, 0} each miss one half, while {1, 1} brings the group
    // button even next to a closed group.
    const struct {
        const char* name;
        QList<OLGroupFacts> groups;
        QStringList buttons;
    } cases[] = {
        {"no groups", {}, {kTimeline, kFriend, kCancel}},
        {"closed group, own state open", {{5, 1}}, {kTimeline, kFriend, kCancel}},
        {"open group, not yet member", {{1, 0}}, {kTimeline, kFriend, kCancel}},
        {"one open membership", {{5, 1}, {1, 1}}, {kTimeline, kFriend, kGroup, kCancel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        groups = c.groups;
        delegate.doTransmit(caller, share, thumb);
        EXPECT_EQ(sheetButtons(), c.buttons);
        uitest::tapSheetButtonAtIndex(sheet(), sheet()->cancelButtonIndex());
    }
    delegate.doTransmit(caller, share, thumb);
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].scene, 1);
    // A plain forward uses the post's text as its title and links to the share page, not to the
    // contest page.
    EXPECT_EQ(sent[0].message.title, facts.content);
    EXPECT_EQ(sent[0].message.mediaObject.webpageUrl, facts.webShareUrl);
    // Without a caller there is no page to show the sheet on, so none appears.
    delegate.doTransmit(nullptr, share, thumb);
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(ShareTest, GroupShareOpensTheListOrOffersTheGroupsPage)
{
    groups = {{1, 1}};
    delegate.doGroupShare(caller, share);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_NE(presentedTop(), nullptr);
    // The list is dismissed without animation, so the second half starts with nothing presented
    // over the caller.
    caller->navigationController()->dismissViewControllerAnimated(false);

    groups.clear();
    delegate.doGroupShare(caller, share);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->title(), QStringLiteral("你还没有创建或加入任何群，是否现在去创建或加入一个群？"));
    EXPECT_EQ(sheetButtons(), (QStringList{QStringLiteral("去看看"), kCancel}));
    delegate.doGroupShare(caller, nullptr);
    // The sheet from the call before is still up, so one visible sheet means that the nil share
    // added none. TearDown cancels it.
    EXPECT_EQ(UIActionSheet::visibleSheets().size(), 1) << "a nil share shows nothing";
}

TEST_F(ShareTest, InvitationAndTwoWaySheet)
{
    delegate.doWeixinInvtie(caller, QStringLiteral("小明"), QString());
    EXPECT_TRUE(sent.isEmpty()) << "an empty code sends nothing";
    delegate.doWeixinInvtie(caller, QStringLiteral("小明"), QStringLiteral("A1B2"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].scene, 0);
    EXPECT_EQ(sent[0].message.title, QStringLiteral("小明邀请你使用托维玛，邀请码：A1B2（只限1人使用）"));
    EXPECT_EQ(sent[0].message.description, QStringLiteral("最近忙什么呢？咱们家都在托维玛上发照片呢，上来找我们吧。"));

    delegate.shareUrlToWeiXin(caller, QStringLiteral("标题"), UIImage(), QStringLiteral("http://page"));
    // The sheet for a plain link has shorter titles than the share sheets, and no group or feed
    // buttons because there is no share to forward.
    EXPECT_EQ(sheetButtons(), (QStringList{QStringLiteral("微信朋友圈"), QStringLiteral("微信好友"), kCancel}));
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].scene, 1);
    EXPECT_EQ(sent[1].message.title, QStringLiteral("标题"));
    EXPECT_EQ(sent[1].message.description, QString());
    EXPECT_EQ(sent[1].message.mediaObject.webpageUrl, QStringLiteral("http://page"));

    // Called without a share, the contest sheet offers only the two WeChat targets, with the
    // friend again at index 1.
    delegate.doCanvass(caller);
    EXPECT_EQ(sheetButtons(), (QStringList{kTimeline, kFriend, kCancel}));
    uitest::tapSheetButtonAtIndex(sheet(), 1);
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[2].scene, 0);
}

TEST_F(ShareTest, FamilyFeedForwardShowsTheOverlayThenTheToast)
{
    delegate.doCanvass(caller, share);
    // Index 3 is the family feed on the baby-show sheet of another user's post.
    uitest::tapSheetButtonAtIndex(sheet(), 3);
    ASSERT_NE(delegate.hud(), nullptr);
    EXPECT_EQ(delegate.hud()->labelText(), QStringLiteral("正在分享到实名圈..."));
    // The second value of the result says whether the forward succeeded. The overlay goes at once,
    // while the success toast follows only after 1000 ms on the clock.
    pending.invoke(OLAsyncResult(QVariant(), true, OLError()));
    EXPECT_EQ(delegate.hud(), nullptr);
    EXPECT_TRUE(toasts().isEmpty()) << "the baby-show toast waits a second";
    UIClock::advance(1000);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("分享成功")});

    // A failure hides the overlay and shows nothing more; a forward that cannot start does not leave it up.
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 3);
    pending.invoke(OLAsyncResult(QVariant(), false, OLError()));
    EXPECT_EQ(delegate.hud(), nullptr);
    // With no hook the forward cannot start and no callback will ever come, so nothing later could
    // take the overlay down.
    OLShareServices::hooks().addBabyShareForward = nullptr;
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 3);
    EXPECT_EQ(delegate.hud(), nullptr);
    // The clock has stood still since the success toast, so that one is still shown and the two
    // failed attempts added none.
    EXPECT_EQ(toasts().size(), 1);
}

TEST_F(ShareTest, AnonymousFeedForwardThroughTheComposer)
{
    facts.role = 20;
    facts.userId = "1001";
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    UIViewController* composer = top();
    // The composer is pushed on the caller's stack, unlike the group list, which is presented over
    // it.
    ASSERT_NE(composer, caller) << "the composer is pushed";
    EXPECT_EQ(composer->property("navTitle").toString(), kAnony);
    EXPECT_EQ(composer->property("forwardTitle").toString(), QStringLiteral("我参加了辣妈秀赢大奖活动，快来帮我投票"));
    // The block is taken from the composer and called directly with what a user would have typed,
    // so no text has to be entered in the page.
    const auto forward = composer->property("forwardBlock").value<ShareTextForwardBlock>();
    ASSERT_TRUE(forward);

    const auto typed = [](const QString& text, bool alias) {
        ShareTextDataObject d;
        d.msgContent = text;
        d.useAlias = alias;
        return d;
    };
    // The alias is on, so the empty text alone is what stops the forward, and the composer stays
    // open for another try.
    forward(typed(QString(), true));
    EXPECT_EQ(delegate.hud(), nullptr) << "an empty text does nothing";
    EXPECT_EQ(top(), composer);

    forward(typed(QStringLiteral("投我一票"), true));
    EXPECT_EQ(anonyText, QStringLiteral("投我一票"));
    EXPECT_TRUE(anonyAlias);
    ASSERT_NE(delegate.hud(), nullptr);
    pending.invoke(OLAsyncResult(QVariant(), false, OLError()));
    EXPECT_EQ(delegate.hud(), nullptr);
    // Unlike the success toast of the family feed, this failure is told at once, without the clock
    // moving, and on the caller's page.
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("分享失败，每天只能分享到匿名圈1次!")});
}

TEST_F(ShareTest, AnonymousButtonAsksForALoginFirst)
{
    facts.role = 20;
    facts.userId = "1001";
    // Replaces the logged-in answer from SetUp before the button is tapped. The sheet still offers
    // the anonymous button; the login is asked for only on the tap.
    OrvaleFaceAppDelegate::setLoginStatusSource([] { return OLLoginStatus::LoggedOut; });
    delegate.doCanvass(caller, share);
    uitest::tapSheetButtonAtIndex(sheet(), 0);
    ASSERT_NE(delegate.logVC(), nullptr);
    EXPECT_EQ(delegate.logVC()->property("loginTitle").toString(), QStringLiteral("登录后就可以分享到匿名圈了~"));
    EXPECT_EQ(delegate.logVC()->property("loginIcon").toString(), QStringLiteral("login_icon_share"));
    EXPECT_EQ(top(), caller) << "no composer before the login";
}

} // namespace
