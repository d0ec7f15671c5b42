#pragma once
// The first-use overlay of swipe voting: a picture over the whole window that shows the throws (right votes,
// left passes, a tap opens the entry), gone at the first tap. The screen that shows it keeps the controller.
#include "uikit/UIKit.h"

class VoteMaskVC : public UIViewController {
    Q_OBJECT
public:
    void viewDidLoad() override;
    void viewTapped(UITapGestureRecognizer* recognizer);
    UIImageView* pictureView() const { return m_picture; }

private:
    UIImageView* m_picture = nullptr;
};
