#pragma once
// The rows of the reminder screens, which only draw: a reminder of the list (the person in the view tagged 1, the
// title in the view tagged 2), a field of the detail (its name and value), a row holding one input, a choice of a setting screen (the text
// in the view tagged 1, the check mark tagged 2 as the accessory view, hidden unless chosen) and the empty-list view.
#include "uikit/UIKit.h"

class RemindListCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit RemindListCell(const QString& reuseIdentifier);
    UILabel* lbPerson() const { return m_person; }
    UILabel* lbTitle() const { return m_title; }
    void layoutSubviews() override;

private:
    UILabel* m_person;
    UILabel* m_title;
};

class RemindFieldCell : public UITableViewCell {
    Q_OBJECT
public:
    RemindFieldCell(const QString& name, NSInteger tag);
    UILabel* lbName() const { return m_name; }
    UILabel* lbValue() const { return m_value; }
    void layoutSubviews() override;

private:
    UILabel* m_name;
    UILabel* m_value;
};

class RemindChoiceCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit RemindChoiceCell(const QString& reuseIdentifier);
    UILabel* lbText() const { return m_text; }
    UIImageView* checkMark() const { return m_check; }
    void setChecked(bool checked) { m_check->setHidden(!checked); }
    bool isChecked() const { return !m_check->isHidden(); }
    void layoutSubviews() override;

private:
    UILabel* m_text;
    UIImageView* m_check;
};

// A row that holds one input (the title's field, the remark's text view) across its width, inside the margins.
class RemindInputCell : public UITableViewCell {
    Q_OBJECT
public:
    explicit RemindInputCell(UIView* input);
    void layoutSubviews() override;

private:
    UIView* m_input;
};

// What an empty list shows: a picture and a line of help.
class RemindEmptyView : public UIView {
    Q_OBJECT
public:
    explicit RemindEmptyView(const CGRect& frame);
    UILabel* lbTip() const { return m_tip; }
    // The picture and the help follow the frame at once (the list sets it as the table's header).
    void setFrame(const CGRect& frame) override;
    void layoutSubviews() override;

private:
    UIImageView* m_picture;
    UILabel* m_tip;
};
