#pragma once
// The scenes of the user's own contest entries ("MyBabyVC" and "MyHotMomVC" of "ChildrenPresentation").
void OLRegisterMyBabyScenes();
