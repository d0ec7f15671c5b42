// The feed rows over records fetched from devserver: this test process (A) runs the registry, an olcore child (B)
// a relative's core. A posts pictures, B comments and praises them, A fetches its family feed again, and the
// cells, drawn offscreen, show B in the praise line (a link to B's id) and B's comment under the share, each as
// high as its row was measured. The header above the lists shows the service's banners (run only their listed
// commands, switched off and on by the configuration) and the unread bar of a relative's new comment; the picture
// explorer pages through the anonymous channel's picture shares, loading older ones near the end.
#include "olcore_child.h"
#include "test_pictures.h"

#include "Base/OLFactory.h"
#include "Manager/Model/OLChannel.h"
#include "Manager/OLAccountManager.h"
#include "Manager/OLAnonyShareManger.h"
#include "Main/OLStoryboards.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/FamilyCommentCell.h"
#include "Share/ForwardShareCell.h"
#include "Share/HeadADView.h"
#include "PictureExplorer/PictureExplorerVC.h"
#include "uikit/UIPhotoAlbum.h"
#include "uikit/UIToastView.h"
#include "Share/ShareStyle.h"
#include "Share/SortCommentCell.h"
#include "ui_driving.h"
#include "Manager/OLShareManager.h"
#include "Manager/OLWidgetManager.h"
#include "Manager/OLConfigManager.h"
#include "Utils/OLServerConfig.h"
#include "Share/FamilyCommentCell.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareCell.h"
#include "Share/OLComment+UI.h"
#include "Share/OLShare+NewUI.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QTest>
#include <QWheelEvent>
#include <QFile>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace {

struct Local {
    oltest::SipDevServer server{"feed rows salt"};
    oltest::TempDir root{"ol-feed-rows"};
    bool ready = false;
    Local()
    {
        if (server.isReady() && root.ok())
            ready = oltest::loginLocalGuest(server, root.path() + "/local", root.path());
    }
    static OLShareManager* shares() { return OLFactory::GetInstance()->shareManager(); }
    static QString userId() { return OLFactory::GetInstance()->accountManager()->account()->userId(); }
};

Local& local() { return oltest::suiteLocal<Local>(); }

struct Remote : oltest::OlcoreChild {
    explicit Remote(const std::string& name = "b") : OlcoreChild(local().root.path() + "/" + name, local().server) {}
};

// The final answer of a posting or fetching call (progress reports skipped).
struct Answer {
    std::optional<OLAsyncResult> result;
    OLAsyncCallback callback()
    {
        return OLAsyncCallback([this](const OLAsyncResult& r) {
            const QVariant v = r.result();
            if (v.metaType() == QMetaType::fromType<OLAddingShareResultPtr>() && v.value<OLAddingShareResultPtr>()->state < 2)
                return;
            result = r;
        });
    }
    bool wait() { return oltest::waitUntil([this] { return result.has_value(); }, 30000); }
};

// The navigation a forward's box takes, recorded instead of opened.
class RecordingDelegate : public OrvaleFaceAppDelegate {
public:
    QStringList routes;
    OLSharePtr opened;
    void showWaiting(UIViewController*, const QString&) override { routes << QStringLiteral("wait"); }
    void hideWaiting(UIViewController*) override { routes << QStringLiteral("done"); }
    void showAlert(UIViewController*, const QString& message) override { routes << "alert " + message; }
    void showShareInfo(UIViewController*, const OLSharePtr& share) override
    {
        routes << QStringLiteral("share");
        opened = share;
    }
    void showHotMomPage(UIViewController*, const OLSharePtr& share) override
    {
        routes << QStringLiteral("hotmom %1").arg(share ? share->role() : -1);
        opened = share;
    }
};

// A's anonymous post under the topic "育儿", once the service gave it its ids; null when that fails.
OLSharePtr postAnonymous(const QString& text)
{
    OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger();
    Answer posted;
    if (!anony || !anony->asyncAddShareText(text, QStringLiteral("育儿"), false, posted.callback()) || !posted.wait() ||
        !posted.result->successed())
        return nullptr;
    const QVariant v = posted.result->result();
    const OLSharePtr post = v.metaType() == QMetaType::fromType<OLAddingShareResultPtr>() ? v.value<OLAddingShareResultPtr>()->share
                                                                                         : v.value<OLSharePtr>();
    if (!post || !oltest::waitUntil([&] { return !post->shareId().isEmpty() && !post->objectId().isEmpty(); }, 20000))
        return nullptr;
    return post;
}

CGFloat drawnHeight(const DTAttributedLabel* label)
{
    const QTextDocument& doc = label->document();
    return std::ceil(doc.documentLayout()->documentSize().height() + label->edgeInsets().top + label->edgeInsets().bottom);
}

} // namespace

