// Web pictures with an indicator, against a loopback picture server: the spinner while loading, memory and disk
// cache hits, the failed tile and the retry on the next load, and views that go away before their answer.
#include "Common/UIImageView+Indicator.h"
#include "Helper/OLPersistentHelper.h"
#include "ol_test_wait.h"
#include "picture_server.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Keeps what a completion delivered and how often it ran, so a test can tell no answer from a
// single one or a repeat. The block captures this object by address: an Answer must stay in place
// and outlive any load that can still call it.
struct Answer {
    int calls = 0;
    UIImage image;
    QString error;
    UIImageCacheType type = UIImageCacheTypeNone;
    UIWebImageCompleted block()
    {
        return [this](const UIImage& i, const QString& e, UIImageCacheType t) {
            ++calls;
            image = i;
            error = e;
            type = t;
        };
    }
};

class WebImageTest : public ::testing::Test {
protected:
    // The picture server and the temporary folder must be usable before a view exists. The data
    // root and the user id together decide where pictures are stored, as the path check in the
    // first test shows. The shared manager outlives each test, so its memory is cleared to keep
    // one test's pictures from answering the next.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(server.isReady());
        OLPersistentHelper::setDataRoot(root.path());
        OLPersistentHelper::setCurrentUserId("1001");
        OLInstallWebImageCache();
        UIWebImageManager::sharedManager()->clearMemory();
        view = std::make_unique<UIImageView>(CGRect(0, 0, 100, 60));
    }
    // The view goes first, while the server and folder members still exist. Objects released with
    // deleteLater would otherwise wait for an event loop that may not run again, so their deferred
    // deletes are delivered by hand.
    void TearDown() override
    {
        view.reset();
        OLPersistentHelper::setCurrentUserId(QString());
        OLPersistentHelper::setDataRoot(QString());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // True only if the indicator exists, is really among the view's subviews and is animating. An
    // indicator can exist before it is added, because adding it is a queued step. The const_cast
    // is there only to match the pointer type of the list; nothing is changed through it.
    bool indicatorShown(const UIImageView* v) const
    {
        const UIActivityIndicatorView* ind = activityIndicator(v);
        return ind && v->subviews().contains(const_cast<UIActivityIndicatorView*>(ind)) && ind->isAnimating();
    }
    QTemporaryDir root;
    oltest::PictureServer server;
    std::unique_ptr<UIImageView> view;
};

