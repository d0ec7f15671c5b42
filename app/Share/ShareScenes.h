#pragma once
// Registers the share screens built so far over their placeholders on the "Share" board: "familyshare" (the family
// feed, or one family share's own page when a "share" is handed to it).
void OLRegisterShareScenes();
