#pragma once
// The capture pipeline the QR scanners read codes from, in the shape of a mobile capture API: the default video
// device, a device input, a metadata output limited to QR codes with a rectangle of interest, the session that
// runs them, and a preview view.
//
// Devices: the machine's camera through the multimedia layer (Qt Multimedia, loaded with the first camera), or a
// scripted device in tests and screenshots (pictures played as frames). There is no default device when the machine has no
// camera or its device node cannot be read: the session then runs without input and never reads a code.
//
// Threads: everything is created and driven on the main thread. Frames arrive on whatever thread the device
// delivers them; the session hands the newest one to its reader thread ("qr reader"), which keeps one pending
// frame (a newer frame replaces it, so a slow reader never builds a backlog) and reads it with zxing-cpp. What it
// finds is handed to the output's delegate on the main thread, and only while the session still runs: after
// stopRunning returns, no result reaches the delegate.
#include "uikit/UIView.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum AVMediaType { AVMediaTypeVideo };
extern const char* const AVMetadataObjectTypeQRCode;
extern const char* const AVCaptureSessionPresetHigh;
extern const char* const AVLayerVideoGravityResizeAspectFill;

// A source of pictures.
class AVCaptureDevice {
public:
    using FrameHandler = std::function<void(const QImage&)>;
    using Factory = std::function<std::shared_ptr<AVCaptureDevice>()>;
    virtual ~AVCaptureDevice() = default;

    // The machine's default camera, or null (none, or its device node cannot be read).
    static std::shared_ptr<AVCaptureDevice> defaultDeviceWithMediaType(AVMediaType type);
    // Tests: what defaultDeviceWithMediaType answers (a factory answering null is "no camera"); an empty factory
    // restores the machine's camera.
    static void setDefaultDeviceFactory(Factory factory);

    virtual QString localizedName() const = 0;
    // Main thread. Frames reach HANDLER on any thread until stopFrames returns.
    virtual bool startFrames(FrameHandler handler) = 0;
    virtual void stopFrames() = 0;
};

// A scripted device: pictures are handed on as frames when pushed, or played in a loop at an interval.
class AVCaptureScriptedDevice : public AVCaptureDevice {
public:
    explicit AVCaptureScriptedDevice(QList<QImage> pictures = {}, int intervalMs = 50);
    ~AVCaptureScriptedDevice() override;
    QString localizedName() const override { return QStringLiteral("scripted camera"); }
    bool startFrames(FrameHandler handler) override;
    void stopFrames() override;
    // Hands PICTURE on at once when started; false when stopped.
    bool pushFrame(const QImage& picture);
    bool isStarted() const;
    int framesDelivered() const { return m_delivered; }

private:
    struct Timer;
    QList<QImage> m_pictures;
    int m_interval;
    FrameHandler m_handler;
    std::unique_ptr<Timer> m_timer;
    int m_next = 0;
    int m_delivered = 0;
};

class AVCaptureInput {
public:
    virtual ~AVCaptureInput() = default;
};

class AVCaptureDeviceInput : public AVCaptureInput {
public:
    // Null with ERROR filled when there is no device.
    static std::shared_ptr<AVCaptureDeviceInput> deviceInputWithDevice(std::shared_ptr<AVCaptureDevice> device, QString* error);
    std::shared_ptr<AVCaptureDevice> device() const { return m_device; }

private:
    explicit AVCaptureDeviceInput(std::shared_ptr<AVCaptureDevice> d) : m_device(std::move(d)) {}
    std::shared_ptr<AVCaptureDevice> m_device;
};

// One code found in a frame.
struct AVMetadataMachineReadableCodeObject {
    QString type;
    QString stringValue; // null when the code holds no text
    QPolygonF corners;   // in the frame's pixels
};

class AVCaptureMetadataOutput;
class AVCaptureMetadataOutputObjectsDelegate {
public:
    virtual ~AVCaptureMetadataOutputObjectsDelegate() = default;
    // Main thread; OBJECTS is never empty.
    virtual void captureOutputDidOutputMetadataObjects(AVCaptureMetadataOutput* output,
                                                       const QList<AVMetadataMachineReadableCodeObject>& objects) = 0;
};

