#include "UIView.h"

#include "UIClock.h"
#include "UIGestureRecognizer.h"
#include "UIDevicePixels.h"
#include "UIImage.h"
#include "UIWindow.h"

#include <QApplication>
#include <QCache>
#include <QGraphicsEffect>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>
#include <QEasingCurve>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Current painter and off-screen image contexts.

namespace {
QPainter* g_currentPainter = nullptr;

// The painter of the view whose content is being drawn, begun on the view only when something is drawn: a view
// with no background to fill, no border and nothing of its own to draw (a cell's content view, a photo's box the
// photo covers) begins none, and a list's frame paints dozens of those.
struct ViewPainter {
    QWidget* view;
    std::optional<QPainter> painter;
    QPainter& get()
    {
        if (!painter) {
            painter.emplace(view);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
        }
        return *painter;
    }
};
ViewPainter* g_viewPainter = nullptr;

struct ImageContext {
    QImage image;
    std::unique_ptr<QPainter> painter;
    qreal scale = 1;
};
std::vector<std::unique_ptr<ImageContext>>& imageContexts()
{
    static std::vector<std::unique_ptr<ImageContext>> stack;
    return stack;
}
} // namespace

QPainter* UIGraphicsGetCurrentContext()
{
    if (!imageContexts().empty())
        return imageContexts().back()->painter.get();
    if (!g_currentPainter && g_viewPainter)
        return &g_viewPainter->get();
    return g_currentPainter;
}

