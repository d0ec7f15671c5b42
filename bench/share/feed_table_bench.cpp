// Scrolling the family feed's table side by side with a plain Qt list of the same texts in the same run (the anchor):
//   BM_FeedTableScroll       the share list table (NewShareListViewController) in a 375x667 window over 2,000
//                            family shares with 4 comments each (10,000 rows), scrolled from the top in steps of
//                            half a screen and drawn after each step;
//   BM_FeedTableScrollAnchor (anchor) a QListView of the same 10,000 texts in a widget of the same size, scrolled by
//                            the same steps and drawn the same way.
// The row heights are measured before the frames (the table measures each record once). After the run:
// "ratio feed table" (ms per frame of the table / ms per frame of the list).
#include "Main/OLStoryboards.h"
#include "Share/NSString+OLShare.h"
#include "Share/NewShareListViewController.h"
#include "feed_fixture.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using olbench::perRun;
using olbench::record;

constexpr int kShares = 2000;
constexpr int kComments = 4;
constexpr int kFrames = 120;
constexpr CGFloat kWidth = 375, kHeight = 667;

QList<OLSharePtr> fixtureShares() { return olbench::familyFeed(kShares, kComments); }

QStringList sameTexts(const QList<OLSharePtr>& shares)
{
    QStringList out;
    for (const OLSharePtr& s : shares) {
        out << s->name() + QStringLiteral("\n") + s->content();
        for (const OLCommentPtr& c : s->commentList())
            out << c->name() + QStringLiteral(": ") + c->content();
    }
    return out;
}

void draw(QWidget* w, QImage& frame)
{
    QPainter p(&frame);
    w->render(&p);
}

void BM_FeedTableScroll(benchmark::State& state)
{
    OLShareLayoutScope scope(nullptr, kWidth);
    UIWindow window(CGRect(0, 0, kWidth, kHeight));
    auto* table = new NewShareListViewController;
    table->setOwnUserId(QStringLiteral("1"));
    window.setRootViewController(table);
    window.makeKeyAndVisible();
    table->setShareList(fixtureShares());
    window.layoutTreeIfNeeded();
    UITableView* t = table->tablView;
    QImage frame(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        t->setContentOffset(CGPoint(0, 0));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kFrames; ++i) {
            t->setContentOffset(CGPoint(0, i * kHeight / 2));
            window.layoutTreeIfNeeded();
            draw(&window, frame);
        }
        record("table", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames);
    }
    window.setRootViewController(nullptr);
}

void BM_FeedTableScrollAnchor(benchmark::State& state)
{
    QStringListModel model(sameTexts(fixtureShares()));
    QListView list;
    list.setModel(&model);
    list.setWordWrap(true);
    list.setUniformItemSizes(false);
    list.resize(int(kWidth), int(kHeight));
    list.show();
    QImage frame(int(kWidth), int(kHeight), QImage::Format_ARGB32_Premultiplied);
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum()); // every row measured before the frames
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    for (auto _ : state) {
        list.verticalScrollBar()->setValue(0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kFrames; ++i) {
            list.verticalScrollBar()->setValue(int(i * kHeight / 2));
            draw(&list, frame);
        }
        record("table anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames);
    }
}

BENCHMARK(BM_FeedTableScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FeedTableScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] {
        UIView::setAnimationsCompleteImmediately(true);
        OLRegisterStoryboards(); // the comment bar's scene
    });
    std::printf("ratio feed table = %.3f (table %.3f ms per frame, QListView %.3f ms per frame)\n",
                perRun("table") / perRun("table anchor"), perRun("table") * 1000, perRun("table anchor") * 1000);
}
