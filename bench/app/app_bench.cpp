// The app shell's speed: building and showing the first screen, and the frame time of scrolling a table of
// 10,000 rows (a repaint after each scroll step). Runs offscreen.
// Beside its anchor in the same run:
//   BM_FirstScreenProcess      a fresh process of this program that shows the first screen once and exits
//                              (--first-screen-child), in turns with the anchor bench_first_screen_anchor, a bare Qt
//                              window with a label, a field and two buttons; each prints when its static
//                              initialisation ran and when its window was painted. Timed from the exec (the loader
//                              mapping every library the program links) and from static initialisation.
//   BM_QuizDevoteScroll        the quiz's contribution ranking (QuesionRankTController) of 1,000 players in a
//                              375x667 window, scrolled from the top in steps of half a screen, drawn after each;
//   BM_QuizDevoteScrollAnchor  (anchor) a QListView of the same portraits and texts, same size, steps and drawing.
//   BM_ContestRankingScroll    the baby-show ranking grid of 400 contest cells (photo, portrait, counts, places) in
//                              a 375x667 window, scrolled from the top in steps of half a screen, drawn after each;
//   BM_ContestRankingScrollAnchor (anchor) a QListView in icon mode of the same pictures and texts, same item size,
//                              the whole window for its items as the grid has it (two columns); both count the
//                              cells shown at the last frame (cells_shown).
//   BM_PointsHistoryScroll     the member points history (MemberPointsListViewController) of 1,000 entries of every
//                              kind, invitations with a portrait, scrolled and drawn the same way;
//   BM_PointsHistoryScrollAnchor (anchor) a QListView of the same texts and pictures.
// After the run: "first screen from exec" and "first screen from static init" (medians of the runs, ms, and their
// ratio to the anchor's), "ratio quiz ranking", "ratio contest ranking" and "ratio points history" (ms per frame / ms per
// frame of the anchor).
#include "BabyShow/Contest/ContestStyle.h"
#include "BabyShow/MemberPoints/MemberPointsListViewController.h"
#include "BabyShow/MemberPoints/MemberPointsStyle.h"
#include "BabyShow/MemberPoints/MemberPointsViewCell.h"
#include "BabyShow/Contest/PresentationCellView.h"
#include "Common/UIImageView+Indicator.h"
#include "clone_paths.h"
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
#include <QBuffer>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include "uikit/UIWebImage.h"
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

const auto g_processStart = std::chrono::steady_clock::now();

long long monotonicNs(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// What the entry does up to the first painted frame: delegate, window, the login storyboard's first scene, shown
// (PAINTED runs then, before the screen is torn down).
void showFirstScreen(const std::function<void()>& painted = {})
{
    OLRegisterStoryboards();
    OrvaleFaceAppDelegate delegate;
    UIWindow window;
    delegate.setWindow(&window);
    window.setRootViewController(delegate.loginStory()->instantiateInitialViewController());
    window.makeKeyAndVisible();
    // Every view of the window painted once, as its first frame on screen (an offscreen window that has not been
    // through the event loop is not exposed yet, so repaint() alone would paint nothing), as the anchor does.
    (void)window.grab();
    if (painted)
        painted();
    window.setRootViewController(nullptr);
}

// The process the first-screen runs start: the application object, the look, the first screen; then the two times.
int firstScreenChild(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    OLSetUpApplicationLook();
    UIView::setAnimationsCompleteImmediately(true);
    showFirstScreen([] {
        std::printf("first-screen static_ns=%lld painted_ns=%lld\n", monotonicNs(g_processStart),
                    monotonicNs(std::chrono::steady_clock::now()));
        std::fflush(stdout);
    });
    return 0;
}

struct ProcessTimes {
    double fromExecMs = 0;
    double fromStaticMs = 0;
};

// Starts PROGRAM (with ARG when not null), reads the times it prints and waits for its end; false when it failed.
bool timeFirstScreenProcess(const char* program, const char* arg, ProcessTimes* out)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    char* args[] = {const_cast<char*>(program), const_cast<char*>(arg), nullptr};
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    long long staticNs = 0, paintedNs = 0;
    const size_t at = text.find("first-screen ");
    if (at == std::string::npos ||
        std::sscanf(text.c_str() + at, "first-screen static_ns=%lld painted_ns=%lld", &staticNs, &paintedNs) != 2)
        return false;
    out->fromExecMs = double(paintedNs - monotonicNs(start)) / 1e6;
    out->fromStaticMs = double(paintedNs - staticNs) / 1e6;
    return true;
}