void UIGraphicsBeginImageContextWithOptions(const CGSize& size, bool opaque, qreal scale)
{
    auto ctx = std::make_unique<ImageContext>();
    ctx->scale = scale > 0 ? scale : (qApp ? qApp->devicePixelRatio() : 1.0);
    const QSize px(qMax(1, qCeil(size.width() * ctx->scale)), qMax(1, qCeil(size.height() * ctx->scale)));
    ctx->image = QImage(px, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    ctx->image.fill(opaque ? Qt::white : Qt::transparent);
    ctx->painter = std::make_unique<QPainter>(&ctx->image);
    ctx->painter->setRenderHint(QPainter::Antialiasing);
    ctx->painter->scale(ctx->scale, ctx->scale);
    imageContexts().push_back(std::move(ctx));
}

UIImage UIGraphicsGetImageFromCurrentImageContext()
{
    if (imageContexts().empty())
        return {};
    auto& ctx = *imageContexts().back();
    ctx.painter->end();
    UIImage img(QPixmap::fromImage(ctx.image), ctx.scale);
    ctx.painter->begin(&ctx.image);
    ctx.painter->scale(ctx.scale, ctx.scale);
    return img;
}

void UIGraphicsEndImageContext()
{
    if (!imageContexts().empty())
        imageContexts().pop_back();
}

// ---------------------------------------------------------------------------------------------------------
// CALayer

void CALayer::setCornerRadius(CGFloat r)
{
    m_cornerRadius = qMax<CGFloat>(0, r);
    m_owner->updateShapeMask();
    m_owner->update();
}
void CALayer::setBorderWidth(CGFloat w)
{
    m_borderWidth = qMax<CGFloat>(0, w);
    m_owner->update();
}
void CALayer::setBorderColor(const UIColor& c)
{
    m_borderColor = c;
    m_owner->update();
}
void CALayer::setMasksToBounds(bool m)
{
    m_masksToBounds = m;
    m_owner->updateShapeMask();
    m_owner->update();
}
void CALayer::setMask(const QPainterPath& path)
{
    m_mask = path;
    m_owner->updateShapeMask();
    m_owner->update();
}

// ---------------------------------------------------------------------------------------------------------
// What a view shows at less than full opacity or turned: its drawing and its subviews' as one picture, painted at
// the opacity and turned about its centre (the widget itself keeps the unturned rectangle, where it takes
// touches).

class UIViewLookEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setLook(qreal opacity, qreal angle)
    {
        if (opacity == m_opacity && angle == m_angle)
            return;
        const bool turnChanged = angle != m_angle;
        m_opacity = opacity;
        m_angle = angle;
        if (turnChanged)
            updateBoundingRect();
        update();
    }

protected:
    QRectF boundingRectFor(const QRectF& rect) const override { return turn(rect).mapRect(rect); }
    void draw(QPainter* painter) override
    {
        if (m_opacity <= 0)
            return;
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (picture.isNull())
            return;
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setTransform(turn(sourceBoundingRect(Qt::LogicalCoordinates)), true);
        painter->drawPixmap(offset, picture);
        painter->restore();
    }

private:
    QTransform turn(const QRectF& about) const
    {
        if (m_angle == 0)
            return {};
        const QPointF c = about.center();
        return QTransform::fromTranslate(c.x(), c.y()).rotateRadians(m_angle).translate(-c.x(), -c.y());
    }
    qreal m_opacity = 1;
    qreal m_angle = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Animations

namespace {
bool g_animationsEnabled = true;
bool g_immediate = false;
constexpr qint64 kAnimationStepMs = 16;

struct AnimRecord {
    QPointer<UIView> view;
    quint64 gen = 0;
    bool frame = false;
    CGRect fromFrame, toFrame;
    bool alpha = false;
    CGFloat fromAlpha = 1, toAlpha = 1;
    bool transform = false;
    CGAffineTransform fromTransform, toTransform;
};
// One animation block: what it moves, and its timing on the layer's clock.
struct Transaction {
    std::vector<AnimRecord> records;
    qint64 startMs = 0; // when the movement starts (after the delay)
    qint64 durationMs = 1;
    bool repeat = false;
    bool autoreverse = false;
    QEasingCurve curve;
    std::function<void(bool)> completion;
};
std::vector<Transaction*> g_transactions;

QObject* animationOwner()
{
    static QObject* owner = new QObject;
    return owner;
}

bool recording() { return !g_transactions.empty() && g_animationsEnabled && !g_immediate; }
} // namespace

struct UIAnimationRunner {
    static AnimRecord& recordFor(Transaction* t, UIView* v)
    {
        for (auto& r : t->records)
            if (r.view == v)
                return r;
        AnimRecord r;
        r.view = v;
        r.gen = ++v->m_animGen;
        r.fromFrame = v->m_presFrame;
        r.toFrame = v->m_frame;
        r.fromAlpha = v->m_presAlpha;
        r.toAlpha = v->m_alpha;
        r.fromTransform = v->m_presTransform;
        r.toTransform = v->m_transform;
        t->records.push_back(r);
        return t->records.back();
    }
    // Inside an animation block the block's record of V takes the new value (RECORD); elsewhere it shows at
    // once (APPLY) and any animation of V stops.
    template <class Record, class Apply>
    static void setValue(UIView* v, Record record, Apply apply)
    {
        if (recording()) {
            record(recordFor(g_transactions.back(), v));
        } else {
            ++v->m_animGen;
            apply();
        }
    }
    static bool live(const AnimRecord& r) { return r.view && r.view->m_animGen == r.gen; }
    // Shows every view still owned by the animation at fraction T of the way (after the curve).
    static void show(std::vector<AnimRecord>& recs, qreal t)
    {
        for (auto& r : recs) {
            if (!live(r))
                continue;
            if (r.frame) {
                const CGRect& a = r.fromFrame;
                const CGRect& b = r.toFrame;
                r.view->applyPresentationFrame(CGRect(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                                                      a.width() + (b.width() - a.width()) * t,
                                                      a.height() + (b.height() - a.height()) * t));
            }
            if (r.alpha)
                r.view->applyPresentationAlpha(r.fromAlpha + (r.toAlpha - r.fromAlpha) * t);
            if (r.transform)
                r.view->applyPresentationTransform(CGAffineTransformInterpolate(r.fromTransform, r.toTransform, t));
        }
    }
    // One step at the clock's time; schedules the next one until the animation has ended.
    static void step(const std::shared_ptr<Transaction>& tr)
    {
        const qint64 now = UIClock::nowMs();
        if (now < tr->startMs) {
            schedule(tr, tr->startMs - now);
            return;
        }
        const bool anyLive = std::any_of(tr->records.begin(), tr->records.end(), live);
        if (tr->repeat && !anyLive) {
            if (tr->completion)
                tr->completion(false);
            return;
        }
        const qint64 span = tr->durationMs * (tr->autoreverse && !tr->repeat ? 2 : 1);
        const qint64 elapsed = now - tr->startMs;
        if (!tr->repeat && elapsed >= span) {
            show(tr->records, 1.0);
            if (tr->completion)
                tr->completion(true);
            return;
        }
        // Where in the current run: the runs count up; autoreverse runs every second one backwards.
        const qint64 run = elapsed / tr->durationMs;
        qreal f = qreal(elapsed % tr->durationMs) / qreal(tr->durationMs);
        if (tr->autoreverse && run % 2 == 1)
            f = 1.0 - f;
        show(tr->records, tr->curve.valueForProgress(f));
        // The last step falls exactly on the end (of a single run) so that the fake clock ends it there.
        qint64 next = kAnimationStepMs;
        if (!tr->repeat)
            next = qMin(next, span - elapsed);
        schedule(tr, next);
    }
    static void schedule(const std::shared_ptr<Transaction>& tr, qint64 delayMs)
    {
        UIClock::schedule(animationOwner(), delayMs, [tr] { step(tr); });
    }
};

void UIView::setAnimationsEnabled(bool enabled) { g_animationsEnabled = enabled; }
bool UIView::areAnimationsEnabled() { return g_animationsEnabled; }
void UIView::setAnimationsCompleteImmediately(bool immediate) { g_immediate = immediate; }
bool UIView::animationsCompleteImmediately() { return g_immediate; }

void UIView::performWithoutAnimation(const std::function<void()>& actions)
{
    const bool was = g_animationsEnabled;
    g_animationsEnabled = false;
    actions();
    g_animationsEnabled = was;
}

void UIView::animateWithDuration(NSTimeInterval duration, const std::function<void()>& animations)
{
    animateWithDuration(duration, 0, 0, animations, nullptr);
}

void UIView::animateWithDuration(NSTimeInterval duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion)
{
    animateWithDuration(duration, 0, 0, animations, std::move(completion));
}

void UIView::animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, unsigned options,
                                 const std::function<void()>& animations, std::function<void(bool)> completion)
{
    const bool repeat = options & UIViewAnimationOptionRepeat;
    if (g_immediate || !g_animationsEnabled || (duration <= 0 && delay <= 0)) {
        if (animations)
            animations();
        // An endless animation never finishes.
        if (completion && !repeat)
            completion(true);
        return;
    }
    auto tr = std::make_shared<Transaction>();
    g_transactions.push_back(tr.get());
    if (animations)
        animations();
    g_transactions.pop_back();

    tr->durationMs = qMax<qint64>(1, qRound64(duration * 1000));
    tr->startMs = UIClock::nowMs() + qMax<qint64>(0, qRound64(delay * 1000));
    tr->repeat = repeat;
    tr->autoreverse = options & UIViewAnimationOptionAutoreverse;
    tr->completion = std::move(completion);
    switch (options & (3u << 16)) {
    case UIViewAnimationOptionCurveEaseIn: tr->curve = QEasingCurve(QEasingCurve::InQuad); break;
    case UIViewAnimationOptionCurveEaseOut: tr->curve = QEasingCurve(QEasingCurve::OutQuad); break;
    case UIViewAnimationOptionCurveLinear: tr->curve = QEasingCurve(QEasingCurve::Linear); break;
    default: tr->curve = QEasingCurve(QEasingCurve::InOutQuad); break;
    }
    // Until the delay has passed the views keep showing their former state.
    const qint64 delayMs = tr->startMs - UIClock::nowMs();
    UIAnimationRunner::schedule(tr, delayMs > 0 ? delayMs : qMin(kAnimationStepMs, tr->durationMs));
}

