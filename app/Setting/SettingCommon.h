#pragma once
// What the settings pages share: the own account and its switches, the account header (name, "托维玛号:" number,
// portrait by its kind of address), static rows tagged for their action, the logout in its order (outside clients
// first, then the login manager), the waiting overlay "注销中..." while the logout runs, and opening the help and
// feedback pages in the in-app web page (which adds the login token only to the service's https pages).
#include "Base/OLAsyncResult.h"
#include "Base/OLEventHandler.h"
#include "Base/OLEvents.h"
#include "Base/OLLoginStatusChangedArgs.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLAccount.h"

class OLAccountManager;
class OLAccountSettings;
class OLNotification;
class OrvaleFaceAppDelegate;

OLAccountManager* OLSettingAccountManager();
OLAccountPtr OLSettingAccount();
OLAccountSettings* OLSettingSwitches();
OrvaleFaceAppDelegate* OLSettingDelegate();

// The portrait rules: empty shows "DefaultPortrait", an http(s) address loads from the web over that placeholder,
// anything else is a local file (an unreadable one leaves the view empty). RADIUS < 0: a circle.
void OLSettingShowPortrait(UIImageView* view, const QString& portrait, CGFloat radius);
QString OLSettingNumberText(const OLAccountPtr& account);

// A list page's empty state: TEXT in the placeholder grey across the upper part of TABLE while its list is EMPTY,
// hidden once the list has rows.
void OLSettingShowEmptyState(UITableView* table, bool empty, const QString& text);

// A static row: tag, title, the accessory (a disclosure arrow unless ACCESSORY is given), and HEIGHT.
UITableViewCell* OLSettingRow(NSInteger tag, const QString& title, UIView* accessory = nullptr, CGFloat height = 45);
// The row's value label on the right (made on first use).
UILabel* OLSettingRowValue(UITableViewCell* row);

// The logout confirmation, tagged TAG, with this delegate; "取消" is 0, "退出" is 1.
UIAlertView* OLSettingLogoutAlert(UIAlertViewDelegate* delegate, NSInteger tag);
// Logs out: the outside clients, then the login manager.
void OLSettingLogout();
// On a successful login status event with status 4 the overlay "注销中..." covers PAGE; with status 0 it goes.
// Answers the event's new status (-1 for a failed event).
std::optional<OLLoginStatus> OLSettingFollowLogout(UIViewController* page, const OLNotification& n);

// The help page and the feedback page in the in-app web page, over CALLER.
void OLSettingOpenHelp(UIViewController* caller);
void OLSettingOpenFeedback(UIViewController* caller);

// Attaches TARGET's handler to the event NAME (detached by the page's destruction).
template <class T>
void OLSettingAttach(T* target, const char* name, void (T::*handler)(const OLNotification&))
{
    OLEventHandler(QLatin1String(name)).attachEvent(target, handler);
}
inline constexpr const char* kSettingEventFlowerReceived = "ol.event.flowerreceived";
inline constexpr const char* kSettingEventBlackListChanged = "ol.event.blacklistchanged";

// The static table of a settings page: its rows stay with the page even while the table holds none of them.
class SettingStaticTableController : public BaseTableViewController {
    Q_OBJECT
public:
    using BaseTableViewController::BaseTableViewController;
    ~SettingStaticTableController() override;

protected:
    void setRows(const QList<StaticSection>& sections);

private:
    QList<QPointer<UITableViewCell>> m_rows;
};
