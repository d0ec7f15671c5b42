#pragma once
// The shared application: its delegate, its state (active, inactive, background: driven by window focus, or set
// by tests), open-URL dispatch, local notifications on the layer's clock, and the keyboard notifications a desktop
// synthesises from focus changes.
#include "NSNotificationCenter.h"
#include <functional>
#include "UIWindow.h"

#include <QDateTime>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class UIApplication;

enum UIApplicationState { UIApplicationStateActive = 0, UIApplicationStateInactive = 1, UIApplicationStateBackground = 2 };

class UILocalNotification {
public:
    QDateTime fireDate;
    QString alertBody;
    QString alertAction;
    QString soundName;
    NSInteger applicationIconBadgeNumber = 0;
    QVariantMap userInfo;
};
using UILocalNotificationPtr = std::shared_ptr<UILocalNotification>;
Q_DECLARE_METATYPE(UILocalNotificationPtr)

inline const QString UILocalNotificationDefaultSoundName = QStringLiteral("UILocalNotificationDefaultSoundName");
inline const QString UIApplicationLaunchOptionsLocalNotificationKey = QStringLiteral("UIApplicationLaunchOptionsLocalNotificationKey");
inline const QString UIApplicationLaunchOptionsRemoteNotificationKey = QStringLiteral("UIApplicationLaunchOptionsRemoteNotificationKey");
inline const QString UIApplicationLaunchOptionsURLKey = QStringLiteral("UIApplicationLaunchOptionsURLKey");
inline const QString UIApplicationWillEnterForegroundNotification = QStringLiteral("UIApplicationWillEnterForegroundNotification");
inline const QString UIApplicationDidEnterBackgroundNotification = QStringLiteral("UIApplicationDidEnterBackgroundNotification");
inline const QString UIApplicationDidBecomeActiveNotification = QStringLiteral("UIApplicationDidBecomeActiveNotification");
inline const QString UIApplicationWillResignActiveNotification = QStringLiteral("UIApplicationWillResignActiveNotification");
inline const QString UIKeyboardWillShowNotification = QStringLiteral("UIKeyboardWillShowNotification");
inline const QString UIKeyboardDidShowNotification = QStringLiteral("UIKeyboardDidShowNotification");
inline const QString UIKeyboardWillHideNotification = QStringLiteral("UIKeyboardWillHideNotification");
inline const QString UIKeyboardDidHideNotification = QStringLiteral("UIKeyboardDidHideNotification");
inline const QString UIKeyboardWillChangeFrameNotification = QStringLiteral("UIKeyboardWillChangeFrameNotification");
inline const QString UIKeyboardDidChangeFrameNotification = QStringLiteral("UIKeyboardDidChangeFrameNotification");
inline const QString UIKeyboardFrameBeginUserInfoKey = QStringLiteral("UIKeyboardFrameBeginUserInfoKey");
inline const QString UIKeyboardFrameEndUserInfoKey = QStringLiteral("UIKeyboardFrameEndUserInfoKey");
inline const QString UIKeyboardAnimationDurationUserInfoKey = QStringLiteral("UIKeyboardAnimationDurationUserInfoKey");

class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual bool applicationDidFinishLaunchingWithOptions(UIApplication*, const QVariantMap&) { return true; }
    virtual void applicationWillResignActive(UIApplication*) {}
    virtual void applicationDidEnterBackground(UIApplication*) {}
    virtual void applicationWillEnterForeground(UIApplication*) {}
    virtual void applicationDidBecomeActive(UIApplication*) {}
    virtual void applicationWillTerminate(UIApplication*) {}
    virtual void applicationDidReceiveLocalNotification(UIApplication*, const UILocalNotificationPtr&) {}
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(UIApplication*, const QByteArray&) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(UIApplication*, const QString&) {}
    virtual void applicationDidReceiveRemoteNotification(UIApplication*, const QVariantMap&) {}
    virtual bool applicationOpenURL(UIApplication*, const QUrl&, const QString& /*sourceApplication*/, const QVariant&) { return false; }
    virtual bool applicationHandleOpenURL(UIApplication*, const QUrl&) { return false; }
    virtual UIWindow* window() const { return nullptr; }
};

class UIApplication : public QObject {
    Q_OBJECT
public:
    static UIApplication* sharedApplication();

