#pragma once
// ButtonMenuView: a floating button over a screen's main view. A tap opens the menu: a dimmed layer over the
// whole window with a row of function buttons sliding out from the floating button's place; a tap on a function
// button or on the dimmed background closes it, and the function button's tag (1, 2, ...) goes to the delegate.
// Tag 0 (the first function image) only closes the menu.
#include "uikit/UIKit.h"

#include <optional>

// The side to which the open row runs from its anchor.
enum ExpandDirection : NSInteger { ExpandDirectionRight = 0, ExpandDirectionLeft = 1 };
// Accepts 0 and 1; any other value is no direction.
std::optional<ExpandDirection> ExpandDirectionFromInteger(NSInteger value);

class ButtonMenuDelegate {
public:
    virtual ~ButtonMenuDelegate() = default;
    virtual void onClickMenuItem(NSInteger tag) = 0;
};

class ButtonMenuView : public UIView {
    Q_OBJECT
public:
    // initWithParentView:appWindow:center:shrinkImage:expandImage: — the only way to make a menu: it is at once a
    // visible, closed subview of PARENT_VIEW at CENTER (parent coordinates); its layer lies hidden in APP_WINDOW.
    ButtonMenuView(UIView* parentView, UIView* appWindow, const CGPoint& center, const UIImage& shrinkImage,
                   const QList<UIImage>& expandImage);
    // The layer leaves the window with the menu.
    ~ButtonMenuView() override;

    ButtonMenuDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ButtonMenuDelegate* d) { m_delegate.set(d); }
    UIView* parentView() const { return m_parentView; }
    void setParentView(UIView* v) { m_parentView = v; }
    UIView* appWindow() const { return m_appWindow; }
    void setAppWindow(UIView* v) { m_appWindow = v; }
    UIImage shrinkImage() const { return m_shrinkImage; }
    void setShrinkImage(const UIImage& i) { m_shrinkImage = i; }
    QList<UIImage> expandImage() const { return m_expandImage; }
    void setExpandImage(const QList<UIImage>& images) { m_expandImage = images; }
    UIView* containerView() const { return m_containerView; }
    void setContainerView(UIView* v) { m_containerView = v; }
    UIView* bakView() const { return m_bakView; }
    void setBakView(UIView* v) { m_bakView = v; }
    UIButton* shrinkButton() const { return m_shrinkButton; }
    void setShrinkButton(UIButton* b) { m_shrinkButton = b; }
    QList<UIButton*> expandButtons() const { return m_expandButtons; }
    void setExpandButtons(const QList<UIButton*>& b) { m_expandButtons = b; }

    // updateLayout:buttonSpace:center:direction: — new size, spacing, closed centre, direction and anchor, then
    // the closed layout. Buttons that exist keep their bounds. A direction other than 0 and 1 is kept and runs
    // the row as 1 does.
    void updateLayout(const CGSize& buttonSize, CGFloat buttonSpace, const CGPoint& center, NSInteger direction);
    void createSubViews();
    void updateLayout();
    void shrinkMenu();
    void expandMenu();
    void createButtons();
    void shrinkButtonClicked(UIButton* sender);
    void functionButtonClicked(UIButton* sender);
    void viewTapped(UIGestureRecognizer* recognizer);

    bool isExpanded() const { return m_containerView && !m_containerView->isHidden(); }

private:
    // The buttons of the container (the function buttons), in subview order.
    QList<UIButton*> functionButtons() const;
    // The anchor for CENTER from the bounds of parent and window of this moment.
    CGPoint anchorFor(const CGPoint& center) const;

    UIWeak<ButtonMenuDelegate> m_delegate;
    QPointer<UIView> m_parentView;
    QPointer<UIView> m_appWindow;
    UIImage m_shrinkImage;
    QList<UIImage> m_expandImage;
    CGSize m_buttonSize;
    CGFloat m_buttonSpace = 0;
    NSInteger m_dir = ExpandDirectionLeft;
    CGPoint m_shrinkCenter;
    CGPoint m_expandCenter;
    QPointer<UIView> m_containerView;
    UIView* m_bakView = nullptr;
    UIButton* m_shrinkButton = nullptr;
    QList<UIButton*> m_expandButtons;
};
