/*
 * Builds a message box over another controller and removes it again on a tap. CreateView passes in
 * the messages and attaches the controller, viewDidLoad creates the parts without positions, and
 * viewWillLayoutSubviews places them whenever the root view reports a layout.
 */
#include "GroupInfoPopController.h"

#include "Group/GroupPages.h"
#include "Group/GroupStyle.h"
#include "uikit/UILayoutView.h"

using namespace GroupStyle;

// Returns null if the storyboard gives no controller of this class. Without a parent the
// controller is returned unattached and without its messages.
GroupInfoPopController* GroupInfoPopController::CreateView(UIViewController* parent, const QStringList& errInfo)
{
    UIStoryboardPtr board = UIStoryboard::storyboardWithName(QStringLiteral("GroupView"));
    auto* pop = board ? qobject_cast<GroupInfoPopController*>(board->instantiateViewControllerWithIdentifier(QStringLiteral("GroupPop"))) : nullptr;
    if (!pop || !parent)
        return pop;
    // Must come before the first call of view(), which loads the view and runs viewDidLoad. The
    // messages are read there once, so a later setErrInfo does not change the labels.
    pop->setErrInfo(errInfo);
    pop->view()->setFrame(parent->view()->bounds());
    pop->view()->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    parent->view()->addSubview(pop->view());
    parent->addChildViewController(pop);
    pop->didMoveToParentViewController(parent);
    return pop;
}

// The root lays the parts out whenever its size changes.
void GroupInfoPopController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void GroupInfoPopController::viewDidLoad()
{
    view()->setBackgroundColor(panelDimming());
    m_form = new UIView(CGRectZero);
    m_form->setBackgroundColor(panelBackground());
    m_form->layer()->setCornerRadius(kPopCorner);
    m_form->setClipsToBounds(true);
    m_form->layer()->setBorderWidth(kPopBorder);
    m_form->layer()->setBorderColor(popBorder());
    view()->addSubview(m_form);
    // All three labels are created whatever the number of messages, because the layout addresses
    // each of them; the unused ones stay hidden.
    for (int i = 0; i < 3; ++i) {
        m_err[i] = OLGroupPageLabel();
        m_err[i]->setHidden(true);
        m_form->addSubview(m_err[i]);
    }
    for (int i = 0; i < std::min<int>(3, int(m_errInfo.size())); ++i) {
        NSAttributedString text(QStringLiteral("﹡ %1").arg(m_errInfo[i]));
        // The range covers just the first character, the mark, and leaves the message in its
        // normal colour.
        text.addAttribute(NSForegroundColorAttributeName, QVariant::fromValue(QColor(pointsHighlight())), NSMakeRange(0, 1));
        m_err[i]->setAttributedText(text);
        m_err[i]->setHidden(false);
    }
    m_ok = OLGroupLineButton(QStringLiteral("确定"));
    m_ok->addTarget(this, &GroupInfoPopController::btnOkClick, UIControlEventTouchUpInside);
    m_form->addSubview(m_ok);
}

void GroupInfoPopController::viewWillLayoutSubviews()
{
    // A layout can come before viewDidLoad has made the box, and then there is nothing to place.
    if (!m_form)
        return;
    const CGRect b = view()->bounds();
    const CGFloat pw = std::min<CGFloat>(kPanelWidth, b.width() - 2 * kMargin);
    // The height reserves three lines even for one message, so the box keeps its size; only the
    // width gives way on a narrow parent.
    const CGFloat ph = kMargin + 3 * kPopLineHeight + kMargin + kPageButtonHeight + kMargin;
    m_form->setFrame(CGRect((b.width() - pw) / 2, (b.height() - ph) / 2, pw, ph));
    for (int i = 0; i < 3; ++i)
        m_err[i]->setFrame(CGRect(kMargin, kMargin + i * kPopLineHeight, pw - 2 * kMargin, kPopLineHeight));
    m_ok->setFrame(CGRect(kMargin, ph - kMargin - kPageButtonHeight, pw - 2 * kMargin, kPageButtonHeight));
}

void GroupInfoPopController::btnOkClick()
{
    view()->removeFromSuperview();
    removeFromParentViewController();
}
