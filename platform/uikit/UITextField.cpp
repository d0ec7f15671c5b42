#include "UITextField.h"

#include "UIApplication.h"
#include "UIClock.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>

namespace {
void styleEditor(QWidget* editor, const UIFont& font, const UIColor& color)
{
    editor->setFont(font);
    QPalette p = editor->palette();
    p.setColor(QPalette::Text, color);
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Window, Qt::transparent);
    p.setColor(QPalette::PlaceholderText, UIColor::colorWithWhite(0.7, 1));
    editor->setPalette(p);
    editor->setAutoFillBackground(false);
}

// What a key press asks of a text input: text to insert, a deletion, or nothing we handle.
enum class KeyIntent { None, Insert, Backspace, Delete, Paste, Cut, Return };
KeyIntent intentOf(QKeyEvent* ke)
{
    if (ke->matches(QKeySequence::Paste))
        return KeyIntent::Paste;
    if (ke->matches(QKeySequence::Cut))
        return KeyIntent::Cut;
    switch (ke->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyIntent::Return;
    case Qt::Key_Backspace: return KeyIntent::Backspace;
    case Qt::Key_Delete: return KeyIntent::Delete;
    default: break;
    }
    if (ke->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return KeyIntent::None;
    const QString t = ke->text();
    if (!t.isEmpty() && t.at(0).isPrint())
        return KeyIntent::Insert;
    return KeyIntent::None;
}
} // namespace

// --------------------------------------------------------------------------------------------------------
// UITextField

UITextField::UITextField(const CGRect& frame) : UIControl(frame), m_editor(new QLineEdit(this))
{
    m_editor->setFrame(false);
    m_editor->setProperty(kUIKitTextInputProperty, true);
    m_editor->installEventFilter(this);
    m_editor->setAttribute(Qt::WA_InputMethodEnabled);
    styleEditor(m_editor, m_font, m_textColor);
    connect(m_editor, &QLineEdit::textChanged, this, [this] { sendActionsForControlEvents(UIControlEventEditingChanged); });
    layoutSubviews();
    m_editor->show();
}

QString UITextField::text() const { return m_editor->text(); }

void UITextField::setText(const QString& text)
{
    const QSignalBlocker block(m_editor);
    m_editor->setText(text);
}

void UITextField::setPlaceholder(const QString& p)
{
    m_placeholder = p;
    m_editor->setPlaceholderText(p);
}

void UITextField::setFont(const UIFont& f)
{
    m_font = f;
    styleEditor(m_editor, m_font, m_textColor);
}

void UITextField::setTextColor(const UIColor& c)
{
    m_textColor = c;
    styleEditor(m_editor, m_font, m_textColor);
}

void UITextField::setTextAlignment(NSTextAlignment a)
{
    m_alignment = a;
    m_editor->setAlignment(a == NSTextAlignmentCenter ? Qt::AlignCenter : (a == NSTextAlignmentRight ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter));
}

void UITextField::setSecureTextEntry(bool s)
{
    m_secure = s;
    m_editor->setEchoMode(s ? QLineEdit::Password : QLineEdit::Normal);
}

void UITextField::setClearButtonMode(UITextFieldViewMode m)
{
    m_clearMode = m;
    m_editor->setClearButtonEnabled(m != UITextFieldViewModeNever);
}

void UITextField::setLeftView(UIView* v)
{
    if (m_leftView) {
        m_leftView->removeFromSuperview();
        m_leftView->deleteLater();
    }
    m_leftView = v;
    if (v)
        addSubview(v);
    layoutSubviews();
}

bool UITextField::isEditing() const { return m_editor->hasFocus(); }
bool UITextField::isFirstResponder() const { return m_editor->hasFocus(); }

bool UITextField::becomeFirstResponder()
{
    if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldBeginEditing(this))
        return false;
    m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool UITextField::resignFirstResponder()
{
    if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldEndEditing(this))
        return false;
    m_editor->clearFocus();
    return true;
}

