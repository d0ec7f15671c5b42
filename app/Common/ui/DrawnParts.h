#pragma once
// Texts and pictures a cell draws itself in one paint pass, in place of a label or an image view each. A list
// repaints its visible cells at every step of a scroll; a cell made of views pays for each view's painter, clip
// and background every time, lays its texts out again and renders its drawings again. A canvas draws its parts in
// the order they were added; each part keeps what it drew (a text laid out once, a picture rendered once at its
// frame's size in device pixels with its round cut, border and background) until something it shows changes.
// The parts answer what screens and tests ask a label or an image view (text, font, frame, hidden, image...).
// What a person taps stays a view of its own.
#include "uikit/UIKit.h"
#include "uikit/UISceneCheck.h"
#include "uikit/UITextBlock.h"

#include <QUrl>
#include <memory>
#include <vector>

class DrawnCanvas;

class DrawnPart {
public:
    explicit DrawnPart(DrawnCanvas* canvas) : m_canvas(canvas) {}
    virtual ~DrawnPart() = default;
    DrawnPart(const DrawnPart&) = delete;
    DrawnPart& operator=(const DrawnPart&) = delete;

    // In the canvas's coordinates.
    CGRect frame() const { return m_frame; }
    void setFrame(const CGRect& frame);
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden);

    // Draws the part at its frame (called by the canvas for parts that are not hidden).
    virtual void draw(QPainter* painter) const = 0;
    // Adds what the part shows to OUT, as the scene check reads a view's drawn parts.
    virtual void describe(UISceneDrawn* out) const = 0;

protected:
    // Asks the canvas to paint again.
    void changed() const;
    // Where a view of the frame shows: its origin on whole points (as a view's widget is placed), its size as set.
    CGRect shownFrame() const;

private:
    DrawnCanvas* m_canvas;
    CGRect m_frame;
    bool m_hidden = false;
};

// A text drawn as a label of the same frame draws it: its lines in the vertical middle of the frame.
class DrawnLabel : public DrawnPart {
public:
    using DrawnPart::DrawnPart;

    QString text() const { return m_block.text(); }
    void setText(const QString& text);
    NSAttributedString attributedText() const { return m_block.attributedText(); }
    void setAttributedText(const NSAttributedString& text);
    UIFont font() const { return m_block.font(); }
    void setFont(const UIFont& font);
    UIColor textColor() const { return m_block.textColor(); }
    void setTextColor(const UIColor& color);
    UIColor highlightedTextColor() const { return m_block.highlightedTextColor(); }
    void setHighlightedTextColor(const UIColor& color);
    bool isHighlighted() const { return m_block.isHighlighted(); }
    void setHighlighted(bool highlighted);
    NSTextAlignment textAlignment() const { return m_block.textAlignment(); }
    void setTextAlignment(NSTextAlignment alignment);
    NSLineBreakMode lineBreakMode() const { return m_block.lineBreakMode(); }
    void setLineBreakMode(NSLineBreakMode mode);

    // The size a label of the same text and font takes; sizeToFit() gives the frame that size.
    CGSize sizeThatFits(const CGSize& size) const { return m_block.sizeThatFits(size); }
    void sizeToFit();
    // The width of the line drawn within WIDTH (cut to it where it does not fit); a frame of that width draws it
    // without laying it out again.
    CGFloat lineWidthWithin(CGFloat width) const { return m_block.lineAdvance(width, m_block.numberOfLines()); }

    void draw(QPainter* painter) const override;
    void describe(UISceneDrawn* out) const override;

private:
    UITextBlock m_block;
};

// A picture (or only a background) drawn as an image view with the same layer look draws it: the background
// within the rounded corners, the picture by its content mode cut to the frame (and to the rounded corners when
// they cut), the border over it.
class DrawnPicture : public DrawnPart {
public:
    using DrawnPart::DrawnPart;
    ~DrawnPicture() override;

    UIImage image() const { return m_image; }
    void setImage(const UIImage& image);
    UIViewContentMode contentMode() const { return m_contentMode; }
    void setContentMode(UIViewContentMode mode);
    UIColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const UIColor& color);
    // Rounded corners of RADIUS that also cut the picture, and a border of WIDTH in COLOR over it.
    void setCornerRadius(CGFloat radius);
    void setBorder(CGFloat width, const UIColor& color);

    // Shows PLACEHOLDER and loads URL through the web picture cache; the picture shows when it comes. A newer
    // load replaces an older one; a picture that goes takes its load with it.
    void loadURL(const QUrl& url, const UIImage& placeholder);
    void cancelLoad();

    void draw(QPainter* painter) const override;
    void describe(UISceneDrawn* out) const override;

private:
    // Paints the look into BOUNDS of PAINTER.
    void paint(QPainter* painter, const CGRect& bounds) const;
    void forget();

    UIImage m_image;
    UIViewContentMode m_contentMode = UIViewContentModeScaleToFill;
    UIColor m_background = UIColor::clearColor();
    UIColor m_borderColor = UIColor::blackColor();
    CGFloat m_radius = 0;
    CGFloat m_borderWidth = 0;
    quint64 m_load = 0;
    // The look rendered at the frame's size and the scale it was rendered for.
    mutable QPixmap m_rendered;
    mutable qreal m_renderedScale = 0;
    mutable CGSize m_renderedSize;
};

// A button that keeps its drawing: its background, image and title rendered once at its size and scale, again
// when its state, title, title colour, pictures, font, insets or size change.
class DrawnButton : public UIButton {
    Q_OBJECT
public:
    explicit DrawnButton(const CGRect& frame = CGRectZero) : UIButton(frame) {}

    void drawRect(const CGRect& rect) override;

private:
    struct Look {
        QString title;
        unsigned state = 0;
        QRgb color = 0;
        qint64 image = 0;
        qint64 background = 0;
        QFont font;
        UIEdgeInsets insets[3];
        CGSize size;
        qreal scale = 0;
        bool operator==(const Look& o) const;
    };
    Look m_look;
    QPixmap m_drawn;
};

// The one view that draws its parts, in the order they were added, over its own background. A list repaints a cell
// that stays on screen at every step of a scroll: the canvas keeps its parts' drawing and lays it over its
// background again until a part changes (where it lies on whole device pixels without a turn).
class DrawnCanvas : public UIView {
    Q_OBJECT
public:
    explicit DrawnCanvas(const CGRect& frame = CGRectZero);
    ~DrawnCanvas() override;

    template <class Part>
    Part* add()
    {
        auto part = std::make_unique<Part>(this);
        Part* out = part.get();
        m_parts.push_back(std::move(part));
        return out;
    }

    void drawRect(const CGRect& rect) override;
    // What the parts that are not hidden show, as the scene check reads them.
    void describe(UISceneDrawn* out) const;
    // A part changed what it shows: the parts are drawn again at the next paint.
    void partChanged();

private:
    std::vector<std::unique_ptr<DrawnPart>> m_parts;
    // The parts as last drawn, over the whole device pixels around them, and where that lies in the canvas.
    QPixmap m_kept;
    QRectF m_keptRect;
    qreal m_keptScale = 0;
    bool m_stale = true;
};
