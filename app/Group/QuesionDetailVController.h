#pragma once
// Who answered a quiz question (scene "QuesionDetail" of the storyboard "GroupView"). The fastest answers of all
// players to the question just answered, or (isDetail) one of the group's past questions shown read-only with its
// right answer marked above the answers of the group's members. A row is one player and their answer; a row
// beyond either list shows empty.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLQuestion.h"

#include <QPointer>

class OLAsyncResult;
class QuesionTableViewController;

class QuesionDetailVController : public BaseTableViewController {
    Q_OBJECT
    Q_PROPERTY(OLQuestionPtr question READ question WRITE setQuestion)
    Q_PROPERTY(bool isDetail READ isDetail WRITE setIsDetail)
    Q_PROPERTY(QString groupId READ groupId WRITE setGroupId)
public:
    static constexpr CGFloat kHeadExtra = 40;

    void viewDidLoad() override;

    const OLQuestionPtr& question() const { return m_question; }
    void setQuestion(const OLQuestionPtr& q) { m_question = q; }
    bool isDetail() const { return m_isDetail; }
    void setIsDetail(bool d) { m_isDetail = d; }
    const QString& groupId() const { return m_groupId; }
    void setGroupId(const QString& id) { m_groupId = id; }
    QuesionTableViewController* detailController() const;
    UILabel* lbHeadSection() const { return m_lbHeadSection; }

    void RefreshData();
    // Sizes the header to the embedded question's content.
    void fitHeader();

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void cbGetDetail(const OLAsyncResult& r);

    OLQuestionPtr m_question;
    bool m_isDetail = false;
    QString m_groupId;
    QPointer<QuesionTableViewController> m_detail;
    UIView* m_viewHead = nullptr;
    UILabel* m_lbHeadSection = nullptr;
};
