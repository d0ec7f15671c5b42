#pragma once
// The voice engine's controls the application reaches directly. Until the voice engine exists they answer
// MEDIAENGINE_NOT_AVAILABLE and change nothing.
constexpr int MEDIAENGINE_NOT_AVAILABLE = -1;

// Mutes (1) or unmutes (0) the microphone of the running call; 0 when done.
int mediaengine_mute_mic(int mute);
