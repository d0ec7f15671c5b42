#include "ContactEntryBar.h"

#include "Contact/ContactStyle.h"

using namespace ContactStyle;

ContactEntryBar::ContactEntryBar(const CGRect& frame) : UIView(frame)
{
    setBackgroundColor(OLPalette::background());
    const struct {
        const char* title;
        const char* image;
    } entries[] = {{"可能认识的人", "mayknow"}, {"推荐的人", "recommend"}, {"漂流瓶", "driftbottle"}};
    int i = 0;
    for (const auto& e : entries) {
        auto* b = new UIButton;
        b->setTitle(QString::fromUtf8(e.title), UIControlStateNormal);
        b->titleLabel()->setFont(entryTitleFont());
        b->setTitleColor(entryTitleColor(), UIControlStateNormal);
        // The title at the bottom, the picture above it (a picture view that takes no touches: the button does).
        b->setTitleEdgeInsets(UIEdgeInsetsMake(kEntryImageSide + 15, 0, 0, 0));
        auto* picture = new UIImageView(UIImage::imageNamed(QString::fromLatin1(e.image)));
        picture->setFrame(CGRect((kEntryButtonWidth - kEntryImageSide) / 2, 8, kEntryImageSide, kEntryImageSide));
        b->addSubview(picture);
        addSubview(b);
        m_buttons[i++] = b;
    }
    placeButtons();
}

void ContactEntryBar::layoutSubviews()
{
    UIView::layoutSubviews();
    placeButtons();
}

void ContactEntryBar::placeButtons()
{
    const CGFloat w = bounds().width();
    const CGFloat gap = (w - 3 * kEntryButtonWidth) / 4;
    for (int i = 0; i < 3; ++i)
        m_buttons[i]->setFrame(CGRect(gap + i * (kEntryButtonWidth + gap), 2, kEntryButtonWidth, kEntryButtonHeight));
}
