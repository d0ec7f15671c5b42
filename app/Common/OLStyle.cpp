#include "OLStyle.h"

#include <QPainter>
#include <QtMath>
#include <cmath>
#include <QPainterPath>
#include <unordered_map>

namespace {
UIImage drawRoundedFill(const UIColor& fill, CGFloat radius, const UIColor& border)
{
    // Drawn at 3x so that it stays crisp at every device scale. The caps are whole points (the corner and one
    // point more) around a middle of one point, so that the nine parts meet on whole pixels without seams.
    const qreal scale = 3;
    const CGFloat cap = std::ceil(radius) + 1;
    const CGFloat side = 2 * cap + 1;
    QPixmap pixmap(QSize(qCeil(side * scale), qCeil(side * scale)));
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        const QRectF outer(0, 0, side, side);
        QPainterPath path;
        path.addRoundedRect(outer, radius, radius);
        p.fillPath(path, fill);
        if (border.isValid() && !border.isClear()) {
            QPen pen(border, 1);
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        }
    }
    return UIImage(pixmap, scale).resizableImageWithCapInsets(UIEdgeInsetsMake(cap, cap, cap, cap));
}
} // namespace

UIImage OLStyleRoundedFill(const UIColor& fill, CGFloat radius, const UIColor& border)
{
    // Every button of a kind asks for the same few backgrounds (three states each), so each distinct fill is drawn
    // once and handed out again: its pixmap is shared, never changed. The set is small (the palette's pairs and a
    // few corners); should it ever grow past the bound it starts again rather than keep growing.
    struct Key {
        QRgba64 fill, border;
        bool filled, bordered;
        CGFloat radius;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            return qHashMulti(0, quint64(k.fill), quint64(k.border), k.filled, k.bordered, k.radius);
        }
    };
    static std::unordered_map<Key, UIImage, KeyHash> made;
    constexpr size_t kBound = 128;
    const bool bordered = border.isValid() && !border.isClear();
    const Key key{fill.rgba64(), bordered ? border.rgba64() : QRgba64(), fill.isValid(), bordered, radius};
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    if (made.size() >= kBound)
        made.clear();
    return made.emplace(key, drawRoundedFill(fill, radius, border)).first->second;
}

namespace {
void setBackgrounds(UIButton* button, const UIImage& normal, const UIImage& pressed, const UIImage& disabled)
{
    button->setBackgroundColor(OLPalette::clear());
    button->setBackgroundImage(normal, UIControlStateNormal);
    button->setBackgroundImage(pressed, UIControlStateHighlighted);
    button->setBackgroundImage(disabled, UIControlStateDisabled);
}
} // namespace

void OLStylePrimaryButton(UIButton* button)
{
    if (!button)
        return;
    setBackgrounds(button, OLStyleRoundedFill(OLPalette::accent()), OLStyleRoundedFill(OLPalette::accentPressed()),
                   OLStyleRoundedFill(OLPalette::accentDisabled()));
    button->setTitleColor(OLPalette::onAccent(), UIControlStateNormal);
    button->setTitleColor(OLPalette::onAccent(), UIControlStateHighlighted);
    button->setTitleColor(OLPalette::onAccent(), UIControlStateDisabled);
    button->titleLabel()->setFont(OLType::bold(OLType::kButton));
}

void OLStyleSecondaryButton(UIButton* button)
{
    if (!button)
        return;
    setBackgrounds(button, OLStyleRoundedFill(OLPalette::background(), OLSpacing::kCorner, OLPalette::formGrey()),
                   OLStyleRoundedFill(OLPalette::pressedBackground(), OLSpacing::kCorner, OLPalette::formGrey()),
                   OLStyleRoundedFill(OLPalette::groupedBackground(), OLSpacing::kCorner, OLPalette::separator()));
    button->setTitleColor(OLPalette::textPrimary(), UIControlStateNormal);
    button->setTitleColor(OLPalette::textPrimary(), UIControlStateHighlighted);
    button->setTitleColor(OLPalette::textPlaceholder(), UIControlStateDisabled);
    button->titleLabel()->setFont(OLType::font(OLType::kFootnote));
}

void OLStyleOutlineButton(UIButton* button)
{
    if (!button)
        return;
    setBackgrounds(button, OLStyleRoundedFill(OLPalette::background(), OLSpacing::kCorner, OLPalette::barTint()),
                   OLStyleRoundedFill(OLPalette::pressedBackground(), OLSpacing::kCorner, OLPalette::accentWarm()),
                   OLStyleRoundedFill(OLPalette::groupedBackground(), OLSpacing::kCorner, OLPalette::separator()));
    button->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    button->setTitleColor(OLPalette::accentPressed(), UIControlStateHighlighted);
    button->setTitleColor(OLPalette::textPlaceholder(), UIControlStateDisabled);
    button->titleLabel()->setFont(OLType::font(OLType::kBody));
}

void OLStyleLinkButton(UIButton* button, CGFloat size)
{
    if (!button)
        return;
    button->setTitleColor(OLPalette::accent(), UIControlStateNormal);
    button->setTitleColor(OLPalette::accentPressed(), UIControlStateHighlighted);
    button->setTitleColor(OLPalette::textPlaceholder(), UIControlStateDisabled);
    button->titleLabel()->setFont(OLType::font(size));
}

void OLStyleFieldFrame(UIView* frame)
{
    if (!frame)
        return;
    frame->setBackgroundColor(OLPalette::background());
    frame->layer()->setCornerRadius(OLSpacing::kCorner);
    frame->layer()->setBorderWidth(1);
    frame->layer()->setBorderColor(OLPalette::formGrey());
    frame->layer()->setMasksToBounds(true);
}

void OLStyleTextField(UITextField* field)
{
    if (!field)
        return;
    field->setFont(OLType::font(OLType::kField));
    field->setTextColor(OLPalette::textPrimary());
}

void OLStyleBoxedTextField(UITextField* field)
{
    if (!field)
        return;
    OLStyleTextField(field);
    OLStyleFieldFrame(field);
    field->setLeftView(new UIView(CGRect(0, 0, OLSpacing::kFieldPadding, OLSpacing::kFieldPadding)));
    field->setLeftViewMode(UITextFieldViewModeAlways);
}

UIButton* OLStyleBackButton()
{
    // The bar places custom items 12 points further out (the application's item spacing): the title keeps that
    // much inside, clear of the screen's edge.
    auto* button = new UIButton(CGRect(0, 0, 56, 29));
    button->setContentEdgeInsets(UIEdgeInsetsMake(0, 12, 0, 0));
    button->setTitle(QStringLiteral("返回"), UIControlStateNormal);
    button->titleLabel()->setFont(OLType::font(OLType::kBody));
    button->setTitleColor(OLPalette::barTint(), UIControlStateNormal);
    button->setTitleColor(OLPalette::accentWarm(), UIControlStateHighlighted);
    return button;
}
