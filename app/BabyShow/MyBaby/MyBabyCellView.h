#pragma once
// One of the user's own contest entries in their grid: the photo cropped into a square, the review state or the
// current place ("审核中", "审核未通过", "目前排名: N"), the vote count and the flower count. Only an approved entry
// can be opened, voted for, canvassed or sent flowers; the delete button works in every state and asks the host.
#include "BabyShow/MyBaby/ui/UploadCellView.h"
#include "Manager/Model/OLShare.h"
#include "uikit/UIKit.h"

class OLAsyncResult;

class BabyDeleteDelegate {
public:
    virtual ~BabyDeleteDelegate() = default;
    virtual void onBabyDelete(const OLSharePtr& share) = 0;
};

class MyBabyCellView : public UICollectionViewCell {
    Q_OBJECT
public:
    static inline const QString kIdentifier = QStringLiteral("MyBabyCellView");
    MyBabyCellView();

    // The state line of an entry in review state STATUS at place RANK; null for a state the line does not show
    // (the line then keeps its text).
    static QString rankingText(int status, int rank);
    // The square frame of a picture of SIZE in a square of SIDE: the picture keeps its proportions and fills the
    // square (centred); a side below 1 (or a size not given) fills the square.
    static CGRect aspectFillToSquare(const CGSize& size, CGFloat side);

    const OLSharePtr& share() const { return m_share; }
    void setShare(const OLSharePtr& share);
    BabyDeleteDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(BabyDeleteDelegate* d) { m_delegate.set(d); }
    void showShareInfo();

    UIView* viewImgContainer() const { return m_container; }
    UIImageView* imgViewPhoto() const { return m_photo; }
    UIImageView* imgViewFailed() const { return m_failed; }
    UILabel* lblRanking() const { return m_ranking; }
    UIButton* btnVote() const { return m_vote; }
    UILabel* lblVoteNum() const { return m_voteNum; }
    UIButton* btnShare() const { return m_canvass; }
    UIButton* btnFlower() const { return m_flower; }
    UIButton* btnFlowerDetail() const { return m_flowerDetail; }
    UIButton* btnDelete() const { return m_delete; }

    void imageTapped();
    void btnVotePressed();
    void asyncCallbackPraiseShare(const OLAsyncResult& result);
    void btnSharePressed();
    void btnDeletePressed();
    void btnFlowerClicked();
    void btnFlowerDetailClicked();
    void layoutSubviews() override;

private:
    void onDownloadImageFailed();
    void layoutPhoto();
    UIViewController* owner() const;

    OLSharePtr m_share;
    UIWeak<BabyDeleteDelegate> m_delegate;
    UIView* m_container;
    UIImageView* m_photo;
    UIImageView* m_failed;
    UILabel* m_ranking;
    UIButton* m_vote;
    UILabel* m_voteNum;
    UIButton* m_canvass;
    UIButton* m_flower;
    UIButton* m_flowerDetail;
    UIButton* m_delete;
};
