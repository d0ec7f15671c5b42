/*
 * Builds the bar's two controls and places them by hand from the current bounds, while presses on
 * the bar's own surface go to a stored handler.
 */
#include "Dynamic/ui/DynamicInputBarView.h"

#include "Dynamic/DynamicStyle.h"

#include <QMouseEvent>

using namespace DynamicStyle;

DynamicInputBarView::DynamicInputBarView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(inputBarBackground());
    textView = new UITextView;
    textView->setFont(textFont());
    textView->layer()->setCornerRadius(kTextCorner);
    textView->layer()->setMasksToBounds(true);
    textView->layer()->setBorderWidth(kTextBorderWidth);
    textView->layer()->setBorderColor(textBorder());
    addSubview(textView);
    btnSend = UIButton::buttonWithType(UIButtonTypeCustom);
    btnSend->setTitle(QStringLiteral("发送"), UIControlStateNormal);
    btnSend->setTitleColor(sendTitle(), UIControlStateNormal);
    btnSend->titleLabel()->setFont(sendFont());
    addSubview(btnSend);
    // Called directly so both controls have frames at once; it uses both, so they must exist
    // first.
    layoutSubviews();
}

void DynamicInputBarView::layoutSubviews()
{
    const CGRect b = bounds();
    // A view taller than the bar keeps the row at its top. With gap 5 and send width 50, a width
    // of 320 would put send at 265 and make the text 255 wide.
    const CGFloat barHeight = qMin<CGFloat>(b.height(), kInputBarHeight);
    const CGFloat sendLeft = b.width() - kInputBarGap - kSendWidth;
    textView->setFrame(CGRectMake(kInputBarGap, kInputBarGap, qMax<CGFloat>(0, sendLeft - 2 * kInputBarGap),
                                  qMax<CGFloat>(0, barHeight - 2 * kInputBarGap)));
    btnSend->setFrame(CGRectMake(sendLeft, (barHeight - kSendHeight) / 2, kSendWidth, kSendHeight));
}

void DynamicInputBarView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps Qt from passing it on to the parent widget.
    event->accept();
    if (m_onTouch)
        m_onTouch();
}
