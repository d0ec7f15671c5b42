#pragma once
// UIScreen (a phone-sized screen in points, 375 by 667 by default), UIDevice and UIWindow: the one top-level
// widget whose root controller can be replaced, with overlays (waiting overlay, pop-ups) above the root.
#include "UIViewController.h"

class UIScreen {
public:
    static UIScreen* mainScreen();
    CGRect bounds() const { return CGRect(CGPointZero, m_size); }
    void setSize(const CGSize& s) { m_size = s; }
    // Pixels per point (Qt's device pixel ratio; QT_SCALE_FACTOR scales the whole window).
    qreal scale() const;

private:
    CGSize m_size{375, 667};
};

class UIDevice {
public:
    static UIDevice* currentDevice();
    QString systemVersion() const { return m_systemVersion; }
    void setSystemVersion(const QString& v) { m_systemVersion = v; }
    QString model() const { return QStringLiteral("Desktop"); }

private:
    QString m_systemVersion = QStringLiteral("7.1");
};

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
