#pragma once
// The graph side of the graph and list switch, made in one place: FamilyListVC asks makeFamilyGraph() for the
// relationship screen of the "Relationship" board and talks to it through its centre, its display name, a walk to
// a user and the opening's animation.
#include "RelationshipViewController.h"

using FamilyGraphVC = RelationshipViewController;

// The graph FamilyListVC embeds.
FamilyGraphVC* makeFamilyGraph();
