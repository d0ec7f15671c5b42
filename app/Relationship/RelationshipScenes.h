#pragma once
// Registers the relationship screens' scenes over their placeholders.
void OLRegisterRelationshipScenes();
