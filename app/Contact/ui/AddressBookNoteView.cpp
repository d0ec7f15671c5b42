/*
 * Shows a wrapped, centred note and fits its own height to the text, keeping its origin and width;
 * whoever places it must take the new height after each setText.
 */
#include "AddressBookNoteView.h"

#include "Contact/ContactStyle.h"

using namespace ContactStyle;

AddressBookNoteView::AddressBookNoteView(CGFloat width) : UIView(CGRect(0, 0, width, 0))
{
    setBackgroundColor(OLPalette::clear());
    m_label = new UILabel;
    m_label->setNumberOfLines(0);
    m_label->setTextAlignment(NSTextAlignmentCenter);
    m_label->setFont(AddressBookNote::font());
    m_label->setTextColor(AddressBookNote::color());
    addSubview(m_label);
}

void AddressBookNoteView::setText(const QString& text)
{
    m_label->setText(text);
    const CGFloat pad = AddressBookNote::kPadding;
    const CGFloat w = frame().width();
    if (text.isEmpty()) {
        m_label->setFrame(CGRect(pad, 0, qMax<CGFloat>(0, w - 2 * pad), 0));
        setFrame(CGRect(frame().topLeft(), CGSize(w, 0)));
        return;
    }
    // The text wraps within the width left between the paddings. With a width of 320 and a padding
    // of 10, text 40 high gives a view 60 high.
    const CGSize fits = m_label->sizeThatFits(CGSize(qMax<CGFloat>(0, w - 2 * pad), 0));
    m_label->setFrame(CGRect(pad, pad, qMax<CGFloat>(0, w - 2 * pad), fits.height()));
    setFrame(CGRect(frame().topLeft(), CGSize(w, fits.height() + 2 * pad)));
}
