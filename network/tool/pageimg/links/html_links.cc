#include "pageimg/links/html_links.h"

#include <gumbo.h>
#include <setjmp.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>

#include "pageimg/links/css_links.h"
#include "pageimg/links/tag_scan.h"
#include "pageimg/page_bytes/page_text.h"

namespace {

const uint32_t kMaxCodePoint = 0x10FFFF;
const uint32_t kReplacementCharacter = 0xFFFD;

// An attribute's value or a text as the parser decodes it, and where each
// of its bytes comes from in the page: byte i from start + i, as in most
// values, or when source is not empty, from source[i].  Its bytes in the
// page end at end.  Where this reader decodes it otherwise than the parser,
// exact is false and every byte is taken to come from start.
struct DecodedValue {
  std::string text;
  size_t start;
  size_t end;
  std::vector<size_t> source;
  bool exact;
};

size_t SourceOf(const DecodedValue& value, size_t i) {
  if (i == value.text.size())
    return value.end;
  return value.source.empty() ? value.start + i : value.source[i];
}

// The named references decoded here; others leave the offsets approximate.
const struct {
  const char* name;  // with its ';'
  uint32_t code_point;
} kNamedReferences[] = {{"amp;", '&'},  {"lt;", '<'},    {"gt;", '>'},
                        {"quot;", '"'}, {"apos;", '\''}, {"nbsp;", 0xA0}};

// Reads the numeric character reference at raw + at ("&#..."), if it is one.
// Returns its length, 0 for none, with *code_point set.
size_t NumericReference(const std::string& raw, size_t at, uint32_t* code_point) {
  size_t i = at + 2;
  const bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
  if (hex)
    ++i;
  const size_t digits_start = i;
  uint64_t value = 0;
  while (i < raw.size() && (hex ? HexDigitValue(raw[i]) >= 0 : IsAsciiDigit(raw[i]))) {
    value = std::min<uint64_t>(
        value * (hex ? 16 : 10) + static_cast<uint64_t>(HexDigitValue(raw[i])), kMaxCodePoint + 1);
    ++i;
  }
  if (i == digits_start)
    return 0;
  if (i < raw.size() && raw[i] == ';')
    ++i;
  // 0x80 to 0x9F stand for windows-1252's characters, which the parser
  // knows and this reader does not: the mismatch then shows.
  if (value == 0 || value > kMaxCodePoint || (value >= 0xD800 && value <= 0xDFFF) ||
      (value >= 0x80 && value <= 0x9F)) {
    value = kReplacementCharacter;
  }
  *code_point = static_cast<uint32_t>(value);
  return i - at;
}

// Decodes the raw text html[start, end) as the parser does the common
// cases, line ends as LF and character references resolved, and takes the
// parser's own decoding, parsed, where it differs.
DecodedValue DecodeValue(const std::string& html, size_t start, size_t end, const char* parsed) {
  const std::string raw = html.substr(start, end - start);
  DecodedValue value = {std::string(), start, end, {}, true};
  if (raw.find_first_of("&\r") == std::string::npos) {
    value.text = raw;
  } else {
    for (size_t i = 0; i < raw.size();) {
      uint32_t code_point = static_cast<unsigned char>(raw[i]);
      size_t length = 1;
      if (raw[i] == '\r') {
        code_point = '\n';
        length = i + 1 < raw.size() && raw[i + 1] == '\n' ? 2 : 1;
      } else if (raw[i] == '&' && i + 1 < raw.size() && raw[i + 1] == '#') {
        length = NumericReference(raw, i, &code_point);
        if (length == 0) {
          code_point = '&';
          length = 1;
        }
      } else if (raw[i] == '&') {
        for (const auto& reference : kNamedReferences) {
          if (raw.compare(i + 1, strlen(reference.name), reference.name) == 0) {
            code_point = reference.code_point;
            length = 1 + strlen(reference.name);
          }
        }
      }
      if (length == 1 && code_point >= 0x80) {
        value.text += raw[i];  // a byte of UTF-8 as it stands
      } else {
        AppendUtf8(code_point, &value.text);
      }
      value.source.resize(value.text.size(), start + i);
      i += length;
    }
  }
  if (value.text != parsed) {
    value.text = parsed;
    value.source.assign(value.text.size(), start);
    value.exact = false;
  }
  return value;
}

// The value of attribute, its bytes mapped to the page.
DecodedValue AttributeValue(const std::string& html, const GumboAttribute& attribute) {
  const GumboStringPiece& original = attribute.original_value;
  // An attribute written without a value has none in the page either.
  if (original.data == NULL || original.length == 0)
    return DecodedValue{std::string(), 0, 0, {}, true};
  size_t start = static_cast<size_t>(original.data - html.data());
  size_t end = start + original.length;
  if (original.length >= 2 && (original.data[0] == '"' || original.data[0] == '\'')) {
    ++start;
    --end;
  }
  return DecodeValue(html, start, end, attribute.value);
}

DecodedValue Slice(const DecodedValue& value, size_t first, size_t end) {
  DecodedValue slice = {value.text.substr(first, end - first),
                        SourceOf(value, first),
                        SourceOf(value, end),
                        {},
                        value.exact};
  if (!value.source.empty() && value.exact) {
    slice.source.assign(value.source.begin() + static_cast<ptrdiff_t>(first),
                        value.source.begin() + static_cast<ptrdiff_t>(end));
  }
  if (!value.exact) {
    slice.start = value.start;
    slice.end = value.end;
  }
  return slice;
}

// The reference that value[first, end) writes, in its syntax.
PageReference ValueReference(const DecodedValue& value, size_t first, size_t end,
                             ReferenceSyntax syntax) {
  PageReference reference = {
      value.text.substr(first, end - first), value.start, value.end, value.exact, syntax, false};
  if (value.exact) {
    reference.start = SourceOf(value, first);
    reference.end = SourceOf(value, end);
  }
  return reference;
}

void AddLink(const DecodedValue& value, size_t first, size_t end,
             std::vector<PageReference>* references) {
  AddReference(ValueReference(value, first, end, kHtmlAttributeSyntax), references);
}

// An attribute that holds one URL, with white space around it.
void AddUrlValue(const DecodedValue& value, std::vector<PageReference>* references) {
  size_t first = 0;
  size_t end = value.text.size();
  while (first < end && IsAsciiWhitespace(value.text[first]))
    ++first;
  while (end > first && IsAsciiWhitespace(value.text[end - 1]))
    --end;
  AddLink(value, first, end, references);
}

// srcset: candidates split by the HTML standard's rules, each a URL and the
// descriptors after it.
void AddSrcsetUrls(const DecodedValue& value, std::vector<PageReference>* references) {
  const std::string& text = value.text;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (IsAsciiWhitespace(text[at]) || text[at] == ','))
      ++at;
    const size_t first = at;
    while (at < text.size() && !IsAsciiWhitespace(text[at]))
      ++at;
    size_t end = at;
    if (end > first && text[end - 1] == ',') {
      // Commas that end the URL end the candidate: it has no descriptors.
      while (end > first && text[end - 1] == ',')
        --end;
    } else {
      bool in_parentheses = false;
      while (at < text.size() && (in_parentheses || text[at] != ',')) {
        if (text[at] == '(')
          in_parentheses = true;
        if (text[at] == ')')
          in_parentheses = false;
        ++at;
      }
    }
    AddLink(value, first, end, references);
  }
}

