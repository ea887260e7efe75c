/*
 * Judges words by ASCII ranges and an exact keyword list, whatever the locale. The checks are
 * independent: "int" passes IsCIdentifier and is a keyword too, so a usable array name has to pass
 * both and differ from kFileIndexTableName.
 */
#include "pageimg/c_names.h"

const char kFileIndexTableName[] = "HTTPS_FileIndex";

static bool IsLetterOrUnderscore(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool IsCIdentifier(const std::string& word) {
  // Testing for empty first keeps word[0] a real character; "9a" fails here, while "a9" passes.
  if (word.empty() || !IsLetterOrUnderscore(word[0]))
    return false;
  for (char c : word) {
    if (!IsLetterOrUnderscore(c) && !(c >= '0' && c <= '9'))
      return false;
  }
  return true;
}

bool IsCKeyword(const std::string& word) {
  static const char* const kKeywords[] = {
      "auto",     "break",      "case",     "char",   "const",    "continue", "default",
      "do",       "double",     "else",     "enum",   "extern",   "float",    "for",
      "goto",     "if",         "inline",   "int",    "long",     "register", "restrict",
      "return",   "short",      "signed",   "sizeof", "static",   "struct",   "switch",
      "typedef",  "union",      "unsigned", "void",   "volatile", "while",    "_Bool",
      "_Complex", "_Imaginary", "far",      "near",   "huge",     "asm"};
  // Case counts: "int" matches, "Int" does not.
  for (const char* keyword : kKeywords) {
    if (word == keyword)
      return true;
  }
  return false;
}
