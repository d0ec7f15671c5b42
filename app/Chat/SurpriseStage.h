#pragma once
// A surprise (an animated sticker) as a stage: actors of bones, each bone a cut-out of one sprite sheet moved,
// sized, turned and faded by its segments over the stage's play time. The description reader fills the tree
// (`SurpriseXMLParser`), the stage lays itself out over a parent layer and animates the bones' layers.
//
// Spaces: sheet pixels (positions in the sprite sheet), canvas units (the stage's design canvas) and points (after
// the canvas has been fitted into the parent layer: canvasRatioX/Y points per canvas unit; one sheet pixel is
// srcScaleX/Y canvas units). Times in milliseconds; progress p runs from 0 to 1 over the stage's duration, a
// segment's own progress t from 0 to 1 over its span.
#include "uikit/CATreeLayer.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class SurpriseAudioPlayer;

// The player's names for the screen layer's layer tree.
using SurpriseLayer = CATreeLayer;
using SurpriseLayerPtr = CATreeLayerPtr;
using SurpriseTransaction = CATransaction;

// The stage's records. A point counts as unset while either coordinate is below kSurpriseUnsetLimit.
inline constexpr float kSurpriseUnset = -100000.0f;
inline constexpr float kSurpriseUnsetLimit = -99999.0f;
inline bool surprisePointIsSet(const QPointF& p) { return p.x() >= kSurpriseUnsetLimit && p.y() >= kSurpriseUnsetLimit; }

struct StageParam {
    std::weak_ptr<SurpriseLayer> parentLayer;
    SurpriseLayerPtr layer;
    QImage wholeImage;
    float canvasRatioX = 0, canvasRatioY = 0;
    QString ID;
    QString name;
    QString picFile;   // full path; null without a picture
    QString audioFile; // full path; null without a sound
    qint32 position = 0;
    float duration = 0;
    float canvasWidth = 0, canvasHeight = 0;
    float srcScaleX = 1, srcScaleY = 1;
    float scaleType = 1;
};

struct BoneParam {
    SurpriseLayerPtr layer;
    QPointF ptAnchor;       // sheet pixels from the rectangle's top-left corner
    QPointF ptScaledAnchor; // points
    QRectF rcBound;         // the bone's rectangle of the sheet, sheet pixels
    QRectF rcScaledBound;   // points
};

// One segment of a bone's animation.
class SurpriseBA {
public:
    bool isRectRotate = false;
    qint32 index = 0;
    float runFrom = 0, runTo = 0;
    float alphaFrom = 1, alphaTo = 1;
    float rotateFrom = 0, rotateTo = 0;
    float xScaleFrom = 1, xScaleTo = 1, yScaleFrom = 1, yScaleTo = 1;
    QPointF boneAnchor;
    QPointF anchorFrom{kSurpriseUnset, kSurpriseUnset}, anchorTo{kSurpriseUnset, kSurpriseUnset};
    QPointF rotateAnchor;
    QPointF rotateScaledAnchor;
    QRectF boneBound;

    // Converts the segment's canvas points into the prepared stage's points.
    void initialize(const StageParam& stage, const BoneParam& bone);
    bool isInProgress(float p) const { return runFrom <= p && p <= runTo; }
    // A segment without a span (runTo not above runFrom) has no progress of its own and is never applied.
    bool hasSpan() const { return runTo > runFrom; }
    float getCurrentPercent(float p) const { return (p - runFrom) / (runTo - runFrom); }
};

class SurpriseAimationProgress {
public:
    virtual ~SurpriseAimationProgress() = default;
    virtual void run(float p) = 0;
};

class SurpriseAimation {
public:
    virtual ~SurpriseAimation() = default;
    virtual void start(bool autoRun) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    virtual void run(float p) = 0;
};

class SurpriseBone : public SurpriseAimationProgress {
public:
    std::unique_ptr<BoneParam> boneParam = std::make_unique<BoneParam>();
    std::vector<std::unique_ptr<SurpriseBA>> baAry;
    qint32 baIndex = 0;
    const StageParam* stageParam = nullptr; // the stage's, once set up

    void intialize(const StageParam& stage);
    void run(float p) override;
    void runAnimationForBA(const SurpriseBA& ba, float p);
    // Whether the bone has an area to show (a bone without one is left hidden).
    bool isDrawable() const;
    static QImage resizeImage(const QImage& image, float scaleX, float scaleY);
};

class SurpriseActor : public SurpriseAimationProgress {
public:
    std::vector<std::unique_ptr<SurpriseBone>> boneAry;
    const StageParam* stageParam = nullptr;

    void intialize(const StageParam& stage);
    void run(float p) override;
};

class SurpriseStage : public QObject, public SurpriseAimation {
    Q_OBJECT
public:
    // The refresh ticks' spacing on the layer's clock: about one per displayed frame.
    static constexpr qint64 kFrameMs = 16;

    SurpriseStage();
    ~SurpriseStage() override;
    std::unique_ptr<StageParam> stageParam = std::make_unique<StageParam>();
    std::vector<std::unique_ptr<SurpriseActor>> actorAry;

    void start(bool autoRun) override;
    void stop() override;
    bool isRunning() const override { return m_isRunning; }
    void run(float p) override;

    void initialize();
    void addDisplayLink();
    void removeDisplayLink();
    // One refresh tick: runs the progress of the time since the first tick, or stops when the time is up.
    void animationFunc();
    SurpriseAudioPlayer* audioPlayer() const { return m_audio.get(); }

private:
    quint64 m_displayLink = 0;
    qint64 m_startTime = 0;
    bool m_setStartTime = false;
    bool m_isRunning = false;
    std::unique_ptr<SurpriseAudioPlayer> m_audio;
};
