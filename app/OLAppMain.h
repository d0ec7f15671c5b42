#pragma once
// What the process entry does, shared with the screenshot renderer and the first-screen benchmark.
#include "OrvaleFaceAppDelegate.h"


// Before the application object exists: the shared OpenGL contexts the browser engine draws with (it is loaded
// later, with the first web page), and its flags where it cannot use its defaults (no GPU on an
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
