#pragma once
// The waiting overlay: a dimmed rounded box with a spinner and the tip text, centred over its host view.
#include "uikit/UIKit.h"

class OLProgressHUD : public UIView {
    Q_OBJECT
public:
    explicit OLProgressHUD(const CGRect& frame);
    QString labelText() const { return m_label->text(); }
    void setLabelText(const QString& text);
    void show(bool animated);
    void layoutSubviews() override;

private:
    UIView* m_box;
    UIActivityIndicatorView* m_spinner;
    UILabel* m_label;
};