TEST(FeedRowsE2E, PraiseLineAndCommentOfARelativeFromTheService)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    Remote b;
    ASSERT_FALSE(b.userId().empty()) << b.log() << l.server.errorLog();
    const QString a = Local::userId();
    const nlohmann::json linked = l.server.post("/test/relatives/link", {{"a", a.toStdString()}, {"b", b.userId()}});
    ASSERT_TRUE(linked.is_object() && linked.value("result", -1) == 0) << linked.dump();

    // A posts two pictures with a text.
    OLShareManager* m = Local::shares();
    const QString path = QString::fromStdString(l.root.path()) + QStringLiteral("/p.png");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(oltest::tinyPng()));
    }
    Answer posted;
    ASSERT_TRUE(m->asyncAddSharePictures(0, QStringLiteral("院子里的月季开了 :/微笑"), {path, path}, 720, 1280, false, false,
                                         posted.callback()));
    ASSERT_TRUE(posted.wait());
    ASSERT_TRUE(posted.result->successed());
    const OLSharePtr share = posted.result->result().value<OLAddingShareResultPtr>()->share;
    ASSERT_TRUE(share);
    ASSERT_TRUE(oltest::waitUntil([&] { return !share->objectId().isEmpty(); }, 20000));

    // B comments on it and praises it.
    b.command("feed refresh");
    ASSERT_FALSE(b.waitLine("feed list( \\d+)+\n").empty()) << b.log();
    b.command("comment " + share->objectId().toStdString() + " 真好看，13812345678 是花店电话");
    ASSERT_FALSE(b.waitLine("comment \\S+ 0\n").empty()) << b.log();
    b.command("praise " + a.toStdString() + " " + share->objectId().toStdString());
    ASSERT_TRUE(b.waitOut("praise ok")) << b.log();

    // A fetches the family feed again: the post now holds B's praise and comment.
    Answer refreshed;
    ASSERT_TRUE(m->asyncGetShareListChannelRefresh(20, OLChannelPara::initWithFamily(0), refreshed.callback()));
    ASSERT_TRUE(refreshed.wait());
    ASSERT_TRUE(oltest::waitUntil([&] {
        return share->praise() && !share->praise()->pusherList().isEmpty() && !share->commentList().isEmpty();
    }, 20000));
    OLShareNewUI::clearUIContent(*share);

    // The rows as a feed list draws them at 375.
    OLShareLayoutScope width(nullptr, 375);
    UIWindow window(CGRect(0, 0, 375, 667));
    window.makeKeyAndVisible();
    auto* row = new NewShareCell;
    row->setFrame(CGRectMake(0, 0, 375, OLShareNewUI::rowHeight(*share, false)));
    row->setOwnUserId(a);
    window.addSubview(row);
    row->setShare(share);
    EXPECT_FALSE(row->btnDelete->isHidden()); // A's own post
    EXPECT_EQ(row->viewImageContainer->subviews().size(), 2);
    EXPECT_EQ(row->btnPraise->currentTitle(), " 1");
    EXPECT_EQ(row->btnComment->currentTitle(), QString::number(share->commentCount()));
    EXPECT_EQ(row->viewExtend->frame().height(), 45);
    const NSAttributedString praiseLine = row->lblPraiseList->attributedString();
    ASSERT_FALSE(praiseLine.isEmpty());
    EXPECT_EQ(praiseLine.attributesAtIndex(0).value(NSLinkAttributeName).toString().toStdString(), "1:" + b.userId());
    EXPECT_EQ(drawnHeight(row->lblContent), OLShareNewUI::NewMsgContentHeight(*share) - 15);
    EXPECT_LE(CGRectGetMaxY(row->viewPraiseContainer->frame()), row->frame().height());

    const OLCommentPtr comment = share->commentList().first();
    EXPECT_EQ(comment->userId().toStdString(), b.userId());
    auto* commentRow = new FamilyCommentCell;
    commentRow->setFrame(CGRectMake(0, 0, 375, OLCommentNewUI::NewListCommentContentHeight(*comment)));
    window.addSubview(commentRow);
    commentRow->setComment(comment);
    const NSAttributedString text = commentRow->lblComment->attributedString();
    EXPECT_TRUE(text.string().endsWith(QStringLiteral("真好看，13812345678 是花店电话"))) << text.string().toStdString();
    EXPECT_EQ(text.attributesAtIndex(0).value(NSLinkAttributeName).toString().toStdString(), "1:" + b.userId());
    EXPECT_EQ(drawnHeight(commentRow->lblComment), commentRow->lblComment->frame().height());
}