std::vector<ProcessTimes> g_appProcesses, g_anchorProcesses;

void BM_FirstScreenProcess(benchmark::State& state)
{
    const std::string anchorProgram = oltest::binaryPath("bench/app/bench_first_screen_anchor");
    for (auto _ : state) {
        ProcessTimes anchor, app;
        if (!timeFirstScreenProcess(anchorProgram.c_str(), nullptr, &anchor) ||
            !timeFirstScreenProcess("/proc/self/exe", "--first-screen-child", &app)) {
            state.SkipWithError("a first-screen process failed");
            break;
        }
        g_anchorProcesses.push_back(anchor);
        g_appProcesses.push_back(app);
    }
}
BENCHMARK(BM_FirstScreenProcess)->Unit(benchmark::kMillisecond)->Iterations(5);

double medianMs(const std::vector<ProcessTimes>& runs, double ProcessTimes::*field)
{
    std::vector<double> v;
    for (const ProcessTimes& r : runs)
        v.push_back(r.*field);
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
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

// The anchors' run: LIST shown in the window's size, scrolled from the top in FRAMES steps of half a screen and
// drawn after each (with PUMP, queued events handled before each drawing), per iteration; the seconds per frame
// recorded under NAME.
void scrollAnchor(benchmark::State& state, QListView& list, int frames, bool pump, const char* name)
{
    list.resize(int(kQuizWidth), int(kQuizHeight));
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.show();
    QImage frame(int(kQuizWidth), int(kQuizHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        list.verticalScrollBar()->setValue(0);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= frames; ++i) {
            list.verticalScrollBar()->setValue(int(i * kQuizHeight / 2));
            if (pump)
                QCoreApplication::processEvents();
            drawInto(&list, frame);
        }
        olbench::record(name, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames);
    }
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
    UITableView* t = list->tableView();
    QImage frame(int(kQuizWidth), int(kQuizHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        t->setContentOffset(CGPoint(0, 0));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kQuizFrames; ++i) {
            t->setContentOffset(CGPoint(0, i * kQuizHeight / 2));
            window.layoutTreeIfNeeded();
            drawInto(&window, frame);
        }
        olbench::record("quiz ranking", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kQuizFrames);
    }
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
    QListView list;
    list.setModel(&model);
    list.setIconSize(QSize(44, 44));
    scrollAnchor(state, list, kQuizFrames, false, "quiz ranking anchor");
}

BENCHMARK(BM_QuizDevoteScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_QuizDevoteScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

constexpr int kEntries = 400;
constexpr int kContestFrames = 120;

// The grid's pictures: our two photo drawings at four shapes each, put in the web picture cache under addresses
// (its disk folder a temporary one) and read back into its memory, as pictures a list has shown before are.
QStringList contestPictures()
{
    static QTemporaryDir folder;
    static const QStringList addresses = [] {
        QStringList out;
        const CGSize shapes[] = {CGSize(300, 400), CGSize(400, 300), CGSize(320, 320), CGSize(500, 250)};
        OLInstallWebImageCache();
        UIWebImageManager::sharedManager()->setDiskFolderSource([] { return folder.path(); });
        for (const QString& drawing : {QStringLiteral("chat_photo_garden"), QStringLiteral("chat_photo_kite")})
            for (const CGSize& size : shapes) {
                const QString address = QStringLiteral("http://127.0.0.1/bench/%1-%2x%3.png").arg(drawing).arg(size.width()).arg(size.height());
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                UIImage::imageNamed(drawing, size).pixmap().save(&buffer, "PNG");
                UIWebImageManager::sharedManager()->storeImageData(address, png);
                if (UIWebImageManager::sharedManager()->imageFromDiskCacheForKey(address).isNull())
                    std::fprintf(stderr, "the picture %s is not in the web picture cache\n", qPrintable(address));
                out << address;
            }
        return out;
    }();
    return addresses;
}

CGSize contestItemSize()
{
    const CGFloat w = std::floor(kQuizWidth * ContestStyle::kGridWidthShare);
    return CGSize(w, w + ContestStyle::kCellInfoHeight);
}

// The ranking's 400 entries over the pictures, most votes first.
class ContestGrid : public UIViewController, public UICollectionViewDataSource {
public:
    ContestGrid()
    {
        const QStringList pictures = contestPictures();
        for (int i = 0; i < kEntries; ++i) {
            auto s = std::make_shared<OLShare>();
            s->setObjectId(QString::number(900000000 + i));
            s->setName(QStringLiteral("妈妈%1").arg(i + 1));
            s->setPictures({pictures.at(i % pictures.size())});
            s->setHorizontalPixel(i % 4 == 1 || i % 4 == 3 ? 400 : 300);
            s->setVerticalPixel(i % 4 == 0 ? 400 : 300);
            auto praise = std::make_shared<OLPraise>();
            praise->setTotal(kEntries - i);
            praise->setUserCount(i % 5);
            s->setPraise(praise);
            s->setFlowerCount(i % 9);
            m_entries << s;
        }
    }
    void viewDidLoad() override
    {
        UICollectionViewFlowLayout layout;
        layout.itemSize = contestItemSize();
        layout.minimumInteritemSpacing = 0;
        grid = new UICollectionView(view()->bounds(), layout);
        grid->registerClassForCellWithReuseIdentifier<PresentationCellView>(QStringLiteral("PresentationCell"));
        grid->setDataSource(this);
        view()->addSubview(grid);
    }
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override { return m_entries.size(); }
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* cv, const NSIndexPath& ip) override
    {
        auto* cell = static_cast<PresentationCellView*>(cv->dequeueReusableCellWithReuseIdentifier(QStringLiteral("PresentationCell"), ip));
        cell->resumeToDefaultStatus();
        cell->setIndex(ip.row());
        cell->setShowRank(true);
        cell->setRank(ip.row());
        cell->setShare(m_entries.at(ip.row()));
        return cell;
    }
    UICollectionView* grid = nullptr;

private:
    QList<OLSharePtr> m_entries;
};

void BM_ContestRankingScroll(benchmark::State& state)
{
    UIWindow window(CGRect(0, 0, kQuizWidth, kQuizHeight));
    auto* screen = new ContestGrid;
    window.setRootViewController(screen);
    window.makeKeyAndVisible();
    window.layoutTreeIfNeeded();
    screen->grid->reloadData();
    QImage frame(int(kQuizWidth), int(kQuizHeight), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        screen->grid->setContentOffset(CGPoint(0, 0));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 1; i <= kContestFrames; ++i) {
            screen->grid->setContentOffset(CGPoint(0, i * kQuizHeight / 2));
            window.layoutTreeIfNeeded();
            QCoreApplication::processEvents();
            drawInto(&window, frame);
        }
        olbench::record("contest ranking", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kContestFrames);
    }
    // The cells in the window at the last frame, to hold beside the anchor's.
    state.counters["cells_shown"] = double(screen->grid->indexPathsForVisibleItems().size());
    window.setRootViewController(nullptr);
}

