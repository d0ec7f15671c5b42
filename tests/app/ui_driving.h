#pragma once
// Driving screens in offscreen tests as a person would: tap, type, press keys, drop files, read and dismiss the
// alerts, find the screen on top of a window (through presented screens and navigation stacks).
//
// A person can only touch what is on screen: every tap, press and typing goes to a point of the active window,
// the centre of the view meant, and reaches whatever widget is topmost there. A view whose centre lies outside
// its window, or that another view covers (a sibling, an overlay, an alert), or whose window is not the active
// one, cannot be touched: the test fails naming the view and does not touch it.
#include "ol_test_wait.h"
#include "uikit/UIKit.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace uitest {

// How a failure names a view: its class, object name and the text it shows.
inline QString describe(const QWidget* view)
{
    if (!view)
        return QStringLiteral("(no view)");
    QString out = QString::fromLatin1(view->metaObject()->className());
    if (!view->objectName().isEmpty())
        out += QStringLiteral(" \"%1\"").arg(view->objectName());
    if (auto* b = qobject_cast<const UIButton*>(view); b && !b->currentTitle().isEmpty())
        out += QStringLiteral(" titled \"%1\"").arg(b->currentTitle());
    else if (auto* l = qobject_cast<const UILabel*>(view); l && !l->text().isEmpty())
        out += QStringLiteral(" \"%1\"").arg(l->text());
    const QRect g(view->mapTo(view->window(), QPoint(0, 0)), view->size());
    out += QStringLiteral(" at %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
    return out;
}

// Where a person touches VIEW, in its top-level window, or a test failure saying why nobody can.
inline ::testing::AssertionResult touchPoint(UIView* view, QPoint* at, QPoint local = QPoint(-1, -1))
{
    if (!view)
        return ::testing::AssertionFailure() << "no view to touch";
    QCoreApplication::processEvents(); // window activation and deferred layout
    QWidget* top = view->window();
    if (auto* shown = qobject_cast<UIView*>(top))
        shown->layoutTreeIfNeeded(); // as it is drawn before anyone sees it
    const QString name = describe(view);
    if (!view->isVisible())
        return ::testing::AssertionFailure() << name.toStdString() << " is not shown";
    if (!top->isActiveWindow())
        return ::testing::AssertionFailure() << name.toStdString() << " is in a window that is not the active one";
    if (local.x() < 0)
        local = view->rect().center();
    const QPoint p = view->mapTo(top, local);
    if (!top->rect().contains(p))
        return ::testing::AssertionFailure() << name.toStdString() << " has its centre at " << p.x() << "," << p.y()
                                             << ", outside its " << top->width() << "x" << top->height() << " window";
    // A view that takes no touches itself (an emoticon key, a picture) is touched through the container under
    // it, which finds what lies at the point.
    QWidget* hit = top->childAt(p);
    const bool throughContainer = view->testAttribute(Qt::WA_TransparentForMouseEvents) && hit && hit->isAncestorOf(view);
    if (hit != view && !view->isAncestorOf(hit) && !throughContainer)
        return ::testing::AssertionFailure() << name.toStdString() << " is covered there by "
                                             << describe(hit).toStdString();
    *at = p;
    return ::testing::AssertionSuccess();
}

// A left click at P of TOP, delivered as the window system would: to the topmost widget there, passed up to its
// parents while they do not take it.
inline void clickAt(QWidget* top, QPoint p)
{
    QWidget* target = top->childAt(p);
    if (!target)
        target = top;
    QPointer<QWidget> guard(target);
    const QPoint local = target->mapFrom(top, p);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    if (guard)
        QTest::mouseRelease(target, Qt::LeftButton, {}, local);
}

// The button titled TITLE that a person sees in ROOT's window: shown and topmost at its centre (screens may keep
// buttons of the same title under others, as the welcome pages do over the entry view), or null.
inline UIButton* buttonTitled(UIView* root, const QString& title)
{
    if (!root)
        return nullptr;
    QCoreApplication::processEvents();
    for (UIButton* b : root->findChildren<UIButton*>()) {
        QPoint at;
        if (b->currentTitle() == title && touchPoint(b, &at))
            return b;
    }
    return nullptr;
}

// Taps VIEW (a control, a cell, a view with a tap gesture) at its centre, or at LOCAL in its own coordinates.
inline void tap(UIView* view, QPoint local = QPoint(-1, -1))
{
    QPoint at;
    const auto reach = touchPoint(view, &at, local);
    if (!reach) {
        ADD_FAILURE() << "cannot tap: " << reach.message();
        return;
    }
    clickAt(view->window(), at);
}

// Taps the view FIND answers (a cell, a control in a cell) at its centre, or at the point WHERE gives in its own
// coordinates, looking again (FIND is asked again) while the events that run before a touch change it: a table's
// reload gives its rows other cells and may move them, a push slides the new screen in, and a person touches the
// row where it is on screen then, not the cell it had before. The view is touched once two looks in a row find
// the same view at the same place, as long as any condition is waited for; a view not there yet is looked for as
// long. Fails then, or when the view holds still but cannot be touched after a few looks.
inline void tapFound(const std::function<UIView*()>& find, const std::function<QPoint(UIView*)>& where = {})
{
    const auto placed = [](UIView* v) { return v ? v->mapTo(v->window(), QPoint(0, 0)) : QPoint(); };
    std::string why = "no view to touch";
    int refused = 0;
    UIView* target = nullptr;
    UIView* lastView = nullptr;
    QPoint lastPlace;
    QPoint at;
    oltest::waitUntil([&] {
        UIView* view = find();
        const auto reach = touchPoint(view, &at, view && where ? where(view) : QPoint(-1, -1)); // runs the events
        const QPoint seen = placed(view);
        const bool still = view && find() == view && view == lastView && seen == lastPlace;
        lastView = view;
        lastPlace = seen;
        if (!view)
            return false;
        if (!still) {
            why = "the view meant moved each time it was looked up";
            return false; // the events that ran meanwhile put the row meant in another cell or place
        }
        if (reach) {
            target = view;
            return true;
        }
        why = reach.message();
        return ++refused >= 5;
    });
    if (target)
        clickAt(target->window(), at);
    else
        ADD_FAILURE() << "cannot tap: " << why;
}

// Taps the button titled TITLE under ROOT once a person can touch it: a bar's or a sheet's buttons are set up by
// the events that follow a push or a reply, and may not be there yet when the screen before them is.
inline void tapTitled(UIView* root, const QString& title)
{
    tapFound([root, title] { return buttonTitled(root, title); });
}

// A finger held on VIEW from its centre (or LOCAL in its coordinates): moved (to a point of VIEW's own coordinates, which may lie outside it)
// and lifted where it is; lifted at once if the test does not lift it.
class Touch {
public:
    explicit Touch(UIView* view, QPoint local = QPoint(-1, -1)) : m_view(view)
    {
        const auto reach = touchPoint(view, &m_at, local);
        if (!reach) {
            ADD_FAILURE() << "cannot press: " << reach.message();
            return;
        }
        QWidget* top = view->window();
        m_target = top->childAt(m_at);
        m_down = m_at;
        QTest::mousePress(m_target, Qt::LeftButton, {}, m_target->mapFrom(top, m_at));
    }
    ~Touch() { lift(); }
    Touch(const Touch&) = delete;
    Touch& operator=(const Touch&) = delete;
    void moveTo(QPoint local)
    {
        if (!m_target || !m_view)
            return;
        m_at = m_view->mapTo(m_view->window(), local);
        QTest::mouseMove(m_target, m_target->mapFrom(m_view->window(), m_at));
    }
    // Moved OFFSET points from where the finger went down, in the window: a drag that carries VIEW with it (a card
    // following the finger) is driven by where the finger is, not by where the view has gone.
    void moveBy(QPoint offset)
    {
        if (!m_target || !m_view)
            return;
        m_at = m_down + offset;
        QTest::mouseMove(m_target, m_target->mapFrom(m_view->window(), m_at));
    }
    // Lifted at LOCAL (VIEW's coordinates) with no move seen on the way, as when a scroll view took the moves.
    void liftAt(QPoint local)
    {
        if (m_view)
            m_at = m_view->mapTo(m_view->window(), local);
        lift();
    }
    void lift()
    {
        if (m_target && m_view)
            QTest::mouseRelease(m_target, Qt::LeftButton, {}, m_target->mapFrom(m_view->window(), m_at));
        m_target = nullptr;
    }

private:
    QPointer<UIView> m_view;
    QPointer<QWidget> m_target;
    QPoint m_at;
    QPoint m_down;
};

// Turns SWITCH on or off with a tap, when it is not that way already.
inline void setSwitch(UISwitch* control, bool on)
{
    if (control && control->isOn() != on)
        tap(control);
}

// Taps the row at INDEX of TABLE, which must be on screen.
inline void tapRow(UITableView* table, const NSIndexPath& index)
{
    if (table && !table->cellForRowAtIndexPath(index)) {
        table->scrollToRowAtIndexPath(index, UITableViewScrollPositionMiddle, false); // a finger scrolls to it
        table->layoutTreeIfNeeded();
    }
    UITableViewCell* cell = table ? table->cellForRowAtIndexPath(index) : nullptr;
    if (!cell) {
        ADD_FAILURE() << "cannot tap row " << index.section() << "/" << index.row() << " of "
                      << describe(table).toStdString() << ": it is not on screen";
        return;
    }
    tap(cell);
}

// Swipes the row at INDEX of TABLE from right to left, as a finger does to delete it (the table shows the row's
// delete button when its data source allows it).
inline void swipeRow(UITableView* table, const NSIndexPath& index)
{
    QCoreApplication::processEvents(); // a reload waiting to run replaces the cells
    if (table)
        table->layoutTreeIfNeeded();
    if (table && !table->cellForRowAtIndexPath(index)) {
        table->scrollToRowAtIndexPath(index, UITableViewScrollPositionMiddle, false);
        table->layoutTreeIfNeeded();
    }
    UITableViewCell* cell = table ? table->cellForRowAtIndexPath(index) : nullptr;
    if (!cell) {
        ADD_FAILURE() << "cannot swipe row " << index.section() << "/" << index.row() << ": it is not on screen";
        return;
    }
    const QPoint from(int(cell->width() * 3 / 4), cell->height() / 2);
    Touch finger(cell, from);
    for (int step = 1; step <= 4; ++step)
        finger.moveTo(from - QPoint(step * cell->width() / 8, 0));
    finger.lift();
}

// Swipes the row and taps the delete button that comes up. A reload landing between the swipe and the touch (an
// answer the screen was waiting for) closes the button, as it does on a phone, and the person swipes again.
inline void swipeToDelete(UITableView* table, const NSIndexPath& index)
{
    std::string why = "shows no delete button after a swipe";
    for (int attempt = 0; attempt < 3; ++attempt) {
        swipeRow(table, index);
        UITableViewCell* cell = table ? table->cellForRowAtIndexPath(index) : nullptr;
        if (!cell || !cell->isShowingDeleteConfirmation())
            continue;
        UIView* button = cell->deleteConfirmationButton();
        QPoint at;
        const auto reach = touchPoint(button, &at); // runs the events waiting, a reload among them
        if (reach && table->cellForRowAtIndexPath(index) == cell && cell->isShowingDeleteConfirmation()) {
            clickAt(button->window(), at);
            return;
        }
        why = reach ? std::string("closed its delete button before the touch") : reach.message();
    }
    ADD_FAILURE() << "row " << index.section() << "/" << index.row() << ": " << why;
}

// Taps the button titled TITLE of SHEET (an alert or an action sheet), which must be shown and in reach.
inline void tapSheetButton(UIButtonSheetBase* sheet, const QString& title)
{
    if (!sheet || !sheet->isVisible()) {
        ADD_FAILURE() << "no sheet is shown to tap \"" << title.toStdString() << "\" on";
        return;
    }
    if (UIButton* b = buttonTitled(sheet, title))
        return tap(b);
    ADD_FAILURE() << "the sheet shows no button \"" << title.toStdString() << "\" in reach; it shows "
                  << sheet->shownButtonTitles().join(QStringLiteral(", ")).toStdString();
}

// Taps the button at INDEX (UIKit's index: an alert's cancel first, a sheet's cancel last) of SHEET, found by the
// title it shows.
inline void tapSheetButtonAtIndex(UIButtonSheetBase* sheet, NSInteger index)
{
    if (!sheet || index < 0 || index >= sheet->numberOfButtons()) {
        ADD_FAILURE() << "no button " << index << " on the sheet";
        return;
    }
    for (UIButton* b : sheet->findChildren<UIButton*>())
        if (b->tag() == index)
            return tap(b);
    ADD_FAILURE() << "the sheet shows no button " << index << " (" << sheet->buttonTitleAtIndex(index).toStdString() << ")";
}

// Taps the dimmed area around SHEET's buttons (an action sheet's cancel without a cancel button).
inline void tapOutside(UIButtonSheetBase* sheet)
{
    if (sheet)
        tap(sheet, QPoint(sheet->width() / 2, 4));
}

// Taps the back button of the navigation bar over SCREEN ("返回" or the bar's own back button).
inline void tapBack(UIViewController* screen)
{
    UINavigationController* nav = screen ? screen->navigationController() : nullptr;
    UIButton* back = nav ? nav->navigationBar()->backActionButton() : nullptr;
    if (!back) {
        ADD_FAILURE() << "no back button over the screen";
        return;
    }
    tap(back);
}

// Taps the field and types TEXT into it one character at a time, as the keyboard does.
template <class Field>
void type(Field* field, const QString& text)
{
    QPoint at;
    const auto reach = touchPoint(field, &at);
    if (!reach) {
        ADD_FAILURE() << "cannot type: " << reach.message();
        return;
    }
    if (!field->isFirstResponder())
        clickAt(field->window(), at);
    for (const QChar c : text)
        field->insertText(QString(c));
}

// A key pressed on the keyboard (with MODIFIERS held): it goes to the active window's focused widget, or to the
// window itself when nothing there has the focus, and up through the parents that do not take it.
inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QCoreApplication::processEvents();
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (!target) {
        ADD_FAILURE() << "no active window takes the key";
        return;
    }
    QTest::keyClick(target, key, modifiers);
}

// DATA dragged from another program and dropped on the centre of VIEW: the drag enters, and the drop lands, on
// the first widget there (the topmost, else its parents) that takes drops.
inline void drop(UIView* view, const QMimeData& data)
{
    QPoint at;
    const auto reach = touchPoint(view, &at);
    if (!reach) {
        ADD_FAILURE() << "cannot drop: " << reach.message();
        return;
    }
    QWidget* top = view->window();
    QWidget* target = top->childAt(at);
    while (target && !target->acceptDrops())
        target = target->parentWidget();
    if (!target) {
        ADD_FAILURE() << "nothing at " << describe(view).toStdString() << " takes drops";
        return;
    }
    const QPoint local = target->mapFrom(top, at);
    QDragEnterEvent enter(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        ADD_FAILURE() << describe(target).toStdString() << " refuses the drag";
        return;
    }
    QDropEvent dropped(QPointF(local), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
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
