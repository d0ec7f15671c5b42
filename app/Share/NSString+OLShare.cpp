#include "Share/NSString+OLShare.h"

#include "Share/ShareStyle.h"
#include "uikit/NSTextDocument.h"
#include "uikit/UIClock.h"
#include "uikit/UIScreen.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>

#include <cmath>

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

QSizeF documentSize(QTextDocument& doc, CGFloat width)
{
    doc.setTextWidth(qMax<qreal>(1, width));
    return QSizeF(doc.idealWidth(), doc.documentLayout()->documentSize().height());
}

} // namespace

// One document for every measure (main thread only, as the layouts): a fill empties it first.
static QTextDocument& measureDocument()
{
    static QTextDocument doc;
    return doc;
}

CGSize OLShareDocumentMeasure::plainSize(const QString& text, const UIFont& font, int width) const
{
    if (text.isEmpty())
        return CGSize(0, 0);
    QTextDocument& doc = measureDocument();
    NSTextDocumentFill(doc, NSAttributedString(text), font, ShareStyle::shareText());
    const QSizeF s = documentSize(doc, width);
    return CGSize(std::ceil(s.width()), std::ceil(s.height()));
}

CGFloat OLShareDocumentMeasure::attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets) const
{
    if (text.isEmpty())
        return 0;
    // As DTAttributedLabel lays out: its default font where a run names none, the width inside the insets.
    QTextDocument& doc = measureDocument();
    NSTextDocumentFill(doc, text, UIFont::systemFontOfSize(OLType::kBody), UIColor::blackColor());
    const QSizeF s = documentSize(doc, width - insets.left - insets.right);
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
