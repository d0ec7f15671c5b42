/*
 * Takes one picture from the source of the picker's type when the view loads, shows it above two
 * buttons and passes the outcome to the delegate. The sources sit in two function slots shared by
 * all pickers, one for each type. An empty slot falls back to the newest file of the Pictures
 * folder for the photo library and to a null picture for the camera. Neither button closes the
 * picker; that is left to the delegate.
 */
#include "OLImagePickerController.h"

#include "Common/OLStyle.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

namespace {

// Hands out a reference to the slot itself, so the same function serves for reading a source and
// for replacing it.
OLImagePickerController::Source& sourceOf(OLImagePickerController::SourceType type)
{
    static OLImagePickerController::Source camera, library;
    return type == OLImagePickerController::SourceTypeCamera ? camera : library;
}

// The newest picture file of the Pictures folder.
QImage newestPicture()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty())
        return QImage();
    QStringList filters;
    // A format such as "png" becomes the pattern "*.png".
    for (const QByteArray& f : QImageReader::supportedImageFormats())
        filters << QStringLiteral("*.") + QString::fromLatin1(f);
    // QDir::Time puts the most recently modified file first.
    const QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files, QDir::Time);
    return files.isEmpty() ? QImage() : QImage(files.first().absoluteFilePath());
}

// A replaced source has the last word: if it answers with a null picture, the default is not
// tried.
QImage take(OLImagePickerController::SourceType type)
{
    if (const auto& source = sourceOf(type))
        return source();
    return type == OLImagePickerController::SourceTypePhotoLibrary ? newestPicture() : QImage();
}

// The square in the middle of a picture.
QImage middleSquare(const QImage& image)
{
    // A picture of 640 by 480 gives a side of 480, copied from x 80 and y 0.
    const int side = qMin(image.width(), image.height());
    return image.copy((image.width() - side) / 2, (image.height() - side) / 2, side, side);
}

} // namespace

OLImagePickerController::OLImagePickerController(SourceType type) : m_type(type) {}

// Finds out by really taking a picture, so a replaced source is called here and once more when the
// view loads.
bool OLImagePickerController::isSourceTypeAvailable(SourceType type) { return !take(type).isNull(); }

// Affects pickers whose view loads afterwards; one already loaded keeps the picture it took.
void OLImagePickerController::setSource(SourceType type, Source source) { sourceOf(type) = std::move(source); }

QImage OLImagePickerController::editedImage() const { return m_allowsEditing ? middleSquare(m_picture) : m_picture; }

void OLImagePickerController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    m_picture = take(m_type);
    UIView* root = view();
    root->setBackgroundColor(UIColor::blackColor());
    // A view without a size is laid out as 320 by 480. The lowest 60 points are kept free for the
    // buttons.
    const CGRect b = root->bounds().isEmpty() ? CGRect(0, 0, 320, 480) : root->bounds();
    auto* photo = new UIImageView(CGRect(0, 0, b.width(), b.height() - 60));
    photo->setContentMode(UIViewContentModeScaleAspectFit);
    photo->setImage(UIImage(QPixmap::fromImage(m_picture)));
    photo->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    root->addSubview(photo);
    if (m_allowsEditing) {
        // The frame of the square that is handed over.
        const CGFloat side = qMin(b.width(), b.height() - 60);
        // At 320 by 480 the picture area is 320 by 420, so the side is 320 and the frame starts at
        // y 50.
        auto* frame = new UIView(CGRect((b.width() - side) / 2, (b.height() - 60 - side) / 2, side, side));
        frame->setBackgroundColor(UIColor::clearColor());
        frame->layer()->setBorderWidth(1);
        frame->layer()->setBorderColor(UIColor::whiteColor());
        // Touches pass through the frame, which is only a drawing over the picture.
        frame->setUserInteractionEnabled(false);
        root->addSubview(frame);
    }
    const auto button = [&](const QString& title, CGFloat x, void (OLImagePickerController::*action)()) {
        auto* b2 = UIButton::buttonWithType(UIButtonTypeCustom);
        b2->setFrame(CGRect(x, b.height() - 50, 100, 40));
        b2->setTitle(title, UIControlStateNormal);
        b2->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
        // The flexible top margin keeps the buttons at the bottom edge when the view grows.
        b2->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
        b2->addTarget(this, action, UIControlEventTouchUpInside);
        root->addSubview(b2);
    };
    button(QStringLiteral("取消"), 10, &OLImagePickerController::cancel);
    button(QStringLiteral("使用"), b.width() - 110, &OLImagePickerController::usePhoto);
}

void OLImagePickerController::usePhoto()
{
    // The delegate is a plain pointer that the picker does not own: it has to outlive the picker
    // or be set to null first.
    if (m_delegate)
        m_delegate->imagePickerControllerDidFinishPickingImage(this, UIImage(QPixmap::fromImage(editedImage())));
}

void OLImagePickerController::cancel()
{
    if (m_delegate)
        m_delegate->imagePickerControllerDidCancel(this);
}
