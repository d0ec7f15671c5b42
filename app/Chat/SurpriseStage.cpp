/*
 * Lays a surprise out over its parent layer and animates it with a clock tick that re-arms itself.
 * start first runs the stage's initialize, which works out the canvas ratios, creates the stage
 * layer and reads the sheet; the bones need all three when they cut out their pictures and scale
 * their geometry. Each tick turns elapsed time into a progress p and hands it down through the
 * actors to the bones, where the first segment covering p sets the bone's layer. Actors and bones
 * keep a plain pointer to the stage's StageParam, so it must outlive their use of it.
 */
#include "SurpriseStage.h"

#include "SurpriseAudioPlayer.h"
#include "uikit/UIClock.h"

#include <QImageReader>

#include <cmath>

namespace {

// Compared in double precision, as the segment rules read them.
bool nearZero(double v) { return v > -0.00001 && v < 0.00001; }
bool nearOne(double v) { return v > 0.99999 && v < 1.00001; }

QImage readPicture(const QString& file)
{
    if (file.isEmpty())
        return QImage();
    QImageReader reader(file);
    // Keeps the pixels as stored, without applying orientation metadata, because the bones'
    // rectangles are counted in the sheet's own pixels.
    reader.setAutoTransform(false);
    return reader.read();
}

} // namespace

// --- SurpriseBA

void SurpriseBA::initialize(const StageParam& stage, const BoneParam&)
{
    const float crx = stage.canvasRatioX, cry = stage.canvasRatioY;
    // An unset point must not be scaled: a ratio of 0.5 would turn -100000 into -50000, which
    // counts as set. The scaling overwrites the point, so it may run only once per segment.
    if (surprisePointIsSet(anchorFrom))
        anchorFrom = QPointF(float(anchorFrom.x()) * crx, float(anchorFrom.y()) * cry);
    if (surprisePointIsSet(anchorTo))
        anchorTo = QPointF(float(anchorTo.x()) * crx, float(anchorTo.y()) * cry);
    rotateScaledAnchor = QPointF(float(rotateAnchor.x()) * crx, float(rotateAnchor.y()) * cry);
    // With isRectRotate the pivot is also scaled from sheet pixels to canvas units. With a canvas
    // ratio of 0.5 and a source scale of 2, an x of 10 becomes 5 and then 10.
    if (isRectRotate)
        rotateScaledAnchor = QPointF(float(rotateScaledAnchor.x()) * stage.srcScaleX,
                                     float(rotateScaledAnchor.y()) * stage.srcScaleY);
}

// --- SurpriseBone

bool SurpriseBone::isDrawable() const
{
    // NaN already fails the comparisons with 0; isfinite is there to refuse infinity.
    const QRectF& r = boneParam->rcScaledBound;
    return r.width() > 0 && r.height() > 0 && std::isfinite(r.width()) && std::isfinite(r.height());
}

void SurpriseBone::intialize(const StageParam& stage)
{
    stageParam = &stage;
    BoneParam& b = *boneParam;
    // Only the part of the rectangle inside the sheet is shown; a rectangle outside it leaves nothing to show.
    if (!stage.wholeImage.isNull())
        b.rcBound = b.rcBound.intersected(QRectF(QPointF(0, 0), QSizeF(stage.wholeImage.size())));
    b.layer = SurpriseLayer::layer();
    // Under one pixel either way the layer gets no picture. toAlignedRect widens a fractional
    // rectangle to whole pixels, so partly covered edge pixels are kept.
    if (!stage.wholeImage.isNull() && b.rcBound.width() >= 1 && b.rcBound.height() >= 1)
        b.layer->setContents(QPixmap::fromImage(stage.wholeImage.copy(b.rcBound.toAlignedRect())));
    if (stage.layer)
        stage.layer->addSublayer(b.layer);
    const float crx = stage.canvasRatioX, cry = stage.canvasRatioY, ssx = stage.srcScaleX, ssy = stage.srcScaleY;
    const QRectF& r = b.rcBound;
    // Sheet pixels become canvas units and then points: a width of 100 with source scale 2 and
    // canvas ratio 0.5 gives 100 points.
    b.rcScaledBound = QRectF(float(r.x()) * ssx * crx, float(r.y()) * ssy * cry, float(r.width()) * ssx * crx,
                             float(r.height()) * ssy * cry);
    b.ptScaledAnchor = QPointF(float(b.ptAnchor.x()) * ssx * crx, float(b.ptAnchor.y()) * ssy * cry);
    b.layer->setBounds(QRectF(0, 0, b.rcScaledBound.width(), b.rcScaledBound.height()));
    // Hidden until a segment covers the current progress, so a bone whose first segment starts
    // later does not show early.
    b.layer->setHidden(true);
    for (auto& ba : baAry)
        ba->index = baIndex++;
    for (auto& ba : baAry) {
        ba->initialize(stage, b);
        // The last pass runs with all segments converted, so it leaves the bone in its state for
        // progress 0.
        run(0);
    }
}

