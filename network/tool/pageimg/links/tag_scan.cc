#include "pageimg/links/tag_scan.h"

#include <gumbo.h>
#include <string.h>

#include <algorithm>
#include <unordered_set>

#include "pageimg/links/parse_state.h"
#include "pageimg/links/scanned_tokens.h"
#include "pageimg/links/tag_attributes.h"
#include "pageimg/links/tag_kinds.h"
#include "pageimg/links/tree_construction.h"

namespace {

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LoweredCopy(const std::string& text) {
  std::string lowered = text;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lowered);
  return lowered;
}

// An attribute's name as the parser gives it: in lower case, a NUL read as
// U+FFFD.
std::string AttributeName(const std::string& html, size_t start, size_t end) {
  std::string name;
  for (size_t i = start; i < end; ++i) {
    if (html[i] == '\0')
      name += "\xEF\xBF\xBD";
    else
      name += Lowered(html[i]);
  }
  return name;
}

// What the rules read of a tag's attributes, from those it holds as written.
void ReadAttributes(const TagAttributes& written, const std::string& source, ScannedTag* tag) {
  bool read = true;
  for (const auto& attribute : written)
    read = read && ReadAsWritten(attribute.first) && ReadAsWritten(attribute.second);
  for (const auto& attribute : written) {
    const std::string& name = attribute.first;
    if (tag->tag == GUMBO_TAG_FONT && (name == "color" || name == "face" || name == "size"))
      tag->font_breaks_out = true;
  }
  if (HasKind(tag->tag, kFormattingTag)) {
    // Read by the parser only where two are compared.
    tag->key_read = read;
    if (!read) {
      tag->key = source;
      return;
    }
  }
  TagAttributes attributes;
  if (read) {
    for (const auto& attribute : written)
      attributes.emplace_back(attribute.first, NormalizedValue(attribute.second));
  } else {
    attributes = ParsedAttributes(source);
  }
  if (HasKind(tag->tag, kFormattingTag)) {
    tag->key = AttributesKey(attributes);
    return;
  }
  const std::string* type = AttributeValue(attributes, "type");
  tag->hidden_input = tag->tag == GUMBO_TAG_INPUT && type != NULL && LoweredCopy(*type) == "hidden";
  const std::string* encoding = AttributeValue(attributes, "encoding");
  if (tag->tag == GUMBO_TAG_ANNOTATION_XML && encoding != NULL) {
    const std::string lowered = LoweredCopy(*encoding);
    tag->html_encoding = lowered == "text/html" || lowered == "application/xhtml+xml";
  }
}

// Reads the tag whose name begins at *at, past its '<' (and '/').  Returns
// false where the page ends inside it, which drops it; else sets *at past
// its '>'.
bool ReadTag(const std::string& html, size_t* at, bool end, ScannedTag* tag) {
  size_t p = *at;
  const size_t name_start = p;
  tag->end = end;
  tag->name.clear();
  while (p < html.size() && !IsWhitespace(html[p]) && html[p] != '/' && html[p] != '>')
    tag->name += Lowered(html[p++]);
  tag->tag = gumbo_tagn_enum(tag->name.c_str(), static_cast<unsigned>(tag->name.size()));
  // In SVG and MathML the parser compares the name as written, up to a
  // byte C's isspace() takes for a space.
  tag->source_name = html.substr(name_start, p - name_start);
  tag->source_name = tag->source_name.substr(0, tag->source_name.find('\v'));
  tag->attributes = 0;
  tag->self_closing = false;
  tag->key.clear();
  tag->key_read = true;
  tag->hidden_input = false;
  tag->html_encoding = false;
  tag->font_breaks_out = false;
  const bool keeps = !end && (HasKind(tag->tag, kFormattingTag) || tag->tag == GUMBO_TAG_INPUT ||
                              tag->tag == GUMBO_TAG_ANNOTATION_XML);
  TagAttributes written;
  std::unordered_set<std::string> written_names;
  const size_t attributes_start = p;
  for (;;) {
    while (p < html.size() && IsWhitespace(html[p]))
      ++p;
    if (p >= html.size())
      return false;
    if (html[p] == '>')
      break;
    if (html[p] == '/') {
      ++p;
      if (p < html.size() && html[p] == '>') {
        tag->self_closing = true;
        break;
      }
      continue;
    }
    // An attribute's name, from any byte but those that end one ('=' may
    // begin it), and its value.
    ++tag->attributes;
    const size_t attribute_start = p++;
    while (p < html.size() && !IsWhitespace(html[p]) && html[p] != '/' && html[p] != '>' &&
           html[p] != '=')
      ++p;
    const size_t attribute_end = p;
    while (p < html.size() && IsWhitespace(html[p]))
      ++p;
    size_t value_start = p;
    size_t value_end = p;
    if (p < html.size() && html[p] == '=') {
      ++p;
      while (p < html.size() && IsWhitespace(html[p]))
        ++p;
      value_start = p;
      if (p < html.size() && (html[p] == '"' || html[p] == '\'')) {
        const char quote[] = {html[p], '&', '\0'};
        value_start = ++p;
        for (;;) {
          p = html.find_first_of(quote, p);
          if (p == std::string::npos)
            return false;
          if (html[p] == quote[0])
            break;
          const size_t dropping = DroppingReferenceEnd(html, p, html.size());
          p = dropping == std::string::npos ? p + 1 : dropping;
        }
        value_end = p++;
      } else {
        while (p < html.size() && !IsWhitespace(html[p]) && html[p] != '>') {
          const size_t dropping = DroppingReferenceEnd(html, p, html.size());
          p = dropping == std::string::npos ? p + 1 : dropping;
        }
        value_end = p;
      }
    }
    if (keeps) {
      std::string name = AttributeName(html, attribute_start, attribute_end);
      if (written_names.insert(name).second)
        written.emplace_back(name, html.substr(value_start, value_end - value_start));
    }
  }
  if (end)
    tag->source_name = html.substr(name_start, p - name_start);
  else if (keeps && tag->attributes <= kMaxAttributes)  // else the page is not parsed
    ReadAttributes(written, html.substr(attributes_start, p - attributes_start), tag);
  *at = p + 1;
  return true;
}

