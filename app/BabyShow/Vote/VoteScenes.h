#pragma once
// The scenes of swipe voting: "BabyVoteVC" and "VoteMaskVC" of the storyboard "ChildrenPresentation".
void OLRegisterVoteScenes();
