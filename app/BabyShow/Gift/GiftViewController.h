#pragma once
// The gift catalogue ("GiftView", the initial scene of "Gift"): the grid of the gift manager's catalogue
// (reloaded on "ol.event.giftlistupdate"); a tapped gift opens the overlay, which after its 0.6 s animation shows
// the gift's picture; the overlay's "送给亲友" follows "sendGiftSegue", which hands the send screen the last tapped
// gift (every segue closes the overlay first); "我的礼物" opens my gifts.
#include "BabyShow/Gift/GiftCollectionViewController.h"
#include "Common/BaseViewController.h"

class OLNotification;

class GiftViewController : public BaseUIViewController, public GiftCollectionViewDelegate {
    Q_OBJECT
public:
    GiftViewController() = default;
    ~GiftViewController() override;
    void loadView() override;
    void viewDidLoad() override;

    const OLGiftPtr& selectGift() const { return m_selectGift; }
    GiftCollectionViewController* controllerGift() const { return m_controllerGift; }
    UIView* viewGiftDetail() const { return m_viewGiftDetail; }
    UIImageView* imageviewGiftDetail() const { return m_imageviewGiftDetail; }
    UIButton* btnGiftDetailNext() const { return m_btnGiftDetailNext; }
    UIButton* btnGiftDetailClose() const { return m_btnGiftDetailClose; }
    UIButton* btnMyGift() const { return m_btnMyGift; }

    void giftCellShowDetail(GiftCollectionViewCell* cell, const OLGiftPtr& gift) override;
    void showUIGiftDetail(bool show, const OLGiftPtr& gift);
    void btnGiftDetailCloseClicked();
    void btnMyGiftClicked();
    void prepareForSegue(UIStoryboardSegue* segue, QObject* sender) override;
    // Hands the grid GIFTS as the catalogue (the screenshots' sample catalogue).
    void showGifts(const QList<OLGiftPtr>& gifts);

private:
    void initCollectionGift();
    void initUIGiftDetail();
    void updateCollectionGift();
    void onGiftListUpdate(const OLNotification& notification);
    void layoutParts();

    OLGiftPtr m_selectGift;
    GiftCollectionViewController* m_controllerGift = nullptr;
    UIView* m_viewGiftList = nullptr;
    UIView* m_viewGiftDetail = nullptr;
    UIView* m_detailCard = nullptr;
    UIImageView* m_imageviewGiftDetail = nullptr;
    UILabel* m_detailTitle = nullptr;
    UIButton* m_btnGiftDetailNext = nullptr;
    UIButton* m_btnGiftDetailClose = nullptr;
    UIButton* m_btnMyGift = nullptr;
};
