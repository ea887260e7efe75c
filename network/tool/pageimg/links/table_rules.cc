/*
 * Replays what tables, <select> and <template> do to the parser's stack of open elements, one
 * handler for each mode and kind of tag. The entry points at the end pick the handler by
 * state->mode; it pops and inserts elements, sets the next mode, and returns true where the same
 * tag must be read once more in that mode. Much of the work is split over such rereads, each
 * opening or closing one level. A tag that a row's handler does not treat falls to the section's
 * handler, then the table's, then the body's rules. A tag answered with false is spent, whether it
 * was used or dropped.
 */
#include "pageimg/links/table_rules.h"

#include "pageimg/links/body_rules.h"
#include "pageimg/links/tag_kinds.h"

namespace {

bool IsOneOf(GumboTag tag, std::initializer_list<GumboTag> tags) {
  for (GumboTag one : tags) {
    if (tag == one)
      return true;
  }
  return false;
}

// The namespace is compared as well as the tag, so an SVG or MathML element that shares a table
// part's name does not count as one.
bool CurrentIsOneOf(const ParseState& state, std::initializer_list<GumboTag> tags) {
  const OpenElement* current = CurrentNode(state);
  return current != NULL && current->space == kHtmlSpace && IsOneOf(current->tag, tags);
}

// Pops until the current node is one of tags, a template or <html>: where
// the mode came of an element of SVG or MathML named as a table's part,
// the body too.
void ClearBackTo(ParseState* state, std::initializer_list<GumboTag> tags) {
  // A template stops the popping even where it is not among tags, so table parts inside a template
  // never close what stands around it. Callers that pop once more afterwards must first know that
  // one of tags is in table scope, or that Pop could take the template.
  while (CurrentNode(*state) != NULL && !CurrentIsOneOf(*state, tags) &&
         !CurrentIsOneOf(*state, {GUMBO_TAG_TEMPLATE}))
    Pop(state);
  if (CurrentNode(*state) == NULL)
    state->base = kHtmlBase;
}

void InsertImplied(ParseState* state, GumboTag tag) {
  Insert(state, tag, kHtmlSpace);
}

bool InTableScope(const ParseState& state, GumboTag tag) {
  return InScope(state, tag, kTableScope) >= 0;
}

// Pops through the innermost open element of tag, which the caller knows
// to be open.
void PopThroughTag(ParseState* state, GumboTag tag) {
  // Searches from the top of the stack down. i is one more than the index it looks at, so the
  // unsigned count ends at 0 without wrapping. Entries marked gone are passed over, and where
  // nothing matches the stack stays as it is.
  for (size_t i = state->open.size(); i > 0; --i) {
    if (!state->open[i - 1].gone && IsHtml(&state->open[i - 1], tag)) {
      PopThrough(state, i - 1);
      return;
    }
  }
}

// Closes the open cell for a tag that cannot stand in it. The mode becomes that of the row, where
// callers have the tag read again.
void CloseCell(ParseState* state) {
  // Where the mode came of an element of SVG or MathML named td or th, the
  // parser asserts that a cell is open, and aborts.
  if (!InTableScope(*state, GUMBO_TAG_TD) && !InTableScope(*state, GUMBO_TAG_TH)) {
    state->parser_fails = true;
    return;
  }
  // <td> is tried first, so where both kinds are in table scope it is the innermost <td> that
  // closes.
  const GumboTag cell = InTableScope(*state, GUMBO_TAG_TD) ? GUMBO_TAG_TD : GUMBO_TAG_TH;
  GenerateImpliedEndTags(state, GUMBO_TAG_LAST);
  PopThroughTag(state, cell);
  // Drops the formatting elements listed since the marker InRowStart added with the cell, so a <b>
  // left open in one cell is not opened again in the next.
  ClearToLastMarker(state);
  state->mode = kInRowMode;
}

// Unlike CloseCell this makes no check of its own: callers must have found a <caption> in table
// scope. The marker it clears to is the one InTableStart added.
void CloseCaption(ParseState* state) {
  GenerateImpliedEndTags(state, GUMBO_TAG_LAST);
  PopThroughTag(state, GUMBO_TAG_CAPTION);
  ClearToLastMarker(state);
  state->mode = kInTableMode;
}

void CloseSelect(ParseState* state) {
  // Where the mode came of an element of MathML or SVG named select, the
  // parser pops all it holds looking for one of HTML, and aborts.
  if (state->open_of_tag[GUMBO_TAG_SELECT] == 0) {
    // Nothing is popped and the mode stays. A caller may still return true after this, so only the
    // flag tells the failure from a real reread.
    state->parser_fails = true;
    return;
  }
  PopThroughTag(state, GUMBO_TAG_SELECT);
  // A select can stand in a cell, a caption or plain body, so the mode to go back to is worked out
  // from what is still open. That is why the pop comes first.
  ResetInsertionMode(state);
}

const std::initializer_list<GumboTag> kTableSections = {GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
                                                        GUMBO_TAG_THEAD};

// Also serves the row and section handlers for tags they do not treat themselves, so the current
// node may be deeper than the <table>. The cases that insert a table part therefore clear back to
// the table first.
bool InTableStart(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_CAPTION:
      ClearBackTo(state, {GUMBO_TAG_TABLE});
      AddMarker(state);
      InsertHtml(state, tag);
      state->mode = kInCaptionMode;
      return false;
    case GUMBO_TAG_COLGROUP:
      ClearBackTo(state, {GUMBO_TAG_TABLE});
      InsertHtml(state, tag);
      state->mode = kInColumnGroupMode;
      return false;
    case GUMBO_TAG_COL:
      ClearBackTo(state, {GUMBO_TAG_TABLE});
      // Only the missing <colgroup> is opened here; the <col> itself is left to InColumnGroupStart
      // on the reread.
      InsertImplied(state, GUMBO_TAG_COLGROUP);
      state->mode = kInColumnGroupMode;
      return true;
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
      ClearBackTo(state, {GUMBO_TAG_TABLE});
      InsertHtml(state, tag);
      state->mode = kInTableBodyMode;
      return false;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
      ClearBackTo(state, {GUMBO_TAG_TABLE});
      // A <td> straight in a <table> takes three readings: this one opens <tbody>,
      // InTableBodyStart opens <tr>, and InRowStart inserts the cell. A <tr> takes two, as
      // InTableBodyStart inserts it.
      InsertImplied(state, GUMBO_TAG_TBODY);
      state->mode = kInTableBodyMode;
      return true;
    case GUMBO_TAG_TABLE:
      if (!InTableScope(*state, GUMBO_TAG_TABLE))
        return false;
      // A table cannot stand directly in another, so the open one is closed and the new tag read
      // again in whatever mode that leaves.
      PopThroughTag(state, GUMBO_TAG_TABLE);
      ResetInsertionMode(state);
      return true;
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE:
      InHeadStartTag(state, tag);
      return false;
    case GUMBO_TAG_INPUT:
      // A hidden input stays in the table and holds no content, so the stack does not change. Any
      // other input goes on to the body's rules below.
      if (tag.hidden_input)
        return false;
      break;
    case GUMBO_TAG_FORM:
      // Inserted and closed at once, and the form pointer set to it.
      if (!TemplateOpen(*state) && state->form == 0)
        state->form = state->next_id++;
      return false;
    default:
      break;
  }
  // Anything else is fostered out of the table by the body's rules.
  return InBodyStartTag(state, tag);
}

