// The app shell's speed: building and showing the first screen, and the frame time of scrolling a table of
// 10,000 rows (a repaint after each scroll step). Runs offscreen.
// Beside its anchor in the same run:
//   BM_QuizDevoteScroll        the quiz's contribution ranking (QuesionRankTController) of 1,000 players in a
//                              375x667 window, scrolled from the top in steps of half a screen, drawn after each;
//   BM_QuizDevoteScrollAnchor  (anchor) a QListView of the same portraits and texts, same size, steps and drawing.
//   BM_PointsHistoryScroll     the member points history (MemberPointsListViewController) of 1,000 entries of every
//                              kind, invitations with a portrait, scrolled and drawn the same way;
//   BM_PointsHistoryScrollAnchor (anchor) a QListView of the same texts and pictures.
// After the run: "ratio quiz ranking" and "ratio points history" (ms per frame of the screen / of the list).
#include "BabyShow/MemberPoints/MemberPointsListViewController.h"
#include "BabyShow/MemberPoints/MemberPointsStyle.h"
#include "BabyShow/MemberPoints/MemberPointsViewCell.h"
#include "Group/QuesionRankTController.h"
#include "Group/ui/QesRankPersonCell.h"
#include "Main/OLStoryboards.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLGroupGameList.h"
#include "OLAppMain.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"
#include "uikit/UIClock.h"

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>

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

constexpr int kPlayers = 1000;
constexpr int kQuizFrames = 120;
constexpr CGFloat kQuizWidth = 375, kQuizHeight = 667;
const QString kQuizGroup = QStringLiteral("bench");

// The contribution ranking of one group in the quiz cache: 1,000 players with their points and places.
void fillDevoteRanking()
{
    const OLQesRankDevotePtr devote = OLGroupGameList::getInstance()->getDevoteRank(kQuizGroup);
    devote->userList.clear();
    devote->scoreList.clear();
    for (int i = 0; i < kPlayers; ++i) {
        auto b = std::make_shared<OLBuddy>();
        b->setName(QStringLiteral("玩家%1号").arg(i + 1));
        b->setGender(i % 2);
        devote->userList << b;
        devote->scoreList << std::make_shared<OLQesScore>(OLQesScore{10 * (kPlayers - i), i + 1, {}, {}});
    }
    devote->myScore = std::make_shared<OLQesScore>(OLQesScore{500, 950, {}, {}});
}

void drawInto(QWidget* w, QImage& frame)
{
    QPainter p(&frame);
    w->render(&p);
}

// Scrolls TABLE of WINDOW from the top in steps of half a screen, laid out and drawn after each; one record a run.
void scrollTable(benchmark::State& state, UIWindow& window, UITableView* table, const char* name)
{
    QImage frame(int(kQuizWidth), int(kQuizHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        table->setContentOffset(CGPoint(0, 0));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kQuizFrames; ++i) {
            table->setContentOffset(CGPoint(0, i * kQuizHeight / 2));
            window.layoutTreeIfNeeded();
            drawInto(&window, frame);
        }
        olbench::record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kQuizFrames);
    }
}

// The anchor: a QListView of MODEL's rows (icons of ICON points) in a window of the same size, scrolled the same.
void scrollList(benchmark::State& state, QStandardItemModel& model, int icon, const char* name)
{
    QListView list;
    list.setModel(&model);
    list.setIconSize(QSize(icon, icon));
    list.resize(int(kQuizWidth), int(kQuizHeight));
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.show();
    QImage frame(int(kQuizWidth), int(kQuizHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        list.verticalScrollBar()->setValue(0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kQuizFrames; ++i) {
            list.verticalScrollBar()->setValue(int(i * kQuizHeight / 2));
            drawInto(&list, frame);
        }
        olbench::record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kQuizFrames);
    }
}

