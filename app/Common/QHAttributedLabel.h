#pragma once
// QHAttributedLabel: a label that lays attributed text out with Qt's text engine, makes web links, phone
// numbers and given ranges tappable (the touch area of a line grows by 5 points above and below), highlights the
// link under the finger, and reserves boxes for the markup's emoticon pictures, recording where each landed so
// that CustomMethod::drawImage can put picture views on top.
#include "Common/OLStyle.h"
#include "MarkupParser.h"
#include "uikit/NSDataDetector.h"
#include "uikit/UILabel.h"

#include <QPointer>
#include <QTextDocument>

#include <memory>
#include <optional>

class QHAttributedLabel;

class QHAttributedLabelDelegate {
public:
    virtual ~QHAttributedLabelDelegate() = default;
    // Whether the label opens the link's address itself (asked only by delegates that answer it).
    virtual std::optional<bool> attributedLabelShouldFollowLink(QHAttributedLabel*, const NSTextCheckingResult&)
    {
        return std::nullopt;
    }
    // The colour of a link, or none to keep the label's; may change the underline style (0 none, 1 single).
    virtual std::optional<UIColor> colorForLink(const NSTextCheckingResult&, int* underlineStyle)
    {
        Q_UNUSED(underlineStyle);
        return std::nullopt;
    }
};

// Where one picture landed: its name, its rectangle in the text frame (measured from the frame's bottom, as
// text), and its rectangle in the label (as text).
struct QHAttributedLabelImageInfo {
    QString fileName;
    QString frameRect;
    QString labelRect;
};

class QHAttributedLabel : public UILabel {
    Q_OBJECT
public:
    explicit QHAttributedLabel(const CGRect& frame = CGRectZero);
    ~QHAttributedLabel() override;

    // A label holding the chat TEXT (emoticons as pictures), sized to its content within MAX_SIZE.
    static QHAttributedLabel* labelWithContent(const QString& text, const CGSize& maxSize,
                                               const UIFont& font = OLCommonStyle::chatTextFont());

    NSAttributedString attributedText() const;
    void setAttributedText(const NSAttributedString& text);
    void setAttString(const NSAttributedString& text, const QList<MarkupImage>& images);
    void setText(const QString& text);
    void resetAttributedText();
    void setFont(const UIFont& font);
    void setTextColor(const UIColor& color);
    void setTextAlignment(NSTextAlignment a);
    void setLineBreakMode(NSLineBreakMode m);
    void setNumberOfLines(NSInteger n);
    void setAdjustsFontSizeToFitWidth(bool on);

    bool centerVertically() const { return m_centerVertically; }
    void setCenterVertically(bool on);
    bool extendBottomToFit() const { return m_extendBottomToFit; }
    void setExtendBottomToFit(bool on);
    quint64 automaticallyAddLinksForType() const { return m_autoLinkTypes; }
    void setAutomaticallyAddLinksForType(quint64 types);
    bool onlyCatchTouchesOnLinks() const { return m_onlyLinks; }
    void setOnlyCatchTouchesOnLinks(bool on) { m_onlyLinks = on; }
    bool underlineLinks() const { return m_underlineLinks; }
    void setUnderlineLinks(bool on);
    UIColor linkColor() const { return m_linkColor; }
    void setLinkColor(const UIColor& c);
    UIColor highlightedLinkColor() const { return m_highlightedLinkColor; }
    void setHighlightedLinkColor(const UIColor& c);
    QHAttributedLabelDelegate* delegate() const { return m_delegate; }
    void setDelegate(QHAttributedLabelDelegate* d) { m_delegate = d; }
    const QList<MarkupImage>& images() const { return m_images; }
    void setImages(const QList<MarkupImage>& images);
    const QList<QHAttributedLabelImageInfo>& imageInfoArr() const { return m_imageInfo; }

    void addCustomLink(const QUrl& url, NSRange range);
    void removeAllCustomLinks();
    NSAttributedString attributedTextWithLinks() const;
    std::optional<NSTextCheckingResult> linkAtCharacterIndex(qsizetype index) const;
    std::optional<NSTextCheckingResult> linkAtPoint(const CGPoint& point);
    std::optional<NSTextCheckingResult> activeLink() const { return m_activeLink; }
    // The rectangle the text is laid out in (label coordinates), valid after a layout.
    CGRect drawingRect() const { return m_drawingRect; }

    CGSize sizeThatFits(const CGSize& size) const override;
    // Lays the text out now (as drawing does) and records the pictures.
    void layoutTextNow();
    void drawRect(const CGRect& rect) override;

    // Touches in label coordinates.
    void touchesBegan(const CGPoint& point);
    void touchesEnded(const CGPoint& point);
    void touchesCancelled();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void invalidate();
    void styleLink(NSAttributedString& text, const NSTextCheckingResult& link) const;
    QList<NSTextCheckingResult> detectedLinks() const;
    void applyParagraph(QTextDocument& doc) const;
    void attachImages();
    void drawActiveLinkHighlight(QPainter* p);

    std::optional<NSAttributedString> m_attributed;
    std::unique_ptr<QTextDocument> m_textFrame;
    mutable std::unique_ptr<QTextDocument> m_measure;
    CGRect m_drawingRect;
    QList<NSTextCheckingResult> m_customLinks;
    std::optional<NSTextCheckingResult> m_activeLink;
    CGPoint m_touchStart;
    QList<MarkupImage> m_images;
    bool m_underlineLinks = true;
    bool m_centerVertically = false;
    bool m_onlyLinks = true;
    bool m_extendBottomToFit = false;
    UIColor m_linkColor = UIColor::blueColor();
    UIColor m_highlightedLinkColor = OLCommonStyle::highlightedLink();
    QHAttributedLabelDelegate* m_delegate = nullptr;
    QList<QHAttributedLabelImageInfo> m_imageInfo;
    quint64 m_autoLinkTypes = NSTextCheckingTypeLink;
};
