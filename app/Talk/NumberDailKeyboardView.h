#pragma once
// The dial pad's keys: twelve keys in four rows (1-9, then pound, 0, star), a delete key that repeats while held
// (one digit at once, one more after 0.8 s, then one every 0.2 s), and the number typed (digits only, at most 11).
// Each key plays its column's tone ("keydown1" to "keydown3"). Main thread; the repeat runs on UIClock.
#include "uikit/UIKit.h"

class NumberDailKeyboardView;

class NumberDailKeyboardViewDelegate {
public:
    virtual ~NumberDailKeyboardViewDelegate() = default;
    // After every digit key (also one dropped past the 11th) and every deletion.
    virtual void keyboardViewValueUpdate(NumberDailKeyboardView* keyboard) = 0;
    virtual void keyboardViewDail(NumberDailKeyboardView* keyboard) = 0;
};

class NumberDailKeyboardView : public UIView {
    Q_OBJECT
public:
    static constexpr int kMaxDigits = 11;
    static constexpr int kPoundTag = 10;
    static constexpr int kZeroTag = 11;
    static constexpr int kStarTag = 12;
    static constexpr int kDeleteTag = 13;
    static CGFloat height() { return 264; }

    explicit NumberDailKeyboardView(const CGRect& frame);

    void setDelegate(NumberDailKeyboardViewDelegate* d) { m_delegate = d; }
    QString value() const { return m_inputField->text(); }
    // Empties the number without telling the delegate.
    void clear() { m_inputField->setText(QString()); }

    // The key with TAG (1..13).
    UIButton* button(int tag) const { return m_buttons.value(tag - 1); }
    UILabel* inputField() const { return m_inputField; }

    void buttonClicked(UIButton* sender);
    void deleteButtonPress(bool byKey);
    void deleteButtonRelease();

private:
    void fillButtonImage();

    NumberDailKeyboardViewDelegate* m_delegate = nullptr;
    UIImageView* m_bgImageView;
    QList<UIButton*> m_buttons;
    UILabel* m_inputField;
    quint64 m_repeat = 0;
};
