/*
 * Tracks which elements an HTML parser would hold open, as a stack without a tree, and records in
 * depth the largest size that stack reaches. StartParseState must run first; after it Insert, Pop,
 * RemoveOpen and the adoption agency change the stack, each passing through Count so that
 * open_of_tag and open_listable agree with it. The list of formatting elements is kept beside the
 * stack, joined to it by element ids, with listed as its index. Elements marked gone still take up
 * a place in the stack, but the scope searches skip them. Once depth passes limit, GiveUp ends the
 * replay and CountStartTag adds to the depth instead.
 */
#include "pageimg/links/parse_state.h"

#include <algorithm>

#include "pageimg/links/tag_attributes.h"
#include "pageimg/links/tag_kinds.h"

namespace {

// The outer loop of the adoption agency runs at most this many times, and
// its inner loop drops a formatting element from the list after this many.
const int kAdoptionRounds = 8;
const int kInnerKept = 3;

// An SVG or MathML element that shares its tag with a formatting element does not count as one.
bool Listable(const OpenElement& element) {
  return element.space == kHtmlSpace && HasKind(element.tag, kFormattingTag);
}

// Must run once when an element enters the open elements and once when it leaves them or is marked
// gone, with the same tag, space and id both times. InScope and TemplateOpen trust open_of_tag,
// and ReconstructFormatting trusts open_listable, without looking at the stack.
void Count(ParseState* state, const OpenElement& element, bool opened) {
  if (element.space == kHtmlSpace) {
    if (opened)
      ++state->open_of_tag[element.tag];
    else
      --state->open_of_tag[element.tag];
  }
  if (Listable(element)) {
    if (opened)
      state->open_listable.insert(element.id);
    else
      state->open_listable.erase(element.id);
  }
}

void NoteDepth(ParseState* state, size_t depth) {
  if (state->counting)
    return;
  // The depth is raised before the limit is tested, so the depth that crosses the limit is itself
  // recorded. With a limit of 100, depth 100 is still replayed and 101 gives up.
  state->depth = std::max(state->depth, depth);
  if (depth > state->limit)
    GiveUp(state);
}

bool IsScopeBoundary(const OpenElement& element, Scope scope) {
  // Table scope is settled here and ignores the boundaries below: a cell or an SVG element does
  // not end the search.
  if (scope == kTableScope) {
    return IsHtml(&element, GUMBO_TAG_TABLE) || IsHtml(&element, GUMBO_TAG_TEMPLATE) ||
           IsHtml(&element, GUMBO_TAG_HTML);
  }
  // Select scope is the reverse of the others: everything is a boundary except an HTML optgroup or
  // option, so elements of SVG and MathML end it too.
  if (scope == kSelectScope)
    return !IsHtml(&element, GUMBO_TAG_OPTGROUP) && !IsHtml(&element, GUMBO_TAG_OPTION);
  if (element.space == kHtmlSpace && HasKind(element.tag, kScopeBoundary))
    return true;
  if (element.space == kMathMlSpace) {
    switch (element.tag) {
      case GUMBO_TAG_MI:
      case GUMBO_TAG_MO:
      case GUMBO_TAG_MN:
      case GUMBO_TAG_MS:
      case GUMBO_TAG_MTEXT:
      case GUMBO_TAG_ANNOTATION_XML:
        return true;
      default:
        return false;
    }
  }
  if (element.space == kSvgSpace) {
    return element.tag == GUMBO_TAG_FOREIGNOBJECT || element.tag == GUMBO_TAG_DESC ||
           element.tag == GUMBO_TAG_TITLE;
  }
  // List item and button scope add their own boundaries to the default ones, which have been
  // tested by now.
  return (scope == kListItemScope &&
          (IsHtml(&element, GUMBO_TAG_OL) || IsHtml(&element, GUMBO_TAG_UL))) ||
         (scope == kButtonScope && IsHtml(&element, GUMBO_TAG_BUTTON));
}

// The key as the parser reads the attributes of key.
unsigned ReadKey(ParseState* state, unsigned key) {
  // A source is parsed at most once, on the first comparison that needs it. The substr drops the
  // marking byte InternKey put in front, and the NULL records that read_key now holds the answer.
  // Sources written differently that read alike end up with the same number.
  if (state->key_source[key] != NULL) {
    const std::string source = state->key_source[key]->substr(1);
    state->key_source[key] = NULL;
    state->read_key[key] = InternKey(state, AttributesKey(ParsedAttributes(source)), true);
  }
  return state->read_key[key];
}

// The index in the formatting list of the element of id, or -1.
long FormattingIndexOf(const ParseState& state, uint64_t id) {
  // The set answers the common miss without walking the list.
  if (state.listed.count(id) == 0)
    return -1;
  for (size_t i = state.formatting.size(); i > 0; --i) {
    if (!state.formatting[i - 1].marker && state.formatting[i - 1].id == id)
      return static_cast<long>(i - 1);
  }
  return -1;
}

// Gives the open element at index a new identity, as the parser puts a copy
// of it in its place.
uint64_t Renew(ParseState* state, OpenElement* element) {
  // The old id has to leave open_listable before it is overwritten, or it would stay there for
  // good. The two calls cancel out in open_of_tag.
  Count(state, *element, false);
  element->id = state->next_id++;
  Count(state, *element, true);
  return element->id;
}

void InsertFormattingAt(ParseState* state, size_t index, GumboTag tag, uint64_t id, unsigned key) {
  state->formatting.insert(state->formatting.begin() + static_cast<long>(index),
                           FormattingEntry{false, tag, id, key});
  state->listed.insert(id);
}

// One round of the adoption agency's outer loop, the parser's own (gumbo's
// inner loop drops a formatting element from the list after the third but
// leaves it open).  Returns false where the algorithm ends.
bool AdoptionRound(ParseState* state, GumboTag subject) {
  // Take b, i and p open in that order, b and i listed, and subject b. The furthest block is p at
  // 2; i gets a new id and the bookmark becomes 2. Removing the old b from both places leaves i, p
  // open and i listed, with the bookmark at 1. The copy of b then goes above p and after i in the
  // list. The next round finds nothing special above that copy, pops it and ends.
  const long last = LastFormattingOf(*state, subject);
  if (last < 0)
    return false;
  // The id and key are copied out because the entry moves or disappears before they are last used.
  const uint64_t formatting_id = state->formatting[static_cast<size_t>(last)].id;
  const unsigned key = state->formatting[static_cast<size_t>(last)].key;
  const long formatting_index = OpenIndexOf(*state, formatting_id);
  // The entry's element has been closed already, so only the list is left to tidy.
  if (formatting_index < 0) {
    RemoveFormattingAt(state, static_cast<size_t>(last));
    return false;
  }
  if (InScope(*state, subject, kDefaultScope) < 0)
    return false;
  size_t furthest = 0;
  // The search runs upwards from the formatting element, so it stops at the special element
  // nearest to it, not the innermost one.
  for (size_t i = static_cast<size_t>(formatting_index) + 1; i < state->open.size(); ++i) {
    if (!state->open[i].gone && IsSpecial(state->open[i])) {
      furthest = i;
      break;
    }
  }
  // Zero can stand for none, since the search starts at formatting_index + 1 or higher.
  if (furthest == 0) {
    PopThrough(state, static_cast<size_t>(formatting_index));
    RemoveFormattingAt(state, static_cast<size_t>(FormattingIndexOf(*state, formatting_id)));
    return false;
  }
  // The bookmark is the list index where the new copy will go. Each removal of an entry before it
  // must lower it by one.
  size_t bookmark = static_cast<size_t>(last) + 1;
  bool last_is_furthest = true;
  // What leaves the open elements: the elements between that the list does
  // not hold, and the formatting element.
  std::vector<size_t> taken;
  bool kept_open = false;
  size_t node_index = furthest;
  for (int inner = 1;; ++inner) {
    do {
      --node_index;
    } while (state->open[node_index].gone);
    OpenElement* node = &state->open[node_index];
    if (node->id == formatting_id)
      break;
    const long listed_at = FormattingIndexOf(*state, node->id);
    // The count takes in each element passed that is not gone, listed or not. With five listed
    // elements between, the three nearest the furthest block are renewed and the other two leave
    // the list but stay open.
    if (inner > kInnerKept && listed_at >= 0) {
      RemoveFormattingAt(state, static_cast<size_t>(listed_at));
      if (static_cast<size_t>(listed_at) < bookmark)
        --bookmark;
      kept_open = true;
      continue;
    }
    if (listed_at < 0) {
      // Only noted for now, because whether it is erased or marked gone depends on kept_open,
      // which is known when the loop ends.
      taken.push_back(node_index);
      continue;
    }
    FormattingEntry* entry = &state->formatting[static_cast<size_t>(listed_at)];
    // The entry and its open element must end up with the same new id, and listed must follow, or
    // later lookups by id would miss the pair.
    state->listed.erase(entry->id);
    entry->id = Renew(state, node);
    state->listed.insert(entry->id);
    // Only the first element renewed, the one nearest the furthest block, moves the bookmark, to
    // just after its entry.
    if (last_is_furthest) {
      bookmark = static_cast<size_t>(listed_at) + 1;
      last_is_furthest = false;
    }
  }
  taken.push_back(static_cast<size_t>(formatting_index));
  // Looked up again, since entries dropped in the inner loop may have shifted it from last.
  const size_t formatting_at = static_cast<size_t>(FormattingIndexOf(*state, formatting_id));
  if (formatting_at < bookmark)
    --bookmark;
  RemoveFormattingAt(state, formatting_at);
  // What is taken out stays the parent of elements open where the inner
  // loop left one open, or where the furthest block is a table, out of
  // which what follows is fostered into them; else it is the parent of
  // nothing open.
  const bool still_parents = kept_open || IsHtml(&state->open[furthest], GUMBO_TAG_TABLE);
  // The indexes were gathered from the top down, so erasing one leaves those still to come valid.
  for (size_t index : taken) {
    Count(state, state->open[index], false);
    if (still_parents)
      state->open[index].gone = true;
    else
      state->open.erase(state->open.begin() + static_cast<long>(index));
  }
  // Each element erased lay below the furthest block, which has moved down by that many places.
  if (!still_parents)
    furthest -= taken.size();
  OpenElement copy = {subject, kHtmlSpace, false, false, state->next_id++, key, std::string()};
  state->open.insert(state->open.begin() + static_cast<long>(furthest) + 1, copy);
  Count(state, copy, true);
  InsertFormattingAt(state, bookmark, subject, copy.id, key);
  // The stack grows here only where the elements taken were marked gone and not erased.
  NoteDepth(state, state->open.size());
  return true;
}

}  // namespace

