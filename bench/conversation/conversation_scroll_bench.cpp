// Scrolling the conversations tab over 1,000 conversations (rows made and reused as they come on screen, the
// table drawn at every step) beside the anchor: a QListView of the same 1,000 rows (two lines of text and an
// icon each, the same height) scrolled by the same steps and drawn. Prints the ratio from the same run, of wall
// time and of the process's CPU time (every thread: Qt's raster engine may hand parts of a fill to its pool).
// Under callgrind (cd to an empty folder, then valgrind --tool=callgrind build/release/bench/conversation/
// bench_conversation) it scrolls each once to warm up, counts the instructions of a second scroll of each and prints
// them per frame with their ratio: a figure the machine's load does not move.
#include "Conversation/ConversationListViewController.h"
#include "Conversation/FixedConversationList.h"
#include "support/callgrind_dumps.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"
#include "uikit/UIKit.h"

#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <valgrind/callgrind.h>

namespace {

constexpr int kRows = 1000;
constexpr int kStep = 60; // points per scroll step
constexpr int kHeight = 568;
constexpr int kFrames = (kRows * 75 - kHeight + kStep - 1) / kStep; // frames of one scroll

double cpuNow()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

class ManyConversations : public FixedConversationList {
public:
    ManyConversations()
    {
        const QStringList names = {"王秀英", "李建国", "张丽", "刘伟", "陈静", "杨勇", "赵敏", "黄磊"};
        for (int i = 0; i < kRows; ++i) {
            auto c = std::make_shared<OLConversation>();
            c->setFriendId(QString::number(20000 + i));
            c->setFriendName(names[i % names.size()]);
            c->setMessageType(i % 3 == 0 ? 1 : i % 3 == 1 ? 10 : 2);
            c->setMessageContent(i % 3 == 0 ? QStringLiteral("晚饭吃了吗？周末一起回家看看孩子") : QStringLiteral("75"));
            c->setMessageServerTime(1700000000000LL - qint64(i) * 3600000);
            c->setMessageUnreadCount(i % 13);
            list.append(c);
        }
    }
};

// The conversations tab of 1,000 rows, shown in an offscreen window of one screen.
struct ListScroll {
    ListScroll()
    {
        list.setConversationManager(&manager);
        view = list.view();
        view->setFrame(CGRectMake(0, 0, 320, kHeight));
        view->show();
    }
    // One scroll from the top to the end, every step drawn.
    void run()
    {
        UITableView* table = list.tableView();
        const qreal end = kRows * 75.0 - kHeight;
        for (qreal y = 0; y < end; y += kStep) {
            table->setContentOffset(CGPointMake(0, y));
            table->layoutTreeIfNeeded();
            view->render(&target);
        }
    }
    ManyConversations manager;
    ConversationListViewController list;
    UIView* view = nullptr;
    QImage target{320, kHeight, QImage::Format_ARGB32_Premultiplied};
};

// Times each scroll of a SCROLL: wall time under WALL, the process's CPU time under CPU.
template <class Scroll>
void timeScrolls(benchmark::State& state, const char* wall, const char* cpu)
{
    Scroll scroll;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = cpuNow();
        scroll.run();
        olbench::record(cpu, cpuNow() - cpuStart);
        olbench::record(wall, t.nsecsElapsed() / 1e9);
    }
}

void BM_ConversationListScroll(benchmark::State& state) { timeScrolls<ListScroll>(state, "list", "list cpu"); }
BENCHMARK(BM_ConversationListScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: Qt's item view over the same rows.
struct AnchorScroll {
    AnchorScroll()
    {
        QPixmap icon(50, 50);
        icon.fill(QColor(250, 220, 190));
        for (const auto& c : manager.list) {
            auto* item = new QStandardItem(QIcon(icon), c->friendName() + "\n" +
                                                            ConversationListViewController::summaryOf(c->messageType(), c->messageContent()));
            item->setSizeHint(QSize(320, 75));
            model.appendRow(item);
        }
        view.setModel(&model);
        view.setIconSize(QSize(50, 50));
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(320, kHeight);
        view.show();
    }
    void run()
    {
        const int end = kRows * 75 - kHeight;
        for (int y = 0; y < end; y += kStep) {
            view.verticalScrollBar()->setValue(y);
            view.render(&target);
        }
    }
    ManyConversations manager;
    QStandardItemModel model;
    QListView view;
    QImage target{320, kHeight, QImage::Format_ARGB32_Premultiplied};
};

void BM_QListViewScroll(benchmark::State& state) { timeScrolls<AnchorScroll>(state, "anchor", "anchor cpu"); }
BENCHMARK(BM_QListViewScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

// Under callgrind: the instructions of one scroll of each, after one scroll of each to warm up.
int instructionFigures()
{
    {
        ListScroll scroll;
        scroll.run();
        CALLGRIND_ZERO_STATS;
        scroll.run();
        CALLGRIND_DUMP_STATS_AT("conversation_list");
    }
    {
        AnchorScroll scroll;
        scroll.run();
        CALLGRIND_ZERO_STATS;
        scroll.run();
        CALLGRIND_DUMP_STATS_AT("conversation_anchor");
    }
    const double list = olbench::dumpedInstructions("conversation_list") / kFrames;
    const double anchor = olbench::dumpedInstructions("conversation_anchor") / kFrames;
    if (list <= 0 || anchor <= 0) {
        std::fprintf(stderr, "bench_conversation: no callgrind dumps of this process in the current folder\n");
        return 1;
    }
    std::printf("conversation_scroll_instructions_ratio %.2f (per frame: %.0f, anchor QListView %.0f)\n", list / anchor,
                list, anchor);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (RUNNING_ON_VALGRIND) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        UIView::setAnimationsCompleteImmediately(true);
        return instructionFigures();
    }
    olbench::runOffscreen(argc, argv, [] { UIView::setAnimationsCompleteImmediately(true); });
    const double list = olbench::perRun("list"), anchor = olbench::perRun("anchor");
    if (list > 0 && anchor > 0)
        std::printf("conversation_scroll_ratio %.2f (1,000 rows: %.1f ms, anchor QListView %.1f ms)\n", list / anchor,
                    list * 1e3, anchor * 1e3);
    const double listCpu = olbench::perRun("list cpu"), anchorCpu = olbench::perRun("anchor cpu");
    if (listCpu > 0 && anchorCpu > 0)
        std::printf("conversation_scroll_cpu_ratio %.2f (CPU of every thread: %.1f ms, anchor QListView %.1f ms)\n",
                    listCpu / anchorCpu, listCpu * 1e3, anchorCpu * 1e3);
    return 0;
}
