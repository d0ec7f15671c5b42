#pragma once
// The image picker of the desktop: a picture from a source (the camera or the photo library) shown under a square
// frame; "使用" hands over the square in its middle (the framing step of the phone's picker), "取消" nothing.
// The camera has no desktop source by default; the photo library's is the newest picture of the Pictures folder.
// Tests and the shell replace either source.
#include "uikit/UIKit.h"

#include <QImage>
#include <functional>

class OLImagePickerController;

class OLImagePickerDelegate {
public:
    virtual ~OLImagePickerDelegate() = default;
    virtual void imagePickerControllerDidFinishPickingImage(OLImagePickerController* picker, const UIImage& image) = 0;
    virtual void imagePickerControllerDidCancel(OLImagePickerController* picker) = 0;
};

class OLImagePickerController : public UIViewController {
    Q_OBJECT
public:
    enum SourceType { SourceTypeCamera = 1, SourceTypePhotoLibrary = 0 };
    using Source = std::function<QImage()>;

    explicit OLImagePickerController(SourceType type);
    static bool isSourceTypeAvailable(SourceType type);
    // What a shot or a pick of TYPE gives (a null picture: the source is not available); null restores the default.
    static void setSource(SourceType type, Source source);

    SourceType sourceType() const { return m_type; }
    void setDelegate(OLImagePickerDelegate* d) { m_delegate = d; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool e) { m_allowsEditing = e; }
    // The front camera for a portrait, the rear one otherwise (the desktop has one camera).
    void setFrontCamera(bool front) { m_front = front; }
    bool frontCamera() const { return m_front; }

    void viewDidLoad() override;
    // The picture taken from the source, and the square it hands over when editing is allowed.
    QImage picture() const { return m_picture; }
    QImage editedImage() const;
    void usePhoto();
    void cancel();

private:
    SourceType m_type;
    OLImagePickerDelegate* m_delegate = nullptr;
    bool m_allowsEditing = false;
    bool m_front = false;
    QImage m_picture;
};
