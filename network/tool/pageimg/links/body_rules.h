// The HTML parser's rules for a page's body (its "in body" insertion mode)
// and its head, as the tag scan replays them; the other modes hand tokens
// over to them.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_BODY_RULES_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_BODY_RULES_H_

#include "pageimg/links/parse_state.h"
#include "pageimg/links/scanned_tokens.h"

// Each returns true where the token is to be read again, in the mode it set.
bool InBodyStartTag(ParseState* state, const ScannedTag& tag);
bool InBodyEndTag(ParseState* state, const ScannedTag& tag);
void InBodyText(ParseState* state, const TextRun& run);

// The rules of <head> for a start tag of kHeadTag and for </template>.
void InHeadStartTag(ParseState* state, const ScannedTag& tag);
void InHeadTemplateEnd(ParseState* state);

// Inserts an HTML element for tag and keeps a formatting one in the list.
OpenElement* InsertHtml(ParseState* state, const ScannedTag& tag);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_BODY_RULES_H_