bool InTableEnd(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TABLE:
      if (InTableScope(*state, GUMBO_TAG_TABLE)) {
        PopThroughTag(state, GUMBO_TAG_TABLE);
        ResetInsertionMode(state);
      }
      return false;
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
      return false;
    case GUMBO_TAG_TEMPLATE:
      InHeadTemplateEnd(state);
      return false;
    default:
      return InBodyEndTag(state, tag);
  }
}

// The start tag of a table part ends the caption and is read again in table mode. With no caption
// in table scope the tag is dropped.
bool InCaptionStart(ParseState* state, const ScannedTag& tag) {
  if (IsOneOf(tag.tag,
              {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
               GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) {
    if (!InTableScope(*state, GUMBO_TAG_CAPTION))
      return false;
    CloseCaption(state);
    return true;
  }
  return InBodyStartTag(state, tag);
}

bool InCaptionEnd(ParseState* state, const ScannedTag& tag) {
  if (tag.tag == GUMBO_TAG_CAPTION || tag.tag == GUMBO_TAG_TABLE) {
    if (!InTableScope(*state, GUMBO_TAG_CAPTION))
      return false;
    CloseCaption(state);
    // </caption> has done its work once the caption is closed, while </table> has still to close
    // the table and is read again.
    return tag.tag == GUMBO_TAG_TABLE;
  }
  if (IsOneOf(tag.tag,
              {GUMBO_TAG_BODY, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_HTML, GUMBO_TAG_TBODY,
               GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) {
    return false;
  }
  return InBodyEndTag(state, tag);
}

// Anything else in a column group closes it, where it is current.
bool LeaveColumnGroup(ParseState* state) {
  // With something else current, such as a template, nothing is closed, and the false result makes
  // callers drop the token.
  if (!CurrentIsOneOf(*state, {GUMBO_TAG_COLGROUP}))
    return false;
  Pop(state);
  state->mode = kInTableMode;
  return true;
}

bool InColumnGroupStart(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_HTML:
    // A <col> is closed as soon as it is inserted, so it leaves the stack and the mode as they
    // were.
    case GUMBO_TAG_COL:
      return false;
    case GUMBO_TAG_TEMPLATE:
      InHeadStartTag(state, tag);
      return false;
    default:
      return LeaveColumnGroup(state);
  }
}

bool InColumnGroupEnd(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_COLGROUP:
      LeaveColumnGroup(state);
      // The tag is spent even where it closed the group, so the result of LeaveColumnGroup is not
      // passed on.
      return false;
    case GUMBO_TAG_COL:
      return false;
    case GUMBO_TAG_TEMPLATE:
      InHeadTemplateEnd(state);
      return false;
    default:
      return LeaveColumnGroup(state);
  }
}

// Leading whitespace belongs to the group and does not close it. For a run over html[10, 14)
// holding two spaces and "ab", the group closes and 12 is returned, so that "ab" is read in table
// mode. Where the group cannot be left, the whole run is dropped.
size_t InColumnGroupText(ParseState* state, const TextRun& run) {
  const size_t first = FirstNonSpace(run);
  if (first == run.end || !LeaveColumnGroup(state))
    return run.end;
  return first;
}

bool InTableBodyStart(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TR:
      ClearBackTo(state, kTableSections);
      InsertHtml(state, tag);
      state->mode = kInRowMode;
      return false;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      ClearBackTo(state, kTableSections);
      // A cell straight in a section gets its missing row here, and is inserted by InRowStart on
      // the reread.
      InsertImplied(state, GUMBO_TAG_TR);
      state->mode = kInRowMode;
      return true;
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
      // The check must come before the clearing: with no section in table scope, ClearBackTo could
      // stop at a template and the Pop would remove it.
      if (!InTableScope(*state, GUMBO_TAG_TBODY) && !InTableScope(*state, GUMBO_TAG_THEAD) &&
          !InTableScope(*state, GUMBO_TAG_TFOOT)) {
        return false;
      }
      ClearBackTo(state, kTableSections);
      Pop(state);
      state->mode = kInTableMode;
      return true;
    default:
      return InTableStart(state, tag);
  }
}

bool InTableBodyEnd(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
      if (!InTableScope(*state, tag.tag))
        return false;
      ClearBackTo(state, kTableSections);
      Pop(state);
      state->mode = kInTableMode;
      return false;
    case GUMBO_TAG_TABLE:
      if (!InTableScope(*state, GUMBO_TAG_TBODY) && !InTableScope(*state, GUMBO_TAG_THEAD) &&
          !InTableScope(*state, GUMBO_TAG_TFOOT)) {
        return false;
      }
      // </table> closes one level a reading. From inside a cell it takes four: InCellEnd closes
      // the cell, InRowEnd the row, this the section, and InTableEnd the table.
      ClearBackTo(state, kTableSections);
      Pop(state);
      state->mode = kInTableMode;
      return true;
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_TR:
      return false;
    default:
      return InTableEnd(state, tag);
  }
}

