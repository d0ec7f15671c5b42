#include "EmoView.h"

#include "Chat/ChatStyle.h"
EmoView::EmoView(const QString& emotionId, const QString& imagePath, const QString& description, int width, int height)
    : UIView(CGRect(0, 0, width + kInsets.left + kInsets.right, height + kInsets.top + kInsets.bottom)),
      m_id(emotionId), m_path(imagePath), m_desc(description), m_width(width), m_height(height),
      m_picture(new UIImageView(CGRect(kInsets.left, kInsets.top, width, height)))
{
    setBackgroundColor(UIColor::whiteColor());
    setAccessibleName(description); // the emoticon's code (":/微笑") names the key to a screen reader
    m_picture->setContentMode(UIViewContentModeScaleAspectFit);
    m_picture->setImage(UIImage::imageNamed(imagePath, CGSize(width, height)));
    addSubview(m_picture);
    // The key area's recognizers read the touches.
    setUserInteractionEnabled(false);
}

void EmoView::showEmoPreview()
{
    if (m_preview)
        return;
    const CGFloat kw = frame().width(), kh = frame().height();
    // The bubble stands over the key and the key above it, past the key area's edge for the top row: it goes on
    // the outermost view (a view draws nothing outside its parent), placed where the key's own bubble would be.
    UIView* host = this;
    while (auto* up = qobject_cast<UIView*>(host->parentWidget()))
        host = up;
    const QPoint origin = mapTo(host, QPoint(int(bounds().x() - 5), int(bounds().y() - kh)));
    auto* bubble = new UIImageView(CGRect(origin.x(), origin.y(), kw + 10, 2 * kh));
    bubble->setImage(UIImage::imageNamed(QStringLiteral("bg_emo_preview"), bubble->frame().size()));
    auto* picture = new UIImageView(CGRect(kInsets.left + 5, 5, m_width, m_height));
    picture->setContentMode(UIViewContentModeScaleAspectFit);
    picture->setImage(m_picture->image());
    bubble->addSubview(picture);
    auto* name = new UILabel(CGRect(0, m_height + 10, bubble->frame().width(), 15));
    name->setText(m_desc.mid(2));
    name->setFont(ChatStyle::stickerNameFont());
    name->setTextAlignment(NSTextAlignmentCenter);
    name->setAdjustsFontSizeToFitWidth(false);
    bubble->addSubview(name);
    host->addSubview(bubble);
    bubble->raise();
    m_preview = bubble;
}

void EmoView::hideEmoPreview()
{
    if (!m_preview)
        return;
    m_preview->removeFromSuperview();
    m_preview->deleteLater();
    m_preview = nullptr;
}