void StartParseState(ParseState* state, size_t limit) {
  *state = ParseState();
  // Indexed directly by tag, hence one slot more than the highest tag value.
  state->open_of_tag.assign(GUMBO_TAG_LAST + 1, 0);
  // Ids start at 1 because 0 means no element, in form and in the markers of the formatting list.
  state->next_id = 1;
  state->mode = kInitialMode;
  state->original_mode = kInitialMode;
  state->base = kHtmlBase;
  state->form = 0;
  state->frameset_ok = true;
  state->quirks = false;
  state->text = kMarkup;
  state->limit = limit;
  state->depth = 0;
  state->counting = false;
  state->parser_fails = false;
  state->text_pending = false;
  state->text_pending_non_space = false;
  state->in_table_text = false;
}

// The pointer is into the vector and lasts only until the open elements change. The element is not
// a gone one, since Pop clears those from the top.
const OpenElement* CurrentNode(const ParseState& state) {
  return state.open.empty() ? NULL : &state.open.back();
}

bool IsHtml(const OpenElement* element, GumboTag tag) {
  return element != NULL && element->space == kHtmlSpace && element->tag == tag;
}

// The title of SVG is not special here, though it is a scope boundary and an HTML integration
// point.
bool IsSpecial(const OpenElement& element) {
  if (element.space == kHtmlSpace)
    return HasKind(element.tag, kSpecialTag);
  if (element.space == kSvgSpace)
    return element.tag == GUMBO_TAG_FOREIGNOBJECT || element.tag == GUMBO_TAG_DESC;
  return IsMathMlTextIntegrationPoint(element) || element.tag == GUMBO_TAG_ANNOTATION_XML;
}

