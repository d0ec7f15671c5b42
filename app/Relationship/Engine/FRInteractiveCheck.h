#pragma once
// Maps a tap on the relationship graph to a scene item: the stage's children are visited in list order (not by
// depth) and the first portrait under the finger with alpha above 0.1, or the first axis node, goes to the
// delegate. The stage's layer lies at the origin of the container with its size, so a tap location in the
// container is a point in stage coordinates.
#include "FRItems.h"

#include <memory>

class FRInteractiveDelegate {
public:
    virtual ~FRInteractiveDelegate() = default;
    virtual void onTapPortrait(const std::shared_ptr<FRPortrait>& portrait) = 0;
    virtual void onTapAxisNode(int node) = 0;
};

class FRInteractiveCheck {
public:
    void setStage(const std::shared_ptr<FRStage>& stage) { m_stage = stage; }
    void setDelegate(const std::shared_ptr<FRInteractiveDelegate>& delegate) { m_delegate = delegate; }
    // POINT: the tap's location in the container view.
    void onTap(const CGPoint& point);
    // The container's raw touches, handed on by the screen: only a recognised tap selects anything, so a finger
    // pressed, moved, lifted or taken away (a drag over the map) chooses nothing and these do nothing.
    void touchesBegan(const CGPoint&) {}
    void touchesMoved(const CGPoint&) {}
    void touchesEnded(const CGPoint&) {}
    void touchesCancelled() {}

private:
    std::weak_ptr<FRStage> m_stage;
    std::weak_ptr<FRInteractiveDelegate> m_delegate;
};
