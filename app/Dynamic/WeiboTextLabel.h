#pragma once
// Fills a timeline post's text label from its "text" node: the text in the chat texts' markup (escaped first, so a
// post's words never become tags), the system font of 16 over all of it, its emoticon pictures, and the label
// sized to what the text needs within 200 points (its origin kept).
#include "Dynamic/ui/WeiboContent.h"

class QHAttributedLabel;

namespace WeiboTextLabel {
void updateTextContentLabel(QHAttributedLabel* label, const ContentDataPtr& node);
} // namespace WeiboTextLabel
