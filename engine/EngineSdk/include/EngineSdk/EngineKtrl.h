#pragma once
// Control-state operations of the user agent that need the media layer.

// The picture size of a video resolution id (1..32) from the media endpoint's resolution table; an unknown
// id gives 640x480.
void pjsua_ktrl_resolution_size(int resolution_id, unsigned* width, unsigned* height);
