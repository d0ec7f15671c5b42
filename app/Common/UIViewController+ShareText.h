#pragma once
// UIViewController(ShareText): every screen's settings record for the share composer (its param, an associated
// value under "keyParam", absent until set) and the entry operations that start a post from any screen: text
// opens the composer at once; pictures, a photo or a clip first go through the album picker, the camera or the
// clip recorder and then open the composer with the media in it. The record's delegate receives the post.
//
// Pictures are stored by the post picture rule (album/OLPictureRule.h) in the "compose" folder of the user's
// folder; the composer deletes its own when the post is given up, and files a day old are swept at start.
#include "Common/ShareTextViewParam.h"

#include <QStringList>
#include <functional>

class UIViewController;
class OLAlbumPicker;
class OLImagePicker;
class ShareTextViewController;

ShareTextViewParamPtr OLShareTextParam(const UIViewController* vc);
void OLSetShareTextParam(UIViewController* vc, const ShareTextViewParamPtr& param);

namespace ShareText {

// The composer from the "Share" storyboard with PARAM (its delegate the record's) and PATHS, pushed on VC's
// navigation; the composer, or null when none is shown.
ShareTextViewController* openComposer(UIViewController* vc, const ShareTextViewParamPtr& param, const QStringList& paths = {});

// The entry operations: each sets the record's mediaType (1 text, 2 pictures or photo, 3 clip) and keeps it as
// VC's param.
void doNewText(UIViewController* vc, const ShareTextViewParamPtr& param);
void doNewPicture(UIViewController* vc, const ShareTextViewParamPtr& param);
void doNewCamera(UIViewController* vc, const ShareTextViewParamPtr& param);
void doNewVideo(UIViewController* vc, const ShareTextViewParamPtr& param);

// The intake: each answers on the main run loop a tenth of a second after its picker closed, never after VC is
// gone. The album's chosen pictures (at most LIMIT), stored; none after a cancel.
void pickAlbumPictures(UIViewController* vc, int limit, std::function<void(const QStringList&)> done);
// A photo from the camera, stored; nothing after a cancel. Without a camera, the alert
// "请在隐私设置中，开通访问相册的权限后再试。".
void takePhoto(UIViewController* vc, std::function<void(const QString&)> done);
// A clip from the recorder ("VideoCaptureViewController" of "Video"), which calls the block with its file.
void recordClip(UIViewController* vc, std::function<void(const QString&)> done);

// Where the composer's pictures are stored (made when missing).
QString composeFolder();
// Deletes those of FILES that lie in the compose folder (a post given up); others are not the composer's.
void discardFiles(const QStringList& files);
// Deletes the files of the compose folder older than MAXAGESECONDS (a day at start).
void sweepComposeFolder(qint64 maxAgeSeconds = 24 * 3600);

// Tests: the pickers the intake uses (null: the application's).
void setAlbumPicker(OLAlbumPicker* picker);
void setImagePicker(OLImagePicker* picker);

} // namespace ShareText
