/*
 * Keeps a text bar attached to the keyboard by moving the container that holds its view. Showing
 * the bar only places the container at the parent's bottom and gives the text view the focus; the
 * keyboard notice that follows starts the animated move up. Each move sets m_status before it
 * starts, and its completion acts only if that status still stands, so a reversed move cannot
 * finish over the newer one. Vertical positions are counted from the bottom of the container's
 * superview, so the view must already sit in a container with a parent.
 */
#include "Dynamic/DynamicInputViewController.h"

#include "Dynamic/DynamicStyle.h"
#include "Dynamic/ui/DynamicInputBarView.h"
#include "Base/OLLog.h"

#include <QVariantMap>

using namespace DynamicStyle;

namespace {
// The layer's animation options take a curve in bits 16 and 17.
unsigned curveOption(int curve) { return (unsigned(curve) & 3u) << 16; }
// The fraction of the height is dropped, and a notice without an end frame gives 0.
int endFrameHeight(const NSNotification& n) { return int(n.userInfo.value(UIKeyboardFrameEndUserInfoKey).toRectF().height()); }
} // namespace

// These values hold until a keyboard notice brings its own height and duration; the curves stay as
// set here. Only the curve's low two bits reach the options: 7 & 3 = 3, shifted to 0x30000.
DynamicInputViewController::DynamicInputViewController(QObject* parent)
    : UIViewController(parent), m_keyboardHeight(kKeyboardHeight), m_animateDuration(kInputMoveSeconds),
      m_animationCurveShow(kInputMoveCurve), m_animationCurveHide(kInputMoveCurve)
{
}

DynamicInputViewController::~DynamicInputViewController() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void DynamicInputViewController::loadView()
{
    auto* v = new DynamicInputBarView(CGRectMake(0, 0, UIScreen::mainScreen()->bounds().width(), kInputBarHeight));
    v->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    textViewContent = v->textView;
    btnSend = v->btnSend;
    textViewContent->setDelegate(this);
    btnSend->addTarget(this, &DynamicInputViewController::btnSendClicked, UIControlEventTouchUpInside);
    v->setTouchHandler([this] { resignInputView(); });
    setView(v);
}

UIView* DynamicInputViewController::containerView() const
{
    // Asking for the view would load it, so a controller whose view is not loaded answers null.
    // The cast is there because view() is not const.
    return isViewLoaded() ? const_cast<DynamicInputViewController*>(this)->view()->superview() : nullptr;
}

UIView* DynamicInputViewController::parentView() const
{
    UIView* container = containerView();
    return container ? container->superview() : nullptr;
}

void DynamicInputViewController::viewWillAppear(bool animated)
{
    UIViewController::viewWillAppear(animated);
    NSNotificationCenter* center = NSNotificationCenter::defaultCenter();
    // Appearing twice without a disappearance between must not register the handlers twice, or
    // each notice would be handled twice.
    center->removeObserver(this);
    center->addObserver(this, &DynamicInputViewController::keyboardWillShow, UIKeyboardWillShowNotification);
    center->addObserver(this, &DynamicInputViewController::keyboardWillHide, UIKeyboardWillHideNotification);
    center->addObserver(this, &DynamicInputViewController::keyboardDidChange, UIKeyboardDidChangeFrameNotification);
}

void DynamicInputViewController::viewDidDisappear(bool animated)
{
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    UIViewController::viewDidDisappear(animated);
}

void DynamicInputViewController::placeContainer(CGFloat top, CGFloat height)
{
    UIView* container = containerView();
    if (!container)
        return;
    // The opener's left edge and width are kept; only the vertical placement belongs to the bar.
    container->setFrame(CGRectMake(container->frame().x(), top, container->frame().width(), height));
}

void DynamicInputViewController::showInputViewWithContent(const QString& text, const ObjDataList& items)
{
    m_params = items;
    UIView* container = containerView();
    UIView* parent = parentView();
    if (!OL_SOFT_ASSERT(container && parent))
        return;
    // An earlier hide leaves the container hidden, so it is uncovered before it is placed.
    container->setHidden(false);
    // While the bar is up (or on its way) it stays where it is: only the text and the items change.
    if (m_status == kHidden || m_status == kMovingDown)
        placeContainer(parent->bounds().height() - kInputBarHeight, kInputBarHeight);
    // The bar takes the container's top 48 points; a raised container is taller, its rest reaching
    // down behind the keyboard.
    view()->setFrame(CGRectMake(0, 0, container->bounds().width(), kInputBarHeight));
    textViewContent->setText(text.isNull() ? QString(QLatin1String("")) : text);
    // m_status is not touched here: the focus brings the keyboard, and keyboardWillShow starts the
    // move.
    textViewContent->becomeFirstResponder();
}

void DynamicInputViewController::hideInputViewHasAnimate(bool animate)
{
    if (animate) {
        hideInputView();
        return;
    }
    view()->removeAllAnimations();
    // Set before the container's animations are dropped, so a completion run by that finds neither
    // moving state and changes nothing.
    m_status = kHidden;
    if (UIView* container = containerView()) {
        container->removeAllAnimations();
        container->setHidden(true);
    }
}

