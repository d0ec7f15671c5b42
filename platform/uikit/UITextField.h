#pragma once
// Text input: UITextField (one line) and UITextView (several lines) over Qt's editors, with the delegate's
// shouldChangeCharactersInRange:replacementString: veto on every typed, pasted or deleted piece, a placeholder,
// the return key and secure entry. Small controls: UISwitch, UISegmentedControl, UIActivityIndicatorView,
// UIPageControl and UIDatePicker.
#include "UIControl.h"
#include "UIWeak.h"

#include <QDateTime>

class UITextField;
class UITextView;
class QLineEdit;
class QPlainTextEdit;

enum UIReturnKeyType { UIReturnKeyDefault, UIReturnKeyGo, UIReturnKeyNext, UIReturnKeyDone, UIReturnKeySearch, UIReturnKeySend };
enum UIKeyboardType { UIKeyboardTypeDefault, UIKeyboardTypeNumberPad, UIKeyboardTypePhonePad, UIKeyboardTypeNumbersAndPunctuation, UIKeyboardTypeEmailAddress };
enum UITextFieldViewMode { UITextFieldViewModeNever, UITextFieldViewModeWhileEditing, UITextFieldViewModeUnlessEditing, UITextFieldViewModeAlways };

class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField*) { return true; }
    virtual void textFieldDidBeginEditing(UITextField*) {}
    virtual bool textFieldShouldEndEditing(UITextField*) { return true; }
    virtual void textFieldDidEndEditing(UITextField*) {}
    virtual bool textFieldShouldChangeCharactersInRange(UITextField*, const NSRange&, const QString&) { return true; }
    virtual bool textFieldShouldClear(UITextField*) { return true; }
    virtual bool textFieldShouldReturn(UITextField*) { return true; }
};

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView*) { return true; }
    virtual void textViewDidBeginEditing(UITextView*) {}
    virtual void textViewDidEndEditing(UITextView*) {}
    virtual bool textViewShouldChangeTextInRange(UITextView*, const NSRange&, const QString&) { return true; }
    virtual void textViewDidChange(UITextView*) {}
};

class UITextField : public UIControl {
    Q_OBJECT
public:
    explicit UITextField(const CGRect& frame = CGRectZero);
    QString text() const;
    void setText(const QString& text);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& p);
    UIFont font() const { return m_font; }
    void setFont(const UIFont& f);
    UIColor textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c);
    NSTextAlignment textAlignment() const { return m_alignment; }
    void setTextAlignment(NSTextAlignment a);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool s);
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType t) { m_returnKey = t; }
    UIKeyboardType keyboardType() const { return m_keyboardType; }
    void setKeyboardType(UIKeyboardType t) { m_keyboardType = t; }
    UITextFieldViewMode clearButtonMode() const { return m_clearMode; }
    void setClearButtonMode(UITextFieldViewMode m);
    UIView* leftView() const { return m_leftView; }
    void setLeftView(UIView* v);
    void setLeftViewMode(UITextFieldViewMode m) { m_leftMode = m; layoutSubviews(); }
    UITextFieldDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITextFieldDelegate* d) { m_delegate.set(d); }
    bool isEditing() const;

    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // What typing does: replaces the selection (or inserts at the cursor) with TEXT, if the delegate allows it.
    bool insertText(const QString& text);
    // What the delete key does.
    bool deleteBackward();
    // What the return key does.
    void pressReturn();
    QLineEdit* editor() const { return m_editor; }
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool replace(const NSRange& range, const QString& text);
    QLineEdit* m_editor;
    QString m_placeholder;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
    NSTextAlignment m_alignment = NSTextAlignmentLeft;
    bool m_secure = false;
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
    UIKeyboardType m_keyboardType = UIKeyboardTypeDefault;
    UITextFieldViewMode m_clearMode = UITextFieldViewModeNever;
    UITextFieldViewMode m_leftMode = UITextFieldViewModeNever;
    UIView* m_leftView = nullptr;
    UIWeak<UITextFieldDelegate> m_delegate;
};

class UITextView : public UIView {
    Q_OBJECT
public:
    explicit UITextView(const CGRect& frame = CGRectZero);
    QString text() const;
    void setText(const QString& text);
    UIFont font() const { return m_font; }
    void setFont(const UIFont& f);
    UIColor textColor() const { return m_textColor; }
    void setTextColor(const UIColor& c);
    bool isEditable() const { return m_editable; }
    void setEditable(bool e);
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType t) { m_returnKey = t; }
    NSRange selectedRange() const;
    UITextViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITextViewDelegate* d) { m_delegate.set(d); }
    bool isFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool insertText(const QString& text);
    bool deleteBackward();
    QPlainTextEdit* editor() const { return m_editor; }
    void layoutSubviews() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool replace(const NSRange& range, const QString& text);
    QPlainTextEdit* m_editor;
    UIFont m_font = UIFont::systemFontOfSize(17);
    UIColor m_textColor = UIColor::blackColor();
    bool m_editable = true;
    UIReturnKeyType m_returnKey = UIReturnKeyDefault;
    UIWeak<UITextViewDelegate> m_delegate;
};

