#pragma once
// The tip the relation list lays over itself while the logged-in user has neither a confirmed relative nor a
// television: an invitation to add relatives or to bind a television, and a way back. The tip is a view on the
// list, not a screen of a stack, so its buttons act on the relation list's navigation stack: adding relatives
// and binding a television push there, back pops the list's top screen.
#include "Common/BaseViewController.h"

#include <QPointer>

class NoFamilyTipView;

class NoFamilyTipViewController : public BaseUIViewController {
    Q_OBJECT
public:
    void loadView() override;

    UIViewController* parentVC() const { return m_parentVC; }
    void setParentVC(UIViewController* parent) { m_parentVC = parent; }

    NoFamilyTipView* tipView() const { return m_tipView; }
    UIButton* btnAdd() const;

    void btnAddFamilyPressed();
    void btnBindTVPressed();
    void btnBackPressed();

private:
    UINavigationController* stack() const;

    QPointer<UIViewController> m_parentVC;
    NoFamilyTipView* m_tipView = nullptr;
};
