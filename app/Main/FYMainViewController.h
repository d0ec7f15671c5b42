#pragma once
// The home screen's place in the shell: the first controller of the home storyboard's navigation controller.
// Its screen is built by the home-screen work; the shell relies only on the operations below, which it routes
// calls, feed pages and the message box to.
#include "uikit/UIKit.h"

class FYMainViewController : public UIViewController {
    Q_OBJECT
public:
    FYMainViewController();
    virtual void makeCall(const QString& callee, bool withVideo);
    virtual void showSharePage(int page);
    virtual void showFamilySharePage();
    // What the shell asked of the home screen, oldest first ("showSharePage 100", "makeCall 123 video").
    QStringList requests() const { return m_requests; }
    void viewDidLoad() override;

private:
    QStringList m_requests;
};
