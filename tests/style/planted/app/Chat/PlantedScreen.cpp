// A screen that writes each look of its own once; check-style must name every line below that breaks a rule.
#include "Chat/ChatStyle.h"
void plantedColours(UIView* v, UILabel* l, CALayer* layer)
{
    v->setBackgroundColor(UIColor::fromRgb(246, 241, 236));
    layer->setBorderColor(QColor(255, 255, 255, 70));
    l->setTextColor(UIColor::colorWithRed(0.59, 0.58, 0.58, 1));
    v->setBackgroundColor(UIColorFromRGB(0xFFA34C));
}
void plantedFonts(UILabel* l, QFont& f)
{
    l->setFont(UIFont::systemFontOfSize(16));
    l->setFont(OLType::bold(17));
    l->setFont(UIFont::fontWithName(QStringLiteral("Helvetica"), 48));
    f.setPixelSize(17);
}
// Not findings: named values, a comment with UIColor::fromRgb(1, 2, 3), a text, a colour from a string.
void plantedNamed(UIView* v, UILabel* l, const QString& text)
{
    v->setBackgroundColor(ChatStyle::kBubbleFill);
    l->setFont(UIFont::systemFontOfSize(OLType::kBody));
    l->setText(QStringLiteral("QColor(1, 2, 3) at systemFontOfSize(12)"));
    l->setTextColor(QColor(OLPalette::link()));
    l->setTextColor(UIColor::colorWithRed(part(text, 0), part(text, 1), part(text, 2), 1));
    /* A block comment: OLType::font(12), QColor(0, 0, 0) */
}
