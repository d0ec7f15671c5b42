#pragma once
// Screenshots of the two players: a picture share's first picture on black, a video share's cover with its play
// button, and a movie in the player before it is started. The posts are the family posts of devserver's feed
// fixture, their "gallery:" pictures our drawings written to files.
#include "Manager/Model/OLShare.h"
#include "uikit/UIKit.h"

#include <functional>

// The fixture's family posts of TYPE, their gallery pictures written as files into FOLDER.
QList<OLSharePtr> OLFixtureFamilyShares(int type, const QString& folder);

// The window laid out and its events run, a few times over (pictures and layouts settle).
void OLSettleScreenshot(UIWindow& window);
// SCREEN pushed over a plain screen titled HOSTTITLE, as the window's root, settled.
UINavigationController* OLShowPushedOver(UIWindow& window, const QString& hostTitle, UIViewController* screen);

// A square movie of a second whose pictures are the drawing NAME, written as FILE in FOLDER: its path, or empty.
QString OLScreenshotMovie(const QString& folder, const QString& file, const QString& name);

// SAVE renders a view to the named PNG; answers how many were written. The window's root changes.
int OLRenderPlayersScreenshots(UIWindow& window, const std::function<bool(UIView*, const QString& name)>& save);
