/*
 * Carries camera pictures to a QR reader and a preview. A device pushes frames, possibly from its
 * own thread, into the session, which keeps just the newest one under a mutex. A reader thread
 * decodes it with AVReadQRCodes and posts what it found back to the session's thread, where the
 * output's delegate is called. The preview layer repaints from the last frame and tells the
 * session its size, so that reading covers the part being shown. The input has to be added before
 * startRunning, and a generation number keeps frames and results of an earlier run out of the
 * current one.
 */
#include "AVCapture.h"

#include "multimedia/OLMultimedia.h"

#include <QMetaObject>
#include <QPainter>
#include <QTimer>

#include <ZXing/ReadBarcode.h>

#include <pthread.h>

const char* const AVMetadataObjectTypeQRCode = "org.iso.QRCode";
const char* const AVCaptureSessionPresetHigh = "AVCaptureSessionPresetHigh";
const char* const AVLayerVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";

namespace {

// While the slot is empty, the machine's own camera is used.
AVCaptureDevice::Factory& factorySlot()
{
    static AVCaptureDevice::Factory f;
    return f;
}

// The machine's camera through the multimedia layer (Qt Multimedia, loaded with the first camera).
class QtCameraDevice : public AVCaptureDevice {
public:
    explicit QtCameraDevice(const OLCameraInfo& camera) : m_camera(camera) {}
    // The handler refers to its receiver, so the camera must be silent before this object goes.
    ~QtCameraDevice() override { stopFrames(); }
    QString localizedName() const override { return m_camera.description; }

    bool startFrames(FrameHandler handler) override
    {
        // Ends an earlier run first, so its handler gets no more frames once the new one is in
        // place.
        stopFrames();
        // Frames are turned into pictures on the thread that delivers them; the session queues them.
        m_frames = ol::makeCameraFrames(m_camera.id);
        // False both when no frame source could be made and when the camera did not start.
        return m_frames && m_frames->start(std::move(handler));
    }

    void stopFrames() override
    {
        // Stopped before it is released, because frames may arrive on another thread until stop
        // returns.
        if (m_frames)
            m_frames->stop();
        m_frames.reset();
    }

private:
    OLCameraInfo m_camera;
    std::unique_ptr<OLCameraFrames> m_frames;
};

// The view borrows the image's pixels without copying, so the image must outlive it. The row
// stride is passed because QImage pads rows to four bytes: an RGB888 row of 5 pixels takes 16
// bytes, not 15.
ZXing::ImageView viewOf(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        return {image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum, int(image.bytesPerLine())};
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // QImage's 32-bit pixels are 0xAARRGGBB words, which lie in memory as blue, green, red,
        // alpha on a little-endian machine.
        return {image.constBits(), image.width(), image.height(), ZXing::ImageFormat::BGRX, int(image.bytesPerLine())};
    case QImage::Format_RGB888:
        return {image.constBits(), image.width(), image.height(), ZXing::ImageFormat::RGB, int(image.bytesPerLine())};
    default:
        // Format None tells the caller to convert the picture first.
        return {nullptr, 0, 0, ZXing::ImageFormat::None};
    }
}

} // namespace

// --- devices

std::shared_ptr<AVCaptureDevice> AVCaptureDevice::defaultDeviceWithMediaType(AVMediaType)
{
    // An installed factory decides alone: if it returns null there is no device, and the machine's
    // camera is not tried.
    if (factorySlot())
        return factorySlot()();
    // None, or a device node that cannot be read: a camera this user may not use.
    const OLCameraInfo camera = ol::defaultCamera();
    if (camera.id.isEmpty() || !camera.usable)
        return nullptr;
    return std::make_shared<QtCameraDevice>(camera);
}

void AVCaptureDevice::setDefaultDeviceFactory(Factory factory) { factorySlot() = std::move(factory); }

struct AVCaptureScriptedDevice::Timer {
    QTimer timer;
};

AVCaptureScriptedDevice::AVCaptureScriptedDevice(QList<QImage> pictures, int intervalMs)
    : m_pictures(std::move(pictures)), m_interval(intervalMs)
{
}

AVCaptureScriptedDevice::~AVCaptureScriptedDevice() { stopFrames(); }

