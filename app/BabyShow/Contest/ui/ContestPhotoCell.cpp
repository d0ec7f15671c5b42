/*
 * Draws and lays out one contest card; the code that fills it pushes in values through the show
 * and layout methods. Everything is placed from one measure, the card width, which is also the
 * side of the square photo, with the portrait row and the count row stacked below it. The column
 * index and the picture's pixel size are kept, so a layout pass can rebuild the frames without
 * being given them again. Name and counts are placed again as soon as their text changes, because
 * their widths depend on it.
 */
#include "BabyShow/Contest/ui/ContestPhotoCell.h"

#include "BabyShow/Contest/ContestStyle.h"

#include <QFontMetricsF>

namespace S = ContestStyle;

// The initialisers follow the declaration order in the class: each canvas has to exist before the
// parts that are added to it. In the place canvas the band is added before its text, and the medal
// last.
ContestPhotoCell::ContestPhotoCell(const CGRect& frame)
    : UICollectionViewCell(frame),
      m_background(new DrawnCanvas),
      m_container(new UIView),
      m_photo(new UIImageView),
      m_failed(new UIImageView(UIImage::imageNamed(QStringLiteral("failedImage")))),
      m_portrait(m_background->add<DrawnPicture>()),
      m_name(m_background->add<DrawnLabel>()),
      m_voteInfo(m_background->add<DrawnLabel>()),
      m_invite(new DrawnButton),
      m_vote(new DrawnButton),
      m_flower(new DrawnButton),
      m_flowerDetail(new DrawnButton),
      m_place(new DrawnCanvas),
      m_rankBg(m_place->add<DrawnPicture>()),
      m_rankText(m_place->add<DrawnLabel>()),
      m_rank(m_place->add<DrawnPicture>())
{
    setObjectName(QStringLiteral("ContestPhotoCell"));
    contentView()->addSubview(m_background);
    m_background->setBackgroundColor(S::cardBackground());
    m_background->layer()->setBorderWidth(S::kCardBorder);
    m_background->layer()->setBorderColor(S::cardBorderColor());
    m_background->setClipsToBounds(true);
    m_background->addSubview(m_container);
    // The photo's frame may be larger than the container, and this clipping is what crops it to
    // the square.
    m_container->setClipsToBounds(true);
    m_container->addSubview(m_photo);
    m_container->addSubview(m_failed);
    m_failed->setContentMode(UIViewContentModeScaleAspectFit);
    m_failed->setHidden(true);
    m_photo->setUserInteractionEnabled(true);
    m_photo->setObjectName(QStringLiteral("contestPhoto"));
    // The place canvas comes last, and after the container, so that it lies over the photo.
    for (UIView* v : std::initializer_list<UIView*>{m_invite, m_vote, m_flower, m_flowerDetail, m_place})
        m_background->addSubview(v);
    m_portrait->setBorder(S::kPortraitBorder, S::portraitBorderColor());
    // Half the side as corner radius turns the square portrait into a circle.
    m_portrait->setCornerRadius(S::kPortrait / 2);
    m_name->setFont(S::nameFont());
    m_name->setTextColor(S::nameColor());
    m_name->setLineBreakMode(NSLineBreakByTruncatingTail);
    m_invite->setImage(UIImage::imageNamed(QStringLiteral("contest_invite")), UIControlStateNormal);
    m_invite->setAccessibleName(QStringLiteral("拉票"));
    m_vote->setImage(UIImage::imageNamed(QStringLiteral("contest_vote")), UIControlStateNormal);
    m_vote->setTitleColor(S::voteTitleColor(), UIControlStateNormal);
    m_vote->titleLabel()->setFont(S::countFont());
    m_vote->setObjectName(QStringLiteral("contestVote"));
    m_vote->layer()->setCornerRadius(S::kVoteCorner);
    m_voteInfo->setFont(S::countFont());
    m_voteInfo->setTextColor(S::voteInfoColor());
    m_flower->setImage(UIImage::imageNamed(QStringLiteral("share_btn_flower")), UIControlStateNormal);
    m_flower->setTitleColor(S::flowerTitleColor(), UIControlStateNormal);
    m_flower->titleLabel()->setFont(S::countFont());
    m_flower->setObjectName(QStringLiteral("contestFlower"));
    m_flowerDetail->setImage(UIImage::imageNamed(QStringLiteral("contest_flower_list")), UIControlStateNormal);
    m_flowerDetail->setAccessibleName(QStringLiteral("鲜花详情"));
    // The place lets touches through to the photo under it, and is left out while it shows nothing.
    m_place->setUserInteractionEnabled(false);
    m_place->setHidden(true);
    m_rank->setHidden(true);
    m_rankBg->setHidden(true);
    m_rankBg->setBackgroundColor(S::rankBand());
    m_rankBg->setCornerRadius(S::kRankBandCorner);
    m_rankText->setHidden(true);
    m_rankText->setFont(S::rankFont());
    m_rankText->setTextColor(S::rankTextColor());
}

