#pragma once
// The group screens of the storyboards "Group" and "GroupView", and the member-points invitation.
void OLRegisterGroupScenes();
