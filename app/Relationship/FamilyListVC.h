#pragma once
// The relatives in two forms, the relation list and the family graph, with a switch in the bar that flips from
// one to the other in half a second. It opens on the own list ("我", the no-family tip allowed). Flipping back
// from the graph lists the relatives of whoever is in the graph's middle at that moment; the graph keeps its
// scene and walk while the list shows. A press during a flip is ignored.
#include "Common/BaseViewController.h"
#include "FRCellSelectDelegate.h"
#include "FamilyGraph.h"

class RelationshipListViewController;

class FamilyListVC : public BaseUIViewController, public FRCellSelectDelegate {
    Q_OBJECT
public:
    enum PageType { PageList = 0, PageGraph = 1 };

    void viewDidLoad() override;

    RelationshipListViewController* relationshipListVC() const { return m_relationshipListVC; }
    FamilyGraphVC* relationVC() const { return m_relationVC; }
    int currentPageType() const { return m_currentPageType; }
    bool isSwitching() const { return m_switching; }
    UIButton* btnSwitch() const { return m_btnSwitch; }

    void loadSubVC();
    void btnSwitchPressed();
    void btnBackPressed();
    // Shows BUDDY in the graph (a plain cut, no flip).
    void onSelectBuddy(const OLBuddyPtr& buddy) override;

private:
    // Replaces FROM's view by TO's over SECONDS; FLIP turns the first away and the second in, from the right.
    void transition(UIViewController* from, UIViewController* to, bool flip, std::function<void()> completion);
    void showTitleOf(UIViewController* shown);

    RelationshipListViewController* m_relationshipListVC = nullptr;
    FamilyGraphVC* m_relationVC = nullptr;
    int m_currentPageType = PageList;
    bool m_switching = false;
    UIButton* m_btnSwitch = nullptr;
};
