// Laying out 1,000 chat texts as rows do (emoticon codes to markup, the markup parsed, the label's size within
// the bubble width) beside the anchor: QTextDocument::setHtml of the same texts (emoticons as images) and its
// size at the same width. Prints the ratio of the two from the same run. Runs offscreen.
#include "Common/ChatFace.h"
#include "Common/CustomMethod.h"
#include "Common/MarkupParser.h"
#include "Common/QHAttributedLabel.h"
#include "support/offscreen_main.h"
#include "support/run_times.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QTextDocument>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kTexts = 1000;
constexpr qreal kWidth = 200;

// Chat-like texts: short and long, some with one or two emoticon codes.
const QStringList& texts()
{
    static const QStringList list = [] {
        const QStringList words = {"今天", "天气", "很好", "我们", "去公园", "吃饭了吗", "hello", "周末", "回家", "看看孩子"};
        const QStringList codes = {":/微笑", ":/大笑", ":/玫瑰", ":/太阳", ":/快哭了"};
        QStringList out;
        for (int i = 0; i < kTexts; ++i) {
            QString t;
            for (int w = 0; w < 2 + (i * 7) % 25; ++w)
                t += words[(i + w * 3) % words.size()];
            if (i % 3 == 0)
                t.insert(t.size() / 2, codes[i % codes.size()]);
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
            MarkupParser parser;
            NSAttributedString s = parser.attrStringFromMarkup(
                QStringLiteral("<font color='black' strokeColor='gray' face='Palatino-Roman'>") +
                CustomMethod::transformString(CustomMethod::escapedString(text), table));
            s.addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(font), NSMakeRange(0, s.length()));
            label.setAttString(s, parser.images());
            total += label.sizeThatFits(CGSize(kWidth, 10000)).height();
        }
        benchmark::DoNotOptimize(total);
        olbench::record("chat", t.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_ChatTextLayout)->Unit(benchmark::kMillisecond);

// The anchor: Qt's HTML reader and layout on the same texts.
void BM_QTextDocumentHtmlLayout(benchmark::State& state)
{
    QStringList html;
    const auto& table = ChatFace::sharedInstance().nameImageDictionary();
    for (const QString& text : texts())
        html.append(CustomMethod::transformString(text.toHtmlEscaped(), table));
    QTextDocument doc;
    doc.setDefaultFont(UIFont::systemFontOfSize(15));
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
    const double chat = olbench::perRun("chat"), anchor = olbench::perRun("anchor");
    if (chat > 0 && anchor > 0)
        std::printf("chat_text_layout_ratio %.2f (1,000 texts: %.1f ms, anchor QTextDocument::setHtml %.1f ms)\n", chat / anchor,
                    chat * 1e3, anchor * 1e3);
    return 0;
}
