#pragma once
// The profile page ("AccoutInfo" of "Setting"): the own account (name, gender while it is not given, birthday,
// area, signature, portrait and picture wall editable) or another user of the service (read-only, with the remark
// name, message, calls, add as contact, delete and black list). Values change through the field editors, which
// answer through AccSettingDelegate. The picture wall under the header is a grid of up to eight photos; the page
// owns its picture-wall manager.
#include "Common/AccSettingDelegate.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLAccount.h"
#include "Manager/Model/OLBuddy.h"
#include "Manager/Model/OLPicWall.h"
#include "Setting/OLImagePickerController.h"

class OLAsyncResult;
class OLAsyncCallback;
class OLNotification;
class OLPicWallManager;
class OLError;

// One photo of the grid, or the add tile (an empty address).
class PicWallCell : public UICollectionViewCell {
    Q_OBJECT
public:
    explicit PicWallCell(const CGRect& frame = CGRectZero);
    void setPicWall(const QString& url);
    UIImageView* PicWallImage() const;
    UIImageView* addImage() const { return m_addImage; }
    UIButton* deleteButton() const { return m_deleteButton; }
    // Edit mode: the picture turns back and forth by 0.03 radians.
    void setWobbling(bool on);
    bool isWobbling() const { return m_wobble != nullptr; }
    // What a tap and a long press on the photo do (set by the grid's owner each time the cell is filled).
    std::function<void(int index)> onTap;
    std::function<void(int index)> onLongPress;

private:
    class WobbleImageView;
    WobbleImageView* m_image;
    UIImageView* m_addImage;
    UIButton* m_deleteButton;
    class QVariantAnimation* m_wobble = nullptr;
};

