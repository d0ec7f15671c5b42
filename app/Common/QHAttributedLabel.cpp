/*
 * A label that lays attributed text out in a QTextDocument, colours and underlines its links,
 * records where inline images fall and follows a link when it is tapped. Setters change the stored
 * text or options and drop the cached layout; layoutTextNow() rebuilds it on demand for drawing,
 * hit testing and image placement, so these three work from the same m_textFrame and
 * m_drawingRect. Links are added to a copy of the text at each rebuild, and the stored text stays
 * free of link styling. Measuring uses a second document, so asking for a size leaves the cached
 * layout alone. A touch sets m_activeLink, which drawing highlights until the touch ends or is
 * cancelled.
 */
#include "QHAttributedLabel.h"

#include "Base/OLLog.h"
#include "CustomMethod.h"
#include "uikit/NSTextDocument.h"
#include "uikit/UIApplication.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

namespace {

// Points added above and below a line when a touch is matched to it; nothing is added sideways.
constexpr CGFloat kTouchSlop = 5;

// Calls f for the lines in document order until f returns false, which ends the whole walk and not
// just the current block. Line coordinates are relative to their block, so callers add origin to
// get document coordinates, and then m_drawingRect's offset to get label coordinates.
template <class F>
void forEachLine(const QTextDocument& doc, F&& f)
{
    auto* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const QPointF origin = layout->blockBoundingRect(b).topLeft();
        QTextLayout* tl = b.layout();
        for (int i = 0; i < tl->lineCount(); ++i)
            if (!f(b, origin, tl->lineAt(i)))
                return;
    }
}

} // namespace

QHAttributedLabel::QHAttributedLabel(const CGRect& frame) : UILabel(frame)
{
    // Phone numbers become links only where the platform can open a tel: address; elsewhere a tap
    // on one would lead nowhere.
    if (UIApplication::sharedApplication()->canOpenURL(QUrl(QStringLiteral("tel:0"))))
        m_autoLinkTypes |= NSTextCheckingTypePhoneNumber;
    setUserInteractionEnabled(true);
    setContentMode(UIViewContentModeRedraw);
    resetAttributedText();
}

QHAttributedLabel::~QHAttributedLabel() = default;

// An empty m_textFrame is the sign that the layout is out of date, so a setter that changes what
// the layout is built from must come through here. The touch handlers call update() alone, because
// the active link affects painting but not the layout.
void QHAttributedLabel::invalidate()
{
    m_textFrame.reset();
    update();
}

NSAttributedString QHAttributedLabel::attributedText() const
{
    if (m_attributed)
        return *m_attributed;
    return NSAttributedString(text(), {{NSFontAttributeName, QVariant::fromValue<QFont>(font())},
                                       {NSForegroundColorAttributeName, QVariant::fromValue<QColor>(textColor())}});
}

// Custom links hold character ranges into the old text, and the image records hold positions from
// the old layout, so both are dropped with it. Links for the new text have to be added after this
// call.
void QHAttributedLabel::setAttributedText(const NSAttributedString& text)
{
    m_attributed = text;
    m_imageInfo.clear();
    removeAllCustomLinks();
    invalidate();
}

void QHAttributedLabel::setAttString(const NSAttributedString& text, const QList<MarkupImage>& images)
{
    m_images = images;
    setAttributedText(text);
}

void QHAttributedLabel::setImages(const QList<MarkupImage>& images)
{
    m_images = images;
    invalidate();
}

// The base class gets the cleaned text first because resetAttributedText() reads it back through
// text(). The attributed text is then built anew in the label's one font and colour, so earlier
// per-range attributes and custom links are gone.
void QHAttributedLabel::setText(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    UILabel::setText(t.trimmed());
    resetAttributedText();
}

void QHAttributedLabel::resetAttributedText()
{
    setAttributedText(NSAttributedString(text(), {{NSFontAttributeName, QVariant::fromValue<QFont>(font())},
                                                  {NSForegroundColorAttributeName, QVariant::fromValue<QColor>(textColor())}}));
}

