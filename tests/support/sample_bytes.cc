/*
 * Computes sample contents, checksums and expected texts from the arguments alone, with no state
 * kept between calls; the gzip builder joins the CRC and little-endian helpers into a whole
 * stream.
 */
#include "sample_bytes.h"

#include <stdint.h>
#include <stdio.h>

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 shifts the later stretches, so with seed 0
  // position 0 holds 0 and position 256 holds 1.
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) & 0xFF);
  return bytes;
}

std::string Incompressible(size_t size, unsigned seed) {
  // xorshift64: its output passes for noise to any DEFLATE coder.
  uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // A state of zero would stay zero through these steps, but a 32-bit seed cannot clear the
    // constant's upper half.
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = static_cast<char>(state >> 56);
  }
  return bytes;
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  return ~crc;
}

std::string RecordDigest(const std::string& bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 0x100000001b3ull;
  }
  // At most 20 digits, a colon, 16 hex digits and the NUL: 38 bytes.
  char digest[48];
  snprintf(digest, sizeof digest, "%zu:%016llx", bytes.size(),
           static_cast<unsigned long long>(hash));
  return digest;
}

// A little-endian number of size bytes.
static std::string LittleEndian(uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i)
    bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

std::string StoredGzip(const std::string& page) {
  // Magic, DEFLATE, no flags, no time, no extra flags, an unknown system.
  std::string stream("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  const size_t kLongestBlock = 65535;
  size_t at = 0;
  // The body runs once even for an empty page, since the stream needs a final block; 70000 bytes
  // give blocks of 65535 and 4465.
  do {
    const size_t length = page.size() - at < kLongestBlock ? page.size() - at : kLongestBlock;
    const bool last = at + length == page.size();
    stream += static_cast<char>(last ? 1 : 0);  // BFINAL, and BTYPE 00: stored
    stream += LittleEndian(static_cast<uint32_t>(length), 2);
    // A stored block repeats its length as a one's complement: 5 is followed by 0xFFFA.
    stream += LittleEndian(static_cast<uint32_t>(~length & 0xFFFF), 2);
    stream += page.substr(at, length);
    at += length;
  } while (at < page.size());
  return stream + LittleEndian(Crc32(page), 4) +
         LittleEndian(static_cast<uint32_t>(page.size()), 4);
}

std::string Counted(unsigned long long count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

std::string WithCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n')
      converted += '\r';
    converted += c;
  }
  return converted;
}
