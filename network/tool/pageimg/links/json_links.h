// The references of the JSON a site holds: a web manifest's (the icons' src,
// start_url and scope) and an import map's (its addresses, and the
// specifiers and scopes that are URLs), read with nlohmann/json, each string
// placed at the bytes that write it.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_JSON_LINKS_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_JSON_LINKS_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "pageimg/links/page_reference.h"

enum JsonDocument { kWebManifestJson, kImportMapJson };

// Appends the references of the JSON text, their places offsets in text.
// Returns false, with *problem set to the parser's message and
// *problem_offset to the byte it stopped at, for text that is no JSON; the
// references before that byte are appended.
bool FindJsonReferences(const std::string& text, JsonDocument document,
                        std::vector<PageReference>* references, std::string* problem,
                        size_t* problem_offset);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_JSON_LINKS_H_