void DynamicInputViewController::resignInputView()
{
    if (textViewContent)
        textViewContent->resignFirstResponder();
    // Losing the focus can already have started the move down through keyboardWillHide; this call
    // then returns at the status check. It does the work when no such notice comes.
    hideInputView();
}

void DynamicInputViewController::keyboardWillShow(const NSNotification& n)
{
    m_animateDuration = n.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, m_animateDuration).toDouble();
    // A will-show while the bar is up or rising is left to keyboardDidChange, which follows the
    // new height.
    if (m_status == kHidden || m_status == kMovingDown) {
        m_keyboardHeight = endFrameHeight(n);
        showInputView();
    }
}

void DynamicInputViewController::showInputView()
{
    UIView* container = containerView();
    UIView* parent = parentView();
    if (m_status == kShown || m_status == kMovingUp || !container || !parent)
        return;
    // Set before the animation starts, since the completion tests it and may run at once when
    // animations are set to complete immediately.
    m_status = kMovingUp;
    // The completion can outlive the controller, so it holds a guarded pointer instead of this.
    QPointer<DynamicInputViewController> self(this);
    // With a parent 568 high, a keyboard of 216 and the bar's 48, the top is 568 - 216 - 48 = 304.
    const CGFloat top = parent->bounds().height() - m_keyboardHeight - kInputBarHeight;
    UIView::animateWithDuration(
        m_animateDuration, 0, curveOption(m_animationCurveShow),
        [container, top] { container->setFrame(CGRectMake(container->frame().x(), top, container->frame().width(),
                                                         container->frame().height())); },
        [self](bool) {
            // A move down begun meanwhile owns the state now.
            if (!self || self->m_status != kMovingUp)
                return;
            // The container grows only after the move, with its top unchanged: 304 + 216 + 48 =
            // 568, the parent's bottom again.
            if (UIView* c = self->containerView())
                c->setFrame(CGRectMake(c->frame().x(), c->frame().y(), c->frame().width(), self->m_keyboardHeight + kInputBarHeight));
            self->m_status = kShown;
        });
}

void DynamicInputViewController::keyboardWillHide(const NSNotification& n)
{
    m_animateDuration = n.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, m_animateDuration).toDouble();
    // Ignored when the bar is already down or on its way, as after resignInputView has begun the
    // move itself.
    if (m_status == kShown || m_status == kMovingUp) {
        m_keyboardHeight = endFrameHeight(n);
        hideInputView();
    }
}

void DynamicInputViewController::hideInputView()
{
    UIView* container = containerView();
    UIView* parent = parentView();
    if (m_status == kHidden || m_status == kMovingDown || !container || !parent)
        return;
    // Back to the default of 216; the next will-show that starts a move puts the real height in
    // its place.
    m_keyboardHeight = kKeyboardHeight;
    m_status = kMovingDown;
    QPointer<DynamicInputViewController> self(this);
    // The bar stops at the parent's bottom edge, at 568 - 48 = 520 in a parent 568 high, and
    // disappears only when the move ends.
    const CGFloat top = parent->bounds().height() - kInputBarHeight;
    UIView::animateWithDuration(
        m_animateDuration, 0, curveOption(m_animationCurveHide),
        [container, top] { container->setFrame(CGRectMake(container->frame().x(), top, container->frame().width(),
                                                         container->frame().height())); },
        [self](bool) {
            // A will-show during the move has set kMovingUp; hiding the container now would take
            // away a bar that is rising again.
            if (!self || self->m_status != kMovingDown)
                return;
            if (UIView* c = self->containerView())
                c->setHidden(true);
            self->m_status = kHidden;
        });
}

void DynamicInputViewController::keyboardDidChange(const NSNotification& n)
{
    // The keyboard's frame is given in the window's coordinates: it stands on the screen unless its top is the
    // window's bottom edge.
    const CGRect end = n.userInfo.value(UIKeyboardFrameEndUserInfoKey).toRectF();
    UIWindow* window = isViewLoaded() ? view()->window() : nullptr;
    // Without a window the screen's height stands in for the bottom edge.
    const CGFloat bottom = window ? window->bounds().height() : UIScreen::mainScreen()->bounds().height();
    if (end.isNull() || end.top() == bottom)
        return;
    m_keyboardHeight = int(end.height());
    changeInputView();
}

void DynamicInputViewController::changeInputView()
{
    UIView* container = containerView();
    UIView* parent = parentView();
    if (!container || !parent)
        return;
    // A move still running would go on towards a top worked out from the old height, so it is
    // dropped before the frame is set directly.
    container->removeAllAnimations();
    // If the keyboard grows from 216 to 258 in a parent 568 high, the top goes from 304 to 262 and
    // the height from 264 to 306, so the lower edge stays at 568.
    placeContainer(parent->bounds().height() - kInputBarHeight - m_keyboardHeight, m_keyboardHeight + kInputBarHeight);
}

void DynamicInputViewController::btnSendClicked()
{
    // The bar starts down before the delegate is called; resigning leaves the text in place, so it
    // can still be read below.
    resignInputView();
    if (m_delegate)
        m_delegate->sendMessage(textViewContent->text(), m_params);
}