TEST_F(WebImageTest, DownloadShowsTheSpinnerThenThePictureAndFillsBothCaches)
{
    server.serve("/a.png", 200, oltest::PictureServer::png(8, 6));
    // Holding the answer freezes the load halfway. Without it the picture could arrive before the
    // spinner is looked at.
    server.hold("/a.png");
    Answer a;
    setImageWithURL(view.get(), QUrl(server.url("/a.png")), a.block(), UIActivityIndicatorViewStyleGray);
    ASSERT_TRUE(oltest::waitUntil([&] { return server.heldCount("/a.png") == 1; }));
    EXPECT_TRUE(indicatorShown(view.get())) << "spinning while the picture loads";
    // Half of the 100 by 60 view from SetUp: 100 / 2 = 50 and 60 / 2 = 30.
    EXPECT_EQ(activityIndicator(view.get())->center(), CGPoint(50, 30));
    server.release("/a.png");
    ASSERT_TRUE(oltest::waitUntil([&] { return a.calls == 1; }));
    EXPECT_TRUE(a.error.isEmpty());
    EXPECT_EQ(a.type, UIImageCacheTypeNone) << "from the network";
    EXPECT_EQ(view->image().size(), CGSize(8, 6));
    EXPECT_EQ(activityIndicator(view.get()), nullptr);
    EXPECT_TRUE(view->subviews().isEmpty());
    // The path holds the user id set in SetUp, so the stored picture belongs to user 1001's folder
    // under this test's own root.
    const QString stored = UIWebImageManager::sharedManager()->diskCachePathForKey(server.url("/a.png"));
    EXPECT_TRUE(stored.startsWith(root.path() + "/Caches/1001/WebImages/")) << stored.toStdString();
    EXPECT_TRUE(QFileInfo(stored).isFile());

    // A memory hit answers inside the call: the indicator goes before its queued steps show it.
    UIImageView second(CGRect(0, 0, 40, 40));
    Answer b;
    setImageWithURL(&second, QUrl(server.url("/a.png")), b.block(), UIActivityIndicatorViewStyleGray);
    // No waiting here on purpose: the count is already 1 when the call returns, which is what sets
    // a memory hit apart from the disk and network answers.
    EXPECT_EQ(b.calls, 1);
    EXPECT_EQ(b.type, UIImageCacheTypeMemory);
    EXPECT_EQ(activityIndicator(&second), nullptr);
    // The queued steps must have had their turn first, or an empty subview list would prove
    // nothing.
    oltest::drainEvents();
    EXPECT_TRUE(second.subviews().isEmpty()) << "the queued add found no indicator";

    // With the memory cleared the disk answers, without a request.
    UIWebImageManager::sharedManager()->clearMemory();
    UIImageView third(CGRect(0, 0, 40, 40));
    Answer c;
    setImageWithURL(&third, QUrl(server.url("/a.png")), c.block(), UIActivityIndicatorViewStyleGray);
    ASSERT_TRUE(oltest::waitUntil([&] { return c.calls == 1; }));
    EXPECT_EQ(c.type, UIImageCacheTypeDisk);
    EXPECT_EQ(third.image().size(), CGSize(8, 6));
    // Three loads of one address made a single request: the first went to the server, the second
    // was met from memory and the third from disk.
    EXPECT_EQ(server.requests("/a.png"), 1);
}

TEST_F(WebImageTest, FailureShowsTheGrayTileAndTheNextLoadAsksAgain)
{
    // The 4 by 4 size differs from both the 100 by 60 tile and the 10 by 10 picture served later,
    // so the size checks below can tell which of them is on show.
    const UIImage placeholder(QPixmap(4, 4));
    Answer a;
    // Nothing is served at this path yet, so this load has to fail. The request it makes is the
    // first of the two counted at the end.
    setImageWithURL(view.get(), QUrl(server.url("/late.png")), placeholder, a.block(), UIActivityIndicatorViewStyleGray);
    EXPECT_EQ(view->image(), placeholder) << "the placeholder shows while loading";
    ASSERT_TRUE(oltest::waitUntil([&] { return a.calls == 1; }));
    EXPECT_TRUE(a.image.isNull());
    EXPECT_FALSE(a.error.isEmpty()) << "the error reaches the caller";
    EXPECT_EQ(view->image().size(), CGSize(100, 60)) << "the tile covers the view";
    EXPECT_EQ(view->image().pixmap().toImage().pixelColor(0, 0), QColor(UIColor::lightGrayColor()));
    EXPECT_EQ(activityIndicator(view.get()), nullptr);

    // Without the retry flag an address that failed is not asked again.
    Answer b;
    // The completion still runs, but from the remembered failure: the request count stays at 1.
    setImageWithURL(view.get(), QUrl(server.url("/late.png")), placeholder, UIWebImageOptionsNone, b.block(),
                    UIActivityIndicatorViewStyleGray);
    ASSERT_TRUE(oltest::waitUntil([&] { return b.calls == 1; }));
    EXPECT_EQ(server.requests("/late.png"), 1);

    // The forms without options retry: the picture is there now.
    server.serve("/late.png", 200, oltest::PictureServer::png(10, 10));
    Answer c;
    setImageWithURL(view.get(), QUrl(server.url("/late.png")), c.block(), UIActivityIndicatorViewStyleGray);
    ASSERT_TRUE(oltest::waitUntil([&] { return c.calls == 1; }));
    EXPECT_TRUE(c.error.isEmpty());
    EXPECT_EQ(view->image().size(), CGSize(10, 10));
    // One request came from the first load, none from the load without the retry flag and one from
    // this retry.
    EXPECT_EQ(server.requests("/late.png"), 2);
}

