/*
 * Sorts directory entries into the kinds the packer acts on. A name is judged by the text after
 * its first dot: it must begin with a known type, and a further dot makes it a copy. The entry
 * check settles directories first and passes other names to the name check.
 */
#include "pagepak/page_type.h"

#include <string.h>

// Searched in this order; the first prefix that matches ends the search.
const char* const compress_ext[] = {"html", "htm", "asp", "css", "class", "jpg",
                                    "gif",  "png", "js",  "jar", "jnlp",  "nls"};
const size_t kPageTypeCount = sizeof compress_ext / sizeof compress_ext[0];

static char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text begins with prefix, letter case aside.
static bool StartsWithCaseBlind(const char* text, const char* prefix) {
  // A text shorter than prefix fails at its own NUL, before anything behind it is read: "ht" stops
  // against the "m" of "htm".
  for (; *prefix != '\0'; ++text, ++prefix) {
    if (AsciiLower(*text) != AsciiLower(*prefix))
      return false;
  }
  return true;
}

static bool IsKnownPageType(const char* type_text) {
  for (size_t i = 0; i < kPageTypeCount; ++i) {
    if (StartsWithCaseBlind(type_text, compress_ext[i]))
      return true;
  }
  return false;
}

NameKind PAGEPAK_ClassifyName(const char* name) {
  const char* first_dot = strchr(name, '.');
  if (first_dot == NULL)
    return kNameWithoutType;
  if (strlen(name) > kMaxCheckedNameLength)
    return kNameTooLong;
  const char* type_text = first_dot + 1;
  if (!IsKnownPageType(type_text))
    return kNameOfUnknownType;
  // Any later dot counts, not just one right behind the type: "page.htmlx.z" is a copy,
  // "page.classic" a page.
  if (strchr(type_text, '.') == NULL)
    return kNameOfPage;
  return kNameOfCompressedCopy;
}

NameKind PAGEPAK_ClassifyEntry(const ListedEntry& entry) {
  if (!entry.is_directory) {
    const NameKind kind = PAGEPAK_ClassifyName(entry.name);
    // Only a would-be copy changes kind here; pages and unknown types keep theirs.
    return kind == kNameOfCompressedCopy && entry.name_outside_code_page ? kNameOutsideCodePage
                                                                         : kind;
  }
  if (strcmp(entry.name, ".") == 0 || strcmp(entry.name, "..") == 0)
    return kNameOfListedDirectory;
  return kNameOfSubdirectory;
}
