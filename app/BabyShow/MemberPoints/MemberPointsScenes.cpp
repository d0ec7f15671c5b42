/*
 * Gives the "MemberPoints" storyboard two factories, so that asking for either scene by its
 * identifier creates a new controller through its lambda.
 */
#include "MemberPointsScenes.h"

#include "MemberPointsInputInviteCodeViewController.h"
#include "MemberPointsListViewController.h"

void OLRegisterMemberPointsScenes()
{
    UIStoryboard::registerScene("MemberPoints", "memberPointsList", [] { return new MemberPointsListViewController; });
    UIStoryboard::registerScene("MemberPoints", "memberPointsInputInviteCode",
                                [] { return new MemberPointsInputInviteCodeViewController; });
}
