// Scrolling the older lists side by side with the share list table of the feed container (the anchor), over the
// same shares in the same run:
//   BM_OlderListsAnchor     (anchor) the share list table (NewShareListViewController) in a 375x667 window over
//                           1,000 family shares with 4 comments each, scrolled from the top in steps of half a
//                           screen and drawn after each step;
//   BM_OlderShareListScroll the older share list (ShareListViewController, one ShareListCell a share with its
//                           comments inside) over the same shares, scrolled and drawn the same way;
//   BM_TimelineScroll       the timeline (DynamicViewController, one post cell a share) in its navigation controller
//                           over the same shares, scrolled and drawn the same way.
// Each list gets its own copy of the shares, so neither finds the other's measures; row heights are measured
// before the frames. After the run: "ratio older list" and "ratio timeline" (ms per frame of each / ms per frame of
// the anchor).
// Another older list is added as one more BENCHMARK over scrollFrames and one more ratio line.
#include "Dynamic/DynamicViewController.h"
#include "Dynamic/ui/WeiboContentView.h"
#include "Main/OLStoryboards.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareListViewController.h"
#include "Share/ShareListViewController.h"
#include "feed_fixture.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using olbench::perRun;
using olbench::record;

constexpr int kShares = 1000;
constexpr int kComments = 4;
constexpr int kFrames = 120;
constexpr CGFloat kWidth = 375, kHeight = 667;

// Scrolls TABLE of the screen on WINDOW kFrames steps of half a screen from the top, drawing each, and records the
// seconds per frame under NAME; the whole content is laid out once first.
void scrollFrames(benchmark::State& state, UIWindow& window, UITableView* table, const char* name)
{
    window.layoutTreeIfNeeded();
    table->setContentOffset(CGPoint(0, table->contentSize().height()));
    window.layoutTreeIfNeeded();
    QImage frame(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        table->setContentOffset(CGPoint(0, 0));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kFrames; ++i) {
            table->setContentOffset(CGPoint(0, i * kHeight / 2));
            window.layoutTreeIfNeeded();
            QPainter p(&frame);
            window.render(&p);
        }
        record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames);
    }
    window.setRootViewController(nullptr);
}

void BM_OlderListsAnchor(benchmark::State& state)
{
    OLShareLayoutScope scope(nullptr, kWidth);
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    auto* table = new NewShareListViewController;
    table->setOwnUserId(QStringLiteral("1"));
    window.setRootViewController(table);
    window.makeKeyAndVisible();
    table->setShareList(olbench::familyFeed(kShares, kComments));
    scrollFrames(state, window, table->tablView, "anchor");
}

void BM_OlderShareListScroll(benchmark::State& state)
{
    OLShareLayoutScope scope(nullptr, kWidth);
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    auto* list = new ShareListViewController;
    window.setRootViewController(list);
    window.makeKeyAndVisible();
    list->setShareList(olbench::familyFeed(kShares, kComments));
    scrollFrames(state, window, list->tablView, "older list");
}

void BM_TimelineScroll(benchmark::State& state)
{
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    auto* page = new DynamicViewController;
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded(); // on screen first: coming on screen shows the (empty) channel cache
    page->loadCommonShareDataFrom(olbench::familyFeed(kShares, kComments));
    page->weiboView->LoadData();
    scrollFrames(state, window, page->weiboView, "timeline");
}

BENCHMARK(BM_OlderListsAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_OlderShareListScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_TimelineScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards(); // the comment bar's scene
    });
    std::printf("ratio older list = %.3f (older list %.3f ms per frame, share list table %.3f ms per frame)\n",
                perRun("older list") / perRun("anchor"), perRun("older list") * 1000, perRun("anchor") * 1000);
    std::printf("ratio timeline = %.3f (timeline %.3f ms per frame, share list table %.3f ms per frame)\n",
                perRun("timeline") / perRun("anchor"), perRun("timeline") * 1000, perRun("anchor") * 1000);
}
