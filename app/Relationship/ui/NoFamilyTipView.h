#pragma once
// The no-family tip's view: a picture, a title and a line inviting to add relatives or bind a television, the
// rounded add button, the TV button and the back button, centred as one block. Its screen connects the buttons.
#include "uikit/UIKit.h"

class NoFamilyTipView : public UIView {
    Q_OBJECT
public:
    explicit NoFamilyTipView(const CGRect& frame);

    UIButton* btnAdd() const { return m_btnAdd; }
    UIButton* btnBindTV() const { return m_btnBindTV; }
    UIButton* btnBack() const { return m_btnBack; }
    void layoutSubviews() override;

private:
    UIImageView* m_picture;
    UILabel* m_title;
    UILabel* m_text;
    UIButton* m_btnAdd;
    UIButton* m_btnBindTV;
    UIButton* m_btnBack;
};
