#pragma once
// The tab screen: conversations, contacts and the own settings (tabs 0, 1, 2) with the floating profile and
// connection bars. As the window's root it answers the routes of the navigation interface that go to the root
// (calls, random calls, conversations, the feed page, the profile bar's removal) and the application-wide events
// that need a screen: incoming calls, kick-out, password change, logout (back to the login storyboard).
// Every subscription ends with the screen.
#include "Main/ui/FloatingBar.h"
#include "uikit/UIKit.h"

class OLAccount;
class OLCallPresenter;
class OLError;
class OLNotification;

class MainViewController : public UITabBarController, public UIAlertViewDelegate {
    Q_OBJECT
public:
    static constexpr NSInteger kTagRandomCall3G = 126;
    static constexpr NSInteger kTagForcedLogout = 213;
    static constexpr NSInteger kNetInfoBarTag = 20141222;
    static constexpr int kDialTab = 0;
    static constexpr int kConversationTab = 1;

    MainViewController();
    ~MainViewController() override;
    void viewDidLoad() override;

    void buildTabs();
    static bool isDefaultPortrait(const OLAccount& account);
    void addFloatingBar();
    Q_INVOKABLE void removeFloatingbar();
    void handleFloatingBarPressed();
    // Stacks the shown bars under the navigation bar and keeps the tabs' screens below them.
    void layoutFloatingBars();
    void updateNetInfoBar();

    Q_INVOKABLE void makeCall(const QString& number, bool withVideo);
    void doMakeCall(const QString& number, bool withVideo);
    Q_INVOKABLE void startRandomCall();
    void doStartRandomCall();
    Q_INVOKABLE void makeConversation(const QString& userId);
    Q_INVOKABLE void showDynamic();
    void updateShareRead(bool read);
    void refreshTabBadge() {}

    FloatingBar* floatingBar() const { return m_floatingBar; }
    FloatingBar* netInfoBar();
    UITabBarItem* dialTab() const { return m_dialTab; }
    UITabBarItem* contactTab() const { return m_contactTab; }
    UITabBarItem* conversationTab() const { return m_conversationTab; }
    UITabBarItem* settingTab() const { return m_settingTab; }
    bool hasNewShare() const { return m_hasNewShare; }
    bool hasNewFlower() const { return m_hasNewFlower; }
    void setHasNewFlower(bool v) { m_hasNewFlower = v; }
    OLCallPresenter* callPresenter() const { return m_calls; }
    UIViewController* randomCallVC() const { return m_randomCallVC; }

    void alertViewClickedButtonAtIndex(UIAlertView* alert, NSInteger index) override;

private:
    void onCallStatusChange(const OLNotification& n);
    void onKickout(const OLNotification& n);
    void onLoginStatusChanged(const OLNotification& n);
    void onPasswordChanged(const OLNotification& n);
    void onBadgeEvent(const OLNotification& n);
    void onShareCommonNew(const OLNotification& n);
    void onFlowerReceived(const OLNotification& n);
    void onFollowChanged(const OLNotification& n);
    void onMessageReceived(const OLNotification& n);
    void handleLoginError(const OLError* error);
    void showLogoutAlert(const QString& message, const QString& button, NSInteger tag);
    bool requireLogin();

    UITabBarItem* m_dialTab = nullptr;
    UITabBarItem* m_contactTab = nullptr;
    UITabBarItem* m_conversationTab = nullptr;
    UITabBarItem* m_settingTab = nullptr;
    bool m_hasNewShare = false;
    bool m_hasNewFlower = false;
    OLCallPresenter* m_calls = nullptr;
    QPointer<UIViewController> m_randomCallVC;
    QPointer<UIViewController> m_dynamicVC;
    QPointer<FloatingBar> m_floatingBar;
};
