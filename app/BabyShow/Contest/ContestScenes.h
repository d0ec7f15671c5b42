#pragma once
// The contest lists' scenes: "BabyActivityHome" (the children screen, the initial scene), "BabyShowVC",
// "PhotoListVC" and "BabyShowFilterVC" of "ChildrenPresentation", and "HotMomTab" of "HotMomShow".
void OLRegisterContestScenes();
