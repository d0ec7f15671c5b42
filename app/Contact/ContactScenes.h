#pragma once
// Registers the contact screens of "Contact": "ContactList" (the contact list; "ContactTab", the contacts tab,
// shows it too) and "SayHelloView" (the greetings people sent).
void OLRegisterContactScenes();
