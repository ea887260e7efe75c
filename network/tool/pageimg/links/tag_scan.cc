#include "pageimg/links/tag_scan.h"

#include <gumbo.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// The parser reopens at most three formatting elements alike.
const size_t kMaxReopenedAlike = 3;

enum ElementSpace { kHtmlSpace, kSvgSpace, kMathMlSpace };

// What the parser does with an element of the HTML namespace.
enum TagFlag {
  kVoidTag = 1 << 0,        // never holds content
  kSpecialTag = 1 << 1,     // stops the search of an end tag of another element
  kFormattingTag = 1 << 2,  // reopened where content follows its being closed by another
  kScopeTag = 1 << 3,       // bounds an element's scope
  kClosesParagraph = 1 << 4,
  kClosesItself = 1 << 5,   // its end tag closes it and all it holds, when in scope
  kLeavesForeign = 1 << 6,  // in SVG or MathML, ends it
  kMarkerTag = 1 << 7,      // formatting elements opened in it are not reopened outside
  kRawTextTag = 1 << 8,     // its content is text up to its end tag
};

unsigned tag_flags[GUMBO_TAG_LAST + 1];

void SetFlag(unsigned flag, std::initializer_list<GumboTag> tags) {
  for (GumboTag tag : tags)
    tag_flags[tag] |= flag;
}

