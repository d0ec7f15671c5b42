#pragma once
// Screenshots of the settings screens: the television list with nobody bound, the ways of binding and the binding
// form with a scanned account; the settings, Me, profile, account settings, list, about and reminder pages and the
// side menu over the home screen, shown as a demo user signed in from recorded data sees them.
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "OrvaleFaceAppDelegate.h"

#include <functional>

// Brings the registry up as a launch does and signs the demo user in from recorded data, without the service: the
// account (林晓梅, the demo profile devserver's fixtures give), two relatives, a stranger's record and two bound
// televisions in the buddy lists, and three people on the black list, written to the user's folder and read back
// as a login reads it. The portraits are painted into FOLDER, which must outlive the screens. Answers the account.
OLAccountPtr OLSignInScreenshotUser(const QString& folder);
// The demo people: a relative (a contact) and a stranger, as the buddy manager holds them once signed in.
OLBuddyPtr OLScreenshotContact();
OLBuddyPtr OLScreenshotStranger();

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes. The pages show
// the demo user once OLSignInScreenshotUser has run (without it they show empty values).
int OLRenderSettingScreenshots(OrvaleFaceAppDelegate& delegate, UIWindow& window,
                               const std::function<bool(UIView*, const QString& name)>& save);
