/*
 * Measures rich text by loading it into one shared label and asking that label for its fitting
 * size, so every measurement overwrites the text and insets of the one before.
 */
#include "NSAttributedString+UI.h"

#include <mutex>

DTAttributedLabel* NSAttributedStringUI::GlobalDTLabel()
{
    // Kept for the life of the process (reachable through this pointer).
    static DTAttributedLabel* label = nullptr;
    static std::once_flag once;
    // Covers only the making of the label, not its later use.
    std::call_once(once, [] {
        label = new DTAttributedLabel();
        label->setLayoutFrameHeightIsConstrainedByBounds(false);
        label->setEdgeInsets(UIEdgeInsetsMake(3, 0, 0, 0));
    });
    return label;
}

CGFloat NSAttributedStringUI::DTLabelHeightWithWidth(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& edge)
{
    DTAttributedLabel* label = GlobalDTLabel();
    // The label still holds the last caller's insets, so they are set before each measurement.
    label->setEdgeInsets(edge);
    label->setAttributedString(text);
    return label->suggestedFrameSizeToFitEntireStringConstraintedToWidth(width).height();
}

CGSize NSAttributedStringUI::DTLabelSizeWithWidth(const NSAttributedString& text, CGFloat width)
{
    DTAttributedLabel* label = GlobalDTLabel();
    label->setEdgeInsets(UIEdgeInsetsZero);
    label->setAttributedString(text);
    return label->suggestedFrameSizeToFitEntireStringConstraintedToWidth(width);
}
