/*
 * Registers one factory per scene name; each call builds a new controller.
 */
#include "VoteScenes.h"

#include "BabyVoteVC.h"
#include "VoteMaskVC.h"

void OLRegisterVoteScenes()
{
    UIStoryboard::registerScene("ChildrenPresentation", "BabyVoteVC", [] { return new BabyVoteVC; });
    UIStoryboard::registerScene("ChildrenPresentation", "VoteMaskVC", [] { return new VoteMaskVC; });
}