class SettingAcctViewController : public BaseTableViewController,
                                  public AccSettingDelegate,
                                  public UICollectionViewDataSource,
                                  public UICollectionViewDelegate,
                                  public UICollectionViewDelegateFlowLayout,
                                  public OLImagePickerDelegate {
    Q_OBJECT
public:
    // The rows, in the page's order.
    enum Row { RowName, RowSignOrRemark, RowPhone, RowGender, RowBirthday, RowConstellation, RowCity, RowJob, RowCompany,
               RowSchool, RowTag, RowGift, RowEMail, RowOperate, RowCount };
    static constexpr int kMaxWallPhotos = 8;

    SettingAcctViewController();
    ~SettingAcctViewController() override;

    void viewDidLoad() override;
    bool isCurrentUser() const;
    bool isMayFriend() const;
    void adjustBuddyLayout();
    void refreshAccount(const OLAccountPtr& account);
    void refreshBuddyInfo(const OLBuddyPtr& buddy);
    static QString getAreaStringBycode(const QString& code);
    static QString getConstellationString(int sign);
    // "男" for 1, "女" for 0, "未设置" for a gender not given.
    static QString genderText(int gender);

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return RowCount; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool shouldPerformSegueWithIdentifier(const QString& identifier, QObject* sender) override;
    void prepareForSegue(UIStoryboardSegue* segue, QObject* sender) override;
    // The row's editor, when the page lets it open (the tap on a row).
    void openRow(Row row);

    void settingFinished(const QString& key, const QString& value) override;
    void CBSetting(const OLAsyncResult& result);
    void asyncModifyBuddyAliasCallback(const OLAsyncResult& result);
    void handleModifyBuddyAliasError(const OLError& error);
    void onAccountInfoChanged(const OLNotification& n);
    void buddysInfoChanged(const OLNotification& n);
    void buddysListChanged(const OLNotification& n);
    void onCallStatusChange(const OLNotification& n);

    void backBtnClicked();
    void rightBarButtonAction();
    void btnMessagePressed();
    void btnVideoPressed();
    void btnAudioPressed();
    void btnAddFriendPressed();
    void asyncAddBuddyCallback(const OLAsyncResult& result);
    void handleError(const OLError& error);
    // Delete and black list wait for the service: the page pops (or toasts) only when it agreed.
    void deleteContact();
    void addToBlackList();

    // The picture wall.
    NSInteger collectionViewNumberOfItemsInSection(UICollectionView*, NSInteger) override;
    UICollectionViewCell* collectionViewCellForItemAtIndexPath(UICollectionView* collectionView, const NSIndexPath& indexPath) override;
    void longPressProfileImage(int index);
    void tapCollectionView();
    void tapProfileImage(int index);
    void deletePhoto(int index);
    void cbdeletePicWall(const OLAsyncResult& result);
    void onPicWallChanged(const OLNotification& n);
    void cbAsyncGetPicList(const OLAsyncResult& result);
    void tapChangeHeadImage();
    // 0: the portrait, 1: a new wall photo.
    void showPicOperations(int mode);
    void pickSource(NSInteger buttonIndex);
    void imagePickerControllerDidFinishPickingImage(OLImagePickerController* picker, const UIImage& image) override;
    void imagePickerControllerDidCancel(OLImagePickerController* picker) override;
    // Pictures of 320 points or more on a side are redrawn into 320 x 320.
    static UIImage imageWithImage(const UIImage& image);
    void PhotoPickedModify(const UIImage& image, const QString& path);
    void PhotoPickedPicWall(const UIImage& image, const QString& path);
    void cbUploadPicWall(const OLAsyncResult& result);
    void PicWallReload(bool fetch);

    // For tests and screenshots.
    OLPicWallManager* picWallManager() const { return m_picWallManager; }
    const OLPicWallList& picWalllist() const { return m_picWalllist; }
    bool picWallDelete() const { return m_picWallDelete; }
    int picDeleteIndex() const { return m_picDeleteIndex; }
    bool isPickingImg() const { return m_isPickingImg; }
    UICollectionView* picWallView() const { return m_picWallView; }
    UITableViewCell* cell(Row row) const { return m_cells[row]; }
    UILabel* valueLabel(Row row) const;
    UIImageView* portraitView() const { return m_portraitView; }
    UILabel* lbDispName() const { return m_lbDispName; }
    UILabel* lbVelotaId() const { return m_lbVelotaId; }
    UIButton* btnMessage() const { return m_btnMessage; }
    UIButton* btnAddFriend() const { return m_btnAddFriend; }
    UIButton* btnVideo() const { return m_btnVideo; }
    UIButton* btnAudio() const { return m_btnAudio; }
    UIButton* btnBlackList() const { return m_btnBlackList; }
    UIBarButtonItem* rightItem() const { return m_rightItem; }

private:
    static QString segueOf(Row row);
    void buildHeader();
    void buildCells();
    void buildOperateRow();
    void showPerson(const QString& name, const QString& id, const QString& portrait, int gender, int age, const QString& year,
                    const QString& month, const QString& day, const QString& signOrAlias, int constellation, const QString& area,
                    const QString& mobile);
    void sendItem(int item, const QVariant& value);
    void sendBirthday(const QDate& date);
    void sendBirthdayItem(const QDate& date, int item);
    void finishDeleteAnimation(int index);
    // The answer of an action shown with the waiting overlay: the overlay goes, then the error or ON_SUCCESS
    // (which runs only while the page is alive).
    OLAsyncCallback afterWaiting(std::function<void()> onSuccess);
    UIView* windowView();

    UITableViewCell* m_cells[RowCount] = {};
    UIView* m_headerView = nullptr;
    UIView* m_headView = nullptr;
    UIImageView* m_portraitView = nullptr;
    UILabel* m_lbDispName = nullptr;
    UILabel* m_lbVelotaId = nullptr;
    UILabel* m_lbStar = nullptr;
    UILabel* m_ageLabel = nullptr;
    UIImageView* m_genderImage = nullptr;
    UIView* m_operateView = nullptr;
    UIButton* m_btnMessage = nullptr;
    UIButton* m_btnAddFriend = nullptr;
    UIButton* m_btnVideo = nullptr;
    UIButton* m_btnAudio = nullptr;
    UIButton* m_btnSendGift = nullptr;
    UIButton* m_btnBlackList = nullptr;
    UIBarButtonItem* m_rightItem = nullptr;
    UICollectionView* m_picWallView = nullptr;
    OLPicWallManager* m_picWallManager = nullptr;
    OLPicWallList m_picWalllist;
    bool m_picWallDelete = false;
    int m_picDeleteIndex = -1;
    int m_photoPickMode = 0;
    bool m_isPickingImg = false;
    bool m_ownPage = true;
    QPointer<OLImagePickerController> m_picker;
};