bool StartsWithLetter(const std::string& text, size_t at, char lower) {
  return at < text.size() && (text[at] == lower || text[at] == lower - 'a' + 'A');
}

// <meta http-equiv="refresh" content="5; url=page.html">: the URL after the
// time, as the HTML standard's declarative refresh reads it.
void AddRefreshUrl(const DecodedValue& value, std::vector<PageReference>* references) {
  const std::string& text = value.text;
  size_t at = 0;
  auto skip_whitespace = [&] {
    while (at < text.size() && IsAsciiWhitespace(text[at]))
      ++at;
  };
  skip_whitespace();
  const size_t time_start = at;
  while (at < text.size() && IsAsciiDigit(text[at]))
    ++at;
  if (at == time_start && (at == text.size() || text[at] != '.'))
    return;
  while (at < text.size() && (IsAsciiDigit(text[at]) || text[at] == '.'))
    ++at;
  const size_t time_end = at;
  skip_whitespace();
  if (at < text.size() && (text[at] == ';' || text[at] == ','))
    ++at;
  skip_whitespace();
  if (at == text.size())
    return;
  // Without "url=" the rest is the URL, in quotes or not; after a "u" that
  // does not begin "url=" it is the URL as it stands.
  size_t url_start = at;
  bool may_be_quoted = true;
  if (StartsWithLetter(text, at, 'u')) {
    may_be_quoted = false;
    if (StartsWithLetter(text, at + 1, 'r') && StartsWithLetter(text, at + 2, 'l')) {
      at += 3;
      skip_whitespace();
      if (at < text.size() && text[at] == '=') {
        ++at;
        skip_whitespace();
        url_start = at;
        may_be_quoted = true;
      }
    }
  }
  size_t url_end = text.size();
  if (may_be_quoted && url_start < text.size() &&
      (text[url_start] == '"' || text[url_start] == '\'')) {
    const size_t quote = text.find(text[url_start], url_start + 1);
    ++url_start;
    if (quote != std::string::npos)
      url_end = quote;
  }
  DecodedValue url = Slice(value, url_start, url_end);
  // A URL right after the time, with nothing between, is one that no other
  // can take the place of: a digit or a dot it began with would be the
  // time's.
  if (url_start == time_end) {
    url.start = value.start;
    url.end = value.end;
    url.source.clear();
    url.exact = false;
  }
  AddUrlValue(url, references);
}