void BM_ContestRankingScrollAnchor(benchmark::State& state)
{
    QStandardItemModel model;
    const CGSize item = contestItemSize();
    QList<QIcon> icons;
    for (const QString& drawing : {QStringLiteral("chat_photo_garden"), QStringLiteral("chat_photo_kite")})
        for (const CGSize& size : {CGSize(300, 400), CGSize(400, 300), CGSize(320, 320), CGSize(500, 250)})
            icons << QIcon(UIImage::imageNamed(drawing, size).pixmap());
    for (int i = 0; i < kEntries; ++i) {
        auto* entry = new QStandardItem(icons.at(i % icons.size()), QStringLiteral("妈妈%1  %2票  第%3名").arg(i + 1).arg(kEntries - i).arg(i + 1));
        entry->setSizeHint(QSize(int(item.width()), int(item.height())));
        model.appendRow(entry);
    }
    QListView list;
    list.setViewMode(QListView::IconMode);
    list.setModel(&model);
    list.setIconSize(QSize(int(item.width()), int(item.width())));
    list.setGridSize(QSize(int(item.width()), int(item.height())));
    list.setResizeMode(QListView::Adjust);
    // The whole window for the items, as the grid has it (no frame, and no scroll bar: the grid shows none), so the
    // list lays out two columns and shows the grid's six cells; a scroll bar's width would leave room for one.
    list.setFrameShape(QFrame::NoFrame);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollAnchor(state, list, kContestFrames, true, "contest ranking anchor");
    int shown = 0;
    for (int i = 0; i < kEntries; ++i)
        shown += list.visualRect(model.index(i, 0)).intersects(list.viewport()->rect());
    state.counters["cells_shown"] = shown;
}

