/*
 * Runs each loop as a chain: play starts a round, its completion schedules the repeat, and the
 * repeat calls play, which asks the condition again. State keeps the ids of the pending completion
 * and repeat, with 0 for none, so stop can break the chain at either point.
 */
#include "CallRinger.h"

#include "sound/OLSystemSound.h"
#include "uikit/UIKit.h"

CallRinger::CallRinger(QObject* owner) : m_owner(owner)
{
    m_loops[Ring].sound = QStringLiteral("ringing1.caf");
    m_loops[Ring].gapMs = 100;
    // Its sound stays empty, which makes play choose the vibration.
    m_loops[Vibrate].gapMs = 2000;
    m_loops[CallingOut].sound = QStringLiteral("call.caf");
    m_loops[CallingOut].gapMs = 2000;
}

// The pending callbacks hold this object's address, so they must be cancelled before it goes.
CallRinger::~CallRinger() { stopAll(); }

void CallRinger::setCondition(Loop loop, std::function<bool()> mayPlay) { m_loops[loop].mayPlay = std::move(mayPlay); }

void CallRinger::play(Loop loop)
{
    State& s = m_loops[loop];
    if (!s.mayPlay || !s.mayPlay())
        return;
    // Forgets the round in progress; otherwise its end would schedule a second chain beside the
    // new one.
    OLSoundPlayer::removeCompletion(s.completion);
    const auto finished = [this, loop] {
        State& done = m_loops[loop];
        done.completion = 0;
        UIClock::cancel(done.repeat);
        done.repeat = UIClock::schedule(m_owner, done.gapMs, [this, loop] {
            m_loops[loop].repeat = 0;
            play(loop);
        });
    };
    s.completion = s.sound.isEmpty() ? OLSystemSound::player().vibrateWithCompletion(m_owner, finished)
                                     : OLSystemSound::player().playSoundWithCompletion(s.sound, m_owner, finished);
}

void CallRinger::stop(Loop loop)
{
    State& s = m_loops[loop];
    UIClock::cancel(s.repeat);
    OLSoundPlayer::removeCompletion(s.completion);
    s.repeat = s.completion = 0;
}

void CallRinger::stopAll()
{
    stop(CallingOut);
    stop(Ring);
    stop(Vibrate);
}
