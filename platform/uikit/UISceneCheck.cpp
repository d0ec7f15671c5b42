#include "UISceneCheck.h"

#include "UIBadgeView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScrollView.h"

#include <QFontMetricsF>
#include <QtMath>
#include <QWidget>

namespace {

constexpr qreal kSlack = 1; // points a frame may reach past an edge (rounding of fractional frames)

QRectF rectIn(const QWidget* w, const QWidget* root) { return QRectF(w->mapTo(root, QPoint(0, 0)), QSizeF(w->size())); }

bool contains(const QRectF& outer, const QRectF& inner)
{
    return outer.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(inner);
}

// What of W's area the views around it let through (each view clips what it holds), up to ROOT or the nearest
// scroll view (whose viewport shows its content where scrolling puts it); CLIPPER is the first view that cuts R.
struct Area {
    QRectF rect;
    bool inScrollView = false;
};
Area visibleArea(const QWidget* w, const QWidget* root, const QRectF& r, const QWidget** clipper)
{
    Area a{QRectF(QPointF(0, 0), QSizeF(root->size())), false};
    for (const QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget()) {
        const QRectF pr = rectIn(p, root);
        const bool scrolls = qobject_cast<const UIScrollView*>(p) != nullptr;
        if (clipper && !*clipper && !scrolls && !contains(pr, r))
            *clipper = p;
        a.rect &= pr;
        if (scrolls) {
            a.inScrollView = true;
            break;
        }
    }
    return a;
}

bool shown(const QWidget* w) { return UISceneViewShown(w); }

// A plain view with a clear background lets what lies under it be seen.
bool seeThrough(const QWidget* w)
{
    auto* v = qobject_cast<const UIView*>(w);
    return v && v->metaObject() == &UIView::staticMetaObject && v->backgroundColor().alpha() == 0;
}

// The widget seen at P (in W's coordinates): the topmost shown one that is not see-through, or null.
const QWidget* seenAt(const QWidget* w, QPointF p)
{
    const QObjectList kids = w->children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* c = qobject_cast<const QWidget*>(*it);
        if (!c || c->isWindow() || !shown(c) || !QRectF(c->geometry()).contains(p))
            continue;
        if (const QWidget* hit = seenAt(c, p - QPointF(c->pos())))
            return hit;
    }
    return seeThrough(w) ? nullptr : w;
}

QString textOf(const QWidget* w)
{
    if (auto* l = qobject_cast<const UILabel*>(w))
        return l->attributedText().isEmpty() ? l->text() : l->attributedText().string();
    if (auto* b = qobject_cast<const UIButton*>(w))
        return b->currentTitle();
    if (auto* badge = qobject_cast<const UIBadgeView*>(w))
        return badge->text();
    return {};
}

// Where LABEL draws its text, in its own coordinates (as UILabel::drawRect lays it out).
QRectF labelTextRect(const UILabel* label)
{
    const CGRect b(0, 0, label->width(), label->height());
    const CGRect t = label->textRectForBounds(b, label->numberOfLines());
    qreal x = 0;
    if (label->textAlignment() == NSTextAlignmentCenter)
        x = (b.width() - t.width()) / 2;
    else if (label->textAlignment() == NSTextAlignmentRight)
        x = b.width() - t.width();
    return QRectF(x, (b.height() - t.height()) / 2, t.width(), t.height());
}

// Where BUTTON draws its title, in its own coordinates, and the width the title needs.
QRectF buttonTitleRect(const UIButton* button, qreal* needed)
{
    const QString title = button->currentTitle();
    const QFontMetricsF fm(button->titleLabel()->font());
    *needed = fm.horizontalAdvance(title);
    const CGRect b(0, 0, button->width(), button->height());
    const CGRect content = UIEdgeInsetsInsetRect(b, button->contentEdgeInsets());
    const UIImage img = button->currentImage();
    const qreal imgW = img.isNull() ? 0 : img.size().width();
    const qreal titleW = qMin(*needed, qMax<qreal>(0, content.width() - imgW));
    const qreal x = content.x() + (content.width() - imgW - titleW) / 2 + imgW;
    const CGRect tr = UIEdgeInsetsInsetRect(CGRect(x, content.y(), titleW, content.height()), button->titleEdgeInsets());
    const qreal h = qMin<qreal>(fm.height(), tr.height());
    return QRectF(tr.x(), tr.y() + (tr.height() - h) / 2, tr.width(), h);
}

