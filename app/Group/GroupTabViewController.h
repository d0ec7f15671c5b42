#pragma once
// The groups page of the share container ("GroupTab" of "GroupView"): a strip of three page buttons (people
// nearby under the configured "local_tab_name", "推荐群", "我的群") over a page strip that only the buttons move,
// the nearby people ("LocalPeople"), the recommended groups and the user's own groups ("GroupList" of type 1 and
// 2). The selected button is white on the strip colour, the others the strip colour on white. Under the two group
// pages the create button runs the creation gate; the nearby page hides it.
#include "uikit/UIKit.h"

class GroupListVController;

class GroupTabViewController : public UIViewController, public UIScrollViewDelegate {
    Q_OBJECT
public:
    GroupTabViewController() = default;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    Q_INVOKABLE void showMinePage();
    void btnFilterTypePressed(UIButton* sender);
    void updateUIWithSelectIndex(int index);
    void btnCreateGroup();
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;

    const QList<UIButton*>& buttonList() const { return m_buttons; }
    int selectTabIndex() const { return m_selectTabIndex; }
    UIButton* btnLocalPerson() const { return m_buttons.value(0); }
    UIButton* btnGroupComm() const { return m_buttons.value(1); }
    UIButton* btnGroupMine() const { return m_buttons.value(2); }
    UIButton* createButton() const { return m_create; }
    UIView* viewBackground() const { return m_frame; }
    UIScrollView* scrollView() const { return m_strip; }
    UIViewController* localpeople() const { return m_local; }
    GroupListVController* groupComm() const { return m_comm; }
    GroupListVController* groupMine() const { return m_mine; }

private:
    void layoutPages();
    QList<UIButton*> m_buttons;
    int m_selectTabIndex = 0;
    int m_index = 0;
    UIView* m_bar = nullptr;
    UIView* m_frame = nullptr;
    UIScrollView* m_strip = nullptr;
    UIButton* m_create = nullptr;
    UIViewController* m_local = nullptr;
    GroupListVController* m_comm = nullptr;
    GroupListVController* m_mine = nullptr;
};