bool AVCaptureScriptedDevice::startFrames(FrameHandler handler)
{
    m_handler = std::move(handler);
    m_next = 0;
    // Without pictures no timer runs and frames come only through pushFrame, yet the device still
    // counts as started.
    if (!m_pictures.isEmpty()) {
        m_timer = std::make_unique<Timer>();
        QObject::connect(&m_timer->timer, &QTimer::timeout, [this] {
            if (m_pictures.isEmpty())
                return;
            pushFrame(m_pictures[m_next]);
            // Wraps round, so three pictures go out as 0, 1, 2, 0. The first is sent after one
            // interval, and a restart begins at 0 again.
            m_next = (m_next + 1) % int(m_pictures.size());
        });
        m_timer->timer.start(m_interval);
    }
    return true;
}

void AVCaptureScriptedDevice::stopFrames()
{
    m_timer.reset();
    m_handler = nullptr;
}

bool AVCaptureScriptedDevice::pushFrame(const QImage& picture)
{
    // A picture pushed while stopped is refused and not counted. Otherwise the handler runs on the
    // caller's thread before this returns.
    if (!m_handler)
        return false;
    ++m_delivered;
    m_handler(picture);
    return true;
}

bool AVCaptureScriptedDevice::isStarted() const { return bool(m_handler); }

std::shared_ptr<AVCaptureDeviceInput> AVCaptureDeviceInput::deviceInputWithDevice(std::shared_ptr<AVCaptureDevice> device, QString* error)
{
    // The error text is written only on failure; a caller that passed a string must not read
    // success from it.
    if (!device) {
        if (error)
            *error = QStringLiteral("no camera is available");
        return nullptr;
    }
    return std::shared_ptr<AVCaptureDeviceInput>(new AVCaptureDeviceInput(std::move(device)));
}

// --- metadata output

QStringList AVCaptureMetadataOutput::availableMetadataObjectTypes() const { return {QString::fromLatin1(AVMetadataObjectTypeQRCode)}; }

void AVCaptureMetadataOutput::setMetadataObjectTypes(const QStringList& types)
{
    // Unsupported types are dropped silently: the QR type together with an unknown one leaves just
    // the QR type. An empty result turns decoding off.
    QStringList kept;
    for (const QString& t : types)
        if (availableMetadataObjectTypes().contains(t))
            kept.append(t);
    std::lock_guard lock(m_mutex);
    m_types = kept;
}

QStringList AVCaptureMetadataOutput::metadataObjectTypes() const
{
    std::lock_guard lock(m_mutex);
    return m_types;
}

void AVCaptureMetadataOutput::setRectOfInterest(const QRectF& rect)
{
    // The reader thread fetches the rectangle for each frame it decodes, so a change applies from
    // the next one.
    std::lock_guard lock(m_mutex);
    m_rect = rect;
}

QRectF AVCaptureMetadataOutput::rectOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_rect;
}

// --- reading

QList<AVMetadataMachineReadableCodeObject> AVReadQRCodes(const QImage& frame, const QRectF& rect, const QSizeF& previewSize)
{
    QList<AVMetadataMachineReadableCodeObject> found;
    if (frame.isNull())
        return found;
    QImage image = frame;
    ZXing::ImageView view = viewOf(image);
    if (view.format() == ZXing::ImageFormat::None) {
        // The view must be taken again, from the converted picture, and that picture has to stay
        // in scope until decoding is done.
        image = frame.convertToFormat(QImage::Format_RGB32);
        view = viewOf(image);
    }
    // The rotated unit space: x and width run down the picture, y and height across it.
    const QRectF unit = rect.intersected(QRectF(0, 0, 1, 1));
    // A rectangle that is empty or wholly outside the unit square reads nothing, rather than the
    // whole picture.
    if (unit.isEmpty())
        return found;
    // The part of the frame the preview shows: all of it, or the middle its aspect fill keeps.
    QRectF shown(0, 0, image.width(), image.height());
    if (!previewSize.isEmpty()) {
        // The larger ratio makes the picture cover the preview. A 640x480 frame in a 300x600
        // preview has ratios 0.47 and 1.25, so 240x480 pixels are visible, starting at column 200.
        const double scale = std::max(previewSize.width() / image.width(), previewSize.height() / image.height());
        const QSizeF visible(previewSize.width() / scale, previewSize.height() / scale);
        shown = QRectF((image.width() - visible.width()) / 2, (image.height() - visible.height()) / 2, visible.width(), visible.height());
    }
    // The axes swap here: y picks the column and x the row. With that visible part and a rectangle
    // of x 0.25, y 0.125, width 0.5, height 0.75, the crop starts at (230, 120) and measures
    // 180x240.
    const int left = int(shown.left() + unit.y() * shown.width()), top = int(shown.top() + unit.x() * shown.height());
    // Limited to what is left of the picture, so that the crop cannot run past its edge.
    const int width = std::min(int(unit.height() * shown.width()), image.width() - left);
    const int height = std::min(int(unit.width() * shown.height()), image.height() - top);
    if (width <= 0 || height <= 0 || left < 0 || top < 0)
        return found;
    if (left != 0 || top != 0 || width != image.width() || height != image.height())
        view = view.cropped(left, top, width, height);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    for (const ZXing::Result& r : ZXing::ReadBarcodes(view, hints)) {
        if (!r.isValid())
            continue;
        AVMetadataMachineReadableCodeObject object;
        object.type = QString::fromLatin1(AVMetadataObjectTypeQRCode);
        const std::string text = r.text();
        // Binary content without text gives a null string, which a delegate can tell apart from an
        // empty one.
        object.stringValue = r.contentType() == ZXing::ContentType::Binary && text.empty() ? QString() : QString::fromStdString(text);
        // The reader counts from the crop's corner; adding its offset gives pixels of the whole
        // frame. With a crop at (230, 120), the point (10, 5) becomes (240, 125).
        for (const ZXing::PointI& p : r.position())
            object.corners.append(QPointF(p.x + left, p.y + top));
        found.append(object);
    }
    return found;
}

