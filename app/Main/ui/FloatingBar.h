#pragma once
// The thin bar the tab screen floats under the navigation bar (the profile invitation, the connection notice): a
// button over the whole bar with the title, and a square picture at its right end.
#include "uikit/UIKit.h"

#include <functional>

class FloatingBar : public UIView {
    Q_OBJECT
public:
    FloatingBar(const CGRect& frame, const QString& title, const QString& indicatorImage);
    std::function<void()> pressedBlock() const { return m_pressedBlock; }
    void setPressedBlock(std::function<void()> block) { m_pressedBlock = std::move(block); }
    UIButton* btnTip() const { return m_btnTip; }
    UIImageView* imgViewIndicator() const { return m_imgViewIndicator; }
    QString title() const { return m_title; }
    void buttonPressed();

private:
    void createSubControls();
    QString m_title;
    QString m_indicatorImage;
    UIButton* m_btnTip = nullptr;
    UIImageView* m_imgViewIndicator = nullptr;
    std::function<void()> m_pressedBlock;
};