void UITextField::layoutSubviews()
{
    CGFloat x = 0;
    if (m_leftView && (m_leftMode == UITextFieldViewModeAlways || (m_leftMode == UITextFieldViewModeWhileEditing && isEditing()))) {
        const CGSize s = m_leftView->frame().size();
        m_leftView->setFrame(CGRect(0, (frame().height() - s.height()) / 2, s.width(), s.height()));
        m_leftView->setHidden(false);
        x = s.width();
    } else if (m_leftView) {
        m_leftView->setHidden(true);
    }
    m_editor->setGeometry(QRect(qRound(x), 0, qMax(0, qRound(frame().width() - x)), qRound(frame().height())));
}

bool UITextField::replace(const NSRange& range, const QString& text)
{
    const QString cur = m_editor->text();
    NSRange r = range;
    r.location = qBound<qsizetype>(0, r.location, cur.size());
    r.length = qBound<qsizetype>(0, r.length, cur.size() - r.location);
    if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldChangeCharactersInRange(this, r, text))
        return false;
    QString next = cur;
    next.replace(r.location, r.length, text);
    m_editor->setText(next);
    m_editor->setCursorPosition(int(r.location + text.size()));
    return true;
}

bool UITextField::insertText(const QString& text)
{
    const int start = m_editor->hasSelectedText() ? m_editor->selectionStart() : m_editor->cursorPosition();
    const int len = m_editor->hasSelectedText() ? int(m_editor->selectedText().size()) : 0;
    return replace(NSMakeRange(start, len), text);
}

bool UITextField::deleteBackward()
{
    if (m_editor->hasSelectedText())
        return replace(NSMakeRange(m_editor->selectionStart(), m_editor->selectedText().size()), QString());
    const int pos = m_editor->cursorPosition();
    if (pos == 0)
        return false;
    return replace(NSMakeRange(pos - 1, 1), QString());
}

void UITextField::pressReturn()
{
    QPointer<UITextField> self(this);
    if (UITextFieldDelegate* d = delegate())
        d->textFieldShouldReturn(this);
    if (self)
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

bool UITextField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (intentOf(ke)) {
        case KeyIntent::Insert: insertText(ke->text()); return true;
        case KeyIntent::Backspace: deleteBackward(); return true;
        case KeyIntent::Delete:
            if (m_editor->hasSelectedText())
                deleteBackward();
            else if (m_editor->cursorPosition() < m_editor->text().size())
                replace(NSMakeRange(m_editor->cursorPosition(), 1), QString());
            return true;
        case KeyIntent::Paste: insertText(QApplication::clipboard()->text()); return true;
        case KeyIntent::Cut:
            if (m_editor->hasSelectedText()) {
                QApplication::clipboard()->setText(m_editor->selectedText());
                deleteBackward();
            }
            return true;
        case KeyIntent::Return: pressReturn(); return true;
        case KeyIntent::None: return false;
        }
        return false;
    }
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (!im->commitString().isEmpty()) {
            insertText(im->commitString());
            return true;
        }
        return false;
    }
    case QEvent::FocusIn:
        if (UITextFieldDelegate* d = delegate(); d && !d->textFieldShouldBeginEditing(this)) {
            UIClock::schedule(m_editor, 0, [e = m_editor] { e->clearFocus(); });
            return false;
        }
        if (UITextFieldDelegate* d = delegate())
            d->textFieldDidBeginEditing(this);
        sendActionsForControlEvents(UIControlEventEditingDidBegin);
        layoutSubviews();
        return false;
    case QEvent::FocusOut:
        if (UITextFieldDelegate* d = delegate())
            d->textFieldDidEndEditing(this);
        sendActionsForControlEvents(UIControlEventEditingDidEnd);
        layoutSubviews();
        return false;
    default: return false;
    }
}

// --------------------------------------------------------------------------------------------------------
// UITextView

UITextView::UITextView(const CGRect& frame) : UIView(frame), m_editor(new QPlainTextEdit(this))
{
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setProperty(kUIKitTextInputProperty, true);
    m_editor->installEventFilter(this);
    styleEditor(m_editor, m_font, m_textColor);
    setBackgroundColor(UIColor::whiteColor());
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (UITextViewDelegate* d = delegate())
            d->textViewDidChange(this);
    });
    layoutSubviews();
    m_editor->show();
}

QString UITextView::text() const { return m_editor->toPlainText(); }

void UITextView::setText(const QString& text)
{
    const QSignalBlocker block(m_editor);
    m_editor->setPlainText(text);
}

