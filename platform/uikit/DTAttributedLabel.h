#pragma once
// DTAttributedLabel: draws rich text (NSTextDocument layout) inside edge insets and suggests the size that
// fits a whole string within a width. Pictures of attachments are drawn in the text; a tap on a link posts the
// link's href to the handler.
#include "NSTextAttachment.h"
#include "UILabel.h"

#include <QTextDocument>

#include <functional>
#include <memory>

class DTAttributedLabel : public UIView {
    Q_OBJECT
public:
    explicit DTAttributedLabel(const CGRect& frame = CGRectZero);
    ~DTAttributedLabel() override;

    NSAttributedString attributedString() const { return m_text; }
    void setAttributedString(const NSAttributedString& text);
    UIEdgeInsets edgeInsets() const { return m_insets; }
    void setEdgeInsets(const UIEdgeInsets& insets);
    // When on, lines that do not fit the bounds' height are not drawn; when off, the text runs past them.
    bool layoutFrameHeightIsConstrainedByBounds() const { return m_constrained; }
    void setLayoutFrameHeightIsConstrainedByBounds(bool on) { m_constrained = on; update(); }

    // The size, insets included, that shows the whole string in WIDTH points (each side rounded up).
    CGSize suggestedFrameSizeToFitEntireStringConstraintedToWidth(CGFloat width) const;
    // The link (href) at POINT (label coordinates), or an empty text.
    QString linkAtPoint(const CGPoint& point) const;
    void setLinkHandler(std::function<void(const QString& href)> handler) { m_onLink = std::move(handler); }
    // The laid-out text (for callers that need line positions).
    const QTextDocument& document() const;

    void drawRect(const CGRect& rect) override;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void layoutAt(CGFloat width) const;
    NSAttributedString m_text;
    UIEdgeInsets m_insets;
    bool m_constrained = true;
    std::function<void(const QString&)> m_onLink;
    mutable std::unique_ptr<QTextDocument> m_doc;
    mutable bool m_dirty = true;
};