// The first '<' from at that the tokenizer takes for one, where character
// references are read: not one a reference drops.
size_t MarkupStart(const std::string& html, size_t at) {
  for (;;) {
    at = html.find_first_of("<&", at);
    if (at == std::string::npos || html[at] == '<')
      return at;
    const size_t dropping = DroppingReferenceEnd(html, at, html.size());
    at = dropping == std::string::npos ? at + 1 : dropping;
  }
}

// Whether html holds, at at, name and a byte that ends a tag's name.
bool IsNameAt(const std::string& html, size_t at, const char* name) {
  const size_t length = strlen(name);
  if (at + length >= html.size())
    return false;
  for (size_t i = 0; i < length; ++i) {
    if (Lowered(html[at + i]) != name[i])
      return false;
  }
  const char after = html[at + length];
  return IsWhitespace(after) || after == '/' || after == '>';
}

// Whether html holds, at at, the end tag of name: the end of a raw text.
bool IsEndTagOf(const std::string& html, size_t at, const char* name) {
  return html.compare(at, 2, "</") == 0 && IsNameAt(html, at + 2, name);
}

// A script's text ends at its end tag, but not where an HTML comment opened
// in it holds "<script": there "</script>" ends the inner one.
size_t ScriptEnd(const std::string& html, size_t at) {
  enum { kPlain, kEscaped, kDoubleEscaped } state = kPlain;
  while (at < html.size()) {
    if (html.compare(at, 4, "<!--") == 0 && state == kPlain) {
      state = kEscaped;
      at += 4;
      // "<!--" and "-->" may share their dashes.
      while (at < html.size() && html[at] == '-')
        ++at;
      if (at < html.size() && html[at] == '>')
        state = kPlain;
      continue;
    }
    if (html.compare(at, 3, "-->") == 0 && state != kPlain) {
      state = kPlain;
      at += 3;
      continue;
    }
    if (html[at] == '<' && at + 1 < html.size()) {
      if (state != kDoubleEscaped && IsEndTagOf(html, at, "script"))
        return at;
      if (state == kDoubleEscaped && IsEndTagOf(html, at, "script")) {
        state = kEscaped;
        at += 8;
        continue;
      }
      if (state == kEscaped && IsNameAt(html, at + 1, "script")) {
        state = kDoubleEscaped;
        at += 7;
        continue;
      }
    }
    ++at;
  }
  return at;
}

// Where the text that a start tag of name asks for, from at, ends: at its
// end tag's '<', or at the end of the page.
size_t TextEnd(const std::string& html, size_t at, TextKind text, const std::string& name) {
  if (text == kScriptText)
    return ScriptEnd(html, at);
  for (;;) {
    at = text == kEscapableText ? MarkupStart(html, at) : html.find('<', at);
    if (at == std::string::npos)
      return html.size();
    if (IsEndTagOf(html, at, name.c_str()))
      return at;
    ++at;
  }
}

// Where the markup declaration, comment or processing instruction whose
// '<' is at at ends.
size_t DeclarationEnd(const std::string& html, size_t at, bool cdata_allowed) {
  size_t end = std::string::npos;
  if (html.compare(at, 4, "<!--") == 0) {
    at += 4;
    if (html.compare(at, 1, ">") == 0)
      return at + 1;
    if (html.compare(at, 2, "->") == 0)
      return at + 2;
    const size_t dashes = html.find("-->", at);
    const size_t bang = html.find("--!>", at);
    end = std::min(dashes == std::string::npos ? dashes : dashes + 3,
                   bang == std::string::npos ? bang : bang + 4);
  } else if (cdata_allowed && html.compare(at, 9, "<![CDATA[") == 0) {
    end = html.find("]]>", at + 9);
    end = end == std::string::npos ? end : end + 3;
  } else {
    end = html.find('>', at);
    end = end == std::string::npos ? end : end + 1;
  }
  return end == std::string::npos ? html.size() : end;
}

// Whether html[start, end) holds a byte other than whitespace.
bool HasNonSpaceByteIn(const std::string& html, size_t start, size_t end) {
  for (size_t i = start; i < end; ++i) {
    if (!IsWhitespace(html[i]))
      return true;
  }
  return false;
}

