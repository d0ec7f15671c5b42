/*
 * Turns Qt's application state and focus signals into UIKit-style delegate calls and notification
 * centre posts, and runs local notifications on UIClock timers. State changes go through
 * setApplicationState, whether they come from Qt, launch or a direct call, so the intermediate
 * steps are announced in order. A scheduled notification sits in m_scheduled until its timer finds
 * the fire date reached, then leaves the list and passes through deliver, which
 * presentLocalNotificationNow calls directly. The Qt application object must exist before
 * sharedApplication is first called, because the constructor connects to it once.
 */
#include "UIApplication.h"

#include "UIClock.h"
#include "UIDesktopNotifier.h"
#include "UIViewController.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {
CGFloat g_keyboardHeight = 216;

// Function-local static, so it is built on first use whatever the initialisation order; it stays
// empty until one is set, which is why deliver tests it before calling.
UIDesktopNotifier& desktopNotifier()
{
    static UIDesktopNotifier notifier;
    return notifier;
}
} // namespace

void UIApplicationSetDesktopNotifier(UIDesktopNotifier notifier) { desktopNotifier() = std::move(notifier); }

void UIApplication::setKeyboardHeight(CGFloat h) { g_keyboardHeight = h; }
CGFloat UIApplication::keyboardHeight() { return g_keyboardHeight; }

UIApplication* UIApplication::sharedApplication()
{
    static UIApplication* app = new UIApplication; // lives for the process
    return app;
}

namespace {
UIColor& applicationTint()
{
    static UIColor tint = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
    return tint;
}
} // namespace

void UIApplication::setTintColor(const UIColor& tint) { applicationTint() = tint; }
UIColor UIApplication::tintColor() { return applicationTint(); }

UIApplication::UIApplication()
{
    // The cast gives null under a plain QCoreApplication, as in a console process; the state then
    // changes just through launch or setApplicationState.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
            switch (s) {
            case Qt::ApplicationActive: setApplicationState(UIApplicationStateActive); break;
            case Qt::ApplicationInactive:
                // Qt may report inactive on the way out of background. That step is ignored here,
                // so the state stays background until Qt reports active, and setApplicationState
                // then makes the foreground and active calls together.
                if (m_state == UIApplicationStateActive)
                    setApplicationState(UIApplicationStateInactive);
                break;
            default: setApplicationState(UIApplicationStateBackground); break;
            }
        });
    }
    if (auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance()))
        connect(widgets, &QApplication::focusChanged, this, &UIApplication::onFocusChanged);
}

bool UIApplication::launch(const QVariantMap& options)
{
    bool ok = true;
    if (m_delegate)
        ok = m_delegate->applicationDidFinishLaunchingWithOptions(this, options);
    // The state becomes active even when the delegate answered false; the answer is just handed
    // back to the caller.
    setApplicationState(UIApplicationStateActive);
    return ok;
}

void UIApplication::terminate()
{
    if (m_delegate)
        m_delegate->applicationWillTerminate(this);
}

namespace {
int terminationSignalPipe[2] = {-1, -1};

// Runs in the signal's context: only writes a byte, which the main thread's notifier reads.
void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(terminationSignalPipe[1], &byte, 1);
}
} // namespace