void UITextView::setFont(const UIFont& f)
{
    m_font = f;
    styleEditor(m_editor, m_font, m_textColor);
}

void UITextView::setTextColor(const UIColor& c)
{
    m_textColor = c;
    styleEditor(m_editor, m_font, m_textColor);
}

void UITextView::setEditable(bool e)
{
    m_editable = e;
    m_editor->setReadOnly(!e);
    m_editor->setProperty(kUIKitTextInputProperty, e);
}

NSRange UITextView::selectedRange() const
{
    const QTextCursor c = m_editor->textCursor();
    return NSMakeRange(c.selectionStart(), c.selectionEnd() - c.selectionStart());
}

bool UITextView::isFirstResponder() const { return m_editor->hasFocus(); }

bool UITextView::becomeFirstResponder()
{
    if (UITextViewDelegate* d = delegate(); d && !d->textViewShouldBeginEditing(this))
        return false;
    m_editor->setFocus(Qt::OtherFocusReason);
    return true;
}

bool UITextView::resignFirstResponder()
{
    m_editor->clearFocus();
    return true;
}

void UITextView::layoutSubviews() { m_editor->setGeometry(QRect(0, 0, qRound(frame().width()), qRound(frame().height()))); }

bool UITextView::replace(const NSRange& range, const QString& text)
{
    if (!m_editable)
        return false;
    const QString cur = m_editor->toPlainText();
    NSRange r = range;
    r.location = qBound<qsizetype>(0, r.location, cur.size());
    r.length = qBound<qsizetype>(0, r.length, cur.size() - r.location);
    if (UITextViewDelegate* d = delegate(); d && !d->textViewShouldChangeTextInRange(this, r, text))
        return false;
    QTextCursor c = m_editor->textCursor();
    c.setPosition(int(r.location));
    c.setPosition(int(r.location + r.length), QTextCursor::KeepAnchor);
    c.insertText(text);
    m_editor->setTextCursor(c);
    return true;
}

bool UITextView::insertText(const QString& text)
{
    const NSRange sel = selectedRange();
    return replace(sel, text);
}

bool UITextView::deleteBackward()
{
    const NSRange sel = selectedRange();
    if (sel.length > 0)
        return replace(sel, QString());
    if (sel.location == 0)
        return false;
    return replace(NSMakeRange(sel.location - 1, 1), QString());
}

bool UITextView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        switch (intentOf(ke)) {
        case KeyIntent::Insert: insertText(ke->text()); return true;
        case KeyIntent::Return: insertText(QStringLiteral("\n")); return true;
        case KeyIntent::Backspace: deleteBackward(); return true;
        case KeyIntent::Delete: {
            const NSRange sel = selectedRange();
            replace(sel.length > 0 ? sel : NSMakeRange(sel.location, 1), QString());
            return true;
        }
        case KeyIntent::Paste: insertText(QApplication::clipboard()->text()); return true;
        case KeyIntent::Cut: {
            const NSRange sel = selectedRange();
            if (sel.length > 0) {
                QApplication::clipboard()->setText(m_editor->textCursor().selectedText());
                replace(sel, QString());
            }
            return true;
        }
        case KeyIntent::None: return false;
        }
        return false;
    }
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(event);
        if (!im->commitString().isEmpty()) {
            insertText(im->commitString());
            return true;
        }
        return false;
    }
    case QEvent::FocusIn:
        if (UITextViewDelegate* d = delegate())
            d->textViewDidBeginEditing(this);
        return false;
    case QEvent::FocusOut:
        if (UITextViewDelegate* d = delegate())
            d->textViewDidEndEditing(this);
        return false;
    default: return false;
    }
}

// --------------------------------------------------------------------------------------------------------
// Small controls

UISwitch::UISwitch(const CGRect& frame) : UIControl(CGRect(frame.topLeft(), CGSize(51, 31))) {}

void UISwitch::setOn(bool on, bool)
{
    m_on = on;
    update();
}

void UISwitch::mouseReleaseEvent(QMouseEvent* e)
{
    const bool inside = rect().contains(e->position().toPoint());
    if (inside && isEnabled()) {
        m_on = !m_on;
        update();
        UIControl::mouseReleaseEvent(e);
        sendActionsForControlEvents(UIControlEventValueChanged);
        return;
    }
    UIControl::mouseReleaseEvent(e);
}