TEST(FeedRowsE2E, ForwardBoxesOpenTheForwardedShare)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    const OLSharePtr post = postAnonymous(QStringLiteral("孩子挑食怎么办？"));
    ASSERT_TRUE(post);

    UIView::setAnimationsCompleteImmediately(true);
    RecordingDelegate delegate;
    UIWindow window(CGRect(0, 0, 320, 568));
    delegate.setWindow(&window);
    UIApplication::sharedApplication()->setDelegate(&delegate);
    auto* screen = new UIViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    OLShareLayoutScope width(nullptr, 320);
    auto forwardOf = [&](int type, const QString& shareId) {
        auto inner = std::make_shared<OLShare>();
        inner->setShareId(shareId);
        inner->setRole(type == 40 ? 7 : 4);
        inner->setContent(QStringLiteral("被转发的动态"));
        auto s = std::make_shared<OLShare>();
        s->setRole(type == 40 ? 7 : 0);
        s->setType(type);
        s->setContent(QStringLiteral("转给大家看看"));
        s->setForwardShare(inner);
        auto* cell = new ForwardShareCell;
        cell->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*s, false)));
        screen->view()->addSubview(cell);
        cell->setShare(s);
        return cell;
    };

    // An anonymous share fetched and opened.
    ForwardShareCell* found = forwardOf(40, post->shareId());
    uitest::tap(found->viewForwardBackground);
    ASSERT_TRUE(oltest::waitUntil([&] { return delegate.routes.size() >= 3; }, 20000)) << delegate.routes.join(u',').toStdString();
    EXPECT_EQ(delegate.routes, (QStringList{"wait", "done", "share"}));
    ASSERT_TRUE(delegate.opened);
    EXPECT_EQ(delegate.opened->shareId(), post->shareId());
    EXPECT_EQ(delegate.opened->content(), QStringLiteral("孩子挑食怎么办？"));
    delete found;

    // One that is gone alerts.
    delegate.routes.clear();
    ForwardShareCell* gone = forwardOf(40, QStringLiteral("987654321"));
    uitest::tap(gone->viewForwardBackground);
    ASSERT_TRUE(oltest::waitUntil([&] { return delegate.routes.size() >= 3; }, 20000)) << delegate.routes.join(u',').toStdString();
    EXPECT_EQ(delegate.routes, (QStringList{"wait", "done", "alert 此动态可能已经被移除!"}));
    delete gone;

    // A hot-mom entry opens its page, marked as one; a tap beside the box opens nothing.
    delegate.routes.clear();
    ForwardShareCell* hotMom = forwardOf(41, QStringLiteral("555"));
    uitest::tap(hotMom->lblForwardComment);
    EXPECT_TRUE(delegate.routes.isEmpty());
    uitest::tap(hotMom->viewForwardBackground);
    EXPECT_EQ(delegate.routes, QStringList{QStringLiteral("hotmom 20")});
    UIApplication::sharedApplication()->setDelegate(nullptr);
    window.setRootViewController(nullptr);
}

TEST(FeedRowsE2E, AnonymousThreadFloorsAndTheSortSwitch)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    Remote c("c");
    ASSERT_FALSE(c.userId().empty()) << c.log() << l.server.errorLog();
    OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger();

    // A posts with a topic; C answers it (floor 1); A answers floor 1 (floor 2); A fetches the thread.
    const OLSharePtr post = postAnonymous(QStringLiteral("晚上总不肯睡怎么办"));
    ASSERT_TRUE(post);
    c.command("anony comment " + post->objectId().toStdString() + " 睡前讲个故事");
    ASSERT_FALSE(c.waitLine("anony comment \\S+ 1 0\n").empty()) << c.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return !post->commentList().isEmpty(); }, 20000));
    Answer answered;
    ASSERT_TRUE(anony->asyncAddComment(post->objectId(), c.number(), QString(), QString(), 7, QStringLiteral("1"),
                                       QStringLiteral("谢谢，今晚试试"), false, false, answered.callback()));
    ASSERT_TRUE(answered.wait());
    ASSERT_TRUE(answered.result->successed());
    Answer page;
    ASSERT_TRUE(anony->asyncGetCommentRefresh(500, post, page.callback()));
    ASSERT_TRUE(page.wait());
    ASSERT_TRUE(page.result->successed());
    ASSERT_EQ(post->commentList().size(), 2);
    EXPECT_EQ(post->role(), 7);

    OLShareLayoutScope width(nullptr, 320);
    UIView::setAnimationsCompleteImmediately(true);
    UIWindow window(CGRect(0, 0, 320, 568));
    window.makeKeyAndVisible();
    // The post's row: no portrait or name, the anonymous bar.
    auto* row = new NewShareCell;
    row->setFrame(CGRectMake(0, 0, 320, OLShareNewUI::rowHeight(*post, false)));
    row->setOwnUserId(Local::userId());
    window.addSubview(row);
    row->setShare(post);
    EXPECT_EQ(row->imgPortrait->frame(), CGRectZero);
    EXPECT_TRUE(row->lblTime->isHidden());
    EXPECT_TRUE(row->btnPraise->isHidden());
    EXPECT_FALSE(row->btnDelete->isHidden()); // A's own post
    EXPECT_EQ(row->btnComment->currentTitle(), post->commentCount() > 0 ? QString::number(post->commentCount()) : QStringLiteral("评论"));

    // The thread: C on floor 1, the author as "楼主" answering floor 1, each drawn as high as measured.
    QStringList floors, texts;
    for (const OLCommentPtr& comment : post->commentList()) {
        auto* cell = new AnonymCommentCell;
        cell->setFrame(CGRectMake(0, 0, 320, OLCommentNewAnony::NewAnonyContentHeight(*comment)));
        cell->setOwnUserId(Local::userId());
        window.addSubview(cell);
        cell->setComment(comment);
        floors << cell->lblFloor->text();
        texts << cell->lblComment->attributedString().string();
        EXPECT_EQ(drawnHeight(cell->lblComment), cell->lblComment->frame().height() - 6);
    }
    floors.sort();
    EXPECT_EQ(floors, (QStringList{"1F", "楼主"}));
    EXPECT_TRUE(texts.contains(QStringLiteral("回复1F：谢谢，今晚试试"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("睡前讲个故事"))) << texts.join(u'|').toStdString();

    // The order switch flips the post's order, twice back.
    auto* sort = new SortCommentCell;
    sort->setFrame(CGRectMake(0, 400, 320, ShareStyle::kSortRowHeight));
    window.addSubview(sort);
    sort->setShare(post);
    const bool order = post->desc();
    uitest::tap(sort->btnSort);
    EXPECT_NE(post->desc(), order);
    uitest::tap(sort->btnSort);
    EXPECT_EQ(post->desc(), order);
}