class AVCaptureMetadataOutput {
public:
    // The delegate is always called on the main thread (the main queue).
    void setMetadataObjectsDelegate(AVCaptureMetadataOutputObjectsDelegate* delegate) { m_delegate = delegate; }
    AVCaptureMetadataOutputObjectsDelegate* metadataObjectsDelegate() const { return m_delegate; }
    QStringList availableMetadataObjectTypes() const;
    // Types outside the available ones are ignored.
    void setMetadataObjectTypes(const QStringList& types);
    QStringList metadataObjectTypes() const;
    // The part of the picture that is read, in the output's rotated unit space: x and width run down the
    // picture, y and height across it. (0, 0, 1, 1) reads the whole picture. With a preview on the session the
    // rectangle is taken over what the preview shows (the frame as its aspect fill crops it), so that the part
    // read is the part the user sees there.
    void setRectOfInterest(const QRectF& rect);
    QRectF rectOfInterest() const;

private:
    friend class AVCaptureSession;
    mutable std::mutex m_mutex; // types and rectangle, read by the reader thread
    QStringList m_types;
    QRectF m_rect{0, 0, 1, 1};
    AVCaptureMetadataOutputObjectsDelegate* m_delegate = nullptr;
};

class AVCaptureSession : public QObject {
    Q_OBJECT
public:
    AVCaptureSession();
    ~AVCaptureSession() override;
    QString sessionPreset() const { return m_preset; }
    void setSessionPreset(const QString& preset) { m_preset = preset; }
    // One input and one output; an input without a device, or a second one, is not accepted.
    bool canAddInput(const std::shared_ptr<AVCaptureInput>& input) const;
    void addInput(std::shared_ptr<AVCaptureInput> input);
    bool canAddOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) const;
    void addOutput(std::shared_ptr<AVCaptureMetadataOutput> output);
    QList<std::shared_ptr<AVCaptureInput>> inputs() const;
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running; }
    // The newest frame (for the preview).
    QImage lastFrame() const;
    // The preview's size in points (set by the preview layer): the rectangle of interest is taken over it.
    void setPreviewSize(const QSizeF& size);
    // Frames the reader has finished with (their results, if any, are queued to the main thread by then).
    quint64 framesRead() const { return m_framesRead.load(); }

signals:
    void frameArrived();

private:
    void offer(const QImage& frame);
    void readLoop();
    void deliver(quint64 generation, const QList<AVMetadataMachineReadableCodeObject>& found);

    QString m_preset = QString::fromLatin1(AVCaptureSessionPresetHigh);
    std::shared_ptr<AVCaptureDeviceInput> m_input;
    std::shared_ptr<AVCaptureMetadataOutput> m_output;
    bool m_running = false;
    quint64 m_generation = 0; // main thread: a result of an older run is dropped

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    QImage m_pending;
    QImage m_last;
    QSizeF m_previewSize;
    quint64 m_pendingGeneration = 0;
    bool m_quit = false;
    std::atomic<quint64> m_framesRead{0};
    std::thread m_reader;
};

// Shows the session's frames, filling the view (aspect fill); dark until a frame arrives.
class AVCaptureVideoPreviewLayer : public UIView {
    Q_OBJECT
public:
    explicit AVCaptureVideoPreviewLayer(AVCaptureSession* session);
    QString videoGravity() const { return m_gravity; }
    void setVideoGravity(const QString& gravity) { m_gravity = gravity; }
    AVCaptureSession* session() const { return m_session; }
    void drawRect(const CGRect& rect) override;
    void setFrame(const CGRect& frame) override;

private:
    QPointer<AVCaptureSession> m_session;
    QString m_gravity = QString::fromLatin1(AVLayerVideoGravityResizeAspectFill);
};

// Reads the QR codes in FRAME inside RECT_OF_INTEREST (rotated unit space, as the output takes it), taken over
// the part of the frame a preview of PREVIEW_SIZE shows with aspect fill (over the whole frame when the size is
// empty). What the reader thread runs on every frame.
QList<AVMetadataMachineReadableCodeObject> AVReadQRCodes(const QImage& frame, const QRectF& rectOfInterest = QRectF(0, 0, 1, 1),
                                                         const QSizeF& previewSize = QSizeF());
