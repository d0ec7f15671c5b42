/*
 * Shows a floating button in a parent view and, when it is tapped, fans a row of function buttons
 * out over the whole window. The floating button lives in this view, while the function buttons
 * and the dimming layer behind them live in a separate container added to the window. Expanding
 * and shrinking swap which of the two is visible. A tap on the dimming layer or on a function
 * button closes the menu, and the delegate then receives the tag of the chosen button if it is not
 * zero.
 */
#include "ButtonMenuView.h"

#include "Base/OLLog.h"

std::optional<ExpandDirection> ExpandDirectionFromInteger(NSInteger value)
{
    if (value == ExpandDirectionRight || value == ExpandDirectionLeft)
        return ExpandDirection(value);
    return std::nullopt;
}

// createSubViews takes the button size from the shrink image, so it has to run before
// updateLayout, which sizes and centres this view with it.
ButtonMenuView::ButtonMenuView(UIView* parentView, UIView* appWindow, const CGPoint& center, const UIImage& shrinkImage,
                               const QList<UIImage>& expandImage)
    : UIView(CGRectZero), m_parentView(parentView), m_appWindow(appWindow), m_shrinkImage(shrinkImage),
      m_expandImage(expandImage), m_shrinkCenter(center)
{
    m_expandCenter = anchorFor(center);
    createSubViews();
    updateLayout();
}

ButtonMenuView::~ButtonMenuView()
{
    // The container hangs in the window rather than under this view, so it would outlive the menu
    // unless removed here.
    if (m_containerView) {
        m_containerView->removeFromSuperview();
        delete m_containerView.data();
    }
}

CGPoint ButtonMenuView::anchorFor(const CGPoint& c) const
{
    // As far from the window's right and bottom edges as the centre is from the parent's.
    const CGSize p = m_parentView ? m_parentView->bounds().size() : CGSize();
    // With a 320x568 window, a 320x504 parent and a centre of (290, 474), the anchor is (290,
    // 538): 30 from the right and 30 from the bottom in both.
    const CGSize w = m_appWindow ? m_appWindow->bounds().size() : CGSize();
    return CGPoint(w.width() - (p.width() - c.x()), w.height() - (p.height() - c.y()));
}

void ButtonMenuView::createSubViews()
{
    // Without both views nothing is built and the container stays null, which the later methods
    // check for.
    if (!OL_SOFT_ASSERT(m_parentView && m_appWindow))
        return;
    const CGSize parentSize = m_parentView->frame().size();
    setBackgroundColor(UIColor::clearColor());
    setAlpha(1);
    m_parentView->addSubview(this);
    setFrame(CGRect(0, 0, parentSize.width(), parentSize.height()));
    m_parentView->bringSubviewToFront(this);
    setHidden(false);

    m_containerView = new UIView(m_appWindow->bounds());
    m_containerView->setBackgroundColor(UIColor::clearColor());
    m_appWindow->addSubview(m_containerView);
    m_containerView->setHidden(true);

    // Added before the buttons so that it lies beneath them; the opacity is set here and not on
    // the container, which would fade the buttons too.
    m_bakView = new UIView(m_appWindow->bounds());
    m_containerView->addSubview(m_bakView);
    m_bakView->setBackgroundColor(UIColor::darkGrayColor());
    m_bakView->setAlpha(0.55);
    m_bakView->addGestureRecognizer(new UITapGestureRecognizer(this, &ButtonMenuView::viewTapped));

    m_buttonSize = m_shrinkImage.size();
    m_buttonSpace = 10;
    m_dir = ExpandDirectionLeft;
    createButtons();
}

