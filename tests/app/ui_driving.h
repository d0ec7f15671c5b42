#pragma once
// Driving screens in offscreen tests as a person would: tap, type, read and dismiss the alerts, find the screen on
// top of a window (through presented screens and navigation stacks).
#include "uikit/UIKit.h"

#include <QStringList>

namespace uitest {

inline void tap(UIControl* control) { control->sendActionsForControlEvents(UIControlEventTouchUpInside); }

inline void type(UITextField* field, const QString& text)
{
    for (const QChar c : text)
        field->insertText(QString(c));
}

inline QStringList alertMessages()
{
    QStringList out;
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        out.append(a->message());
    return out;
}

inline void dismissAlerts()
{
    for (UIAlertView* a : UIAlertView::visibleAlerts())
        a->dismissWithClickedButtonIndex(0, false);
}

// The top screen of what is presented over ROOT (or of ROOT itself), inside its navigation stack.
inline UIViewController* topScreenOver(UIViewController* root)
{
    UIViewController* vc = root;
    while (vc && vc->presentedViewController())
        vc = vc->presentedViewController();
    if (auto* nav = qobject_cast<UINavigationController*>(vc))
        return nav->topViewController();
    return vc;
}

} // namespace uitest
