/*
 * Builds two pieces for the contest's cells: a clipped photo square that answers taps, and an
 * outlined button. Their views start with empty frames, so the cell that asks for them has to
 * place them in its own layout.
 */
#include "BabyShow/MyBaby/ui/ContestCellParts.h"

#include "BabyShow/MyBaby/MyBabyStyle.h"

#include <QPointer>

using namespace MyBabyStyle;

namespace ContestCellParts {

UIView* addPhotoSquare(UIView* parent, UIImageView** photo, QObject* guard, std::function<void()> tapped)
{
    auto* container = new UIView(CGRectZero);
    container->setClipsToBounds(true);
    container->setBackgroundColor(failedBackground());
    parent->addSubview(container);
    *photo = new UIImageView(CGRectZero);
    (*photo)->setUserInteractionEnabled(true);
    // The recognizer keeps the callback, which may use the guard's members; the tracked pointer
    // turns null when the guard is destroyed, and a tap then does nothing.
    QPointer<QObject> alive(guard);
    (*photo)->addGestureRecognizer(new UITapGestureRecognizer(guard, [alive, tapped = std::move(tapped)](UIGestureRecognizer*) {
        if (alive && tapped)
            tapped();
    }));
    container->addSubview(*photo);
    return container;
}

UIButton* outlineButton(const QString& title)
{
    auto* b = new UIButton(CGRectZero);
    b->setTitle(title, UIControlStateNormal);
    b->titleLabel()->setFont(buttonFont());
    b->setTitleColor(shareTitle(), UIControlStateNormal);
    b->setClipsToBounds(true);
    b->layer()->setBorderColor(canvassBorder());
    b->layer()->setBorderWidth(kShareBorder);
    b->layer()->setCornerRadius(kShareCorner);
    return b;
}

} // namespace ContestCellParts