void BM_QuizDevoteScroll(benchmark::State& state)
{
    fillDevoteRanking();
    UIWindow window(CGRect(0, 0, kQuizWidth, kQuizHeight));
    auto* list = new QuesionRankTController;
    list->setGroupId(kQuizGroup);
    list->setRankType(QuesionRankTController::RankDevote);
    window.setRootViewController(list);
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    scrollTable(state, window, list->tableView(), "quiz ranking");
    window.setRootViewController(nullptr);
}

void BM_QuizDevoteScrollAnchor(benchmark::State& state)
{
    QStandardItemModel model;
    const QIcon portrait(UIImage::imageNamed(QStringLiteral("DefaultPortrait")).pixmap());
    for (int i = 0; i < kPlayers; ++i) {
        auto* item = new QStandardItem(portrait, QStringLiteral("%1  玩家%1号  %2分").arg(i + 1).arg(10 * (kPlayers - i)));
        item->setSizeHint(QSize(int(kQuizWidth), int(QesRankPersonCell::kRowHeight)));
        model.appendRow(item);
    }
    scrollList(state, model, 44, "quiz ranking anchor");
}

BENCHMARK(BM_QuizDevoteScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_QuizDevoteScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

// 1,000 history entries of every kind, one a minute back from now; every sixth an invitation with a portrait.
QList<OLMemberPointPtr> pointsHistory()
{
    static const int kinds[] = {1, 2, 3, 4, 7, 9};
    const qint64 now = UIClock::currentDateTime().toMSecsSinceEpoch();
    QList<OLMemberPointPtr> list;
    for (int i = 0; i < kPlayers; ++i) {
        auto p = std::make_shared<OLMemberPoint>();
        p->setMemberPointId(QString::number(i + 1));
        p->setType(kinds[i % 6]);
        p->setScore(kinds[i % 6] == 2 || kinds[i % 6] == 9 ? -10 * (i % 7 + 1) : 5 * (i % 9 + 1));
        p->setCreateTime(now - qint64(i) * 37 * 60000);
        list.append(p);
    }
    return list;
}

void BM_PointsHistoryScroll(benchmark::State& state)
{
    UIWindow window(CGRect(0, 0, kQuizWidth, kQuizHeight));
    auto* screen = new MemberPointsListViewController;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    screen->showEntries(pointsHistory());
    window.layoutTreeIfNeeded();
    scrollTable(state, window, screen->tableview(), "points history");
    window.setRootViewController(nullptr);
}

void BM_PointsHistoryScrollAnchor(benchmark::State& state)
{
    QStandardItemModel model;
    const QIcon portrait(UIImage::imageNamed(QStringLiteral("DefaultPortrait")).pixmap());
    for (const OLMemberPointPtr& p : pointsHistory()) {
        const QString text = MemberPointsViewCell::contentText(p->type(), p->score()) + QStringLiteral("  ") + FormatTime(p->createTime());
        auto* item = p->type() == 1 ? new QStandardItem(portrait, text) : new QStandardItem(text);
        item->setSizeHint(QSize(int(kQuizWidth), int(MemberPointsStyle::kRowHeight)));
        model.appendRow(item);
    }
    scrollList(state, model, int(MemberPointsStyle::kPortrait), "points history anchor");
}

BENCHMARK(BM_PointsHistoryScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PointsHistoryScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] {
        OLSetUpApplicationLook();
        UIView::setAnimationsCompleteImmediately(true);
    });
    if (olbench::perRun("quiz ranking anchor") > 0)
        std::printf("ratio quiz ranking = %.3f (ranking %.3f ms per frame, QListView %.3f ms per frame)\n",
                    olbench::perRun("quiz ranking") / olbench::perRun("quiz ranking anchor"),
                    olbench::perRun("quiz ranking") * 1000, olbench::perRun("quiz ranking anchor") * 1000);
    if (olbench::perRun("points history anchor") > 0)
        std::printf("ratio points history = %.3f (history %.3f ms per frame, QListView %.3f ms per frame)\n",
                    olbench::perRun("points history") / olbench::perRun("points history anchor"),
                    olbench::perRun("points history") * 1000, olbench::perRun("points history anchor") * 1000);
    return 0;
}
