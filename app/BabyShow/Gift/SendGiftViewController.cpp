/*
 * Builds a gift's picture, title and three buttons in code and fills in the gift each time the
 * screen appears. Control runs from loadView, whose root view calls layoutParts, to viewDidLoad,
 * which creates the parts, and then to viewWillAppear, which reads m_gift. The caller therefore
 * has to call setGift before the screen appears for the gift to be drawn on that appearance.
 */
#include "SendGiftViewController.h"

#include "BabyShow/Gift/GiftCollectionViewCell.h"
#include "BabyShow/Gift/GiftStyle.h"
#include "OrvaleFaceAppDelegate.h"
#include "uikit/UILayoutView.h"

#include <algorithm>

using namespace GiftStyle;

void SendGiftViewController::loadView() { setView(new UILayoutView([this] { layoutParts(); })); }

void SendGiftViewController::viewDidLoad()
{
    BaseUIViewController::viewDidLoad();
    setTitle(QStringLiteral("赠送礼物"));
    initBackButton(this);
    view()->setBackgroundColor(pageBackground());
    m_imageviewGift = new UIImageView(UIImage::imageNamed(QStringLiteral("gift_placeholder")));
    m_imageviewGift->setContentMode(UIViewContentModeScaleAspectFit);
    view()->addSubview(m_imageviewGift);
    m_labelGiftTitle = new UILabel;
    m_labelGiftTitle->setText(QStringLiteral("礼物"));
    m_labelGiftTitle->setFont(rowTitleFont());
    m_labelGiftTitle->setTextColor(titleColor());
    m_labelGiftTitle->setTextAlignment(NSTextAlignmentCenter);
    view()->addSubview(m_labelGiftTitle);
    // The three buttons share this helper, so target, event and parent view stay the same for
    // each; only the primary one takes the filled style, the others get a link-coloured title.
    const auto button = [this](const QString& title, void (SendGiftViewController::*action)(), bool primary) {
        UIButton* b = UIButton::buttonWithType(UIButtonTypeCustom);
        if (primary)
            OLStylePrimaryButton(b);
        else
            b->setTitleColor(linkColor(), UIControlStateNormal);
        b->setTitle(title, UIControlStateNormal);
        b->addTarget(this, action, UIControlEventTouchUpInside);
        view()->addSubview(b);
        return b;
    };
    m_btnSelectBuddy = button(QStringLiteral("选择亲友"), &SendGiftViewController::btnSelectBuddyClicked, false);
    m_btnSelectAgain = button(QStringLiteral("重新选择"), &SendGiftViewController::btnSelectAgainClicked, false);
    m_btnSend = button(QStringLiteral("赠送"), &SendGiftViewController::btnSendClicked, true);
}

void SendGiftViewController::viewWillAppear(bool animated)
{
    BaseUIViewController::viewWillAppear(animated);
    // With no gift set, the placeholder picture and the generic title from viewDidLoad stay in
    // place.
    if (!m_gift)
        return;
    OLShowGiftPicture(m_imageviewGift, m_gift->picUrl());
    m_labelGiftTitle->setText(m_gift->title());
}

void SendGiftViewController::layoutParts()
{
    // The root view can ask for a layout before viewDidLoad has built anything. m_btnSend is
    // assigned last, so once it is set the other parts exist too.
    if (!m_btnSend)
        return;
    const CGFloat w = view()->bounds().width();
    const CGFloat inner = std::max<CGFloat>(0, w - 2 * kMargin);
    m_imageviewGift->setFrame(CGRect((w - kSendPicture) / 2, kSendTop, kSendPicture, kSendPicture));
    CGFloat y = kSendTop + kSendPicture + kGap;
    m_labelGiftTitle->setFrame(CGRect(kMargin, y, inner, kTitleHeight));
    y += kTitleHeight + kMargin;
    // Each button gives up half the gap: with an inner width of 300 and a gap of 10, both are 145
    // wide and the second starts 155 after the margin.
    m_btnSelectBuddy->setFrame(CGRect(kMargin, y, inner / 2 - kGap / 2, kButtonHeight));
    m_btnSelectAgain->setFrame(CGRect(kMargin + inner / 2 + kGap / 2, y, inner / 2 - kGap / 2, kButtonHeight));
    y += kButtonHeight + kMargin;
    m_btnSend->setFrame(CGRect(kMargin, y, inner, kButtonHeight));
}

void SendGiftViewController::btnSelectBuddyClicked()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showContactSelectList(this);
}
