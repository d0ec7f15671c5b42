#pragma once
// UITabBarController: a row of tabs at the bottom choosing one of its controllers. Its view holds the content
// container as the first subview and the tab bar as the second.
#include "UIViewController.h"
#include "UIWeak.h"

class UITabBarController;
class UIButton;

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool tabBarControllerShouldSelectViewController(UITabBarController*, UIViewController*) { return true; }
    virtual void tabBarControllerDidSelectViewController(UITabBarController*, UIViewController*) {}
};

class UITabBar : public UIView {
    Q_OBJECT
public:
    static constexpr CGFloat kHeight = 49;
    explicit UITabBar(const CGRect& frame = CGRectZero);
    UIColor tintColor() const { return m_tint; }
    void setTintColor(const UIColor& c) { m_tint = c; update(); }
    UIColor barTintColor() const { return m_barTint; }
    void setBarTintColor(const UIColor& c) { m_barTint = c; update(); }
    void setBackgroundImage(const UIImage& image) { m_background = image; update(); }
    // Drawn behind the selected item, stretched over the item's whole width and the bar's height.
    UIImage selectionIndicatorImage() const { return m_indicator; }
    void setSelectionIndicatorImage(const UIImage& image) { m_indicator = image; update(); }
    // Where the indicator lies: the selected item's frame in the bar (empty without items).
    CGRect selectedItemFrame() const { return m_selectedFrame; }
    void drawRect(const CGRect& rect) override;

private:
    friend class UITabBarController;
    UIColor m_tint = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
    UIColor m_barTint = UIColor::colorWithWhite(0.97, 1);
    UIImage m_background;
    UIImage m_indicator;
    CGRect m_selectedFrame;
};

class UITabBarController : public UIViewController {
    Q_OBJECT
public:
    explicit UITabBarController(QObject* parent = nullptr);
    QList<UIViewController*> viewControllers() const;
    void setViewControllers(const QList<UIViewController*>& controllers, bool animated = false);
    NSUInteger selectedIndex() const { return m_selected; }
    void setSelectedIndex(NSUInteger index);
    UIViewController* selectedViewController() const;
    void setSelectedViewController(UIViewController* vc);
    UITabBar* tabBar();
    UITabBarControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UITabBarControllerDelegate* d) { m_delegate.set(d); }
    void loadView() override;

protected:
    QList<UIViewController*> appearanceChildren() const override;

private:
    void rebuildButtons();
    void show(NSUInteger index);
    void tapped(NSUInteger index);
    QList<QPointer<UIViewController>> m_controllers;
    NSUInteger m_selected = 0;
    UIView* m_container = nullptr;
    UITabBar* m_tabBar = nullptr;
    QList<UIButton*> m_buttons;
    UIWeak<UITabBarControllerDelegate> m_delegate;
};
