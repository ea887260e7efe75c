#include "pageimg/site/page_names.h"

#include <stdint.h>

#include "http/record_fields.h"
#include "http/reference_list.h"
#include "pageimg/page_bytes/byte_hash.h"

namespace {

const char kHashDigits[] = "0123456789abcdefghijklmnopqrstuv";
const size_t kDigitsAWord = 12;  // of 5 bits, out of a word's 64

// Spreads every bit of hash over all of its bits (splitmix64's finisher), so
// that each digit taken from it depends on the whole path.
uint64_t Spread(uint64_t hash) {
  hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ull;
  hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebull;
  return hash ^ (hash >> 31);
}

// count digits of base 32 from the path's hash, 60 bits of each of two words:
// the path's FNV-1a hash, and the hash of the path again going on from it.
std::string HashDigits(const std::string& path, size_t count) {
  const uint64_t first = HashBytes(kHashStart, path.data(), path.size());
  const uint64_t words[] = {Spread(first), Spread(HashBytes(first, path.data(), path.size()))};
  std::string digits;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t word = words[(i / kDigitsAWord) % 2];
    digits += kHashDigits[(word >> (5 * (i % kDigitsAWord))) & 31];
  }
  return digits;
}

}  // namespace

const char* ListWordProblem(const std::string& word) {
  for (char c : word) {
    if (c == 0x1A)
      return "a Ctrl-Z, which ends a reference list";
    if (EndsListWord(static_cast<unsigned char>(c)))
      return "white space, which ends a word of a reference list";
  }
  return NULL;
}

std::string PageNameTooLongText(size_t length) {
  return "page name is " + std::to_string(length) + " characters; an image entry holds " +
         std::to_string(kPageNameLongest);
}

std::string PathExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t part = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || dot <= part ? "" : path.substr(dot);
}

std::string ShortPageName(const std::string& prefix, const std::string& path, std::string* name) {
  const std::string extension = PathExtension(path);
  const size_t taken = prefix.size() + 1 + extension.size();
  const size_t room = taken < kPageNameLongest ? kPageNameLongest - taken : 0;
  if (room < kShortHashShortest) {
    return "no short name fits: the prefix '" + prefix + "' and the extension '" + extension +
           "' leave " + std::to_string(room) + " of the " + std::to_string(kPageNameLongest) +
           " characters of an image entry's name, and a short name's hash takes " +
           std::to_string(kShortHashShortest);
  }
  *name = prefix + kShortNameMark + HashDigits(path, room) + extension;
  return "";
}
