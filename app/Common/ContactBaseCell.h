#pragma once
// The row of a person in the contact and dial lists: round portrait, display name, mobile number (the digits typed
// on the dial pad in orange, one class-wide value), the online icon where the service shows online states, and a
// call button that subclasses use. The online icon shows only where the service's configuration asks for it:
// "contact_icon_online" for a person online, else "contact_icon_offline". A tap on the portrait opens the person's page.
#include "Manager/Model/OLBuddy.h"
#include "uikit/UIKit.h"

class OLServerConfig;

class ContactBaseCell : public UITableViewCell {
    Q_OBJECT
public:
    static constexpr CGFloat kRowHeight = 75;

    explicit ContactBaseCell(const QString& reuseIdentifier);

    // The digits highlighted in every row's number (empty or null: none).
    static void setMobileHighlightNumbers(const QString& digits);
    static QString mobileHighlightNumbers();

    // The configuration whose "ShowOnlineStatus" shows the online icon (the registry's unless one is handed).
    void setServerConfig(const OLServerConfig* config) { m_config = config; }

    virtual void setBuddy(const OLBuddyPtr& buddy);
    OLBuddyPtr buddy() const { return m_buddy; }

    UIImageView* headImageView = nullptr;
    UIImageView* onlineImageView = nullptr;
    UILabel* nameLabel = nullptr;
    UILabel* phoneLabel = nullptr;
    UIButton* dialButton = nullptr;

    void layoutSubviews() override;

private:
    void headImageTapped();
    OLBuddyPtr m_buddy;
    const OLServerConfig* m_config = nullptr;
};
