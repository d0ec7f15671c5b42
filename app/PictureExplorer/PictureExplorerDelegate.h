#pragma once
// What the picture explorer reports to its host. A "page" is one share of the list (its index and the number of
// shares), a "pic" one picture of that share (its index within the share and the share's number of pictures).
// Every report has an empty default: a host answers those it needs.
#include "uikit/UIImage.h"

class PictureExplorerDelegate {
public:
    virtual ~PictureExplorerDelegate() = default;
    // A single tap on a picture.
    virtual void onTapPictureWithPageIndex(unsigned /*pageIndex*/, unsigned /*pageTotal*/, unsigned /*picIndex*/, unsigned /*picTotal*/) {}
    // A long press began on a picture; IMAGE is null while the picture has not loaded.
    virtual void onLongPressWithPageIndex(unsigned /*pageIndex*/, unsigned /*pageTotal*/, unsigned /*picIndex*/, unsigned /*picTotal*/,
                                          const UIImage& /*image*/)
    {
    }
    // The strip came to rest on a picture.
    virtual void onSwitchToPictureWithPageIndex(unsigned /*pageIndex*/, unsigned /*pageTotal*/, unsigned /*picIndex*/, unsigned /*picTotal*/) {}
    // While scrolling, the picture under the strip's left edge changed.
    virtual void onScrollToPictureWithPageIndex(unsigned /*pageIndex*/, unsigned /*pageTotal*/, unsigned /*picIndex*/, unsigned /*picTotal*/) {}
    // The strip came to rest after the user had dragged it beyond its last picture.
    virtual void onScrollToEnd() {}
};
