#pragma once
// Posting a feed share or a quiz question into one of the user's groups (the top screen of the scene
// "ShareToGroup" of the storyboard "GroupView", opened through the shell's showGroupShareList). The usable groups
// are listed (member, and the group neither under review, refused nor closed); a tap sends the object as a chat
// message of that group, and once it is through a tip offers that group's chat or the way back. The tip is shown
// once per screen, whichever of the delay and the message-box event comes first.
#include "Common/BaseViewController.h"
#include "Manager/Model/OLGroup.h"

class QuizShareSender;

class GroupShareListViewController : public BaseUIViewController, public UITableViewDataSource, public UITableViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QVariant shareObject READ shareObject WRITE setShareObject)
public:
    static constexpr CGFloat kRowHeight = 65;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // An OLSharePtr or an OLQuestionPtr; anything else is listed for but never sent.
    const QVariant& shareObject() const { return m_shareObject; }
    void setShareObject(const QVariant& object) { m_shareObject = object; }
    const QList<OLGroupPtr>& myGroups() const { return m_myGroups; }
    bool hadShowTip() const { return m_hadShowTip; }

    static QList<OLGroupPtr> filterMyGroup(const QList<OLGroupPtr>& groups);
    // The closing button's title for OBJECT.
    static QString backTitle(const QVariant& object);

    void RefreshData();
    void tryShowViewTip();
    void showViewTip(bool show);
    void btnEnterGroupClicked();
    void btnBackClicked();

    UITableView* tbMyGroups() const { return m_table; }
    UIView* viewTip() const { return m_viewTip; }
    UIButton* btnBack() const { return m_btnBack; }
    UIButton* btnEnterGroup() const { return m_btnEnterGroup; }

    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_myGroups.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return kRowHeight; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    void send();

    QVariant m_shareObject;
    QList<OLGroupPtr> m_myGroups;
    OLGroupPtr m_selectGroup;
    QuizShareSender* m_sender = nullptr;
    bool m_hadShowTip = false;
    UITableView* m_table = nullptr;
    UIView* m_viewTipMask = nullptr;
    UIView* m_viewTip = nullptr;
    UILabel* m_lbTip = nullptr;
    UIButton* m_btnBack = nullptr;
    UIButton* m_btnEnterGroup = nullptr;
};
