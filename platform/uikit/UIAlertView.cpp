/*
 * Shows alerts and action sheets as a dimmed view over a window, with a box of buttons inside. The
 * base class keeps the button list, the keyboard handling and the dismissal, while the two
 * subclasses lay out the box and pass events to their delegates. A tap runs clicked(), then the
 * signal, then the dismissal with willDismiss(), removal from the screen and didDismiss(). A
 * button is known throughout by its index in m_buttons, whatever its place on screen. A sheet
 * serves once: it deletes itself after its dismissal.
 */
#include "UIAlertView.h"

#include "UIApplication.h"
#include "UIClock.h"

#include <cmath>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Sheets on screen in the order they were shown; the last one gets the keys. Entries of deleted
// sheets read null, and the casts in visibleAlerts() and visibleSheets() pass over them.
QList<QPointer<UIButtonSheetBase>>& shown()
{
    static QList<QPointer<UIButtonSheetBase>> list;
    return list;
}

// Tries the window of the given view, then the key window, and last the view itself, so the result
// is null only when there is no key window and no view was given.
UIView* hostWindow(UIView* preferred)
{
    if (preferred && preferred->window())
        return preferred->window();
    if (UIWindow* w = UIApplication::sharedApplication()->keyWindow())
        return w;
    return preferred;
}

// The buttons of an alert or a sheet stand one point apart, the box's colour between them drawing the line that
// parts them. A view's frame lands on whole points (its widget's geometry), so a gap of half a point would round to
// one point after one button and to none after the next, every other line lost.
constexpr CGFloat kSeparator = 1;

} // namespace

// --------------------------------------------------------------------------------------------------------
// UIButtonSheetBase

UIButtonSheetBase::UIButtonSheetBase(const QString& title) : m_title(title)
{
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
}

NSInteger UIButtonSheetBase::addButtonWithTitle(const QString& title)
{
    m_buttons.append(title);
    // Does nothing until the sheet is shown, because dropBox() then returns false; on a shown
    // sheet it rebuilds the box with the new button.
    relayout();
    return NSInteger(m_buttons.size()) - 1;
}

void UIButtonSheetBase::showOver(UIView* host)
{
    host = hostWindow(host);
    if (!UIKIT_SOFT_ASSERT(host))
        return;
    // Set before relayout() below, which builds a box only for a shown sheet. The frame must be
    // set by then too, since the box is placed from its size.
    m_shown = true;
    shown().append(this);
    qApp->installEventFilter(this); // the keyboard's Return and Escape, wherever the focus is
    setFrame(host->bounds());
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    host->addSubview(this);
    relayout();
}

void UIButtonSheetBase::tapButtonAtIndex(NSInteger index)
{
    // Also ends a late tap on a sheet that has already been dismissed.
    if (!m_shown || index < 0 || index >= numberOfButtons())
        return;
    // The delegate or a connected slot may delete the sheet, so the pointer is checked after each
    // call out before a member is touched.
    QPointer<UIButtonSheetBase> self(this);
    clicked(index);
    if (!self)
        return;
    emit clickedButtonAtIndex(index);
    // Returns at once if a handler has already dismissed the sheet.
    if (self)
        dismissWithClickedButtonIndex(index, true);
}

// The unnamed flag is ignored: the sheet leaves at once. willDismiss() runs while it is still on
// screen and didDismiss() after it has gone.
void UIButtonSheetBase::dismissWithClickedButtonIndex(NSInteger index, bool)
{
    if (!m_shown)
        return;
    QPointer<UIButtonSheetBase> self(this);
    willDismiss(index);
    if (!self)
        return;
    // The sheet leaves the list and gives up the keyboard before didDismiss(), so a delegate that
    // shows another sheet from there finds this one gone.
    m_shown = false;
    shown().removeAll(this);
    qApp->removeEventFilter(this);
    removeFromSuperview();
    didDismiss(index);
    if (!self)
        return;
    emit didDismissWithButtonIndex(index);
    // Deferred because the call may come from a button inside this very sheet, whose handler is
    // still running.
    if (self)
        deleteLater();
}

void UIButtonSheetBase::mousePressEvent(QMouseEvent* e)
{
    // Accepting the press keeps it from going on to the parent widget.
    e->accept();
    // Goes straight to the dismissal, so clicked() and its signal do not run here, unlike Escape
    // on a sheet with a cancel button.
    if (m_tapOutsideCancels && m_box && !m_box->frame().contains(e->position()))
        dismissWithClickedButtonIndex(m_cancel, true);
}

