/*
 * Finds the references of JavaScript source by asking a node process that runs kModuleScript with
 * acorn. StartModuleParser starts the process, FindModuleReferences sends it one script per call
 * and reads one line of JSON back, and StopModuleParser ends it. The answer counts positions in
 * UTF-16 units, which ByteOffsets turns into byte offsets of the source. A failed exchange or a
 * malformed answer ends the process for good, and later calls return the stored failure.
 */
#include "pageimg/links/module_parser.h"

#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "pageimg/links/link_names.h"
#include "pageimg/links/module_process.h"
#include "pageimg/links/module_script.h"

// Either node is set and failure is empty, or Fail has run and node is NULL with failure set.
struct ModuleParser {
  HelperProcess* node;  // NULL once it has failed
  std::string failure;  // why it failed
};

namespace {

// Where Debian's packages put node's modules.
const char kNodeModules[] = "/usr/share/nodejs";
// Must agree with the width in the "%012zu" that writes the header.
const size_t kFrameHeaderDigits = 12;

bool HasModule(const char* name) {
  struct stat status;
  return stat((std::string(kNodeModules) + "/" + name + "/package.json").c_str(), &status) == 0;
}

// The byte offsets, in the UTF-8 text bytes, of the UTF-16 offsets wanted,
// as TextDecoder reads bytes that are no UTF-8: U+FFFD for each maximal
// part of a sequence that cannot go on.
std::vector<size_t> ByteOffsets(const std::string& bytes, const std::vector<size_t>& wanted) {
  // Sorting indices rather than the offsets themselves lets one pass over the bytes serve them
  // all, while the results keep the order of wanted.
  std::vector<size_t> order(wanted.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return wanted[a] < wanted[b]; });
  // An offset at or past the end of the text is not met in the loop and keeps this value, as for a
  // reference that ends with the source.
  std::vector<size_t> offsets(wanted.size(), bytes.size());
  size_t next = 0;  // in order
  size_t units = 0;
  size_t at = 0;
  while (at < bytes.size() && next < order.size()) {
    const size_t start = at;
    const unsigned char lead = static_cast<unsigned char>(bytes[at++]);
    size_t needed = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    // A byte that matches none of these ranges, ASCII or an invalid lead, keeps needed at 0 and
    // counts as one unit by itself.
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      needed = 2;
      // The narrower bounds hold for the second byte only; they shut out overlong forms,
      // surrogates and values above U+10FFFF.
      lower = lead == 0xE0 ? 0xA0 : 0x80;
      upper = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      needed = 3;
      lower = lead == 0xF0 ? 0x90 : 0x80;
      upper = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // A byte that does not fit is left unread and starts the next character: E2 82 41 is one
    // U+FFFD for two bytes, then "A".
    size_t seen = 0;
    while (seen < needed && at < bytes.size()) {
      const unsigned char c = static_cast<unsigned char>(bytes[at]);
      if (c < lower || c > upper)
        break;
      lower = 0x80;
      upper = 0xBF;
      ++at;
      ++seen;
    }
    // A whole sequence of four bytes is a character beyond the BMP: two
    // code units.  Anything cut short is one U+FFFD.
    const size_t character_units = needed == 3 && seen == 3 ? 2 : 1;
    // An offset inside a surrogate pair gets the start of its character. In "é😀x", unit 2 gives
    // byte 2 and unit 3 gives byte 6.
    while (next < order.size() && wanted[order[next]] < units + character_units) {
      offsets[order[next]] = start;
      ++next;
    }
    units += character_units;
  }
  return offsets;
}

// [start, end, value, specifier], as the script answers each.
bool IsFoundReference(const nlohmann::json& found) {
  return found.is_array() && found.size() == 4 && found[0].is_number_unsigned() &&
         found[1].is_number_unsigned() && found[2].is_string() && found[3].is_number_unsigned();
}

