/*
 * Starts a post from a screen: the settings record is stored on the controller, media is gathered,
 * and the composer is pushed with both. Text skips the gathering; album pictures and photos are
 * stored in the compose folder first, while a clip's path is passed on as the recorder gives it.
 * Results travel through callbacks that hold the controller by QPointer and wait a short hop, so
 * nothing opens for a screen that has gone. The picker pointers are shared by all screens, and the
 * compose folder is emptied by discarding and sweeping.
 */
#include "Common/UIViewController+ShareText.h"

#include "Base/OLLog.h"
#include "Chat/OLImagePicker.h"
#include "Helper/OLPersistentHelper.h"
#include "Main/FYMainViewController.h"
#include "OrvaleFaceAppDelegate.h"
#include "Share/ShareTextViewController.h"
#include "album/OLAlbumPicker.h"
#include "album/OLPictureRule.h"
#include "uikit/UIKit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

const char* const kParamKey = "keyParam";
// Between a picker closing and the composer getting its result.
constexpr NSTimeInterval kHopSeconds = 0.1;

// The pickers tests install, and the application's when none is.
OLAlbumPicker* g_album = nullptr;
OLImagePicker* g_camera = nullptr;

template <class Default, class Picker>
Picker* pickerOr(Picker* installed)
{
    // One instance for each picker type, built on the first call and kept until the program ends,
    // so a pick in progress does not lose its picker.
    static Default application;
    return installed ? installed : &application;
}

OLAlbumPicker* albumPicker() { return pickerOr<OLAlbumScreenPicker>(g_album); }
OLImagePicker* cameraPicker() { return pickerOr<OLFileDialogImagePicker>(g_camera); }

// Runs DONE after the hop, unless VC has gone meanwhile.
void afterHop(UIViewController* vc, OLBlock done) { performBlock(vc, std::move(done), kHopSeconds); }

// Keeps the order of the input but may return fewer paths: a file that cannot be opened is
// skipped, and one that yields no stored picture is logged and skipped.
QStringList storeAll(const QStringList& files)
{
    QStringList out;
    const QString folder = ShareText::composeFolder();
    for (const QString& file : files) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString stored = OLStorePostPicture(OLReadPicture(f.readAll()), folder);
        if (stored.isEmpty())
            OLLog(OLLogLevelInfo, QStringLiteral("composer: %1 holds no picture to store").arg(QFileInfo(file).fileName()));
        else
            out.append(stored);
    }
    return out;
}

} // namespace

ShareTextViewParamPtr OLShareTextParam(const UIViewController* vc)
{
    // A controller without the property gives an invalid variant, which converts to a null record.
    return vc ? vc->property(kParamKey).value<ShareTextViewParamPtr>() : nullptr;
}

void OLSetShareTextParam(UIViewController* vc, const ShareTextViewParamPtr& param)
{
    if (vc)
        vc->setProperty(kParamKey, QVariant::fromValue(param));
}

