/*
 * Builds test byte strings by fixed arithmetic, without a random source or clock, so equal
 * arguments give equal bytes.
 */
#include "sample_bytes.h"

#include <stdint.h>

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Neighbours differ by 7 or 8 modulo 256; with seed 0 the bytes start 0, 7, 14.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) & 0xFF);
  return bytes;
}

std::string Incompressible(size_t size, unsigned seed) {
  // xorshift64: its output passes for noise to any DEFLATE coder.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state >> 56);
  }
  return bytes;
}

// A CR already before an LF stays, giving CR CR LF.
std::string WithCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n')
      converted += '\r';
    converted += c;
  }
  return converted;
}
