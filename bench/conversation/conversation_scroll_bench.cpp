// Scrolling the conversations tab over 1,000 conversations (rows made and reused as they come on screen, the
// table drawn at every step) beside the anchor: a QListView of the same 1,000 rows (two lines of text and an
// icon each, the same height) scrolled by the same steps and drawn. Prints the ratio from the same run.
#include "Conversation/ConversationListViewController.h"
#include "Conversation/FixedConversationList.h"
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

namespace {

constexpr int kRows = 1000;
constexpr int kStep = 60; // points per scroll step
constexpr int kHeight = 568;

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

void BM_ConversationListScroll(benchmark::State& state)
{
    ManyConversations manager;
    ConversationListViewController list;
    list.setConversationManager(&manager);
    UIView* view = list.view();
    view->setFrame(CGRectMake(0, 0, 320, kHeight));
    view->show();
    UITableView* table = list.tableView();
    QImage target(320, kHeight, QImage::Format_ARGB32_Premultiplied);
    const qreal end = kRows * 75.0 - kHeight;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (qreal y = 0; y < end; y += kStep) {
            table->setContentOffset(CGPointMake(0, y));
            table->layoutTreeIfNeeded();
            view->render(&target);
        }
        olbench::record("list", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ConversationListScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: Qt's item view over the same rows.
void BM_QListViewScroll(benchmark::State& state)
{
    ManyConversations manager;
    QStandardItemModel model;
    QPixmap icon(50, 50);
    icon.fill(QColor(250, 220, 190));
    for (const auto& c : manager.list) {
        auto* item = new QStandardItem(QIcon(icon), c->friendName() + "\n" +
                                                        ConversationListViewController::summaryOf(c->messageType(), c->messageContent()));
        item->setSizeHint(QSize(320, 75));
        model.appendRow(item);
    }
    QListView view;
    view.setModel(&model);
    view.setIconSize(QSize(50, 50));
    view.setUniformItemSizes(true);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(320, kHeight);
    view.show();
    QImage target(320, kHeight, QImage::Format_ARGB32_Premultiplied);
    const int end = kRows * 75 - kHeight;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int y = 0; y < end; y += kStep) {
            view.verticalScrollBar()->setValue(y);
            view.render(&target);
        }
        olbench::record("anchor", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_QListViewScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv, [] { UIView::setAnimationsCompleteImmediately(true); });
    const double list = olbench::perRun("list"), anchor = olbench::perRun("anchor");
    if (list > 0 && anchor > 0)
        std::printf("conversation_scroll_ratio %.2f (1,000 rows: %.1f ms, anchor QListView %.1f ms)\n", list / anchor,
                    list * 1e3, anchor * 1e3);
    return 0;
}
