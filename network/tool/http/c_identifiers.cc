/*
 * Judges whether a word can name a C array by putting it through four tests in turn: the form of
 * an identifier, the keywords of C, those of the 16-bit compilers, and the names hp_file.h uses.
 * The first test that catches the word decides the problem reported, and a second function turns
 * that problem into words for a message. The word lists are constant and nothing is kept between
 * calls.
 */
#include "http/c_identifiers.h"

#include <string.h>

namespace {

bool IsLetterOrUnderscore(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsCIdentifier(const char* word) {
  // An empty word stops here, since its first character is the closing '\0'.
  if (!IsLetterOrUnderscore(word[0]))
    return false;
  for (const char* c = word; *c != '\0'; ++c) {
    if (!IsLetterOrUnderscore(*c) && !(*c >= '0' && *c <= '9'))
      return false;
  }
  return true;
}

// The comparison is exact, case included: "far" is found, "FAR" is not.
bool IsOneOf(const char* word, const char* const* words, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (strcmp(word, words[i]) == 0)
      return true;
  }
  return false;
}

const char* const kCKeywords[] = {
    "auto",           "break",        "case",     "char",     "const",      "continue",
    "default",        "do",           "double",   "else",     "enum",       "extern",
    "float",          "for",          "goto",     "if",       "inline",     "int",
    "long",           "register",     "restrict", "return",   "short",      "signed",
    "sizeof",         "static",       "struct",   "switch",   "typedef",    "union",
    "unsigned",       "void",         "volatile", "while",    "_Alignas",   "_Alignof",
    "_Atomic",        "_Bool",        "_Complex", "_Generic", "_Imaginary", "_Noreturn",
    "_Static_assert", "_Thread_local"};

// The 16-bit compilers' own keywords; each is taken with no, one and two
// leading '_'.
const char* const k16BitKeywords[] = {"far", "near", "huge", "interrupt", "cdecl", "pascal", "asm"};

// What hp_file.h itself names: its table, the table's row type, and the
// NULL of its closing row.
const char* const kHeaderNames[] = {"HTTPS_FileIndex", "HTTPS_FileStaticTable", "NULL"};

bool Is16BitKeyword(const char* word) {
  size_t underscores = 0;
  while (word[underscores] == '_')
    ++underscores;
  // "__far" has two underscores and leaves "far", a match; "___far" has three and is let through;
  // "_" leaves an empty rest, which matches no keyword.
  return underscores <= 2 && IsOneOf(word + underscores, k16BitKeywords,
                                     sizeof k16BitKeywords / sizeof k16BitKeywords[0]);
}

}  // namespace

ArrayNameProblem ArrayNameProblemOf(const char* word) {
  if (!IsCIdentifier(word))
    return kNotACIdentifier;
  if (IsOneOf(word, kCKeywords, sizeof kCKeywords / sizeof kCKeywords[0]))
    return kKeywordOfC;
  if (Is16BitKeyword(word))
    return kKeywordOf16BitCompilers;
  if (IsOneOf(word, kHeaderNames, sizeof kHeaderNames / sizeof kHeaderNames[0]))
    return kNameOfTheHeader;
  return kArrayNameTaken;
}

const char* ArrayNameProblemText(ArrayNameProblem problem) {
  switch (problem) {
    case kArrayNameTaken:
      break;
    case kNotACIdentifier:
      return "is not a C identifier (a letter or _, then letters, digits and _)";
    case kKeywordOfC:
      return "is a keyword of C";
    case kKeywordOf16BitCompilers:
      return "is a keyword of the 16-bit compilers";
    case kNameOfTheHeader:
      return "is a name hp_file.h itself uses";
  }
  // Reached for kArrayNameTaken, and for a value outside the enum.
  return "";
}