void UIView::removeAllAnimations()
{
    ++m_animGen;
    m_presTransform = m_transform;
    applyPresentationAlpha(m_alpha);
    applyPresentationFrame(m_frame);
}

// ---------------------------------------------------------------------------------------------------------
// UIView

UIView::UIView(const CGRect& frame) : QWidget(nullptr), m_layer(std::make_unique<CALayer>(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_frame = frame;
    m_presFrame = frame;
    QWidget::setGeometry(frame.toRect());
}

UIView::~UIView()
{
    // Subviews are child widgets and go with us; keep the superview's list consistent first.
    if (UIView* sv = superview())
        sv->m_subviews.removeAll(this);
    for (UIView* v : m_subviews)
        v->m_superview = nullptr;
}

UIView* UIView::superview() const { return m_superview.data(); }

void UIView::setFrame(const CGRect& frame)
{
    const CGSize oldSize = m_frame.size();
    m_frame = frame;
    UIAnimationRunner::setValue(this, [&](AnimRecord& r) { r.frame = true; r.toFrame = frame; },
                                [&] { applyPresentationFrame(frame); });
    if (oldSize != frame.size()) {
        if (m_autoresizesSubviews)
            autoresizeSubviews(oldSize, frame.size());
        updateShapeMask();
        setNeedsLayout();
    }
}

namespace {
// Whether VIEW's own painting covers all of its rectangle with opaque pixels, as seen in its window: an opaque
// square background, and no fading or turning on the way up.
bool coversItsRectOpaquely(UIView* view)
{
    const UIColor background = view->backgroundColor();
    if (!background.isValid() || background.alpha() < 255 || view->layer()->cornerRadius() > 0 || !view->mask().isEmpty())
        return false;
    for (const QWidget* w = view; w; w = w->parentWidget()) {
        if (w->graphicsEffect())
            return false;
        if (w->isWindow())
            break;
    }
    return true;
}
} // namespace

void UIView::setBounds(const CGRect& bounds)
{
    const bool originChanged = bounds.topLeft() != m_boundsOrigin;
    const CGPoint before = m_boundsOrigin;
    m_boundsOrigin = bounds.topLeft();
    if (bounds.size() != m_frame.size()) {
        const CGPoint c = center();
        setFrame(CGRect(c.x() - bounds.width() / 2, c.y() - bounds.height() / 2, bounds.width(), bounds.height()));
    } else if (originChanged && isVisible() && coversItsRectOpaquely(this)) {
        // The content moves as a whole: what stays in sight is moved in the window's kept pixels and only the
        // strip that comes into sight is painted again, where moving every subview on its own would paint them
        // all. Qt moves kept pixels only for a widget marked as painting every pixel of its own, which an opaque
        // square background does; the mark is held for the move only (left on, a background made see-through later
        // would show stale pixels, as Qt leaves out what lies under a widget so marked). A subview whose place
        // rounds otherwise than the whole is put right by the placing that follows.
        const int dx = qRound(-m_boundsOrigin.x()) - qRound(-before.x());
        const int dy = qRound(-m_boundsOrigin.y()) - qRound(-before.y());
        if (dx != 0 || dy != 0) {
            setAttribute(Qt::WA_OpaquePaintEvent, true);
            QWidget::scroll(dx, dy);
            setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
    }
    if (originChanged)
        for (UIView* v : m_subviews)
            v->applyPresentationFrame(v->m_presFrame);
}

void UIView::setCenter(const CGPoint& c)
{
    setFrame(CGRect(c.x() - m_frame.width() / 2, c.y() - m_frame.height() / 2, m_frame.width(), m_frame.height()));
}

void UIView::applyPresentationFrame(const CGRect& f)
{
    m_presFrame = f;
    applyWidgetGeometry();
}

void UIView::applyPresentationTransform(const CGAffineTransform& t)
{
    const bool turned = t.angle != m_presTransform.angle;
    m_presTransform = t;
    applyWidgetGeometry();
    if (turned)
        applyLookEffect();
}

void UIView::setTransform(const CGAffineTransform& t)
{
    m_transform = t;
    UIAnimationRunner::setValue(this, [&](AnimRecord& r) { r.transform = true; r.toTransform = t; },
                                [&] { applyPresentationTransform(t); });
}

void UIView::applyWidgetGeometry()
{
    const CGRect f = CGAffineTransformIsIdentity(m_presTransform)
                         ? m_presFrame
                         : CGRectApplyScaleAboutCenter(m_presFrame, m_presTransform);
    CGPoint o = f.topLeft();
    if (UIView* sv = superview())
        o -= sv->m_boundsOrigin;
    // Each axis in whole points: the start rounded, the length rounded; a length under a point takes the one point
    // that holds its middle, so a hairline laid along its superview's far edge (at height - 0.5) stays inside it
    // (rounding its start alone put it just outside) and one thinner than half a point still shows.
    const auto axis = [](CGFloat at, CGFloat length) -> std::pair<int, int> {
        if (length > 0 && length < 1)
            return {int(std::floor(at + length / 2)), 1};
        return {qRound(at), qMax(0, qRound(length))};
    };
    const auto [x, w] = axis(o.x(), f.width());
    const auto [y, h] = axis(o.y(), f.height());
    const QSize before = size();
    QWidget::setGeometry(QRect(x, y, w, h));
    // A rounded mask follows the size on screen, also through an animation (it was made for the size at its start).
    if (size() != before)
        updateShapeMask();
}

void UIView::applyPresentationAlpha(CGFloat a)
{
    m_presAlpha = a;
    applyLookEffect();
}

void UIView::applyLookEffect()
{
    const qreal opacity = qBound<qreal>(0, m_presAlpha, 1);
    const qreal angle = m_presTransform.angle;
    if (opacity >= 0.999 && angle == 0) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = dynamic_cast<UIViewLookEffect*>(graphicsEffect());
    if (!effect) {
        effect = new UIViewLookEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setLook(opacity, angle);
}

void UIView::autoresizeSubviews(const CGSize& oldSize, const CGSize& newSize)
{
    const CGFloat dw = newSize.width() - oldSize.width();
    const CGFloat dh = newSize.height() - oldSize.height();
    for (UIView* v : m_subviews) {
        const unsigned m = v->m_autoresizing;
        if (m == UIViewAutoresizingNone)
            continue;
        CGRect f = v->m_frame;
        auto share = [](CGFloat delta, bool a, bool b, bool c, CGFloat wa, CGFloat wb, CGFloat wc, CGFloat* da,
                        CGFloat* db) {
            // Distributes DELTA over the flexible parts in proportion to their sizes (equally when all are 0).
            const CGFloat total = (a ? wa : 0) + (b ? wb : 0) + (c ? wc : 0);
            const int n = int(a) + int(b) + int(c);
            if (n == 0)
                return;
            auto part = [&](bool on, CGFloat w) { return on ? (total > 0 ? delta * w / total : delta / n) : 0; };
            *da = part(a, wa);
            *db = part(b, wb);
        };
        CGFloat dLeft = 0, dWidth = 0;
        share(dw, m & UIViewAutoresizingFlexibleLeftMargin, m & UIViewAutoresizingFlexibleWidth,
              m & UIViewAutoresizingFlexibleRightMargin, f.x(), f.width(), oldSize.width() - f.right(), &dLeft, &dWidth);
        CGFloat dTop = 0, dHeight = 0;
        share(dh, m & UIViewAutoresizingFlexibleTopMargin, m & UIViewAutoresizingFlexibleHeight,
              m & UIViewAutoresizingFlexibleBottomMargin, f.y(), f.height(), oldSize.height() - f.bottom(), &dTop,
              &dHeight);
        v->setFrame(CGRect(f.x() + dLeft, f.y() + dTop, qMax<CGFloat>(0, f.width() + dWidth),
                           qMax<CGFloat>(0, f.height() + dHeight)));
    }
}

void UIView::setHidden(bool hidden)
{
    m_hidden = hidden;
    applyWidgetVisibility();
}

void UIView::applyWidgetVisibility()
{
    if (!superview() && !inherits("UIWindow"))
        return; // a view outside any window is shown when it is added to one
    QWidget::setVisible(!m_hidden && !m_suppressed);
}

void UIView::setSuppressed(bool suppressed)
{
    if (m_suppressed == suppressed)
        return;
    m_suppressed = suppressed;
    applyWidgetVisibility();
}

void UIView::setAlpha(CGFloat alpha)
{
    alpha = qBound<CGFloat>(0, alpha, 1);
    m_alpha = alpha;
    UIAnimationRunner::setValue(this, [&](AnimRecord& r) { r.alpha = true; r.toAlpha = alpha; },
                                [&] { applyPresentationAlpha(alpha); });
}

UIView* UIView::viewWithTag(NSInteger tag)
{
    if (m_tag == tag)
        return this;
    for (UIView* v : m_subviews)
        if (UIView* found = v->viewWithTag(tag))
            return found;
    return nullptr;
}

void UIView::attachTo(UIView* parent, int index)
{
    if (superview() == parent) {
        parent->m_subviews.removeAll(this);
    } else {
        detachFromParent();
        QWidget::setParent(parent);
    }
    m_superview = parent;
    index = qBound(0, index, int(parent->m_subviews.size()));
    parent->m_subviews.insert(index, this);
    parent->reorderWidgets();
    applyPresentationFrame(m_presFrame);
    QWidget::setVisible(!m_hidden && !m_suppressed);
    didMoveToSuperview();
    didMoveToWindow();
}

void UIView::detachFromParent()
{
    if (UIView* sv = superview())
        sv->m_subviews.removeAll(this);
    m_superview = nullptr;
}

// Keeps the widgets' stacking order equal to the subviews' order (back to front).
void UIView::reorderWidgets()
{
    for (UIView* v : m_subviews)
        v->raise();
}

void UIView::addSubview(UIView* view) { insertSubviewAtIndex(view, INT_MAX); }

void UIView::insertSubviewAtIndex(UIView* view, NSInteger index)
{
    if (!UIKIT_SOFT_ASSERT(view && view != this && !isDescendantOfView(view)))
        return;
    view->attachTo(this, int(qBound(NSInteger(0), index, NSInteger(INT_MAX))));
}

void UIView::insertSubviewBelowSubview(UIView* view, UIView* sibling)
{
    QList<UIView*> others = m_subviews;
    others.removeAll(view);
    const int i = others.indexOf(sibling);
    insertSubviewAtIndex(view, i < 0 ? others.size() : i);
}

void UIView::insertSubviewAboveSubview(UIView* view, UIView* sibling)
{
    QList<UIView*> others = m_subviews;
    others.removeAll(view);
    const int i = others.indexOf(sibling);
    insertSubviewAtIndex(view, i < 0 ? others.size() : i + 1);
}

void UIView::bringSubviewToFront(UIView* view)
{
    if (!view || view->superview() != this)
        return;
    m_subviews.removeAll(view);
    m_subviews.append(view);
    view->raise();
}

void UIView::sendSubviewToBack(UIView* view)
{
    if (!view || view->superview() != this)
        return;
    m_subviews.removeAll(view);
    m_subviews.prepend(view);
    view->lower();
}

void UIView::removeFromSuperview()
{
    if (!superview())
        return;
    detachFromParent();
    QWidget::setVisible(false);
    QWidget::setParent(nullptr);
    didMoveToSuperview();
    didMoveToWindow();
}

bool UIView::isDescendantOfView(const UIView* view) const
{
    for (const UIView* v = this; v; v = v->superview())
        if (v == view)
            return true;
    return false;
}

UIWindow* UIView::window() const
{
    const UIView* v = this;
    while (v->superview())
        v = v->superview();
    return qobject_cast<UIWindow*>(const_cast<UIView*>(v));
}

void UIView::setBackgroundColor(const UIColor& c)
{
    m_backgroundColor = c;
    update();
}

void UIView::setUserInteractionEnabled(bool enabled)
{
    m_userInteraction = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void UIView::setContentMode(UIViewContentMode m)
{
    m_contentMode = m;
    update();
}

void UIView::setNeedsLayout()
{
    m_needsLayout = true;
    if (m_layoutQueued)
        return;
    m_layoutQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_layoutQueued = false;
        layoutIfNeeded();
    });
}

void UIView::layoutIfNeeded()
{
    if (!m_needsLayout)
        return;
    m_needsLayout = false;
    layoutSubviews();
}

void UIView::layoutTreeIfNeeded()
{
    layoutIfNeeded();
    const QList<UIView*> subs = m_subviews;
    for (UIView* v : subs)
        v->layoutTreeIfNeeded();
}

void UIView::drawRect(const CGRect&) {}

QRect UIView::opaqueArea() const
{
    return m_backgroundColor.alpha() == 255 && m_layer->cornerRadius() <= 0 ? rect() : QRect();
}

CGSize UIView::sizeThatFits(const CGSize&) const { return m_frame.size(); }

void UIView::sizeToFit()
{
    const CGSize s = sizeThatFits(CGSize(m_frame.width(), m_frame.height()));
    setFrame(CGRect(m_frame.topLeft(), s));
}

namespace {
// Carries P from V's bounds space up through every ancestor; the result is in the topmost view's superview space.
CGPoint toRoot(const UIView* v, CGPoint p, const UIView** root)
{
    while (v) {
        p += v->frame().topLeft() - v->bounds().topLeft();
        *root = v;
        v = v->superview();
    }
    return p;
}
} // namespace

CGPoint UIView::convertPointToView(const CGPoint& point, const UIView* view) const
{
    const UIView* rootA = this;
    const CGPoint p = toRoot(this, point, &rootA);
    const UIView* target = view ? view : rootA;
    const UIView* rootB = target;
    const CGPoint originOfTarget = toRoot(target, CGPointZero, &rootB);
    if (rootA != rootB)
        return point;
    return p - originOfTarget;
}

CGPoint UIView::convertPointFromView(const CGPoint& point, const UIView* view) const
{
    if (!view) {
        const UIView* root = this;
        toRoot(this, CGPointZero, &root);
        return root->convertPointToView(point, this);
    }
    return view->convertPointToView(point, this);
}

CGRect UIView::convertRectToView(const CGRect& rect, const UIView* view) const
{
    return CGRect(convertPointToView(rect.topLeft(), view), rect.size());
}

CGRect UIView::convertRectFromView(const CGRect& rect, const UIView* view) const
{
    return CGRect(convertPointFromView(rect.topLeft(), view), rect.size());
}

void UIView::addGestureRecognizer(UIGestureRecognizer* recognizer)
{
    if (recognizer)
        recognizer->attachToView(this);
}

void UIView::removeGestureRecognizer(UIGestureRecognizer* recognizer)
{
    if (recognizer && recognizer->view() == this)
        recognizer->attachToView(nullptr);
}

QList<UIGestureRecognizer*> UIView::gestureRecognizers() const
{
    QList<UIGestureRecognizer*> out;
    for (QObject* o : children())
        if (auto* g = qobject_cast<UIGestureRecognizer*>(o))
            out.append(g);
    return out;
}

bool UIView::isFirstResponder() const { return false; }
bool UIView::becomeFirstResponder() { return false; }
bool UIView::resignFirstResponder() { return true; }

bool UIView::endEditing(bool)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) {
        focus->clearFocus();
        return true;
    }
    return false;
}