void QHAttributedLabel::setFont(const UIFont& font)
{
    // The attributed text carries its own font attribute, so the new font is written over its
    // whole length as well; changing only the label's font would leave the existing text as it
    // was. setTextColor() does the same for the colour.
    if (m_attributed)
        m_attributed->addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(font), NSMakeRange(0, m_attributed->length()));
    UILabel::setFont(font);
    invalidate();
}

void QHAttributedLabel::setTextColor(const UIColor& color)
{
    if (m_attributed)
        m_attributed->addAttribute(NSForegroundColorAttributeName, QVariant::fromValue<QColor>(color),
                                   NSMakeRange(0, m_attributed->length()));
    UILabel::setTextColor(color);
    invalidate();
}

void QHAttributedLabel::setTextAlignment(NSTextAlignment a)
{
    UILabel::setTextAlignment(a);
    invalidate();
}

void QHAttributedLabel::setLineBreakMode(NSLineBreakMode m)
{
    UILabel::setLineBreakMode(m);
    if (m == NSLineBreakByTruncatingHead || m == NSLineBreakByTruncatingTail || m == NSLineBreakByTruncatingMiddle)
        OLLog(OLLogLevelInfo, QStringLiteral("QHAttributedLabel: truncation applies to each paragraph of the text, "
                                             "not to the text as a whole"));
    invalidate();
}

void QHAttributedLabel::setNumberOfLines(NSInteger n)
{
    OLLog(OLLogLevelInfo, QStringLiteral("QHAttributedLabel: the number of lines is not supported and is ignored"));
    UILabel::setNumberOfLines(n);
}

void QHAttributedLabel::setAdjustsFontSizeToFitWidth(bool on)
{
    UILabel::setAdjustsFontSizeToFitWidth(on);
    if (on)
        OLLog(OLLogLevelInfo, QStringLiteral("QHAttributedLabel: shrinking the font to fit is not supported and is ignored"));
}

void QHAttributedLabel::setCenterVertically(bool on)
{
    m_centerVertically = on;
    invalidate();
}

void QHAttributedLabel::setExtendBottomToFit(bool on)
{
    m_extendBottomToFit = on;
    invalidate();
}

void QHAttributedLabel::setAutomaticallyAddLinksForType(quint64 types)
{
    m_autoLinkTypes = types;
    invalidate();
}

void QHAttributedLabel::setUnderlineLinks(bool on)
{
    m_underlineLinks = on;
    invalidate();
}

void QHAttributedLabel::setLinkColor(const UIColor& c)
{
    m_linkColor = c;
    invalidate();
}

void QHAttributedLabel::setHighlightedLinkColor(const UIColor& c)
{
    m_highlightedLinkColor = c;
    invalidate();
}

void QHAttributedLabel::addCustomLink(const QUrl& url, NSRange range)
{
    m_customLinks.append({NSTextCheckingTypeLink, range, url, {}});
    invalidate();
}

void QHAttributedLabel::removeAllCustomLinks()
{
    m_customLinks.clear();
    invalidate();
}

QList<NSTextCheckingResult> QHAttributedLabel::detectedLinks() const
{
    if (!m_autoLinkTypes)
        return {};
    const auto detector = NSDataDetector::dataDetectorWithTypes(m_autoLinkTypes);
    return detector ? detector->matchesInString(attributedText().string()) : QList<NSTextCheckingResult>{};
}

// The label's own settings are the starting point and the delegate has the last word. It receives
// the underline by pointer, so a value it writes there counts even when it returns no colour and
// the link colour stays in force.
void QHAttributedLabel::styleLink(NSAttributedString& text, const NSTextCheckingResult& link) const
{
    int underline = m_underlineLinks ? 1 : 0;
    std::optional<UIColor> color = m_linkColor;
    if (m_delegate)
        if (auto c = m_delegate->colorForLink(link, &underline))
            color = c;
    if (color && color->isValid())
        text.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue<QColor>(*color), link.range);
    if (underline >= 1)
        text.addAttribute(NSUnderlineStyleAttributeName, underline, link.range);
}

NSAttributedString QHAttributedLabel::attributedTextWithLinks() const
{
    NSAttributedString s = attributedText();
    if (s.isEmpty())
        return s;
    for (const NSTextCheckingResult& link : detectedLinks())
        styleLink(s, link);
    // Custom links are styled after the detected ones, so where the two overlap the custom link's
    // colour is the one that remains.
    for (const NSTextCheckingResult& link : m_customLinks)
        styleLink(s, link);
    return s;
}

