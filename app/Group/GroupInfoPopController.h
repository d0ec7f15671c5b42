#pragma once
// The pop-up that lists why a group cannot be sent ("GroupPop" of "GroupView"): over its parent's whole view as a
// child controller, a framed box with up to three messages, each "﹡ " with the mark in orange, and "确定" that
// closes it. Later messages are not shown.
#include "uikit/UIKit.h"

class GroupInfoPopController : public UIViewController {
    Q_OBJECT
public:
    GroupInfoPopController() = default;
    static GroupInfoPopController* CreateView(UIViewController* parent, const QStringList& errInfo);

    const QStringList& errInfo() const { return m_errInfo; }
    void setErrInfo(const QStringList& v) { m_errInfo = v; }
    QList<UILabel*> labels() const { return {m_err[0], m_err[1], m_err[2]}; }
    UIButton* btnOk() const { return m_ok; }
    UIView* formview() const { return m_form; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void btnOkClick();

private:
    QStringList m_errInfo;
    UIView* m_form = nullptr;
    UILabel* m_err[3] = {nullptr, nullptr, nullptr};
    UIButton* m_ok = nullptr;
};
