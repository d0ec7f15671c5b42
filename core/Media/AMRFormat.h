#pragma once
// The voice-message file: the 6-byte magic "#!AMR\n", then AMR-NB frames in the storage format (one header
// byte whose bits 6..3 are the frame type, then that type's speech bytes). The recorder writes 4.75 kbit/s
// frames (13 bytes, 20 ms, 160 samples each); the player reads every frame type.
#include <cstddef>
#include <cstdint>

inline constexpr char AMRFileMagic[] = "#!AMR\n";
inline constexpr size_t AMRFileMagicSize = 6;
inline constexpr int AMRFrameSamples = 160;
inline constexpr size_t AMRFrameBytes = AMRFrameSamples * sizeof(int16_t);
inline constexpr size_t AMRMaxFrameSize = 32; // header byte and the largest speech part (type 7)

// Speech bytes after a header byte.
inline size_t amrSpeechBytes(uint8_t header)
{
    static constexpr uint8_t sizes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};
    return sizes[(header >> 3) & 0x0F];
}
