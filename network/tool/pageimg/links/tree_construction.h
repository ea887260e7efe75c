// The HTML parser's tree construction as the tag scan replays it, token by
// token: which insertion mode, or the rules of SVG and MathML, reads each.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_TREE_CONSTRUCTION_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_TREE_CONSTRUCTION_H_

#include "pageimg/links/parse_state.h"
#include "pageimg/links/scanned_tokens.h"

void ReadStartTag(ParseState* state, const ScannedTag& tag);
void ReadEndTag(ParseState* state, const ScannedTag& tag);
void ReadText(ParseState* state, const TextRun& run);
// A CDATA section that holds a character, even a space; non_space is
// whether one is other than whitespace.
void ReadCdata(ParseState* state, bool non_space);
// A comment, or what the tokenizer reads as one.
void ReadComment(ParseState* state);
// The end of the page.
void ReadEnd(ParseState* state);
// A DOCTYPE; quirks is whether the parser takes it for quirks mode.
void ReadDoctype(ParseState* state, bool quirks);

// Whether the tokenizer reads a CDATA section here: where the current node
// is of SVG or MathML.
bool InForeignElement(const ParseState& state);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_TREE_CONSTRUCTION_H_
