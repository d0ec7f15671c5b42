/*
 * Shows a tip with buttons for adding a relative, binding a television and going back. The screens
 * they open are presented from m_parentVC or pushed onto its navigation stack, not from the tip
 * itself, so without a parent the buttons do nothing.
 */
#include "NoFamilyTipViewController.h"

#include "OrvaleFaceAppDelegate.h"
#include "ui/NoFamilyTipView.h"

void NoFamilyTipViewController::loadView()
{
    m_tipView = new NoFamilyTipView(UIScreen::mainScreen()->bounds());
    m_tipView->btnAdd()->addTarget(this, &NoFamilyTipViewController::btnAddFamilyPressed, UIControlEventTouchUpInside);
    m_tipView->btnBindTV()->addTarget(this, &NoFamilyTipViewController::btnBindTVPressed, UIControlEventTouchUpInside);
    m_tipView->btnBack()->addTarget(this, &NoFamilyTipViewController::btnBackPressed, UIControlEventTouchUpInside);
    setView(m_tipView);
}

// Null until loadView() has built the tip view.
UIButton* NoFamilyTipViewController::btnAdd() const { return m_tipView ? m_tipView->btnAdd() : nullptr; }

// Null without a parent or when the parent is outside a navigation stack; callers test for it.
UINavigationController* NoFamilyTipViewController::stack() const
{
    return m_parentVC ? m_parentVC->navigationController() : nullptr;
}

void NoFamilyTipViewController::btnAddFamilyPressed()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_parentVC)
        app->showAddRelatives(m_parentVC);
}

void NoFamilyTipViewController::btnBindTVPressed()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->settingTVMStory() : UIStoryboard::storyboardWithName(QStringLiteral("SettingTVM"));
    UINavigationController* nav = stack();
    if (!story || !nav)
        return;
    if (UIViewController* list = story->instantiateViewControllerWithIdentifier(QStringLiteral("BindList")))
        nav->pushViewController(list, true);
}

void NoFamilyTipViewController::btnBackPressed()
{
    // Pops the top screen of the parent's stack, so it leaves the screen that carries the tip.
    if (UINavigationController* nav = stack())
        nav->popViewControllerAnimated(true);
}
