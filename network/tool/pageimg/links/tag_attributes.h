// A start tag's attributes as the HTML parser reads them, where the tag scan
// must compare them: two formatting elements alike, <input type="hidden">,
// an annotation-xml's encoding.  Where a value holds a character reference
// or bytes beyond ASCII, the parser itself reads the tag, alone.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_TAG_ATTRIBUTES_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_TAG_ATTRIBUTES_H_

#include <string>
#include <utility>
#include <vector>

// Names in lower case, each once (the first of a name is the one kept).
using TagAttributes = std::vector<std::pair<std::string, std::string>>;

// The attributes of the start tag "<b" + source + ">" as the parser reads
// them.
TagAttributes ParsedAttributes(const std::string& source);

// Where values hold what the parser reads otherwise than as it is written:
// '&', and bytes beyond ASCII, which may not be UTF-8.
bool ReadAsWritten(const std::string& text);

// Line breaks and NULs in a value as the parser reads them.
std::string NormalizedValue(const std::string& value);

// A key equal for attributes equal as sets of names and values.
std::string AttributesKey(TagAttributes attributes);

// The value of attribute name, or NULL.
const std::string* AttributeValue(const TagAttributes& attributes, const std::string& name);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_TAG_ATTRIBUTES_H_