void SurpriseBone::run(float p)
{
    // A bone without an area stays hidden: its anchor point and pivots would be divisions by zero.
    if (!isDrawable())
        return;
    // The first match in list order wins. Both ends are inclusive, so with segments 0 to 0.5 and
    // 0.5 to 1, progress 0.5 is the end of the first. If none matches, the layer keeps its last
    // state.
    for (const auto& ba : baAry)
        if (ba->hasSpan() && ba->isInProgress(p)) {
            runAnimationForBA(*ba, p);
            return;
        }
}

void SurpriseBone::runAnimationForBA(const SurpriseBA& ba, float p)
{
    SurpriseLayer* layer = boneParam->layer.get();
    if (!layer || !ba.hasSpan() || !isDrawable())
        return;
    // A segment from 0.2 to 0.6 at p 0.4 gives t 0.5. hasSpan above rules out a division by zero.
    const double t = ba.getCurrentPercent(p);
    // Only a segment with zero at both ends is hidden outright; a fade from 0 to 1 goes on to the
    // interpolation below.
    if ((nearZero(ba.alphaFrom) && nearZero(ba.alphaTo)) || (nearZero(ba.xScaleFrom) && nearZero(ba.xScaleTo))
        || (nearZero(ba.yScaleFrom) && nearZero(ba.yScaleTo))) {
        layer->setHidden(true);
        return;
    }
    const QRectF& sb = boneParam->rcScaledBound;
    SurpriseTransaction transaction;
    if (surprisePointIsSet(ba.anchorFrom)) {
        // The anchor point is a fraction of the layer's size, and the position is where that point
        // lands in the stage. Without an anchorTo the bone stays at anchorFrom.
        layer->setAnchorPoint(QPointF(boneParam->ptScaledAnchor.x() / sb.width(), boneParam->ptScaledAnchor.y() / sb.height()));
        layer->setPosition(surprisePointIsSet(ba.anchorTo) ? ba.anchorFrom + t * (ba.anchorTo - ba.anchorFrom) : ba.anchorFrom);
    }
    if (!(nearOne(ba.xScaleFrom) && nearOne(ba.xScaleTo) && nearOne(ba.yScaleFrom) && nearOne(ba.yScaleTo))) {
        const double sx = ba.xScaleFrom + t * (ba.xScaleTo - ba.xScaleFrom);
        const double sy = ba.yScaleFrom + t * (ba.yScaleTo - ba.yScaleFrom);
        // Sized from the bone's unscaled bound, not the layer's current one, so scaling does not
        // build up from tick to tick.
        layer->setBounds(QRectF(0, 0, sx * sb.width(), sy * sb.height()));
    }
    // Clears the turn left by an earlier tick or segment, as the branch below is skipped when this
    // segment does not rotate.
    layer->setRotation(0);
    if (!(nearZero(ba.rotateFrom) && nearZero(ba.rotateTo))) {
        layer->setRotation(ba.rotateFrom + t * (ba.rotateTo - ba.rotateFrom));
        // Turn about the rotation pivot without moving the unturned bone; a bone sized to nothing has no pivot.
        const QSizeF size = layer->bounds().size();
        if (!nearZero(size.width()) && !nearZero(size.height())) {
            const QPointF a = layer->anchorPoint();
            const QPointF a2(ba.rotateScaledAnchor.x() / size.width(), ba.rotateScaledAnchor.y() / size.height());
            layer->setAnchorPoint(a2);
            // Moves the position by as much as the anchor moved. For a 100 by 50 bone, going from
            // anchor (0.5, 0.5) to (0, 0) shifts it by (-50, -25), so the bone stays in place.
            layer->setPosition(layer->position()
                               + QPointF((a2.x() - a.x()) * size.width(), (a2.y() - a.y()) * size.height()));
        }
    }
    layer->setOpacity(ba.alphaFrom + t * (ba.alphaTo - ba.alphaFrom));
    layer->setHidden(false);
}

