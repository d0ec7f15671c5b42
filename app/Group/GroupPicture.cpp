/*
 * Lets the user pick a group picture with the camera or from the library, shrinks it and uploads
 * it as a JPEG. OLPickGroupPicture shows the sheet; a choice goes through the picker to
 * OLGroupPictureSized, then to the shown callback, then to upload, which writes a temporary file
 * and hands its path to the account manager. The result comes to the uploaded callback, at once if
 * the request can't start. When the user cancels, access is missing or the screen goes, uploaded
 * isn't called, so a caller must not wait for it.
 */
#include "GroupPicture.h"

#include "Base/OLAsyncCallback.h"
#include "Base/OLFactory.h"
#include "Chat/OLImagePicker.h"
#include "Manager/OLAccountManager.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <memory>

namespace {
OLImagePicker* g_picker = nullptr;

OLImagePicker& picker()
{
    static OLFileDialogImagePicker app;
    return g_picker ? *g_picker : app;
}

constexpr int kSide = 320;
constexpr qsizetype kSmallEnough = 32768;

// The temporary file of one picked picture: removed when the upload is answered or its screen goes.
struct TempPicture {
    QString path;
    ~TempPicture()
    {
        if (!path.isEmpty())
            QFile::remove(path);
    }
};

void upload(UIViewController* screen, const QImage& image, std::function<void(const OLAsyncResult&)> uploaded)
{
    auto file = std::make_shared<TempPicture>();
    file->path = QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg"));
    QFile out(file->path);
    const QByteArray data = OLGroupPictureJpeg(image);
    OLAccountManager* accounts = OLFactory::GetInstance()->accountManager();
    // A short write counts as a failure too. On this return the file object closes first, then the
    // last reference to the TempPicture goes and its destructor removes what was written.
    if (data.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !accounts) {
        uploaded(OLAsyncResult::failure(OLMakeError(0, QString(), QStringLiteral("图片保存失败"))));
        return;
    }
    // Closing flushes the buffered bytes, so the upload reads a complete file.
    out.close();
    // The file lives as long as the screen or the request, whichever ends first.
    QObject::connect(screen, &QObject::destroyed, [file] { QFile::remove(file->path); });
    QPointer<UIViewController> self(screen);
    OLError error;
    if (!accounts->asyncUploadPicture(file->path, 7, QString(), 0, 0, OLAsyncCallback([self, file, uploaded](const OLAsyncResult& r) {
                                          QFile::remove(file->path);
                                          if (self)
                                              uploaded(r);
                                      }),
                                      &error))
        uploaded(OLAsyncResult::failure(error));
}
} // namespace

// The pointer isn't owned, so it has to outlive its use here; null brings back the built-in
// picker.
void OLSetGroupImagePicker(OLImagePicker* p) { g_picker = p; }

QImage OLGroupPictureSized(const QImage& image)
{
    // One side of 320 or more is enough for scaling, and the shape is not kept: 640x480 becomes
    // 320x320, while 300x200 stays as it is.
    if (image.width() >= kSide || image.height() >= kSide)
        return image.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

QByteArray OLGroupPictureJpeg(const QImage& image)
{
    const auto encode = [&image](int quality) {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG", quality);
        return data;
    };
    QByteArray data = encode(50);
    // Encoded again from the image, not from the first JPEG: 32767 bytes stay at quality 50, 32768
    // go to 30. The second size isn't checked, so it may still reach the bound.
    if (data.size() >= kSmallEnough)
        data = encode(30);
    return data;
}

void OLPickGroupPicture(UIViewController* screen, std::function<void(const QImage&)> shown,
                        std::function<void(const OLAsyncResult&)> uploaded)
{
    if (!screen)
        return;
    auto* sheet = new UIActionSheet(QString(), nullptr, QStringLiteral("取消"), QString(),
                                    {QStringLiteral("拍照"), QStringLiteral("从手机相册选择")});
    QPointer<UIViewController> self(screen);
    const NSInteger first = sheet->firstOtherButtonIndex();
    QObject::connect(sheet, &UIActionSheet::clickedButtonAtIndex, screen, [self, first, shown, uploaded](NSInteger index) {
        // With first at 1, index 1 is the camera and 2 the library; any other index, such as
        // cancel, does nothing.
        if (!self || (index != first && index != first + 1))
            return;
        const OLImagePicker::Source source = index == first ? OLImagePicker::Camera : OLImagePicker::Library;
        if (!picker().isSourceTypeAvailable(source) || !picker().isAuthorized(source)) {
            (new UIAlertView(QStringLiteral("请在隐私设置中，开通访问相册的权限后再试。"), QString(), nullptr, QStringLiteral("确定")))->show();
            return;
        }
        picker().pick(source, self, [self, shown, uploaded](const QImage& picked) {
            if (!self || picked.isNull())
                return;
            const QImage image = OLGroupPictureSized(picked);
            shown(image);
            upload(self, image, uploaded);
        });
    });
    sheet->showInView(screen->view());
}
