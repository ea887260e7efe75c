// The HTML parser's state as the tag scan replays it, without the tree: its
// open elements, its list of formatting elements, its insertion mode and the
// flags its rules read, and the algorithms of the standard that change them
// (scopes, implied end tags, reconstructing the formatting elements, the
// adoption agency), each as the parser does it.
//
// Why the depth counted is at least the parser's tree's: the open elements
// are the parser's own, element for element, since the scan applies the
// parser's rules to the same tokens.  An element the parser takes out of
// them while it stays the parent of some (a form at its end tag, a link or
// formatting element the adoption agency moves) stays counted, "gone", until
// what stands above it closes.  The adoption agency moves the furthest block
// below a copy of each formatting element between, and that block's children
// below a new copy above it: no deeper than the elements it took the place of,
// and the copy above is counted.  Foster parenting only puts an element
// higher in the tree than its place among the open elements.  Where the scan
// cannot tell what the parser does (two formatting elements whose attributes
// may be alike once their character references are read), it gives up
// replaying and counts from there what the page may add.
#ifndef NETWORK_TOOL_PAGEIMG_LINKS_PARSE_STATE_H_
#define NETWORK_TOOL_PAGEIMG_LINKS_PARSE_STATE_H_

#include <gumbo.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

enum ElementSpace { kHtmlSpace, kSvgSpace, kMathMlSpace };

enum InsertionMode {
  kInitialMode,
  kBeforeHtmlMode,
  kBeforeHeadMode,
  kInHeadMode,
  kInHeadNoscriptMode,
  kAfterHeadMode,
  kInBodyMode,  // and after the body, whose rules are the body's for what they keep open
  kTextMode,
  kInTableMode,
  kInCaptionMode,
  kInColumnGroupMode,
  kInTableBodyMode,
  kInRowMode,
  kInCellMode,
  kInSelectMode,
  kInSelectInTableMode,
  kInTemplateMode,
  kInFramesetMode,
  kAfterFramesetMode,
};

// What the tokenizer reads after a start tag: text up to the element's end
// tag, or all the page.
enum TextKind { kMarkup, kEscapableText, kRawText, kScriptText, kPlainText };

// Below the elements the scan holds: <html> alone, or with <head> or <body>.
enum BaseElement { kHtmlBase, kHeadBase, kBodyBase };

struct OpenElement {
  GumboTag tag;
  ElementSpace space;
  bool gone;              // out of the parser's open elements, still the parent of some
  bool html_integration;  // a MathML annotation-xml whose content is HTML
  uint64_t id;
  unsigned key;      // a formatting element's attributes, interned
  std::string name;  // an SVG or MathML element's, as its end tag must give it
};

struct FormattingEntry {
  bool marker;
  GumboTag tag;
  uint64_t id;
  unsigned key;
};

struct ParseState {
  std::vector<OpenElement> open;
  std::vector<FormattingEntry> formatting;
  std::unordered_set<uint64_t> listed;         // ids in formatting
  std::unordered_set<uint64_t> open_listable;  // ids of formatting elements open
  std::vector<size_t> open_of_tag;             // HTML elements open, by tag
  uint64_t next_id;
  InsertionMode mode;
  InsertionMode original_mode;  // of kTextMode and table text
  std::vector<InsertionMode> template_modes;
  BaseElement base;
  uint64_t form;     // the form element pointer's element, 0 for none
  bool frameset_ok;  // whether a frameset may yet take the place of the body
  bool quirks;
  TextKind text;  // what the last start tag asks the tokenizer to read
  // Formatting elements' attributes, interned: sorted as the parser reads
  // them, or where it reads them otherwise than as written, their source,
  // read by the parser when two must be compared.
  std::unordered_map<std::string, unsigned> keys;
  std::vector<const std::string*> key_source;  // NULL for a key read
  std::vector<unsigned> read_key;
  size_t limit;  // the depth past which the scan gives up replaying
  size_t depth;
  bool counting;      // beyond what is replayed: each element found only adds
  bool parser_fails;  // the parser would fail an assertion and abort
  // Text the parser holds to insert, which it inserts where it next inserts
  // or closes an element, or a comment; and whether a byte of it is other
  // than whitespace.
  bool text_pending;
  bool text_pending_non_space;
  // In the parser's mode of a table's text, over mode: the next token its
  // rules take other than text fosters the formatting elements to reopen
  // where the text held other than whitespace, and returns to mode.
  bool in_table_text;
};

void StartParseState(ParseState* state, size_t limit);

// The innermost open element, or NULL where only <html>, <head> or <body> is.
const OpenElement* CurrentNode(const ParseState& state);
bool IsHtml(const OpenElement* element, GumboTag tag);
bool IsSpecial(const OpenElement& element);
bool IsHtmlIntegrationPoint(const OpenElement& element);
bool IsMathMlTextIntegrationPoint(const OpenElement& element);

// The interned key of a formatting element's attributes: key, sorted as the
// parser reads them, or where read is false, their source.
unsigned InternKey(ParseState* state, const std::string& key, bool read);

OpenElement* Insert(ParseState* state, GumboTag tag, ElementSpace space);
// Notes an element inserted above the open ones and closed at once.
void InsertLeaves(ParseState* state, size_t levels);
void Pop(ParseState* state);
// Pops up to and with the open element at index.
void PopThrough(ParseState* state, size_t index);
// Takes the open element at index out of the open elements alone.
void RemoveOpen(ParseState* state, size_t index);

enum Scope { kDefaultScope, kListItemScope, kButtonScope, kTableScope, kSelectScope };

// The index of the innermost open HTML element of tag in scope, or -1.
long InScope(const ParseState& state, GumboTag tag, Scope scope);
// Whether the open element of id is in (default) scope.
bool NodeInScope(const ParseState& state, uint64_t id);
// The index of the open element of id, or -1.
long OpenIndexOf(const ParseState& state, uint64_t id);
bool TemplateOpen(const ParseState& state);

void GenerateImpliedEndTags(ParseState* state, GumboTag except);
void ClosePInButtonScope(ParseState* state);

void AddFormatting(ParseState* state, const OpenElement& element);
void AddMarker(ParseState* state);
void ClearToLastMarker(ParseState* state);
// The index in the formatting list of the last element of tag after the
// last marker, or -1.
long LastFormattingOf(const ParseState& state, GumboTag tag);
void RemoveFormattingAt(ParseState* state, size_t index);
void ReconstructFormatting(ParseState* state);
void AdoptionAgency(ParseState* state, GumboTag subject);

void ResetInsertionMode(ParseState* state);

// The parser's text held to insert: inserted, or more of it.
void InsertPendingText(ParseState* state);
void HoldText(ParseState* state, bool non_space);

// Whether the replay has stopped: past the depth replayed, or where the
// parser would abort.
bool Stopped(const ParseState& state);
// Stops replaying: from here each element found adds to the depth.
void GiveUp(ParseState* state);
// In counting, what a start tag of tag may add.
void CountStartTag(ParseState* state, GumboTag tag);

#endif  // NETWORK_TOOL_PAGEIMG_LINKS_PARSE_STATE_H_
