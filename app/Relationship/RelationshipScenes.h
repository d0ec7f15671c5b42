#pragma once
// Registers the relationship screens of "Relationship": "RelationshipViewController" (the family map) and
// "RelationshipMenuVC" (the menu over a tapped relative).
void OLRegisterRelationshipScenes();
