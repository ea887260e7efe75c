/*
 * Turns byte offsets into lines and columns through a table: LineStarts builds it in ascending
 * order, and PlaceOfByte searches it by halves. The character tests and AppendUtf8 keep no state.
 */
#include "pageimg/page_bytes/page_text.h"

#include <algorithm>

std::vector<size_t> LineStarts(const std::string& text) {
  std::vector<size_t> starts(1, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR before a LF is passed over, so the pair ends one line, at its LF: "a\r\nb" gives 0 and
    // 3.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
      starts.push_back(i + 1);
  }
  return starts;
}

void PlaceOfByte(const std::vector<size_t>& line_starts, size_t offset, unsigned long* line,
                 unsigned long* column) {
  // The last line that begins at or before offset.
  const size_t index =
      static_cast<size_t>(std::upper_bound(line_starts.begin(), line_starts.end(), offset) -
                          line_starts.begin()) -
      1;
  *line = static_cast<unsigned long>(index + 1);
  *column = static_cast<unsigned long>(offset - line_starts[index] + 1);
}

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (IsAsciiDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

void AppendUtf8(uint32_t code_point, std::string* out) {
  // The lead byte takes the bits left above the 6-bit groups: 0xE9 becomes 0xC3 0xA9.
  if (code_point < 0x80) {
    *out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    *out += static_cast<char>(0xC0 | code_point >> 6);
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    *out += static_cast<char>(0xE0 | code_point >> 12);
    *out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | code_point >> 18);
    *out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    *out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    *out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}
