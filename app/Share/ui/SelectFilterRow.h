#pragma once
// One row of choices of the filter panels: buttons side by side, each tagged with its choice index, over a
// highlight that lies under the chosen one. The chosen title is black, the others grey; choosing slides the
// highlight over 0.2 s and recolours the titles when it arrives.
#include "uikit/UIKit.h"

#include <functional>

class SelectFilterRow : public UIView {
    Q_OBJECT
public:
    SelectFilterRow(const CGRect& frame, const QStringList& titles);

    QList<UIButton*> buttons() const { return m_buttons; }
    UIView* mask() const { return m_mask; }
    // What a press on a button reports: the button.
    void setOnPress(std::function<void(UIButton*)> onPress) { m_onPress = std::move(onPress); }
    // Puts the highlight under the button tagged INDEX (none: stays) and colours the titles, at once or sliding.
    void showChoice(NSInteger index, bool animated);

private:
    void colour(NSInteger index);
    QList<UIButton*> m_buttons;
    UIView* m_mask = nullptr;
    std::function<void(UIButton*)> m_onPress;
};
