#pragma once
// A row of the relation list: the round portrait and the name. A confirmed relative shows their portrait (the
// confirmed placeholder until it loads), the television "我的电视(name)" with the TV picture, anyone else their
// portrait over the placeholder of their gender. The relationship, video and voice buttons exist for the row's
// actions but a row never shows them.
#include "FRCellSelectDelegate.h"
#include "uikit/UIKit.h"

#include <QPointer>

class OLAsyncResult;
class OLError;

class RelationshipCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit RelationshipCell(const QString& reuseIdentifier);

    void setBuddy(const OLBuddyPtr& buddy);
    OLBuddyPtr buddy() const { return m_buddy; }
    bool showVideoTalkButton() const { return m_showVideoTalkButton; }
    void setShowVideoTalkButton(bool shown) { m_showVideoTalkButton = shown; }
    // The screen told about the relative whose relationship button is pressed (not owned).
    void setDelegate(FRCellSelectDelegate* delegate) { m_delegate = delegate; }

    void btnDiscoveryPressed();
    void btnVideoCallPressed();
    void btnAudioCallPressed();
    void handleError(const OLError& error);

    UIImageView* imgPortrait() const { return m_imgPortrait; }
    UILabel* lblName() const { return m_lblName; }
    UIButton* btnDiscovery() const { return m_btnDiscovery; }
    UIButton* btnVideoCall() const { return m_btnVideoCall; }
    UIButton* btnAudioCall() const { return m_btnAudioCall; }
    UIButton* btnVideoCallRight() const { return m_btnVideoCallRight; }

    void layoutSubviews() override;

private:
    void cbAsyncGetContact(const OLAsyncResult& result);

    OLBuddyPtr m_buddy;
    bool m_showVideoTalkButton = false;
    FRCellSelectDelegate* m_delegate = nullptr;
    UIImageView* m_imgPortrait = nullptr;
    UILabel* m_lblName = nullptr;
    UIButton* m_btnDiscovery = nullptr;
    UIButton* m_btnVideoCall = nullptr;
    UIButton* m_btnAudioCall = nullptr;
    UIButton* m_btnVideoCallRight = nullptr;
};
