#pragma once
// The member points scenes of "MemberPoints": the history "memberPointsList" and the invite-code entry
// "memberPointsInputInviteCode".
void OLRegisterMemberPointsScenes();
