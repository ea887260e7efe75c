#include "io/depfile_word.h"

#include <stdio.h>
#include <string.h>

namespace {

bool IsAsciiAlphanumeric(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsIn(const char* set, char c) {
  return c != '\0' && strchr(set, c) != NULL;
}

// c as a message quotes it: 'c', or a byte Make and Ninja show no glyph for by
// its value.
std::string Quoted(unsigned char c) {
  char text[16];
  if (c >= 0x20 && c < 0x7F)
    snprintf(text, sizeof text, "'%c'", c);
  else
    snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned>(c));
  return text;
}

// Make reserves the names of a '.' and capitals (".PHONY", ".INTERMEDIATE")
// for the special targets that change how it builds.
bool IsSpecialTargetName(const std::string& name) {
  if (name.size() < 2 || name[0] != '.')
    return false;
  for (size_t i = 1; i < name.size(); ++i) {
    if (!((name[i] >= 'A' && name[i] <= 'Z') || name[i] == '_'))
      return false;
  }
  return true;
}

}  // namespace

std::string DepfileRefusal(const std::string& name) {
  const std::string cannot = "a dependency file cannot carry ";
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      // A run of backslashes stands for itself, or before a blank doubled
      // with one more; before these neither reads back what the other does.
      size_t end = name.find_first_not_of('\\', i);
      if (end == std::string::npos)
        return cannot + "a backslash at the end";
      if (name[end] == '#' || name[end] == '$' || name[end] == ':')
        return cannot + "a backslash before " + Quoted(static_cast<unsigned char>(name[end]));
      i = end - 1;
      continue;
    }
    if (c >= 0x80 || IsAsciiAlphanumeric(c) || IsIn(kDepfilePlainBytes, static_cast<char>(c)) ||
        IsIn(kDepfileDoubledBytes, static_cast<char>(c)))
      continue;
    if (!IsIn(kDepfileBackslashedBytes, static_cast<char>(c)))
      return cannot + Quoted(c);
    if (i + 1 == name.size() && c != '#')
      return cannot + Quoted(c) + " at the end";
  }
  if (!name.empty() && name[0] == '~')
    return "Make reads a leading '~' as a home directory";
  if (!name.empty() && name[name.size() - 1] == ')' && name.find('(') != std::string::npos)
    return "Make reads a name ending in ')' after a '(' as an archive member";
  if (IsSpecialTargetName(name))
    return "Make reserves the names of a '.' and capitals for its special targets";
  return "";
}

std::string DepfileWord(const std::string& name) {
  std::string word;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\') {
      const size_t end = name.find_first_not_of('\\', i);
      const bool before_blank = end != std::string::npos && name[end] == ' ';
      const size_t run = (end == std::string::npos ? name.size() : end) - i;
      word.append(before_blank ? 2 * run : run, '\\');
      i += run - 1;
    } else if (IsIn(kDepfileBackslashedBytes, c)) {
      word += '\\';
      word += c;
    } else if (IsIn(kDepfileDoubledBytes, c)) {
      word += c;
      word += c;
    } else {
      word += c;
    }
  }
  return word;
}