namespace {

// The routes the header's taps take, recorded instead of opened.
class BannerRoutes : public OrvaleFaceAppDelegate {
public:
    QStringList routes;
    void showMemberPoints(UIViewController*) override { routes << QStringLiteral("showMemberPoints"); }
    void showDiscover(UIViewController*) override { routes << QStringLiteral("showDiscover"); }
    void startRandomCall() override { routes << QStringLiteral("startRandomCall"); }
    void showWebView(UIViewController*, const QString& url, const QString& title) override { routes << "web " + url + " " + title; }
    void showShareRealtimeComment(UIViewController*, int category) override { routes << QStringLiteral("realtime %1").arg(category); }
};

// What the list holding a header is told.
struct SizeLog : SizeChangedDelegate {
    QList<CGFloat> heights;
    void OnSizeChanged(UIView*, const CGRect& rect) override { heights << rect.height(); }
};

// A header shown in a window of its width, as a list's table header stands.
struct HeaderOnScreen {
    BannerRoutes delegate;
    SizeLog sizes;
    UIWindow window;
    QPointer<HeadADView> header;
    HeaderOnScreen(int role, int width) : window(CGRect(0, 0, width, 568))
    {
        UIView::setAnimationsCompleteImmediately(true);
        delegate.setWindow(&window);
        UIApplication::sharedApplication()->setDelegate(&delegate);
        auto* screen = new UIViewController;
        window.setRootViewController(screen);
        window.makeKeyAndVisible();
        header = HeadADView::createAdView(role, width);
        header->setSizeChangedelegate(&sizes);
        screen->view()->addSubview(header);
    }
    ~HeaderOnScreen()
    {
        delete header; // before the size log it reports to
        UIApplication::sharedApplication()->setDelegate(nullptr);
        window.setRootViewController(nullptr);
    }
    QList<UIImageView*> pictures() const
    {
        QList<UIImageView*> list;
        for (UIView* v : header->scrollView->subviews())
            if (auto* p = qobject_cast<UIImageView*>(v))
                list << p;
        return list;
    }
};

// Sideways swipes of a touch pad over STRIP: PAGES pages forward (to the left), back when negative; each turns one
// page of a paging strip and ends when the strip has come to rest.
void swipeStrip(UIScrollView* strip, int pages)
{
    const QPointF at(strip->frame().width() / 2, strip->frame().height() / 2);
    for (int i = 0; i < std::abs(pages); ++i) {
        const int step = pages > 0 ? -int(strip->frame().width()) : int(strip->frame().width());
        QWheelEvent wheel(at, strip->mapToGlobal(at), QPoint(step, 0), QPoint(step > 0 ? 120 : -120, 0), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip, &wheel);
        ASSERT_TRUE(oltest::waitUntil([&] { return !strip->isDragging() && !strip->isDecelerating(); }, 10000));
    }
}

// The family feed's banners fetched again from the service.
void refetchBanners()
{
    Answer fetched;
    ASSERT_TRUE(OLFactory::GetInstance()->widgetManager()->asyncHeadADList(0, fetched.callback()));
    ASSERT_TRUE(fetched.wait());
    ASSERT_TRUE(fetched.result->successed());
}

// Every new comment of the family feed read (earlier tests' comments leave some unread).
void readAllNewComments()
{
    for (const OLRealTimeCommentPtr& c : Local::shares()->getRealTimeCommentList())
        Local::shares()->setRealTimeCommentRead(c->commentId);
    ASSERT_EQ(Local::shares()->countUnreadRealTimeComment(), 0);
}

nlohmann::json banner(const std::string& picture, const nlohmann::json& command)
{
    return {{"pic", "http://127.0.0.1:" + std::to_string(local().server.httpPort()) + picture}, {"type", 2}, {"pageIOS", command.dump()}};
}

} // namespace