// Closes the row, where one is in table scope.
bool LeaveRow(ParseState* state) {
  if (!InTableScope(*state, GUMBO_TAG_TR))
    return false;
  // Table scope does not reach past a template, so with a <tr> found in it the clearing stops at
  // that row and the Pop takes it.
  ClearBackTo(state, {GUMBO_TAG_TR});
  Pop(state);
  state->mode = kInTableBodyMode;
  return true;
}

bool InRowStart(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      ClearBackTo(state, {GUMBO_TAG_TR});
      InsertHtml(state, tag);
      state->mode = kInCellMode;
      // Marks where the cell's own formatting elements begin in the list. CloseCell and InCellEnd
      // clear back to it, so each cell inserted needs exactly one.
      AddMarker(state);
      return false;
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
      // A second <tr> or a new section first closes the open row, then is read again by the
      // section's rules. Without an open row it is dropped, which also keeps the reread from
      // repeating.
      return LeaveRow(state);
    default:
      return InTableStart(state, tag);
  }
}

bool InRowEnd(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TR:
      LeaveRow(state);
      return false;
    case GUMBO_TAG_TABLE:
      return LeaveRow(state);
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
      // The section is checked first, so an end tag for one that is not open leaves the row open.
      return InTableScope(*state, tag.tag) && LeaveRow(state);
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      return false;
    default:
      return InTableEnd(state, tag);
  }
}

