#include "RelationshipScenes.h"

#include "FamilyArrangeViewController.h"
#include "FamilyListVC.h"
#include "NoFamilyTipViewController.h"
#include "RelationshipListViewController.h"
#include "RelationshipMenuVC.h"
#include "RelationshipViewController.h"

void OLRegisterRelationshipScenes()
{
    // The family map and the menu over a tapped relative.
    UIStoryboard::registerScene("Relationship", "RelationshipViewController", [] { return new RelationshipViewController; });
    UIStoryboard::registerScene("Relationship", "RelationshipMenuVC", [] { return new RelationshipMenuVC; });
    // The relation list, its tip and the graph and list switch.
    UIStoryboard::registerScene("RelationshipList", "RelationshipListViewController", [] { return new RelationshipListViewController; });
    UIStoryboard::registerScene("RelationshipList", "NoFamilyTipViewController", [] { return new NoFamilyTipViewController; });
    UIStoryboard::registerScene("RelationshipList", "FamilyListVC", [] { return new FamilyListVC; });
    // The home screen's family action panel.
    UIStoryboard::registerScene("FamilyArrange", "FamilyArrangeViewController", [] { return new FamilyArrangeViewController; });
}
