// The HTML parser's rules for tables, <select> and <template> (the insertion
// modes from "in table" to "in template"), as the tag scan replays them.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_TABLE_RULES_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_TABLE_RULES_H_

#include <stddef.h>

#include "pageimg/links/parse_state.h"
#include "pageimg/links/scanned_tokens.h"

// Whether mode is one of these rules'.
bool IsTableRulesMode(InsertionMode mode);

// Each returns true where the token is to be read again, in the mode it set.
bool TableRulesStartTag(ParseState* state, const ScannedTag& tag);
bool TableRulesEndTag(ParseState* state, const ScannedTag& tag);
// Returns where in run the text is to be read again, or run.end.
size_t TableRulesText(ParseState* state, const TextRun& run);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_TABLE_RULES_H_
