/*
 * Builds a label box over a view, fades it out after its duration and then deletes it.
 */
#include "UIToastView.h"

#include "UIClock.h"

QList<UIToastView*> UIToastView::toastsIn(const UIView* view)
{
    QList<UIToastView*> out;
    if (!view)
        return out;
    for (UIView* v : view->subviews())
        if (auto* t = qobject_cast<UIToastView*>(v))
            out.append(t);
    return out;
}

UIToastView* makeToast(UIView* view, const QString& message, NSTimeInterval duration, const QString& position)
{
    if (!view || message.isEmpty())
        return nullptr;
    auto* t = new UIToastView;
    t->setText(message);
    t->setNumberOfLines(0);
    t->setTextColor(UIColor::whiteColor());
    t->setFont(UIFont::systemFontOfSize(15));
    t->setTextAlignment(NSTextAlignmentCenter);
    t->setBackgroundColor(UIColor::colorWithWhite(0, 0.8));
    t->layer()->setCornerRadius(8);
    const CGSize vs = view->bounds().size();
    // The text is fitted 20 narrower than the box may be, which leaves 10 on each side: in a view
    // 400 wide, the text gets 300 and the box at most 320.
    const CGSize s = t->sizeThatFits(CGSize(vs.width() * 0.8 - 20, vs.height() * 0.8));
    const CGFloat w = qMin(vs.width() * 0.8, s.width() + 20), h = s.height() + 20;
    CGFloat y = vs.height() - h - 10;
    if (position == QStringLiteral("top"))
        y = 10;
    else if (position == QStringLiteral("center"))
        y = (vs.height() - h) / 2;
    t->setFrame(CGRect(view->bounds().x() + (vs.width() - w) / 2, view->bounds().y() + y, w, h));
    view->addSubview(t);
    // The returned toast deletes itself: 3 seconds become 3000 ms, then a 0.2 second fade.
    // Removing it from its superview also takes away its Qt parent, so deleteLater is what frees
    // it.
    UIClock::schedule(t, qRound64(duration * 1000), [t] {
        UIView::animateWithDuration(0.2, [t] { t->setAlpha(0); }, [t](bool) {
            t->removeFromSuperview();
            t->deleteLater();
        });
    });
    return t;
}