QPainterPath UIView::backgroundPath() const
{
    QPainterPath path;
    const QRectF r(0, 0, width(), height());
    if (m_layer->cornerRadius() > 0)
        path.addRoundedRect(r, m_layer->cornerRadius(), m_layer->cornerRadius());
    else
        path.addRect(r);
    return path;
}

void UIView::updateShapeMask()
{
    QPainterPath shape;
    if (!m_layer->mask().isEmpty()) {
        shape = m_layer->mask();
    } else if (m_layer->masksToBounds() && m_layer->cornerRadius() > 0) {
        // A point wider than the rounded shape: the mask's edge steps by whole points, and the antialiased edge
        // the view paints itself (paintEvent) must not be cut to those steps.
        const qreal r = m_layer->cornerRadius() + 1;
        shape.addRoundedRect(QRectF(-1, -1, width() + 2, height() + 2), r, r);
    }
    if (shape.isEmpty())
        clearMask();
    else
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

namespace {
// Whether DEVICE lays the whole points of a view's coordinates on whole device pixels: no turn or skew, a whole
// scale the same both ways, a move by whole pixels.
bool onWholeDevicePixels(const QTransform& device)
{
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    return device.type() <= QTransform::TxScale && device.m11() >= 1 && device.m11() == device.m22() && whole(device.m11()) &&
           whole(device.dx()) && whole(device.dy());
}

// Whether VIEW's painting, and its subviews', show as they are, not faded, blended through an effect, turned
// or cut to a shape.
bool drawsPlainly(UIView* view)
{
    return !view->QWidget::isHidden() && !view->isHidden() && view->alpha() >= 1 && !view->graphicsEffect() &&
           view->layer()->mask().isEmpty() && view->transform() == CGAffineTransformIdentity && view->mask().isEmpty();
}

// Takes from OPEN (in the coordinates of the view CHILDREN belong to, whose rectangle is CLIP) what those views
// and theirs cover with opaque pixels: they paint after their parent, so what they cover of it is hidden. A view
// without a background of its own is looked into (a cell over its card), as deep as DEPTH.
void subtractOpaqueSubviews(QRegion& open, const QObjectList& children, const QPoint& offset, const QRect& clip, int depth)
{
    for (QObject* o : children) {
        auto* sub = qobject_cast<UIView*>(o);
        if (!sub || !drawsPlainly(sub))
            continue;
        const QRect at = sub->geometry().translated(offset) & clip;
        if (at.isEmpty())
            continue;
        const QRect opaque = sub->opaqueArea().translated(sub->pos() + offset) & at;
        if (!opaque.isEmpty())
            open -= opaque;
        if (open.isEmpty())
            return;
        if (depth > 0 && sub->opaqueArea() != sub->rect())
            subtractOpaqueSubviews(open, sub->children(), sub->pos() + offset, at, depth - 1);
    }
}

// What of VIEW its subviews do not cover with opaque pixels drawn plainly (no alpha, effect, turn or mask): those,
// painted after VIEW's background, hide it there, which need not be filled (a screen's view under its full-size
// list, a window under its screen, a card under its photo, a list under its cells' cards). A fill of a whole
// screen costs as much as a cell's drawing.
QRegion uncoveredByOpaqueSubviews(const UIView* view)
{
    QRegion open(view->rect());
    subtractOpaqueSubviews(open, view->children(), QPoint(0, 0), view->rect(), 4);
    return open;
}

void strokeBorder(QPainter* p, const CALayer& layer, const QSizeF& size)
{
    const qreal w = layer.borderWidth();
    p->setPen(QPen(layer.borderColor(), w));
    p->setBrush(Qt::NoBrush);
    const qreal r = layer.cornerRadius();
    const QRectF inner = QRectF(QPointF(0, 0), size).adjusted(w / 2, w / 2, -w / 2, -w / 2);
    if (r > 0)
        p->drawRoundedRect(inner, r, r);
    else
        p->drawRect(inner);
}

// The cut of a view's content to its rounded shape: what lies outside the shape, filled black antialiased on a
// transparent image of PIXELS at SCALE, made once by size, corner and scale and kept in the shared pixmap cache
// under KEY (OUTSIDE makes the shape only then). Filled in place, the cut comes out of the raster engine as several
// spans a row, and past about a hundred spans the engine splits a fill into bands for its thread pool: a round
// portrait in every row of a list paid four pool threads' wakes at every frame of a scroll, and the path's
// subtraction besides. Laid with the same composition, the kept cut takes from every pixel what the fill in place
// takes: that fill scales the pixel by one less its coverage, which is the kept pixel's alpha.
template <class PathMaker>
QPixmap keptCut(const QString& key, const QSize& pixels, qreal scale, const PathMaker& outside)
{
    QPixmap kept;
    if (QPixmapCache::find(key, &kept))
        return kept;
    kept = QPixmap(pixels);
    kept.setDevicePixelRatio(scale);
    kept.fill(Qt::transparent);
    QPainter k(&kept);
    k.setRenderHint(QPainter::Antialiasing);
    k.fillPath(outside(), Qt::black);
    k.end();
    QPixmapCache::insert(key, kept);
    return kept;
}

// The kept stroke of a border, cut in the pieces that hold its pixels: a band along the top and one along the
// bottom as wide as the view, one down each side between them, as thick as the border and its corner reach. Laying
// a whole view's transparent inside over it at every paint blends every pixel of the card for a hairline edge. A
// stroke whose pixels lie within that reach is laid piece by piece; any other (bands that would meet) whole.
struct KeptBorder {
    QPixmap whole;
    QPixmap pieces[4];
    QPoint at[4];
    bool cut = false;
};

KeptBorder cutBorder(const QPixmap& stroke, int reach)
{
    KeptBorder out;
    out.whole = stroke;
    const int w = stroke.width(), h = stroke.height();
    if (reach <= 0 || 2 * reach >= w || 2 * reach >= h)
        return out;
    const QImage pixels = stroke.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = reach; y < h - reach; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = reach; x < w - reach; ++x)
            if (qAlpha(row[x]) != 0)
                return out; // the stroke reaches further in: laid whole
    }
    const QRect rects[4] = {QRect(0, 0, w, reach), QRect(0, h - reach, w, reach), QRect(0, reach, reach, h - 2 * reach),
                            QRect(w - reach, reach, reach, h - 2 * reach)};
    for (int i = 0; i < 4; ++i) {
        out.pieces[i] = stroke.copy(rects[i]);
        out.pieces[i].setDevicePixelRatio(stroke.devicePixelRatio());
        out.at[i] = rects[i].topLeft();
    }
    out.cut = true;
    return out;
}

