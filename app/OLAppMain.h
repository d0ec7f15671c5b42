#pragma once
// What the process entry does, shared with the screenshot renderer and the first-screen benchmark.
#include "OrvaleFaceAppDelegate.h"

#include <QTextStream>
#include <functional>

// Before the application object exists: the address scheme web pages call the application through, the shared
// OpenGL contexts the browser engine draws with, and its flags where it cannot use its defaults (no GPU on an
// offscreen display; no sandbox for a process running as root, where the browser engine refuses to start with one).
void OLPrepareWebPages();
// The certificate of a local service that web pages may accept despite a certificate error: the PEM file the
// development setting "developmentCertificate" names (none when unset or unreadable).
void OLTrustDevelopmentCertificate();
// The address book: the vCard files of the desktop's contacts folder; access is asked once in an in-app alert
// and the answer remembered in the user defaults ("addressBookAccess").
void OLInstallAddressBook();
// The look every screen starts from: the CJK system font and the resource folders.
void OLSetUpApplicationLook();
// Registers the storyboards, installs the delegate and its window with the main storyboard's first screen
// (the login storyboard's initial scene), launches and shows the window. The delegate owns the window.
OrvaleFaceAppDelegate* OLStartApplication(const QVariantMap& launchOptions);
// Hands every registered scene and a few shell states, shown offscreen and laid out, to VISIT with the scene's
// name ("Board_Scene", "Shell_alert"...); returns how many VISIT took (answered true).
using OLSceneVisitor = std::function<bool(UIView* view, const QString& name)>;
int OLRenderScenes(const OLSceneVisitor& visit);
// Renders every scene into FOLDER, one PNG each named after the scene; returns the count.
int OLRenderScreenshots(const QString& folder);
// Checks every scene as a person would see it (UICheckScene) in a window of SIZE points (the screen's default size
// when empty), printing one line "SCENE: VIEW: PROBLEM" a fault to OUT; returns the number of scenes checked.
int OLCheckScenes(const CGSize& size, QTextStream& out);
