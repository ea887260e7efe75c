// The JavaScript parser: Debian's acorn, with acorn-walk, run by node, one
// process for a whole run that reads module after module over a pipe.  It
// finds a module's static import and export ... from, import() of a string
// literal and new URL("...", import.meta.url).
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_MODULE_PARSER_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_MODULE_PARSER_H_

#include <stddef.h>

#include <string>
#include <vector>

#include "pageimg/links/page_reference.h"

struct ModuleParser;

// Starts the parser: node (or nodejs) found on PATH, acorn and acorn-walk
// loaded from /usr/share/nodejs.  Returns NULL, with *why set ("no node or
// nodejs on PATH"), where it cannot.
ModuleParser* StartModuleParser(std::string* why);

// Ends the parser's process and frees it; NULL is none.
void StopModuleParser(ModuleParser* parser);

// Appends the references of the JavaScript source, their places offsets in
// it: module specifiers that are URLs (beginning "/", "./" or "../", or with
// a scheme; a bare "name" is the import map's) and new URL()'s first
// argument.  source is read as a module, and where it is none, as a classic
// script.  Otherwise *problem says why: the parser's message, at the byte
// *problem_offset, for source that is neither, or how the parser's process
// failed, which ends its use.
enum ModuleReading { kModuleRead, kModuleUnparsable, kModuleParserFailed };
ModuleReading FindModuleReferences(ModuleParser* parser, const std::string& source,
                                   std::vector<PageReference>* references, std::string* problem,
                                   size_t* problem_offset);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_MODULE_PARSER_H_
