// Scrolling the older timeline side by side with the feed container's share list table over the same shares in the
// same run (the anchor):
//   BM_TimelineScroll        the timeline (DynamicViewController) in a 375x667 window over 1,000 family shares with
//                            4 comments each (one post cell a share), scrolled from the top in steps of half a screen
//                            and drawn after each step;
//   BM_TimelineScrollAnchor  (anchor) the share list table (NewShareListViewController) over the same 1,000 shares in
//                            a window of the same size, scrolled by the same steps and drawn the same way.
// After the run: "ratio timeline" (ms per frame of the timeline / ms per frame of the share list table).
#include "Dynamic/DynamicViewController.h"
#include "Dynamic/ui/WeiboContentView.h"
#include "Main/OLStoryboards.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareListViewController.h"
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

// Scrolls TABLE of WINDOW by half screens from the top, drawing each frame; seconds per frame.
double scroll(UIWindow& window, UITableView* table)
{
    QImage frame(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    table->setContentOffset(CGPoint(0, 0));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kFrames; ++i) {
        table->setContentOffset(CGPoint(0, i * kHeight / 2));
        window.layoutTreeIfNeeded();
        QPainter p(&frame);
        window.render(&p);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

void BM_TimelineScroll(benchmark::State& state)
{
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    auto* page = new DynamicViewController;
    window.setRootViewController(new UINavigationController(page));
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    page->loadCommonShareDataFrom(olbench::familyFeed(kShares, kComments));
    page->weiboView->LoadData();
    window.layoutTreeIfNeeded();
    for (auto _ : state)
        record("timeline", scroll(window, page->weiboView));
    window.setRootViewController(nullptr);
}

void BM_TimelineScrollAnchor(benchmark::State& state)
{
    OLShareLayoutScope scope(nullptr, kWidth);
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    auto* table = new NewShareListViewController;
    table->setOwnUserId(QStringLiteral("1"));
    window.setRootViewController(table);
    window.makeKeyAndVisible();
    table->setShareList(olbench::familyFeed(kShares, kComments));
    window.layoutTreeIfNeeded();
    for (auto _ : state)
        record("timeline anchor", scroll(window, table->tablView));
    window.setRootViewController(nullptr);
}

BENCHMARK(BM_TimelineScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_TimelineScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards(); // the timeline's input bar, the share list's comment bar
    });
    std::printf("ratio timeline = %.3f (timeline %.3f ms per frame, share list table %.3f ms per frame)\n",
                perRun("timeline") / perRun("timeline anchor"), perRun("timeline") * 1000, perRun("timeline anchor") * 1000);
}
