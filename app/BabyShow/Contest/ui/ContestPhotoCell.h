#pragma once
// The grid cell of a contest entry, which only draws: a bordered card (its left edge 10 points in for the left
// column), the entry's photo cropped into a square (a failed-picture mark on grey when it could not be loaded), the
// author's round portrait and name, the invite button, the vote button whose title is the vote count, the line of
// relatives and friends who voted, the flower button whose title is the flower count, the flower-list button, and
// the entry's place (a medal for places 1 to 3, "第N名" on a band from place 4 on). The cells of the lists fill it.
// The card draws the portrait, name and voters' line itself, and a canvas over the photo draws the place; the
// photo (tapped and loaded with an indicator) and the buttons are views.
#include "Common/ui/DrawnParts.h"

class ContestPhotoCell : public UICollectionViewCell {
    Q_OBJECT
public:
    explicit ContestPhotoCell(const CGRect& frame = CGRectZero);

    // The photo's frame in a WxH container for a picture of SIZE: scaled to fill the container, the overflow cut
    // one third before and two thirds after. A size without area fills the container.
    static CGRect aspectFillToSquare(const CGSize& picture, const CGSize& container);
    // The size TEXT takes in FONT within MAX (one line, cut at its end); a null text measures 0 by 0.
    static CGSize actualStringSize(const QString& text, const UIFont& font, const CGSize& max);

    // White container, no failed mark.
    void resumeToDefaultStatus();
    // The card's left edge follows the column of INDEX (10 for even, 0 for odd).
    void setIndex(NSInteger index);
    NSInteger index() const { return m_index; }
    // The place of 0-based RANK: medal "rank1".."rank3" for 0..2, "第N名" on its band from 3 on, with
    // TEXT_FROM_FOURTH false only medals; nothing when SHOW is false.
    void showPlace(bool show, NSInteger rank, bool textFromFourth = true);
    // The failed-picture state: the mark shown on a grey container.
    void onDownloadImageFailed();
    // The square container of the cell's width, the photo in it for a picture of WxH pixels (filling it when
    // either side is below 1).
    void layoutPhoto(int pixelWidth, int pixelHeight);
    // The counts: the vote title "%d", the voters' line "来自%d个亲友", the flower title " %d" (0 for none or fewer).
    void showCounts(int votes, int voters, int flowers);
    // The author's name, its label as wide as the text within the room beside the portrait and invite button.
    void showName(const QString& name);

    UIView* viewBackground() const { return m_background; }
    UIView* viewImgContainer() const { return m_container; }
    UIImageView* imgViewPhoto() const { return m_photo; }
    UIImageView* imgViewFailed() const { return m_failed; }
    DrawnPicture* imgViewPortrait() const { return m_portrait; }
    DrawnLabel* lblName() const { return m_name; }
    UIButton* btnInvite() const { return m_invite; }
    UIButton* btnVote() const { return m_vote; }
    DrawnLabel* lblVoteInfo() const { return m_voteInfo; }
    UIButton* btnFlower() const { return m_flower; }
    UIButton* btnFlowerDetail() const { return m_flowerDetail; }
    DrawnPicture* imgViewRank() const { return m_rank; }
    DrawnPicture* viewRankBg() const { return m_rankBg; }
    DrawnLabel* lblRank() const { return m_rankText; }

    void layoutSubviews() override;

private:
    CGFloat cardWidth() const;
    void placeCountRow();
    // The container, photo and failed mark for the cell's width and the picture's pixels.
    void placePhoto();
    void placeName();

    NSInteger m_index = 0;
    CGSize m_pixels = CGSize(0, 0);
    DrawnCanvas* m_background;
    UIView* m_container;
    UIImageView* m_photo;
    UIImageView* m_failed;
    DrawnPicture* m_portrait;
    DrawnLabel* m_name;
    DrawnLabel* m_voteInfo;
    UIButton* m_invite;
    UIButton* m_vote;
    UIButton* m_flower;
    UIButton* m_flowerDetail;
    // Over the photo: the medal, or the band and its text.
    DrawnCanvas* m_place;
    DrawnPicture* m_rankBg;
    DrawnLabel* m_rankText;
    DrawnPicture* m_rank;
};
