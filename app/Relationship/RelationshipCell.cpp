/*
 * Fills one list row from a buddy and turns its button actions into calls or a message to the
 * delegate. The buddy given to setBuddy stays in m_buddy, and the press handlers read it from
 * there later, so they act on what the row last took in. The relationship action has two paths to
 * the same end: if the buddy manager already holds the person's relatives the delegate is told at
 * once, otherwise they are fetched first and the delegate is told from the callback. Failures of
 * that fetch end in an alert.
 */
#include "RelationshipCell.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Common/OLBuddy+Ext.h"
#include "Manager/OLBuddyManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "RelationshipListStyle.h"
#include "Utils/OLAnalytics.h"

using namespace RelationshipStyle;

RelationshipCell::RelationshipCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_imgPortrait = new UIImageView;
    m_imgPortrait->setContentMode(UIViewContentModeScaleAspectFill);
    m_imgPortrait->layer()->setMasksToBounds(true);
    m_lblName = new UILabel;
    m_lblName->setTextColor(listName());
    m_lblName->setFont(listNameFont());
    // Builds each button hidden and bound to a member function of this cell. One picture serves
    // both the normal and the highlighted state, so a touch does not swap the image.
    const auto button = [this](const char* picture, void (RelationshipCell::*action)()) {
        auto* b = new UIButton;
        const UIImage image = UIImage::imageNamed(QLatin1String(picture));
        b->setImage(image, UIControlStateNormal);
        b->setImage(image, UIControlStateHighlighted);
        b->addTarget(this, action, UIControlEventTouchUpInside);
        b->setHidden(true);
        return b;
    };
    m_btnDiscovery = button("list_relationship_highlight", &RelationshipCell::btnDiscoveryPressed);
    m_btnVideoCall = button("list_video_call_highlight", &RelationshipCell::btnVideoCallPressed);
    m_btnAudioCall = button("list_audio_call_highlight", &RelationshipCell::btnAudioCallPressed);
    // Shares its picture and its action with m_btnVideoCall; the two differ in the place that
    // layoutSubviews gives them.
    m_btnVideoCallRight = button("list_video_call_highlight", &RelationshipCell::btnVideoCallPressed);
    for (UIView* v : QList<UIView*>{m_imgPortrait, m_lblName, m_btnDiscovery, m_btnVideoCall, m_btnAudioCall, m_btnVideoCallRight})
        contentView()->addSubview(v);
}

void RelationshipCell::setBuddy(const OLBuddyPtr& b)
{
    const QList<UIButton*> buttons{m_btnDiscovery, m_btnVideoCall, m_btnAudioCall, m_btnVideoCallRight};
    for (UIButton* button : buttons)
        button->setHidden(true);
    if (!b)
        return;
    // A buddy without a portrait address gets the placeholder directly; otherwise the placeholder
    // is handed to the loader along with the address. The lambda captures b by reference, so it
    // must not outlive this call.
    const auto portrait = [this, &b](const QString& placeholder) {
        const UIImage image = UIImage::imageNamed(placeholder);
        if (b->portrait().isEmpty())
            m_imgPortrait->setImage(image);
        else
            loadImageWithURL(m_imgPortrait, QUrl(b->portrait()), image, 0, nullptr, nullptr);
    };
    if (b->relationType() == OLBuddy::RelationRelative) {
        portrait(QStringLiteral("default_portrait_confirmed"));
        m_lblName->setText(displayName(*b));
        m_btnVideoCallRight->setHidden(!m_showVideoTalkButton);
    } else if (b->relationType() == OLBuddy::RelationTV) {
        m_imgPortrait->setImage(UIImage::imageNamed(QStringLiteral("my_tv")));
        // A television named "Home" reads "我的电视(Home)".
        m_lblName->setText(QStringLiteral("%1(%2)").arg(QStringLiteral("我的电视"), displayName(*b)));
        m_btnVideoCall->setHidden(false);
        m_btnAudioCall->setHidden(false);
    } else {
        // Gender 0 takes the female picture and 1 the male one; other values fall through to the
        // neutral portrait.
        portrait(b->gender() == 0   ? QStringLiteral("contacthead_female_default")
                 : b->gender() == 1 ? QStringLiteral("contacthead_male_default")
                                    : QStringLiteral("DefaultPortrait"));
        m_lblName->setText(displayName(*b));
    }
    m_buddy = b;
    // The row keeps its buttons for their actions but never shows one.
    for (UIButton* button : buttons)
        button->setHidden(true);
}

