#pragma once
// The capture stand-in: the test movie's pictures as the preview (one every 66 ms on UIClock while running; 320 x 240,
// or the size of a picture size preset) and,
// at the end of a recording, the test movie of the recording's length on UIClock (from its start report to the
// stop) written to the recording path on a worker thread (its tone only with a microphone). Options make it a machine without camera access, or one whose
// movies come out broken or whose recordings fail, and say which cameras it has and what they offer (torch, flash,
// focus and exposure); it keeps what the camera was told.
#include "OLCaptureSession.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <thread>

// The focus and exposure a camera was left with by one focusWithMode.
struct OLCaptureFocusSetting {
    OLCaptureFocusMode focusMode = OLCaptureFocusModeContinuousAutoFocus;
    QPointF focusPoint{0.5, 0.5};
    OLCaptureExposureMode exposureMode = OLCaptureExposureModeContinuousAutoExposure;
    QPointF exposurePoint{0.5, 0.5};
    bool monitorSubjectArea = false;
    bool operator==(const OLCaptureFocusSetting&) const = default;
};

class OLTestMovieCaptureSession : public OLCaptureSession {
    Q_OBJECT
public:
    struct Options {
        bool cameraAuthorized = true;
        bool brokenMovies = false; // a recording gives bytes that are no movie
        bool failingRecordings = false; // a recording finishes with an error
        int width = 640;
        int height = 480;
        bool frontCamera = true;
        bool rearCamera = true;
        QImage scene;       // when set, what the cameras see and the movies show (else the test pattern)
        bool torch = false; // the rear camera's
        bool microphone = true; // without one, movies have no sound track
        bool flash = false; // both cameras'; every flash mode
        bool focusPointOfInterest = true;
        bool exposurePointOfInterest = true;
        QList<OLCaptureFocusMode> focusModes{OLCaptureFocusModeLocked, OLCaptureFocusModeAutoFocus,
                                             OLCaptureFocusModeContinuousAutoFocus};
        QList<OLCaptureExposureMode> exposureModes{OLCaptureExposureModeLocked, OLCaptureExposureModeAutoExpose,
                                                   OLCaptureExposureModeContinuousAutoExposure};
    };
    explicit OLTestMovieCaptureSession(Options options);
    OLTestMovieCaptureSession() : OLTestMovieCaptureSession(Options{}) {}
    ~OLTestMovieCaptureSession() override;

    bool isCameraAuthorized() const override
    {
        return m_options.cameraAuthorized && (m_options.frontCamera || m_options.rearCamera);
    }
    bool isCameraSupported() const override { return m_options.rearCamera; }
    bool isFrontCameraSupported() const override { return m_options.frontCamera; }
    bool isTorchSupported() const override { return m_options.rearCamera && m_options.torch; }
    bool isFocusPointSupported() const override { return isCameraAuthorized() && m_options.focusPointOfInterest; }
    // The preset when one was asked for (the stand-in offers every size), else the options' size.
    QSizeF pictureSize() const override;
    void setPictureSizePreset(const QSize& size) override;
    void setFlashMode(OLCaptureFlashMode mode) override;
    void focusWithMode(OLCaptureFocusMode focus, OLCaptureExposureMode exposure, const QPointF& devicePoint,
                       bool monitorSubjectAreaChange) override;
    bool hasMicrophone() const override { return m_options.microphone; }
    OLCaptureDevicePosition cameraPosition() const override { return m_position; }
    bool setCameraPosition(OLCaptureDevicePosition position) override;
    void startRunning() override;
    void stopRunning() override;
    bool isRunning() const override { return m_running; }
    bool startRecording(const QString& path) override;
    void stopRecording() override;
    bool isRecording() const override { return m_recording; }

    int recordingsWritten() const { return m_written; }

    // What the cameras were told, oldest first: every torch change, every flash mode set, every camera taken
    // into use, every picture size preset, and the focus and exposure after each focusWithMode.
    QList<bool> torchChanges() const { return m_torchChanges; }
    bool isTorchLit() const { return m_torchLit; }
    QList<OLCaptureFlashMode> flashModes() const { return m_flashModes; }
    QList<OLCaptureDevicePosition> camerasUsed() const { return m_camerasUsed; }
    QList<QSize> pictureSizePresets() const { return m_presets; }
    QList<OLCaptureFocusSetting> focusSettings() const { return m_focusSettings; }
    // The camera in use now: its focus and exposure.
    OLCaptureFocusSetting focus() const { return m_focus; }
    // The picture changes much: reported when the subject area is watched.
    void changeSubjectArea();

protected:
    void setTorch(bool on) override;
    void selectContinuousExposure() override;

private:
    void tick();

    Options m_options;
    OLCaptureDevicePosition m_position = OLCaptureDevicePositionUnspecified;
    bool m_torchLit = false;
    QList<bool> m_torchChanges;
    QList<OLCaptureFlashMode> m_flashModes;
    QList<OLCaptureDevicePosition> m_camerasUsed;
    QList<QSize> m_presets;
    QSize m_preset;
    QList<OLCaptureFocusSetting> m_focusSettings;
    OLCaptureFocusSetting m_focus;
    bool m_running = false;
    bool m_recording = false;
    qint64 m_startMs = 0;
    int m_turn = 0;
    QString m_path;
    int m_picture = 0;
    int m_written = 0;
    quint64 m_tick = 0;
    std::thread m_writer;
};
