#pragma once
// Registers "SayHelloView" of "Contact", the greetings people sent.
void OLRegisterContactScenes();
