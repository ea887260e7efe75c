#include "pageimg/site/record_names.h"

#include <stdint.h>

#include "http/c_identifiers.h"
#include "http/record_fields.h"
#include "pageimg/page_bytes/byte_hash.h"

namespace {

const char kCFileSuffix[] = ".c";
const size_t kCFileSuffixLength = sizeof kCFileSuffix - 1;
const char kHashMark[] = "__";
const size_t kHashMarkLength = sizeof kHashMark - 1;
const size_t kHashLength = 8;
const char kHashDigits[] = "0123456789abcdefghijklmnopqrstuv";

bool IsLowerOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every byte but an ASCII letter or digit as '_'.
std::string PlainForm(const std::string& path) {
  std::string plain = path;
  for (char& c : plain) {
    if (!IsLetter(c) && !(c >= '0' && c <= '9'))
      c = '_';
  }
  return plain;
}

// True when path is what its plain form stands for: lower-case letters and
// digits in parts between '/', one '.' in the last part, or one part alone
// without a '.'.  Such paths never share a plain form.
bool HasPlainNames(const std::string& path) {
  const size_t dot = path.find('.');
  const size_t last_slash = path.rfind('/');
  if (dot == std::string::npos && last_slash != std::string::npos)
    return false;
  if (dot != std::string::npos && (path.find('.', dot + 1) != std::string::npos ||
                                   (last_slash != std::string::npos && last_slash > dot)))
    return false;
  size_t part_length = 0;
  for (char c : path) {
    if (IsLowerOrDigit(c)) {
      ++part_length;
    } else if ((c == '/' || c == '.') && part_length > 0) {
      part_length = 0;
    } else {
      return false;
    }
  }
  return part_length > 0 && IsLetter(path[0]);
}

// 40 bits of the 64-bit FNV-1a hash of path, in base 32, the most
// significant digit first.
std::string HashText(const std::string& path) {
  uint64_t hash = HashBytes(kHashStart, path.data(), path.size());
  hash ^= hash >> 40;
  std::string text(kHashLength, '0');
  for (size_t i = kHashLength; i-- > 0;) {
    text[i] = kHashDigits[hash & 31];
    hash >>= 5;
  }
  return text;
}

// The plain form cut to room bytes, its trailing '_' dropped, behind a 'p'
// when it would not begin with a letter, then the mark and the hash.
std::string HashedName(const std::string& plain, size_t room, const std::string& hash) {
  std::string stem = !plain.empty() && IsLetter(plain[0]) ? plain : "p" + plain;
  stem = stem.substr(0, room);
  while (stem.back() == '_')
    stem.pop_back();
  return stem + kHashMark + hash;
}

}  // namespace

RecordNames RecordNamesOf(const std::string& path) {
  const std::string plain = PlainForm(path);
  const bool plain_array =
      HasPlainNames(path) && ArrayNameProblemOf(plain.c_str()) == kArrayNameTaken;
  const bool plain_c_file = plain_array && plain.size() + kCFileSuffixLength <= kCFileNameLongest;
  const std::string hash = plain_c_file ? "" : HashText(path);
  RecordNames names;
  names.array = plain_array
                    ? plain
                    : HashedName(plain, kArrayNameLongest - kHashMarkLength - kHashLength, hash);
  names.c_file =
      (plain_c_file
           ? plain
           : HashedName(plain,
                        kCFileNameLongest - kCFileSuffixLength - kHashMarkLength - kHashLength,
                        hash)) +
      kCFileSuffix;
  return names;
}