void UISwitch::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QRectF r(0.5, 0.5, frame().width() - 1, frame().height() - 1);
    p->setPen(QPen(UIColor::colorWithWhite(0.9, 1), 1));
    p->setBrush(m_on ? QBrush(m_onTint) : QBrush(Qt::white));
    p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const CGFloat d = r.height() - 2;
    const QRectF knob(m_on ? r.right() - d - 1 : r.left() + 1, r.top() + 1, d, d);
    p->setPen(QPen(UIColor::colorWithWhite(0.8, 1), 0.5));
    p->setBrush(Qt::white);
    p->drawEllipse(knob);
}

UISegmentedControl::UISegmentedControl(const QStringList& items) : UIControl(CGRect(0, 0, 60.0 * qMax<qsizetype>(1, items.size()), 29)), m_items(items) {}

void UISegmentedControl::setSelectedSegmentIndex(NSInteger i)
{
    m_selected = (i >= 0 && i < numberOfSegments()) ? i : -1;
    update();
}

void UISegmentedControl::setTitle(const QString& title, NSInteger segment)
{
    if (segment >= 0 && segment < numberOfSegments())
        m_items[int(segment)] = title;
    update();
}

void UISegmentedControl::insertSegmentWithTitle(const QString& title, NSInteger segment, bool)
{
    m_items.insert(int(qBound(NSInteger(0), segment, numberOfSegments())), title);
    update();
}

void UISegmentedControl::removeAllSegments()
{
    m_items.clear();
    m_selected = -1;
    update();
}

void UISegmentedControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (numberOfSegments() > 0 && isEnabled() && rect().contains(e->position().toPoint())) {
        const NSInteger i = qBound(NSInteger(0), NSInteger(e->position().x() / (frame().width() / numberOfSegments())), numberOfSegments() - 1);
        UIControl::mouseReleaseEvent(e);
        if (i != m_selected) {
            m_selected = i;
            update();
            sendActionsForControlEvents(UIControlEventValueChanged);
        }
        return;
    }
    UIControl::mouseReleaseEvent(e);
}

void UISegmentedControl::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QRectF r(0.5, 0.5, frame().width() - 1, frame().height() - 1);
    p->setPen(QPen(m_tint, 1));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(r, 4, 4);
    if (m_items.isEmpty())
        return;
    const CGFloat w = r.width() / m_items.size();
    p->setFont(UIFont::systemFontOfSize(13));
    for (int i = 0; i < m_items.size(); ++i) {
        const QRectF seg(r.x() + i * w, r.y(), w, r.height());
        if (i == m_selected) {
            QPainterPath clip;
            clip.addRoundedRect(r, 4, 4);
            p->save();
            p->setClipPath(clip);
            p->fillRect(seg, m_tint);
            p->restore();
        }
        if (i > 0)
            p->drawLine(seg.topLeft(), seg.bottomLeft());
        p->setPen(i == m_selected ? QColor(Qt::white) : QColor(m_tint));
        p->drawText(seg, Qt::AlignCenter, m_items[i]);
        p->setPen(QPen(m_tint, 1));
    }
}

UIActivityIndicatorView::UIActivityIndicatorView(UIActivityIndicatorViewStyle style)
    : UIView(CGRect(0, 0, style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20, style == UIActivityIndicatorViewStyleWhiteLarge ? 37 : 20)),
      m_style(style), m_color(style == UIActivityIndicatorViewStyleGray ? UIColor::grayColor() : UIColor::whiteColor())
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

void UIActivityIndicatorView::startAnimating()
{
    if (m_animating)
        return;
    m_animating = true;
    setHidden(false);
    tick();
}

void UIActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    UIClock::cancel(m_timer);
    m_timer = 0;
    if (m_hidesWhenStopped)
        setHidden(true);
}

void UIActivityIndicatorView::tick()
{
    if (!m_animating)
        return;
    m_phase = (m_phase + 1) % 12;
    update();
    m_timer = UIClock::schedule(this, 80, [this] { tick(); });
}

