// Process entry: creates the application with its delegate; the delegate brings up the core runtime and the window
// opens on the login storyboard's first screen (the screenshot program, screenshots_main.cpp, draws the scenes to
// files; this one does not). A URL argument is offered to the outside clients as an opened URL. Local notifications
// that arrive while the application is not active also go to the desktop's notifications; the icon's unread
// count goes to the desktop's launcher. A termination signal closes the window as the user's close does.
#include "Base/OLLogManager.h"
#include "Chat/ChatVoiceDevices.h"
#include "Helper/OLLocaitonHelper.h"
#include "Media/AudioOutputMgr.h"
#include "OLAppMain.h"

#include "audio/OLQtAudio.h"
#include "dbus/OLDBusLauncherEntry.h"
#include "dbus/OLDBusNotifier.h"
#include "dbus/OLDBusScreenSaver.h"
#include "location/OLQtLocation.h"
#include "uikit/UIDesktopNotifier.h"
#include "uikit/UIWindowProbe.h"
#include "media/OLVideoPlatform.h"

#include <QApplication>
#include <QUrl>

// The browser engine deletes some of its own objects with a size other than the one it allocated them with (seen
// when a page goes, inside libQt6WebEngineCore); that report is the library's, so a sanitizer build of this program,
// which shows web pages, does not check it. Other reports stand.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

int main(int argc, char** argv)
{
    OLPrepareWebPages();
    QApplication app(argc, argv);
    UIApplication::closeWindowsOnTerminationSignals(); // from here on: one that comes during the start waits for the loop
    QApplication::setApplicationName(QStringLiteral("托维玛"));
    // The desktop entry (resources/familyclient.desktop) the desktop matches the window and the launcher icon by.
    QGuiApplication::setDesktopFileName(QStringLiteral("familyclient"));
    OLSetUpApplicationLook();
    const QStringList args = QApplication::arguments();
    // The place: the system's position source, or the NMEA recording the setting "locationNmeaFile" names.
    OLLocaitonHelper::installServices(OLQtLocationServices());
    // The camera (OL_CAMERA=camera|synthetic|file:PATH) and the OpenGL renderer of video calls.
    olInstallVideoDevices();
    // Voice messages play on the machine's output and hold-to-talk records its microphone (or the clip that
    // OL_MICROPHONE=file:PATH names); the earpiece switch has no proximity sensor on a desktop.
    static OLQtAudioSession voiceSession;
    static OLNoProximitySensor noProximity;
    AudioOutputMgr::getInstance()->setDevices(&voiceSession, &noProximity);
    OLInstallChatVoiceDevices({&voiceSession, AudioOutputMgr::getInstance(),
                               [] { return std::make_unique<OLQtAudioOutput>(&voiceSession); },
                               [] { return std::make_unique<OLQtAudioInput>(olMicrophoneClip()); }});
    OLStartApplication({});
    // Local notifications that come while the window is not in front are shown by the desktop too.
    UIApplicationSetDesktopNotifier(
        [notifier = OLDBusNotifier(QDBusConnection::sessionBus(), QApplication::applicationName())](
            const UILocalNotificationPtr& n) { notifier.notify(n->alertAction, n->alertBody); });
    // Calls and random-call mode keep the desktop awake.
    OLDBusScreenSaver screenSaver;
    UIApplication::setIdleTimerHandler([&screenSaver](bool disabled) { screenSaver.setInhibited(disabled); });
    // The unread count on the application's icon shows on the desktop's launcher.
    OLDBusLauncherEntry launcher;
    UIApplication::setIconBadgeHandler([&launcher](NSInteger n) { launcher.setCount(n); });
    for (const QString& a : args.mid(1))
        if (QUrl url(a); url.isValid() && !url.scheme().isEmpty())
            UIApplication::sharedApplication()->dispatchOpenURL(url);
    // A driver from outside (an end-to-end test in real windows) may ask what the windows show (OL_WINDOW_PROBE).
    UIWindowProbe::startFromEnvironment();
    const int rc = QApplication::exec();
    UIApplication::setIdleTimerHandler(nullptr);
    UIApplication::setIconBadgeHandler(nullptr);
    OLLogManager::GetInstance()->stop(); // write out the queued lines before leaving
    return rc;
}
