/*
 * Keeps a count badge on a view, with the badge itself as the state: it is looked up by tag among
 * the direct subviews, made on demand and dropped when the text says there is nothing to show. The
 * shorter setBadgeValue forms pass defaults to the longest one.
 */
#include "UIView+BadgeView.h"

namespace {
UIBadgeView* badgeOrNew(UIView* view, int alignment)
{
    if (UIBadgeView* badge = badgeView(view))
        return badge;
    auto* badge = new UIBadgeView(view, alignment);
    badge->setTag(kBadgeViewTag);
    return badge;
}
} // namespace

UIBadgeView* badgeView(const UIView* view)
{
    if (!view)
        return nullptr;
    for (UIView* v : view->subviews())
        if (v->tag() == kBadgeViewTag)
            if (auto* badge = qobject_cast<UIBadgeView*>(v))
                return badge;
    return nullptr;
}

void setBadgeValue(UIView* view, const QString& text) { setBadgeValue(view, text, 1); }

void setBadgeValue(UIView* view, const QString& text, int alignment) { setBadgeValue(view, text, alignment, CGPointZero); }

void setBadgeValue(UIView* view, const QString& text, int alignment, const CGPoint& offset)
{
    if (!view)
        return;
    if (text.isNull() || text == QStringLiteral("0")) {
        if (UIBadgeView* badge = badgeView(view)) {
            // Detached before the deferred delete, so a badge set again at once is a new one, not
            // the dying one.
            badge->removeFromSuperview();
            badge->deleteLater();
        }
        return;
    }
    UIBadgeView* badge = badgeOrNew(view, alignment);
    badge->setUserInteractionEnabled(false);
    badge->setText(text);
    badge->setPositionOffset(offset);
}

void setBadgeAlignment(UIView* view, int alignment)
{
    // May create a badge that has no text yet.
    if (view)
        badgeOrNew(view, 1)->setAlignment(alignment);
}