// In "<td>a<td>b" the second <td> closes the first cell here, and InRowStart inserts it on the
// reread.
bool InCellStart(ParseState* state, const ScannedTag& tag) {
  if (IsOneOf(tag.tag,
              {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TD,
               GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR})) {
    if (!InTableScope(*state, GUMBO_TAG_TD) && !InTableScope(*state, GUMBO_TAG_TH))
      return false;
    CloseCell(state);
    return true;
  }
  return InBodyStartTag(state, tag);
}

bool InCellEnd(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
      // Only a cell of the very kind named is closed, so </th> in a <td> is dropped. CloseCell, by
      // contrast, takes either kind.
      if (!InTableScope(*state, tag.tag))
        return false;
      GenerateImpliedEndTags(state, GUMBO_TAG_LAST);
      PopThroughTag(state, tag.tag);
      ClearToLastMarker(state);
      state->mode = kInRowMode;
      return false;
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_HTML:
      return false;
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
      // This asks only whether the element named is open. Whether a cell is open too is left to
      // CloseCell, which sets parser_fails where none is.
      if (!InTableScope(*state, tag.tag))
        return false;
      CloseCell(state);
      return true;
    default:
      return InBodyEndTag(state, tag);
  }
}

// Inside a select only a few tags have any effect; the rest are dropped and leave no element on
// the stack.
bool InSelectStart(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_OPTION:
      if (CurrentIsOneOf(*state, {GUMBO_TAG_OPTION}))
        Pop(state);
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_OPTGROUP:
      // The option goes first because it may stand inside the group, which becomes current only
      // then. From select, optgroup, option both are popped, and the new group goes straight into
      // the select.
      if (CurrentIsOneOf(*state, {GUMBO_TAG_OPTION}))
        Pop(state);
      if (CurrentIsOneOf(*state, {GUMBO_TAG_OPTGROUP}))
        Pop(state);
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_SELECT:
      // A <select> inside a select acts as its end tag: it closes the open one and is spent,
      // opening none.
      if (InScope(*state, GUMBO_TAG_SELECT, kSelectScope) >= 0)
        CloseSelect(state);
      return false;
    case GUMBO_TAG_INPUT:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_TEXTAREA:
      if (InScope(*state, GUMBO_TAG_SELECT, kSelectScope) < 0)
        return false;
      CloseSelect(state);
      // These controls cannot stand in a select, so it is closed and the tag read again in the
      // mode CloseSelect found.
      return true;
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE:
      InHeadStartTag(state, tag);
      return false;
    default:
      return false;
  }
}

bool InSelectEnd(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_OPTGROUP: {
      // below is one past the index of the nearest entry under the top that is not gone, or 0
      // where there is none. With select, optgroup, option open it is 2, and open[1] is the group,
      // so </optgroup> closes the option and then the group. An empty stack is kept from wrapping
      // below 0.
      size_t below = state->open.size() - (state->open.empty() ? 0 : 1);
      while (below > 0 && state->open[below - 1].gone)
        --below;
      if (CurrentIsOneOf(*state, {GUMBO_TAG_OPTION}) && below > 0 &&
          IsHtml(&state->open[below - 1], GUMBO_TAG_OPTGROUP)) {
        Pop(state);
      }
      if (CurrentIsOneOf(*state, {GUMBO_TAG_OPTGROUP}))
        Pop(state);
      return false;
    }
    case GUMBO_TAG_OPTION:
      if (CurrentIsOneOf(*state, {GUMBO_TAG_OPTION}))
        Pop(state);
      return false;
    case GUMBO_TAG_SELECT:
      if (InScope(*state, GUMBO_TAG_SELECT, kSelectScope) >= 0)
        CloseSelect(state);
      return false;
    case GUMBO_TAG_TEMPLATE:
      InHeadTemplateEnd(state);
      return false;
    default:
      return false;
  }
}

