#pragma once
// The own profile editor ("UserInfo" of "SettingTVM"): portrait, name, signature, gender, area, job, birthday
// (with the age and star sign it gives) and WeChat number. Each row opens the shared one-value editor of the
// "Setting" storyboard; the label takes the new value at once and the change goes to the account manager. A
// refused change is shown and the labels go back to the stored account; a text whose change a lost connection
// stopped stays typed for the next try, also over a record that arrives meanwhile. The gender can be chosen once:
// only while it is unset (−1, shown as "未设置").
#include "Common/AccSettingDelegate.h"
#include "SettingCommon.h"

#include <QHash>
#include <functional>
#include <vector>

class OLNotification;

class SetTvmUserInfoVController : public SettingStaticTableController, public AccSettingDelegate, public UIActionSheetDelegate {
    Q_OBJECT
public:
    enum Tag { kPortrait = 100, kName, kSign, kGender, kArea, kJob, kBirthday, kAge, kStar, kWeChat };
    static constexpr NSInteger kTagPhotoSheet = 10000;
    static constexpr CGFloat kUploadSide = 320;

    // Where pictures come from: SOURCE 0 the camera (FRONT for the front one), 1 the photo library. Answers false
    // when the source is not available; otherwise PICKED gets the picture once the user has chosen (and squared) it.
    // By default (and after null) the desktop's OLImagePickerController.
    using ImagePicker = std::function<bool(UIViewController* over, int source, bool front, std::function<void(const UIImage&)> picked)>;
    static void setImagePicker(ImagePicker picker);

    SetTvmUserInfoVController();
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void showAccount();
    void adjustlable(UILabel* label);
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    // Opens the editor of KEY with its current value.
    void settingStart(const QString& key, const QString& value);
    void settingFinished(const QString& key, const QString& value) override;
    void settingCanceled(const QString&) override {}
    void CBSetting(const OLAsyncResult& result);
    void tapChangeHeadImage();
    void showPicOperations(int mode);
    void actionSheetDidDismissWithButtonIndex(UIActionSheet* sheet, NSInteger index) override;
    // The chosen picture: reduced, stored in a temporary PNG file, shown and uploaded as the portrait.
    void imagePickerControllerDidFinishPickingImage(const UIImage& image);
    // Pictures wider or taller than 320 points are drawn into 320 by 320; smaller ones stay as they are.
    static UIImage imageWithImage(const UIImage& image);
    void PhotoPickedModify(const UIImage& image, const QString& path);
    void cbModifyProtrait(const OLAsyncResult& result);
    void onAccountInfoChanged(const OLNotification& n);
    void onLoginStatusChanged(const OLNotification&) {}

    UIImageView* portraitView() const { return m_portraitView; }
    UILabel* lbName() const { return m_lbName; }
    UILabel* lbNumber() const { return m_lbNumber; }
    UILabel* lblSignOrRemark() const { return m_lblSign; }
    UILabel* lblGender() const { return m_lblGender; }
    UILabel* lblBirthday() const { return m_lblBirthday; }
    UILabel* lblCity() const { return m_lblCity; }
    UILabel* lbage() const { return m_lbage; }
    UILabel* lbStar() const { return m_lbStar; }
    UILabel* lbJob() const { return m_lbJob; }
    UILabel* lblMyWeixin() const { return m_lblMyWeixin; }
    bool isPickingImg() const { return m_picking; }

private:
    void send(int item, const QVariant& value);
    // The text fields (name, sign or remark, city, job, WeChat): the editor's key, the account item, the label.
    struct TextField {
        const char* key;
        int item;
        UILabel* SetTvmUserInfoVController::*label;
    };
    static const std::vector<TextField>& textFields();
    // The label of a text field's account item, null for another item.
    UILabel* textLabel(int item) const;

    // Texts typed and not yet taken by the service, by account item: shown over any record that arrives meanwhile,
    // and kept for the next try when a lost connection stopped their edit.
    QHash<int, QString> m_typed;

    UIImageView* m_portraitView = nullptr;
    UILabel* m_lbName = nullptr;
    UILabel* m_lbNumber = nullptr;
    UILabel* m_lblSign = nullptr;
    UILabel* m_lblGender = nullptr;
    UILabel* m_lblBirthday = nullptr;
    UILabel* m_lblCity = nullptr;
    UILabel* m_lbage = nullptr;
    UILabel* m_lbStar = nullptr;
    UILabel* m_lbJob = nullptr;
    UILabel* m_lblMyWeixin = nullptr;
    bool m_picking = false;
    int m_photoPickMode = 0;
};
