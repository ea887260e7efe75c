/*
 * Brings attributes to a form in which two tags can be compared. Values that ReadAsWritten passes
 * need only NormalizedValue; for others ParsedAttributes has gumbo read the tag on its own and
 * copies out what it found. Either list can then be searched by name or flattened into one key.
 */
#include "pageimg/links/tag_attributes.h"

#include <gumbo.h>

#include <algorithm>

namespace {

// Searches depth first, as the parser puts the <b> under <html> and <body> of its own making. The
// result points into gumbo's tree and lasts only until the output is destroyed.
const GumboElement* FirstElementIn(const GumboNode* node) {
  if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_DOCUMENT)
    return NULL;
  const GumboVector& children =
      node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
  for (unsigned int i = 0; i < children.length; ++i) {
    const GumboNode* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_B)
      return &child->v.element;
    const GumboElement* found = FirstElementIn(child);
    if (found != NULL)
      return found;
  }
  return NULL;
}

}  // namespace

TagAttributes ParsedAttributes(const std::string& source) {
  const std::string tag = "<b" + source + ">";
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, tag.data(), tag.size());
  TagAttributes attributes;
  const GumboElement* element = FirstElementIn(output->document);
  for (unsigned int i = 0; element != NULL && i < element->attributes.length; ++i) {
    const GumboAttribute* attribute =
        static_cast<const GumboAttribute*>(element->attributes.data[i]);
    // Makes copies, since the parser's strings are freed with the output below.
    attributes.emplace_back(attribute->name, attribute->value);
  }
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return attributes;
}

bool ReadAsWritten(const std::string& text) {
  for (char c : text) {
    // The cast matters where char is signed: such bytes would be negative and pass the test.
    if (c == '&' || static_cast<unsigned char>(c) >= 0x80)
      return false;
  }
  return true;
}

std::string NormalizedValue(const std::string& value) {
  std::string normalized;
  normalized.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\r') {
      normalized += '\n';
      // "\r\n" gives one line break, while "\r\r" gives two.
      if (i + 1 < value.size() && value[i + 1] == '\n')
        ++i;
    } else if (value[i] == '\0') {
      normalized += "\xEF\xBF\xBD";
    } else {
      normalized += value[i];
    }
  }
  return normalized;
}

std::string AttributesKey(TagAttributes attributes) {
  // The sort must be stable: of equal names the first written stays first, and the loop skips the
  // others.
  std::stable_sort(attributes.begin(), attributes.end(),
                   [](const std::pair<std::string, std::string>& a,
                      const std::pair<std::string, std::string>& b) { return a.first < b.first; });
  std::string key;
  for (size_t i = 0; i < attributes.size(); ++i) {
    if (i > 0 && attributes[i].first == attributes[i - 1].first)
      continue;
    // The lengths keep neighbours apart: type="a" gives "4:type1:a", and no other split of names
    // and values gives the same key.
    key += std::to_string(attributes[i].first.size()) + ":" + attributes[i].first +
           std::to_string(attributes[i].second.size()) + ":" + attributes[i].second;
  }
  return key;
}

// The result points into attributes, so the list must outlive it unchanged.
const std::string* AttributeValue(const TagAttributes& attributes, const std::string& name) {
  for (const auto& attribute : attributes) {
    if (attribute.first == name)
      return &attribute.second;
  }
  return NULL;
}
