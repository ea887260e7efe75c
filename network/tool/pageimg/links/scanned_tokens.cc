#include "pageimg/links/scanned_tokens.h"

#include <stdint.h>
#include <string.h>

namespace {

enum CharacterClass { kNulCharacter, kSpaceCharacter, kOtherCharacter };

// One character token of a run: what its type is, and what the byte the
// parser inserts for it is, where that is one byte.
struct Character {
  CharacterClass token;
  CharacterClass byte;
};

bool IsSpaceCode(int32_t code) {
  return code == ' ' || code == '\t' || code == '\n' || code == '\f' || code == '\r';
}

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (hex && c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The numeric reference at at: its value as the parser reads it, and where
// it ends.  Returns false for no numeric reference.
bool ReadNumericReference(const std::string& html, size_t at, size_t end, int32_t* code,
                          size_t* past) {
  if (at + 2 >= end || html[at] != '&' || html[at + 1] != '#')
    return false;
  size_t digits = at + 2;
  const bool hex = html[digits] == 'x' || html[digits] == 'X';
  if (hex)
    ++digits;
  uint32_t value = 0;
  size_t p = digits;
  while (p < end && DigitValue(html[p], hex) >= 0)
    value = value * (hex ? 16 : 10) + static_cast<uint32_t>(DigitValue(html[p++], hex));
  if (p == digits)
    return false;
  if (p < end && html[p] == ';')
    ++p;
  *code = static_cast<int32_t>(value);
  *past = p;
  return true;
}

// Where the character at at ends: a line break of CR and LF is one.
size_t CharacterEnd(const std::string& html, size_t at, size_t end) {
  if (html[at] == '\r' && at + 1 < end && html[at + 1] == '\n')
    return at + 2;
  return at + 1;
}

// The character token at at, and where the next one begins.
size_t NextCharacter(const TextRun& run, size_t at, Character* character) {
  const std::string& html = *run.html;
  const char c = html[at];
  if (c == '\0') {
    *character = {kNulCharacter, kNulCharacter};
    return at + 1;
  }
  if (IsSpaceCode(c)) {
    *character = {kSpaceCharacter, kSpaceCharacter};
    return at + 1;
  }
  *character = {kOtherCharacter, kOtherCharacter};
  const size_t dropping = DroppingReferenceEnd(html, at, run.end);
  if (dropping != std::string::npos)
    return dropping;
  int32_t code;
  size_t past;
  if (ReadNumericReference(html, at, run.end, &code, &past)) {
    // Past the range of characters the parser writes the lowest byte.
    if (IsSpaceCode(code))
      *character = {kSpaceCharacter, kSpaceCharacter};
    else if (code < 0 && IsSpaceCode(code & 0xFF))
      character->byte = kSpaceCharacter;
    return past;
  }
  for (const char* name : {"&Tab;", "&NewLine;"}) {
    const size_t length = strlen(name);
    if (run.end - at >= length && html.compare(at, length, name) == 0) {
      *character = {kSpaceCharacter, kSpaceCharacter};
      return at + length;
    }
  }
  return at + 1;
}

}  // namespace

size_t DroppingReferenceEnd(const std::string& html, size_t at, size_t end) {
  int32_t code;
  size_t past;
  if (!ReadNumericReference(html, at, end, &code, &past) || code != -1)
    return std::string::npos;
  return past < end ? CharacterEnd(html, past, end) : past;
}

size_t FirstNonSpace(const TextRun& run) {
  for (size_t at = run.start; at < run.end;) {
    Character character;
    const size_t next = NextCharacter(run, at, &character);
    if (character.token != kSpaceCharacter)
      return at;
    at = next;
  }
  return run.end;
}

bool HasCharacter(const TextRun& run) {
  for (size_t at = run.start; at < run.end;) {
    Character character;
    at = NextCharacter(run, at, &character);
    if (character.token != kNulCharacter)
      return true;
  }
  return false;
}

bool HasNonSpace(const TextRun& run) {
  for (size_t at = run.start; at < run.end;) {
    Character character;
    at = NextCharacter(run, at, &character);
    if (character.token == kOtherCharacter)
      return true;
  }
  return false;
}

bool HasNonSpaceByte(const TextRun& run) {
  for (size_t at = run.start; at < run.end;) {
    Character character;
    at = NextCharacter(run, at, &character);
    if (character.byte == kOtherCharacter)
      return true;
  }
  return false;
}
