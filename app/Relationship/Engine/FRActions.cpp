/*
 * Interpolates an item's size, centre or alpha linearly and steps the actions from a clock.
 * `startWithCompleteBlock` has every action capture its item's state; each frame then turns the
 * elapsed time into one progress per action and calls `run`, or `stop` once the window has passed.
 * A frame in which nothing ran ends the whole run through the manager's `stop`, which hands
 * control to the finish block. The results of `run` are built on the values captured by `start`,
 * so `start` has to come first.
 */
#include "FRActions.h"

#include "uikit/CATreeLayer.h"
#include "uikit/UIClock.h"

#include <algorithm>

void FRActionBase::start()
{
    m_running = true;
    m_alphaBak = m_item->alpha();
    m_centerBak = m_item->center();
    m_sizeBak = m_item->size();
}

void FRActionBase::stop()
{
    // The manager's `stop` repeats this for actions that have already ended. That is harmless
    // because `run` computes from the captured state, not from the item's current one.
    run(1);
    m_running = false;
}

void FRActionBase::show()
{
    start();
    run(1);
    m_running = false;
}

void FRActionScale::start()
{
    FRActionBase::start();
    m_fromScale = sizeValue(fromValue());
    m_toScale = sizeValue(toValue());
}

void FRActionScale::run(float p)
{
    // With a captured width of 80 and factors 1 to 0.6875, progress 0.5 gives factor 0.84375 and
    // width 67.5.
    const qreal fx = std::max<qreal>(0, m_fromScale.width() + (m_toScale.width() - m_fromScale.width()) * p);
    const qreal fy = std::max<qreal>(0, m_fromScale.height() + (m_toScale.height() - m_fromScale.height()) * p);
    m_item->setSize(CGSize(m_sizeBak.width() * fx, m_sizeBak.height() * fy));
}

void FRActionMove::start()
{
    FRActionBase::start();
    m_fromOffset = sizeValue(fromValue());
    m_toOffset = sizeValue(toValue());
}

void FRActionMove::run(float p)
{
    const qreal dx = m_fromOffset.width() + (m_toOffset.width() - m_fromOffset.width()) * p;
    const qreal dy = m_fromOffset.height() + (m_toOffset.height() - m_fromOffset.height()) * p;
    m_item->setCenter(m_centerBak + CGPoint(dx, dy));
}

void FRActionAlphaChange::start()
{
    FRActionBase::start();
    m_fromAlpha = fromValue().canConvert<float>() ? fromValue().toFloat() : 0;
    m_toAlpha = toValue().canConvert<float>() ? toValue().toFloat() : 0;
}

void FRActionAlphaChange::run(float p)
{
    m_item->setAlpha(std::clamp<qreal>(m_fromAlpha + (m_toAlpha - m_fromAlpha) * p, 0, 1));
}

FRActionMgr::FRActionMgr() : m_timerGuard(std::make_unique<QObject>()) {}

FRActionMgr::~FRActionMgr()
{
    // The scheduled call captures `this`, so it must not outlive the manager.
    if (m_frameCall)
        UIClock::cancel(m_frameCall);
}

void FRActionMgr::scheduleFrame()
{
    m_frameCall = UIClock::schedule(m_timerGuard.get(), kFrameMs, [this] {
        // This call is used up; `scheduleFrame` below stores the id of the next one, which `stop`
        // can then cancel.
        m_frameCall = 0;
        if (!m_running)
            return;
        scheduleFrame(); // repeating: the next frame is due before this one runs, as a display timer's would be
        doAnimation();
    });
}

void FRActionMgr::startWithCompleteBlock(std::function<void()> done)
{
    m_finish = std::move(done);
    // A restart during a run replaces the pending frame, so two timers never drive the same
    // actions.
    if (m_frameCall)
        UIClock::cancel(m_frameCall);
    m_running = true;
    m_startTaken = false;
    scheduleFrame();
    for (const FRActionPtr& a : m_actions)
        a->start();
}

void FRActionMgr::stop()
{
    if (m_frameCall) {
        UIClock::cancel(m_frameCall);
        m_frameCall = 0;
    }
    m_running = false;
    m_startTaken = false;
    for (const FRActionPtr& a : m_actions)
        a->stop();
    // The finish block may release this manager: nothing of it is touched afterwards.
    if (m_finish) {
        // The local copy stays valid when the block starts this same manager again and so replaces
        // `m_finish`.
        const std::function<void()> finish = m_finish;
        finish();
    }
}

void FRActionMgr::show()
{
    // Each action captures its item as it is now, so a second call would apply a move's offset
    // once more.
    for (const FRActionPtr& a : m_actions)
        a->show();
}

void FRActionMgr::doAnimation()
{
    if (!m_running)
        return;
    const qint64 now = UIClock::nowMs();
    if (!m_startTaken) {
        m_startMs = now;
        m_startTaken = true;
    }
    const double elapsed = double(now - m_startMs) / 1000.0;
    CATransaction transaction;
    CATransaction::setDisableActions(true);
    bool ran = false;
    for (const FRActionPtr& a : m_actions) {
        if (!a->isRunning())
            continue;
        // A zero duration gives an infinite (or undefined) progress: such an action is at its end at once.
        const double span = double(a->duration());
        // For start 0.2 and duration 0.1, elapsed 0.15 gives -0.5 (still waiting), 0.25 gives 0.5
        // and 0.35 gives 1.5, which stops the action.
        const float p = span > 0 ? float((elapsed - double(a->startTime())) / span)
                                 : (elapsed >= double(a->startTime()) ? 1.0f : -1.0f);
        if (p >= 0 && p < 1) {
            a->run(p);
            ran = true;
        } else if (p >= 1) {
            a->stop();
        }
    }
    // The transaction is still open here, so the end values and the finish block also run with
    // implicit animation off.
    if (m_actions.empty() || !ran)
        stop();
}
