// The app shell's speed: building and showing the first screen, and the frame time of scrolling a table of
// 10,000 rows (a repaint after each scroll step). Runs offscreen.
#include "Main/OLStoryboards.h"
#include "OLAppMain.h"
#include "support/offscreen_main.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <chrono>

namespace {

const auto g_processStart = std::chrono::steady_clock::now();

// What the entry does up to the first painted frame: delegate, window, the login storyboard's first scene, shown.
void showFirstScreen()
{
    OLRegisterStoryboards();
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    delegate.setWindow(&window);
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    window.makeKeyAndVisible();
    window.repaint();
    window.setRootViewController(nullptr);
}

void BM_FirstScreen(benchmark::State& state)
{
    // The first screen of the process, timed from process start (application object and look included).
    static const double fromStartMs = [] {
        showFirstScreen();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_processStart).count();
    }();
    state.counters["from_process_start_ms"] = fromStartMs;
    for (auto _ : state) {
        showFirstScreen();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_FirstScreen)->Unit(benchmark::kMillisecond);

class Rows : public UITableViewController {
public:
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 10000; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tv, const NSIndexPath& ip) override
    {
        UITableViewCell* cell = tv->dequeueReusableCellWithIdentifier("row");
        if (!cell)
            cell = new UITableViewCell(UITableViewCellStyleSubtitle, "row");
        cell->textLabel()->setText(QStringLiteral("联系人 %1").arg(ip.row()));
        cell->detailTextLabel()->setText(QStringLiteral("138%1").arg(ip.row(), 8, 10, QChar('0')));
        return cell;
    }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 60; }
};

void BM_TableScrollFrame(benchmark::State& state)
{
    UIWindow window;
    auto* vc = new Rows;
    window.setRootViewController(vc);
    window.makeKeyAndVisible();
    UITableView* table = vc->tableView();
    table->reloadData();
    CGFloat y = 0;
    const CGFloat step = 37;
    for (auto _ : state) {
        y += step;
        if (y > table->maximumContentOffset().y())
            y = 0;
        table->setContentOffset(CGPoint(0, y));
        window.repaint();
    }
    state.counters["cell_widgets"] = double(table->findChildren<UITableViewCell*>().size());
}
BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] {
        OLSetUpApplicationLook();
        UIView::setAnimationsCompleteImmediately(true);
    });
    return 0;
}