// Why LABEL's text does not show whole, or empty.
QString labelCut(const UILabel* label)
{
    const QString text = textOf(label);
    const CGRect b(0, 0, label->width(), label->height());
    const NSInteger lines = label->numberOfLines();
    if (lines == 1) {
        const CGRect whole = label->textRectForBounds(CGRect(0, 0, 1e6, 1e6), 1);
        if (b.height() < whole.height() * 0.75) // a line a quarter of whose height is lost reads as cut
            return QStringLiteral("its line is %1 points high in a %2-point frame, cut off").arg(qCeil(whole.height())).arg(b.height());
        if (whole.width() <= b.width() + kSlack)
            return {};
        const NSLineBreakMode mode = label->lineBreakMode();
        bool styled = false; // the label elides plain text only
        const NSAttributedString attributed = label->attributedText();
        for (const NSAttributedString::Run& run : attributed.runs())
            styled = styled || !run.attributes.isEmpty();
        const bool elides = !styled && mode != NSLineBreakByClipping &&
                            mode != NSLineBreakByWordWrapping && mode != NSLineBreakByCharWrapping;
        if (!elides)
            return QStringLiteral("its text is %1 points wide in a %2-point frame, cut off").arg(qCeil(whole.width())).arg(b.width());
        // Eliding keeps a long name readable; a text elided down to a character or two says nothing.
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        const QString shownText = QFontMetricsF(label->font()).elidedText(firstLine, Qt::ElideRight, b.width());
        const qsizetype kept = shownText.size() - 1;
        if (kept < 3 || kept * 3 < firstLine.size())
            return QStringLiteral("its text is cut to \"%1\"").arg(shownText);
        return {};
    }
    // Several lines: every line must fit the height, and none may be dropped past the line count.
    const CGRect all = label->textRectForBounds(CGRect(0, 0, b.width(), 1e6), 0);
    const CGRect kept = label->textRectForBounds(CGRect(0, 0, b.width(), 1e6), lines);
    if (lines > 1 && kept.height() + kSlack < all.height())
        return QStringLiteral("its text needs more than its %1 lines").arg(lines);
    if (qMin<qreal>(all.height(), lines > 1 ? kept.height() : all.height()) > b.height() + kSlack)
        return QStringLiteral("its text is %1 points high in a %2-point frame, cut off").arg(qCeil(kept.height())).arg(b.height());
    return {};
}

struct Text {
    const QWidget* view;
    QRectF rect; // in the root's coordinates, as far as it is seen
};

} // namespace

bool UISceneViewShown(const QWidget* w)
{
    if (!w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* v = qobject_cast<const UIView*>(p); v && v->presentationAlpha() <= 0.01)
            return false;
    return true;
}

