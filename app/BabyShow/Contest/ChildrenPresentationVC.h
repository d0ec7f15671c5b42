#pragma once
// ChildrenPresentationVC (the initial scene of "ChildrenPresentation"): the baby-show contest around its activity:
// the activity banner (the rules picture, which opens the invitation page; "活动规则" opens the activity page), two
// tabs "最新" and "最热" over two grids stacked in one container (the other hidden), "我的" and "发布" on the bar.
// The banner slides up once a grid moves towards its end and slides back after a drag back towards the top longer
// than the rules picture is high. The drag being tracked and where it began are this screen's own: neither another
// screen nor the other grid's scrolling starts or continues it.
#include "BabyShow/Contest/PhotoListVC.h"

class ContestPublisher;

class ChildrenPresentationVC : public UIViewController {
    Q_OBJECT
public:
    ChildrenPresentationVC();

    PhotoListVC* newVC() const { return m_newVC; }
    PhotoListVC* hotVC() const { return m_hotVC; }
    UIView* viewActivity() const { return m_viewActivity; }
    UIImageView* imgViewActivityRule() const { return m_rule; }
    UIView* viewTab() const { return m_viewTab; }
    UIButton* btnNew() const { return m_btnNew; }
    UIButton* btnHot() const { return m_btnHot; }
    UIView* viewLine() const { return m_viewLine; }
    bool isTrackingDragBack() const { return m_tracking; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void btnRandNewPressed();
    void btnRankHotPressed();
    // A grid's content offset moved from OLD_Y to NEW_Y.
    void contentOffsetChanged(CGFloat oldY, CGFloat newY);
    void amendContentOffset(UICollectionView* collectionView);
    void btnMyBabyPressed();
    void btnPublishClicked();
    void btnActivityRulePressed();
    void imageTapped();
    void btnBackPressed();

private:
    void loadPhotoList();
    void select(PhotoListVC* shown, PhotoListVC* hidden, UIButton* on, UIButton* off);
    void observe(PhotoListVC* list);

    PhotoListVC* m_newVC = nullptr;
    PhotoListVC* m_hotVC = nullptr;
    UIView* m_viewActivity = nullptr;
    UIImageView* m_rule = nullptr;
    UIButton* m_btnRule = nullptr;
    UIView* m_viewTab = nullptr;
    UIButton* m_btnNew = nullptr;
    UIButton* m_btnHot = nullptr;
    UIView* m_viewLine = nullptr;
    UIView* m_viewPresentation = nullptr;
    ContestPublisher* m_publisher = nullptr;
    // The banner's tracking of a drag back towards the top, for this screen only.
    bool m_tracking = false;
    CGFloat m_anchor = 0;
    QHash<UICollectionView*, CGFloat> m_lastY;
};
