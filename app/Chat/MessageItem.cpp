/*
 * Turns a message's text into the attributed string, links, pictures and size that a chat bubble's
 * label needs. creatAttributedLabel does the work, and lableHeight runs it on one shared
 * off-screen label, keeping both the result and the height. applyLabelData later puts such a
 * result into a visible label without parsing or measuring again. The wrapping helpers convert
 * between typed text and the stored form, and parsing starts from the typed form.
 */
#include "MessageItem.h"

#include "Chat/ChatStyle.h"
#include "Common/CustomMethod.h"
#include "Common/QHAttributedLabel.h"

#include <QUrl>

#include <limits>

namespace {
const QLatin1String kFontOpen("<font>");
const QLatin1String kFontClose("</font>");

// One custom link per found text, at the first place it occurs in PLAIN.
void addLinks(QHAttributedLabel* label, const QString& plain, const QStringList& found, const QString& scheme)
{
    // The texts were found in the typed form but are looked up in the parsed string, which can
    // differ from it; one that no longer occurs gets no link.
    for (const QString& text : found) {
        const qsizetype at = plain.indexOf(text);
        if (at < 0)
            continue;
        // With a scheme the link is plain joining, so a found 12345 becomes tel:12345. Web texts
        // pass no scheme, and fromUserInput supplies one when the text was typed without it.
        const QUrl url = scheme.isEmpty() ? QUrl::fromUserInput(text) : QUrl(scheme + text);
        label->addCustomLink(url, NSMakeRange(at, text.size()));
    }
}

void addAllLinks(QHAttributedLabel* label, const QHLabelData& data)
{
    const QString plain = data.attString.string();
    addLinks(label, plain, data.emailArr, QStringLiteral("mailto:"));
    addLinks(label, plain, data.phoneNumArr, QStringLiteral("tel:"));
    addLinks(label, plain, data.httpArr, QString());
}
} // namespace

// A height of 0 means not measured yet, so the next lableHeight call measures the new message.
void MessageItem::setMessage(const OLMessagePtr& message)
{
    m_message = message;
    m_lableHeight = 0;
}

// Created on first use and shared by all items, so its contents last only until the next
// measurement; anything needed later must be in the label data.
QHAttributedLabel* MessageItem::measuringLabel()
{
    static QHAttributedLabel* label = [] {
        auto* l = new QHAttributedLabel(CGRectZero);
        l->setAutomaticallyAddLinksForType(0);
        return l;
    }();
    return label;
}

int MessageItem::lableHeight()
{
    if (m_lableHeight != 0)
        return m_lableHeight;
    if (!m_message)
        return 0;
    QString text = m_message->content();
    // A business card's own text, when not empty, is measured in place of the message's content.
    if (const auto& card = m_message->businessChannelContent(); card && !card->content().isEmpty())
        text = card->content();
    QHAttributedLabel* label = measuringLabel();
    m_labelData = creatAttributedLabel(text, label);
    m_lableHeight = int(label->frame().height());
    return m_lableHeight;
}

// Without a label the data still holds text, links and pictures, but labelRect is not set, and
// applyLabelData relies on it for the frame.
QHLabelDataPtr MessageItem::creatAttributedLabel(const QString& text, QHAttributedLabel* label)
{
    auto data = std::make_shared<QHLabelData>();
    // The finders see the text as typed; the markup escapes it again, so a peer's tags stay text.
    const QString typed = typedText(text);
    data->httpArr = CustomMethod::addHttpArr(typed);
    data->phoneNumArr = CustomMethod::addPhoneNumArr(typed);
    data->emailArr = CustomMethod::addEmailArr(typed);
    MarkupParser parser;
    NSAttributedString s = parser.attrStringFromMarkup(CustomMethod::bubbleMarkup(typed));
    // Covers the whole string and must come before measuring, since the size depends on the font.
    s.addAttribute(NSFontAttributeName, QVariant::fromValue<QFont>(ChatStyle::bubbleMarkupFont()), NSMakeRange(0, s.length()));
    data->attString = s;
    data->images = parser.images();
    data->isPlainText = data->httpArr.isEmpty() && data->phoneNumArr.isEmpty() && data->emailArr.isEmpty() &&
                        data->images.isEmpty();
    if (label) {
        // The links are the ones found here, each at its first place; the label detects none of its own.
        label->setAutomaticallyAddLinksForType(0);
        label->removeAllCustomLinks();
        label->setAttString(s, data->images);
        addAllLinks(label, *data);
        // Only the width is limited; the height is left open so that long text wraps as far as it
        // needs.
        const CGSize size = label->sizeThatFits(CGSize(kMaxTextWidth, std::numeric_limits<float>::max()));
        label->setFrame(CGRect(label->frame().x(), label->frame().y(), size.width(), size.height()));
        data->labelRect = label->frame();
        label->layoutTextNow();
    }
    return data;
}

void MessageItem::applyLabelData(const QHLabelData& data, QHAttributedLabel* label)
{
    if (!label)
        return;
    label->setFrame(data.labelRect);
    label->setAutomaticallyAddLinksForType(0);
    // Link ranges belong to the text they were made for, so a reused label must drop the old ones
    // before the new text and links go in.
    label->removeAllCustomLinks();
    label->setAttString(data.attString, data.images);
    addAllLinks(label, data);
    label->layoutTextNow();
}

QString MessageItem::wrappedText(const QString& typed)
{
    return kFontOpen + CustomMethod::escapedString(typed) + kFontClose;
}

// Each end is checked by itself and loses one tag at most; content that was never wrapped comes
// back unchanged.
QString MessageItem::unwrappedContent(const QString& content)
{
    QString s = content;
    if (s.startsWith(kFontOpen))
        s.remove(0, kFontOpen.size());
    if (s.endsWith(kFontClose))
        s.chop(kFontClose.size());
    return s;
}

// Unwrapping must come before the escapes are read back: otherwise a closing font tag that the
// sender typed at the end would look like the wrapper and be cut off.
QString MessageItem::typedText(const QString& content)
{
    // Texts of the older wrapping carry their "<" as is; both forms read back to what was typed.
    return MarkupParser::escapedString(unwrappedContent(content));
}