TEST(FeedRowsE2E, BannersRunOnlyTheirListedCommandsAndComeBackAfterTheSwitch)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    l.server.post("/test/banners", {{"headpic",
                                     {banner("/fixtures/banner/2.png", {{"action", "showMemberPoints:"}}),
                                      banner("/fixtures/banner/1.png", {{"version", 2}, {"action", "showMemberPoints:"}}),
                                      banner("/fixtures/banner/3.png", {{"action", "startRandomCall"}})}}});
    refetchBanners();
    readAllNewComments();

    HeaderOnScreen s(0, 320);
    // The row shows once the first picture has loaded: three pages of 320 with their indices as tags.
    ASSERT_TRUE(oltest::waitUntil([&] { return s.header->rowHeight(QStringLiteral("headpic")) == 115; }, 20000));
    EXPECT_EQ(s.header->frame().height(), 115);
    ASSERT_FALSE(s.sizes.heights.isEmpty());
    EXPECT_EQ(s.sizes.heights.last(), 115);
    EXPECT_EQ(s.header->scrollView->contentSize(), CGSize(960, 115));
    const QList<UIImageView*> pictures = s.pictures();
    ASSERT_EQ(pictures.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pictures[i]->frame(), CGRectMake(320 * i, 0, 320, 115)) << i;
        EXPECT_EQ(pictures[i]->tag(), i);
    }
    EXPECT_TRUE(s.header->viewUnRead->isHidden());

    // A later format and a name outside the table do nothing; a listed name runs, after the tap. The taps run
    // in order, so the one route seen is the last tap's. A swipe moves a page or more; the page dots follow.
    auto pageShown = [&] {
        const int page = int(s.header->scrollView->contentOffset().x() / 320);
        EXPECT_EQ(s.header->pageControl->currentPage(), page);
        return page;
    };
    while (pageShown() < 2) {
        swipeStrip(s.header->scrollView, 1);
        uitest::tap(pictures[pageShown()]);
    }
    while (pageShown() > 0)
        swipeStrip(s.header->scrollView, -1);
    EXPECT_TRUE(s.delegate.routes.isEmpty());
    uitest::tap(pictures[0]);
    EXPECT_TRUE(s.delegate.routes.isEmpty()) << "a command runs on the next turn, not within the tap";
    ASSERT_TRUE(oltest::waitUntil([&] { return !s.delegate.routes.isEmpty(); }, 5000));
    EXPECT_EQ(s.delegate.routes, QStringList{QStringLiteral("showMemberPoints")});

    // Switched off for the family feed: the row goes; switched on again, it comes back with the loaded picture.
    const OLServerConfig* session = OLServerConfig::ofSession();
    ASSERT_TRUE(session);
    OLServerConfig switchedOff(session->config());
    QJsonObject config = switchedOff.config();
    config.insert(QStringLiteral("share_headpic_control"), QJsonObject{{"value", R"({"share":0,"global":1})"}});
    switchedOff.setConfig(config);
    OLServerConfig::setSession(&switchedOff);
    refetchBanners();
    // The header hears of the new list after the fetch's answer.
    const bool off = oltest::waitUntil([&] { return s.header->rowHeight(QStringLiteral("headpic")) == 0; }, 5000);
    OLServerConfig::setSession(session);
    ASSERT_TRUE(off) << "the switch keeps the banners";
    EXPECT_EQ(s.header->frame().height(), 0);
    EXPECT_EQ(s.sizes.heights.last(), 0);
    refetchBanners();
    ASSERT_TRUE(oltest::waitUntil([&] { return s.header->rowHeight(QStringLiteral("headpic")) == 115; }, 20000))
        << "banners switched off and on stay away";
    EXPECT_EQ(s.sizes.heights.last(), 115);

    // A web address of another site opens the in-app page (which gives such a page neither token nor bridge); an
    // address that is no http(s) URL opens nothing.
    const std::string foreign = "http://localhost:" + std::to_string(l.server.httpPort()) + "/web/foreign";
    l.server.post("/test/banners", {{"headpic",
                                     {banner("/fixtures/banner/2.png", {{"action", "httpx://127.0.0.1/x"}}),
                                      banner("/fixtures/banner/1.png", {{"action", foreign}, {"title", "活动"}})}}});
    refetchBanners();
    s.delegate.routes.clear();
    ASSERT_TRUE(oltest::waitUntil([&] { return s.pictures().size() == 2; }, 5000)) << "the strip rebuilt with the new banners";
    const QList<UIImageView*> web = s.pictures();
    ASSERT_TRUE(oltest::waitUntil([&] { return s.header->rowHeight(QStringLiteral("headpic")) == 115; }, 20000));
    EXPECT_EQ(pageShown(), 0);
    uitest::tap(web[0]);
    swipeStrip(s.header->scrollView, 1);
    uitest::tap(web[1]);
    ASSERT_TRUE(oltest::waitUntil([&] { return !s.delegate.routes.isEmpty(); }, 5000));
    EXPECT_EQ(s.delegate.routes, QStringList{QString::fromStdString("web " + foreign + " 活动")});
    l.server.post("/test/banners", nlohmann::json::object()); // the fixtures again
}

