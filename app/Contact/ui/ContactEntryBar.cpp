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
        // The picture is a view of its own that takes no touches (the button does).
        auto* picture = new UIImageView(UIImage::imageNamed(QString::fromLatin1(e.image)));
        picture->setUserInteractionEnabled(false);
        b->addSubview(picture);
        addSubview(b);
        m_buttons[i] = b;
        m_pictures[i++] = picture;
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
    const CGRect frames[3] = {CGRect(kEntryFirstLeft, kEntryButtonTop, kEntryFirstWidth, kEntryButtonHeight),
                              CGRect((w - kEntryButtonWidth) / 2, kEntryButtonTop, kEntryButtonWidth, kEntryButtonHeight),
                              CGRect(w - kEntryLastRightInset, kEntryButtonTop, kEntryButtonWidth, kEntryButtonHeight)};
    for (int i = 0; i < 3; ++i) {
        m_buttons[i]->setFrame(frames[i]);
        // Picture and title share the button's first 75 points: the title, centred in the button by itself, moves
        // left by what the button has beyond them.
        const CGSize side = m_pictures[i]->image().size();
        m_pictures[i]->setFrame(CGRect((kEntryButtonWidth - side.width()) / 2,
                                       (kEntryButtonHeight - kEntryImageBottomInset - side.height()) / 2, side.width(), side.height()));
        m_buttons[i]->setTitleEdgeInsets(UIEdgeInsetsMake(kEntryTitleTop, kEntryButtonWidth - frames[i].width(), 0, 0));
    }
}