void UIApplication::closeWindowsOnTerminationSignals()
{
    // A descriptor of 0 or more means an earlier call has set this up, so repeated calls do
    // nothing.
    if (terminationSignalPipe[0] >= 0)
        return;
    // On failure no handler is installed and the signals keep their previous effect. Non-blocking
    // ends matter twice: the write cannot stall the signal handler, and the read loop below ends
    // once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, terminationSignalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(terminationSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        // Drains what has piled up, so several signals arriving before the event loop runs lead to
        // one close instead of repeated activations.
        while (::read(terminationSignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // As the user's close: the window's close tells the delegate; the last window closed ends the loop.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    // Installed last, since the handler writes to the socket and needs both it and its reader in
    // place. SA_RESTART lets interrupted system calls resume where the system supports it.
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Walks through the states between the current one and the target. Active to background gives
// resign, then background; background to active gives foreground, then active; background to
// inactive gives foreground alone. Asking for the current state does nothing.
void UIApplication::setApplicationState(UIApplicationState state)
{
    if (state == m_state)
        return;
    auto* center = NSNotificationCenter::defaultCenter();
    // UIKit's order: active -> resign -> (background); background -> foreground -> (active).
    if (m_state == UIApplicationStateActive) {
        if (m_delegate)
            m_delegate->applicationWillResignActive(this);
        center->postNotificationName(UIApplicationWillResignActiveNotification);
        // Set after the resign calls, so the delegate and observers still read active during them;
        // the other steps set the new state first.
        m_state = UIApplicationStateInactive;
    }
    if (state == UIApplicationStateBackground && m_state != UIApplicationStateBackground) {
        m_state = UIApplicationStateBackground;
        if (m_delegate)
            m_delegate->applicationDidEnterBackground(this);
        center->postNotificationName(UIApplicationDidEnterBackgroundNotification);
        return;
    }
    if (m_state == UIApplicationStateBackground) {
        m_state = UIApplicationStateInactive;
        if (m_delegate)
            m_delegate->applicationWillEnterForeground(this);
        center->postNotificationName(UIApplicationWillEnterForegroundNotification);
    }
    if (state == UIApplicationStateActive) {
        m_state = UIApplicationStateActive;
        if (m_delegate)
            m_delegate->applicationDidBecomeActive(this);
        center->postNotificationName(UIApplicationDidBecomeActiveNotification);
    }
}

bool UIApplication::dispatchOpenURL(const QUrl& url, const QString& sourceApplication)
{
    if (!m_delegate || !url.isValid())
        return false;
    return m_delegate->applicationOpenURL(this, url, sourceApplication, QVariant());
}

bool UIApplication::canOpenURL(const QUrl& url) const
{
    // QUrl lower-cases the scheme, so "HTTPS:" matches too. Other schemes, such as file, are
    // refused by openURL.
    const QString s = url.scheme();
    return s == "http" || s == "https" || s == "mailto" || s == "tel" || s == "sms";
}

bool UIApplication::openURL(const QUrl& url)
{
    if (!canOpenURL(url))
        return false;
    return QDesktopServices::openUrl(url);
}

void UIApplication::scheduleLocalNotification(const UILocalNotificationPtr& n)
{
    if (!n)
        return;
    m_scheduled.append({n, armLocalNotification(n)});
}

// Waits for the notification's fire date on the wall clock in steps of at most an hour: a timer cannot span the
// months a reminder lies ahead (Qt's timers stop at 24.8 days), and the wall clock moves on while the machine
// sleeps or is set, which a single long timer would not follow.
quint64 UIApplication::armLocalNotification(const UILocalNotificationPtr& n)
{
    constexpr qint64 kLongestWaitMs = 3600 * 1000;
    // A missing or past fire date gives a delay of 0. A date 150 minutes ahead is waited for in
    // steps of 60, 60 and 30 minutes.
    const qint64 delay = n->fireDate.isValid() ? qMax<qint64>(0, UIClock::currentDateTime().msecsTo(n->fireDate)) : 0;
    return UIClock::schedule(this, qMin(delay, kLongestWaitMs), [this, n] {
        // Looked up by pointer at each wake, because the list may have changed during the wait and
        // an iterator kept from before could dangle.
        const auto it = std::find_if(m_scheduled.begin(), m_scheduled.end(), [&](const Scheduled& s) { return s.n == n; });
        if (it == m_scheduled.end())
            return;
        if (n->fireDate.isValid() && UIClock::currentDateTime() < n->fireDate) {
            // The entry must hold the newest timer id, or a later cancel would stop a timer that
            // has already fired.
            it->timer = armLocalNotification(n);
            return;
        }
        // Removed before delivery, so a delegate that lists or reschedules notifications does not
        // find this one still pending.
        m_scheduled.erase(it);
        deliver(n);
    });
}

void UIApplication::presentLocalNotificationNow(const UILocalNotificationPtr& n)
{
    // Leaves m_scheduled alone: a notification that is also scheduled still fires at its date.
    if (n)
        deliver(n);
}

void UIApplication::setApplicationIconBadgeNumber(NSInteger n)
{
    n = std::max<NSInteger>(n, 0);
    if (n == m_badge)
        return;
    m_badge = n;
    if (iconBadgeHandler())
        iconBadgeHandler()(n);
}

void UIApplication::deliver(const UILocalNotificationPtr& n)
{
    // A number of 0 leaves the current badge as it is; clearing it takes a direct call to the
    // setter.
    if (n->applicationIconBadgeNumber > 0)
        setApplicationIconBadgeNumber(n->applicationIconBadgeNumber);
    if (m_state != UIApplicationStateActive && desktopNotifier())
        desktopNotifier()(n);
    if (m_delegate)
        m_delegate->applicationDidReceiveLocalNotification(this, n);
}

void UIApplication::cancelLocalNotification(const UILocalNotificationPtr& n)
{
    // Timers are stopped before the entries go, as the ids are stored in them. Matching is by
    // pointer, so an equal copy cancels nothing.
    for (const Scheduled& s : std::as_const(m_scheduled))
        if (s.n == n)
            UIClock::cancel(s.timer);
    m_scheduled.removeIf([&](const Scheduled& s) { return s.n == n; });
}

void UIApplication::cancelAllLocalNotifications()
{
    for (const Scheduled& s : std::as_const(m_scheduled))
        UIClock::cancel(s.timer);
    m_scheduled.clear();
}

QList<UILocalNotificationPtr> UIApplication::scheduledLocalNotifications() const
{
    QList<UILocalNotificationPtr> out;
    for (const Scheduled& s : m_scheduled)
        out.append(s.n);
    return out;
}

void UIApplication::onFocusChanged(QWidget*, QWidget* now)
{
    // Focus moving between two text inputs posts nothing, since the keyboard is already up; losing
    // focus altogether (a null widget) hides it.
    const bool wantsKeyboard = now && now->property(kUIKitTextInputProperty).toBool();
    UIWindow* w = m_keyWindow.data();
    const CGRect wb = w ? w->bounds() : UIScreen::mainScreen()->bounds();
    // With a 320 by 480 window and the height of 216, the keyboard rests at y 264 when up and at y
    // 480, just below the window, when down.
    const CGRect up(0, wb.height() - g_keyboardHeight, wb.width(), g_keyboardHeight);
    const CGRect down(0, wb.height(), wb.width(), g_keyboardHeight);
    auto* center = NSNotificationCenter::defaultCenter();
    if (wantsKeyboard && !m_keyboardShown) {
        m_keyboardShown = true;
        const QVariantMap info{{UIKeyboardFrameBeginUserInfoKey, down}, {UIKeyboardFrameEndUserInfoKey, up},
                               {UIKeyboardAnimationDurationUserInfoKey, 0.25}};
        center->postNotificationName(UIKeyboardWillChangeFrameNotification, {}, info);
        center->postNotificationName(UIKeyboardWillShowNotification, {}, info);
        center->postNotificationName(UIKeyboardDidShowNotification, {}, info);
        center->postNotificationName(UIKeyboardDidChangeFrameNotification, {}, info);
    } else if (!wantsKeyboard && m_keyboardShown) {
        m_keyboardShown = false;
        const QVariantMap info{{UIKeyboardFrameBeginUserInfoKey, up}, {UIKeyboardFrameEndUserInfoKey, down},
                               {UIKeyboardAnimationDurationUserInfoKey, 0.25}};
        center->postNotificationName(UIKeyboardWillChangeFrameNotification, {}, info);
        center->postNotificationName(UIKeyboardWillHideNotification, {}, info);
        center->postNotificationName(UIKeyboardDidHideNotification, {}, info);
        center->postNotificationName(UIKeyboardDidChangeFrameNotification, {}, info);
    }
}
