#pragma once
// UIWindow: the one top-level widget whose root controller can be replaced, with overlays (waiting overlay,
// pop-ups) above the root.
#include "UIScreen.h"
#include "UIViewController.h"

class UIWindow : public UIView {
    Q_OBJECT
public:
    explicit UIWindow(const CGRect& frame = UIScreen::mainScreen()->bounds());
    ~UIWindow() override;

    UIViewController* rootViewController() const { return m_root.data(); }
    // Replaces the root: the old root disappears and goes away, the new one fills the window below the overlays.
    void setRootViewController(UIViewController* vc);
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // Shown on screen (makeKeyAndVisible was called); appearance calls reach controllers only then.
    bool isVisibleWindow() const { return m_visible; }
    void setFrame(const CGRect& frame) override;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QPointer<UIViewController> m_root;
    bool m_visible = false;
};
