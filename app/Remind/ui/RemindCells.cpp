/*
 * Builds the subviews of each row once in its constructor and places them in layoutSubviews from
 * the current bounds. Each override calls the base first and only then reads the bounds it divides
 * up. RemindEmptyView also runs its layout directly, from its constructor and from setFrame,
 * without waiting for a layout pass.
 */
#include "RemindCells.h"

#include "Remind/RemindStyle.h"

using namespace RemindStyle;

RemindListCell::RemindListCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    m_person = new UILabel;
    m_person->setTag(1);
    m_person->setFont(nameFont());
    m_person->setTextColor(nameColor());
    m_title = new UILabel;
    m_title->setTag(2);
    m_title->setFont(noteFont());
    m_title->setTextColor(valueColor());
    contentView()->addSubview(m_person);
    contentView()->addSubview(m_title);
}

void RemindListCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    const CGFloat half = b.height() / 2;
    // The labels overlap by 2 at the middle and leave 4 free at the bottom: at a height of 56 the
    // person spans 0 to 30 and the title 28 to 52.
    m_person->setFrame(CGRect(kMargin, 0, b.width() - 2 * kMargin, half + 2));
    m_title->setFrame(CGRect(kMargin, half, b.width() - 2 * kMargin, half - 4));
}

RemindFieldCell::RemindFieldCell(const QString& name, NSInteger tag) : UITableViewCell(UITableViewCellStyleDefault, QString())
{
    setTag(tag);
    setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    m_name = new UILabel;
    m_name->setFont(rowFont());
    m_name->setTextColor(nameColor());
    m_name->setText(name);
    m_value = new UILabel;
    m_value->setFont(rowFont());
    m_value->setTextColor(valueColor());
    m_value->setTextAlignment(NSTextAlignmentRight);
    contentView()->addSubview(m_name);
    contentView()->addSubview(m_value);
}

void RemindFieldCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_name->setFrame(CGRect(kMargin, 0, kLabelWidth, b.height()));
    const CGFloat x = kMargin + kLabelWidth;
    // The value takes what the name column leaves, less a small gap at the right; in a row too
    // narrow for that the width is 0, not negative.
    m_value->setFrame(CGRect(x, 0, std::max<CGFloat>(0, b.width() - x - OLSpacing::kSmall), b.height()));
}

RemindChoiceCell::RemindChoiceCell(const QString& reuseIdentifier) : UITableViewCell(UITableViewCellStyleDefault, reuseIdentifier)
{
    m_text = new UILabel;
    m_text->setTag(1);
    m_text->setFont(rowFont());
    m_text->setTextColor(nameColor());
    contentView()->addSubview(m_text);
    // The size is fixed here because layoutSubviews places only the text.
    m_check = new UIImageView(CGRect(0, 0, kCheckSize, kCheckSize));
    m_check->setTag(2);
    m_check->setImage(UIImage::imageNamed(QStringLiteral("checked")));
    m_check->setHidden(true);
    setAccessoryView(m_check);
}

void RemindChoiceCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    m_text->setFrame(CGRect(kMargin, 0, std::max<CGFloat>(0, b.width() - 2 * kMargin), b.height()));
}

RemindInputCell::RemindInputCell(UIView* input) : UITableViewCell(UITableViewCellStyleDefault, QString()), m_input(input)
{
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    contentView()->addSubview(input);
}

void RemindInputCell::layoutSubviews()
{
    UITableViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // An input that already has a height keeps it, capped at the row's, and is centred: 36 in a
    // row of 56 gives a top of 10. One without a height fills the row.
    const CGFloat h = std::min(b.height(), m_input->frame().height() > 0 ? m_input->frame().height() : b.height());
    m_input->setFrame(CGRect(kMargin, (b.height() - h) / 2, std::max<CGFloat>(0, b.width() - 2 * kMargin), h));
}

RemindEmptyView::RemindEmptyView(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(pageBackground());
    m_picture = new UIImageView;
    m_picture->setImage(UIImage::imageNamed(QStringLiteral("Visitor_Reminder")));
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_tip = new UILabel;
    m_tip->setFont(noteFont());
    m_tip->setTextColor(noteColor());
    m_tip->setTextAlignment(NSTextAlignmentCenter);
    m_tip->setText(QStringLiteral("还没有提醒，点右上角的“+”添加一个吧"));
    addSubview(m_picture);
    addSubview(m_tip);
    // While the base constructor runs, calls do not reach this class's overrides, so the first
    // placement is made here, once both children exist.
    layoutSubviews();
}

void RemindEmptyView::setFrame(const CGRect& frame)
{
    UIView::setFrame(frame);
    layoutSubviews();
}

void RemindEmptyView::layoutSubviews()
{
    UIView::layoutSubviews();
    const CGRect b = bounds();
    const CGFloat tipHeight = OLSpacing::kControlHeight;
    // The gap between picture and tip is kLarge minus kSmall; a frame too short for both gives the
    // picture a height of 0.
    m_picture->setFrame(CGRect(kMargin, OLSpacing::kLarge, b.width() - 2 * kMargin, std::max<CGFloat>(0, b.height() - tipHeight - 2 * OLSpacing::kLarge)));
    m_tip->setFrame(CGRect(kMargin, b.height() - tipHeight - OLSpacing::kSmall, b.width() - 2 * kMargin, tipHeight));
}
