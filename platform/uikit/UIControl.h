#pragma once
// UIControl (targets and actions per control event, enabled/selected/highlighted state), UIButton (per-state
// titles, title colours, images and stretchable backgrounds) and UIImageView.
#include "UIImage.h"
#include "UILabel.h"

#include <QMap>

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllEvents = 0xFFFFFFFF,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

class UIControl : public UIView {
    Q_OBJECT
public:
    using Action = std::function<void(UIControl* sender)>;
    explicit UIControl(const CGRect& frame = CGRectZero);

    // addTarget:action:forControlEvents: — TARGET guards the action; a null target is allowed for plain functions.
    void addTarget(QObject* target, Action action, unsigned events);
    template <class T, class S>
    void addTarget(T* target, void (T::*method)(S*), unsigned events)
    {
        addTarget(target, [target, method](UIControl* c) { (target->*method)(static_cast<S*>(c)); }, events);
    }
    template <class T>
    void addTarget(T* target, void (T::*method)(), unsigned events)
    {
        addTarget(target, [target, method](UIControl*) { (target->*method)(); }, events);
    }
    void removeTarget(QObject* target, unsigned events);
    int targetCount() const { return int(m_targets.size()); }
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return m_enabled; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool h);
    unsigned state() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Target {
        QPointer<QObject> target;
        bool guarded;
        Action action;
        unsigned events;
    };
    QList<Target> m_targets;
    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
};

enum UIButtonType { UIButtonTypeCustom = 0, UIButtonTypeSystem = 1 };

class UIButton : public UIControl {
    Q_OBJECT
public:
    explicit UIButton(const CGRect& frame = CGRectZero);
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
    void drawRect(const CGRect& rect) override;
    void setHighlighted(bool h) override;
    void setSelected(bool s) override;
    void setEnabled(bool e) override;

private:
    template <class V>
    V lookup(const QMap<unsigned, V>& map, unsigned state, const V& fallback) const;
    UIButtonType m_type = UIButtonTypeCustom;
    QMap<unsigned, QString> m_titles;
    QMap<unsigned, UIColor> m_titleColors;
    QMap<unsigned, UIImage> m_images;
    QMap<unsigned, UIImage> m_backgrounds;
    std::unique_ptr<UILabel> m_titleLabel;
    UIEdgeInsets m_contentInsets, m_titleInsets, m_imageInsets;
    bool m_adjustsHighlight = true;
};

class UIImageView : public UIView {
    Q_OBJECT
public:
    explicit UIImageView(const CGRect& frame = CGRectZero);
    // initWithImage: the frame takes the image's size.
    explicit UIImageView(const UIImage& image);
    UIImage image() const { return m_image; }
    virtual void setImage(const UIImage& image);
    UIImage highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(const UIImage& image) { m_highlightedImage = image; update(); }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool h) { m_highlighted = h; update(); }
    CGSize sizeThatFits(const CGSize& size) const override { return m_image.isNull() ? size : m_image.size(); }
    void drawRect(const CGRect& rect) override;
    // What the application adds to the layout of every image view (a category's layoutSubviews): run after the
    // base layout.
    static void setLayoutExtension(std::function<void(UIImageView*)> extension);
    void layoutSubviews() override;

private:
    UIImage m_image;
    UIImage m_highlightedImage;
    bool m_highlighted = false;
};

// Draws IMAGE into BOUNDS as CONTENT_MODE places it.
void UIImageDrawWithContentMode(QPainter* painter, const UIImage& image, const CGRect& bounds, UIViewContentMode mode);