// The references of the style sheet that value holds, mapped to the page.
void AddCssReferences(const DecodedValue& value, ReferenceSyntax syntax,
                      std::vector<PageReference>* references) {
  std::vector<PageReference> found;
  FindCssReferences(value.text, &found);
  for (const PageReference& reference : found) {
    PageReference placed = ValueReference(value, reference.start, reference.end, syntax);
    placed.url = reference.url;
    references->push_back(placed);
  }
}

const char* AttributeOf(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  return attribute == NULL ? NULL : attribute->value;
}

bool AttributeIs(const GumboElement& element, const char* name, const char* value) {
  const char* found = AttributeOf(element, name);
  return found != NULL && strcasecmp(found, value) == 0;
}

bool IsOneOf(const char* name, std::initializer_list<const char*> names) {
  for (const char* one : names) {
    if (strcmp(name, one) == 0)
      return true;
  }
  return false;
}

// The text of <style> or <script>, as the parser reads it: the page's own
// bytes in HTML; decoded in SVG, where a CDATA section may hold it too.
DecodedValue ElementText(const std::string& html, const GumboNode& child) {
  const GumboStringPiece& original = child.v.text.original_text;
  const size_t start = static_cast<size_t>(original.data - html.data());
  const size_t end = start + original.length;
  const char kCdataOpen[] = "<![CDATA[";
  const char kCdataClose[] = "]]>";
  const size_t open = sizeof kCdataOpen - 1;
  const size_t close = sizeof kCdataClose - 1;
  // A CDATA section alone: its text is the bytes between its markers.
  if (child.type == GUMBO_NODE_CDATA && original.length >= open + close &&
      html.compare(start, open, kCdataOpen) == 0 &&
      html.compare(end - close, close, kCdataClose) == 0 &&
      html.compare(start + open, original.length - open - close, child.v.text.text) == 0) {
    return DecodedValue{child.v.text.text, start + open, end - close, {}, true};
  }
  if (child.parent->v.element.tag_namespace == GUMBO_NAMESPACE_HTML)
    return DecodedValue{std::string(original.data, original.length), start, end, {}, true};
  return DecodeValue(html, start, end, child.v.text.text);
}