namespace ShareText {

// The stack a composer opened from VC goes on: VC's own, or, for a page embedded in the home screen's share
// container (no stack of its own), the home screen's.
UINavigationController* stackOf(UIViewController* vc)
{
    if (!vc)
        return nullptr;
    if (UINavigationController* nav = vc->navigationController())
        return nav;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIViewController* home = app ? static_cast<UIViewController*>(app->mainViewController()) : nullptr;
    return home ? home->navigationController() : nullptr;
}

ShareTextViewController* openComposer(UIViewController* vc, const ShareTextViewParamPtr& param, const QStringList& paths)
{
    UINavigationController* stack = stackOf(vc);
    // With no stack to push on, no composer is created at all.
    if (!stack)
        return nullptr;
    OrvaleFaceAppDelegate* app = OrvaleFaceAppDelegate::shared();
    UIStoryboardPtr story = app ? app->shareStory() : UIStoryboard::storyboardWithName(QStringLiteral("Share"));
    auto* composer = story ? qobject_cast<ShareTextViewController*>(
                                 story->instantiateViewControllerWithIdentifier(QStringLiteral("ShareTextView")))
                           : nullptr;
    if (!composer)
        return nullptr;
    if (param)
        composer->setDelegate(param->delegate);
    // Delegate, paths and record are in place before the push, so the composer has them when it
    // comes on screen.
    composer->updateParams(paths, param);
    stack->pushViewController(composer, true);
    return composer;
}

void doNewText(UIViewController* vc, const ShareTextViewParamPtr& param)
{
    if (!param)
        return;
    // Written into the caller's own record, not a copy, so whoever shares the record sees the new
    // type.
    param->mediaType = 1;
    OLSetShareTextParam(vc, param);
    openComposer(vc, param);
}

void doNewPicture(UIViewController* vc, const ShareTextViewParamPtr& param)
{
    if (!param)
        return;
    param->mediaType = 2;
    OLSetShareTextParam(vc, param);
    QPointer<UIViewController> self(vc);
    pickAlbumPictures(vc, param->selectImageMaxCount, [self](const QStringList& paths) {
        // The record is read back from the controller instead of being captured, so one set while
        // the picker was open is the one used.
        if (self)
            openComposer(self, OLShareTextParam(self), paths);
    });
}

void doNewCamera(UIViewController* vc, const ShareTextViewParamPtr& param)
{
    if (!param)
        return;
    param->mediaType = 2;
    OLSetShareTextParam(vc, param);
    QPointer<UIViewController> self(vc);
    // A photo counts as a picture post, mediaType 2, and reaches the composer as a list of one
    // path.
    takePhoto(vc, [self](const QString& path) {
        if (self)
            openComposer(self, OLShareTextParam(self), {path});
    });
}

void doNewVideo(UIViewController* vc, const ShareTextViewParamPtr& param)
{
    if (!param)
        return;
    param->mediaType = 3;
    OLSetShareTextParam(vc, param);
    QPointer<UIViewController> self(vc);
    // The clip path differs from the photo's in its type, 3, and in its source; the record is
    // again read back when the recording ends.
    recordClip(vc, [self](const QString& path) {
        if (self)
            openComposer(self, OLShareTextParam(self), {path});
    });
}

void pickAlbumPictures(UIViewController* vc, int limit, std::function<void(const QStringList&)> done)
{
    if (!vc)
        return;
    QPointer<UIViewController> self(vc);
    // The limit is kept from going below zero: -1 is passed to the picker as 0.
    albumPicker()->pick(vc, std::max(0, limit), [self, done](const QStringList& files) {
        if (!self)
            return;
        // Stored before the hop, so the pictures are already in the compose folder when DONE runs.
        // The list can be shorter than the one chosen.
        const QStringList stored = storeAll(files);
        afterHop(self, [done, stored] {
            if (done)
                done(stored);
        });
    });
}

void takePhoto(UIViewController* vc, std::function<void(const QString&)> done)
{
    if (!vc)
        return;
    OLImagePicker* camera = cameraPicker();
    // Asked before the camera is configured; when the alert is shown, DONE is not called.
    if (!camera->isSourceTypeAvailable(OLImagePicker::Camera)) {
        (new UIAlertView(QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"), QString(), nullptr, QStringLiteral("确定")))->show();
        return;
    }
    // The front camera at 640 x 480, as a post's photo is taken.
    camera->setCameraDevice(OLImagePicker::CameraDeviceFront);
    camera->setVideoQuality(QSize(640, 480));
    QPointer<UIViewController> self(vc);
    camera->pick(OLImagePicker::Camera, vc, [self, done](const QImage& picture) {
        // A null picture, or one that could not be stored, ends here without calling DONE, so the
        // caller gets no empty path.
        if (!self || picture.isNull())
            return;
        const QString stored = OLStorePostPicture(picture, composeFolder());
        if (stored.isEmpty())
            return;
        afterHop(self, [done, stored] {
            if (done)
                done(stored);
        });
    });
}

void recordClip(UIViewController* vc, std::function<void(const QString&)> done)
{
    // The recorder is pushed on a stack rather than presented, so without one nothing is recorded.
    UINavigationController* stack = stackOf(vc);
    if (!stack)
        return;
    UIViewController* capture =
        UIStoryboard::storyboardWithName(QStringLiteral("Video"))->instantiateViewControllerWithIdentifier(QStringLiteral("VideoCaptureViewController"));
    if (!capture)
        return;
    QPointer<UIViewController> self(vc);
    // The recorder holds this block and may outlive the screen, hence the QPointer inside it; the
    // path is handed on without storing a copy.
    const OLTextBlock finished = [self, done](const QString& path) {
        if (self)
            afterHop(self, [done, path] {
                if (done)
                    done(path);
            });
    };
    // Set before the push, so the recorder has its block by the time it appears.
    capture->setProperty("finishBlock", QVariant::fromValue(finished));
    stack->pushViewController(capture, false);
}

QString composeFolder()
{
    // The user's folder; with nobody signed in, the data root's (the composer's files still have a folder of
    // their own).
    const QString user = OLPersistentHelper::userPath();
    // Depends on who is signed in at the time of the call, so a path kept across a change of user
    // can lie outside the current folder. Creating the folder again when it exists does no harm.
    const QString folder = QDir(user.isEmpty() ? OLPersistentHelper::dataRoot() : user).filePath(QStringLiteral("compose"));
    QDir().mkpath(folder);
    return folder;
}

void discardFiles(const QStringList& files)
{
    // Both sides are compared in canonical form, with symbolic links resolved, so two spellings of
    // one folder match. The parent must be the folder itself: compose/a.jpg is deleted,
    // compose/sub/b.jpg stays.
    const QString folder = QFileInfo(composeFolder()).canonicalFilePath();
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (info.isFile() && info.canonicalPath() == folder)
            QFile::remove(info.absoluteFilePath());
    }
}

void sweepComposeFolder(qint64 maxAgeSeconds)
{
    // The cutoff is fixed once before the walk. With 3600 at 12:00, a file last changed at 10:59
    // goes and one changed at exactly 11:00 stays. Subfolders are not entered.
    const QDateTime oldest = QDateTime::currentDateTime().addSecs(-maxAgeSeconds);
    QDirIterator it(composeFolder(), QDir::Files);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (info.lastModified() < oldest)
            QFile::remove(info.absoluteFilePath());
    }
}

// Stored as a plain pointer without taking ownership, so the picker must live until it is replaced
// or reset with null.
void setAlbumPicker(OLAlbumPicker* picker) { g_album = picker; }
void setImagePicker(OLImagePicker* picker) { g_camera = picker; }

} // namespace ShareText