// --- session

AVCaptureSession::AVCaptureSession()
{
    // Started in the constructor body, when the members it uses exist. It sleeps until a frame
    // arrives and lives as long as the session, across stops and starts.
    m_reader = std::thread([this] {
        pthread_setname_np(pthread_self(), "qr reader");
        readLoop();
    });
}

AVCaptureSession::~AVCaptureSession()
{
    // The order matters: first the camera is silenced, so no handler uses this object, then the
    // reader is told to quit and joined. The flag is set under the mutex so the reader cannot miss
    // it between its test and its sleep. A decode in progress is waited for.
    stopRunning();
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    m_reader.join();
}

bool AVCaptureSession::canAddInput(const std::shared_ptr<AVCaptureInput>& input) const
{
    auto device = std::dynamic_pointer_cast<AVCaptureDeviceInput>(input);
    // A session takes one input, and it must have a device. The reader thread does not use
    // m_input, so no lock is taken.
    return device && device->device() && !m_input;
}

void AVCaptureSession::addInput(std::shared_ptr<AVCaptureInput> input)
{
    if (!canAddInput(input))
        return;
    m_input = std::dynamic_pointer_cast<AVCaptureDeviceInput>(input);
}

bool AVCaptureSession::canAddOutput(const std::shared_ptr<AVCaptureMetadataOutput>& output) const
{
    std::lock_guard lock(m_mutex);
    return output && !m_output;
}

void AVCaptureSession::addOutput(std::shared_ptr<AVCaptureMetadataOutput> output)
{
    // canAddOutput takes the mutex itself, so it has to be asked before the lock below.
    if (!canAddOutput(output))
        return;
    std::lock_guard lock(m_mutex); // the reader thread reads the output
    m_output = std::move(output);
}

QList<std::shared_ptr<AVCaptureInput>> AVCaptureSession::inputs() const
{
    if (!m_input)
        return {};
    return {m_input};
}

void AVCaptureSession::startRunning()
{
    if (m_running)
        return;
    m_running = true;
    // Each start gets a new number. If run 4 is stopped and run 5 started, a late frame or result
    // marked 4 matches nothing and is dropped.
    ++m_generation;
    {
        std::lock_guard lock(m_mutex);
        // Set before the camera starts, or its first frames would be rejected as belonging to
        // another run.
        m_pendingGeneration = m_generation;
        m_pending = QImage();
    }
    if (m_input) {
        const quint64 generation = m_generation;
        QPointer<AVCaptureSession> self(this);
        m_input->device()->startFrames([this, generation](const QImage& frame) {
            {
                std::lock_guard lock(m_mutex);
                if (generation != m_pendingGeneration)
                    return;
                // Overwrites a frame not yet read, so a slow reader skips pictures instead of
                // falling behind. m_last is a separate reference for the preview, since the reader
                // empties m_pending.
                m_pending = frame;
                m_last = frame;
            }
            m_wake.notify_one();
            // Posted to the session's thread, because this handler may run on the camera's thread
            // and the signal leads to a repaint.
            QMetaObject::invokeMethod(this, [this] { emit frameArrived(); }, Qt::QueuedConnection);
        });
    }
}

