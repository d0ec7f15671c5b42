#pragma once
// Registers the call screens: "TalkViewController" of "Talk", "RandomCallViewController" of "RandomCall", and the
// dial pad "DialViewController", the initial scene of "Dial".
void OLRegisterTalkScenes();
