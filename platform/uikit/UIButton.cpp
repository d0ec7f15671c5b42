#include "UIButton.h"

#include "UIApplication.h"

#include <QPainter>

#include <array>

namespace {
// The advance of TITLE in FONT. A button measures its title to size itself and again to draw it; the few titles
// measured last are kept (a grid's cells size and draw their count buttons one after another).
CGFloat titleAdvance(const QString& title, const QFont& font)
{
    struct Measured {
        QString title;
        QFont font;
        CGFloat advance = 0;
    };
    static std::array<Measured, 8> kept;
    static size_t next = 0;
    for (const Measured& m : kept)
        if (!m.title.isNull() && m.title == title && m.font == font)
            return m.advance;
    Measured& m = kept[next];
    next = (next + 1) % kept.size();
    m.title = title;
    m.font = font;
    m.advance = QFontMetricsF(font).horizontalAdvance(title);
    return m.advance;
}
} // namespace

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
        b->m_titleColors.insert(UIControlStateNormal, UIApplication::tintColor());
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
        w += titleAdvance(title, m_titleLabel->font());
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
    const CGFloat advance = title.isEmpty() ? 0 : titleAdvance(title, m_titleLabel->font());
    const CGFloat titleW = qMin(advance, qMax<CGFloat>(0, content.width() - imgSize.width()));
    const CGFloat total = imgSize.width() + titleW;
    CGFloat x = content.x() + (content.width() - total) / 2;
    if (!img.isNull()) {
        CGRect ir(x, content.y() + (content.height() - imgSize.height()) / 2, imgSize.width(), imgSize.height());
        // The insets move the image inside the content as they do on the phone (the image keeps its size): a left
        // inset of W-15-w and a right one of 15 put a w-wide image 15 points from the right edge.
        ir.translate((m_imageInsets.left - m_imageInsets.right) / 2, (m_imageInsets.top - m_imageInsets.bottom) / 2);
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
        // A title well within its room is drawn as it is, which is what cutting it gives, without measuring it again.
        const CGFloat room = qMax<CGFloat>(0, tr.width()) + 1;
        p->drawText(tr, Qt::AlignCenter, advance <= room - 0.1 ? title : fm.elidedText(title, Qt::ElideRight, room));
    }
}