// Finds the link whose half-open range holds the index: a range at 5 of length 3 covers 5, 6 and
// 7, not 8. Detected links are tried before custom ones, and the text is scanned for them again on
// each call.
std::optional<NSTextCheckingResult> QHAttributedLabel::linkAtCharacterIndex(qsizetype index) const
{
    const auto contains = [index](const NSTextCheckingResult& r) {
        return r.range.location <= index && index < r.range.location + r.range.length;
    };
    for (const NSTextCheckingResult& r : detectedLinks())
        if (contains(r))
            return r;
    for (const NSTextCheckingResult& r : m_customLinks)
        if (contains(r))
            return r;
    return std::nullopt;
}

void QHAttributedLabel::applyParagraph(QTextDocument& doc) const
{
    QTextOption option;
    switch (textAlignment()) {
    case NSTextAlignmentCenter:
        option.setAlignment(Qt::AlignHCenter);
        break;
    case NSTextAlignmentRight:
        option.setAlignment(Qt::AlignRight);
        break;
    default:
        option.setAlignment(Qt::AlignLeft);
        break;
    }
    // The truncating modes wrap like word wrapping here: at word boundaries, and inside a word
    // only when it does not fit on a line by itself.
    option.setWrapMode(lineBreakMode() == NSLineBreakByCharWrapping ? QTextOption::WrapAnywhere
                       : lineBreakMode() == NSLineBreakByClipping  ? QTextOption::NoWrap
                                                                   : QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc.setDefaultTextOption(option);
}

// Does nothing while a layout is cached. Otherwise it builds the document, then the drawing
// rectangle, and places the images last, since their positions depend on both.
void QHAttributedLabel::layoutTextNow()
{
    if (m_textFrame)
        return;
    NSAttributedString s = attributedTextWithLinks();
    // Applied after the links are styled, so a highlighted label shows its links in the
    // highlighted colour too.
    if (isHighlighted() && highlightedTextColor().isValid())
        s.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue<QColor>(highlightedTextColor()), NSMakeRange(0, s.length()));
    m_textFrame = std::make_unique<QTextDocument>();
    applyParagraph(*m_textFrame);
    NSTextDocumentFill(*m_textFrame, s, font(), textColor());
    m_drawingRect = bounds();
    m_drawingRect.moveTopLeft(QPointF(0, 0));
    // Kept at 1 or more because Qt takes a negative text width to mean no wrapping at all.
    m_textFrame->setTextWidth(qMax<qreal>(1, m_drawingRect.width()));
    const CGFloat suggested = m_textFrame->documentLayout()->documentSize().height();
    // The text starts at the rectangle's top: growing it to fit extends it downward, centring moves it down.
    if (m_extendBottomToFit) {
        // The 10 points are added even when the text already fits. With a height of 40 and text
        // 52.4 high, delta is 13 + 10 and the rectangle becomes 63 high; with a height of 60 and
        // text 40 high it becomes 70.
        const CGFloat delta = qMax<CGFloat>(0, std::ceil(suggested - m_drawingRect.height())) + 10;
        m_drawingRect.setHeight(m_drawingRect.height() + delta);
    }
    // Uses the height after any extension: 63 and 52.4 give a shift of 5.3. Text taller than the
    // rectangle gives a negative shift and moves up, so that it overflows equally at both ends.
    if (m_centerVertically)
        m_drawingRect.translate(0, (m_drawingRect.height() - suggested) / 2);
    if (!m_images.isEmpty()) {
        m_imageInfo.clear();
        attachImages();
    }
}