bool UIButtonSheetBase::eventFilter(QObject* watched, QEvent* event)
{
    // With several sheets up, only the one shown last answers the keys.
    if (event->type() != QEvent::KeyPress || !m_shown || shown().isEmpty() || shown().last() != this)
        return false;
    // Keys typed in another window are not for this sheet.
    auto* target = qobject_cast<QWidget*>(watched);
    // The filter sits on the application and sees events for all its objects; a receiver that is
    // not a widget, such as a QWindow, is passed over.
    if (!target || target->window() != window())
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Taken even without a default button: the field under the sheet (a chat input) must not send.
        if (defaultButtonIndex() >= 0)
            tapButtonAtIndex(defaultButtonIndex());
        return true;
    // Taken even when pressEscape() finds nothing to do.
    case Qt::Key_Escape: pressEscape(); return true;
    default: return false;
    }
}

// A cancel button counts as tapped; without one, a sheet that closes on an outside press is
// dismissed, and a lone button is tapped. An alert with two buttons and no cancel stays open.
void UIButtonSheetBase::pressEscape()
{
    if (m_cancel >= 0)
        tapButtonAtIndex(m_cancel);
    else if (m_tapOutsideCancels)
        dismissWithClickedButtonIndex(m_cancel, true);
    else if (numberOfButtons() == 1)
        tapButtonAtIndex(0);
}

// Removes the old box and tells relayout() whether to build a new one.
bool UIButtonSheetBase::dropBox()
{
    if (m_box) {
        m_box->removeFromSuperview();
        // Deferred since a button in the old box may be the one whose handler led here.
        m_box->deleteLater();
        m_box = nullptr;
    }
    return m_shown;
}

UIButton* UIButtonSheetBase::makeButton(NSInteger index, bool bold, const UIColor& color)
{
    auto* b = new UIButton;
    b->setTitle(m_buttons.value(int(index)), UIControlStateNormal);
    b->setTitleColor(color, UIControlStateNormal);
    b->titleLabel()->setFont(bold ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17));
    b->setBackgroundColor(UIColor::colorWithWhite(0.98, 1));
    b->setTag(index);
    // The index is captured by value, so the tap reports the button's place in m_buttons and not
    // its place on screen.
    b->addTarget(this, [this, index](UIControl*) { tapButtonAtIndex(index); }, UIControlEventTouchUpInside);
    return b;
}

// --------------------------------------------------------------------------------------------------------
// UIAlertView

UIAlertView::UIAlertView(const QString& title, const QString& message, UIAlertViewDelegate* delegate,
                         const QString& cancelButtonTitle, const QStringList& otherButtonTitles)
    : UIButtonSheetBase(title), m_message(message), m_delegate(delegate)
{
    // Tests for null, not for empty: an empty but non-null title still makes a button. With a
    // cancel button the others start at index 1, without one at 0.
    if (!cancelButtonTitle.isNull()) {
        m_buttons.append(cancelButtonTitle);
        m_cancel = 0;
    }
    m_buttons.append(otherButtonTitles);
}

NSInteger UIAlertView::firstOtherButtonIndex() const
{
    for (NSInteger i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancel)
            return i;
    return -1;
}

// The button that Return taps. With Cancel at 0 and OK at 1 it is 1; with Cancel alone it is 0.
NSInteger UIAlertView::defaultButtonIndex() const
{
    const NSInteger other = firstOtherButtonIndex();
    return other >= 0 ? other : m_cancel;
}

// With no view given, the alert goes over the key window.
void UIAlertView::show() { showOver(nullptr); }

QList<UIAlertView*> UIAlertView::visibleAlerts()
{
    QList<UIAlertView*> out;
    for (const auto& s : shown())
        if (auto* a = qobject_cast<UIAlertView*>(s.data()))
            out.append(a);
    return out;
}

QStringList UIAlertView::shownButtonTitles() const
{
    // Two buttons sit side by side with cancel on the left; more are stacked with cancel last.
    QStringList out;
    // With cancel at 0, the list Cancel, A, B is shown as A, B, Cancel. Without a cancel button
    // the list order stands.
    if (m_buttons.size() == 2 || m_cancel < 0) {
        if (m_cancel >= 0)
            out.append(m_buttons.value(int(m_cancel)));
        for (int i = 0; i < m_buttons.size(); ++i)
            if (i != m_cancel)
                out.append(m_buttons[i]);
        return out;
    }
    for (int i = 0; i < m_buttons.size(); ++i)
        if (i != m_cancel)
            out.append(m_buttons[i]);
    out.append(m_buttons.value(int(m_cancel)));
    return out;
}

