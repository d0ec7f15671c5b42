/*
 * Makes preset views for feed rows. Each function returns a new view without a parent or a frame,
 * so the caller has to add it to a row and place it.
 */
#include "Share/ui/ShareRowViews.h"

#include <QPointer>

namespace ShareRowViews {

UIImageView* portrait(QObject* guard, std::function<void()> tapped)
{
    auto* view = new UIImageView;
    view->setContentMode(UIViewContentModeScaleAspectFill);
    // Image views ignore touches by default, so without this the tap recognizer would not fire.
    view->setUserInteractionEnabled(true);
    // TAPPED is called without a test, so it must hold a function.
    view->addGestureRecognizer(new UITapGestureRecognizer(guard, [tapped = std::move(tapped)](UIGestureRecognizer*) { tapped(); }));
    return view;
}

UILabel* nameLabel()
{
    auto* label = new UILabel;
    label->setFont(ShareStyle::nameFont());
    label->setTextColor(ShareStyle::nameText());
    return label;
}

UILabel* timeLabel()
{
    auto* label = new UILabel;
    label->setFont(ShareStyle::timeFont());
    label->setTextColor(ShareStyle::timeText());
    return label;
}

DTAttributedLabel* richText(QObject* guard, std::function<void(const QString&)> open)
{
    auto* label = new DTAttributedLabel;
    label->setLayoutFrameHeightIsConstrainedByBounds(false);
    // The label can outlive GUARD; the weak pointer then turns link taps into nothing. A null
    // GUARD has the same effect from the start. OPEN must hold a function.
    label->setLinkHandler([g = QPointer<QObject>(guard), open = std::move(open)](const QString& href) {
        if (g)
            open(href);
    });
    return label;
}

} // namespace ShareRowViews