bool IsHtmlIntegrationPoint(const OpenElement& element) {
  if (element.space == kSvgSpace) {
    return element.tag == GUMBO_TAG_FOREIGNOBJECT || element.tag == GUMBO_TAG_DESC ||
           element.tag == GUMBO_TAG_TITLE;
  }
  // For MathML the tag does not decide: the flag must have been set on the element when it was
  // opened.
  return element.space == kMathMlSpace && element.html_integration;
}

bool IsMathMlTextIntegrationPoint(const OpenElement& element) {
  return element.space == kMathMlSpace &&
         (element.tag == GUMBO_TAG_MI || element.tag == GUMBO_TAG_MO ||
          element.tag == GUMBO_TAG_MN || element.tag == GUMBO_TAG_MS ||
          element.tag == GUMBO_TAG_MTEXT);
}

unsigned InternKey(ParseState* state, const std::string& key, bool read) {
  // A source is told apart from a key read by a byte no key begins with.
  const auto found = state->keys.emplace(read ? key : "\x01" + key, state->read_key.size());
  // A string seen for the first time takes the next index in both vectors, so they must grow
  // together. It starts as its own reading; ReadKey may later point a source at another index.
  if (found.second) {
    const unsigned index = found.first->second;
    state->read_key.push_back(index);
    // The address stays good as the map grows, because unordered_map does not move its elements
    // when it rehashes.
    state->key_source.push_back(read ? NULL : &found.first->first);
  }
  return found.first->second;
}

