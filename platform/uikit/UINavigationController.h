#pragma once
// UINavigationController: a stack of controllers under a navigation bar; push, pop, pop to a controller, pop to
// root, animated or not, with UIKit's appear and disappear order. UINavigationBar draws the top item with its
// title (or title view), bar button items and back button, in colours from the bar's appearance.
#include "UIGestureRecognizer.h"
#include "UIViewController.h"

#include <QVariantMap>

class UINavigationController;
class UIButton;

struct UINavigationBarAppearance {
    UIColor barTintColor = UIColor::colorWithWhite(0.97, 1);
    UIColor tintColor = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
    QVariantMap titleTextAttributes;
    UIImage backgroundImage;
};

enum UIStatusBarStyle { UIStatusBarStyleDefault, UIStatusBarStyleLightContent };

class UINavigationBar : public UIView {
    Q_OBJECT
public:
    static constexpr CGFloat kStatusBarHeight = 20;
    static constexpr CGFloat kBarHeight = 44;
    explicit UINavigationBar(const CGRect& frame = CGRectZero);
    // The values new bars start with (UIKit's appearance proxy).
    static UINavigationBarAppearance* appearance();

    UIColor barTintColor() const { return m_look.barTintColor; }
    void setBarTintColor(const UIColor& c);
    UIColor tintColor() const { return m_look.tintColor; }
    void setTintColor(const UIColor& c);
    QVariantMap titleTextAttributes() const { return m_look.titleTextAttributes; }
    void setTitleTextAttributes(const QVariantMap& a);
    void setBackgroundImage(const UIImage& image);
    bool isTranslucent() const { return m_translucent; }
    void setTranslucent(bool t) { m_translucent = t; update(); }

    // Shows TOP, with a back button to BACK when TOP has no left items (BACK may be null).
    void showItems(UINavigationItem* top, UINavigationItem* back, std::function<void()> backAction);
    UINavigationItem* topItem() const { return m_top.data(); }
    // The button views on the bar (for tests and screenshots): back button first when shown.
    QList<UIView*> itemViews() const;
    QString shownTitle() const;
    // The button that leaves the top screen: the bar's own back button, else a left item titled "返回" (the
    // screens' own back buttons); null when the bar shows neither.
    UIButton* backActionButton() const;

    void layoutSubviews() override;
    void drawRect(const CGRect& rect) override;

private:
    UIButton* makeButton(UIBarButtonItem* item);
    void clearItemViews();
    UINavigationBarAppearance m_look;
    bool m_translucent = true;
    QPointer<UINavigationItem> m_top;
    QPointer<UINavigationItem> m_back;
    std::function<void()> m_backAction;
    QList<QPointer<UIView>> m_left, m_right;
    QList<UIView*> m_owned; // generated buttons and the title label
    QPointer<UIView> m_titleView;
    UIButton* m_backButton = nullptr;
};

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationControllerWillShowViewController(UINavigationController*, UIViewController*, bool) {}
    virtual void navigationControllerDidShowViewController(UINavigationController*, UIViewController*, bool) {}
};

class UINavigationController : public UIViewController {
    Q_OBJECT
public:
    explicit UINavigationController(UIViewController* rootViewController = nullptr);
    ~UINavigationController() override;

    QList<UIViewController*> viewControllers() const;
    void setViewControllers(const QList<UIViewController*>& controllers, bool animated = false);
    UIViewController* topViewController() const;
    UIViewController* visibleViewController() const;

    void pushViewController(UIViewController* vc, bool animated);
    UIViewController* popViewControllerAnimated(bool animated);
    QList<UIViewController*> popToViewController(UIViewController* vc, bool animated);
    QList<UIViewController*> popToRootViewControllerAnimated(bool animated);

    UINavigationBar* navigationBar();
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden);
    void setNavigationBarHidden(bool hidden, bool animated);
    UIGestureRecognizer* interactivePopGestureRecognizer();

    UINavigationControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(UINavigationControllerDelegate* d) { m_delegate.set(d); }

    void loadView() override;
    // The frame a stacked controller's view gets: below the bar, or the whole view when the bar is hidden, less
    // the top inset.
    CGRect contentFrame() const;
    // Room kept above the stacked screens under the bar, for views a container lays over them there (the tab
    // screen's notice bars): the screens are laid out below it, never under it.
    CGFloat contentTopInset() const { return m_contentTopInset; }
    void setContentTopInset(CGFloat inset);

protected:
    QList<UIViewController*> appearanceChildren() const override;

private:
    friend class UINavigationContainerView;
    void layoutNavigation();
    void refreshBar();
    void transition(UIViewController* from, UIViewController* to, bool forward, bool animated,
                    std::function<void()> after);
    QList<QPointer<UIViewController>> m_stack;
    UIView* m_content = nullptr;
    UINavigationBar* m_bar = nullptr;
    UIPanGestureRecognizer* m_popGesture = nullptr;
    bool m_barHidden = false;
    CGFloat m_contentTopInset = 0;
    UIWeak<UINavigationControllerDelegate> m_delegate;
};
