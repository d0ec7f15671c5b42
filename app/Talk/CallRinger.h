#pragma once
// The sound loops of a call screen while its call rings: the ring and the vibration of an incoming call, and the
// calling-out tone of an outgoing one. Each loop plays, waits its gap after the end (0.1 s after the ring, 2 s after
// the vibration and the tone) and plays again for as long as its condition holds, asked before every round (the
// screen still up, the user's ring or vibration setting on, the call not yet connected).
//
// Main thread only, on the layer's clock (UIClock); the rounds are scheduled on the owner, so they go with it.
#include <QString>

#include <array>
#include <functional>

class QObject;

class CallRinger {
public:
    enum Loop { Ring, Vibrate, CallingOut };

    explicit CallRinger(QObject* owner);
    ~CallRinger();
    CallRinger(const CallRinger&) = delete;
    CallRinger& operator=(const CallRinger&) = delete;

    // What must hold for LOOP to play a round (none set: it never plays).
    void setCondition(Loop loop, std::function<bool()> mayPlay);

    // Starts LOOP anew (its round in progress is dropped) when its condition holds.
    void play(Loop loop);
    void stop(Loop loop);
    void stopAll();

private:
    struct State {
        QString sound; // empty: the vibration
        qint64 gapMs = 0;
        std::function<bool()> mayPlay;
        quint64 completion = 0;
        quint64 repeat = 0;
    };

    QObject* m_owner;
    std::array<State, 3> m_loops;
};
