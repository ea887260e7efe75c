// The tokens of a page as the tag scan gives them to its replay of the HTML
// parser's tree construction: tags with what the parser's rules read of
// their attributes, and runs of text between the page's markup.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_SCANNED_TOKENS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_SCANNED_TOKENS_H_

#include <gumbo.h>
#include <stddef.h>

#include <string>

struct ScannedTag {
  bool end;
  GumboTag tag;      // GUMBO_TAG_UNKNOWN for a name the parser does not know
  std::string name;  // in lower case
  // Of a start tag, its name as written up to a space or '/'; of an end tag,
  // all it holds between "</" and ">": what the parser compares in SVG and
  // MathML.
  std::string source_name;
  bool self_closing;
  size_t attributes;  // twice-named ones too
  // A formatting element's attributes, sorted as the parser reads them, or
  // where key_read is false, as written.
  std::string key;
  bool key_read;
  // As the parser reads the attributes:
  bool hidden_input;     // type="hidden"
  bool html_encoding;    // encoding="text/html" or "application/xhtml+xml"
  bool font_breaks_out;  // color, face or size
};

// The text html[start, end) between two tokens that are not text.
struct TextRun {
  const std::string* html;
  size_t start;
  size_t end;
};

// The parser reads a numeric character reference's digits into 32 bits;
// where they come to all ones, it gives '&' and drops the character after
// the reference, be it the '<' of a tag or the quote that ends a value.
// Returns where what the reference at at in html[.., end) takes ends, or
// std::string::npos for any other text.
size_t DroppingReferenceEnd(const std::string& html, size_t at, size_t end);

// Where in run its first character token other than whitespace begins (a
// NUL is one), or run.end.
size_t FirstNonSpace(const TextRun& run);
// Whether run holds a character token other than NUL.
bool HasCharacter(const TextRun& run);
// Whether run holds a character token other than whitespace and NUL.
bool HasNonSpace(const TextRun& run);
// Whether the text run inserts holds a byte other than whitespace, as the
// parser tells text to foster out of a table.
bool HasNonSpaceByte(const TextRun& run);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_SCANNED_TOKENS_H_
