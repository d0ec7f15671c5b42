// The feed rows over records fetched from devserver: this test process (A) runs the registry, an olcore child (B)
// a relative's core. A posts pictures, B comments and praises them, A fetches its family feed again, and the
// cells, drawn offscreen, show B in the praise line (a link to B's id) and B's comment under the share, each as
// high as its row was measured.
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
#include "Share/ShareStyle.h"
#include "Share/SortCommentCell.h"
#include "ui_driving.h"
#include "Manager/OLShareManager.h"
#include "Share/FamilyCommentCell.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareCell.h"
#include "Share/OLComment+UI.h"
#include "Share/OLShare+NewUI.h"

#include <QAbstractTextDocumentLayout>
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