QImage SurpriseBone::resizeImage(const QImage& image, float scaleX, float scaleY)
{
    const double w = std::trunc(image.width() * double(scaleX)), h = std::trunc(image.height() * double(scaleY));
    // Written as a negation so that NaN is refused too. The upper limit bounds the memory used and
    // keeps the int conversions in range.
    if (!(w >= 1 && h >= 1 && w <= 16384 && h <= 16384))
        return QImage();
    // Smooth scaling may return another pixel format, so the source's format is restored.
    return image.scaled(int(w), int(h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(image.format());
}

// --- SurpriseActor

void SurpriseActor::intialize(const StageParam& stage)
{
    stageParam = &stage;
    for (auto& bone : boneAry)
        bone->intialize(stage);
}

void SurpriseActor::run(float p)
{
    for (auto& bone : boneAry)
        bone->run(p);
}

// --- SurpriseStage

SurpriseStage::SurpriseStage() = default;

SurpriseStage::~SurpriseStage()
{
    // The pending tick captures this, so it must be cancelled before the stage goes.
    removeDisplayLink();
    if (stageParam->layer)
        stageParam->layer->removeFromSuperlayer();
}

void SurpriseStage::initialize()
{
    StageParam& s = *stageParam;
    const SurpriseLayerPtr parent = s.parentLayer.lock();
    const QRectF pb = parent ? parent->bounds() : QRectF();
    const double W = pb.width(), H = pb.height();
    const double cw = s.canvasWidth, ch = s.canvasHeight, st = s.scaleType;
    double w = 0, h = 0;
    QPointF centre(W / 2, H / 2);
    // A parent or canvas without an area leaves the stage without one: nothing is drawn, the time still runs.
    if (W > 0 && H > 0 && cw > 0 && ch > 0) {
        const double ac = ch / cw, ap = H / W;
        // Fits the canvas by width in a relatively taller parent, by height otherwise. A 200 by
        // 200 canvas in a 300 by 600 parent at scale 1 becomes 300 by 300, with its centre at y
        // 300 for position 0, 150 for 1 and 450 for other values. Fitted by height, the position
        // is not used.
        if (ap > ac) {
            w = W * st;
            h = w * ac;
            centre.setY(s.position == 0 ? H / 2 : s.position == 1 ? h / 2 : H - h / 2);
        } else {
            h = H * st;
            w = h / ac;
        }
        // If this is skipped the ratios stay 0, the bones' scaled bounds come out empty and
        // isDrawable keeps them hidden.
        s.canvasRatioX = float(w / cw);
        s.canvasRatioY = float(h / ch);
    }
    s.layer = SurpriseLayer::layer();
    if (parent) {
        // Clipping is off here and on the stage layer, so bones can move beyond the canvas and the
        // parent's edges.
        parent->setMasksToBounds(false);
        parent->addSublayer(s.layer);
    }
    s.layer->setMasksToBounds(false);
    s.layer->setBounds(QRectF(0, 0, w, h));
    s.layer->setPosition(centre);
    s.wholeImage = readPicture(s.picFile);
    if (!s.audioFile.isNull()) {
        m_audio = SurpriseAudioPlayer::make();
        // A sound that fails to start is dropped and the animation goes on without it.
        if (m_audio && !m_audio->play(s.audioFile))
            m_audio.reset();
    }
}

void SurpriseStage::start(bool autoRun)
{
    initialize();
    for (auto& actor : actorAry)
        actor->intialize(*stageParam);
    // Without autoRun the stage is laid out and its sound started, but no ticks run; the caller
    // moves it through run(p).
    if (autoRun) {
        m_setStartTime = false;
        addDisplayLink();
        m_isRunning = true;
    }
}

// May be called again after the stage has ended: the link id is then 0 and the layer is already
// detached.
void SurpriseStage::stop()
{
    m_isRunning = false;
    if (m_audio)
        m_audio->stop();
    removeDisplayLink();
    if (stageParam->layer)
        stageParam->layer->removeFromSuperlayer();
}

void SurpriseStage::run(float p)
{
    for (auto& actor : actorAry)
        actor->run(p);
}

void SurpriseStage::addDisplayLink()
{
    removeDisplayLink();
    m_displayLink = UIClock::schedule(this, kFrameMs, [this] {
        // Cleared first because the id belongs to the tick now running; a stop() inside
        // animationFunc then has nothing to cancel.
        m_displayLink = 0;
        animationFunc();
        // Re-arms only if the tick did not stop the stage and nothing else has scheduled one,
        // which keeps a single chain of ticks.
        if (m_isRunning && m_displayLink == 0)
            addDisplayLink();
    });
}

void SurpriseStage::removeDisplayLink()
{
    if (m_displayLink)
        UIClock::cancel(m_displayLink);
    m_displayLink = 0;
}

void SurpriseStage::animationFunc()
{
    const qint64 now = UIClock::nowMs();
    // Time starts at the first tick, not in start(), so the first frame is always progress 0.
    if (!m_setStartTime) {
        m_startTime = now;
        m_setStartTime = true;
    }
    const double elapsed = double(now - m_startTime);
    const double duration = stageParam->duration;
    // With a duration of 2000, 500 ms gives p 0.25 and exactly 2000 still draws p 1; a later tick
    // stops the stage. A duration of 0 or less stops it on the first tick.
    if (duration > 0 && elapsed <= duration) {
        const float p = float(elapsed / duration);
        for (auto& actor : actorAry)
            actor->run(p); // the actor runs each of its bones
        return;
    }
    stop();
}
