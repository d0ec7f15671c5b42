/*
 * Base for views that report input as bit-coded events to registered callbacks. The addTarget
 * overloads for member functions wrap them in a lambda and add to the same list as plain
 * functions, which sendActionsForControlEvents walks. The mouse handlers feed that call, and
 * subclasses can send their own events through it. The state flags are separate booleans, merged
 * into a bit mask in state().
 */
#pragma once
// UIControl: targets and actions per control event, and the enabled, selected and highlighted state.
#include "UIView.h"

#include <QList>
#include <QPointer>
#include <functional>

// Single events are single bits, so one registration can cover several: TouchUpInside |
// TouchUpOutside is 64 + 128 = 192.
enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

class UIControl : public UIView {
    Q_OBJECT
public:
    using Action = std::function<void(UIControl* sender)>;
    explicit UIControl(const CGRect& frame = CGRectZero);

    // addTarget:action:forControlEvents: — TARGET guards the action; a null target is allowed for plain functions.
    void addTarget(QObject* target, Action action, unsigned events);
    // The lambda keeps a raw pointer and relies on the target also being passed as the guard: once
    // that QObject is destroyed, the action is skipped. The sender is cast without a check, so S
    // must match the control's real type.
    template <class T, class S>
    void addTarget(T* target, void (T::*method)(S*), unsigned events)
    {
        addTarget(target, [target, method](UIControl* c) { (target->*method)(static_cast<S*>(c)); }, events);
    }
    template <class T>
    void addTarget(T* target, void (T::*method)(), unsigned events)
    {
        addTarget(target, [target, method](UIControl*) { (target->*method)(); }, events);
    }
    void removeTarget(QObject* target, unsigned events);
    int targetCount() const { return int(m_targets.size()); }
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h);
    unsigned state() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Target {
        QPointer<QObject> target;
        // Tells a target that was null from the start, whose action still runs, from one destroyed
        // since, whose QPointer has turned null.
        bool guarded;
        Action action;
        unsigned events;
    };
    QList<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    // Set by an accepted left press and cleared by the left release; moves and releases without it
    // are ignored.
    bool m_tracking = false;
};
