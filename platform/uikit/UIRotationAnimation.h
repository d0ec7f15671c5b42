#pragma once
// A spinning picture: turns an image view's drawing about its centre, one whole turn every TURN seconds, for
// REPEAT turns (cumulative, so each turn starts where the last ended), on the layer's clock at about 30 steps a
// second. Animations are kept per view under a key; adding a key that runs replaces it, and removeAll stops
// every one of the view (the drawing goes back upright). The animation belongs to the view and goes with it.
#include "UIClock.h"

#include <QObject>
#include <QPointer>
#include <QString>

class UIImageView;

class UIRotationAnimation : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kStepMs = 33;

    static UIRotationAnimation* add(UIImageView* view, const QString& key, NSTimeInterval turnSeconds, double repeat);
    static void removeAll(UIImageView* view);
    static UIRotationAnimation* find(const UIImageView* view, const QString& key);

    QString key() const { return m_key; }
    // The angle now, in radians within [0, 2π).
    double angle() const { return m_angle; }

private:
    UIRotationAnimation(UIImageView* view, const QString& key, NSTimeInterval turnSeconds, double repeat);
    void step();

    QPointer<UIImageView> m_view;
    QString m_key;
    qint64 m_startMs;
    qint64 m_endMs;
    NSTimeInterval m_turn;
    double m_angle = 0;
};