// The tags that end a select standing in a table, so that a select left open does not swallow the
// rest of the table.
const std::initializer_list<GumboTag> kTableParts = {
    GUMBO_TAG_CAPTION, GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
    GUMBO_TAG_THEAD,   GUMBO_TAG_TR,    GUMBO_TAG_TD,    GUMBO_TAG_TH};

bool InSelectInTableStart(ParseState* state, const ScannedTag& tag) {
  if (!IsOneOf(tag.tag, kTableParts))
    return InSelectStart(state, tag);
  CloseSelect(state);
  return true;
}

bool InSelectInTableEnd(ParseState* state, const ScannedTag& tag) {
  if (!IsOneOf(tag.tag, kTableParts))
    return InSelectEnd(state, tag);
  // An end tag counts only where its element is open in table scope; a stray one is dropped and
  // the select stays open.
  if (!InTableScope(*state, tag.tag))
    return false;
  CloseSelect(state);
  return true;
}

// A template's content starts the mode its first element asks for.
bool InTemplateStart(ParseState* state, const ScannedTag& tag) {
  if (HasKind(tag.tag, kHeadTag)) {
    InHeadStartTag(state, tag);
    return false;
  }
  InsertionMode mode = kInBodyMode;
  if (IsOneOf(tag.tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT,
                        GUMBO_TAG_THEAD})) {
    mode = kInTableMode;
  } else if (tag.tag == GUMBO_TAG_COL) {
    mode = kInColumnGroupMode;
  } else if (tag.tag == GUMBO_TAG_TR) {
    mode = kInTableBodyMode;
  } else if (tag.tag == GUMBO_TAG_TD || tag.tag == GUMBO_TAG_TH) {
    mode = kInRowMode;
  }
  // The mode is written over the innermost template's entry too, so that the entry and the current
  // mode agree. For <td> both become kInRowMode, and InRowStart then puts the cell directly in the
  // template with no implied row.
  if (!state->template_modes.empty())
    state->template_modes.back() = mode;
  state->mode = mode;
  return true;
}

}  // namespace

bool IsTableRulesMode(InsertionMode mode) {
  // Relies on the order of InsertionMode: the modes handled here must stand together, from
  // kInTableMode to kInTemplateMode.
  return mode >= kInTableMode && mode <= kInTemplateMode;
}

bool TableRulesStartTag(ParseState* state, const ScannedTag& tag) {
  switch (state->mode) {
    case kInTableMode:
      return InTableStart(state, tag);
    case kInCaptionMode:
      return InCaptionStart(state, tag);
    case kInColumnGroupMode:
      return InColumnGroupStart(state, tag);
    case kInTableBodyMode:
      return InTableBodyStart(state, tag);
    case kInRowMode:
      return InRowStart(state, tag);
    case kInCellMode:
      return InCellStart(state, tag);
    case kInSelectMode:
      return InSelectStart(state, tag);
    case kInSelectInTableMode:
      return InSelectInTableStart(state, tag);
    // Stands for kInTemplateMode, but would take any mode not listed, so callers must ask
    // IsTableRulesMode first.
    default:
      return InTemplateStart(state, tag);
  }
}

bool TableRulesEndTag(ParseState* state, const ScannedTag& tag) {
  switch (state->mode) {
    case kInTableMode:
      return InTableEnd(state, tag);
    case kInCaptionMode:
      return InCaptionEnd(state, tag);
    case kInColumnGroupMode:
      return InColumnGroupEnd(state, tag);
    case kInTableBodyMode:
      return InTableBodyEnd(state, tag);
    case kInRowMode:
      return InRowEnd(state, tag);
    case kInCellMode:
      return InCellEnd(state, tag);
    case kInSelectMode:
      return InSelectEnd(state, tag);
    case kInSelectInTableMode:
      return InSelectInTableEnd(state, tag);
    default:
      // Directly in a template only its own end tag has an effect.
      if (tag.tag == GUMBO_TAG_TEMPLATE)
        InHeadTemplateEnd(state);
      return false;
  }
}

size_t TableRulesText(ParseState* state, const TextRun& run) {
  switch (state->mode) {
    case kInColumnGroupMode:
      return InColumnGroupText(state, run);
    case kInSelectMode:
    case kInSelectInTableMode:
      // Text in a select opens and closes nothing, so the run is passed over whole.
      return run.end;
    default:
      InBodyText(state, run);
      return run.end;
  }
}
