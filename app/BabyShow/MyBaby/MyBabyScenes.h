#pragma once
// The scenes of the user's own contest entries ("MyBabyVC", "MyHotMomVC"), the invitation list
// ("babyActivityInvite") and the tactics page ("babyActivityTactic") of "ChildrenPresentation", and the activity
// page ("babyActivity" of "BabyActivity", which has the tactics page too), and the hot-mom grid "HotMyFavoriteVC" of
// "HotMomShow" that no screen opens.
void OLRegisterMyBabyScenes();
