#include "RelationshipScenes.h"

#include "RelationshipMenuVC.h"
#include "RelationshipViewController.h"

void OLRegisterRelationshipScenes()
{
    UIStoryboard::registerScene("Relationship", "RelationshipViewController", [] { return new RelationshipViewController; });
    UIStoryboard::registerScene("Relationship", "RelationshipMenuVC", [] { return new RelationshipMenuVC; });
}
