#pragma once
// A vote card that only draws: its frame view with the picture area (the entry's picture, the vote and pass
// badges) and the bar under it (the author's portrait and name, the vote count, the flower count and the flower
// list button), and one of three decoration sets along the card's edges, each whole inside the card. It lays its subviews out for whatever size it is given
// (updateSubViewLayout); the screen sizes and moves it, and the card beside the screens fills it from an entry.
#include "uikit/UIKit.h"

#include <optional>

class VoteCardView : public UIView {
    Q_OBJECT
public:
    explicit VoteCardView(const CGRect& frame = CGRect(0, 0, 260, 321));

    // 0, 1 or 2 shows that decoration set; any other value none.
    NSUInteger schemeIndex() const { return m_schemeIndex; }
    void setSchemeIndex(NSUInteger index);

    // The bar's texts: " %d" of each count (0 for none or less), the name cut before the vote count.
    void setCounts(const QString& name, int votes, int flowers);
    // The picture's pixel size, when the entry carries one (else the picture fills its area).
    void setPictureSize(const std::optional<CGSize>& pixels);
    void updateSubViewLayout();
    CGRect aspectFillToSquareWithImageSize(const CGSize& size) const;
    void layoutImagePhotoViewWithImageSize(const CGSize& size);

    // The vote badge (PRAISE) or the pass badge shown at PERCENT opacity; the other one is left as it is.
    void updateStatusForPraise(bool praise, CGFloat percent);
    void resumeStatus();

    UIView* viewContainer() const { return m_viewContainer; }
    UIView* viewImgContainer() const { return m_viewImgContainer; }
    UIView* viewBar() const { return m_viewBar; }
    UIImageView* imgViewPhoto() const { return m_imgViewPhoto; }
    UIImageView* imgViewPortrait() const { return m_imgViewPortrait; }
    UILabel* lblName() const { return m_lblName; }
    UIButton* btnVote() const { return m_btnVote; }
    UIButton* btnFlower() const { return m_btnFlower; }
    UIButton* btnFlowerDetail() const { return m_btnFlowerDetail; }
    UIImageView* imgViewPraise() const { return m_imgViewPraise; }
    UIImageView* imgViewIgnore() const { return m_imgViewIgnore; }
    // The eight decoration views: sets 0 (flower, text, heart), 1 (flower top, baby, ball), 2 (text2, flower2).
    enum Decoration { kFlower, kText, kHeart, kFlowerTop, kBaby, kBall, kText2, kFlower2, kDecorationCount };
    UIImageView* decoration(Decoration d) const { return m_decorations[d]; }
    // The decorations of a set, in the order above.
    static QList<Decoration> decorationsOfScheme(NSUInteger index);

private:
    void layoutBar();
    void placeDecorations();

    NSUInteger m_schemeIndex = 0;
    std::optional<CGSize> m_pixels;
    UIView* m_viewContainer;
    UIView* m_viewImgContainer;
    UIView* m_viewBar;
    UIImageView* m_imgViewPhoto;
    UIImageView* m_imgViewPortrait;
    UILabel* m_lblName;
    UIButton* m_btnVote;
    UIButton* m_btnFlower;
    UIButton* m_btnFlowerDetail;
    UIImageView* m_imgViewPraise;
    UIImageView* m_imgViewIgnore;
    UIImageView* m_decorations[kDecorationCount];
};

// The tip at the back of the stack when the entries have run out: a picture over the text.
class NoPhotoTipView : public UIView {
    Q_OBJECT
public:
    explicit NoPhotoTipView(const CGRect& frame = CGRect(0, 0, 260, 321));
    UILabel* textLabel() const { return m_text; }
    void layoutSubviews() override;

private:
    UIImageView* m_picture;
    UILabel* m_text;
};
