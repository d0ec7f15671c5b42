#pragma once
// The voice engine's controls the application reaches directly (the voice path, engine/pjsua-media).
constexpr int MEDIAENGINE_NOT_AVAILABLE = -1;

// Mutes (1) or unmutes (0) the microphone of the newest call's voice channel; 0 when done, -1 when there is
// no media engine or no such channel.
int mediaengine_mute_mic(int mute);
