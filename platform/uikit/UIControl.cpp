#include "UIControl.h"

#include <QMouseEvent>
#include <QPainter>

UIControl::UIControl(const CGRect& frame) : UIView(frame) {}

void UIControl::addTarget(QObject* target, Action action, unsigned events)
{
    if (action)
        m_targets.append({target, target != nullptr, std::move(action), events});
}

void UIControl::removeTarget(QObject* target, unsigned events)
{
    for (auto& t : m_targets)
        if (t.target == target || !target)
            t.events &= ~events;
    m_targets.removeIf([](const Target& t) { return t.events == 0; });
}

void UIControl::sendActionsForControlEvents(unsigned events)
{
    QPointer<UIControl> self(this);
    const auto targets = m_targets;
    for (const Target& t : targets) {
        if (!(t.events & events) || (t.guarded && t.target.isNull()))
            continue;
        t.action(this);
        if (!self)
            return; // the action destroyed the control
    }
}

void UIControl::setEnabled(bool e)
{
    m_enabled = e;
    update();
}
void UIControl::setSelected(bool s)
{
    m_selected = s;
    update();
}
void UIControl::setHighlighted(bool h)
{
    m_highlighted = h;
    update();
}

unsigned UIControl::state() const
{
    unsigned s = UIControlStateNormal;
    if (m_highlighted)
        s |= UIControlStateHighlighted;
    if (!m_enabled)
        s |= UIControlStateDisabled;
    if (m_selected)
        s |= UIControlStateSelected;
    return s;
}

void UIControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_enabled) {
        e->ignore();
        return;
    }
    e->accept();
    m_tracking = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_tracking) {
        e->ignore();
        return;
    }
    const bool inside = rect().adjusted(-20, -20, 20, 20).contains(e->position().toPoint());
    if (inside != m_highlighted)
        setHighlighted(inside);
    sendActionsForControlEvents(inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside);
}

void UIControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (!m_tracking || e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    m_tracking = false;
    QPointer<UIControl> self(this);
    const bool inside = rect().adjusted(-20, -20, 20, 20).contains(e->position().toPoint());
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

// --- UIButton

UIButton::UIButton(const CGRect& frame) : UIControl(frame), m_titleLabel(std::make_unique<UILabel>())
{
    m_titleLabel->setFont(UIFont::systemFontOfSize(15));
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleColors.insert(UIControlStateNormal, UIColor::whiteColor());
}

UIButton* UIButton::buttonWithType(UIButtonType type)
{
    auto* b = new UIButton;
    b->m_type = type;
    if (type == UIButtonTypeSystem)
        b->m_titleColors.insert(UIControlStateNormal, UIColor::colorWithRed(0, 122 / 255.0, 1, 1));
    return b;
}

template <class V>
V UIButton::lookup(const QMap<unsigned, V>& map, unsigned state, const V& fallback) const
{
    // Exact state first, then the single flags in UIKit's order of precedence, then normal.
    if (map.contains(state))
        return map.value(state);
    for (unsigned flag : {UIControlStateDisabled, UIControlStateSelected, UIControlStateHighlighted})
        if ((state & flag) && map.contains(flag))
            return map.value(flag);
    return map.value(UIControlStateNormal, fallback);
}

QString UIButton::titleForState(unsigned state) const { return lookup(m_titles, state, QString()); }
void UIButton::setTitle(const QString& title, unsigned state)
{
    m_titles.insert(state, title);
    update();
}
UIColor UIButton::titleColorForState(unsigned state) const { return lookup(m_titleColors, state, UIColor::whiteColor()); }
void UIButton::setTitleColor(const UIColor& color, unsigned state)
{
    m_titleColors.insert(state, color);
    update();
}
UIImage UIButton::imageForState(unsigned state) const { return lookup(m_images, state, UIImage()); }
void UIButton::setImage(const UIImage& image, unsigned state)
{
    m_images.insert(state, image);
    update();
}
UIImage UIButton::backgroundImageForState(unsigned state) const { return lookup(m_backgrounds, state, UIImage()); }
void UIButton::setBackgroundImage(const UIImage& image, unsigned state)
{
    m_backgrounds.insert(state, image);
    update();
}

void UIButton::setHighlighted(bool h) { UIControl::setHighlighted(h); }
void UIButton::setSelected(bool s) { UIControl::setSelected(s); }
void UIButton::setEnabled(bool e) { UIControl::setEnabled(e); }

CGSize UIButton::sizeThatFits(const CGSize&) const
{
    const UIImage img = currentImage();
    const QString title = currentTitle();
    const QFontMetricsF fm(m_titleLabel->font());
    CGFloat w = m_contentInsets.left + m_contentInsets.right;
    CGFloat h = 0;
    if (!img.isNull()) {
        w += img.size().width();
        h = img.size().height();
    }
    if (!title.isEmpty()) {
        w += fm.horizontalAdvance(title);
        h = qMax(h, fm.height());
    }
    const UIImage bg = backgroundImageForState(state());
    if (!bg.isNull()) {
        w = qMax(w, bg.size().width());
        h = qMax(h, bg.size().height());
    }
    return CGSize(std::ceil(w), std::ceil(h + m_contentInsets.top + m_contentInsets.bottom));
}

void UIButton::drawRect(const CGRect&)
{
    QPainter* p = UIGraphicsGetCurrentContext();
    const CGRect b(0, 0, frame().width(), frame().height());
    const unsigned st = state();
    const UIImage bg = backgroundImageForState(st);
    if (!bg.isNull())
        bg.drawInRect(p, b);
    const CGRect content = UIEdgeInsetsInsetRect(b, m_contentInsets);
    const UIImage img = imageForState(st);
    const QString title = titleForState(st);
    const QFontMetricsF fm(m_titleLabel->font());
    const CGSize imgSize = img.isNull() ? CGSizeZero : img.size();
    const CGFloat titleW = title.isEmpty() ? 0 : qMin(fm.horizontalAdvance(title), qMax<CGFloat>(0, content.width() - imgSize.width()));
    const CGFloat total = imgSize.width() + titleW;
    CGFloat x = content.x() + (content.width() - total) / 2;
    if (!img.isNull()) {
        CGRect ir(x, content.y() + (content.height() - imgSize.height()) / 2, imgSize.width(), imgSize.height());
        ir = UIEdgeInsetsInsetRect(ir, m_imageInsets);
        if (isHighlighted() && m_adjustsHighlight && !m_images.contains(UIControlStateHighlighted))
            p->setOpacity(0.6);
        img.drawInRect(p, ir);
        p->setOpacity(1);
        x += imgSize.width();
    }
    if (!title.isEmpty()) {
        CGRect tr(x, content.y(), titleW, content.height());
        tr = UIEdgeInsetsInsetRect(tr, m_titleInsets);
        UIColor color = titleColorForState(st);
        if (isHighlighted() && !m_titleColors.contains(UIControlStateHighlighted) && !m_titleColors.contains(st))
            color = color.colorWithAlphaComponent(color.alphaF() * 0.5);
        p->setPen(color);
        p->setFont(m_titleLabel->font());
        p->drawText(tr, Qt::AlignCenter, fm.elidedText(title, Qt::ElideRight, qMax<CGFloat>(0, tr.width()) + 1));
    }
}

// --- UIImageView

UIImageView::UIImageView(const CGRect& frame) : UIView(frame) { setUserInteractionEnabled(false); }

UIImageView::UIImageView(const UIImage& image) : UIView(CGRect(CGPointZero, image.size())), m_image(image)
{
    setUserInteractionEnabled(false);
}

namespace {
std::function<void(UIImageView*)>& imageViewLayoutExtension()
{
    static std::function<void(UIImageView*)> extension;
    return extension;
}
} // namespace

void UIImageView::setLayoutExtension(std::function<void(UIImageView*)> extension)
{
    imageViewLayoutExtension() = std::move(extension);
}

void UIImageView::layoutSubviews()
{
    UIView::layoutSubviews();
    if (imageViewLayoutExtension())
        imageViewLayoutExtension()(this);
}

void UIImageView::setImage(const UIImage& image)
{
    m_image = image;
    update();
}

void UIImageDrawWithContentMode(QPainter* p, const UIImage& image, const CGRect& b, UIViewContentMode mode)
{
    if (image.isNull() || b.isEmpty())
        return;
    const CGSize s = image.size();
    CGRect r = b;
    switch (mode) {
    case UIViewContentModeScaleAspectFit:
    case UIViewContentModeScaleAspectFill: {
        if (s.width() <= 0 || s.height() <= 0)
            return;
        const CGFloat k = mode == UIViewContentModeScaleAspectFit ? qMin(b.width() / s.width(), b.height() / s.height())
                                                                  : qMax(b.width() / s.width(), b.height() / s.height());
        r = CGRect(b.x() + (b.width() - s.width() * k) / 2, b.y() + (b.height() - s.height() * k) / 2, s.width() * k,
                   s.height() * k);
        break;
    }
    case UIViewContentModeCenter: r = CGRect(b.center().x() - s.width() / 2, b.center().y() - s.height() / 2, s.width(), s.height()); break;
    case UIViewContentModeTop: r = CGRect(b.center().x() - s.width() / 2, b.y(), s.width(), s.height()); break;
    case UIViewContentModeBottom: r = CGRect(b.center().x() - s.width() / 2, b.bottom() - s.height(), s.width(), s.height()); break;
    case UIViewContentModeLeft: r = CGRect(b.x(), b.center().y() - s.height() / 2, s.width(), s.height()); break;
    case UIViewContentModeRight: r = CGRect(b.right() - s.width(), b.center().y() - s.height() / 2, s.width(), s.height()); break;
    default: break;
    }
    p->save();
    p->setClipRect(b);
    image.drawInRect(p, r);
    p->restore();
}

void UIImageView::drawRect(const CGRect&)
{
    const UIImage& img = (m_highlighted && !m_highlightedImage.isNull()) ? m_highlightedImage : m_image;
    UIImageDrawWithContentMode(UIGraphicsGetCurrentContext(), img, CGRect(0, 0, frame().width(), frame().height()), contentMode());
}
