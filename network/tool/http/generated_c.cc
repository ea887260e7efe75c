#include "http/generated_c.h"

#include <string.h>

const char kStarLine[] =
    "/******************************************************************************/\n";

int PaddingFor(const char* text, size_t width) {
  const size_t length = strlen(text);
  return length < width ? static_cast<int>(width - length) : 0;
}

void UpperCaseAscii(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  }
}
