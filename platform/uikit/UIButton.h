/*
 * Content is kept in one map per kind, keyed by combined state flags, and looked up afresh from
 * state() at each measuring and drawing. Because both go through the same lookup, sizeThatFits()
 * measures the title and image that drawRect() would paint. Setting content or insets calls
 * update() and leaves the frame alone, so the owner resizes the button when its content grows.
 */
#pragma once
// UIButton: per-state titles, title colours, images and stretchable backgrounds over a control.
#include "UIControl.h"
#include "UIImage.h"
#include "UILabel.h"

#include <QMap>
#include <memory>

enum UIButtonType { UIButtonTypeCustom = 0, UIButtonTypeSystem = 1 };

class UIButton : public UIControl {
    Q_OBJECT
public:
    explicit UIButton(const CGRect& frame = CGRectZero);
    // Returns a button made with new and without a superview, so the caller takes it over. The
    // system type reads the application's tint colour once, here.
    static UIButton* buttonWithType(UIButtonType type);
    UIButtonType buttonType() const { return m_type; }

    QString titleForState(unsigned state) const;
    void setTitle(const QString& title, unsigned state);
    UIColor titleColorForState(unsigned state) const;
    void setTitleColor(const UIColor& color, unsigned state);
    UIImage imageForState(unsigned state) const;
    void setImage(const UIImage& image, unsigned state);
    UIImage backgroundImageForState(unsigned state) const;
    void setBackgroundImage(const UIImage& image, unsigned state);
    QString currentTitle() const { return titleForState(state()); }
    UIImage currentImage() const { return imageForState(state()); }

    // The label whose font and alignment the title is drawn with.
    UILabel* titleLabel() const { return m_titleLabel.get(); }
    UIEdgeInsets contentEdgeInsets() const { return m_contentInsets; }
    void setContentEdgeInsets(const UIEdgeInsets& i) { m_contentInsets = i; update(); }
    UIEdgeInsets titleEdgeInsets() const { return m_titleInsets; }
    void setTitleEdgeInsets(const UIEdgeInsets& i) { m_titleInsets = i; update(); }
    UIEdgeInsets imageEdgeInsets() const { return m_imageInsets; }
    void setImageEdgeInsets(const UIEdgeInsets& i) { m_imageInsets = i; update(); }
    bool adjustsImageWhenHighlighted() const { return m_adjustsHighlight; }
    void setAdjustsImageWhenHighlighted(bool a) { m_adjustsHighlight = a; }

    CGSize sizeThatFits(const CGSize& size) const override;
    // The image keeps its size and the title gives way: in a content width of 100, a 30 wide image
    // leaves a 90 wide title 70.
    void drawRect(const CGRect& rect) override;
    void setHighlighted(bool h) override;
    void setSelected(bool s) override;
    void setEnabled(bool e) override;

private:
    // FALLBACK is reached only when not even the normal state has an entry.
    template <class V>
    V lookup(const QMap<unsigned, V>& map, unsigned state, const V& fallback) const;
    UIButtonType m_type = UIButtonTypeCustom;
    QMap<unsigned, QString> m_titles;
    QMap<unsigned, UIColor> m_titleColors;
    QMap<unsigned, UIImage> m_images;
    QMap<unsigned, UIImage> m_backgrounds;
    // Not added as a subview: drawRect() paints the text itself.
    std::unique_ptr<UILabel> m_titleLabel;
    UIEdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
    bool m_adjustsHighlight = true;
};
