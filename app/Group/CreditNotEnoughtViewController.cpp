/*
 * Builds a dimmed root with one centred panel, holding a message and two buttons, and takes itself
 * off the screen when either button is tapped. loadView installs a root that calls back into
 * viewWillLayoutSubviews, viewDidLoad creates the parts without frames, and the layout pass
 * positions them from the root's current bounds. Both button handlers end in close, which undoes
 * the embedding in the calling screen.
 */
#include "CreditNotEnoughtViewController.h"

#include "Group/GroupPages.h"
#include "Group/GroupStyle.h"
#include "Main/FYMainViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UILayoutView.h"

using namespace GroupStyle;

// The root lays the parts out whenever its size changes.
void CreditNotEnoughtViewController::loadView() { setView(new UILayoutView([this] { viewWillLayoutSubviews(); })); }

void CreditNotEnoughtViewController::viewDidLoad()
{
    view()->setBackgroundColor(panelDimming());
    m_panel = new UIView(CGRectZero);
    m_panel->setBackgroundColor(panelBackground());
    m_panel->layer()->setCornerRadius(kPanelCorner);
    m_panel->setClipsToBounds(true);
    view()->addSubview(m_panel);
    m_text = OLGroupPageLabel();
    m_text->setTextAlignment(NSTextAlignmentCenter);
    m_text->setText(QStringLiteral("你的积分不够了\n邀请亲友、参加答题都能赚积分"));
    m_panel->addSubview(m_text);
    m_credit = OLGroupLineButton(QStringLiteral("赚积分"));
    m_credit->addTarget(this, &CreditNotEnoughtViewController::btnCreditClicked, UIControlEventTouchUpInside);
    m_panel->addSubview(m_credit);
    m_cancel = UIButton::buttonWithType(UIButtonTypeCustom);
    m_cancel->setTitle(QStringLiteral("取消"), UIControlStateNormal);
    m_cancel->setTitleColor(panelCancelTitle(), UIControlStateNormal);
    m_cancel->titleLabel()->setFont(createFont());
    m_cancel->addTarget(this, &CreditNotEnoughtViewController::btnCancelClicked, UIControlEventTouchUpInside);
    m_panel->addSubview(m_cancel);
}

void CreditNotEnoughtViewController::viewWillLayoutSubviews()
{
    // A layout pass that comes before viewDidLoad has built the panel has nothing to place.
    if (!m_panel)
        return;
    const CGRect b = view()->bounds();
    // On a narrow window the panel shrinks so that kMargin stays free on each side.
    const CGFloat pw = std::min<CGFloat>(kPanelWidth, b.width() - 2 * kMargin);
    m_panel->setFrame(CGRect((b.width() - pw) / 2, (b.height() - kPanelHeight) / 2, pw, kPanelHeight));
    m_text->setFrame(CGRect(kMargin, kMargin, pw - 2 * kMargin, kTextHeight));
    const CGFloat y = kMargin + kTextHeight + kMargin;
    // Three margins are taken off: left, between the buttons, and right. With pw 290 and kMargin
    // 10, bw is 130, cancel starts at 10 and credit at 150, ending 10 short of the edge.
    const CGFloat bw = (pw - 3 * kMargin) / 2;
    m_cancel->setFrame(CGRect(kMargin, y, bw, kPageButtonHeight));
    m_credit->setFrame(CGRect(2 * kMargin + bw, y, bw, kPageButtonHeight));
}

void CreditNotEnoughtViewController::close()
{
    view()->removeFromSuperview();
    removeFromParentViewController();
}

void CreditNotEnoughtViewController::btnCreditClicked()
{
    // The earn page goes on the home screen, not on the screen that showed the panel.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showEarnCreditViewController(app->mainViewController());
    // Runs even when there is no app delegate, so the tap dismisses the panel either way.
    close();
}

void CreditNotEnoughtViewController::btnCancelClicked() { close(); }
