/*
 * Holds the banner text and name handling that the generated C files share, and recognises such a
 * file by its first bytes.
 */
#include "http/generated_c.h"

#include <string.h>

const char kStarLine[] =
    "/******************************************************************************/\n";

namespace {

const char kModuleNameStart[] = "/* Module Name: ";

}  // namespace

// Each - 1 drops a literal's closing '\0': 81 + 16 = 97 bytes.
const size_t kCFileBannerStartSize = sizeof kStarLine - 1 + sizeof kModuleNameStart - 1;

bool StartsWithCFileBanner(const char* head, size_t size) {
  const size_t star_line = sizeof kStarLine - 1;
  return size >= kCFileBannerStartSize && memcmp(head, kStarLine, star_line) == 0 &&
         memcmp(head + star_line, kModuleNameStart, sizeof kModuleNameStart - 1) == 0;
}

int PaddingFor(const char* text, size_t width) {
  const size_t length = strlen(text);
  // Comparing first keeps the unsigned subtraction from wrapping: "abc.c" at width 12 gives 7, a
  // longer name 0.
  return length < width ? static_cast<int>(width - length) : 0;
}

void UpperCaseAscii(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  }
}
