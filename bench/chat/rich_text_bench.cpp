// Scrolling a chat of 10,000 messages (the chat screen's rows and cells in a table, one frame drawn per step)
// beside a QListView of the same texts scrolled the same way; and the chat rows' own text layout (the rich text
// of a message and its size, as OLMessageUI computes them) beside the same anchor as below.
// Laying out 1,000 chat texts as rows do (emoticon codes to markup, the markup parsed, the label's size within
// the bubble width) beside the anchor: QTextDocument::setHtml of the same texts (emoticons as images) and its
// size at the same width. Prints the ratio of the two from the same run. Runs offscreen.
#include "Chat/ChatFace.h"
#include "Common/CustomMethod.h"
#include "Common/MarkupParser.h"
#include "Chat/MsgCells.h"
#include "Chat/OLMessage+UI.h"
#include "Common/QHAttributedLabel.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kTexts = 1000;
constexpr qreal kWidth = 200;

// Chat-like texts: short and long, some with one or two emoticon codes.
const QStringList& texts()
{
    // Built once, on the first call, and shared by the benchmarks through the static, so the same
    // texts go to both sides of a ratio. The contents come from the index alone, which keeps runs
    // comparable.
    static const QStringList list = [] {
        const QStringList words = {"今天", "天气", "很好", "我们", "去公园", "吃饭了吗", "hello", "周末", "回家", "看看孩子"};
        const QStringList codes = {":/微笑", ":/大笑", ":/玫瑰", ":/太阳", ":/快哭了"};
        QStringList out;
        for (int i = 0; i < kTexts; ++i) {
            QString t;
            // Text i has 2 + (i * 7) % 25 words, so from 2 to 26: i = 0 gives 2, i = 3 gives 23.
            // The step of 3 through ten words visits all ten before one repeats.
            for (int w = 0; w < 2 + (i * 7) % 25; ++w)
                t += words[(i + w * 3) % words.size()];
            if (i % 3 == 0)
                t.insert(t.size() / 2, codes[i % codes.size()]);
            // Where i is a multiple of 15 both rules apply and the text carries two codes. Text 0
            // starts as 今天我们, gets :/微笑 at position 2 and :/玫瑰 at its end. As i % 5 is 0 here, the
            // index (i + 2) % 5 comes to 2 for each such text.
            if (i % 5 == 0)
                t += codes[(i + 2) % codes.size()];
            out.append(t);
        }
        return out;
    }();
    return list;
}

void BM_ChatTextLayout(benchmark::State& state)
{
    const auto& table = ChatFace::sharedInstance().nameImageDictionary();
    QHAttributedLabel label;
    label.setAutomaticallyAddLinksForType(0);
    const UIFont font = UIFont::systemFontOfSize(15);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qreal total = 0;
        for (const QString& text : texts()) {
            // A new parser for each text, so nothing it holds carries over to the next. It has to
            // live until setAttString below has taken its images.
            MarkupParser parser;
            // Escaping comes before the emoticon codes become markup; the other way round, the
            // markup just made would be escaped and read as plain text.
            NSAttributedString s = parser.attrStringFromMarkup(
                QStringLiteral("<font color='black' strokeColor='gray' face='Palatino-Roman'>") +
                CustomMethod::transformString(CustomMethod::escapedString(text), table));
            // Set over the whole length after parsing, so the text is measured in the 15-point
            // system font whatever face the markup names.
            s.addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(font), NSMakeRange(0, s.length()));
            label.setAttString(s, parser.images());
            // Only the width limits the layout: 10000 is far more height than a text of at most 26
            // words needs. The sum gives the loop a result that DoNotOptimize can keep.
            total += label.sizeThatFits(CGSize(kWidth, 10000)).height();
        }
        benchmark::DoNotOptimize(total);
        // Seconds for one pass over all the texts. The name is the key main reads the time back
        // by, so the two must change together.
        olbench::record("chat", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ChatTextLayout)->Unit(benchmark::kMillisecond);

