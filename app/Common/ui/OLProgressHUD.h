#pragma once
// The waiting overlay: a dimmed rounded box with a spinner and the tip text, centred over its host view. In text
// mode it is a tip: the box holds only the text, and hideAfter() takes it away by itself.
#include "uikit/UIKit.h"
#include "uikit/UIWeak.h"

class OLProgressHUD;

// Told when an overlay has gone (after hideAfter()); the overlay is still in its view, which the receiver
// removes it from.
class OLProgressHUDDelegate {
public:
    virtual ~OLProgressHUDDelegate() = default;
    virtual void hudWasHidden(OLProgressHUD* hud) = 0;
};

class OLProgressHUD : public UIView {
    Q_OBJECT
public:
    enum Mode { Indeterminate, Text };

    explicit OLProgressHUD(const CGRect& frame);
    QString labelText() const { return m_label->text(); }
    void setLabelText(const QString& text);
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    OLProgressHUDDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(OLProgressHUDDelegate* d) { m_delegate.set(d); }
    void show(bool animated);
    // Fades out DELAY_MS from now, then tells the delegate; nothing when the overlay is gone before.
    void hideAfter(qint64 delayMs);
    bool isHiding() const { return m_hiding; }
    void layoutSubviews() override;

private:
    UIView* m_box;
    UIActivityIndicatorView* m_spinner;
    UILabel* m_label;
    Mode m_mode = Indeterminate;
    bool m_hiding = false;
    UIWeak<OLProgressHUDDelegate> m_delegate;
};
