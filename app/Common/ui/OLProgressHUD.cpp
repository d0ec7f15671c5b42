/*
 * Lays a centred box with a spinner and a label over its parent and fades it in and out. Changing
 * the text or the mode lays the box out again, because its size follows both. show() reads the
 * mode to decide on the spinner, so setMode() belongs before it. hideAfter() fades the overlay and
 * then tells the delegate; it neither removes nor deletes the view.
 */
#include "OLProgressHUD.h"

#include "Common/OLStyle.h"

#include <QPointer>

OLProgressHUD::OLProgressHUD(const CGRect& frame) : UIView(frame)
{
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_box = new UIView;
    m_box->setBackgroundColor(OLPalette::overlay());
    m_box->layer()->setCornerRadius(10);
    m_spinner = new UIActivityIndicatorView(UIActivityIndicatorViewStyleWhiteLarge);
    m_label = new UILabel;
    m_label->setTextColor(OLPalette::onAccent());
    m_label->setFont(OLCommonStyle::hudFont());
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_box->addSubview(m_spinner);
    m_box->addSubview(m_label);
    addSubview(m_box);
    layoutSubviews();
}

void OLProgressHUD::setLabelText(const QString& text)
{
    m_label->setText(text);
    layoutSubviews();
}

void OLProgressHUD::setMode(Mode mode)
{
    m_mode = mode;
    m_spinner->setHidden(mode == Text);
    layoutSubviews();
}

void OLProgressHUD::show(bool animated)
{
    if (m_mode == Indeterminate)
        m_spinner->startAnimating();
    if (animated) {
        setAlpha(0);
        UIView::animateWithDuration(0.3, [this] { setAlpha(1); });
    }
}

void OLProgressHUD::hideAfter(qint64 delayMs)
{
    UIClock::schedule(this, delayMs, [this] {
        m_hiding = true;
        // The overlay may be deleted during the fade; the guarded pointer is then null, and both
        // the alpha change and the delegate call are skipped.
        QPointer<OLProgressHUD> self(this);
        UIView::animateWithDuration(OLCommonStyle::kHudFadeSeconds, [self] {
            if (self)
                self->setAlpha(0);
        }, [self](bool) {
            if (OLProgressHUDDelegate* d = self ? self->delegate() : nullptr)
                d->hudWasHidden(self);
        });
    });
}

void OLProgressHUD::layoutSubviews()
{
    if (m_mode == Text) {
        // The tip's box fits its text (at most the overlay's width less its margins).
        const CGFloat most = qMax<CGFloat>(0, frame().width() - 2 * OLCommonStyle::kHudTipMargin);
        // A text too wide for the overlay is held to the room left after margins and padding.
        const CGFloat textW = qMin(most - 2 * OLCommonStyle::kHudTipPadding, m_label->sizeThatFits(CGSize(1000, 30)).width());
        const CGFloat w = textW + 2 * OLCommonStyle::kHudTipPadding, h = OLCommonStyle::kHudTipHeight;
        m_box->setFrame(CGRect((frame().width() - w) / 2, (frame().height() - h) / 2, w, h));
        m_label->setFrame(CGRect(OLCommonStyle::kHudTipPadding, 0, textW, h));
        return;
    }
    // A text 120 wide gives a box of 150 by 110 and a label of 130; without text the box is 100 by
    // 100.
    const CGFloat textW = m_label->text().isEmpty() ? 0 : m_label->sizeThatFits(CGSize(1000, 30)).width();
    const CGFloat w = qMax<CGFloat>(100, textW + 30), h = m_label->text().isEmpty() ? 100 : 110;
    m_box->setFrame(CGRect((frame().width() - w) / 2, (frame().height() - h) / 2, w, h));
    m_spinner->setCenter(CGPoint(w / 2, 40));
    m_label->setFrame(CGRect(10, 70, w - 20, 24));
}
