/*
 * Gets one picture from the user, through a file dialog or through a camera screen that answers
 * the frame on display. The picker hands the caller's callback, camera choice and picture size to
 * the screen; viewDidLoad builds the controls and starts a capture session, whose frames are kept
 * in m_picture. Both buttons leave through finish, which stops the session and answers. On either
 * route a null QImage means that no picture was obtained.
 */
#include "OLImagePicker.h"

#include "capture/OLCaptureSession.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

bool OLFileDialogImagePicker::isSourceTypeAvailable(Source source) const
{
    if (source == Library)
        return true;
    const std::unique_ptr<OLCaptureSession> session = OLCaptureSession::create();
    // The back camera is tried first. If it can't be selected, a position other than unspecified
    // still counts, so a missing back camera alone doesn't make the source unavailable.
    return session && (session->setCameraPosition(OLCaptureDevicePositionBack) ||
                       session->cameraPosition() != OLCaptureDevicePositionUnspecified);
}

bool OLFileDialogImagePicker::isAuthorized(Source source) const
{
    if (source == Library)
        return true;
    const std::unique_ptr<OLCaptureSession> session = OLCaptureSession::create();
    return session && session->isCameraAuthorized();
}

void OLFileDialogImagePicker::pick(Source source, QObject* guard, std::function<void(const QImage&)> done)
{
    if (source == Camera) {
        // For the camera the guard is also the presenter. Any other guard, null included, is
        // answered with a null picture before pick returns.
        auto* host = qobject_cast<UIViewController*>(guard);
        if (!host) {
            if (done)
                done(QImage());
            return;
        }
        host->presentViewController(new OLCameraPickerViewController(std::move(done), cameraDevice(), videoQuality()),
                                    true);
        return;
    }
    auto* dialog = new QFileDialog(nullptr, QString(), QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The dialog has no parent and may outlive the guard. The QPointer turns null when the guard
    // is destroyed, and the handler then drops the result. A guard that is null from the start
    // therefore gets no answer on this route.
    QPointer<QObject> g(guard);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, g, done](int result) {
        if (!g || !done)
            return;
        const QStringList files = dialog->selectedFiles();
        // A chosen file that QImage can't load also gives a null picture, so the caller can't tell
        // it from a cancel.
        done(result == QDialog::Accepted && !files.isEmpty() ? QImage(files.first()) : QImage());
    });
    // open() returns at once; the answer comes later through finished.
    dialog->open();
}

// ---- camera screen ----

OLCameraPickerViewController::OLCameraPickerViewController(std::function<void(const QImage&)> done,
                                                           OLImagePicker::CameraDevice device, const QSize& quality)
    : m_done(std::move(done)), m_device(device), m_quality(quality)
{
}

OLCameraPickerViewController::~OLCameraPickerViewController()
{
    // Covers a screen destroyed without a button press. After finish this is a second stop.
    if (m_session)
        m_session->stopRunning();
}

void OLCameraPickerViewController::viewDidLoad()
{
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::blackColor());
    const CGRect b = view()->bounds();
    imgViewPreview = new UIImageView;
    imgViewPreview->setContentMode(UIViewContentModeScaleAspectFit);
    imgViewPreview->setFrame(CGRect(0, 0, b.width(), b.height() - 90));
    // The screen fills the window it is presented in, whatever its size: the buttons stay along the bottom.
    imgViewPreview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(imgViewPreview);
    btnShutter = new UIButton;
    btnShutter->setTitle(QStringLiteral("拍照"), UIControlStateNormal);
    btnShutter->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    btnShutter->setBackgroundColor(UIColor::whiteColor());
    btnShutter->layer()->setCornerRadius(30);
    btnShutter->setFrame(CGRect((b.width() - 60) / 2, b.height() - 75, 60, 60));
    btnShutter->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleLeftMargin |
                                    UIViewAutoresizingFlexibleRightMargin);
    btnShutter->setEnabled(false);
    btnShutter->addTarget(this, [this](UIControl*) { shutterPressed(); }, UIControlEventTouchUpInside);
    view()->addSubview(btnShutter);
    btnCancel = new UIButton;
    btnCancel->setTitle(QStringLiteral("取消"), UIControlStateNormal);
    btnCancel->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    btnCancel->setFrame(CGRect(15, b.height() - 65, 60, 40));
    btnCancel->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleRightMargin);
    btnCancel->addTarget(this, [this](UIControl*) { cancelPressed(); }, UIControlEventTouchUpInside);
    view()->addSubview(btnCancel);

    m_session = OLCaptureSession::create();
    // The screen stays up without a camera or permission: the shutter remains disabled and cancel
    // is the way out.
    if (!m_session || !m_session->isCameraAuthorized())
        return;
    const bool front = m_device == OLImagePicker::CameraDeviceFront;
    const bool there = front ? m_session->isFrontCameraSupported() : m_session->isCameraSupported();
    // If the asked camera is missing, the choice flips without testing the other: front asked but
    // unsupported gives there = false and useFront = false, so the back camera is set.
    const bool useFront = there ? front : !front;
    m_session->setCameraPosition(useFront ? OLCaptureDevicePositionFront : OLCaptureDevicePositionBack);
    if (!m_quality.isEmpty())
        m_session->setPictureSizePreset(m_quality);
    // Connected before startRunning so that an early frame isn't missed. The first frame also
    // enables the shutter, which until then has nothing to answer.
    connect(m_session.get(), &OLCaptureSession::previewFrame, this, [this](const QImage& picture) {
        m_picture = picture;
        imgViewPreview->setImage(UIImage(QPixmap::fromImage(picture)));
        btnShutter->setEnabled(true);
    });
    m_session->startRunning();
}

void OLCameraPickerViewController::shutterPressed()
{
    if (!m_picture.isNull())
        finish(m_picture);
}

void OLCameraPickerViewController::cancelPressed() { finish(QImage()); }

void OLCameraPickerViewController::finish(const QImage& picture)
{
    if (m_session)
        m_session->stopRunning();
    // Taking the callback out of m_done limits the screen to one answer; a later press finds it
    // empty.
    std::function<void(const QImage&)> done = std::move(m_done);
    m_done = nullptr;
    dismissViewControllerAnimated(true); // the presentation releases the screen
    if (done)
        done(picture);
}
