#pragma once
// The named family roles by group (the relation table): each group's title over a white strip of role buttons
// that scrolls sideways. One role is selected at a time; "确定" sends the selected button's own code (two roles
// of one name in different groups keep their codes apart) as the person's relation (RelationRequest.h).
#include "Common/BaseViewController.h"

class OLRelationHelper;

class RelSelectVController : public BaseUIViewController {
    Q_OBJECT
public:
    RelSelectVController() = default;

    // The relation table laid out (the application's unless a test hands another, which must outlive the screen).
    void setRelationHelper(const OLRelationHelper* helper) { m_helper = helper; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void RefreshData();

    void btnSeleted(UIButton* button);
    void btnOk();

    // The usage event of a role code by its beginning ("0001".."0005"), or none.
    static QString eventOfCode(const QString& code);
    // The code a role button sends.
    static QString codeOf(const UIButton* button);

    UIScrollView* scrollview() const { return m_scrollview; }
    UIButton* selectBtn() const { return m_selectBtn; }
    UIButton* okButton() const { return m_btnOk; }
    // Every role button, group by group in the table's order.
    const QList<UIButton*>& roleButtons() const { return m_roleButtons; }
    QString relcode() const { return m_relcode; }

private:
    void fillData(UIView* parent, const QString& groupCode);

    const OLRelationHelper* m_helper = nullptr;
    UIScrollView* m_scrollview = nullptr;
    UIButton* m_btnOk = nullptr;
    QPointer<UIButton> m_selectBtn;
    QList<UIButton*> m_roleButtons;
    QList<QPointer<UIView>> m_groupViews;
    QString m_relcode;
};
