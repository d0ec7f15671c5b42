/*
 * Resolves a tap to at most one delegate call; the stage and the delegate are held weakly, and
 * without a stage a tap does nothing.
 */
#include "FRInteractiveCheck.h"

void FRInteractiveCheck::onTap(const CGPoint& point)
{
    const std::shared_ptr<FRStage> stage = m_stage.lock();
    if (!stage)
        return;
    // The children take points in the stage layer's own space.
    const CGPoint p = stage->layer()->convertFromSuperlayer(point);
    for (const FRItemPtr& child : stage->subItems()) {
        if (auto portrait = std::dynamic_pointer_cast<FRPortrait>(child)) {
            if (portrait->alpha() > 0.1 && portrait->hitTestWithPoint(p)) {
                if (const auto delegate = m_delegate.lock())
                    delegate->onTapPortrait(portrait);
                // The search ends at the first hit even when the delegate is gone, so children
                // later in the list are not tried.
                return;
            }
        } else if (auto axis = std::dynamic_pointer_cast<FRAxis>(child)) {
            // A negative result means no node was hit, and the search goes on.
            const int node = axis->levelHitTestWithPoint(p);
            if (node >= 0) {
                if (const auto delegate = m_delegate.lock())
                    delegate->onTapAxisNode(node);
                return;
            }
        }
    }
}
