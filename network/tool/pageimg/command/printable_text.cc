/*
 * Rewrites control bytes as visible escapes, so that foreign text cannot steer a terminal.
 */
#include "pageimg/command/printable_text.h"

#include <stdio.h>

void AppendByteEscape(unsigned char byte, std::string* text) {
  // Room for the backslash, x, two digits and the ending NUL.
  char escape[5];
  snprintf(escape, sizeof escape, "\\x%02X", byte);
  *text += escape;
}

std::string PrintableText(const std::string& bytes) {
  std::string text;
  // Unsigned, so that bytes from 0x80 up do not compare as negative and get escaped.
  for (unsigned char c : bytes) {
    if (c < 0x20 || c == 0x7F) {
      AppendByteEscape(c, &text);
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}
