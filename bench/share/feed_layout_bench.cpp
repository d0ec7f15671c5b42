// The feed rows' layouts side by side with plain Qt work on the same texts in the same run (the anchor):
//   BM_FeedRowLayout       the list heights of 1,000 fresh shares with 5 comments each: each share's rectangles and
//                          rich text (OLShareNewUI::NewContentHeight) and each comment's rich text and rectangle
//                          (OLCommentNewUI::NewListCommentContentHeight), measured with the document measure;
//   BM_FeedRowLayoutAnchor (anchor) QTextDocument::setHtml of the same 6,000 texts (escaped) at the same widths,
//                          then size().
// After the run: "ratio feed layout" (layout time / anchor time).
#include "Common/NSString+UI.h"
#include "Share/NSString+OLShare.h"
#include "Share/OLComment+UI.h"
#include "Share/OLShare+NewUI.h"
#include "feed_fixture.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

using olbench::perRun;
using olbench::record;

constexpr int kShares = 1000;
constexpr int kComments = 5;
constexpr CGFloat kWidth = 375;

QList<OLSharePtr> freshShares() { return olbench::familyFeed(kShares, kComments, false); }

void BM_FeedRowLayout(benchmark::State& state)
{
    OLShareLayoutScope scope(nullptr, kWidth);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<OLSharePtr> shares = freshShares();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        CGFloat total = 0;
        for (const OLSharePtr& s : shares) {
            total += OLShareNewUI::NewContentHeight(*s);
            for (const OLCommentPtr& c : s->commentList())
                total += OLCommentNewUI::NewListCommentContentHeight(*c);
        }
        benchmark::DoNotOptimize(total);
        record("layout", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_FeedRowLayoutAnchor(benchmark::State& state)
{
    const QList<OLSharePtr> shares = freshShares();
    const CGFloat shareWidth = kWidth - 74 - 15, commentWidth = shareWidth - 3;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qreal total = 0;
        for (const OLSharePtr& s : shares) {
            QTextDocument doc;
            doc.setHtml(NSStringUI::xmlSimpleEscape(s->content()));
            doc.setTextWidth(shareWidth);
            total += doc.size().height();
            for (const OLCommentPtr& c : s->commentList()) {
                QTextDocument comment;
                comment.setHtml(NSStringUI::xmlSimpleEscape(c->name() + QStringLiteral(": ") + c->content()));
                comment.setTextWidth(commentWidth);
                total += comment.size().height();
            }
        }
        benchmark::DoNotOptimize(total);
        record("layout anchor", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_FeedRowLayoutAnchor)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FeedRowLayout)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv);
    std::printf("ratio feed layout = %.3f (layout %.3f ms, QTextDocument::setHtml + size() %.3f ms)\n",
                perRun("layout") / perRun("layout anchor"), perRun("layout") * 1000, perRun("layout anchor") * 1000);
}