// The element starts with key 0 and no name, for the caller to fill in through the returned
// pointer before anything else is inserted, as that may move the vector.
OpenElement* Insert(ParseState* state, GumboTag tag, ElementSpace space) {
  InsertPendingText(state);
  state->open.push_back(OpenElement{tag, space, false, false, state->next_id++, 0, std::string()});
  Count(state, state->open.back(), true);
  NoteDepth(state, state->open.size());
  return &state->open.back();
}

void InsertLeaves(ParseState* state, size_t levels) {
  // The innermost level is left out: with 10 open and levels 3, the depth noted is 12, and a
  // single level notes nothing.
  if (levels > 1)
    NoteDepth(state, state->open.size() + levels - 1);
}

// There must be an open element. Gone elements uncovered by the pop are dropped without Count,
// which already ran when they were marked.
void Pop(ParseState* state) {
  InsertPendingText(state);
  Count(state, state->open.back(), false);
  state->open.pop_back();
  // What was taken out below it is the parent of nothing open now.
  while (!state->open.empty() && state->open.back().gone)
    state->open.pop_back();
}

void PopThrough(ParseState* state, size_t index) {
  // Pop may also drop gone elements beneath the one it closes, so the size can step past index.
  while (state->open.size() > index)
    Pop(state);
}

void RemoveOpen(ParseState* state, size_t index) {
  if (index + 1 == state->open.size()) {
    Pop(state);
    return;
  }
  // The element keeps its slot, so the size of the stack, and the depth taken from it, still
  // includes it.
  Count(state, state->open[index], false);
  state->open[index].gone = true;
}

long InScope(const ParseState& state, GumboTag tag, Scope scope) {
  // The count covers the whole stack, so zero rules the tag out in any scope, while more than zero
  // still needs the walk.
  if (state.open_of_tag[tag] == 0)
    return -1;
  for (size_t i = state.open.size(); i > 0; --i) {
    const OpenElement& element = state.open[i - 1];
    if (element.gone)
      continue;
    // Tested before the boundary, so that a table can be found in table scope although it is a
    // boundary itself.
    if (IsHtml(&element, tag))
      return static_cast<long>(i - 1);
    if (IsScopeBoundary(element, scope))
      return -1;
  }
  return -1;
}

bool NodeInScope(const ParseState& state, uint64_t id) {
  for (size_t i = state.open.size(); i > 0; --i) {
    const OpenElement& element = state.open[i - 1];
    if (element.gone)
      continue;
    if (element.id == id)
      return true;
    if (IsScopeBoundary(element, kDefaultScope))
      return false;
  }
  return false;
}

