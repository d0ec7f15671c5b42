#include "RelationshipScenes.h"

#include "FamilyArrangeViewController.h"
#include "FamilyGraph.h"
#include "FamilyListVC.h"
#include "NoFamilyTipViewController.h"
#include "RelationshipListViewController.h"

void OLRegisterRelationshipScenes()
{
    // The relation list, its tip and the graph and list switch.
    UIStoryboard::registerScene("RelationshipList", "RelationshipListViewController", [] { return new RelationshipListViewController; });
    UIStoryboard::registerScene("RelationshipList", "NoFamilyTipViewController", [] { return new NoFamilyTipViewController; });
    UIStoryboard::registerScene("RelationshipList", "FamilyListVC", [] { return new FamilyListVC; });
    // The graph side of the switch (FamilyGraph.h).
    UIStoryboard::registerScene("Relationship", "RelationshipViewController", [] { return new FamilyGraphPlaceholder; });
    // The home screen's family action panel.
    UIStoryboard::registerScene("FamilyArrange", "FamilyArrangeViewController", [] { return new FamilyArrangeViewController; });
}