class UISwitch : public UIControl {
    Q_OBJECT
public:
    explicit UISwitch(const CGRect& frame = CGRectZero);
    bool isOn() const { return m_on; }
    void setOn(bool on) { setOn(on, false); }
    void setOn(bool on, bool animated);
    UIColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const UIColor& c) { m_onTint = c; update(); }
    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_on = false;
    UIColor m_onTint = UIColor::colorWithRed(0.3, 0.85, 0.39, 1);
};

class UISegmentedControl : public UIControl {
    Q_OBJECT
public:
    explicit UISegmentedControl(const QStringList& items = {});
    NSInteger numberOfSegments() const { return NSInteger(m_items.size()); }
    NSInteger selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(NSInteger i);
    QString titleForSegmentAtIndex(NSInteger i) const { return m_items.value(int(i)); }
    void setTitle(const QString& title, NSInteger segment);
    void insertSegmentWithTitle(const QString& title, NSInteger segment, bool animated);
    void removeAllSegments();
    UIColor tintColor() const { return m_tint; }
    void setTintColor(const UIColor& c) { m_tint = c; update(); }
    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QStringList m_items;
    NSInteger m_selected = -1;
    UIColor m_tint = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
};

enum UIActivityIndicatorViewStyle {
    UIActivityIndicatorViewStyleWhiteLarge,
    UIActivityIndicatorViewStyleWhite,
    UIActivityIndicatorViewStyleGray,
};

class UIActivityIndicatorView : public UIView {
    Q_OBJECT
public:
    explicit UIActivityIndicatorView(UIActivityIndicatorViewStyle style = UIActivityIndicatorViewStyleWhite);
    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return m_style; }
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool h) { m_hidesWhenStopped = h; }
    UIColor color() const { return m_color; }
    void setColor(const UIColor& c) { m_color = c; update(); }
    void drawRect(const CGRect& rect) override;

private:
    void tick();
    UIActivityIndicatorViewStyle m_style;
    UIColor m_color;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
    int m_phase = 0;
    quint64 m_timer = 0;
};

class UIPageControl : public UIControl {
    Q_OBJECT
public:
    explicit UIPageControl(const CGRect& frame = CGRectZero) : UIControl(frame) {}
    NSInteger numberOfPages() const { return m_pages; }
    void setNumberOfPages(NSInteger n);
    NSInteger currentPage() const { return m_current; }
    void setCurrentPage(NSInteger p);
    bool hidesForSinglePage() const { return m_hidesForSingle; }
    void setHidesForSinglePage(bool h) { m_hidesForSingle = h; update(); }
    void setPageIndicatorTintColor(const UIColor& c) { m_dot = c; update(); }
    void setCurrentPageIndicatorTintColor(const UIColor& c) { m_currentDot = c; update(); }
    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    NSInteger m_pages = 0;
    NSInteger m_current = 0;
    bool m_hidesForSingle = false;
    UIColor m_dot = UIColor::colorWithWhite(1, 0.4);
    UIColor m_currentDot = UIColor::whiteColor();
};

enum UIDatePickerMode { UIDatePickerModeTime, UIDatePickerModeDate, UIDatePickerModeDateAndTime };

class UIDatePicker : public UIControl {
    Q_OBJECT
public:
    explicit UIDatePicker(const CGRect& frame = CGRectZero);
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime& d) { setDate(d, false); }
    void setDate(const QDateTime& d, bool animated);
    UIDatePickerMode datePickerMode() const { return m_mode; }
    void setDatePickerMode(UIDatePickerMode m);
    QDateTime minimumDate() const { return m_min; }
    void setMinimumDate(const QDateTime& d);
    QDateTime maximumDate() const { return m_max; }
    void setMaximumDate(const QDateTime& d);
    void layoutSubviews() override;

private:
    void syncEditor();
    QDateTime m_date = QDateTime::currentDateTime();
    QDateTime m_min, m_max;
    UIDatePickerMode m_mode = UIDatePickerModeDateAndTime;
    class QDateTimeEdit* m_editor;
};
