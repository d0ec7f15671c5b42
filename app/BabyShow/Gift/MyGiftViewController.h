#pragma once
// My gifts ("MyGiftView" of "Gift", pushed by the catalogue): the gifts the user received ("收到的礼物", selected
// when the screen opens) or sent ("送出的礼物"), each tab showing its own list from the gift manager, one row per
// user gift with the gift's picture, title and content. A row's detail button opens the overlay with that row's
// picture, title and content over a dimming mask; a tap on the mask closes both.
#include "BabyShow/Gift/MyGiftViewCell.h"
#include "Common/BaseViewController.h"

class OLAsyncResult;

class MyGiftViewController : public BaseUIViewController,
                             public UITableViewDataSource,
                             public UITableViewDelegate,
                             public MyGiftViewCellDelegate {
    Q_OBJECT
public:
    static constexpr int kPageCount = 20;

    MyGiftViewController() = default;
    void loadView() override;
    void viewDidLoad() override;

    const QList<OLUserGiftPtr>& giftList() const { return m_giftList; }
    UIButton* btnRecv() const { return m_btnRecv; }
    UIButton* btnSend() const { return m_btnSend; }
    UITableView* tableviewGift() const { return m_tableviewGift; }
    UIView* viewMask() const { return m_viewMask; }
    UIView* viewDetail() const { return m_viewDetail; }
    UIImageView* detailPicture() const { return m_detailPicture; }
    UILabel* detailTitle() const { return m_detailTitle; }
    UILabel* detailContent() const { return m_detailContent; }
    // Shows LIST as the current tab's reply (the screenshots' sample gifts).
    void showGifts(const QList<OLUserGiftPtr>& list);

    void btnGiftToggled(UIButton* sender);
    void GestureMaskClick();
    void MyGiftCellDetail(const OLUserGiftPtr& userGift) override;

    NSInteger tableViewNumberOfRowsInSection(UITableView* tableView, NSInteger section) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void initUIButtons();
    void initUITables();
    void requestGifts();
    void CBReceptGift(const OLAsyncResult& result, bool sent);
    void layoutParts();

    QList<OLUserGiftPtr> m_giftList;
    UIView* m_viewTop = nullptr;
    UIButton* m_btnRecv = nullptr;
    UIButton* m_btnSend = nullptr;
    UITableView* m_tableviewGift = nullptr;
    UIView* m_viewMask = nullptr;
    UIView* m_viewDetail = nullptr;
    UIImageView* m_detailPicture = nullptr;
    UILabel* m_detailTitle = nullptr;
    UILabel* m_detailContent = nullptr;
};