// A border's look in device pixels.
struct BorderLook {
    int width = 0, height = 0;
    qreal line = 0, corner = 0, scale = 0;
    QRgb colour = 0;
    bool operator==(const BorderLook&) const = default;
};

size_t qHash(const BorderLook& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.line, k.corner, k.scale, k.colour);
}

// The kept borders by their look; emptied when the application goes, as the pixmaps must go before it.
QCache<BorderLook, KeptBorder>& keptBorders()
{
    static QCache<BorderLook, KeptBorder> kept(64);
    static const bool emptiedAtExit = [] {
        qAddPostRoutine([] { keptBorders().clear(); });
        return true;
    }();
    Q_UNUSED(emptiedAtExit);
    return kept;
}

// A list's cards repaint at every step of a scroll, and stroking an antialiased edge costs more than the rest of a
// card: where the view lies on whole device pixels without a turn, the border comes from its stroke made once on a
// transparent pixmap of those pixels, kept by size, width, colour, corner and scale (in pieces, as cutBorder cuts).
// Laid over the view, those pixels show what the stroke in place shows.
void drawBorder(QPainter* p, const CALayer& layer, const QSizeF& size)
{
    const QTransform device = p->deviceTransform();
    const qreal scale = device.m11();
    const QRectF px = device.mapRect(QRectF(QPointF(0, 0), size));
    const auto whole = [](qreal v) { return std::abs(v - std::round(v)) < 1e-6; };
    if (device.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, device.m22()) || !whole(px.x()) || !whole(px.y()) ||
        !whole(px.width()) || !whole(px.height()) || px.width() > 4096 || px.height() > 4096)
        return strokeBorder(p, layer, size);
    const BorderLook key{qRound(px.width()), qRound(px.height()), layer.borderWidth(), layer.cornerRadius(), scale,
                         layer.borderColor().rgba()};
    KeptBorder* border = keptBorders().object(key);
    if (!border) {
        QPixmap stroke(QSize(qRound(px.width()), qRound(px.height())));
        stroke.setDevicePixelRatio(scale);
        stroke.fill(Qt::transparent);
        QPainter k(&stroke);
        k.setRenderHints(p->renderHints());
        strokeBorder(&k, layer, size);
        k.end();
        // The pen's antialiased edge and a rounded corner's curve lie within this many device pixels of the edge.
        const int reach = qCeil((layer.borderWidth() + std::max<qreal>(0, layer.cornerRadius())) * scale) + 1;
        border = new KeptBorder(cutBorder(stroke, reach));
        keptBorders().insert(key, border);
    }
    if (!border->cut)
        return UIDrawOnDevicePixels(p, QPointF(0, 0), border->whole);
    for (int i = 0; i < 4; ++i)
        UIDrawOnDevicePixels(p, QPointF(border->at[i]) / scale, border->pieces[i]);
}
} // namespace

