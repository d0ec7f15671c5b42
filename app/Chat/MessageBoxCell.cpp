/*
 * Fills and lays out one recycled row and carries out its two actions. setMessageInfo keeps the
 * entry and writes all that depends on its type into the subviews, then places the name and time;
 * layoutSubviews places everything once the row has its size. The accept button and the portrait
 * tap both read the kept entry, so they act on whatever the row shows at that moment. Accepting
 * goes through the buddy manager and comes back in asyncRelationConfirmCallback, while read marks
 * go through the message info manager. The buddy manager slot is shared by all rows.
 */
#include "Chat/MessageBoxCell.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLError.h"
#include "Base/OLFactory.h"
#include "Chat/ChatStyle.h"
#include "Common/OLMessageInfo+UI.h"
#include "Common/UIImage+Stretch.h"
#include "Common/UIImageView+Indicator.h"
#include "Common/UIView+BadgeView.h"
#include "Common/UIView+Sizes.h"
#include "Manager/OLBuddyManager.h"
#include "Manager/OLMessageInfoManager.h"
#include "OrvaleFaceAppDelegate.h"
#include "Utils/OLAnalytics.h"
#include "Utils/OLLibUtils.h"

namespace {
constexpr CGFloat kPortraitLeft = 10, kPortraitSide = 50;
constexpr CGFloat kBadgeOverhang = 6; // how far the count reaches past the portrait's top and right
const UIColor kAcceptColour = ChatStyle::acceptTitle();

// Type 601 is tested first, so such an entry keeps the system colour whether it has been read or
// not.
UIColor nameColour(const OLMessageInfo& e)
{
    if (e.type == 601)
        return OLPalette::messageBoxSystem();
    return e.msgRead ? OLPalette::messageBoxRead() : OLPalette::messageBoxUnread();
}

// Returns a reference to the one static pointer, so setBuddyManager can assign through it and each
// later lookup sees the change.
OLBuddyManager*& buddyManagerSlot()
{
    static OLBuddyManager* manager = nullptr;
    return manager;
}

// Can still be null when neither the slot nor the registry has a manager, which is why both
// callers test it.
OLBuddyManager* buddyManager() { return buddyManagerSlot() ? buddyManagerSlot() : OLFactory::GetInstance()->buddyManager(); }

// A chat entry's person is shown masked unless a relative.
bool isStrangerChat(const OLMessageInfo& e)
{
    // Without a manager, or when the friend is not in its list, the person counts as a stranger,
    // so an unknown peer gets the mask picture rather than the real one.
    OLBuddyManager* buddies = buddyManager();
    const OLBuddyPtr b = buddies ? buddies->findBuddy(e.friendId) : nullptr;
    return !b || b->relationType() != 1;
}
} // namespace

MessageBoxCell::MessageBoxCell(const QString& reuseIdentifier)
    : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    imageviewPortrait = new UIImageView;
    imageviewPortrait->setContentMode(UIViewContentModeScaleAspectFill);
    viewPortraitArea = new UIView;
    // This view lies over the portrait, so it must let touches through or the portrait's tap
    // recognizer would not get them.
    viewPortraitArea->setUserInteractionEnabled(false);
    imageviewPortrait->setFrame(CGRect(kPortraitLeft, 10, kPortraitSide, kPortraitSide));
    // Half of the 50-point side, which makes the square a circle; a change to kPortraitSide needs
    // this changed too.
    imageviewPortrait->layer()->setCornerRadius(25);
    imageviewPortrait->layer()->setMasksToBounds(true);
    imageviewPortrait->setUserInteractionEnabled(true);
    imageviewPortrait->addGestureRecognizer(new UITapGestureRecognizer(this, [this](UIGestureRecognizer*) { headImageTapped(); }));
    imageviewUnRead = new UIImageView(UIImage::imageNamed(QStringLiteral("messagebox_unread")));
    labelName = new UILabel;
    labelName->setFont(ChatStyle::entryNameFont());
    labelTime = new UILabel;
    labelTime->setFont(ChatStyle::entryTimeFont());
    labelTime->setTextColor(ChatStyle::entryTime());
    labelAccept = new UILabel;
    labelAccept->setFont(ChatStyle::entryAcceptFont());
    labelAccept->setTextColor(ChatStyle::entryAccept());
    labelAccept->setText(QStringLiteral("已接受"));
    labelAccept->setTextAlignment(NSTextAlignmentCenter);
    labelContent = new DTAttributedLabel;
    labelContent->setLayoutFrameHeightIsConstrainedByBounds(true);
    btnAccept = new UIButton;
    btnAccept->setTitle(QStringLiteral("接受"), UIControlStateNormal);
    btnAccept->layer()->setCornerRadius(6);
    btnAccept->layer()->setMasksToBounds(true);
    btnAccept->layer()->setBorderWidth(0.5);
    btnAccept->layer()->setBorderColor(kAcceptColour);
    btnAccept->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("messagebox_btn_know"))),
                                  UIControlStateNormal);
    btnAccept->setBackgroundImage(stretchableImageByCenter(UIImage::imageNamed(QStringLiteral("messagebox_btn_know_down"))),
                                  UIControlStateHighlighted);
    btnAccept->setTitleColor(kAcceptColour, UIControlStateNormal);
    btnAccept->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
    btnAccept->addTarget(this, [this](UIControl*) { btnAcceptClicked(); }, UIControlEventTouchUpInside);
    btnView = new UIButton;
    btnView->setHidden(true);
    // The list order is the stacking order: the badge area and the unread dot come after the
    // portrait and so are drawn over it.
    for (UIView* v : QList<UIView*>{imageviewPortrait, viewPortraitArea, imageviewUnRead, labelName, labelTime, labelAccept,
                                    labelContent, btnAccept, btnView})
        contentView()->addSubview(v);
}

