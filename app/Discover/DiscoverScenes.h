#pragma once
// Registers "DiscoverList" of "Discover", the list of people to discover.
void OLRegisterDiscoverScenes();