BENCHMARK(BM_ContestRankingScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ContestRankingScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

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
    QListView list;
    list.setModel(&model);
    list.setIconSize(QSize(int(MemberPointsStyle::kPortrait), int(MemberPointsStyle::kPortrait)));
    scrollAnchor(state, list, kQuizFrames, false, "points history anchor");
}

BENCHMARK(BM_PointsHistoryScrollAnchor)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_PointsHistoryScroll)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--first-screen-child") == 0)
        return firstScreenChild(argc, argv);
    olbench::runOffscreen(argc, argv, [] {
        OLSetUpApplicationLook();
        UIView::setAnimationsCompleteImmediately(true);
    });
    if (!g_appProcesses.empty()) {
        for (const auto& [name, field] : {std::pair{"exec", &ProcessTimes::fromExecMs}, std::pair{"static init", &ProcessTimes::fromStaticMs}}) {
            const double app = medianMs(g_appProcesses, field), anchor = medianMs(g_anchorProcesses, field);
            std::printf("first screen from %s = %.3f (first screen %.1f ms, bare Qt window %.1f ms; medians of %zu runs in turns)\n",
                        name, app / anchor, app, anchor, g_appProcesses.size());
        }
    }
    if (olbench::perRun("quiz ranking anchor") > 0)
        std::printf("ratio quiz ranking = %.3f (ranking %.3f ms per frame, QListView %.3f ms per frame)\n",
                    olbench::perRun("quiz ranking") / olbench::perRun("quiz ranking anchor"),
                    olbench::perRun("quiz ranking") * 1000, olbench::perRun("quiz ranking anchor") * 1000);
    if (olbench::perRun("contest ranking anchor") > 0)
        std::printf("ratio contest ranking = %.3f (grid %.3f ms per frame, QListView %.3f ms per frame)\n",
                    olbench::perRun("contest ranking") / olbench::perRun("contest ranking anchor"),
                    olbench::perRun("contest ranking") * 1000, olbench::perRun("contest ranking anchor") * 1000);
    if (olbench::perRun("points history anchor") > 0)
        std::printf("ratio points history = %.3f (history %.3f ms per frame, QListView %.3f ms per frame)\n",
                    olbench::perRun("points history") / olbench::perRun("points history anchor"),
                    olbench::perRun("points history") * 1000, olbench::perRun("points history anchor") * 1000);
    return 0;
}