void AddElementReferences(const std::string& html, const GumboElement& element, bool* base_found,
                          std::vector<PageReference>* references,
                          std::vector<PageScript>* scripts) {
  const bool refresh =
      element.tag == GUMBO_TAG_META && AttributeIs(element, "http-equiv", "refresh");
  const bool svg = element.tag_namespace == GUMBO_NAMESPACE_SVG;
  const bool html_element = element.tag_namespace == GUMBO_NAMESPACE_HTML;
  for (unsigned int i = 0; i < element.attributes.length; ++i) {
    const GumboAttribute& attribute = *static_cast<GumboAttribute*>(element.attributes.data[i]);
    const char* name = attribute.name;
    if (IsOneOf(name, {"href", "src", "poster", "action", "formaction", "manifest", "icon"}) ||
        (strcmp(name, "data") == 0 && element.tag == GUMBO_TAG_OBJECT)) {
      const size_t before = references->size();
      AddUrlValue(AttributeValue(html, attribute), references);
      // Only the first <base href> sets the page's base URL.
      if (element.tag == GUMBO_TAG_BASE && html_element && strcmp(name, "href") == 0 &&
          !*base_found && references->size() > before) {
        references->back().is_base = true;
        *base_found = true;
      }
    } else if (IsOneOf(name, {"srcset", "imagesrcset"})) {
      AddSrcsetUrls(AttributeValue(html, attribute), references);
    } else if (strcmp(name, "style") == 0 || (svg && strstr(attribute.value, "url(") != NULL)) {
      // SVG's presentation attributes (fill, clip-path, mask...) are CSS.
      AddCssReferences(AttributeValue(html, attribute), kCssInAttributeSyntax, references);
    } else if (strcmp(name, "content") == 0 && refresh) {
      AddRefreshUrl(AttributeValue(html, attribute), references);
    }
  }
  const bool module =
      element.tag == GUMBO_TAG_SCRIPT && html_element &&
      (AttributeIs(element, "type", "module") || AttributeIs(element, "type", "importmap"));
  if (element.tag != GUMBO_TAG_STYLE && !module)
    return;
  for (unsigned int i = 0; i < element.children.length; ++i) {
    const GumboNode& child = *static_cast<GumboNode*>(element.children.data[i]);
    if (child.type != GUMBO_NODE_TEXT && child.type != GUMBO_NODE_CDATA &&
        child.type != GUMBO_NODE_WHITESPACE)
      continue;
    const DecodedValue text = ElementText(html, child);
    if (element.tag == GUMBO_TAG_STYLE) {
      AddCssReferences(text, kCssSyntax, references);
    } else if (AttributeOf(element, "src") == NULL) {
      // A script with a src runs that file and not its own text.
      scripts->push_back(
          PageScript{text.start, text.end, AttributeIs(element, "type", "importmap")});
    }
  }
}

// Memory for the parse of one page, handed out in order and taken back all
// at once: the parser allocates and frees every token and node on its own,
// and in one go it costs less.  What a parse may take is bounded: at the
// bound the allocator leaves the parse at once (longjmp, through the
// parser's C alone), and the arena takes back what it held.  Some blocks
// stay from one page to the next, so that no page pays the system for them
// again.
const size_t kArenaBlockSize = 256 * 1024;
const size_t kArenaBlocksKept = 64;
// The parser's nodes hold pointers and sizes, nothing aligned wider.
const size_t kArenaAlignment = 8;
// What a parse may take: 8 times the page, and 64 MiB more, so that a page
// of a megabyte of dense markup, which the parser takes some 60 times the
// size for, is read.
const size_t kParseMemoryPerByte = 8;
const size_t kParseMemoryAllowance = 64 * 1024 * 1024;

