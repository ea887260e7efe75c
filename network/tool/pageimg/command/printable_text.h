// How pageimg shows on the console what it did not make itself: names from
// images, words from lists, paths.
#ifndef NETWORK_TOOL_PAGEIMG_COMMAND_PRINTABLE_TEXT_H_
#define NETWORK_TOOL_PAGEIMG_COMMAND_PRINTABLE_TEXT_H_

#include <string>

// bytes with every control byte (below 0x20, and 0x7F) as \xHH, so that no
// name moves the cursor or clears a terminal; other bytes stay as they are.
std::string PrintableText(const std::string& bytes);

// Appends byte as \xHH, two capital hexadecimal digits.
void AppendByteEscape(unsigned char byte, std::string* text);

#endif  // NETWORK_TOOL_PAGEIMG_COMMAND_PRINTABLE_TEXT_H_
