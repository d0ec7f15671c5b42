#include "UISceneCheck.h"

#include "UIBadgeView.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UITextBlock.h"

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

// A text as a label lays it out, or as a drawn part does through its text block.
struct TextShape {
    const UILabel* label = nullptr;
    const UITextBlock* block = nullptr;

    QString text() const
    {
        if (label)
            return textOf(label);
        return block->hasAttributedText() ? block->attributedText().string() : block->text();
    }
    NSInteger lines() const { return label ? label->numberOfLines() : block->numberOfLines(); }
    NSTextAlignment alignment() const { return label ? label->textAlignment() : block->textAlignment(); }
    NSLineBreakMode lineBreak() const { return label ? label->lineBreakMode() : block->lineBreakMode(); }
    NSAttributedString attributed() const { return label ? label->attributedText() : block->attributedText(); }
    UIFont font() const { return label ? label->font() : block->font(); }
    CGRect textRect(const CGRect& bounds, NSInteger lines) const
    {
        return label ? label->textRectForBounds(bounds, lines) : block->textRectForBounds(bounds, lines);
    }
};

// Where a text of SHAPE draws within a frame of SIZE, in the frame's coordinates (as UILabel::drawRect lays it out).
QRectF labelTextRect(const TextShape& shape, const QSizeF& size)
{
    const CGRect b(0, 0, size.width(), size.height());
    const CGRect t = shape.textRect(b, shape.lines());
    qreal x = 0;
    if (shape.alignment() == NSTextAlignmentCenter)
        x = (b.width() - t.width()) / 2;
    else if (shape.alignment() == NSTextAlignmentRight)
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

// Why a text of SHAPE does not show whole in a frame of SIZE, or empty.
QString labelCut(const TextShape& shape, const QSizeF& size)
{
    const QString text = shape.text();
    const CGRect b(0, 0, size.width(), size.height());
    const NSInteger lines = shape.lines();
    if (lines == 1) {
        const CGRect whole = shape.textRect(CGRect(0, 0, 1e6, 1e6), 1);
        if (b.height() < whole.height() * 0.75) // a line a quarter of whose height is lost reads as cut
            return QStringLiteral("its line is %1 points high in a %2-point frame, cut off").arg(qCeil(whole.height())).arg(b.height());
        if (whole.width() <= b.width() + kSlack)
            return {};
        const NSLineBreakMode mode = shape.lineBreak();
        bool styled = false; // the label elides plain text only
        const NSAttributedString attributed = shape.attributed();
        for (const NSAttributedString::Run& run : attributed.runs())
            styled = styled || !run.attributes.isEmpty();
        const bool elides = !styled && mode != NSLineBreakByClipping &&
                            mode != NSLineBreakByWordWrapping && mode != NSLineBreakByCharWrapping;
        if (!elides)
            return QStringLiteral("its text is %1 points wide in a %2-point frame, cut off").arg(qCeil(whole.width())).arg(b.width());
        // Eliding keeps a long name readable; a text elided down to a character or two says nothing.
        const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
        const QString shownText = QFontMetricsF(shape.font()).elidedText(firstLine, Qt::ElideRight, b.width());
        const qsizetype kept = shownText.size() - 1;
        if (kept < 3 || kept * 3 < firstLine.size())
            return QStringLiteral("its text is cut to \"%1\"").arg(shownText);
        return {};
    }
    // Several lines: every line must fit the height, and none may be dropped past the line count.
    const CGRect all = shape.textRect(CGRect(0, 0, b.width(), 1e6), 0);
    const CGRect kept = shape.textRect(CGRect(0, 0, b.width(), 1e6), lines);
    if (lines > 1 && kept.height() + kSlack < all.height())
        return QStringLiteral("its text needs more than its %1 lines").arg(lines);
    if (qMin<qreal>(all.height(), lines > 1 ? kept.height() : all.height()) > b.height() + kSlack)
        return QStringLiteral("its text is %1 points high in a %2-point frame, cut off").arg(qCeil(kept.height())).arg(b.height());
    return {};
}

struct Text {
    const QWidget* view;
    QRectF rect;   // in the root's coordinates, as far as it is seen
    int part = -1; // which of the view's drawn texts, or -1 for the view's own
    QString name;  // how a fault names it
};

UISceneDrawnReader& drawnReader()
{
    static UISceneDrawnReader reader = nullptr;
    return reader;
}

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

void UISceneSetDrawnReader(UISceneDrawnReader reader) { drawnReader() = reader; }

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
        const auto checkText = [&](const QRectF& textRect, int part, const QString& name) {
            const QWidget* textClipper = nullptr;
            visibleArea(w, root, textRect, &textClipper);
            if (textClipper)
                faults.append({name, QStringLiteral("its text is cut by %1").arg(UISceneViewName(textClipper))});
            else if (!area.inScrollView && !contains(window, textRect))
                faults.append({name, QStringLiteral("its text lies outside the window")});
            const QRectF seenRect = textRect & area.rect;
            if (seenRect.isEmpty())
                return;
            const QWidget* top = seenAt(root, seenRect.center());
            // Seen, or under a badge (a badge over a text hides it: that is an overlap too).
            if (top == w || (top && w->isAncestorOf(top)) || qobject_cast<const UIBadgeView*>(top))
                texts.append({w, seenRect, part, name});
        };
        QRectF textRect;
        if (auto* l = qobject_cast<UILabel*>(w); l && !textOf(l).trimmed().isEmpty()) {
            if (const QString cut = labelCut(TextShape{l, nullptr}, QSizeF(l->size())); !cut.isEmpty())
                fault(w, cut);
            textRect = labelTextRect(TextShape{l, nullptr}, QSizeF(l->size())).translated(r.topLeft());
        } else if (auto* b = qobject_cast<UIButton*>(w); b && !b->currentTitle().trimmed().isEmpty()) {
            qreal needed = 0;
            const QRectF tr = buttonTitleRect(b, &needed);
            if (needed > tr.width() + kSlack)
                fault(w, QStringLiteral("its title is %1 points wide in %2 points, cut off").arg(qCeil(needed)).arg(qFloor(tr.width())));
            textRect = tr.translated(r.topLeft());
        } else if (auto* badge = qobject_cast<UIBadgeView*>(w); badge && !badge->text().isEmpty()) {
            textRect = r;
        }
        if (!textRect.isEmpty())
            checkText(textRect, -1, UISceneViewName(w));

        // What the view draws itself: its texts as labels of their frames, its pictures as image views.
        UISceneDrawn drawn;
        if (!drawnReader() || !drawnReader()(w, &drawn))
            continue;
        for (const QString& missing : drawn.missingPictures)
            fault(w, QStringLiteral("shows the picture \"%1\", which is not found").arg(missing));
        for (int i = 0; i < drawn.texts.size(); ++i) {
            const UISceneDrawnText& t = drawn.texts[i];
            const TextShape shape{nullptr, t.block};
            const QString shown = shape.text().simplified();
            if (shown.isEmpty() || t.frame.isEmpty())
                continue;
            const QRectF frame = t.frame.translated(r.topLeft());
            const QString name = QStringLiteral("%1 drawing \"%2\" at %3,%4 %5x%6")
                                     .arg(QString::fromLatin1(w->metaObject()->className()),
                                          shown.size() > 24 ? shown.left(23) + QChar(0x2026) : shown)
                                     .arg(qRound(frame.x()))
                                     .arg(qRound(frame.y()))
                                     .arg(qRound(frame.width()))
                                     .arg(qRound(frame.height()));
            if (const QString cut = labelCut(shape, t.frame.size()); !cut.isEmpty())
                faults.append({name, cut});
            const QRectF drawnRect = labelTextRect(shape, t.frame.size()).translated(frame.topLeft());
            if (!contains(r, drawnRect))
                faults.append({name, QStringLiteral("its text is cut by the view that draws it")});
            checkText(drawnRect & r, i, name);
        }
    }
    // Two texts seen on top of each other (by more than a sliver).
    for (qsizetype i = 0; i < texts.size(); ++i)
        for (qsizetype j = i + 1; j < texts.size(); ++j) {
            const QRectF both = texts[i].rect & texts[j].rect;
            // A view holding another's text draws under it, but a button's title and a badge on the button do
            // not belong together; two texts one view draws are apart like two labels.
            const auto nested = [](const Text& outer, const Text& inner) {
                if (outer.view == inner.view)
                    return false;
                return outer.view->isAncestorOf(inner.view) && !qobject_cast<const UIButton*>(outer.view);
            };
            if (both.width() > 2 && both.height() > 2 && !nested(texts[i], texts[j]) && !nested(texts[j], texts[i]))
                faults.append({texts[i].name, QStringLiteral("its text overlaps %1").arg(texts[j].name)});
        }
    return faults;
}