void ButtonMenuView::createButtons()
{
    m_shrinkButton = UIButton::buttonWithType(UIButtonTypeCustom);
    addSubview(m_shrinkButton);
    m_shrinkButton->setBounds(CGRect(0, 0, m_buttonSize.width(), m_buttonSize.height()));
    m_shrinkButton->setImage(m_shrinkImage, UIControlStateNormal);
    m_shrinkButton->setHidden(false);
    m_shrinkButton->setTag(-1);
    m_shrinkButton->addTarget(this, &ButtonMenuView::shrinkButtonClicked, UIControlEventTouchUpInside);

    for (int i = 0; i < m_expandImage.size(); ++i) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        m_containerView->addSubview(b);
        // Every function button takes the floating button's size, whatever the size of its own image.
        b->setBounds(CGRect(0, 0, m_buttonSize.width(), m_buttonSize.height()));
        b->setImage(m_expandImage[i], UIControlStateNormal);
        b->setHidden(true);
        // The tag is both the button's place in the row and the number the delegate receives.
        b->setTag(i);
        b->addTarget(this, &ButtonMenuView::functionButtonClicked, UIControlEventTouchUpInside);
    }
}

void ButtonMenuView::updateLayout()
{
    setBounds(CGRect(0, 0, m_buttonSize.width(), m_buttonSize.height()));
    setCenter(m_shrinkCenter);
    if (m_shrinkButton)
        m_shrinkButton->setCenter(CGPoint(m_buttonSize.width() * 0.5, m_buttonSize.height() * 0.5));
}

void ButtonMenuView::updateLayout(const CGSize& buttonSize, CGFloat buttonSpace, const CGPoint& center, NSInteger direction)
{
    m_buttonSize = buttonSize;
    m_buttonSpace = buttonSpace;
    m_shrinkCenter = center;
    m_dir = direction;
    // Direction 0 takes the same anchor: the point from which the row runs, now to the right.
    m_expandCenter = anchorFor(center);
    updateLayout();
}

QList<UIButton*> ButtonMenuView::functionButtons() const
{
    QList<UIButton*> out;
    if (!m_containerView)
        return out;
    // The dimming layer is a subview of the container too; the cast leaves it out.
    for (UIView* v : m_containerView->subviews())
        if (auto* b = qobject_cast<UIButton*>(v))
            out.append(b);
    return out;
}

void ButtonMenuView::expandMenu()
{
    if (!m_containerView)
        return;
    setHidden(true);
    m_containerView->setHidden(false);
    const QList<UIButton*> buttons = functionButtons();
    // All buttons start stacked on the anchor, so the animation spreads them from one point.
    for (UIButton* b : buttons)
        b->setCenter(m_expandCenter);
    const CGFloat step = m_buttonSize.width() + m_buttonSpace;
    const CGPoint anchor = m_expandCenter;
    const bool toTheRight = m_dir == ExpandDirectionRight;
    QList<QPointer<UIButton>> guarded(buttons.begin(), buttons.end());
    UIView::animateWithDuration(0.3, [guarded, step, anchor, toTheRight] {
        for (const QPointer<UIButton>& b : guarded) {
            if (!b || b->tag() < 0)
                continue;
            // With buttons 50 wide and a space of 10 the step is 60, so tag 2 lands 120 from the
            // anchor and tag 0 stays on it.
            const CGFloat dx = CGFloat(b->tag()) * step;
            b->setCenter(CGPoint(toTheRight ? anchor.x() + dx : anchor.x() - dx, anchor.y()));
            b->setHidden(false);
        }
    });
}

void ButtonMenuView::shrinkMenu()
{
    updateLayout();
    if (m_containerView)
        m_containerView->setHidden(true);
    for (UIButton* b : functionButtons())
        b->setHidden(true);
    setHidden(false);
}

void ButtonMenuView::shrinkButtonClicked(UIButton*) { expandMenu(); }

void ButtonMenuView::viewTapped(UIGestureRecognizer*) { shrinkMenu(); }

void ButtonMenuView::functionButtonClicked(UIButton* sender)
{
    // Button 0 just closes the menu, and a null sender counts as 0. Otherwise the delegate is
    // called after the menu has shrunk.
    const NSInteger tag = sender ? sender->tag() : 0;
    shrinkMenu();
    if (tag != 0 && m_delegate)
        m_delegate->onClickMenuItem(tag);
}