// Sets the flags once, whichever thread asks first: stage parses pages on
// threads side by side.
void SetUpTagFlagsOnce() {
  SetFlag(kVoidTag,
          {GUMBO_TAG_AREA, GUMBO_TAG_BASE,  GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
           GUMBO_TAG_COL,  GUMBO_TAG_EMBED, GUMBO_TAG_FRAME,    GUMBO_TAG_HR,      GUMBO_TAG_IMAGE,
           GUMBO_TAG_IMG,  GUMBO_TAG_INPUT, GUMBO_TAG_ISINDEX,  GUMBO_TAG_KEYGEN,  GUMBO_TAG_LINK,
           GUMBO_TAG_META, GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE,   GUMBO_TAG_TRACK,   GUMBO_TAG_WBR});
  // More than the parser's special elements, never fewer: each stops a
  // search sooner, so that the scan closes no element the parser keeps.
  SetFlag(kSpecialTag,
          {GUMBO_TAG_ADDRESS,    GUMBO_TAG_APPLET,   GUMBO_TAG_AREA,     GUMBO_TAG_ARTICLE,
           GUMBO_TAG_ASIDE,      GUMBO_TAG_BASE,     GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
           GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,     GUMBO_TAG_BR,       GUMBO_TAG_BUTTON,
           GUMBO_TAG_CAPTION,    GUMBO_TAG_CENTER,   GUMBO_TAG_COL,      GUMBO_TAG_COLGROUP,
           GUMBO_TAG_DD,         GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,      GUMBO_TAG_DIV,
           GUMBO_TAG_DL,         GUMBO_TAG_DT,       GUMBO_TAG_EMBED,    GUMBO_TAG_FIELDSET,
           GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,   GUMBO_TAG_FOOTER,   GUMBO_TAG_FORM,
           GUMBO_TAG_FRAME,      GUMBO_TAG_FRAMESET, GUMBO_TAG_H1,       GUMBO_TAG_H2,
           GUMBO_TAG_H3,         GUMBO_TAG_H4,       GUMBO_TAG_H5,       GUMBO_TAG_H6,
           GUMBO_TAG_HEAD,       GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,   GUMBO_TAG_HR,
           GUMBO_TAG_HTML,       GUMBO_TAG_IFRAME,   GUMBO_TAG_IMAGE,    GUMBO_TAG_IMG,
           GUMBO_TAG_INPUT,      GUMBO_TAG_ISINDEX,  GUMBO_TAG_KEYGEN,   GUMBO_TAG_LI,
           GUMBO_TAG_LINK,       GUMBO_TAG_LISTING,  GUMBO_TAG_MAIN,     GUMBO_TAG_MARQUEE,
           GUMBO_TAG_MENU,       GUMBO_TAG_MENUITEM, GUMBO_TAG_META,     GUMBO_TAG_NAV,
           GUMBO_TAG_NOEMBED,    GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_OBJECT,
           GUMBO_TAG_OL,         GUMBO_TAG_P,        GUMBO_TAG_PARAM,    GUMBO_TAG_PLAINTEXT,
           GUMBO_TAG_PRE,        GUMBO_TAG_SCRIPT,   GUMBO_TAG_SECTION,  GUMBO_TAG_SELECT,
           GUMBO_TAG_SOURCE,     GUMBO_TAG_STYLE,    GUMBO_TAG_SUMMARY,  GUMBO_TAG_TABLE,
           GUMBO_TAG_TBODY,      GUMBO_TAG_TD,       GUMBO_TAG_TEMPLATE, GUMBO_TAG_TEXTAREA,
           GUMBO_TAG_TFOOT,      GUMBO_TAG_TH,       GUMBO_TAG_THEAD,    GUMBO_TAG_TITLE,
           GUMBO_TAG_TR,         GUMBO_TAG_TRACK,    GUMBO_TAG_UL,       GUMBO_TAG_WBR,
           GUMBO_TAG_XMP});
  SetFlag(kFormattingTag,
          {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
           GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE,
           GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
  SetFlag(kScopeTag,
          {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TD,
           GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
  SetFlag(kMarkerTag, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_TD, GUMBO_TAG_TH,
                       GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT, GUMBO_TAG_TEMPLATE});
  // Fewer than the parser's, never more: each closes what is open.
  SetFlag(kClosesParagraph,
          {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
           GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
           GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
           GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MENU,
           GUMBO_TAG_NAV,     GUMBO_TAG_OL,       GUMBO_TAG_P,          GUMBO_TAG_SECTION,
           GUMBO_TAG_SUMMARY, GUMBO_TAG_UL,       GUMBO_TAG_H1,         GUMBO_TAG_H2,
           GUMBO_TAG_H3,      GUMBO_TAG_H4,       GUMBO_TAG_H5,         GUMBO_TAG_H6,
           GUMBO_TAG_PRE,     GUMBO_TAG_LISTING,  GUMBO_TAG_HR,         GUMBO_TAG_XMP,
           GUMBO_TAG_LI,      GUMBO_TAG_DD,       GUMBO_TAG_DT});
  SetFlag(kClosesItself,
          {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE,
           GUMBO_TAG_BUTTON,  GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
           GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
           GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
           GUMBO_TAG_LISTING, GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,
           GUMBO_TAG_PRE,     GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL,
           GUMBO_TAG_APPLET,  GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,   GUMBO_TAG_DD,
           GUMBO_TAG_DT,      GUMBO_TAG_TEMPLATE});
  SetFlag(
      kLeavesForeign,
      {GUMBO_TAG_B,      GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,  GUMBO_TAG_BR,
       GUMBO_TAG_CENTER, GUMBO_TAG_CODE,   GUMBO_TAG_DD,         GUMBO_TAG_DIV,   GUMBO_TAG_DL,
       GUMBO_TAG_DT,     GUMBO_TAG_EM,     GUMBO_TAG_EMBED,      GUMBO_TAG_H1,    GUMBO_TAG_H2,
       GUMBO_TAG_H3,     GUMBO_TAG_H4,     GUMBO_TAG_H5,         GUMBO_TAG_H6,    GUMBO_TAG_HEAD,
       GUMBO_TAG_HR,     GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_LI,    GUMBO_TAG_LISTING,
       GUMBO_TAG_MENU,   GUMBO_TAG_META,   GUMBO_TAG_NOBR,       GUMBO_TAG_OL,    GUMBO_TAG_P,
       GUMBO_TAG_PRE,    GUMBO_TAG_RUBY,   GUMBO_TAG_S,          GUMBO_TAG_SMALL, GUMBO_TAG_SPAN,
       GUMBO_TAG_STRONG, GUMBO_TAG_STRIKE, GUMBO_TAG_SUB,        GUMBO_TAG_SUP,   GUMBO_TAG_TABLE,
       GUMBO_TAG_TT,     GUMBO_TAG_U,      GUMBO_TAG_UL,         GUMBO_TAG_VAR});
  SetFlag(kRawTextTag,
          {GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_XMP, GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED,
           GUMBO_TAG_NOFRAMES, GUMBO_TAG_TITLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_PLAINTEXT});
}

void SetUpTagFlags() {
  static std::once_flag set_up;
  std::call_once(set_up, SetUpTagFlagsOnce);
}

struct OpenElement {
  GumboTag tag;
  ElementSpace space;
  std::string key;       // a formatting element's tag and attributes; an SVG or
                         // MathML element's name, where the parser knows no tag of it
  bool takes_html;       // in SVG or MathML, a place where HTML's rules hold again
  size_t reopened_mark;  // for a marker, the formatting elements to reopen when it opened
  size_t order;          // when it opened, among the elements and the ones to reopen
};

// A formatting element to open again: its tag, its key, and when it closed.
struct Reopened {
  GumboTag tag;
  std::string key;
  size_t order;
};

// A tag as read: its name in lower case, its attributes and whether it
// closes itself ("/>").
struct Tag {
  bool end;
  std::string name;
  GumboTag tag;
  size_t attributes;
  bool self_closing;
  std::string attribute_text;  // a formatting element's: every byte after its name
  bool takes_html;             // an annotation-xml whose encoding is HTML's
  bool font_leaves;            // a font with color, face or size, which leaves SVG and MathML
  bool bare;                   // its name alone, then '>'
};

struct Scanner {
  const std::string& html;
  size_t at;
  std::vector<OpenElement> open;
  // Formatting elements closed by another element's end, which the parser
  // opens again where content follows: their keys, tag and attributes.
  std::vector<Reopened> reopened;
  std::unordered_map<std::string, size_t> reopened_alike;
  size_t order;  // of the next element opened or to reopen
  // How many HTML elements of each tag are open: a search for one that is
  // not ends before it begins, which keeps the scan linear.
  std::vector<size_t> open_of_tag;
  // Past the bound, what is found only counts: every start tag opens an
  // element, every end tag closes one.
  bool beyond;
  size_t counted;
  // Where the parser may have opened the formatting elements again, before
  // text and before elements: how many elements were open, and how many it
  // opened, which stand there until what is below them closes.  Each counts
  // towards the depth besides the ones still to reopen: the parser keeps no
  // more than three alike to reopen, and drops the oldest for a fourth even
  // where it stands open.
  std::vector<std::pair<size_t, size_t>> reopened_at;
  size_t reopened_open;  // of them all
  TagScan scan;
};

bool IsWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lowered(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Has(const OpenElement& element, unsigned flag) {
  return element.space == kHtmlSpace && (tag_flags[element.tag] & flag) != 0;
}

bool Is(const OpenElement& element, GumboTag tag) {
  return element.space == kHtmlSpace && element.tag == tag;
}

// SVG's and MathML's elements whose content is HTML's.
bool TakesHtml(const Tag& tag, ElementSpace space) {
  if (space == kSvgSpace) {
    return tag.tag == GUMBO_TAG_FOREIGNOBJECT || tag.tag == GUMBO_TAG_DESC ||
           tag.tag == GUMBO_TAG_TITLE;
  }
  if (space != kMathMlSpace)
    return false;
  return tag.takes_html || tag.tag == GUMBO_TAG_MI || tag.tag == GUMBO_TAG_MO ||
         tag.tag == GUMBO_TAG_MN || tag.tag == GUMBO_TAG_MS || tag.tag == GUMBO_TAG_MTEXT;
}

// An element of another namespace that bounds a scope and stops a search.
bool IsForeignBoundary(const OpenElement& element) {
  return element.space != kHtmlSpace &&
         (element.takes_html || element.tag == GUMBO_TAG_ANNOTATION_XML);
}

bool IsSpecial(const OpenElement& element) {
  return Has(element, kSpecialTag) || IsForeignBoundary(element);
}

// Whether the innermost open element is the parser's current node: not
// where formatting elements it opened again may stand above it.
bool KnowsCurrentNode(const Scanner& scanner) {
  return !scanner.open.empty() &&
         (scanner.reopened_at.empty() || scanner.reopened_at.back().first != scanner.open.size());
}

void NoteDepth(Scanner* scanner);

// The parser may open the formatting elements again here, above the open
// elements there are now.
void MayReopen(Scanner* scanner) {
  if (!scanner->reopened.empty() &&
      (scanner->reopened_at.empty() || scanner->reopened_at.back().first != scanner->open.size())) {
    scanner->reopened_at.emplace_back(scanner->open.size(), scanner->reopened.size());
    scanner->reopened_open += scanner->reopened.size();
    NoteDepth(scanner);
  }
}

bool CurrentIsForeign(const Scanner& scanner) {
  return !scanner.open.empty() && scanner.open.back().space != kHtmlSpace;
}

// Whether a start tag of tag goes by the rules of SVG and MathML: inside
// them, but for the places where HTML's hold again.
bool InForeignContent(const Scanner& scanner, GumboTag tag) {
  if (!CurrentIsForeign(scanner))
    return false;
  const OpenElement& current = scanner.open.back();
  if (current.tag == GUMBO_TAG_ANNOTATION_XML && tag == GUMBO_TAG_SVG)
    return false;
  const bool text_point = current.space == kMathMlSpace && current.tag != GUMBO_TAG_ANNOTATION_XML;
  if (text_point && current.takes_html)
    return tag == GUMBO_TAG_MGLYPH || tag == GUMBO_TAG_MALIGNMARK;
  return !current.takes_html;
}

void NoteDepth(Scanner* scanner) {
  const size_t depth = scanner->open.size() + scanner->reopened.size() + scanner->reopened_open;
  scanner->scan.depth = std::max(scanner->scan.depth, depth);
  if (depth > kMaxNesting) {
    scanner->beyond = true;
    scanner->counted = depth;
  }
}

size_t OpenOf(const Scanner& scanner, GumboTag tag) {
  return scanner.open_of_tag[tag];
}

void CountOpen(Scanner* scanner, const OpenElement& element, int change) {
  if (element.space == kHtmlSpace)
    scanner->open_of_tag[element.tag] += static_cast<size_t>(change);
}

// Closes the innermost open element: a formatting element closed by the end
// of another stays to be opened again, and the end of a marker forgets the
// formatting elements opened in it.
void Pop(Scanner* scanner, bool by_its_own_end) {
  OpenElement element = scanner->open.back();
  scanner->open.pop_back();
  CountOpen(scanner, element, -1);
  while (!scanner->reopened_at.empty() &&
         scanner->reopened_at.back().first > scanner->open.size()) {
    scanner->reopened_open -= scanner->reopened_at.back().second;
    scanner->reopened_at.pop_back();
  }
  if (Has(element, kFormattingTag) && !by_its_own_end) {
    const std::string& key = element.key;
    size_t& alike = scanner->reopened_alike[key];
    if (alike < kMaxReopenedAlike) {
      ++alike;
      scanner->reopened.push_back(Reopened{element.tag, key, scanner->order++});
      NoteDepth(scanner);
    }
  }
  if (Has(element, kMarkerTag)) {
    while (scanner->reopened.size() > element.reopened_mark) {
      --scanner->reopened_alike[scanner->reopened.back().key];
      scanner->reopened.pop_back();
    }
  }
}

// Whether a formatting element of tag to open again closed after the open
// element of order opened: the parser then takes it for the one an end
// tag of tag means, and closes nothing.
bool ReopenedSince(const Scanner& scanner, GumboTag tag, size_t order) {
  for (size_t i = scanner.reopened.size(); i > 0; --i) {
    if (scanner.reopened[i - 1].order < order)
      return false;
    if (scanner.reopened[i - 1].tag == tag)
      return true;
  }
  return false;
}

// Closes open elements up to and with the one at index.
void PopThrough(Scanner* scanner, size_t index) {
  while (scanner->open.size() > index + 1)
    Pop(scanner, false);
  Pop(scanner, true);
}

// The parser tells elements apart by its tags alone: the end tag of an
// element it does not know closes the innermost of any such.
bool Matches(const OpenElement& element, const Tag& tag) {
  return element.tag == tag.tag;
}

// The index of the innermost open HTML element of tag within scope: none
// past an element that flag marks, or an element of another namespace that
// bounds a scope.  Returns -1 for none.
long InScope(const Scanner& scanner, GumboTag tag, unsigned flag,
             std::initializer_list<GumboTag> also_bounding) {
  if (OpenOf(scanner, tag) == 0)
    return -1;
  for (size_t i = scanner.open.size(); i > 0; --i) {
    const OpenElement& element = scanner.open[i - 1];
    if (Is(element, tag))
      return static_cast<long>(i - 1);
    if (Has(element, flag) || IsForeignBoundary(element))
      return -1;
    for (GumboTag bounding : also_bounding) {
      if (Is(element, bounding))
        return -1;
    }
  }
  return -1;
}

void CloseParagraph(Scanner* scanner) {
  const long p = InScope(*scanner, GUMBO_TAG_P, kScopeTag, {GUMBO_TAG_BUTTON});
  if (p >= 0)
    PopThrough(scanner, static_cast<size_t>(p));
}

// <li>, <dd> and <dt> close an open item of their kind, unless a special
// element stands between.
void CloseListItem(Scanner* scanner, std::initializer_list<GumboTag> items) {
  size_t open_items = 0;
  for (GumboTag item : items)
    open_items += OpenOf(*scanner, item);
  if (open_items == 0)
    return;
  for (size_t i = scanner->open.size(); i > 0; --i) {
    const OpenElement& element = scanner->open[i - 1];
    for (GumboTag item : items) {
      if (Is(element, item)) {
        PopThrough(scanner, i - 1);
        return;
      }
    }
    if (IsSpecial(element) && !Is(element, GUMBO_TAG_ADDRESS) && !Is(element, GUMBO_TAG_DIV) &&
        !Is(element, GUMBO_TAG_P)) {
      return;
    }
  }
}

// The innermost open element of the table that no template separates from
// the current one, or -1.
long OpenTable(const Scanner& scanner, std::initializer_list<GumboTag> parts) {
  if (OpenOf(scanner, GUMBO_TAG_TABLE) == 0)
    return -1;
  for (size_t i = scanner.open.size(); i > 0; --i) {
    const OpenElement& element = scanner.open[i - 1];
    for (GumboTag part : parts) {
      if (Is(element, part))
        return static_cast<long>(i - 1);
    }
    if (Is(element, GUMBO_TAG_TABLE) || Is(element, GUMBO_TAG_TEMPLATE) ||
        IsForeignBoundary(element))
      return -1;
  }
  return -1;
}

void Push(Scanner* scanner, const Tag& tag, ElementSpace space) {
  OpenElement element = {tag.tag,         space, std::string(), false, scanner->reopened.size(),
                         scanner->order++};
  if (Has(element, kFormattingTag))
    element.key = tag.name + tag.attribute_text;
  if (space != kHtmlSpace && tag.tag == GUMBO_TAG_UNKNOWN)
    element.key = tag.name;
  element.takes_html = TakesHtml(tag, space);
  MayReopen(scanner);
  scanner->open.push_back(element);
  CountOpen(scanner, element, 1);
  NoteDepth(scanner);
}

Tag ImpliedTag(const char* name, GumboTag tag) {
  return Tag{false, name, tag, 0, false, std::string(), false, false, true};
}

// Before a row or a cell: what of the table is open closes back to the row
// or the table's section, and the parser adds the parts left out.  Outside
// a table the parser drops the tag, which the scan keeps.
void OpenTableParts(Scanner* scanner, bool cell) {
  const long row = cell ? OpenTable(*scanner, {GUMBO_TAG_TR}) : -1;
  if (row >= 0) {
    while (scanner->open.size() > static_cast<size_t>(row) + 1)
      Pop(scanner, false);
    return;
  }
  const long section =
      OpenTable(*scanner, {GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TABLE});
  if (section < 0)
    return;
  while (scanner->open.size() > static_cast<size_t>(section) + 1)
    Pop(scanner, false);
  if (Is(scanner->open.back(), GUMBO_TAG_TABLE))
    Push(scanner, ImpliedTag("tbody", GUMBO_TAG_TBODY), kHtmlSpace);
  if (cell)
    Push(scanner, ImpliedTag("tr", GUMBO_TAG_TR), kHtmlSpace);
}

// <a> within an open <a> closes it first, where nothing special or a
// marker stands between.
void CloseOpenLink(Scanner* scanner) {
  if (OpenOf(*scanner, GUMBO_TAG_A) == 0)
    return;
  for (size_t i = scanner->open.size(); i > 0; --i) {
    const OpenElement& element = scanner->open[i - 1];
    if (Is(element, GUMBO_TAG_A)) {
      if (!ReopenedSince(*scanner, GUMBO_TAG_A, element.order))
        PopThrough(scanner, i - 1);
      return;
    }
    if (IsSpecial(element) || Has(element, kMarkerTag))
      return;
  }
}

void SkipRawText(Scanner* scanner, const std::string& name);

// A start tag by HTML's rules.
void OpenHtmlElement(Scanner* scanner, const Tag& tag) {
  const unsigned flags = tag.tag == GUMBO_TAG_UNKNOWN ? 0 : tag_flags[tag.tag];
  if (tag.tag == GUMBO_TAG_HTML || tag.tag == GUMBO_TAG_HEAD || tag.tag == GUMBO_TAG_BODY)
    return;
  if (tag.tag == GUMBO_TAG_A)
    CloseOpenLink(scanner);
  if (tag.tag == GUMBO_TAG_LI)
    CloseListItem(scanner, {GUMBO_TAG_LI});
  if (tag.tag == GUMBO_TAG_DD || tag.tag == GUMBO_TAG_DT)
    CloseListItem(scanner, {GUMBO_TAG_DD, GUMBO_TAG_DT});
  if ((flags & kClosesParagraph) != 0)
    CloseParagraph(scanner);
  if (tag.tag >= GUMBO_TAG_H1 && tag.tag <= GUMBO_TAG_H6 && KnowsCurrentNode(*scanner) &&
      scanner->open.back().space == kHtmlSpace && scanner->open.back().tag >= GUMBO_TAG_H1 &&
      scanner->open.back().tag <= GUMBO_TAG_H6) {
    Pop(scanner, false);
  }
  if ((tag.tag == GUMBO_TAG_OPTION || tag.tag == GUMBO_TAG_OPTGROUP) &&
      KnowsCurrentNode(*scanner) && Is(scanner->open.back(), GUMBO_TAG_OPTION)) {
    Pop(scanner, false);
  }
  if (tag.tag == GUMBO_TAG_TR || tag.tag == GUMBO_TAG_TD || tag.tag == GUMBO_TAG_TH)
    OpenTableParts(scanner, tag.tag != GUMBO_TAG_TR);
  if ((flags & kVoidTag) != 0) {
    MayReopen(scanner);
    return;
  }
  const ElementSpace space = tag.tag == GUMBO_TAG_SVG    ? kSvgSpace
                             : tag.tag == GUMBO_TAG_MATH ? kMathMlSpace
                                                         : kHtmlSpace;
  Push(scanner, tag, space);
  if (space != kHtmlSpace && tag.self_closing) {
    Pop(scanner, true);
  } else if ((flags & kRawTextTag) != 0) {
    SkipRawText(scanner, tag.name);
    Pop(scanner, true);
  }
}

void StartElement(Scanner* scanner, const Tag& tag) {
  if (!InForeignContent(*scanner, tag.tag)) {
    OpenHtmlElement(scanner, tag);
    return;
  }
  if (tag.tag != GUMBO_TAG_UNKNOWN &&
      ((tag_flags[tag.tag] & kLeavesForeign) != 0 || tag.font_leaves)) {
    while (CurrentIsForeign(*scanner) && !scanner->open.back().takes_html)
      Pop(scanner, false);
    OpenHtmlElement(scanner, tag);
    return;
  }
  Push(scanner, tag, scanner->open.back().space);
  if (tag.self_closing)
    Pop(scanner, true);
}

// An end tag by HTML's rules.
void CloseHtmlElement(Scanner* scanner, const Tag& tag) {
  if (scanner->open.empty())
    return;
  const unsigned flags = tag.tag == GUMBO_TAG_UNKNOWN ? 0 : tag_flags[tag.tag];
  long index = -1;
  if (scanner->open.back().space == kHtmlSpace && Matches(scanner->open.back(), tag)) {
    index = static_cast<long>(scanner->open.size() - 1);
  } else if (tag.tag == GUMBO_TAG_P) {
    index = InScope(*scanner, GUMBO_TAG_P, kScopeTag, {GUMBO_TAG_BUTTON});
  } else if (tag.tag == GUMBO_TAG_LI) {
    index = InScope(*scanner, GUMBO_TAG_LI, kScopeTag, {GUMBO_TAG_OL, GUMBO_TAG_UL});
  } else if (tag.tag >= GUMBO_TAG_H1 && tag.tag <= GUMBO_TAG_H6) {
    for (GumboTag heading = GUMBO_TAG_H1; heading <= GUMBO_TAG_H6;
         heading = static_cast<GumboTag>(heading + 1)) {
      index = std::max(index, InScope(*scanner, heading, kScopeTag, {}));
    }
  } else if ((flags & kClosesItself) != 0) {
    index = InScope(*scanner, tag.tag, kScopeTag, {});
  } else if (tag.tag == GUMBO_TAG_TABLE || tag.tag == GUMBO_TAG_TBODY ||
             tag.tag == GUMBO_TAG_THEAD || tag.tag == GUMBO_TAG_TFOOT || tag.tag == GUMBO_TAG_TR ||
             tag.tag == GUMBO_TAG_TD || tag.tag == GUMBO_TAG_TH || tag.tag == GUMBO_TAG_CAPTION) {
    index = tag.tag == GUMBO_TAG_TABLE
                ? InScope(*scanner, tag.tag, 0, {GUMBO_TAG_HTML, GUMBO_TAG_TEMPLATE})
                : OpenTable(*scanner, {tag.tag});
  } else if (tag.tag == GUMBO_TAG_FORM) {
    // </form> takes the form alone out of the open elements.
    const long form = InScope(*scanner, GUMBO_TAG_FORM, kScopeTag, {});
    if (form >= 0) {
      CountOpen(scanner, scanner->open[static_cast<size_t>(form)], -1);
      scanner->open.erase(scanner->open.begin() + form);
    }
    return;
  } else if (tag.tag == GUMBO_TAG_UNKNOWN || OpenOf(*scanner, tag.tag) > 0) {
    // Any other element, a formatting one too where nothing special stands
    // between: the innermost of its name, unless a special element comes
    // first.
    for (size_t i = scanner->open.size(); i > 0; --i) {
      const OpenElement& element = scanner->open[i - 1];
      if (element.space == kHtmlSpace && Matches(element, tag)) {
        index = static_cast<long>(i - 1);
        break;
      }
      if (IsSpecial(element) || ((flags & kFormattingTag) != 0 && Has(element, kMarkerTag)))
        break;
    }
  }
  if (index >= 0 && (flags & kFormattingTag) != 0 &&
      ReopenedSince(*scanner, tag.tag, scanner->open[static_cast<size_t>(index)].order)) {
    return;
  }
  // The end tag of an element the parser does not know closes any such: only
  // the innermost open element, where the scan may hold one the parser
  // closed before.
  if (tag.tag == GUMBO_TAG_UNKNOWN && index >= 0 &&
      static_cast<size_t>(index) + 1 != scanner->open.size()) {
    return;
  }
  if (index >= 0)
    PopThrough(scanner, static_cast<size_t>(index));
}

void EndElement(Scanner* scanner, const Tag& tag) {
  // In SVG and MathML an end tag closes the innermost element of its name
  // there; an HTML element met first hands it to HTML's rules.
  // With a formatting element that may stand above, the parser may take
  // the tag by HTML's rules, which close less.
  const bool foreign = CurrentIsForeign(*scanner) && KnowsCurrentNode(*scanner);
  for (size_t i = scanner->open.size(); i > 0 && foreign; --i) {
    const OpenElement& element = scanner->open[i - 1];
    if (element.space == kHtmlSpace)
      break;
    // There the parser tells elements apart by their names, and takes an
    // end tag for one only as its name alone: "</g >" closes no <g>.
    if (tag.bare && element.tag == tag.tag &&
        (tag.tag != GUMBO_TAG_UNKNOWN || element.key == tag.name)) {
      PopThrough(scanner, i - 1);
      return;
    }
  }
  CloseHtmlElement(scanner, tag);
}

// html[start, end) in lower case, but for a long text, of which no name is.
std::string LoweredText(const std::string& html, size_t start, size_t end) {
  const size_t kLongestName = 32;
  if (end - start > kLongestName)
    return std::string();
  std::string lowered = html.substr(start, end - start);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lowered);
  return lowered;
}

// Reads the tag whose '<' (and '/') the scanner has passed.  Returns false
// where the page ends inside it, which drops it.
bool ReadTag(Scanner* scanner, bool end, Tag* tag) {
  const std::string& html = scanner->html;
  size_t at = scanner->at;
  tag->end = end;
  tag->name.clear();
  while (at < html.size() && !IsWhitespace(html[at]) && html[at] != '/' && html[at] != '>')
    tag->name += Lowered(html[at++]);
  tag->tag = gumbo_tagn_enum(tag->name.c_str(), static_cast<unsigned>(tag->name.size()));
  tag->attributes = 0;
  tag->self_closing = false;
  tag->takes_html = false;
  tag->font_leaves = false;
  tag->bare = at < html.size() && html[at] == '>';
  const size_t attributes_start = at;
  for (;;) {
    while (at < html.size() && IsWhitespace(html[at]))
      ++at;
    if (at >= html.size())
      return false;
    if (html[at] == '>')
      break;
    if (html[at] == '/') {
      ++at;
      if (at < html.size() && html[at] == '>') {
        tag->self_closing = true;
        break;
      }
      continue;
    }
    // An attribute's name, from any byte but those that end one ('=' may
    // begin it), and its value.
    ++tag->attributes;
    const size_t name_start = at++;
    while (at < html.size() && !IsWhitespace(html[at]) && html[at] != '/' && html[at] != '>' &&
           html[at] != '=')
      ++at;
    const std::string name = LoweredText(html, name_start, at);
    if (tag->tag == GUMBO_TAG_FONT && (name == "color" || name == "face" || name == "size"))
      tag->font_leaves = true;
    while (at < html.size() && IsWhitespace(html[at]))
      ++at;
    if (at >= html.size() || html[at] != '=')
      continue;
    ++at;
    while (at < html.size() && IsWhitespace(html[at]))
      ++at;
    size_t value_start = at;
    size_t value_end = at;
    if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
      const size_t quote = html.find(html[at], at + 1);
      if (quote == std::string::npos)
        return false;
      value_start = at + 1;
      value_end = quote;
      at = quote + 1;
    } else {
      while (at < html.size() && !IsWhitespace(html[at]) && html[at] != '>')
        ++at;
      value_end = at;
    }
    if (tag->tag == GUMBO_TAG_ANNOTATION_XML && name == "encoding") {
      const std::string encoding = LoweredText(html, value_start, value_end);
      tag->takes_html = encoding == "text/html" || encoding == "application/xhtml+xml";
    }
  }
  // A formatting element's attributes are part of its key.
  const bool keeps_attributes =
      tag->tag != GUMBO_TAG_UNKNOWN && (tag_flags[tag->tag] & kFormattingTag) != 0;
  tag->attribute_text.clear();
  if (keeps_attributes)
    tag->attribute_text.assign(html, attributes_start, at - attributes_start);
  scanner->at = at + 1;
  scanner->scan.attributes = std::max(scanner->scan.attributes, tag->attributes);
  return true;
}

// Whether html holds, at at, "</" name and a byte that ends a tag's name: the
// end tag of a raw text element.
bool IsEndTagOf(const std::string& html, size_t at, const std::string& name) {
  if (html.compare(at, 2, "</") != 0 || at + 2 + name.size() >= html.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (Lowered(html[at + 2 + i]) != name[i])
      return false;
  }
  const char after = html[at + 2 + name.size()];
  return IsWhitespace(after) || after == '/' || after == '>';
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

void SkipRawText(Scanner* scanner, const std::string& name) {
  const std::string& html = scanner->html;
  if (name == "plaintext") {
    scanner->at = html.size();
    return;
  }
  if (name == "script") {
    scanner->at = ScriptEnd(html, scanner->at);
    return;
  }
  size_t at = scanner->at;
  while (at < html.size()) {
    at = html.find("</", at);
    if (at == std::string::npos) {
      at = html.size();
      break;
    }
    if (IsEndTagOf(html, at, name))
      break;
    at += 2;
  }
  scanner->at = at;
}

// Skips the markup declaration, comment or processing instruction whose '<'
// is at the scanner.
void SkipDeclaration(Scanner* scanner) {
  const std::string& html = scanner->html;
  size_t at = scanner->at;
  size_t end = std::string::npos;
  if (html.compare(at, 4, "<!--") == 0) {
    at += 4;
    if (html.compare(at, 1, ">") == 0) {
      end = at + 1;
    } else if (html.compare(at, 2, "->") == 0) {
      end = at + 2;
    } else {
      const size_t dashes = html.find("-->", at);
      const size_t bang = html.find("--!>", at);
      end = std::min(dashes == std::string::npos ? dashes : dashes + 3,
                     bang == std::string::npos ? bang : bang + 4);
    }
  } else {
    // A CDATA section in SVG or MathML ends at "]]>", elsewhere at '>': taken
    // as ending at '>' everywhere, the scan reads the rest of a section as
    // tags, which can only find more elements than the parser does, never
    // miss those it reads where the scan was wrong about the namespace.
    end = html.find('>', at);
    end = end == std::string::npos ? end : end + 1;
  }
  scanner->at = end == std::string::npos ? html.size() : end;
}

}  // namespace

TagScan ScanTags(const std::string& html) {
  SetUpTagFlags();
  Scanner scanner = {html,  0, {}, {}, {},    0, std::vector<size_t>(GUMBO_TAG_LAST + 1, 0),
                     false, 0, {}, 0,  {0, 0}};
  Tag tag;
  while (scanner.at < html.size()) {
    const size_t lt = html.find('<', scanner.at);
    if (lt == std::string::npos || lt + 1 >= html.size())
      break;
    const char next = html[lt + 1];
    if (lt > scanner.at)
      MayReopen(&scanner);
    scanner.at = lt;
    if (IsLetter(next)) {
      scanner.at = lt + 1;
      if (!ReadTag(&scanner, false, &tag))
        break;
      if (!scanner.beyond) {
        StartElement(&scanner, tag);
      } else if (tag.tag == GUMBO_TAG_UNKNOWN || (tag_flags[tag.tag] & kVoidTag) == 0) {
        scanner.scan.depth = std::max(scanner.scan.depth, ++scanner.counted);
      }
    } else if (next == '/' && lt + 2 < html.size() && IsLetter(html[lt + 2])) {
      scanner.at = lt + 2;
      if (!ReadTag(&scanner, true, &tag))
        break;
      if (!scanner.beyond) {
        EndElement(&scanner, tag);
      } else if (scanner.counted > 0) {
        --scanner.counted;
      }
    } else if (next == '!' || next == '?' || next == '/') {
      if (next == '/' && html.compare(lt, 3, "</>") == 0) {
        scanner.at = lt + 3;
      } else {
        SkipDeclaration(&scanner);
      }
    } else {
      scanner.at = lt + 1;
    }
  }
  return scanner.scan;
}

std::string NestingProblem(const TagScan& scan) {
  if (scan.depth > kMaxNesting)
    return "nested " + std::to_string(scan.depth) + " deep";
  if (scan.attributes > kMaxAttributes)
    return std::to_string(scan.attributes) + " attributes on one element";
  return std::string();
}
