#pragma once
// The form that creates a group, or corrects one of the user's groups under review or refused ("GroupCreate" of
// "GroupView"; editGroupId names the group to correct, score the user's points for a new one). Rows: the picture
// (the group's, else the own portrait), the name, the description, the gender and the area limit, each opening
// its editor; the points texts and "创建" under them. Editing works on a copy of the group: leaving unsaved leaves
// the group as it was, a saved change reaches the cached group through the manager. A group that is not cached is
// fetched; when that fails the error is said and the form closes. Saving checks the picture (the group's or the own
// portrait), the name and a description of 15 to 300 characters and lists what is missing in the pop-up; while a
// save is under way the button stays off. A chosen area limit becomes the user's own area only when the profile
// has none yet.
#include "Common/AccSettingDelegate.h"
#include "Common/BaseViewController.h"
#include "Manager/Model/OLGroup.h"

class OLAsyncResult;

class GroupCreateVController : public BaseTableViewController, public AccSettingDelegate {
    Q_OBJECT
    Q_PROPERTY(QString editGroupId READ editGroupId WRITE setEditGroupId)
    Q_PROPERTY(int score READ score WRITE setScore)
public:
    enum Tag { kTagName = 100, kTagContent = 101, kTagGender = 102, kTagArea = 103, kTagPicture = 110 };
    GroupCreateVController();

    QString editGroupId() const { return m_editGroupId; }
    void setEditGroupId(const QString& v) { m_editGroupId = v; }
    int score() const { return m_score; }
    void setScore(int v) { m_score = v; }
    bool isEditMode() const { return m_editMode; }
    const OLGroupPtr& group() const { return m_group; }

    // The messages that keep GROUP from being sent, in order: picture, name, description.
    static QStringList conditionMessages(const OLGroup& group, const QString& ownPortrait);
    struct PointsTexts {
        bool firstHidden = true;
        NSAttributedString first;
        QString second;
    };
    static PointsTexts pointsTexts(bool editMode, qint64 createScore, qint64 score, const QString& ownName);

    UIImageView* imgheaderView() const { return m_picture; }
    UILabel* lbName() const { return m_cells[1]->detailTextLabel(); }
    UILabel* lbContent() const { return m_cells[2]->detailTextLabel(); }
    UILabel* lbGender() const { return m_cells[3]->detailTextLabel(); }
    UILabel* lbArea() const { return m_cells[4]->detailTextLabel(); }
    UILabel* lbScoreDesc() const { return m_scoreDesc; }
    UILabel* lbScoreDesc2() const { return m_scoreDesc2; }
    UIButton* btnCreate() const { return m_create; }
    UITableViewCell* cellWithTag(int tag) const;

    void viewDidLoad() override;
    void RefreshData();
    bool checkCondition();
    void btnCreate_();
    void doSelectPhoto();
    void settingFinished(const QString& type, const QString& value) override;
    void CBCreate(const OLAsyncResult& result);

    NSInteger numberOfSectionsInTableView(UITableView*) override { return 2; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger section) override { return section == 0 ? 1 : 4; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger section) override { return section == 0 ? 0.1 : 10; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void startEditing(const OLGroupPtr& cached);
    void openEditor(const QString& scene, const QVariantMap& props);
    QString m_editGroupId;
    int m_score = 0;
    bool m_editMode = false;
    bool m_saving = false;
    OLGroupPtr m_group;
    QList<UITableViewCell*> m_cells;
    UIImageView* m_picture = nullptr;
    UILabel* m_scoreDesc = nullptr;
    UILabel* m_scoreDesc2 = nullptr;
    UIButton* m_create = nullptr;
};
