#pragma once
// Registers the settings screens: of "Setting" the settings page, reminders, about, the profile ("AccoutInfo"), the
// field editors ("SetEditText", "SetEditMulti", "SetEditBirth"), the password change and the do-not-disturb switch;
// of "Me" the Me page, its settings and the black list; of "SettingTVM" the television account pages and their
// binding ("BindList", "BindTV"); and the picture wall viewer "PicWallSBD" of "PictureWall".
void OLRegisterSettingScenes();
