#pragma once
// The video child of the call screen's layout: one PresentViewController per call, made behind the screen's
// controls and filling its view, and released (camera and renderer stopped) when the call ends or a new one starts.
#include "PresentViewController.h"

#include <QPointer>

class CallVideoStage {
public:
    explicit CallVideoStage(UIViewController* screen) : m_screen(screen) {}
    CallVideoStage(const CallVideoStage&) = delete;
    CallVideoStage& operator=(const CallVideoStage&) = delete;

    // A fresh child in place of the last one.
    PresentViewController* renew();
    void release();
    // Starts the camera and the renderer with the own video over the whole screen, telling DELEGATE of the
    // controls' animation.
    void startWithOwnVideo(VideoAnimationDelegate* delegate);

    PresentViewController* child() const { return m_child.data(); }

private:
    UIViewController* m_screen;
    QPointer<PresentViewController> m_child;
};