// The pointer is only stored, not owned: the manager must outlive its use here or be replaced with
// null first.
void MessageBoxCell::setBuddyManager(OLBuddyManager* manager) { buddyManagerSlot() = manager; }

QString MessageBoxCell::time2StringDescr(qint64 createAt) { return OLLibUtils::time2StringDescr(createAt); }

// Rows are reused, so each visible state is set both ways here, not just switched on. A null entry
// returns early and leaves the old texts standing, but the button and the portrait then do
// nothing, since their handlers check m_info.
void MessageBoxCell::setMessageInfo(const OLMessageInfoPtr& info)
{
    m_info = info;
    if (!info)
        return;
    const OLMessageInfo& e = *info;
    imageviewPortrait->setUserInteractionEnabled(e.type != 655);
    labelAccept->setHidden(true);
    btnView->setHidden(true);
    labelTime->setText(time2StringDescr(e.createAt));
    labelName->setText(OLMessageInfoUI::messageName(e));
    // Type 600 is judged by relationType and type 608 by relConfirm. A 600 entry with relationType
    // 0 shows the button, with relationType 1 the label; the two tests exclude each other, and an
    // entry of another type shows neither.
    const bool acceptable = (e.type == 600 && e.relationType != 1) || (e.type == 608 && !e.relConfirm);
    const bool accepted = (e.type == 600 && e.relationType == 1) || (e.type == 608 && e.relConfirm);
    btnAccept->setHidden(!acceptable);
    labelAccept->setHidden(!accepted);
    labelName->setTextColor(nameColour(e));
    labelContent->setAttributedString(OLMessageInfoUI::MessageContentAttributedString(info));
    imageviewUnRead->setHidden(e.msgRead);
    // Emptied for every entry first, so that a row that last showed a chat's count does not carry
    // it over to an entry without one.
    setBadgeValue(viewPortraitArea, QString());

    QString picture = e.friendPic;
    QString placeholder = e.gender != 0 ? QStringLiteral("contacthead_male_default") : QStringLiteral("contacthead_female_default");
    bool countBadge = false;
    // Both types take the group's picture from the attached message, which may be null; the empty
    // picture then falls through to the placeholder. Only 625 carries a count.
    if (e.type == 620 || e.type == 625) {
        picture = e.message ? e.message->toGroupPic : QString();
        placeholder = QStringLiteral("contacthead_female_default");
        countBadge = e.type == 625;
    } else if (e.type == 655) {
        // The mask picture needs both conditions: a stranger without one is shown with friendPic.
        picture = isStrangerChat(e) && !e.maskPic.isEmpty() ? e.maskPic : e.friendPic;
        placeholder = QStringLiteral("contacthead_male_default");
        countBadge = true;
    }
    const UIImage placeholderImage = UIImage::imageNamed(placeholder);
    if (picture.isEmpty())
        imageviewPortrait->setImage(placeholderImage);
    else
        setImageWithURL(imageviewPortrait, QUrl(picture), placeholderImage, UIActivityIndicatorViewStyleGray);
    if (countBadge) {
        // Overrides the state set from msgRead above: an entry with a count does not show the dot,
        // even when unread.
        imageviewUnRead->setHidden(true);
        setBadgeValue(viewPortraitArea, QString::number(e.msgUnread));
    }
    // The new texts change both label widths, so the pair is placed now rather than at the next
    // layout pass.
    layoutNameAndTime();
}

void MessageBoxCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGFloat w = contentView()->bounds().width();
    const CGFloat h = contentView()->bounds().height();
    imageviewPortrait->setFrame(CGRect(kPortraitLeft, (h - kPortraitSide) / 2, kPortraitSide, kPortraitSide));
    // Grows the frame upwards and to the right only. In a 70-point row the portrait is at (10, 10)
    // sized 50 by 50, and this area is at (10, 4) sized 56 by 56.
    viewPortraitArea->setFrame(imageviewPortrait->frame().adjusted(0, -kBadgeOverhang, kBadgeOverhang, 0));
    if (UIBadgeView* badge = badgeView(viewPortraitArea))
        badge->updateLayout();
    imageviewUnRead->setFrame(CGRect(52, (h - 50) / 2, 10, 10));
    btnAccept->setFrame(CGRect(w - 70, (h - 30) / 2, 60, 30));
    labelAccept->setFrame(btnAccept->frame());
    // The content line stops 10 points short of the button or label when one is visible. At width
    // 320 the button starts at 250, so the text runs from 70 to 240; with neither shown it runs to
    // 310.
    const CGFloat right = (btnAccept->isHidden() && labelAccept->isHidden()) ? w - 10 : w - 80;
    labelContent->setFrame(CGRect(70, h / 2 + 2, right - 70, 22));
    layoutNameAndTime();
}

void MessageBoxCell::layoutNameAndTime()
{
    // setMessageInfo can run before the row has been laid out, when the height is still 0;
    // kRowHeight stands in until layoutSubviews repeats the work.
    const CGFloat h = contentView()->bounds().height() > 0 ? contentView()->bounds().height() : kRowHeight;
    labelTime->sizeToFit();
    labelName->sizeToFit();
    const CGFloat timeWidth = labelTime->frame().width();
    CGFloat nameWidth = labelName->frame().width();
    // The name gives way so that the time stays on the row.
    const CGFloat room = frame().width() - 70 - timeWidth - 20;
    // At row width 320 and a time 60 wide, room is 170: a name of 200 is cut to 170 and the time
    // spans 246 to 306. The floor of 0 keeps the width from going negative in a row that is still
    // too narrow or has no width yet.
    if (nameWidth > room)
        nameWidth = std::max<CGFloat>(room, 0);
    labelName->setFrame(CGRect(70, h / 2 - 24, nameWidth, 22));
    labelTime->setFrame(CGRect(70 + nameWidth + 6, h / 2 - 21, timeWidth, 18));
}

void MessageBoxCell::btnAcceptClicked()
{
    if (!m_info)
        return;
    OLBuddyManager* buddies = buddyManager();
    if (!buddies)
        return;
    const OLMessageInfo& e = *m_info;
    const OLAsyncCallback callback(this, &MessageBoxCell::asyncRelationConfirmCallback);
    OLError error;
    // Starts true so that an entry of another type, for which no request is made, is not reported
    // as refused.
    bool started = true;
    if (e.type == 600) {
        OLAnalyticsEvent(QStringLiteral("E1020"));
        started = buddies->asyncRelationConfirm(e.friendId, e.relateionCode, e.customRelation, callback, &error);
    } else if (e.type == 608) {
        started = buddies->asyncRelModifyConfirm(e.friendId, e.relateionCode, e.customRelation, callback, &error);
    }
    // A request refused before it went out tells why, as a refusal from the service does.
    if (!started)
        handleAsyncError(error ? error : OLMakeError(OLErrorCodeNetwork, QString(), QString()));
}

// A failed confirmation leaves the read state alone. The button is not touched here either; it
// gives way to the label when setMessageInfo next runs with an entry whose relation stands.
void MessageBoxCell::asyncRelationConfirmCallback(const OLAsyncResult& result)
{
    if (result.successed())
        requestReadMessageInfo();
    else
        handleAsyncError(result.error());
}

// The empty callback drops the outcome, so a failed read mark raises no alert.
void MessageBoxCell::requestReadMessageInfo()
{
    OLMessageInfoManager* infos = OLFactory::GetInstance()->messageInfoManager();
    if (infos && m_info)
        infos->asyncReadMessageInfo(m_info->messageInfoId, OLAsyncCallback([](const OLAsyncResult&) {}));
}

// An unset error shows nothing. The alert is raised on the view controller that holds this row,
// looked up at the time of the call.
void MessageBoxCell::handleAsyncError(const OLError& error)
{
    if (!error)
        return;
    if (OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared())
        app->showAlert(viewController(this), error.getDescription());
}

void MessageBoxCell::headImageTapped()
{
    if (!m_info)
        return;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    if (app) {
        // For these three types friendId is passed as the group's id; for the others it names a
        // person.
        if (m_info->type == 620 || m_info->type == 625 || m_info->type == 630)
            app->showGroupDetail(viewController(this), m_info->friendId);
        else
            app->showBuddyInfo(viewController(this), m_info->friendId);
    }
    // Runs even when there was no app delegate to open a page.
    requestReadMessageInfo();
}