QString UISceneViewName(const QWidget* view)
{
    if (!view)
        return QStringLiteral("(none)");
    QString out = QString::fromLatin1(view->metaObject()->className());
    if (!view->objectName().isEmpty())
        out += QStringLiteral(" #%1").arg(view->objectName());
    const QString text = textOf(view).simplified();
    if (!text.isEmpty())
        out += QStringLiteral(" \"%1\"").arg(text.size() > 24 ? text.left(23) + QChar(0x2026) : text);
    const QRect g(view->mapTo(view->window(), QPoint(0, 0)), view->size());
    return out + QStringLiteral(" at %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
}

QList<UISceneFault> UICheckScene(QWidget* root)
{
    QList<UISceneFault> faults;
    const auto fault = [&faults](const QWidget* v, const QString& problem) { faults.append({UISceneViewName(v), problem}); };
    const QRectF window(QPointF(0, 0), QSizeF(root->size()));
    QList<Text> texts;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->isWindow() || !shown(w))
            continue;
        const QRectF r = rectIn(w, root);
        const QWidget* clipper = nullptr;
        const Area area = visibleArea(w, root, r, &clipper);
        if (area.inScrollView && !area.rect.intersects(r))
            continue; // scrolled out of sight
        if (area.rect.isEmpty())
            continue;

        // Controls and scrolling areas are where a person touches: inside the window, whole, when not scrolled.
        if (qobject_cast<UIControl*>(w) || qobject_cast<UIScrollView*>(w)) {
            if (!contains(window, r) && !area.inScrollView)
                fault(w, QStringLiteral("lies outside the %1x%2 window").arg(root->width()).arg(root->height()));
            else if (clipper)
                fault(w, QStringLiteral("is cut by %1").arg(UISceneViewName(clipper)));
        }

        // Pictures named and not found.
        if (auto* iv = qobject_cast<UIImageView*>(w); iv && !iv->image().missingName().isEmpty())
            fault(w, QStringLiteral("shows the picture \"%1\", which is not found").arg(iv->image().missingName()));
        if (auto* b = qobject_cast<UIButton*>(w)) {
            for (unsigned st : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateSelected, UIControlStateDisabled}) {
                for (const UIImage& img : {b->imageForState(st), b->backgroundImageForState(st)})
                    if (!img.missingName().isEmpty()) {
                        fault(w, QStringLiteral("shows the picture \"%1\", which is not found").arg(img.missingName()));
                        break;
                    }
            }
        }

        // Texts: whole, inside what clips them, and seen.
        QRectF textRect;
        if (auto* l = qobject_cast<UILabel*>(w); l && !textOf(l).trimmed().isEmpty()) {
            if (const QString cut = labelCut(l); !cut.isEmpty())
                fault(w, cut);
            textRect = labelTextRect(l).translated(r.topLeft());
        } else if (auto* b = qobject_cast<UIButton*>(w); b && !b->currentTitle().trimmed().isEmpty()) {
            qreal needed = 0;
            const QRectF tr = buttonTitleRect(b, &needed);
            if (needed > tr.width() + kSlack)
                fault(w, QStringLiteral("its title is %1 points wide in %2 points, cut off").arg(qCeil(needed)).arg(qFloor(tr.width())));
            textRect = tr.translated(r.topLeft());
        } else if (auto* badge = qobject_cast<UIBadgeView*>(w); badge && !badge->text().isEmpty()) {
            textRect = r;
        }
        if (textRect.isEmpty())
            continue;
        const QWidget* textClipper = nullptr;
        visibleArea(w, root, textRect, &textClipper);
        if (textClipper)
            fault(w, QStringLiteral("its text is cut by %1").arg(UISceneViewName(textClipper)));
        else if (!area.inScrollView && !contains(window, textRect))
            fault(w, QStringLiteral("its text lies outside the window"));
        const QRectF seenRect = textRect & area.rect;
        if (seenRect.isEmpty())
            continue;
        const QWidget* top = seenAt(root, seenRect.center());
        // Seen, or under a badge (a badge over a text hides it: that is an overlap too).
        if (top == w || (top && w->isAncestorOf(top)) || qobject_cast<const UIBadgeView*>(top))
            texts.append({w, seenRect});
    }
    // Two texts seen on top of each other (by more than a sliver).
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QRectF both = texts[i].rect & texts[j].rect;
            // A view holding another's text draws under it, but a button's title and a badge on the button do
            // not belong together.
            const auto nested = [](const QWidget* outer, const QWidget* inner) {
                return outer->isAncestorOf(inner) && !qobject_cast<const UIButton*>(outer);
            };
            if (both.width() > 2 && both.height() > 2 && !nested(texts[i].view, texts[j].view) &&
                !nested(texts[j].view, texts[i].view))
                fault(texts[i].view, QStringLiteral("its text overlaps %1").arg(UISceneViewName(texts[j].view)));
        }
    return faults;
}
