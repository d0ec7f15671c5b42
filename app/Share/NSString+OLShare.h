#pragma once
// NSString(OLShare): the one text measure of the feed rows, and what every row layout reads besides its record:
// the screen width W and the time "now".
//
// The measure lays text out with the engine the rich-text view draws with (QTextDocument, through
// NSTextDocumentFill), so a row measured before its cell exists is as high as the cell draws it. Tests install
// a fake measure (OLShareLayoutScope) so that the layout arithmetic is checked over known text heights.
#include "uikit/UIFont.h"
#include "uikit/UIGeometry.h"
#include "uikit/UILabel.h"

#include <QDateTime>
#include <QString>

class OLShareTextMeasure {
public:
    virtual ~OLShareTextMeasure() = default;
    // The size of TEXT laid out in FONT at WIDTH points without a height limit, each side rounded up.
    virtual CGSize plainSize(const QString& text, const UIFont& font, int width) const = 0;
    // The height of rich TEXT in a rich-text view WIDTH wide with INSETS, insets included, rounded up.
    virtual CGFloat attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets) const = 0;
};

// The measure over QTextDocument.
class OLShareDocumentMeasure : public OLShareTextMeasure {
public:
    CGSize plainSize(const QString& text, const UIFont& font, int width) const override;
    CGFloat attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets) const override;
};

class NSStringOLShare {
public:
    // The height and width of TEXT in the share font at the whole-point WIDTH; 0 for an empty text.
    static int heightWithShareContent(const QString& text, int width);
    static int widthWithShareContent(const QString& text, int width);
    // The same measure in another font (comment labels, button captions).
    static CGSize sizeWithFont(const QString& text, const UIFont& font, int width);
    // The height of rich TEXT as the rich-text view draws it (insets: 3 at the top unless given).
    static CGFloat attributedHeight(const NSAttributedString& text, CGFloat width);
    static CGFloat attributedHeight(const NSAttributedString& text, CGFloat width, const UIEdgeInsets& insets);
};

// What the layouts read: the measure, W and now. Unset, they are the document measure, the main screen's width
// and the wall clock.
class OLShareLayout {
public:
    static const OLShareTextMeasure& measure();
    static CGFloat screenWidth();
    static QDateTime now();
    // The reader's city for announcements ("{city}"): the area of the account or the located city, set by the
    // screens that know them; empty when neither is known.
    static QString cityName();
    static void setCityName(const QString& city);
};

// Puts a measure, a screen width and a time in place for the layouts while it lives (tests and the row
// gallery); a null measure or a width or time left out keeps what was there.
class OLShareLayoutScope {
public:
    explicit OLShareLayoutScope(const OLShareTextMeasure* measure, CGFloat screenWidth = 0, const QDateTime& now = {});
    ~OLShareLayoutScope();
    OLShareLayoutScope(const OLShareLayoutScope&) = delete;
    OLShareLayoutScope& operator=(const OLShareLayoutScope&) = delete;
    void setScreenWidth(CGFloat w);
    void setNow(const QDateTime& now);

private:
    const OLShareTextMeasure* m_measure;
    CGFloat m_width;
    QDateTime m_now;
};
