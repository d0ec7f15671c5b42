/*
 * Turns a text node into attributed text and gives the label its content, its size and its layout,
 * in that order.
 */
#include "Dynamic/WeiboTextLabel.h"

#include "Common/CustomMethod.h"
#include "Common/MarkupParser.h"
#include "Common/QHAttributedLabel.h"
#include "Dynamic/DynamicStyle.h"

#include <limits>

void WeiboTextLabel::updateTextContentLabel(QHAttributedLabel* label, const ContentDataPtr& node)
{
    if (!label || !node)
        return;
    label->setNeedsDisplay();
    MarkupParser parser;
    NSAttributedString text = parser.attrStringFromMarkup(CustomMethod::bubbleMarkup(ContentData::getObjDataValue(node->datas, WeiboName::kText)));
    // Applied after parsing and over the full length, so it replaces a font the markup may have
    // set.
    text.addAttribute(NSFontAttributeName, QVariant::fromValue(QFont(DynamicStyle::postTextFont())), NSMakeRange(0, text.length()));
    label->setAttString(text, parser.images());
    // Height is unbounded, so long text wraps and grows downwards. Text needing 84 by 20 makes the
    // label exactly that size.
    const CGSize fits = label->sizeThatFits(CGSize(DynamicStyle::kPostTextMeasureWidth, std::numeric_limits<CGFloat>::max()));
    const CGRect at = label->frame();
    label->setFrame(CGRectMake(at.x(), at.y(), fits.width(), fits.height()));
    label->layoutTextNow();
}
