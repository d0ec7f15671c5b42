#pragma once
// The one-value editors of the settings storyboard: text ("SetEditText": one line, several lines or a date),
// choices ("SetEditMulti": fixed choices, or a province and then one of its cities) and the birthday wheel
// ("SetEditBirth"). The opener sets the key (cType), the current value (cValue) and itself as the delegate (an
// AccSettingDelegate QObject), pushes the editor and receives the new value through settingFinished; the editors
// send nothing to the service.
#include "Common/AccSettingDelegate.h"
#include "Common/BaseViewController.h"

#include <QDateTime>
#include <QPointer>

// What the three editors share: the key, the value and the delegate; each editor declares them as properties,
// so that an opener sets them by name.
class OLEditorContract {
public:
    QString cType() const { return m_cType; }
    void setCType(const QString& v) { m_cType = v; }
    QString cValue() const { return m_cValue; }
    void setCValue(const QString& v) { m_cValue = v; }
    QObject* delegateObject() const { return m_delegate.data(); }
    void setDelegateObject(QObject* d) { m_delegate = d; }

protected:
    QString m_cType, m_cValue;
    QPointer<QObject> m_delegate;
};

// Hands KEY and VALUE to the opener, when it answers to the editor contract.
void OLEditorFinished(QObject* delegate, const QString& key, const QString& value);

class SettingAcctDetailVController : public BaseUIViewController, public OLEditorContract, public UITextFieldDelegate, public UITextViewDelegate {
    Q_OBJECT
    Q_PROPERTY(QString cType READ cType WRITE setCType)
    Q_PROPERTY(QString cValue READ cValue WRITE setCValue)
    Q_PROPERTY(QObject* delegate READ delegateObject WRITE setDelegateObject)
    Q_PROPERTY(QString cTitle READ cTitle WRITE setCTitle)
    Q_PROPERTY(QString cTint READ cTint WRITE setCTint)
    Q_PROPERTY(int cMaxNum READ cMaxNum WRITE setCMaxNum)
    Q_PROPERTY(int cMinNum READ cMinNum WRITE setCMinNum)
    Q_PROPERTY(QString multiPlacehoder READ multiPlacehoder WRITE setMultiPlacehoder)
public:
    QString cTitle() const { return m_cTitle; }
    void setCTitle(const QString& v) { m_cTitle = v; }
    QString cTint() const { return m_cTint; }
    void setCTint(const QString& v) { m_cTint = v; }
    int cMaxNum() const { return m_cMaxNum; }
    void setCMaxNum(int v) { m_cMaxNum = v; }
    int cMinNum() const { return m_cMinNum; }
    void setCMinNum(int v) { m_cMinNum = v; }
    QString multiPlacehoder() const { return m_multiPlaceholder; }
    void setMultiPlacehoder(const QString& v) { m_multiPlaceholder = v; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidAppear(bool animated) override;
    bool textFieldShouldChangeCharactersInRange(UITextField* field, const NSRange& range, const QString& text) override;
    bool textViewShouldChangeTextInRange(UITextView* view, const NSRange& range, const QString& text) override;
    bool textViewShouldBeginEditing(UITextView* view) override;
    void textViewDidEndEditing(UITextView* view) override;
    void textViewDidChange(UITextView*) override { RefreshCount(); }
    int getMaxLength() const;
    void RefreshCount();
    void save();
    // The wheel turned: a birthday is held between 1 January 1900 and now; an activity time between now and 31
    // days after the start of the current UTC day, rounded up to the next quarter hour.
    void dateChanged();
    void headImageTapped();
    void backBtnClicked();

    UITextField* textValue() const { return m_textValue; }
    UITextView* txtMultiValue() const { return m_txtMultiValue; }
    UILabel* lbMulCount() const { return m_lbMulCount; }
    UIView* singleview() const { return m_single; }
    UIView* multiview() const { return m_multi; }
    UIDatePicker* datePicker() const { return m_datePicker; }
    bool isEmpty() const { return m_isEmpty; }
    // The date format of the key: "yyyy-MM-dd", or "yyyy-MM-dd HH:mm" (24-hour) for an activity time.
    static QString dateFormatFor(const QString& key);
    static QDateTime clampBirthday(const QDateTime& chosen, const QDateTime& now);
    static QDateTime clampActivityTime(const QDateTime& chosen, const QDateTime& now);

private:
    bool guard(const QString& current, const NSRange& range, const QString& text) const;
    QString pageName() const;
    QString m_cTitle, m_cTint, m_multiPlaceholder;
    int m_cMaxNum = -1, m_cMinNum = -1;
    bool m_isEmpty = true;
    UITextField* m_textValue = nullptr;
    UITextView* m_txtMultiValue = nullptr;
    UILabel* m_lbMulCount = nullptr;
    UIView* m_single = nullptr;
    UIView* m_multi = nullptr;
    UIDatePicker* m_datePicker = nullptr;
};

class SettingAcctDetailTController : public BaseTableViewController, public OLEditorContract, public AccSettingDelegate {
    Q_OBJECT
    Q_PROPERTY(QString cType READ cType WRITE setCType)
    Q_PROPERTY(QString cValue READ cValue WRITE setCValue)
    Q_PROPERTY(QObject* delegate READ delegateObject WRITE setDelegateObject)
    Q_PROPERTY(QString cTitle READ cTitle WRITE setCTitle)
    Q_PROPERTY(QString cFooterTitle READ cFooterTitle WRITE setCFooterTitle)
    Q_PROPERTY(QString cTag READ cTag WRITE setCTag)
public:
    SettingAcctDetailTController();
    QString cTitle() const { return m_cTitle; }
    void setCTitle(const QString& v) { m_cTitle = v; }
    QString cFooterTitle() const { return m_cFooterTitle; }
    void setCFooterTitle(const QString& v) { m_cFooterTitle = v; }
    QString cTag() const { return m_cTag; }
    void setCTag(const QString& v) { m_cTag = v; }
    QString currentProv() const { return m_currentProv; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override;
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) override;
    CGFloat tableViewHeightForHeaderInSection(UITableView*, NSInteger) override { return 15; }
    QString tableViewTitleForFooterInSection(UITableView*, NSInteger) override { return m_cFooterTitle; }
    void save();
    // From the city list: the chosen city goes on to the own opener under the own key.
    void settingFinished(const QString& key, const QString& value) override;
    void backBtnClicked();

    // The texts of the fixed choices of the key (empty for the area keys).
    QStringList choices() const;

private:
    QString pageName() const;
    QString m_cTitle, m_cFooterTitle, m_cTag, m_currentProv;
};

class SettingAcctDetailBController : public BaseTableViewController, public OLEditorContract {
    Q_OBJECT
    Q_PROPERTY(QString cType READ cType WRITE setCType)
    Q_PROPERTY(QString cValue READ cValue WRITE setCValue)
    Q_PROPERTY(QObject* delegate READ delegateObject WRITE setDelegateObject)
public:
    SettingAcctDetailBController();
    void viewDidLoad() override;
    NSInteger tableViewNumberOfRowsInSection(UITableView*, NSInteger) override { return 0; }
    UITableViewCell* tableViewCellForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return nullptr; }
    void ShowPickerDate(const QDateTime& date);
    void dateChanged();
    void save();

    UIDatePicker* datePicker() const { return m_datePicker; }
    UILabel* lbAge() const { return m_lbAge; }
    UILabel* lbStar() const { return m_lbStar; }

private:
    UILabel* m_navTitle = nullptr;
    UILabel* m_lbAge = nullptr;
    UILabel* m_lbStar = nullptr;
    UIDatePicker* m_datePicker = nullptr;
};
