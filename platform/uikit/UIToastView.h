#pragma once
// UIView(Toast): a short message over VIEW that goes away by itself. POSITION is "top", "center" or "bottom".
#include "UILabel.h"

class UIToastView : public UILabel {
    Q_OBJECT
public:
    using UILabel::UILabel;
    static QList<UIToastView*> toastsIn(const UIView* view);
};
inline constexpr NSTimeInterval UIToastDefaultDuration = 3.0;
UIToastView* makeToast(UIView* view, const QString& message, NSTimeInterval duration = UIToastDefaultDuration,
                       const QString& position = QStringLiteral("bottom"));