// The chat rows' text: the rich text of each message and its measured size, on fresh messages each run.
void BM_MessageContentLayout(benchmark::State& state)
{
    for (auto _ : state) {
        QList<OLMessageUI> rows;
        for (const QString& text : texts()) {
            auto m = std::make_shared<OLMessage>();
            m->setType(OLMessageType::Text);
            m->setContent(text);
            rows.append(OLMessageUI(m, kWidth + 122));
        }
        // This timer starts once the rows exist, so the recorded time leaves out building them.
        // The benchmark library's own figure for the iteration includes it. New rows each pass
        // also mean that a string or size kept inside a row could not shorten the next pass.
        QElapsedTimer t;
        t.start();
        qreal total = 0;
        for (const OLMessageUI& row : rows)
            total += row.contentAttributedString().length() + row.getTextActualSize().height();
        benchmark::DoNotOptimize(total);
        olbench::record("rows", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_MessageContentLayout)->Unit(benchmark::kMillisecond);

constexpr int kMessages = 10000;
// One iteration scrolls 200 * 40 = 8,000 units, short of any return to the top.
constexpr int kFrames = 200;
constexpr qreal kStep = 40;

// Serves the table from a fixed list made up front, so no message is built while frames are timed.
// Every seventh row from row 3 is audio, and the sender alternates between two ids. The texts
// repeat every 1,000 rows but the types shift against them: row 3 is audio, row 1003 (1003 % 7 =
// 2) has the same content as text.
class ChatRows : public UITableViewDataSource, public UITableViewDelegate {
public:
    ChatRows()
    {
        for (int i = 0; i < kMessages; ++i) {
            auto m = std::make_shared<OLMessage>();
            m->setType(i % 7 == 3 ? OLMessageType::Audio : OLMessageType::Text);
            m->setFromId(i % 2 ? QStringLiteral("100") : QStringLiteral("55"));
            m->setContent(texts()[i % texts().size()]);
            m->setMediaLength(i % 60);
            rows.append(std::make_shared<OLMessageUI>(m, 375));
        }
    }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return rows.size(); }
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& p) override { return rows[p.row()]->contentHeight(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override
    {
        // The identifier follows the message type, so a recycled cell is of the kind this row
        // needs. The star opens the shared pointer; the arrow is OLMessageUI's own operator.
        const QString id = OLMsgCellIdentifier((*rows[p.row()])->type());
        UITableViewCell* cell = t->dequeueReusableCellWithIdentifier(id);
        if (!cell)
            cell = OLMakeMsgCell(id);
        // Done for new and recycled cells alike, since a recycled one was last filled for another
        // row. The cast is unchecked: whatever OLMakeMsgCell returns for an identifier must be a
        // BaseMsgCell.
        static_cast<BaseMsgCell*>(cell)->setMsg(rows[p.row()]);
        return cell;
    }
    QList<OLMessageUIPtr> rows;
};

void BM_ChatScroll10k(benchmark::State& state)
{
    // Declared before the table, so it is destroyed after it; the table is given its bare address
    // twice.
    ChatRows rows;
    UITableView table(CGRect(0, 0, 375, 600), UITableViewStylePlain);
    table.setDataSource(&rows);
    table.setDelegate(&rows);
    table.reloadData();
    QImage frame(375, 600, QImage::Format_ARGB32_Premultiplied);
    qreal y = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kFrames; ++i) {
            // Back to the top when the next step would pass the last full view of 600. With a
            // content height of 1000, y = 400 is the last offset, as 440 > 400 gives 0. y lives
            // outside the iterations, so each goes on where the last one stopped.
            y = y + kStep > table.contentSize().height() - 600 ? 0 : y + kStep;
            table.setContentOffset(CGPoint(0, y));
            table.render(&frame);
        }
        // Divided by the frames, so this is seconds per frame, while the library's own figure
        // covers all 200.
        olbench::record("scroll", t.nsecsElapsed() / 1e9 / kFrames);
    }
}
BENCHMARK(BM_ChatScroll10k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_QListViewScroll10k(benchmark::State& state)
{
    QStringList items;
    for (int i = 0; i < kMessages; ++i)
        items << texts()[i % texts().size()];
    QStringListModel model(items);
    QListView view;
    view.setModel(&model);
    view.setWordWrap(true);
    view.setUniformItemSizes(false);
    // Makes the scroll bar count pixels, so that kStep means the same distance as in the table;
    // per item, a step of 40 would skip 40 messages.
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.resize(375, 600);
    view.show();
    QImage frame(375, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kFrames; ++i) {
            QScrollBar* bar = view.verticalScrollBar();
            // The bar's maximum already leaves out the visible height, so this is the same return
            // to the top as the table's, without subtracting 600.
            bar->setValue(bar->value() + int(kStep) > bar->maximum() ? 0 : bar->value() + int(kStep));
            view.render(&frame);
        }
        olbench::record("scroll_anchor", t.nsecsElapsed() / 1e9 / kFrames);
    }
}
BENCHMARK(BM_QListViewScroll10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The anchor: Qt's HTML reader and layout on the same texts.
void BM_QTextDocumentHtmlLayout(benchmark::State& state)
{
    QStringList html;
    const auto& table = ChatFace::sharedInstance().nameImageDictionary();
    // Prepared before the timer, so the anchor's time holds setHtml and layout only, while
    // BM_ChatTextLayout escapes and converts the codes inside its own timing.
    for (const QString& text : texts())
        html.append(CustomMethod::transformString(text.toHtmlEscaped(), table));
    QTextDocument doc;
    doc.setDefaultFont(UIFont::systemFontOfSize(15));
    // The default margin would take some of kWidth away from the text and change where lines
    // break.
    doc.setDocumentMargin(0);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        qreal total = 0;
        for (const QString& h : html) {
            doc.setHtml(h);
            doc.setTextWidth(kWidth);
            total += doc.documentLayout()->documentSize().height() + doc.idealWidth();
        }
        benchmark::DoNotOptimize(total);
        olbench::record("anchor", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_QTextDocumentHtmlLayout)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    olbench::runOffscreen(argc, argv);
    // Read after runOffscreen, since the benchmarks fill these records. Times are in seconds:
    // 0.012 against 0.008 prints a ratio of 1.50 with 12.0 ms and 8.0 ms.
    const double chat = olbench::perRun("chat"), anchor = olbench::perRun("anchor");
    // Both times must be above zero, which also keeps the division defined; otherwise the line is
    // left out. The two layout ratios share one anchor time.
    if (chat > 0 && anchor > 0)
        std::printf("chat_text_layout_ratio %.2f (1,000 texts: %.1f ms, anchor QTextDocument::setHtml %.1f ms)\n", chat / anchor,
                    chat * 1e3, anchor * 1e3);
    const double rowsTime = olbench::perRun("rows");
    if (rowsTime > 0 && anchor > 0)
        std::printf("message_content_layout_ratio %.2f (1,000 texts: %.1f ms, anchor QTextDocument::setHtml %.1f ms)\n",
                    rowsTime / anchor, rowsTime * 1e3, anchor * 1e3);
    const double scroll = olbench::perRun("scroll"), scrollAnchor = olbench::perRun("scroll_anchor");
    if (scroll > 0 && scrollAnchor > 0)
        std::printf("chat_scroll_ratio %.2f (10,000 messages: %.2f ms a frame, anchor QListView %.2f ms a frame)\n",
                    scroll / scrollAnchor, scroll * 1e3, scrollAnchor * 1e3);
    // The ratios are only printed; none of them changes the exit code.
    return 0;
}