// A finger that goes down on a banner and comes up away from it runs no banner's command, whether its moves
// reached the banner or the strip took them; a finger that only touches a banner runs it.
TEST(FeedRowsE2E, ADragOverTheBannerIsNoTap)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    l.server.post("/test/banners", {{"headpic",
                                     {banner("/fixtures/banner/2.png", {{"action", "showMemberPoints:"}}),
                                      banner("/fixtures/banner/3.png", {{"action", "showDiscover:"}})}}});
    refetchBanners();
    readAllNewComments();

    HeaderOnScreen s(0, 320);
    ASSERT_TRUE(oltest::waitUntil([&] { return s.header->rowHeight(QStringLiteral("headpic")) == 115; }, 20000));
    const QList<UIImageView*> pictures = s.pictures();
    ASSERT_EQ(pictures.size(), 2);
    UIScrollView* strip = s.header->scrollView;
    const struct {
        const char* finger;
        int moves; // moves of 25 points to the left on the way, then lifted where it is
        QPoint lift;
    } drags[] = {
        {"dragged towards the second banner", 8, {}},
        {"lifted beyond the drag threshold with no move seen", 0, QPoint(120, 57)},
    };
    for (const auto& d : drags) {
        strip->setContentOffset(CGPointZero);
        uitest::Touch finger(pictures[0], QPoint(240, 57));
        for (int step = 1; step <= d.moves; ++step)
            finger.moveTo(QPoint(240 - step * 25, 57));
        if (d.moves == 0)
            finger.liftAt(d.lift);
        finger.lift();
        ASSERT_TRUE(oltest::waitUntil([&] { return !strip->isDragging() && !strip->isDecelerating(); }, 10000));
        // A command runs on the turn after its tap: none comes.
        EXPECT_FALSE(oltest::waitUntil([&] { return !s.delegate.routes.isEmpty(); }, 500))
            << d.finger << " ran " << s.delegate.routes.join(QStringLiteral(", ")).toStdString();
        s.delegate.routes.clear();
    }

    // The strip back at the first banner; a touch without a move runs its command.
    strip->setContentOffset(CGPointZero);
    uitest::tap(pictures[0]);
    ASSERT_TRUE(oltest::waitUntil([&] { return !s.delegate.routes.isEmpty(); }, 5000));
    EXPECT_EQ(s.delegate.routes, QStringList{QStringLiteral("showMemberPoints")});
    l.server.post("/test/banners", nlohmann::json::object()); // the fixtures again
}

TEST(FeedRowsE2E, UnreadBarCountsARelativesNewCommentAndOpensTheList)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    Remote d("d");
    ASSERT_FALSE(d.userId().empty()) << d.log() << l.server.errorLog();
    const QString a = Local::userId();
    const nlohmann::json linked = l.server.post("/test/relatives/link", {{"a", a.toStdString()}, {"b", d.userId()}});
    ASSERT_TRUE(linked.is_object() && linked.value("result", -1) == 0) << linked.dump();
    refetchBanners();
    readAllNewComments();

    HeaderOnScreen s(0, 320);
    ASSERT_TRUE(oltest::waitUntil([&] { return s.header->rowHeight(QStringLiteral("headpic")) == 115; }, 20000));
    EXPECT_TRUE(s.header->viewUnRead->isHidden());

    // D comments on A's post: A's feed has one unread new comment.
    OLShareManager* m = Local::shares();
    const int before = 0;
    Answer posted;
    ASSERT_TRUE(m->asyncAddShareText(QStringLiteral("周末去爬山"), false, posted.callback()));
    ASSERT_TRUE(posted.wait());
    ASSERT_TRUE(posted.result->successed());
    const QVariant v = posted.result->result();
    const OLSharePtr share = v.metaType() == QMetaType::fromType<OLAddingShareResultPtr>() ? v.value<OLAddingShareResultPtr>()->share
                                                                                          : v.value<OLSharePtr>();
    ASSERT_TRUE(share);
    ASSERT_TRUE(oltest::waitUntil([&] { return !share->objectId().isEmpty(); }, 20000));
    d.command("feed refresh");
    ASSERT_FALSE(d.waitLine("feed list( \\d+)+\n").empty()) << d.log();
    d.command("comment " + share->objectId().toStdString() + " 带上我");
    ASSERT_FALSE(d.waitLine("comment \\S+ 0\n").empty()) << d.log();
    ASSERT_TRUE(oltest::waitUntil([&] { return m->countUnreadRealTimeComment() == before + 1; }, 20000));
    const int unread = before + 1;

    ASSERT_TRUE(oltest::waitUntil([&] { return !s.header->viewUnRead->isHidden(); }, 5000));
    EXPECT_EQ(s.header->lbNum->text(), QStringLiteral("%1条新消息").arg(unread));
    EXPECT_EQ(s.header->viewUnRead->frame(), CGRectMake(0, 115, 320, 48));
    EXPECT_EQ(s.header->frame().height(), 115 + 48);
    EXPECT_EQ(s.sizes.heights.last(), 115 + 48);
    uitest::tap(s.header->btnUnRead);
    EXPECT_EQ(s.delegate.routes, QStringList{QStringLiteral("realtime 0")});

    // Read, the bar goes and takes its 48 points with it.
    for (const OLRealTimeCommentPtr& c : m->getRealTimeCommentList())
        m->setRealTimeCommentRead(c->commentId);
    ASSERT_TRUE(oltest::waitUntil([&] { return s.header->viewUnRead->isHidden(); }, 5000));
    EXPECT_EQ(s.header->frame().height(), 115);
    EXPECT_EQ(s.sizes.heights.last(), 115);
}

