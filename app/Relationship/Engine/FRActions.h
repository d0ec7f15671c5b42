#pragma once
// Actions change one property of one scene item from a start value to an end value over a time window; an action
// manager starts its actions together and drives them frame by frame from a 16 ms repeating timer on UIClock.
// Progress comes from UIClock::nowMs, so a late frame catches up (or ends the run) instead of slowing it down.
// Each frame sets final layer values inside a transaction; nothing animates implicitly and no picture is redrawn.
#include "FRItemBase.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class FRActionBase {
public:
    explicit FRActionBase(FRItemPtr item) : m_item(std::move(item)) {}
    virtual ~FRActionBase() = default;

    // Marks the action running and captures the item's alpha, centre and size; subclasses read their values here
    // (a missing value reads as zero), so later changes take effect at the next start.
    virtual void start();
    // Sets the item's property for PROGRESS (0 at the start, 1 at the end); the base does nothing.
    virtual void run(float progress) { (void)progress; }
    // Applies the end value and stops.
    void stop();
    // start, the end value, stop: the end state at once.
    void show();
    bool isRunning() const { return m_running; }

    QVariant fromValue() const { return m_from; }
    void setFromValue(const QVariant& v) { m_from = v; }
    QVariant toValue() const { return m_to; }
    void setToValue(const QVariant& v) { m_to = v; }
    // Seconds after the manager's first frame.
    float startTime() const { return m_startTime; }
    void setStartTime(float t) { m_startTime = t; }
    float duration() const { return m_duration; }
    void setDuration(float d) { m_duration = d; }
    const FRItemPtr& item() const { return m_item; }

protected:
    static CGSize sizeValue(const QVariant& v) { return v.canConvert<QSizeF>() ? v.toSizeF() : CGSizeZero; }
    FRItemPtr m_item;
    qreal m_alphaBak = 0;
    CGPoint m_centerBak;
    CGSize m_sizeBak;

private:
    bool m_running = false;
    QVariant m_from, m_to;
    float m_startTime = 0;
    float m_duration = 0;
};

// Values: sizes used as scale factors of the captured size; a factor below 0 gives size 0.
class FRActionScale : public FRActionBase {
public:
    using FRActionBase::FRActionBase;
    void start() override;
    void run(float progress) override;

private:
    CGSize m_fromScale, m_toScale;
};

// Values: sizes used as offsets from the captured centre.
class FRActionMove : public FRActionBase {
public:
    using FRActionBase::FRActionBase;
    void start() override;
    void run(float progress) override;

private:
    CGSize m_fromOffset, m_toOffset;
};

// Values: numbers; the alpha set stays within 0..1.
class FRActionAlphaChange : public FRActionBase {
public:
    using FRActionBase::FRActionBase;
    void start() override;
    void run(float progress) override;

private:
    float m_fromAlpha = 0, m_toAlpha = 0;
};

using FRActionPtr = std::shared_ptr<FRActionBase>;

// Makes an action of type T for ITEM from FROM to TO, starting at START seconds and lasting DURATION.
template <typename T>
FRActionPtr frMakeAction(FRItemPtr item, const QVariant& from, const QVariant& to, float start, float duration)
{
    auto a = std::make_shared<T>(std::move(item));
    a->setFromValue(from);
    a->setToValue(to);
    a->setStartTime(start);
    a->setDuration(duration);
    return a;
}

class FRActionMgr {
public:
    static constexpr qint64 kFrameMs = 16;

    FRActionMgr();
    virtual ~FRActionMgr();
    FRActionMgr(const FRActionMgr&) = delete;
    FRActionMgr& operator=(const FRActionMgr&) = delete;

    void addAction(FRActionPtr action) { m_actions.push_back(std::move(action)); }
    void removeAllActions() { m_actions.clear(); }
    const std::vector<FRActionPtr>& actionList() const { return m_actions; }

    // Stores DONE, starts the frame timer and starts every action in list order. The first frame is time 0.
    void startWithCompleteBlock(std::function<void()> done);
    // Stops the timer, applies every action's end value and calls the finish block (every call does).
    void stop();
    // Every action's end state at once; no finish block.
    void show();
    bool isRunning() const { return m_running; }

    // One frame: the timer calls it; a frame in which no running action lies inside its window stops the manager.
    void doAnimation();

private:
    void scheduleFrame();
    std::vector<FRActionPtr> m_actions;
    std::unique_ptr<QObject> m_timerGuard; // the frame timer's calls die with it
    quint64 m_frameCall = 0;
    qint64 m_startMs = 0;
    bool m_startTaken = false;
    bool m_running = false;
    std::function<void()> m_finish;
};