// Compares the proportions to find which side overflows, then scales the other to fit exactly. A
// 200x100 picture in a 100x100 container has ratio 2 against 1, so it becomes 200 wide and starts
// at x = -33.3, losing 33.3 on the left and 66.7 on the right. A 100x200 picture gets the same
// shift upwards.
CGRect ContestPhotoCell::aspectFillToSquare(const CGSize& picture, const CGSize& container)
{
    const CGFloat w = picture.width(), h = picture.height(), W = container.width(), H = container.height();
    // Written as a negated test so that a NaN side also ends here, and the divisions below never
    // see a zero.
    if (!(w >= 1 && h >= 1) || W <= 0 || H <= 0)
        return CGRect(0, 0, W, H);
    if (w / h > W / H) {
        const CGFloat width = w * H / h;
        return CGRect(-(width - W) / 3, 0, width, H);
    }
    const CGFloat height = h * W / w;
    return CGRect(0, -(height - W) / 3, W, height);
}

// Cuts the text to the width first and measures what is left. An empty text that is not null is 0
// wide but still has the font's height, up to the maximum.
CGSize ContestPhotoCell::actualStringSize(const QString& text, const UIFont& font, const CGSize& max)
{
    if (text.isNull())
        return CGSize(0, 0);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, max.width());
    return CGSize(std::min<CGFloat>(metrics.horizontalAdvance(shown), max.width()), std::min<CGFloat>(metrics.height(), max.height()));
}

// Held at 0 for a cell narrower than the gap, such as one made with an empty frame.
CGFloat ContestPhotoCell::cardWidth() const { return std::max<CGFloat>(0, bounds().width() - S::kCardGap); }

void ContestPhotoCell::resumeToDefaultStatus()
{
    m_container->setBackgroundColor(S::photoContainer());
    m_failed->setHidden(true);
}

// Only the parity of the index matters to the layout, which reads it to choose the card's left
// edge.
void ContestPhotoCell::setIndex(NSInteger index)
{
    m_index = index;
    // Laid out now, once: the list's own layout of the placed cell then finds nothing left to do.
    setNeedsLayout();
    layoutIfNeeded();
}

// Sets the visibility of medal, band and text on each call, so a reused cell keeps nothing from
// its former place. Rank 0 gives the picture "rank1", rank 3 gives "第4名", and a negative rank
// hides everything, as does rank 3 when only medals are wanted.
void ContestPhotoCell::showPlace(bool show, NSInteger rank, bool textFromFourth)
{
    const bool medal = show && rank >= 0 && rank <= 2;
    const bool text = show && rank >= 3 && textFromFourth;
    m_rank->setHidden(!medal);
    if (medal)
        m_rank->setImage(UIImage::imageNamed(QStringLiteral("rank%1").arg(rank + 1)));
    m_rankBg->setHidden(!text);
    m_rankText->setHidden(!text);
    m_place->setHidden(!medal && !text);
    if (!text)
        return;
    m_rankText->setText(QStringLiteral("第%1名").arg(rank + 1));
    // The text must be sized before the band, whose frame is the text's frame grown by the padding
    // on each side.
    m_rankText->sizeToFit();
    m_rankText->setFrame(CGRect(S::kRankTextOrigin, S::kRankTextOrigin, m_rankText->frame().width(), m_rankText->frame().height()));
    const CGRect t = m_rankText->frame();
    m_rankBg->setFrame(CGRect(t.x() - S::kRankBandPadX, t.y() - S::kRankBandPadY, t.width() + 2 * S::kRankBandPadX,
                              t.height() + 2 * S::kRankBandPadY));
}

void ContestPhotoCell::onDownloadImageFailed()
{
    m_failed->setHidden(false);
    m_container->setBackgroundColor(S::photoFailedContainer());
}

// Drops the old picture first, so a reused cell does not show it in the new entry's frame. The
// pixel size is stored because later layout passes crop by it. The failed mark is left as it is;
// resumeToDefaultStatus clears that.
void ContestPhotoCell::layoutPhoto(int pixelWidth, int pixelHeight)
{
    m_photo->setImage(UIImage());
    m_pixels = CGSize(pixelWidth, pixelHeight);
    placePhoto();
}

void ContestPhotoCell::placePhoto()
{
    const CGFloat side = cardWidth();
    m_container->setFrame(CGRect(0, 0, side, side));
    m_photo->setFrame(aspectFillToSquare(m_pixels, CGSize(side, side)));
    m_failed->setFrame(CGRect((side - S::kFailedSide) / 2, (side - S::kFailedSide) / 2, S::kFailedSide, S::kFailedSide));
}