struct ParseArena {
  std::vector<std::unique_ptr<unsigned char[]>> blocks;  // of kArenaBlockSize
  std::vector<std::unique_ptr<unsigned char[]>> large;   // a request beyond it each
  size_t current;                                        // the block being handed out
  size_t used;                                           // of it
  size_t taken;                                          // by this parse, in all
  size_t budget;                                         // what it may take
  jmp_buf over_budget;
};

// One a thread: stage parses pages on threads side by side.
thread_local ParseArena parse_arena;

// Takes back everything the arena has handed out, for a parse that may
// take budget bytes.
void ResetArena(ParseArena* arena, size_t budget) {
  arena->large.clear();
  if (arena->blocks.size() > kArenaBlocksKept)
    arena->blocks.resize(kArenaBlocksKept);
  arena->current = 0;
  arena->used = 0;
  arena->taken = 0;
  arena->budget = budget;
}

unsigned char* NewBytes(ParseArena* arena, size_t size) {
  unsigned char* bytes = new (std::nothrow) unsigned char[size];
  if (bytes == NULL)
    longjmp(arena->over_budget, 1);
  return bytes;
}

void* ArenaAllocate(void* context, size_t size) {
  ParseArena* arena = static_cast<ParseArena*>(context);
  size = (size + kArenaAlignment - 1) / kArenaAlignment * kArenaAlignment;
  if (size > arena->budget - std::min(arena->budget, arena->taken))
    longjmp(arena->over_budget, 1);
  arena->taken += size;
  if (size > kArenaBlockSize) {
    unsigned char* bytes = NewBytes(arena, size);
    arena->large.emplace_back(bytes);
    return bytes;
  }
  if (arena->blocks.empty() || arena->used + size > kArenaBlockSize) {
    if (!arena->blocks.empty())
      ++arena->current;
    if (arena->current == arena->blocks.size()) {
      unsigned char* bytes = NewBytes(arena, kArenaBlockSize);
      arena->blocks.emplace_back(bytes);
    }
    arena->used = 0;
    // A block begun is taken whole.
    arena->taken += kArenaBlockSize - size;
  }
  void* at = arena->blocks[arena->current].get() + arena->used;
  arena->used += size;
  return at;
}

void ArenaRelease(void*, void*) {}

// Parses html in the arena.  Returns NULL where the parse would take more
// than the arena's budget.
GumboOutput* ParseInArena(const GumboOptions* options, const std::string& html, ParseArena* arena) {
  if (setjmp(arena->over_budget) != 0)
    return NULL;
  return gumbo_parse_with_options(options, html.data(), html.size());
}

}  // namespace

bool FindHtmlReferences(const std::string& html, std::vector<PageReference>* references,
                        std::vector<PageScript>* scripts, std::string* problem) {
  *problem = NestingProblem(ScanTags(html));
  if (!problem->empty())
    return false;
  // The parser keeps a copy of the open elements with every error it
  // records: at the end of a page of deeply nested elements, quadratic time
  // and memory.  The errors are of no use here.
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.allocator = ArenaAllocate;
  options.deallocator = ArenaRelease;
  options.userdata = &parse_arena;
  const size_t budget = kParseMemoryPerByte * html.size() + kParseMemoryAllowance;
  ResetArena(&parse_arena, budget);
  const GumboOutput* output = ParseInArena(&options, html, &parse_arena);
  if (output == NULL) {
    *problem = "its parse takes more than " + std::to_string(budget / (1024 * 1024)) +
               " MiB of memory, 8 times its size and 64 MiB";
    ResetArena(&parse_arena, 0);
    return false;
  }
  bool base_found = false;
  std::vector<const GumboNode*> pending(1, output->document);
  while (!pending.empty()) {
    const GumboNode* node = pending.back();
    pending.pop_back();
    const GumboVector* children = NULL;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      AddElementReferences(html, node->v.element, &base_found, references, scripts);
      children = &node->v.element.children;
    }
    if (children == NULL)
      continue;
    for (unsigned int i = children->length; i > 0; --i)
      pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
  }
  // The arena takes back at once what the parse took.
  ResetArena(&parse_arena, 0);
  SortReferences(references);
  return true;
}
