#pragma once
#include "UIClock.h"

// NSTimer: a one-shot or repeating timer on the layer's clock, owned by its target; invalidate stops it.
class NSTimer : public QObject {
    Q_OBJECT
public:
    static NSTimer* scheduledTimerWithTimeInterval(NSTimeInterval seconds, QObject* target,
                                                   std::function<void(NSTimer*)> fn, bool repeats);
    void invalidate();
    bool isValid() const { return m_valid; }
    NSTimeInterval timeInterval() const { return m_interval; }
    void fire();

private:
    NSTimer(QObject* target, NSTimeInterval interval, std::function<void(NSTimer*)> fn, bool repeats);
    void arm();
    NSTimeInterval m_interval;
    std::function<void(NSTimer*)> m_fn;
    bool m_repeats;
    bool m_valid = true;
    quint64 m_pending = 0;
};
