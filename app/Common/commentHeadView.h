#pragma once
// The area header above a list (people nearby, groups): a description and the user's area, that of the account's
// area code when it has one, else the province and city of the last location fix. Its button opens the area
// choice of the settings (after the login prompt when logged out); a chosen area is saved in the profile, and the
// text follows every change of the account and every new location.
#include "AccSettingDelegate.h"
#include "uikit/UIKit.h"

class OLNotification;

class commentHeadView : public UIView, public AccSettingDelegate {
    Q_OBJECT
public:
    static constexpr CGFloat kHeight = 60;

    // A new header with DESCRIPTION (a null or empty text keeps the default one) and the area filled in.
    static commentHeadView* createView(const QString& description);
    ~commentHeadView() override;

    void setDescription(const QString& description);
    void updateArea();
    void btnSelectAreaClick();

    // AccSettingDelegate.
    void settingFinished(const QString& type, const QString& value) override;
    void settingCanceled(const QString&) override {}

    void onAccountInfoChanged(const OLNotification& notification);

    UILabel* lbArea() const { return m_lbArea; }
    UILabel* lbDescription() const { return m_lbDescription; }
    UIButton* btnArea() const { return m_btnArea; }
    void layoutSubviews() override;

private:
    commentHeadView();

    UILabel* m_lbArea;
    UILabel* m_lbDescription;
    UIButton* m_btnArea;
};
