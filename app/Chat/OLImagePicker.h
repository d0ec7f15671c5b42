#pragma once
// Where the input bar's pictures come from: the camera or the picture library, each with its own availability
// and permission answer. The application's picker offers the library through a file dialog on the Pictures
// folder and the camera through the capture session (platform/capture): a camera screen shows its preview and
// its shutter takes the picture on screen. Tests install a scripted stand-in, or the capture stand-in under the
// application's picker.
#include "uikit/UIKit.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <functional>
#include <memory>

class OLImagePicker {
public:
    enum Source { Camera = 0, Library = 1 };
    enum CameraDevice { CameraDeviceRear = 0, CameraDeviceFront = 1 };
    virtual ~OLImagePicker() = default;
    // The camera the camera screen opens on (the other one when it is missing) and the picture size it asks of it
    // (empty: the camera's own), for picks from now on.
    void setCameraDevice(CameraDevice device) { m_cameraDevice = device; }
    CameraDevice cameraDevice() const { return m_cameraDevice; }
    void setVideoQuality(const QSize& size) { m_videoQuality = size; }
    QSize videoQuality() const { return m_videoQuality; }
    virtual bool isSourceTypeAvailable(Source source) const = 0;
    // False when the user refused this source to the application.
    virtual bool isAuthorized(Source source) const = 0;
    // Answers the picked picture, or a null picture when the user cancelled; never after GUARD is gone.
    virtual void pick(Source source, QObject* guard, std::function<void(const QImage&)> done) = 0;

private:
    CameraDevice m_cameraDevice = CameraDeviceRear;
    QSize m_videoQuality;
};

// The library through a file dialog; the camera through a camera screen presented over GUARD (a view
// controller; another guard gets a cancel). The camera is available when the capture session has one, and
// authorised when the session may read it.
class OLFileDialogImagePicker : public OLImagePicker {
public:
    bool isSourceTypeAvailable(Source source) const override;
    bool isAuthorized(Source source) const override;
    void pick(Source source, QObject* guard, std::function<void(const QImage&)> done) override;
};

class OLCaptureSession;

// The camera screen: the asked camera's preview (the other one when it is missing) at the asked picture size
// where the camera offers it, the shutter "拍照" that answers the picture on screen, and "取消" that answers a
// null picture. Either closes the screen and stops the session.
class OLCameraPickerViewController : public UIViewController {
    Q_OBJECT
public:
    explicit OLCameraPickerViewController(std::function<void(const QImage&)> done,
                                          OLImagePicker::CameraDevice device = OLImagePicker::CameraDeviceRear,
                                          const QSize& quality = QSize());
    ~OLCameraPickerViewController() override;

    UIImageView* imgViewPreview = nullptr;
    UIButton* btnShutter = nullptr;
    UIButton* btnCancel = nullptr;
    // The newest preview picture (null before the first).
    const QImage& currentPicture() const { return m_picture; }

    void shutterPressed();
    void cancelPressed();

protected:
    void viewDidLoad() override;

private:
    void finish(const QImage& picture);

    std::function<void(const QImage&)> m_done;
    OLImagePicker::CameraDevice m_device;
    QSize m_quality;
    std::unique_ptr<OLCaptureSession> m_session;
    QImage m_picture;
};

// A picker that answers what it was given: a picture, or a cancel (a null picture).
class OLScriptedImagePicker : public OLImagePicker {
public:
    QImage next;
    bool cameraAvailable = true;
    bool libraryAvailable = true;
    bool cameraAuthorized = true;
    bool libraryAuthorized = true;
    int picks = 0;
    bool isSourceTypeAvailable(Source s) const override { return s == Camera ? cameraAvailable : libraryAvailable; }
    bool isAuthorized(Source s) const override { return s == Camera ? cameraAuthorized : libraryAuthorized; }
    void pick(Source, QObject*, std::function<void(const QImage&)> done) override
    {
        ++picks;
        if (done)
            done(next);
    }
};
