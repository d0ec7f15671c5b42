#include "Share/NSString+OLShare.h"

#include "Share/ShareStyle.h"
#include "uikit/NSTextDocument.h"
#include "uikit/UIClock.h"
#include "uikit/UIScreen.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct LayoutEnvironment {
    const OLShareTextMeasure* measure = nullptr;
    CGFloat screenWidth = 0;
    QDateTime now;
    QString city;
};

LayoutEnvironment& environment()
{
    static LayoutEnvironment env;
    return env;
}

// The measure's documents (main thread only, as the layouts), one per width the rows measure at, so that a text
// is laid out once, at its width (a document laid out at another width lays the new text out there first). A
// fill empties the document; the widths least recently measured at give their document up to a new width.
QTextDocument& measureDocument(qreal width)
{
    struct AtWidth {
        qreal width;
        std::unique_ptr<QTextDocument> doc;
    };
    static std::vector<AtWidth> docs;
    constexpr std::size_t kWidths = 4;
    auto it = std::find_if(docs.begin(), docs.end(), [&](const AtWidth& d) { return d.width == width; });
    if (it == docs.end()) {
        if (docs.size() < kWidths) {
            docs.push_back({width, std::make_unique<QTextDocument>()});
        } else {
            docs.back().width = width;
            docs.back().doc->clear();
        }
        it = docs.end() - 1;
        it->doc->setTextWidth(width);
    }
    std::rotate(docs.begin(), it, it + 1); // the most recent first
    return *docs.front().doc;
}

// TEXT laid out at WIDTH in the measure's document of that width.
QSizeF documentSize(const NSAttributedString& text, const UIFont& font, const UIColor& color, CGFloat width)
{
    QTextDocument& doc = measureDocument(qMax<qreal>(1, width));
    NSTextDocumentFill(doc, text, font, color);
    return QSizeF(doc.idealWidth(), doc.documentLayout()->documentSize().height());
}

} // namespace

CGSize OLShareDocumentMeasure::plainSize(const QString& text, const UIFont& font, int width) const
{
    if (text.isEmpty())
        return CGSize(0, 0);
    const QSizeF s = documentSize(NSAttributedString(text), font, ShareStyle::shareText(), width);
    return CGSize(std::ceil(s.width()), std::ceil(s.height()));
}

CGFloat OLShareDocumentMeasure::attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets) const
{
    if (text.isEmpty())
        return 0;
    // As DTAttributedLabel lays out: its default font where a run names none, the width inside the insets. A text
    // in one font without pictures needs no document to be measured.
    const UIFont font = UIFont::systemFontOfSize(OLType::kBody);
    const CGFloat inside = width - insets.left - insets.right;
    if (const std::optional<qreal> plain = NSTextDocumentPlainHeight(text, font, UIColor::blackColor(), inside))
        return std::ceil(*plain + insets.top + insets.bottom);
    const QSizeF s = documentSize(text, font, UIColor::blackColor(), inside);
    return std::ceil(s.height() + insets.top + insets.bottom);
}

int NSStringOLShare::heightWithShareContent(const QString& text, int width)
{
    return int(sizeWithFont(text, ShareStyle::shareFont(), width).height());
}

int NSStringOLShare::widthWithShareContent(const QString& text, int width)
{
    return int(sizeWithFont(text, ShareStyle::shareFont(), width).width());
}

CGSize NSStringOLShare::sizeWithFont(const QString& text, const UIFont& font, int width)
{
    if (text.isEmpty())
        return CGSize(0, 0);
    return OLShareLayout::measure().plainSize(text, font, width);
}

CGFloat NSStringOLShare::attributedHeight(const NSAttributedString& text, CGFloat width)
{
    return attributedHeight(text, width, UIEdgeInsetsMake(ShareStyle::kRichTextTopInset, 0, 0, 0));
}

CGFloat NSStringOLShare::attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets)
{
    if (text.isEmpty())
        return 0;
    return OLShareLayout::measure().attributedHeight(text, width, insets);
}

const OLShareTextMeasure& OLShareLayout::measure()
{
    static const OLShareDocumentMeasure document;
    const OLShareTextMeasure* m = environment().measure;
    return m ? *m : document;
}

CGFloat OLShareLayout::screenWidth()
{
    if (environment().screenWidth > 0)
        return environment().screenWidth;
    UIScreen* screen = UIScreen::mainScreen();
    return screen ? screen->bounds().width() : 0;
}

QDateTime OLShareLayout::now()
{
    return environment().now.isValid() ? environment().now : UIClock::currentDateTime();
}

QString OLShareLayout::cityName() { return environment().city; }
void OLShareLayout::setCityName(const QString& city) { environment().city = city; }

OLShareLayoutScope::OLShareLayoutScope(const OLShareTextMeasure* measure, CGFloat screenWidth, const QDateTime& now)
    : m_measure(environment().measure), m_width(environment().screenWidth), m_now(environment().now)
{
    if (measure)
        environment().measure = measure;
    if (screenWidth > 0)
        environment().screenWidth = screenWidth;
    if (now.isValid())
        environment().now = now;
}

OLShareLayoutScope::~OLShareLayoutScope()
{
    environment().measure = m_measure;
    environment().screenWidth = m_width;
    environment().now = m_now;
}

void OLShareLayoutScope::setScreenWidth(CGFloat w) { environment().screenWidth = w; }
void OLShareLayoutScope::setNow(const QDateTime& now) { environment().now = now; }