long OpenIndexOf(const ParseState& state, uint64_t id) {
  for (size_t i = state.open.size(); i > 0; --i) {
    if (!state.open[i - 1].gone && state.open[i - 1].id == id)
      return static_cast<long>(i - 1);
  }
  return -1;
}

bool TemplateOpen(const ParseState& state) {
  return state.open_of_tag[GUMBO_TAG_TEMPLATE] > 0;
}

void GenerateImpliedEndTags(ParseState* state, GumboTag except) {
  for (;;) {
    // Fetched anew each time round, since Pop ends the life of the element it pointed to.
    const OpenElement* current = CurrentNode(*state);
    if (current == NULL || current->space != kHtmlSpace || current->tag == except ||
        !HasKind(current->tag, kImpliedEnd)) {
      return;
    }
    Pop(state);
  }
}

void ClosePInButtonScope(ParseState* state) {
  const long p = InScope(*state, GUMBO_TAG_P, kButtonScope);
  if (p >= 0)
    PopThrough(state, static_cast<size_t>(p));
}

void AddFormatting(ParseState* state, const OpenElement& element) {
  // The parser keeps no more than three alike after the last marker, alike
  // as tag, attributes and their values once read.
  const size_t kMostAlike = 3;
  size_t alike = 0;
  size_t earliest = 0;
  for (size_t i = state->formatting.size(); i > 0; --i) {
    const FormattingEntry& entry = state->formatting[i - 1];
    if (entry.marker)
      break;
    // The tag is compared first, so that attributes are read only for entries that could be alike.
    if (entry.tag != element.tag)
      continue;
    if (ReadKey(state, entry.key) == ReadKey(state, element.key)) {
      ++alike;
      // The walk goes backwards, so this ends at the oldest match. With b1, b2, i, b3 listed, all
      // b alike, adding b4 drops b1 and leaves b2, i, b3, b4.
      earliest = i - 1;
    }
  }
  if (alike >= kMostAlike)
    RemoveFormattingAt(state, earliest);
  InsertFormattingAt(state, state->formatting.size(), element.tag, element.id, element.key);
}

void AddMarker(ParseState* state) {
  // A marker's id 0 is not put in listed, and RemoveFormattingAt accordingly leaves listed alone
  // for markers.
  state->formatting.push_back(FormattingEntry{true, GUMBO_TAG_UNKNOWN, 0, 0});
}

// The marker goes too. Without one, the whole list is emptied.
void ClearToLastMarker(ParseState* state) {
  while (!state->formatting.empty()) {
    const bool marker = state->formatting.back().marker;
    RemoveFormattingAt(state, state->formatting.size() - 1);
    if (marker)
      return;
  }
}

long LastFormattingOf(const ParseState& state, GumboTag tag) {
  for (size_t i = state.formatting.size(); i > 0; --i) {
    if (state.formatting[i - 1].marker)
      return -1;
    if (state.formatting[i - 1].tag == tag)
      return static_cast<long>(i - 1);
  }
  return -1;
}

// Indexes above the one removed drop by one, so callers holding any must adjust them or look them
// up again.
void RemoveFormattingAt(ParseState* state, size_t index) {
  if (!state->formatting[index].marker)
    state->listed.erase(state->formatting[index].id);
  state->formatting.erase(state->formatting.begin() + static_cast<long>(index));
}

void ReconstructFormatting(ParseState* state) {
  std::vector<FormattingEntry>& list = state->formatting;
  if (list.empty() || list.back().marker || state->open_listable.count(list.back().id) > 0)
    return;
  // Finds the start of the unbroken run of closed entries at the end of the list. For b open, i
  // closed and u closed, first is 1, and i and then u are opened again.
  size_t first = list.size() - 1;
  while (first > 0 && !list[first - 1].marker &&
         state->open_listable.count(list[first - 1].id) == 0)
    --first;
  for (size_t i = first; i < list.size(); ++i) {
    OpenElement* copy = Insert(state, list[i].tag, kHtmlSpace);
    copy->key = list[i].key;
    // The entry takes the id of its new element, so that the list again points at something open.
    state->listed.erase(list[i].id);
    list[i].id = copy->id;
    state->listed.insert(copy->id);
  }
}

