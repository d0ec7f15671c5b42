/*
 * Builds a fixed-width tip box, lays it centred over a parent screen and takes itself down when
 * its button is pressed. showOver drives the set-up, as its first use of view() loads the view and
 * so runs viewDidLoad, which creates the box that centreContent then moves. The completion has to
 * be set before the button is pressed.
 */
#include "Chat/AnonyChatTipViewController.h"

#include "Chat/ChatStyle.h"
void AnonyChatTipViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(ChatStyle::tipDimming());
    const CGFloat w = 280;
    viewContent = new UIView;
    viewContent->setBackgroundColor(UIColor::whiteColor());
    viewContent->layer()->setCornerRadius(8);
    viewContent->layer()->setMasksToBounds(true);
    auto* picture = new UIImageView(UIImage::imageNamed(QStringLiteral("anony_chat_tip")));
    picture->setFrame(CGRect((w - 90) / 2, 20, 90, 60));
    lblTitle = new UILabel;
    lblTitle->setFont(ChatStyle::tipTitleFont());
    lblTitle->setTextColor(ChatStyle::warmText());
    lblTitle->setTextAlignment(NSTextAlignmentCenter);
    lblTitle->setText(titleText());
    lblTitle->setFrame(CGRect(15, 90, w - 30, 24));
    lblText = new UILabel;
    lblText->setFont(ChatStyle::tipTextFont());
    lblText->setTextColor(ChatStyle::noteText());
    lblText->setNumberOfLines(0);
    lblText->setText(bodyText());
    // The text wraps to any number of lines, so its height is measured and everything below
    // follows from it. A height of 60 puts the button at 122 + 60 + 16 = 198 and makes the box 253
    // high.
    const CGSize textSize = lblText->sizeThatFits(CGSize(w - 30, 1000));
    lblText->setFrame(CGRect(15, 122, w - 30, textSize.height()));
    btnConfirm = new UIButton;
    btnConfirm->setTitle(QStringLiteral("我知道了"), UIControlStateNormal);
    btnConfirm->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    btnConfirm->setBackgroundColor(ChatStyle::tipConfirmFill());
    btnConfirm->layer()->setCornerRadius(6);
    const CGFloat buttonTop = 122 + textSize.height() + 16;
    btnConfirm->setFrame(CGRect(15, buttonTop, w - 30, 40));
    btnConfirm->addTarget(this, [this](UIControl*) { btnConfirmClicked(); }, UIControlEventTouchUpInside);
    for (UIView* v : QList<UIView*>{picture, lblTitle, lblText, btnConfirm})
        viewContent->addSubview(v);
    viewContent->setFrame(CGRect(0, 0, w, buttonTop + 40 + 15));
    view()->addSubview(viewContent);
}

void AnonyChatTipViewController::centreContent()
{
    const CGRect b = view()->bounds();
    const CGRect c = viewContent->frame();
    viewContent->setFrame(CGRect((b.width() - c.width()) / 2, (b.height() - c.height()) / 2, c.width(), c.height()));
}

void AnonyChatTipViewController::showOver(UIViewController* parent)
{
    // UIKit's order for a child screen: add the child, add its view, then report the move. Removal
    // below runs the other way round.
    parent->addChildViewController(this);
    view()->setFrame(parent->view()->bounds());
    parent->view()->addSubview(view());
    centreContent();
    didMoveToParentViewController(parent);
}

void AnonyChatTipViewController::btnConfirmClicked()
{
    // Taken out of the member first and the member emptied, so a second press can't run it again.
    std::function<void()> done = std::move(completeBlock);
    completeBlock = nullptr;
    willMoveToParentViewController(nullptr);
    view()->removeFromSuperview();
    removeFromParentViewController();
    // Deletion waits for the event loop, because the button's own handler is still running on this
    // object. The tip must therefore be created with new.
    deleteLater();
    // Runs last, when the tip has already left the parent, so the completion may change the chat
    // screen freely.
    if (done)
        done();
}
