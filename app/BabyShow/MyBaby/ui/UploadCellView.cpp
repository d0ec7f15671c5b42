/*
 * Draws a tile with a picture over a caption and passes a tap on it to the delegate. The
 * constructor creates the views and leaves their frames to layoutSubviews, which works them out
 * from the cell's current size and stretches the button over both.
 */
#include "BabyShow/MyBaby/ui/UploadCellView.h"

#include "BabyShow/MyBaby/MyBabyStyle.h"

using namespace MyBabyStyle;

UploadCellView::UploadCellView()
    : UICollectionViewCell(CGRect(0, 0, 160, 235))
{
    contentView()->setBackgroundColor(uploadBackground());
    contentView()->layer()->setBorderColor(uploadBorder());
    contentView()->layer()->setBorderWidth(OLSpacing::kHairline);
    m_image = new UIImageView(UIImage::imageNamed(QStringLiteral("babyshow_upload")));
    contentView()->addSubview(m_image);
    m_label = new UILabel(CGRectZero);
    m_label->setText(QStringLiteral("上传照片"));
    m_label->setFont(uploadFont());
    m_label->setTextColor(uploadColor());
    m_label->setTextAlignment(NSTextAlignmentCenter);
    contentView()->addSubview(m_label);
    // The whole tile is the button.
    m_button = new UIButton(CGRectZero);
    m_button->addTarget(this, &UploadCellView::btnUploadPressed, UIControlEventTouchUpInside);
    contentView()->addSubview(m_button);
    setNeedsLayout();
}

void UploadCellView::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const CGRect b = contentView()->bounds();
    // Picture, gap and caption are centred as one block: half of the height they leave free goes
    // above the picture.
    const CGFloat top = (b.height() - kUploadIcon - kLineHeight - kCellPadding) / 2;
    m_image->setFrame(CGRect((b.width() - kUploadIcon) / 2, top, kUploadIcon, kUploadIcon));
    m_label->setFrame(CGRect(0, top + kUploadIcon + kCellPadding, b.width(), kLineHeight));
    m_button->setFrame(b);
}

// With no delegate set the tap does nothing.
void UploadCellView::btnUploadPressed()
{
    if (BabyPublishDelegate* d = delegate())
        d->publishPhoto();
}