// A flower count below 1 is written as 0, so -2 shows " 0", while votes and voters are written as
// given. The row is placed again because a longer title widens its button.
void ContestPhotoCell::showCounts(int votes, int voters, int flowers)
{
    m_vote->setTitle(QString::number(votes), UIControlStateNormal);
    m_flower->setTitle(QStringLiteral(" %1").arg(flowers >= 1 ? flowers : 0), UIControlStateNormal);
    m_voteInfo->setText(QStringLiteral("来自%1个亲友").arg(voters));
    placeCountRow();
}

void ContestPhotoCell::showName(const QString& name)
{
    m_name->setText(name);
    placeName();
}

void ContestPhotoCell::placeName()
{
    // The four paddings are those left of the portrait, between portrait and name, between name
    // and invite button, and right of that button.
    const CGFloat room = cardWidth() - S::kPortrait - S::kInviteSide - 4 * S::kInfoPadding;
    const QString name = m_name->text();
    // A name of one line is measured by the label's own layout, which then draws it as it is; one with line
    // breaks keeps the measure of the whole text.
    const bool oneLine = !name.contains(QLatin1Char('\n')) && !name.contains(QChar::LineSeparator);
    const CGFloat width = room <= 0 ? 0
                          : oneLine ? std::min(m_name->lineWidthWithin(room), room)
                                    : actualStringSize(name, m_name->font(), CGSize(room, S::kNameHeight)).width();
    const CGFloat infoY = cardWidth() + S::kInfoPadding;
    m_name->setFrame(CGRect(S::kPortrait + 2 * S::kInfoPadding, infoY + (S::kPortrait - S::kNameHeight) / 2, width, S::kNameHeight));
}

// Places the row from both ends inwards: the vote button at the left, the flower list at the right
// with the flower button against it. The voters' line gets what remains, or width 0 when the
// buttons leave no room, so this order has to stay.
void ContestPhotoCell::placeCountRow()
{
    const CGFloat side = cardWidth(), y = side + S::kPortrait + 2 * S::kInfoPadding;
    // Centres the row in the height left under the portrait row.
    const CGFloat rowY = y + (S::kCellInfoHeight - S::kPortrait - 2 * S::kInfoPadding - S::kCountRowHeight) / 2;
    // The buttons are as wide as their titles need, but not below a minimum, so a one-digit count
    // keeps a usable button.
    const auto fit = [](UIButton* b) {
        const CGSize s = b->sizeThatFits(CGSize(1000, S::kCountRowHeight));
        return std::max<CGFloat>(S::kCountButtonMinWidth, s.width());
    };
    m_vote->setFrame(CGRect(S::kInfoPadding, rowY, fit(m_vote), S::kCountRowHeight));
    m_flowerDetail->setFrame(CGRect(side - S::kInfoPadding - S::kFlowerDetailSide, rowY + (S::kCountRowHeight - S::kFlowerDetailSide) / 2,
                                    S::kFlowerDetailSide, S::kFlowerDetailSide));
    const CGFloat flowerWidth = fit(m_flower);
    m_flower->setFrame(CGRect(m_flowerDetail->frame().x() - flowerWidth, rowY, flowerWidth, S::kCountRowHeight));
    const CGFloat infoLeft = m_vote->frame().x() + m_vote->frame().width() + S::kInfoPadding;
    m_voteInfo->setFrame(CGRect(infoLeft, rowY, std::max<CGFloat>(0, m_flower->frame().x() - infoLeft - S::kInfoPadding), S::kCountRowHeight));
}

// Only the background is shifted for the column; the other frames are relative to the card and
// start from 0. Name and count row go through the same helpers as showName and showCounts, so a
// change of cell width and a change of text give the same result.
void ContestPhotoCell::layoutSubviews()
{
    UICollectionViewCell::layoutSubviews();
    const CGFloat side = cardWidth();
    m_background->setFrame(CGRect(m_index % 2 == 0 ? S::kCardLeftEven : 0, 0, side, bounds().height()));
    m_place->setFrame(CGRect(0, 0, side, bounds().height()));
    placePhoto();
    const CGFloat infoY = side + S::kInfoPadding;
    m_portrait->setFrame(CGRect(S::kInfoPadding, infoY, S::kPortrait, S::kPortrait));
    placeName();
    m_invite->setFrame(CGRect(side - S::kInfoPadding - S::kInviteSide, infoY + (S::kPortrait - S::kInviteSide) / 2, S::kInviteSide, S::kInviteSide));
    m_rank->setFrame(CGRect(S::kInfoPadding, 0, S::kMedalWidth, S::kMedalHeight));
    placeCountRow();
}
