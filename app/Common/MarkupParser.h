#pragma once
// MarkupParser: the chat texts' small markup (text, `font` tags with color, strokeColor and face, `img` tags
// with src, width and height) to an attributed string. Every picture becomes one placeholder character
// (U+FF0D) carrying a reserved box of the picture's size; the pictures are listed in text order. A tag's state
// lasts to the end of the text (no tag closes another); unknown tags change nothing.
#include "uikit/NSTextAttachment.h"
#include "uikit/UIColor.h"
#include "uikit/UILabel.h"

#include <optional>

struct MarkupImage {
    int width = 0;
    int height = 0;
    QString fileName;
    qsizetype location = 0; // index of the placeholder in the produced string
    bool operator==(const MarkupImage&) const = default;
};

class MarkupParser {
public:
    // The largest picture side a tag may ask for (larger sizes are clipped).
    static constexpr int kMaxImageSide = 128;
    static constexpr QChar kPlaceholder = QChar(0xFF0D);

    NSAttributedString attrStringFromMarkup(const QString& markup);
    // The reverse of CustomMethod::escapedString: "&lt" to "<", then "&gt" to ">".
    static QString escapedString(const QString& text);
    // The text a list line shows for a chat text: the markup's words without its tags and pictures.
    static QString plainText(const QString& markup);

    const QList<MarkupImage>& images() const { return m_images; }
    QString font() const { return m_font; }
    void setFont(const QString& f) { m_font = f; }
    UIColor color() const { return m_color; }
    void setColor(const UIColor& c) { m_color = c; }
    UIColor strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const UIColor& c) { m_strokeColor = c; }
    float strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(float w) { m_strokeWidth = w; }

    // The colour of a `font` tag's value ("red", "darkGray", ...; exact case), or none.
    static std::optional<UIColor> namedColor(const QString& name);

private:
    void readFontTag(const QString& tag);
    void appendImage(const QString& tag, NSAttributedString& out);
    QString m_font = QStringLiteral("ArialMT");
    UIColor m_color = UIColor::blackColor();
    UIColor m_strokeColor = UIColor::whiteColor();
    float m_strokeWidth = 0;
    QList<MarkupImage> m_images;
};
