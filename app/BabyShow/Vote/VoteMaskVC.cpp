/*
 * Fills the controller's view with a guide picture over an overlay colour, and takes that view off
 * its superview at a tap.
 */
#include "VoteMaskVC.h"

#include "BabyShow/Vote/VoteStyle.h"

void VoteMaskVC::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(OLPalette::overlay());
    m_picture = new UIImageView(UIImage::imageNamed(QStringLiteral("vote_mask_guide")));
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_picture->setFrame(view()->bounds());
    m_picture->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Touches pass the picture by and reach the view that holds the tap recogniser.
    m_picture->setUserInteractionEnabled(false);
    view()->addSubview(m_picture);
    view()->addGestureRecognizer(new UITapGestureRecognizer(this, &VoteMaskVC::viewTapped));
}

void VoteMaskVC::viewTapped(UITapGestureRecognizer*) { view()->removeFromSuperview(); }