void AVCaptureSession::stopRunning()
{
    if (!m_running)
        return;
    m_running = false;
    // Called without the mutex: the frame handler takes it too, and the two could otherwise wait
    // for each other.
    if (m_input)
        m_input->device()->stopFrames();
    std::lock_guard lock(m_mutex);
    // Discards an unread frame and stops late ones from matching. m_last is kept, so the preview
    // goes on showing the final picture.
    m_pendingGeneration = 0;
    m_pending = QImage();
}

void AVCaptureSession::setPreviewSize(const QSizeF& size)
{
    std::lock_guard lock(m_mutex);
    m_previewSize = size;
}

QImage AVCaptureSession::lastFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_last;
}

void AVCaptureSession::readLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The wait gives up the mutex while sleeping and holds it again on return; the condition
        // also covers a frame stored before the wait began.
        m_wake.wait(lock, [this] { return m_quit || !m_pending.isNull(); });
        if (m_quit)
            return;
        // Emptying the slot makes the next wait sleep until a new frame comes. Everything the
        // decode needs is copied here, and the shared pointer keeps the output alive meanwhile.
        const QImage frame = std::exchange(m_pending, QImage());
        const quint64 generation = m_pendingGeneration;
        const std::shared_ptr<AVCaptureMetadataOutput> output = m_output;
        const QSizeF previewSize = m_previewSize;
        // Decoding is slow, so it runs unlocked; the camera can store newer frames and the preview
        // can fetch the last one.
        lock.unlock();
        QList<AVMetadataMachineReadableCodeObject> found;
        if (output && output->metadataObjectTypes().contains(QString::fromLatin1(AVMetadataObjectTypeQRCode)))
            found = AVReadQRCodes(frame, output->rectOfInterest(), previewSize);
        // Frames without a code are not reported, so the delegate gets no call when a code leaves
        // the picture.
        if (!found.isEmpty())
            QMetaObject::invokeMethod(this, [this, generation, found] { deliver(generation, found); }, Qt::QueuedConnection);
        ++m_framesRead;
        lock.lock();
    }
}

void AVCaptureSession::deliver(quint64 generation, const QList<AVMetadataMachineReadableCodeObject>& found)
{
    // Checked again on arrival: the session may have been stopped or restarted while the result
    // was queued.
    if (!m_running || generation != m_generation || !m_output || !m_output->metadataObjectsDelegate())
        return;
    m_output->metadataObjectsDelegate()->captureOutputDidOutputMetadataObjects(m_output.get(), found);
}

// --- preview

AVCaptureVideoPreviewLayer::AVCaptureVideoPreviewLayer(AVCaptureSession* session) : m_session(session)
{
    setBackgroundColor(UIColor(Qt::black));
    if (session)
        connect(session, &AVCaptureSession::frameArrived, this, [this] { update(); });
}

void AVCaptureVideoPreviewLayer::setFrame(const CGRect& frame)
{
    UIView::setFrame(frame);
    // Keeps the area being read in step with the area being shown; without a size, AVReadQRCodes
    // uses the whole frame.
    if (m_session)
        m_session->setPreviewSize(frame.size());
}

void AVCaptureVideoPreviewLayer::drawRect(const CGRect& rect)
{
    UIView::drawRect(rect);
    if (!m_session)
        return;
    const QImage frame = m_session->lastFrame();
    if (frame.isNull())
        return;
    QPainter* p = UIGraphicsGetCurrentContext();
    if (!p)
        return;
    // Aspect fill: the frame scaled to cover the view, centred, the overflow cut.
    const CGRect b = bounds();
    // The same fill rule as in AVReadQRCodes; the two must change together. A 640x480 frame in a
    // 300x600 view is drawn 800x600 from x = -250, and 250 / 1.25 is the 200 columns skipped
    // there.
    const qreal scale = std::max(b.width() / frame.width(), b.height() / frame.height());
    const QSizeF drawn(frame.width() * scale, frame.height() * scale);
    const QRectF target(b.center().x() - drawn.width() / 2, b.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
    // The clip cuts the overflow, and the restore keeps it from affecting later painting with the
    // same painter.
    p->save();
    p->setClipRect(b);
    p->drawImage(target, frame);
    p->restore();
}