// Places everything from the content view's current size, so it holds for any row width. In a row
// 320 wide and 60 high the portrait sits at x 12, y 8; the name starts at 12 * 2 + 44 = 68 and is
// 320 - 68 - 84 = 168 wide. The 84 points on the right hold two button places, at x 236 and 272,
// and a margin of 12.
void RelationshipCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = contentView()->bounds().height();
    m_imgPortrait->setFrame(CGRect(kListMargin, (h - kListPortraitSide) / 2, kListPortraitSide, kListPortraitSide));
    // Half the side, 22 of 44, makes the square a circle; the clipping that this needs is switched
    // on in the constructor.
    m_imgPortrait->layer()->setCornerRadius(kListPortraitSide / 2);
    const CGFloat x = kListMargin * 2 + kListPortraitSide;
    const CGFloat buttons = kListMargin + 2 * kListCallButtonSide;
    m_lblName->setFrame(CGRect(x, 0, w - x - buttons, h));
    const CGFloat y = (h - kListCallButtonSide) / 2;
    // The relationship button and the first video button share the left place, the audio button
    // and the second video button the right one, so at most one of each pair can be visible
    // without overlap.
    m_btnDiscovery->setFrame(CGRect(w - buttons, y, kListCallButtonSide, kListCallButtonSide));
    m_btnVideoCall->setFrame(CGRect(w - buttons, y, kListCallButtonSide, kListCallButtonSide));
    m_btnAudioCall->setFrame(CGRect(w - buttons + kListCallButtonSide, y, kListCallButtonSide, kListCallButtonSide));
    m_btnVideoCallRight->setFrame(CGRect(w - buttons + kListCallButtonSide, y, kListCallButtonSide, kListCallButtonSide));
}

void RelationshipCell::btnDiscoveryPressed()
{
    OLAnalyticsEvent(QStringLiteral("E1265"));
    if (!m_delegate || !m_buddy)
        return;
    OLBuddyManager* buddies = OLFactory::GetInstance()->buddyManager();
    if (!buddies)
        return;
    const auto known = buddies->getRelationBuddyList(m_buddy->friendId());
    // No list and an empty list are treated alike: both lead to a fetch.
    if (known && !known->isEmpty()) {
        m_delegate->onSelectBuddy(m_buddy);
        return;
    }
    OLError error;
    // A false return means that the request did not start; the reason is then in error and is
    // shown here. Failures after the start arrive in cbAsyncGetContact.
    if (!buddies->asyncGetRelationBuddyList(m_buddy->friendId(), OLAsyncCallback(this, &RelationshipCell::cbAsyncGetContact), &error))
        handleError(error);
}

void RelationshipCell::cbAsyncGetContact(const OLAsyncResult& result)
{
    if (!result.successed()) {
        handleError(result.error());
        return;
    }
    // The fetched relatives are not read here; success alone matters. Both pointers are tested
    // again because time has passed since the press.
    if (m_delegate && m_buddy)
        m_delegate->onSelectBuddy(m_buddy);
}

void RelationshipCell::btnVideoCallPressed()
{
    // The second argument separates the two call actions: true here for video, false in
    // btnAudioCallPressed.
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_buddy)
        app->makeCall(m_buddy->friendId(), true);
}

void RelationshipCell::btnAudioCallPressed()
{
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared(); app && m_buddy)
        app->makeCall(m_buddy->friendId(), false);
}

void RelationshipCell::handleError(const OLError& error)
{
    auto* alert = new UIAlertView(QStringLiteral("提示"), error.getDescription(), nullptr, QStringLiteral("确定"));
    alert->show();
}
