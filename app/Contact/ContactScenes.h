#pragma once
// Registers the contact screens of "Contact": "ContactList" (the contact list; "ContactTab", the contacts tab,
// shows it too) and "SayHelloView" (the greetings people sent); and, on "SettingTVM", "BuddyAcct" (another
// user's account page) and "BuddyInfo" (more about that user).
void OLRegisterContactScenes();
