#pragma once
// Publishing a picture entry of a photo contest, as every contest screen does it: the share composer opened for one
// picture without a clip, and the composed picture uploaded into the contest (it joins the contest and is not also
// posted to the family feed). The upload outlives the composer, which closes when the user sends; its completion
// reaches the screen that started it only while that screen still exists and stands on a navigation stack that is
// shown. An upload refused before sending (a picture file that is missing) and a failed upload both show the
// error's text in the application's alert.
#include "Common/ShareTextViewParam.h"

#include <functional>

class ShareTextViewController;
class UIViewController;

namespace ContestPublish {

// The toast of a finished upload.
QString publishedText();

// Pushes the composer on SCREEN's navigation with HINT as its placeholder; RECEIVER (a ShareTextViewDelegate; by
// default SCREEN) gets the post. Null when no composer could be shown.
ShareTextViewController* openComposer(UIViewController* screen, const QString& hint, QObject* receiver = nullptr);

// The own entries ("MyBabyVC" of "ChildrenPresentation") pushed on SCREEN's stack, when SCREEN is shown.
void showOwnEntries(UIViewController* screen);

// What SCREEN does with the composer's KIND and DATA: a picture post (kind 2 with data) is uploaded into the
// contest ROLE (4 baby show, 20 hot mom), its first picture at the data's picture size (truncated); FINISHED runs
// once when the upload is done and SCREEN is still shown. Any other post starts nothing. False when nothing was
// started (the error, if any, already shown).
bool upload(UIViewController* screen, int role, int kind, const ShareTextDataObject* data, std::function<void()> finished);

// Whether SCREEN stands where a user sees it: loaded, in a window, on a navigation stack (none dismissed).
bool isShown(UIViewController* screen);

// The toast of a finished upload over SCREEN's view, for 1.5 seconds at its centre.
void showPublished(UIViewController* screen);

} // namespace ContestPublish