// Dropping the process also keeps a late or garbled answer from being taken for the next script's.
void Fail(ModuleParser* parser, const std::string& why) {
  StopHelper(parser->node);
  parser->node = NULL;
  parser->failure = "the JavaScript parser failed: " + why;
}

}  // namespace

ModuleParser* StartModuleParser(std::string* why) {
  const std::string node = FindOnPath({"node", "nodejs"});
  if (node.empty()) {
    *why = "no node or nodejs on PATH";
    return NULL;
  }
  if (!HasModule("acorn") || !HasModule("acorn-walk")) {
    *why = std::string("no acorn and acorn-walk in ") + kNodeModules;
    return NULL;
  }
  std::string failure;
  HelperProcess* process = StartHelper(node, {"-e", kModuleScript, kNodeModules}, &failure);
  if (process == NULL) {
    *why = node + " cannot be started: " + failure;
    return NULL;
  }
  // The caller owns the result and hands it to StopModuleParser.
  return new ModuleParser{process, std::string()};
}

void StopModuleParser(ModuleParser* parser) {
  if (parser == NULL)
    return;
  StopHelper(parser->node);
  delete parser;
}

ModuleReading FindModuleReferences(ModuleParser* parser, const std::string& source,
                                   std::vector<PageReference>* references, std::string* problem,
                                   size_t* problem_offset) {
  *problem_offset = 0;
  if (parser->node == NULL) {
    *problem = parser->failure;
    return kModuleParserFailed;
  }
  // Twelve digits, the line end and the terminating NUL; a source of 5 bytes is sent after
  // "000000000005\n".
  char header[kFrameHeaderDigits + 2];
  snprintf(header, sizeof header, "%012zu\n", source.size());
  std::string line;
  std::string why;
  if (!AskHelper(parser->node, header + source, &line, &why)) {
    Fail(parser, why);
    *problem = parser->failure;
    return kModuleParserFailed;
  }
  // With exceptions off, a line that is no JSON gives a discarded value, which is no object and so
  // ends in the failure below.
  const nlohmann::json answer = nlohmann::json::parse(line, nullptr, false);
  if (answer.is_object() && answer.contains("error") && answer["error"].is_string() &&
      answer["at"].is_number_unsigned()) {
    *problem = "cannot be parsed as JavaScript: " + answer["error"].get<std::string>();
    *problem_offset = ByteOffsets(source, {answer["at"].get<size_t>()})[0];
    // The process did answer, so it is kept for the next script.
    return kModuleUnparsable;
  }
  if (!answer.is_object() || !answer.contains("references") || !answer["references"].is_array()) {
    Fail(parser, "it answered " + line.substr(0, 80));
    *problem = parser->failure;
    return kModuleParserFailed;
  }
  // Each entry is checked before a reference is added, so a malformed answer leaves references as
  // they were.
  std::vector<size_t> units;
  for (const nlohmann::json& found : answer["references"]) {
    if (!IsFoundReference(found)) {
      Fail(parser, "it answered " + line.substr(0, 80));
      *problem = parser->failure;
      return kModuleParserFailed;
    }
    units.push_back(found[0].get<size_t>());
    units.push_back(found[1].get<size_t>());
  }
  const std::vector<size_t> offsets = ByteOffsets(source, units);
  size_t i = 0;
  for (const nlohmann::json& found : answer["references"]) {
    const std::string value = found[2].get<std::string>();
    // Nonzero marks a module specifier: "./a.js" is kept, while a bare "vue" names no URL and is
    // passed over.
    const bool specifier = found[3].get<unsigned>() != 0;
    if (!specifier || IsUrlSpecifier(value)) {
      AddReference(PageReference{value, offsets[i], offsets[i + 1], true, kJavaScriptSyntax, false},
                   references);
    }
    // Moves on for skipped entries too, since offsets holds a start and an end for each.
    i += 2;
  }
  return kModuleRead;
}
