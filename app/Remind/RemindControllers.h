#pragma once
// The reminder screens of "Remind": the list of the user's reminders (RemindListTController, "RemindList"), a
// reminder's detail (RemindDetailTController, "RemindDetail") and the four screens the detail edits a field on
// ("RemindPerson", "RemindTitle", "RemindAhead", "RemindPeriod"). The screens reach the reminders only through
// the registry's reminder manager. The detail edits a working copy; only saving hands it to the manager, so going
// back drops the edits. A save the manager refuses, or a save of a reminder that is no longer there, alerts and
// keeps the screen with its edits.
#include "Common/BaseViewController.h"
#include "Manager/OLRemind.h"

#include <QVariant>

class OLAsyncResult;
class OLError;
class OLNotification;
class RemindChoiceCell;
class RemindEmptyView;
class RemindFieldCell;

// What a setting screen reports to the detail: a confirmed value of a kind, or that it was left.
class RemindDelegate {
public:
    enum Setting { SettingPerson = 0, SettingAhead = 1, SettingPeriod = 2, SettingTitle = 3, SettingTime = 4 };
    virtual ~RemindDelegate() = default;
    virtual void settingFinished(int setting, const QVariant& value) = 0;
    virtual void settingCanceled(int setting) = 0;
};

class RemindListTController : public BaseTableViewController {
    Q_OBJECT
public:
    RemindListTController();
    ~RemindListTController() override;
    void viewDidLoad() override;

    void RefreshData();
    void onRemindListChanged(const OLNotification& n);
    void btnAddRemind();
    void CBDeleteRemind(const OLAsyncResult& result);
    const OLRemindList& remindList() const { return m_remindList; }
    bool noData() const { return m_noData; }
    RemindEmptyView* emptyView() const { return m_empty; }

    NSInteger numberOfSectionsInTableView(UITableView*) override { return m_remindList.size(); }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 1; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    bool tableViewCanEditRowAtIndexPath(UITableView*, const NSIndexPath&) override { return true; }
    void tableViewCommitEditingStyle(UITableView* tableView, UITableViewCellEditingStyle style, const NSIndexPath& indexPath) override;

private:
    OLRemindList m_remindList;
    bool m_noData = true;
    RemindEmptyView* m_empty = nullptr;
};

class RemindDetailTController : public BaseTableViewController, public RemindDelegate {
    Q_OBJECT
    Q_PROPERTY(int Type READ type WRITE setType)
    Q_PROPERTY(QString remindId READ remindId WRITE setRemindId)
public:
    enum Mode { ModeNew = 0, ModeEdit = 1, ModeNotFound = 999 };
    enum Row { RowPerson = 100, RowTitle = 101, RowTime = 102, RowAhead = 103, RowPeriod = 104 };
    RemindDetailTController();
    void viewDidLoad() override;

    int type() const { return m_type; }
    void setType(int t) { m_type = t; }
    QString remindId() const { return m_remindId; }
    void setRemindId(const QString& id) { m_remindId = id; }
    const OLRemind& remind() const { return m_remind; }

    void showInfo(const OLRemind& remind);
    // The lead-time and period bit sets as text: each set bit's text (with its leading blank) in ascending order.
    static QString convertAhead(int bits);
    static QString convertPeriod(int bits);
    void btnAddOrEdit();
    void CBRemindAdd(const OLAsyncResult& result);
    void handleLoginError(const OLError& error);
    void settingFinished(int setting, const QVariant& value) override;
    void settingCanceled(int) override {}

    UILabel* lbpersion() const;
    UILabel* lbtitle() const;
    UILabel* lbfireTime() const;
    UILabel* lbahead() const;
    UILabel* lbperiod() const;
    UITextView* txtContent() const { return m_txtContent; }
    UIBarButtonItem* btnSave() const { return m_btnSave; }
    // The text of the reminder's time on the screen ("yyyy-MM-dd HH:mm", local time).
    static QString fireTimeText(qint64 ms);

    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

private:
    RemindFieldCell* field(Row row) const;
    void alertGone();
    int m_type = ModeNew;
    QString m_remindId;
    OLRemind m_remind;
    UITextView* m_txtContent = nullptr;
    QPointer<UIBarButtonItem> m_btnSave;
};

// The choice screens' shared part: one section of choices, a check mark on the chosen ones.
class RemindChoiceTController : public BaseTableViewController {
    Q_OBJECT
public:
    RemindChoiceTController() = default;
    void setDelegate(RemindDelegate* d) { m_delegate = d; }
    RemindDelegate* delegate() const { return m_delegate; }
    const QStringList& itemtexts() const { return m_itemtexts; }
    const QList<int>& itemdatas() const { return m_itemdatas; }
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return m_itemtexts.size(); }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void viewDidLoad() override;

protected:
    virtual bool isChosen(int row) const = 0;
    // Reports VALUE of SETTING to the delegate and closes.
    void finish(int setting, const QVariant& value);
    QStringList m_itemtexts;
    QList<int> m_itemdatas;

private:
    RemindDelegate* m_delegate = nullptr;
};

class RmdSelPersonTController : public RemindChoiceTController {
    Q_OBJECT
    Q_PROPERTY(QString person READ person WRITE setPerson)
public:
    RmdSelPersonTController();
    QString person() const { return m_person; }
    void setPerson(const QString& p) { m_person = p; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

protected:
    bool isChosen(int row) const override { return m_itemtexts.value(row) == m_person; }

private:
    QString m_person;
};

class RmdSelAheadTController : public RemindChoiceTController {
    Q_OBJECT
    Q_PROPERTY(int ahead READ ahead WRITE setAhead)
public:
    RmdSelAheadTController();
    void viewDidLoad() override;
    int ahead() const { return m_ahead; }
    void setAhead(int a) { m_ahead = a; }
    void btnOkclicked();
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

protected:
    bool isChosen(int row) const override { return (m_ahead & m_itemdatas.value(row)) != 0; }

private:
    int m_ahead = 0;
};

class RmdSelPeriodTController : public RemindChoiceTController {
    Q_OBJECT
    Q_PROPERTY(int period READ period WRITE setPeriod)
public:
    RmdSelPeriodTController();
    int period() const { return m_period; }
    void setPeriod(int p) { m_period = p; }
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;

protected:
    bool isChosen(int row) const override { return m_itemdatas.value(row) == m_period; }

private:
    int m_period = 0;
};

class RmdInputTitleTController : public BaseTableViewController {
    Q_OBJECT
    Q_PROPERTY(QString remindTitle READ remindTitle WRITE setRemindTitle)
public:
    RmdInputTitleTController() : BaseTableViewController(UITableViewStyleGrouped) {}
    void viewDidLoad() override;
    void setDelegate(RemindDelegate* d) { m_delegate = d; }
    QString remindTitle() const { return m_title; }
    void setRemindTitle(const QString& t) { m_title = t; }
    UITextField* txtTitle() const { return m_txtTitle; }
    void btnOkclick();

private:
    RemindDelegate* m_delegate = nullptr;
    QString m_title;
    UITextField* m_txtTitle = nullptr;
};