// Rebuilds the whole box from the top down, with y as the running edge: title, message, then the
// buttons in the order of shownButtonTitles().
void UIAlertView::relayout()
{
    if (!dropBox())
        return;
    const CGFloat w = 270;
    m_box = new UIView;
    m_box->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    m_box->layer()->setCornerRadius(7);
    m_box->layer()->setMasksToBounds(true);
    CGFloat y = 20;
    auto addLabel = [&](const QString& text, const UIFont& font) {
        // An empty text takes no room, not even the 6 points of spacing.
        if (text.isEmpty())
            return;
        auto* l = new UILabel(CGRect(16, y, w - 32, 0));
        l->setText(text);
        l->setFont(font);
        l->setNumberOfLines(0);
        l->setTextAlignment(NSTextAlignmentCenter);
        const CGSize s = l->sizeThatFits(CGSize(w - 32, 1000));
        l->setFrame(CGRect(16, y, w - 32, s.height()));
        m_box->addSubview(l);
        y += s.height() + 6;
    };
    addLabel(m_title, UIFont::boldSystemFontOfSize(17));
    addLabel(m_message, UIFont::systemFontOfSize(14));
    y += 14;
    const QStringList order = shownButtonTitles();
    const bool sideBySide = order.size() == 2;
    // Turns the shown titles back into button indexes. Each title takes the first matching index
    // not yet used, so two equal titles still yield two buttons.
    QList<NSInteger> indexes;
    for (const QString& t : order) {
        NSInteger idx = -1;
        for (int i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i] == t && !indexes.contains(i)) {
                idx = i;
                break;
            }
        indexes.append(idx);
    }
    for (int k = 0; k < indexes.size(); ++k) {
        UIButton* b = makeButton(indexes[k], indexes[k] == m_cancel, UIApplication::tintColor());
        // Whole points on both sides: 269 / 2 is floored to 134, the second button starts at 135
        // and is 135 wide, which fills the 270.
        const CGFloat left = std::floor((w - kSeparator) / 2);
        if (sideBySide)
            b->setFrame(k ? CGRect(left + kSeparator, y, w - left - kSeparator, 44) : CGRect(0, y, left, 44));
        else
            b->setFrame(CGRect(0, y + k * (44 + kSeparator), w, 44));
        m_box->addSubview(b);
    }
    // Three stacked buttons take 3 * 45 - 1 = 134 points, as no line follows the last one.
    const CGFloat h = y + (sideBySide ? 44 : indexes.size() * (44 + kSeparator) - kSeparator);
    m_box->setFrame(CGRect((frame().width() - w) / 2, (frame().height() - h) / 2, w, h));
    addSubview(m_box);
}

// The base calls this for a tap only; a dismissal from code reaches just the two hooks below.
// Without a delegate nothing is passed on.
void UIAlertView::clicked(NSInteger index)
{
    if (UIAlertViewDelegate* d = delegate())
        d->alertViewClickedButtonAtIndex(this, index);
}

void UIAlertView::willDismiss(NSInteger index)
{
    if (UIAlertViewDelegate* d = delegate())
        d->alertViewWillDismissWithButtonIndex(this, index);
}

void UIAlertView::didDismiss(NSInteger index)
{
    if (UIAlertViewDelegate* d = delegate())
        d->alertViewDidDismissWithButtonIndex(this, index);
}

// --------------------------------------------------------------------------------------------------------
// UIActionSheet

UIActionSheet::UIActionSheet(const QString& title, UIActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                             const QString& destructiveButtonTitle, const QStringList& otherButtonTitles)
    : UIButtonSheetBase(title), m_delegate(delegate)
{
    // Lets a press outside the box close the sheet.
    m_tapOutsideCancels = true;
    if (!destructiveButtonTitle.isNull()) {
        m_buttons.append(destructiveButtonTitle);
        m_destructive = 0;
    }
    m_buttons.append(otherButtonTitles);
    if (!cancelButtonTitle.isNull()) {
        m_buttons.append(cancelButtonTitle);
        // Cancel comes last here, unlike in an alert: a destructive button, two others and cancel
        // get the indexes 0, 1, 2 and 3. A button added later follows cancel in the list but is
        // still shown above it.
        m_cancel = NSInteger(m_buttons.size()) - 1;
    }
}

