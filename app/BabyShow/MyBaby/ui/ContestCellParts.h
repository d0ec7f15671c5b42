#pragma once
// What the contest's own cells share: the square that clips an entry's photo (tapping the photo calls TAPPED while
// GUARD lives) and the outlined orange button of canvassing and of the tactics.
#include "uikit/UIKit.h"

#include <functional>

namespace ContestCellParts {

// The clipping square added to PARENT, with the photo view inside it in *PHOTO.
UIView* addPhotoSquare(UIView* parent, UIImageView** photo, QObject* guard, std::function<void()> tapped);
// A button titled TITLE in the contest's outline look.
UIButton* outlineButton(const QString& title);

} // namespace ContestCellParts
