#pragma once
// Alerts and action sheets shown over the key window, answered by button index (to a delegate and through the
// clickedButtonAtIndex signal for block handlers). Index rules as in UIKit: an alert's cancel button is 0 and the
// other buttons follow; an action sheet lists the destructive button first, then the others, then cancel last.
// Buttons added later take the next index.
// On the desktop the newest sheet of the active window answers the keyboard: Return presses an alert's default
// button, Escape its cancel button (a sheet's cancel, or a dismissal as a tap outside it does).
#include "UIButton.h"
#include "UIWeak.h"

class UIAlertView;
class UIActionSheet;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(UIAlertView*, NSInteger) {}
    virtual void alertViewCancel(UIAlertView*) {}
    virtual void alertViewWillDismissWithButtonIndex(UIAlertView*, NSInteger) {}
    virtual void alertViewDidDismissWithButtonIndex(UIAlertView*, NSInteger) {}
};

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(UIActionSheet*, NSInteger) {}
    virtual void actionSheetCancel(UIActionSheet*) {}
    virtual void actionSheetWillDismissWithButtonIndex(UIActionSheet*, NSInteger) {}
    virtual void actionSheetDidDismissWithButtonIndex(UIActionSheet*, NSInteger) {}
};

// What alerts and sheets share: titled buttons by index, showing over the window, dismissal.
class UIButtonSheetBase : public UIView {
    Q_OBJECT
public:
    NSInteger addButtonWithTitle(const QString& title);
    QString buttonTitleAtIndex(NSInteger index) const { return m_buttons.value(int(index)); }
    NSInteger numberOfButtons() const { return NSInteger(m_buttons.size()); }
    NSInteger cancelButtonIndex() const { return m_cancel; }
    void setCancelButtonIndex(NSInteger i) { m_cancel = i; relayout(); }
    QString title() const { return m_title; }
    void setTitle(const QString& t) { m_title = t; relayout(); }
    bool isVisible() const { return m_shown; }
    // What a tap on the button at INDEX does: the click, then the dismissal.
    void tapButtonAtIndex(NSInteger index);
    void dismissWithClickedButtonIndex(NSInteger index, bool animated);
    // The titles in the order they appear on screen, top to bottom (tests and screenshots).
    virtual QStringList shownButtonTitles() const = 0;
    // What Return presses: an alert's first button other than cancel, else its cancel; -1 for none.
    virtual NSInteger defaultButtonIndex() const { return -1; }

signals:
    void clickedButtonAtIndex(NSInteger index);
    void didDismissWithButtonIndex(NSInteger index);

protected:
    explicit UIButtonSheetBase(const QString& title);
    void showOver(UIView* host);
    virtual void relayout() = 0;
    virtual void clicked(NSInteger) {}
    virtual void willDismiss(NSInteger) {}
    virtual void didDismiss(NSInteger) {}
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // What Escape does: the cancel button, the only button of an alert without one, else as a tap outside.
    void pressEscape();
    UIButton* makeButton(NSInteger index, bool bold, const UIColor& color);
    // Removes the laid-out box; answers whether the sheet is shown (and so needs a new one).
    bool dropBox();
    QString m_title;
    QStringList m_buttons;
    NSInteger m_cancel = -1;
    bool m_shown = false;
    UIView* m_box = nullptr;
    bool m_tapOutsideCancels = false;
};

enum UIAlertViewStyle { UIAlertViewStyleDefault, UIAlertViewStyleSecureTextInput, UIAlertViewStylePlainTextInput };

class UIAlertView : public UIButtonSheetBase {
    Q_OBJECT
public:
    UIAlertView(const QString& title, const QString& message, UIAlertViewDelegate* delegate,
                const QString& cancelButtonTitle, const QStringList& otherButtonTitles = {});
    QString message() const { return m_message; }
    void setMessage(const QString& m) { m_message = m; relayout(); }
    NSInteger firstOtherButtonIndex() const;
    NSInteger defaultButtonIndex() const override;
    UIAlertViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UIAlertViewDelegate* d) { m_delegate.set(d); }
    void show();
    QStringList shownButtonTitles() const override;
    // Every alert on screen now, oldest first.
    static QList<UIAlertView*> visibleAlerts();

protected:
    void relayout() override;
    void clicked(NSInteger index) override;
    void willDismiss(NSInteger index) override;
    void didDismiss(NSInteger index) override;

private:
    QString m_message;
    UIWeak<UIAlertViewDelegate> m_delegate;
};

class UIActionSheet : public UIButtonSheetBase {
    Q_OBJECT
public:
    UIActionSheet(const QString& title, UIActionSheetDelegate* delegate, const QString& cancelButtonTitle,
                  const QString& destructiveButtonTitle, const QStringList& otherButtonTitles = {});
    NSInteger destructiveButtonIndex() const { return m_destructive; }
    void setDestructiveButtonIndex(NSInteger i) { m_destructive = i; relayout(); }
    NSInteger firstOtherButtonIndex() const;
    UIActionSheetDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UIActionSheetDelegate* d) { m_delegate.set(d); }
    void showInView(UIView* view);
    QStringList shownButtonTitles() const override;
    static QList<UIActionSheet*> visibleSheets();

protected:
    void relayout() override;
    void clicked(NSInteger index) override;
    void willDismiss(NSInteger index) override;
    void didDismiss(NSInteger index) override;

private:
    NSInteger m_destructive = -1;
    UIWeak<UIActionSheetDelegate> m_delegate;
};