void UIActivityIndicatorView::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const QPointF c(frame().width() / 2, frame().height() / 2);
    const CGFloat outer = qMin(frame().width(), frame().height()) / 2;
    for (int i = 0; i < 12; ++i) {
        QColor col = m_color;
        col.setAlphaF(0.25 + 0.75 * (((i - m_phase + 12) % 12) / 11.0));
        p->save();
        p->translate(c);
        p->rotate(i * 30);
        p->setPen(QPen(col, outer / 5, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(QPointF(0, -outer * 0.5), QPointF(0, -outer * 0.9));
        p->restore();
    }
}

void UIPageControl::setNumberOfPages(NSInteger n)
{
    m_pages = qMax<NSInteger>(0, n);
    m_current = qBound<NSInteger>(0, m_current, qMax<NSInteger>(0, m_pages - 1));
    update();
}

void UIPageControl::setCurrentPage(NSInteger p)
{
    m_current = qBound<NSInteger>(0, p, qMax<NSInteger>(0, m_pages - 1));
    update();
}

void UIPageControl::mouseReleaseEvent(QMouseEvent* e)
{
    UIControl::mouseReleaseEvent(e);
    if (m_pages < 2)
        return;
    // A tap on one side moves one page that way.
    const NSInteger next = e->position().x() < frame().width() / 2 ? m_current - 1 : m_current + 1;
    if (next >= 0 && next < m_pages) {
        m_current = next;
        update();
        sendActionsForControlEvents(UIControlEventValueChanged);
    }
}

void UIPageControl::drawRect(const CGRect&)
{
    if (m_pages == 0 || (m_pages == 1 && m_hidesForSingle))
        return;
    QPainter* p = UIGraphicsGetCurrentContext();
    const CGFloat d = 7, gap = 9;
    const CGFloat total = m_pages * d + (m_pages - 1) * gap;
    CGFloat x = (frame().width() - total) / 2;
    const CGFloat y = (frame().height() - d) / 2;
    p->setPen(Qt::NoPen);
    for (NSInteger i = 0; i < m_pages; ++i, x += d + gap) {
        p->setBrush(i == m_current ? m_currentDot : m_dot);
        p->drawEllipse(QRectF(x, y, d, d));
    }
}

UIDatePicker::UIDatePicker(const CGRect& frame)
    : UIControl(frame.isEmpty() ? CGRect(frame.topLeft(), CGSize(320, 216)) : frame), m_editor(new QDateTimeEdit(this))
{
    m_editor->setCalendarPopup(false);
    m_editor->setAlignment(Qt::AlignCenter);
    m_editor->setFont(UIFont::systemFontOfSize(21));
    connect(m_editor, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& d) {
        if (d == m_date)
            return;
        m_date = d;
        sendActionsForControlEvents(UIControlEventValueChanged);
    });
    syncEditor();
    layoutSubviews();
    m_editor->show();
}

void UIDatePicker::syncEditor()
{
    const QSignalBlocker block(m_editor);
    m_editor->setDisplayFormat(m_mode == UIDatePickerModeDate ? QStringLiteral("yyyy-MM-dd")
                                                              : (m_mode == UIDatePickerModeTime ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm")));
    if (m_min.isValid())
        m_editor->setMinimumDateTime(m_min);
    if (m_max.isValid())
        m_editor->setMaximumDateTime(m_max);
    m_editor->setDateTime(m_date);
}

void UIDatePicker::setDate(const QDateTime& d, bool)
{
    QDateTime v = d;
    if (m_min.isValid() && v < m_min)
        v = m_min;
    if (m_max.isValid() && v > m_max)
        v = m_max;
    m_date = v;
    syncEditor();
}

void UIDatePicker::setDatePickerMode(UIDatePickerMode m)
{
    m_mode = m;
    syncEditor();
}

void UIDatePicker::setMinimumDate(const QDateTime& d)
{
    m_min = d;
    setDate(m_date);
}

void UIDatePicker::setMaximumDate(const QDateTime& d)
{
    m_max = d;
    setDate(m_date);
}

void UIDatePicker::layoutSubviews()
{
    const int h = 44;
    m_editor->setGeometry(QRect(0, qRound((frame().height() - h) / 2), qRound(frame().width()), h));
}