NSInteger UIActionSheet::firstOtherButtonIndex() const
{
    for (NSInteger i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancel && i != m_destructive)
            return i;
    return -1;
}

void UIActionSheet::showInView(UIView* view) { showOver(view); }

QList<UIActionSheet*> UIActionSheet::visibleSheets()
{
    QList<UIActionSheet*> out;
    for (const auto& s : shown())
        if (auto* a = qobject_cast<UIActionSheet*>(s.data()))
            out.append(a);
    return out;
}

QStringList UIActionSheet::shownButtonTitles() const
{
    QStringList out;
    for (int i = 0; i < m_buttons.size(); ++i)
        if (i != m_cancel)
            out.append(m_buttons[i]);
    if (m_cancel >= 0 && m_cancel < m_buttons.size())
        out.append(m_buttons[int(m_cancel)]);
    return out;
}

// Builds two blocks at the bottom of the sheet: a rounded group with the title and the ordinary
// buttons, and below it the cancel button on its own.
void UIActionSheet::relayout()
{
    if (!dropBox())
        return;
    const CGFloat w = frame().width() - 16;
    m_box = new UIView;
    CGFloat y = 0;
    auto* group = new UIView;
    group->setBackgroundColor(UIColor::colorWithWhite(0.85, 1));
    group->layer()->setCornerRadius(4);
    group->layer()->setMasksToBounds(true);
    m_box->addSubview(group);
    if (!m_title.isEmpty()) {
        auto* l = new UILabel(CGRect(16, 0, w - 32, 44));
        l->setText(m_title);
        l->setNumberOfLines(0);
        l->setFont(UIFont::systemFontOfSize(13));
        l->setTextColor(UIColor::colorWithWhite(0.56, 1));
        l->setTextAlignment(NSTextAlignmentCenter);
        // Room for the text plus 20 points, but at least 44: a text 20 high gives 44, one 40 high
        // gives 60.
        const CGFloat h = qMax<CGFloat>(44, l->sizeThatFits(CGSize(w - 32, 1000)).height() + 20);
        l->setFrame(CGRect(16, 0, w - 32, h));
        auto* bg = new UIView(CGRect(0, 0, w, h));
        bg->setBackgroundColor(UIColor::colorWithWhite(0.98, 1));
        // The background spans the full width under the inset label, so it must be added first.
        group->addSubview(bg);
        group->addSubview(l);
        y = h + kSeparator;
    }
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i == m_cancel)
            continue;
        UIButton* b = makeButton(i, false, i == m_destructive ? UIColor::colorWithRed(1, 0.23, 0.19, 1) : UIApplication::tintColor());
        b->setFrame(CGRect(0, y, w, 44));
        group->addSubview(b);
        y += 44 + kSeparator;
    }
    // The loop leaves a separator after the last button, which the group drops: two buttons
    // without a title bring y to 90 and the group to 89.
    group->setFrame(CGRect(0, 0, w, qMax<CGFloat>(0, y - kSeparator)));
    CGFloat h = y;
    if (m_cancel >= 0 && m_cancel < m_buttons.size()) {
        UIButton* c = makeButton(m_cancel, true, UIApplication::tintColor());
        c->layer()->setCornerRadius(4);
        c->layer()->setMasksToBounds(true);
        // In that example cancel starts at 98 and the box ends up 142 high.
        c->setFrame(CGRect(0, h + 8, w, 44));
        m_box->addSubview(c);
        h += 8 + 44;
    }
    // Measured from the bottom edge, so a taller box grows upwards and keeps its 8 points of
    // margin.
    m_box->setFrame(CGRect(8, frame().height() - h - 8, w, h));
    addSubview(m_box);
}

void UIActionSheet::clicked(NSInteger index)
{
    if (UIActionSheetDelegate* d = delegate())
        d->actionSheetClickedButtonAtIndex(this, index);
}

void UIActionSheet::willDismiss(NSInteger index)
{
    if (UIActionSheetDelegate* d = delegate())
        d->actionSheetWillDismissWithButtonIndex(this, index);
}

void UIActionSheet::didDismiss(NSInteger index)
{
    if (UIActionSheetDelegate* d = delegate())
        d->actionSheetDidDismissWithButtonIndex(this, index);
}