void UIView::paintEvent(QPaintEvent*)
{
    ViewPainter view{this, std::nullopt};
    // A square background fills the widget's whole pixels: a rectangle fill, which an antialiased path fill of the
    // same rectangle equals at many times the cost. Where those pixels are whole device pixels too, the fill is
    // not antialiased: an antialiased fill covers each of them whole all the same, but takes the rasterizer's way,
    // row by row, at several times the cost of a plain fill.
    const QRegion open = !m_backgroundColor.isClear() || m_layer->borderWidth() > 0 ? uncoveredByOpaqueSubviews(this) : QRegion();
    if (!m_backgroundColor.isClear()) {
        if (m_layer->cornerRadius() > 0) {
            if (!open.isEmpty())
                view.get().fillPath(backgroundPath(), m_backgroundColor);
        } else {
            if (!open.isEmpty()) {
                QPainter& p = view.get();
                const bool whole = onWholeDevicePixels(p.deviceTransform());
                if (whole)
                    p.setRenderHint(QPainter::Antialiasing, false);
                for (const QRect& r : open)
                    p.fillRect(r, m_backgroundColor);
                if (whole)
                    p.setRenderHint(QPainter::Antialiasing, true);
            }
        }
    }
    QPainter* previous = g_currentPainter;
    ViewPainter* previousView = g_viewPainter;
    if (m_layer->masksToBounds() && m_layer->cornerRadius() > 0) {
        // The content is drawn on a layer of the device's pixels and cut to the rounded shape with an antialiased
        // edge (a painter's clip path has none: a round portrait would show stair steps).
        const qreal dpr = devicePixelRatioF();
        QImage content(QSize(qCeil(width() * dpr), qCeil(height() * dpr)), QImage::Format_ARGB32_Premultiplied);
        content.setDevicePixelRatio(dpr);
        content.fill(Qt::transparent);
        QPainter cp(&content);
        cp.setRenderHint(QPainter::Antialiasing);
        cp.setRenderHint(QPainter::SmoothPixmapTransform);
        g_currentPainter = &cp;
        g_viewPainter = nullptr;
        drawRect(bounds());
        const QString key = QStringLiteral("UIView.cut:%1x%2:%3:%4").arg(width()).arg(height()).arg(m_layer->cornerRadius()).arg(dpr);
        const auto outside = [&] {
            QPainterPath all;
            all.addRect(QRectF(-1, -1, width() + 2, height() + 2));
            return all.subtracted(backgroundPath());
        };
        cp.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        cp.drawPixmap(QPointF(0, 0), keptCut(key, content.size(), dpr, outside));
        cp.end();
        UIDrawOnDevicePixels(&view.get(), QPointF(0, 0), content);
    } else {
        g_currentPainter = nullptr;
        g_viewPainter = &view;
        drawRect(bounds());
    }
    g_currentPainter = previous;
    g_viewPainter = previousView;
    // The border lies over the content, as a layer's border does, and under the subviews, which hide it where they
    // cover it opaquely (a card's edge beside its photo): it is laid only where it shows.
    if (m_layer->borderWidth() > 0 && !open.isEmpty()) {
        QPainter& p = view.get();
        const bool cut = open != QRegion(rect());
        if (cut) {
            p.save();
            p.setClipRegion(open, Qt::IntersectClip);
        }
        drawBorder(&p, *m_layer, QSizeF(width(), height()));
        if (cut)
            p.restore();
    }
}


void UIView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutIfNeeded();
}
