// What the link finders share about the text of a page: where its lines
// begin, for messages that point at a byte, its character classes, and code
// points written as UTF-8.
#ifndef NETWORK_TOOL_PAGEIMG_PAGE_BYTES_PAGE_TEXT_H_
#define NETWORK_TOOL_PAGEIMG_PAGE_BYTES_PAGE_TEXT_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The byte offsets at which the lines of text begin: a line ends at a LF, a
// CR LF or a lone CR, as HTML and CSS end them.
std::vector<size_t> LineStarts(const std::string& text);

// Sets *line and *column (from 1; the column in bytes) of the byte at offset.
void PlaceOfByte(const std::vector<size_t>& line_starts, size_t offset, unsigned long* line,
                 unsigned long* column);

// ASCII white space as HTML, CSS and URLs take it: space, tab, LF, FF, CR.
bool IsAsciiWhitespace(char c);

bool IsAsciiDigit(char c);

// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);

// Appends code_point, at most 0x10FFFF, as UTF-8.
void AppendUtf8(uint32_t code_point, std::string* out);

#endif  // NETWORK_TOOL_PAGEIMG_PAGE_BYTES_PAGE_TEXT_H_
