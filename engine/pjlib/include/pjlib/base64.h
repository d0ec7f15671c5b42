#pragma once
// Base64 (RFC 4648 alphabet "A"-"Z", "a"-"z", "0"-"9", "+", "/", padding "="): the encoder of SDES
// keys and the media engine's decoder of key texts.
//
// The decoder's size bound is 3 x ceil(length / 4) of the whole text, every character counted (also
// the ones it skips), so a caller that checks a key's length by the bound refuses a text with a line
// break or padding in it.
#include <cstddef>
#include <string>
#include <string_view>

// Flags of Base64DecodeEx.
inline constexpr unsigned BASE64_FLAG_STRICT = 0x100;  // only white space is skipped, other characters refused
inline constexpr unsigned BASE64_FLAG_LINES = 0x200;   // only line feed and carriage return are skipped

// Results of Base64DecodeEx.
inline constexpr int BASE64_OK = 0;
inline constexpr int BASE64_OUTPUT_TOO_SMALL = 1;  // nothing decoded
inline constexpr int BASE64_BAD_CHARACTER = 3;     // nothing decoded; *bad_char is its position

// Decodes text[0..len) into out (out_size bytes) and returns the bytes written. With out null it
// returns the bound 3 x ceil(len / 4) and decodes nothing; an output smaller than the bound decodes
// nothing (result 1). Characters outside the alphabet are skipped, or refused as the flags say
// (result 3). Every four symbols give three bytes; "=" at the end of a group stops the decoding (one
// gives two bytes, two give one byte); symbols left over at the end are dropped. bad_char and result
// may be null.
std::size_t Base64DecodeEx(const char* text, std::size_t len, unsigned char* out, std::size_t out_size,
                           unsigned flags, std::size_t* bad_char, int* result);
// Base64DecodeEx with flags 0.
std::size_t Base64Decode(const char* text, std::size_t len, unsigned char* out, std::size_t out_size);

// The base64 text of data, padded with "=".
std::string pj_base64_encode(const unsigned char* data, std::size_t len);
