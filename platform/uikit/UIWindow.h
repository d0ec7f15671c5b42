#pragma once
// UIWindow: the one top-level widget whose root controller can be replaced, with overlays (waiting overlay,
// pop-ups) above the root. A person may resize it down to kMinimumSize; what fills it follows.
#include "UIScreen.h"
#include "UIViewController.h"

class UIWindow : public UIView {
    Q_OBJECT
public:
    static constexpr CGSize kMinimumSize{320, 480};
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
    // Escape nobody took (an alert takes its own): leaves the top screen as its bar's back button does.
    void keyPressEvent(QKeyEvent* e) override;
    // A person resized the window: the screen takes the new size (UIScreen's too, for the key window) and the
    // views that filled the window fill it again and lay themselves out anew.
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<UIViewController> m_root;
    bool m_visible = false;
};