bool IsDoctype(const std::string& html, size_t at) {
  return html.compare(at, 2, "<!") == 0 && IsNameAt(html, at + 2, "doctype");
}

// Whether the parser takes the DOCTYPE html[start, end) for quirks mode: it
// reads it alone.
bool IsQuirksDoctype(const std::string& html, size_t start, size_t end) {
  GumboOutput* output =
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data() + start, end - start);
  const bool quirks = output->document->v.document.doc_type_quirks_mode == GUMBO_DOCTYPE_QUIRKS;
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  return quirks;
}

// Past the depth replayed, counts from at what the page may add: each start
// tag, wherever the tokenizer may find one.
void CountRest(const std::string& html, size_t at, ParseState* state) {
  for (;;) {
    at = html.find('<', at);
    if (at == std::string::npos || at + 1 >= html.size())
      return;
    ++at;
    if (!IsLetter(html[at]))
      continue;
    size_t end = at;
    while (end < html.size() && !IsWhitespace(html[end]) && html[end] != '/' && html[end] != '>')
      ++end;
    const std::string name = LoweredCopy(html.substr(at, end - at));
    CountStartTag(state, gumbo_tagn_enum(name.c_str(), static_cast<unsigned>(name.size())));
  }
}

}  // namespace

TagScan ScanTags(const std::string& html) {
  ParseState state;
  StartParseState(&state, kMaxNesting);
  TagScan scan = {0, 0, false};
  ScannedTag tag;
  size_t at = 0;
  size_t text_start = 0;
  // Where a "</>" stands since the last token: the tokenizer gives none for
  // it, and takes it for the start of the next token's text.
  size_t glued = std::string::npos;
  // What stands between two tokens other than text is text.
  const auto read_text = [&](size_t end) {
    if (end > text_start && !Stopped(state))
      ReadText(&state, TextRun{&html, text_start, end});
  };
  while (at < html.size() && !Stopped(state)) {
    const size_t lt = MarkupStart(html, at);
    if (lt == std::string::npos || lt + 1 >= html.size())
      break;
    const char next = html[lt + 1];
    const bool end_tag = next == '/' && lt + 2 < html.size() && IsLetter(html[lt + 2]);
    if (IsLetter(next) || end_tag) {
      size_t past = lt + (end_tag ? 2 : 1);
      if (!ReadTag(html, &past, end_tag, &tag)) {
        read_text(lt);
        text_start = at = html.size();
        break;
      }
      scan.attributes = std::max(scan.attributes, tag.attributes);
      if (glued != std::string::npos && text_start == lt) {
        // Read from a text beginning "</", such a tag's name as SVG and
        // MathML compare it is all between those and its '>'.
        tag.source_name = html.substr(glued + 2, past - 1 - (glued + 2));
      }
      glued = std::string::npos;
      read_text(lt);
      if (Stopped(state))
        break;
      if (end_tag) {
        ReadEndTag(&state, tag);
      } else {
        ReadStartTag(&state, tag);
        if (state.text == kPlainText) {
          text_start = past;
          at = html.size();
          break;
        }
        if (state.text != kMarkup)
          past = TextEnd(html, past, state.text, tag.name);
      }
      text_start = at = past;
    } else if (next == '!' || next == '?' || next == '/') {
      if (next == '/' && lt + 2 >= html.size())
        break;
      read_text(lt);
      // "</>" is no token at all.
      const bool no_token = html.compare(lt, 3, "</>") == 0;
      if (!no_token)
        glued = std::string::npos;
      else if (glued == std::string::npos || text_start != lt)
        glued = lt;
      const bool cdata_allowed = InForeignElement(state);
      const size_t end = no_token ? lt + 3 : DeclarationEnd(html, lt, cdata_allowed);
      if (cdata_allowed && html.compare(lt, 9, "<![CDATA[") == 0) {
        const bool closed = end - lt >= 12 && html.compare(end - 3, 3, "]]>") == 0;
        const size_t content_end = closed ? end - 3 : end;
        if (content_end > lt + 9)
          ReadCdata(&state, HasNonSpaceByteIn(html, lt + 9, content_end));
      } else if (IsDoctype(html, lt)) {
        ReadDoctype(&state, state.mode == kInitialMode && IsQuirksDoctype(html, lt, end));
      } else if (!no_token) {
        ReadComment(&state);
      }
      text_start = at = end;
    } else {
      at = lt + 1;
    }
  }
  read_text(html.size());
  if (!Stopped(state))
    ReadEnd(&state);
  if (state.counting)
    CountRest(html, at, &state);
  scan.depth = state.depth;
  scan.parser_fails = state.parser_fails;
  return scan;
}

std::string NestingProblem(const TagScan& scan) {
  if (scan.depth > kMaxNesting)
    return "nested " + std::to_string(scan.depth) + " deep";
  if (scan.attributes > kMaxAttributes)
    return std::to_string(scan.attributes) + " attributes on one element";
  if (scan.parser_fails)
    return "the HTML parser would abort on it";
  return std::string();
}