    UIApplicationDelegate* delegate() const { return m_delegate; }
    void setDelegate(UIApplicationDelegate* d) { m_delegate = d; }
    // Runs the launch: the delegate's didFinishLaunching with OPTIONS, then the state becomes active.
    bool launch(const QVariantMap& options = {});
    void terminate();
    // SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C in a terminal) close the windows as a user's
    // close does, so the delegate hears of the termination and the process leaves through its normal exit.
    static void closeWindowsOnTerminationSignals();

    UIApplicationState applicationState() const { return m_state; }
    // Moves to STATE with the delegate calls and notifications UIKit makes on the way (tests, window focus).
    void setApplicationState(UIApplicationState state);

    UIWindow* keyWindow() const { return m_keyWindow.data(); }
    void setKeyWindow(UIWindow* w) { m_keyWindow = w; }

    // A URL given to the application (by an outside client or the command line), offered to the delegate.
    bool dispatchOpenURL(const QUrl& url, const QString& sourceApplication = {});
    // Opens a web or mail address with the desktop.
    bool openURL(const QUrl& url);
    bool canOpenURL(const QUrl& url) const;

    void scheduleLocalNotification(const UILocalNotificationPtr& n);
    void presentLocalNotificationNow(const UILocalNotificationPtr& n);
    void cancelLocalNotification(const UILocalNotificationPtr& n);
    void cancelAllLocalNotifications();
    QList<UILocalNotificationPtr> scheduledLocalNotifications() const;

    NSInteger applicationIconBadgeNumber() const { return m_badge; }
    // The number on the application's icon (0 clears it); each change goes to the launcher handler.
    void setApplicationIconBadgeNumber(NSInteger n);
    // What shows the number on the desktop's launcher (platform/dbus installs the launcher entry's signal);
    // called with every changed number, on the main thread.
    static void setIconBadgeHandler(std::function<void(NSInteger number)> handler) { iconBadgeHandler() = std::move(handler); }
    // The application's tint: the colour of alert and sheet buttons, system buttons and segmented controls that
    // set none of their own (the system blue until the application sets its own).
    static void setTintColor(const UIColor& tint);
    static UIColor tintColor();
    void setStatusBarStyle(int style) { m_statusBarStyle = style; }
    int statusBarStyle() const { return m_statusBarStyle; }
    // The call screens hide the status bar while they are up.
    void setStatusBarHidden(bool hidden) { m_statusBarHidden = hidden; }
    bool isStatusBarHidden() const { return m_statusBarHidden; }
    bool isIdleTimerDisabled() const { return m_idleTimerDisabled; }
    void setIdleTimerDisabled(bool d)
    {
        const bool changed = d != m_idleTimerDisabled;
        m_idleTimerDisabled = d;
        if (changed && idleTimerHandler())
            idleTimerHandler()(d);
    }
    // What keeps the desktop awake while the idle timer is off (platform/dbus installs the screen saver's
    // inhibition); called on every change.
    static void setIdleTimerHandler(std::function<void(bool disabled)> handler) { idleTimerHandler() = std::move(handler); }

    // Keyboard: the height of the synthesised keyboard (points) and whether it is "up".
    static void setKeyboardHeight(CGFloat h);
    static CGFloat keyboardHeight();
    bool isKeyboardShown() const { return m_keyboardShown; }

private:
    UIApplication();
    quint64 armLocalNotification(const UILocalNotificationPtr& n);
    void deliver(const UILocalNotificationPtr& n);
    void onFocusChanged(QWidget* old, QWidget* now);
    UIApplicationDelegate* m_delegate = nullptr;
    UIApplicationState m_state = UIApplicationStateInactive;
    QPointer<UIWindow> m_keyWindow;
    struct Scheduled {
        UILocalNotificationPtr n;
        quint64 timer;
    };
    QList<Scheduled> m_scheduled;
    NSInteger m_badge = 0;
    int m_statusBarStyle = 0;
    bool m_statusBarHidden = false;
    bool m_idleTimerDisabled = false;
    static std::function<void(bool)>& idleTimerHandler()
    {
        static std::function<void(bool)> handler;
        return handler;
    }
    static std::function<void(NSInteger)>& iconBadgeHandler()
    {
        static std::function<void(NSInteger)> handler;
        return handler;
    }
    bool m_keyboardShown = false;
};

// Views that take text input mark their editor widget so focus changes can tell a keyboard is needed.
inline const char* const kUIKitTextInputProperty = "uikitTextInput";