// Walks lines and images together in one pass, with next never going back, so m_images must be in
// ascending order of location. An image out of order would be met on a later line and skipped as
// lying before its start.
void QHAttributedLabel::attachImages()
{
    qsizetype next = 0;
    forEachLine(*m_textFrame, [&](const QTextBlock& block, const QPointF& origin, const QTextLine& line) {
        const qsizetype lineStart = block.position() + line.textStart();
        const qsizetype lineEnd = lineStart + line.textLength();
        while (next < m_images.size() && m_images[next].location < lineEnd) {
            const MarkupImage& image = m_images[next++];
            if (image.location < lineStart)
                continue; // not laid out (a location that does not hold a box)
            const NSTextAttachment box = NSTextDocumentAttachmentAt(*m_textFrame, int(image.location));
            // Skipped only when all three hold: the box has another name, it has no size, and the
            // markup did ask for a size. An image declared as 0 by 0 is still recorded.
            if (box.name != image.fileName && box.size.isEmpty() && !(image.width == 0 && image.height == 0))
                continue;
            const CGFloat x = origin.x() + line.cursorToX(int(image.location - block.position()));
            const CGFloat h = box.size.height();
            // The image's bottom edge rests on the line's baseline.
            const CGFloat y = m_drawingRect.y() + origin.y() + line.y() + line.ascent() - h;
            const CGRect inLabel(x, y, box.size.width(), h);
            // The same box measured from the bottom of the drawing rectangle upward: in a
            // rectangle 100 high, a box 15 high whose top is 20 down gets y = 100 - 20 - 15 = 65.
            const CGRect inFrame(x, m_drawingRect.height() - (y - m_drawingRect.y()) - h, box.size.width(), h);
            m_imageInfo.append({image.fileName, NSStringFromCGRect(inFrame), NSStringFromCGRect(inLabel)});
        }
        return next < m_images.size();
    });
}

std::optional<NSTextCheckingResult> QHAttributedLabel::linkAtPoint(const CGPoint& point)
{
    if (attributedText().isEmpty())
        return std::nullopt;
    layoutTextNow();
    const CGRect area = m_drawingRect.adjusted(0, -kTouchSlop, 0, kTouchSlop);
    if (!CGRectContainsPoint(area, point))
        return std::nullopt;
    std::optional<NSTextCheckingResult> found;
    forEachLine(*m_textFrame, [&](const QTextBlock& block, const QPointF& origin, const QTextLine& line) {
        const CGRect r(origin.x() + line.x(), m_drawingRect.y() + origin.y() + line.y() - kTouchSlop, line.naturalTextWidth(),
                       line.height() + 2 * kTouchSlop);
        if (!CGRectContainsPoint(r, point))
            return true;
        const int cursor = line.xToCursor(point.x() - origin.x(), QTextLine::CursorOnCharacter);
        found = linkAtCharacterIndex(block.position() + cursor);
        return !found;
    });
    return found;
}

CGSize QHAttributedLabel::sizeThatFits(const CGSize& size) const
{
    const NSAttributedString s = attributedTextWithLinks();
    if (s.isEmpty())
        return CGSizeZero;
    // One measuring document per label, filled anew each time (its layout objects are kept).
    if (!m_measure)
        m_measure = std::make_unique<QTextDocument>();
    QTextDocument& doc = *m_measure;
    applyParagraph(doc);
    NSTextDocumentFill(doc, s, font(), textColor());
    doc.setTextWidth(qMax<qreal>(1, size.width()));
    CGFloat h = doc.documentLayout()->documentSize().height();
    if (size.height() > 0)
        h = qMin(h, size.height());
    // The layout may report a line wider than the width (a run it cannot break); the label never is.
    return CGSize(std::floor(qMin<CGFloat>(doc.idealWidth(), qMax<CGFloat>(1, size.width())) + 1), std::floor(h + 1));
}

// Needs m_activeLink set and the layout built; drawRect() sees to both. The link's range is cut to
// each line, so a link that wraps gets one box per line: for a line holding characters 10 to 19
// and a link at 15 of length 10, the box covers 15 to 19.
void QHAttributedLabel::drawActiveLinkHighlight(QPainter* p)
{
    const NSRange range = m_activeLink->range;
    p->save();
    forEachLine(*m_textFrame, [&](const QTextBlock& block, const QPointF& origin, const QTextLine& line) {
        const qsizetype lineStart = block.position() + line.textStart();
        const qsizetype from = qMax(lineStart, range.location);
        const qsizetype to = qMin(lineStart + line.textLength(), range.location + range.length);
        if (from >= to)
            return true;
        const CGFloat x0 = line.cursorToX(int(from - block.position()));
        const CGFloat x1 = line.cursorToX(int(to - block.position()));
        // The two x positions can come in either order, as in right-to-left text, hence the
        // minimum and the absolute difference.
        CGRect r(origin.x() + qMin(x0, x1), m_drawingRect.y() + origin.y() + line.y(), std::abs(x1 - x0), line.height());
        r = r.toAlignedRect().toRectF().adjusted(-1, -1, 1, 1);
        p->fillRect(r, m_highlightedLinkColor);
        return true;
    });
    p->restore();
}