namespace {

// The explorer's road: a feed screen in a navigation controller, the application's navigation interface with the
// alerts it shows recorded.
class ExplorerRoutes : public OrvaleFaceAppDelegate {
public:
    QStringList alerts;
    void showAlert(UIViewController*, const QString& message) override { alerts << message; }
};

// A's anonymous picture share of PICTURES copies of the fixture picture (once the service gave it its ids).
OLSharePtr postAnonymousPictures(const QString& text, int pictures)
{
    const QString path = QString::fromStdString(local().root.path()) + QStringLiteral("/explorer.png");
    if (!QFile::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return nullptr;
        f.write(QByteArray::fromStdString(oltest::tinyPng()));
    }
    Answer posted;
    OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger();
    if (!anony->asyncAddSharePictures(text, QStringLiteral("育儿"), QStringList(pictures, path), 720, 1280, false, false, posted.callback()) ||
        !posted.wait() || !posted.result->successed())
        return nullptr;
    const OLSharePtr post = posted.result->result().value<OLAddingShareResultPtr>()->share;
    if (!post || !oltest::waitUntil([&] { return !post->objectId().isEmpty(); }, 20000))
        return nullptr;
    return post;
}

} // namespace

TEST(FeedRowsE2E, PictureExplorerPagesThroughTheChannelAndLoadsOlderShares)
{
    Local& l = local();
    ASSERT_TRUE(l.ready) << l.server.errorLog();
    OLAnonyShareManger* anony = OLFactory::GetInstance()->anonyShareManger();
    // Oldest first: a text share and three picture shares (the older page), then ten picture shares of one, two
    // and three pictures (the page the feed shows).
    ASSERT_TRUE(postAnonymous(QStringLiteral("只有文字的一条")));
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(postAnonymousPictures(QStringLiteral("第%1组照片").arg(i + 1), 1 + i % 3)) << i;
    const OLChannelPara channel = OLChannelPara::initWithAnony(0, -1);
    Answer refreshed;
    ASSERT_TRUE(anony->asyncGetShareListChannelRefresh(10, channel, refreshed.callback()));
    ASSERT_TRUE(refreshed.wait());
    ASSERT_TRUE(refreshed.result->successed());
    const QList<OLSharePtr> shown = anony->getShareListChannel(channel);
    ASSERT_EQ(shown.size(), 10);

    // Opened from the anonymous list without a channel: the pictures of the anonymous feed's channel 0.
    UIView::setAnimationsCompleteImmediately(true);
    const QString album = QString::fromStdString(l.root.path()) + QStringLiteral("/album");
    UIPhotoAlbumSetFolderForTesting(album);
    OLRegisterStoryboards();
    ExplorerRoutes delegate;
    UIWindow window(CGRect(0, 0, 320, 568));
    delegate.setWindow(&window);
    UIApplication::sharedApplication()->setDelegate(&delegate);
    auto* feed = new UIViewController;
    auto* nav = new UINavigationController(feed);
    window.setRootViewController(nav);
    window.makeKeyAndVisible();
    bool back = false;
    delegate.showPictureExplorer(feed, shown.first(), 0, [&back] { back = true; });
    auto* explorer = qobject_cast<PictureExplorerVC*>(nav->topViewController());
    ASSERT_TRUE(explorer);
    PictureExplorerBaseVC* pager = explorer->baseVC;
    ASSERT_TRUE(pager);
    ASSERT_EQ(explorer->shareList().size(), 10);
    EXPECT_EQ(explorer->lblDesc->text(), shown.first()->content());
    EXPECT_EQ(pager->sharesWithPages(), (QList<unsigned>{0, 1}));
    ASSERT_TRUE(oltest::waitUntil([&] { return !pager->getCurrentImage().isNull(); }, 20000)) << "the picture loads";

    // Page by page: pages exist for the share shown and its neighbours only; at share 6 (three beyond) nothing is
    // asked, at share 7 (two beyond) the older page is.
    unsigned last = 0;
    while (pager->currentPageIndex() < 7) {
        swipeStrip(pager->scrollView, 1);
        ASSERT_NE(pager->currentPageIndex() * 100 + pager->currentPicIndex(), last) << "the drag moved nothing";
        last = pager->currentPageIndex() * 100 + pager->currentPicIndex();
        const unsigned at = pager->currentPageIndex();
        QList<unsigned> around;
        for (unsigned i = at == 0 ? 0 : at - 1; i <= at + 1; ++i)
            around << i;
        EXPECT_EQ(pager->sharesWithPages(), around) << at;
        EXPECT_EQ(explorer->share(), explorer->shareList().at(int(at)));
        if (at < 7) {
            EXPECT_FALSE(explorer->isGettingMoreShares()) << at;
        }
    }
    EXPECT_TRUE(explorer->isGettingMoreShares());
    ASSERT_TRUE(oltest::waitUntil([&] { return !explorer->isGettingMoreShares(); }, 20000));
    ASSERT_EQ(explorer->shareList().size(), 13) << "the older picture shares, the text share left out";

    // A long press saves the picture shown to the album.
    UIImageView* picture = pager->pageView(pager->currentPageIndex(), pager->currentPicIndex())->imgView;
    ASSERT_TRUE(oltest::waitUntil([&] { return !picture->image().isNull(); }, 20000));
    {
        uitest::Touch hold(picture);
        ASSERT_TRUE(oltest::waitUntil([&] { return !UIActionSheet::visibleSheets().isEmpty(); }, 5000));
    }
    uitest::tapSheetButton(UIActionSheet::visibleSheets().first(), QStringLiteral("保存到手机"));
    EXPECT_EQ(QDir(album).entryList(QDir::Files).size(), 1);
    QStringList toasts;
    for (UIToastView* t : UIToastView::toastsIn(&window))
        toasts << t->text();
    EXPECT_EQ(toasts, QStringList{QStringLiteral("已保存到相册")});

    // To the last picture, then past it while the service refuses: the mask shows, and goes with the refusal.
    while (pager->currentPageIndex() + 1 < explorer->shareList().size() ||
           pager->currentPicIndex() + 1 < unsigned(explorer->shareList().last()->pictures().size()))
        swipeStrip(pager->scrollView, 1);
    l.server.post("/test/feed/refuse", {{"endpoint", "global_list"}, {"code", "ERROR_00099"}});
    swipeStrip(pager->scrollView, 1);
    EXPECT_FALSE(explorer->viewLoadingMask->isHidden()) << "past the end the mask shows";
    EXPECT_TRUE(explorer->isGettingMoreShares());
    ASSERT_TRUE(oltest::waitUntil([&] { return !delegate.alerts.isEmpty(); }, 20000));
    EXPECT_TRUE(explorer->viewLoadingMask->isHidden());
    EXPECT_FALSE(explorer->isGettingMoreShares());

    // The feed's list address gone from the configuration: the manager refuses at once, and the mask goes with
    // the refusal.
    OLConfigManager* config = OLFactory::GetInstance()->configManager();
    const std::string listAddress = config->serverConfig().getValue(QStringLiteral("global_list")).toString().toStdString();
    ASSERT_FALSE(listAddress.empty());
    auto setListAddress = [&](const std::string& value) {
        l.server.post("/test/config", {{"key", "global_list"}, {"value", value}});
        Answer fetched;
        ASSERT_TRUE(config->asyncGetServerConfig(fetched.callback()));
        ASSERT_TRUE(fetched.wait());
        ASSERT_TRUE(fetched.result->successed());
        ASSERT_EQ(config->serverConfig().getValue(QStringLiteral("global_list")).toString().toStdString(), value);
    };
    setListAddress("");
    swipeStrip(pager->scrollView, 1);
    EXPECT_TRUE(explorer->viewLoadingMask->isHidden()) << "a request refused at once keeps the mask";
    EXPECT_FALSE(explorer->isGettingMoreShares()) << "a request refused at once blocks every later one";
    setListAddress(listAddress);

    // Once the address is back a later swipe past the end asks again; nothing older comes, the mask goes.
    swipeStrip(pager->scrollView, 1);
    EXPECT_TRUE(explorer->isGettingMoreShares());
    ASSERT_TRUE(oltest::waitUntil([&] { return !explorer->isGettingMoreShares(); }, 20000));
    EXPECT_TRUE(explorer->viewLoadingMask->isHidden());
    EXPECT_EQ(explorer->shareList().size(), 13) << "nothing older";

    // Praise while logged out asks for a login first.
    OrvaleFaceAppDelegate::setLoginStatusSource([] { return OLLoginStatus::LoggedOut; });
    uitest::tap(explorer->btnPraise);
    OrvaleFaceAppDelegate::setLoginStatusSource(nullptr);
    ASSERT_TRUE(delegate.logVC());
    EXPECT_EQ(delegate.logVC()->property("loginIcon").toString(), "login_icon_share_anoynm");
    delegate.logVC()->view()->removeFromSuperview();

    // Back: the block runs after the pop.
    uitest::tap(explorer->btnBack);
    EXPECT_TRUE(back);
    EXPECT_EQ(nav->topViewController(), feed);
    UIPhotoAlbumSetFolderForTesting(QString());
    UIApplication::sharedApplication()->setDelegate(nullptr);
    window.setRootViewController(nullptr);
}