void AdoptionAgency(ParseState* state, GumboTag subject) {
  const OpenElement* current = CurrentNode(*state);
  // A current element that is not in the list needs no rearranging, only closing.
  if (IsHtml(current, subject) && state->listed.count(current->id) == 0) {
    Pop(state);
    return;
  }
  for (int round = 0; round < kAdoptionRounds; ++round) {
    if (!AdoptionRound(state, subject))
      return;
  }
}

void ResetInsertionMode(ParseState* state) {
  // The parser goes by tag alone here: an element of SVG or MathML of the
  // name of a table's part, or of <html>, sets the mode as well.
  for (size_t i = state->open.size(); i > 0; --i) {
    const OpenElement& element = state->open[i - 1];
    if (element.gone)
      continue;
    switch (element.tag) {
      case GUMBO_TAG_SELECT:
        state->mode = kInSelectMode;
        // A table below the select changes the mode only if no template lies between them.
        for (size_t j = i; j > 0; --j) {
          if (IsHtml(&state->open[j - 1], GUMBO_TAG_TEMPLATE))
            break;
          if (IsHtml(&state->open[j - 1], GUMBO_TAG_TABLE)) {
            state->mode = kInSelectInTableMode;
            break;
          }
        }
        return;
      case GUMBO_TAG_TD:
      case GUMBO_TAG_TH:
        state->mode = kInCellMode;
        return;
      case GUMBO_TAG_TR:
        state->mode = kInRowMode;
        return;
      case GUMBO_TAG_TBODY:
      case GUMBO_TAG_THEAD:
      case GUMBO_TAG_TFOOT:
        state->mode = kInTableBodyMode;
        return;
      case GUMBO_TAG_CAPTION:
        state->mode = kInCaptionMode;
        return;
      case GUMBO_TAG_COLGROUP:
        state->mode = kInColumnGroupMode;
        return;
      case GUMBO_TAG_TABLE:
        state->mode = kInTableMode;
        return;
      case GUMBO_TAG_TEMPLATE:
        // Without a template's mode, the parser looks further down.
        if (state->template_modes.empty())
          break;
        state->mode = state->template_modes.back();
        return;
      case GUMBO_TAG_BODY:
        state->mode = kInBodyMode;
        return;
      case GUMBO_TAG_FRAMESET:
        state->mode = kInFramesetMode;
        return;
      case GUMBO_TAG_HTML:
        state->mode = kAfterHeadMode;
        return;
      default:
        break;
    }
  }
  // Nothing in the stack decided, so the mode follows from the element the stack rests on.
  state->mode = state->base == kBodyBase   ? kInBodyMode
                : state->base == kHeadBase ? kInHeadMode
                                           : kAfterHeadMode;
}

// No text is stored, only whether some is waiting, so inserting it means clearing both flags.
void InsertPendingText(ParseState* state) {
  state->text_pending = false;
  state->text_pending_non_space = false;
}

void HoldText(ParseState* state, bool non_space) {
  state->text_pending = true;
  // Once a piece has held something other than whitespace, later whitespace does not undo it until
  // the text is inserted.
  state->text_pending_non_space = state->text_pending_non_space || non_space;
}

bool Stopped(const ParseState& state) {
  return state.counting || state.parser_fails;
}

void GiveUp(ParseState* state) {
  if (state->counting)
    return;
  // Each formatting element to open again may stand open once more.
  size_t closed = 0;
  // Entries before a marker are included, which can only make the estimate larger. With 500 in the
  // stack and 4 closed entries, the depth becomes at least 504.
  for (const FormattingEntry& entry : state->formatting) {
    if (!entry.marker && state->open_listable.count(entry.id) == 0)
      ++closed;
  }
  state->counting = true;
  state->depth = std::max(state->depth, state->open.size() + closed);
}

void CountStartTag(ParseState* state, GumboTag tag) {
  // A cell may bring a table's body and row, a row the body, a column its
  // group, <isindex> a form and a label.
  size_t levels = 1;
  if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_ISINDEX)
    levels = 3;
  else if (tag == GUMBO_TAG_TR || tag == GUMBO_TAG_COL)
    levels = 2;
  // End tags take nothing back, so the depth only grows: two cells in a row add 6.
  state->depth += levels;
}