TEST_F(WebImageTest, BadAnswersEndWithAnErrorAndShowFormLeavesNoTile)
{
    server.serve("/text.png", 200, "not a picture");
    // The escape ends before the P, which is no hex digit, so the body begins with the byte 0x89
    // followed by the letters PNG. The size argument works out at 64 * 1024 * 1024 = 67,108,864.
    server.serve("/huge.png", 200, "\x89PNG", 64LL * 1024 * 1024);
    const struct {
        const char* name;
        const char* path;
    } cases[] = {{"undecodable data", "/text.png"}, {"a picture past the size limit", "/huge.png"}, {"not a web address", ""}};
    // View and Answer are made anew for each case, so a picture, error or indicator left by one
    // cannot satisfy the checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UIImageView v(CGRect(0, 0, 50, 50));
        Answer a;
        // An empty path picks the local file address; other paths are resolved against the test
        // server.
        const QUrl url = *c.path ? QUrl(server.url(c.path)) : QUrl("file:///etc/hostname");
        setImageForShowWithURL(&v, url, a.block(), UIActivityIndicatorViewStyleWhite);
        ASSERT_TRUE(oltest::waitUntil([&] { return a.calls == 1; }));
        EXPECT_FALSE(a.error.isEmpty());
        EXPECT_TRUE(v.image().isNull()) << "the show form has no failed tile";
        EXPECT_EQ(activityIndicator(&v), nullptr);
    }
}

TEST_F(WebImageTest, AViewThatWentAwayIsNeverTouchedAndANewerLoadReplacesTheOlder)
{
    server.serve("/slow.png", 200, oltest::PictureServer::png(5, 5));
    server.hold("/slow.png");
    Answer gone;
    // The request must have reached the server before the view is destroyed, so that the answer
    // really comes back to a view that is gone. The recorder lives on the test's stack and does
    // not depend on the view.
    setImageWithURL(view.get(), QUrl(server.url("/slow.png")), gone.block(), UIActivityIndicatorViewStyleGray);
    ASSERT_TRUE(oltest::waitUntil([&] { return server.heldCount("/slow.png") == 1; }));
    view.reset();
    server.release("/slow.png");
    ASSERT_TRUE(oltest::waitUntil([&] { return gone.calls == 1; })) << "only the caller's completion runs";
    // The picture is still decoded and handed over, although no view is left to show it.
    EXPECT_EQ(gone.image.pixmap().size(), QSize(5, 5));

    // Two loads in a row on one view: one indicator, and only the newer load answers.
    UIWebImageManager::sharedManager()->clearMemory();
    server.serve("/b.png", 200, oltest::PictureServer::png(7, 7));
    server.hold("/b.png");
    UIImageView v(CGRect(0, 0, 60, 100));
    Answer older, newer;
    setImageWithURL(&v, QUrl(server.url("/b.png")), older.block(), UIActivityIndicatorViewStyleGray);
    // Same view and same address while the first load is still open. The newer completion takes
    // over from the older one, and the request count at the end shows that the picture was asked
    // for once.
    setImageWithURL(&v, QUrl(server.url("/b.png")), newer.block(), UIActivityIndicatorViewStyleGray);
    ASSERT_TRUE(oltest::waitUntil([&] { return server.heldCount("/b.png") == 1; }));
    EXPECT_EQ(v.subviews().size(), 1);
    // A new size re-centres the indicator at the next layout.
    v.setFrame(CGRect(0, 0, 200, 80));
    v.layoutIfNeeded();
    EXPECT_EQ(activityIndicator(&v)->center(), CGPoint(100, 40));
    server.release("/b.png");
    ASSERT_TRUE(oltest::waitUntil([&] { return newer.calls == 1; }));
    // Gives a late completion of the older load its chance to arrive before the count is expected
    // to be 0.
    oltest::drainEvents();
    EXPECT_EQ(older.calls, 0);
    EXPECT_EQ(server.requests("/b.png"), 1);
}

} // namespace
