/*
 * Adds a tap on the portrait to the flower row, which opens the sender's or receiver's details.
 */
#include "FlowerViewCell.h"

#include "Common/UIView+Sizes.h"
#include "OrvaleFaceAppDelegate.h"

FlowerViewCell::FlowerViewCell(const QString& reuseIdentifier) : FlowerRowCell(reuseIdentifier)
{
    portraitView()->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { btnPortraitClicked(); }));
}

void FlowerViewCell::btnPortraitClicked()
{
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIViewController* screen = ::viewController(this);
    // Does nothing while the cell has no flower or is outside a screen.
    if (app && screen && m_flower)
        app->showBuddyInfo(screen, m_flower->friendId());
}