void QHAttributedLabel::drawRect(const CGRect& rect)
{
    if (attributedText().isEmpty()) {
        UILabel::drawRect(rect);
        return;
    }
    QPainter* p = UIGraphicsGetCurrentContext();
    if (!p)
        return;
    layoutTextNow();
    // Painted before the text so that the highlight lies behind the letters.
    if (m_activeLink)
        drawActiveLinkHighlight(p);
    p->save();
    p->translate(m_drawingRect.topLeft());
    QAbstractTextDocumentLayout::PaintContext ctx;
    // The painter has been moved to the drawing rectangle's corner, so the label's top edge is at
    // minus that offset here. The larger of the two heights keeps extended text from being clipped
    // at the label's bounds.
    ctx.clip = QRectF(0, -m_drawingRect.y(), m_drawingRect.width(), qMax(bounds().height(), m_drawingRect.height()));
    m_textFrame->documentLayout()->draw(p, ctx);
    p->restore();
}

void QHAttributedLabel::touchesBegan(const CGPoint& point)
{
    m_activeLink = linkAtPoint(point);
    m_touchStart = point;
    update();
}

void QHAttributedLabel::touchesEnded(const CGPoint& point)
{
    const auto there = linkAtPoint(point);
    // The differences are cut to whole points first, so a move of 9.8 still counts as a tap and
    // one of 10 does not. A tap follows the link even if the finger ended just off it; a longer
    // move must end on the same link.
    const bool tap = std::abs(int(m_touchStart.x() - point.x())) < 10 && std::abs(int(m_touchStart.y() - point.y())) < 10;
    if (m_activeLink && ((there && there->range == m_activeLink->range) || tap)) {
        bool follow = true;
        if (m_delegate)
            follow = m_delegate->attributedLabelShouldFollowLink(this, *m_activeLink).value_or(true);
        if (follow)
            UIApplication::sharedApplication()->openURL(m_activeLink->URL);
    }
    m_activeLink.reset();
    update();
}

void QHAttributedLabel::touchesCancelled()
{
    m_activeLink.reset();
    update();
}

void QHAttributedLabel::mousePressEvent(QMouseEvent* e)
{
    // Touches off the links reach the views behind.
    if (m_onlyLinks && !linkAtPoint(e->position())) {
        e->ignore();
        return;
    }
    touchesBegan(e->position());
}

void QHAttributedLabel::mouseReleaseEvent(QMouseEvent* e)
{
    // Without an active link the press was not on one, so the release is passed on in the same
    // way.
    if (m_onlyLinks && !m_activeLink) {
        e->ignore();
        return;
    }
    touchesEnded(e->position());
}

QHAttributedLabel* QHAttributedLabel::labelWithContent(const QString& text, const CGSize& maxSize, const UIFont& font)
{
    auto* label = new QHAttributedLabel();
    // The text is a person's: its own "<" and ">" never become markup.
    const QString markup = CustomMethod::bubbleMarkup(text);
    MarkupParser parser;
    NSAttributedString s = parser.attrStringFromMarkup(markup);
    s.addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(font), NSMakeRange(0, s.length()));
    label->setAttString(s, parser.images());
    // Measured before the frame is set, since the frame comes from this size.
    const CGSize size = label->sizeThatFits(maxSize);
    label->setFrame(CGRect(0, 0, size.width(), size.height()));
    label->setAutomaticallyAddLinksForType(0);
    // Lays out now instead of at the first paint, so that the image positions are already recorded
    // when drawImage() gets the label. It has to follow the frame and the link setting: the layout
    // takes its width from the bounds, and changing the link types discards it.
    label->layoutTextNow();
    CustomMethod::drawImage(label);
    return label;
}
