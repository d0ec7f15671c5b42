#pragma once
// Registers the relationship screens: "RelationshipViewController" (the family map) and "RelationshipMenuVC" (the
// menu over a tapped relative) of "Relationship", the relation list, its tip and the graph and list switch of
// "RelationshipList", and the home screen's family panel of "FamilyArrange".
void OLRegisterRelationshipScenes();
