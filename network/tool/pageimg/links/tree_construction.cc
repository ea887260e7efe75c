#include "pageimg/links/tree_construction.h"

#include "pageimg/links/body_rules.h"
#include "pageimg/links/table_rules.h"
#include "pageimg/links/tag_kinds.h"

namespace {

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// Whether a start tag goes by HTML's rules rather than SVG's or MathML's.
bool StartTagTakesHtml(const ParseState& state, GumboTag tag) {
  const OpenElement* current = CurrentNode(state);
  if (current == NULL || current->space == kHtmlSpace || IsHtmlIntegrationPoint(*current))
    return true;
  if (IsMathMlTextIntegrationPoint(*current))
    return tag != GUMBO_TAG_MGLYPH && tag != GUMBO_TAG_MALIGNMARK;
  return current->space == kMathMlSpace && current->tag == GUMBO_TAG_ANNOTATION_XML &&
         tag == GUMBO_TAG_SVG;
}

bool TextTakesHtml(const ParseState& state) {
  const OpenElement* current = CurrentNode(state);
  return current == NULL || current->space == kHtmlSpace || IsHtmlIntegrationPoint(*current) ||
         IsMathMlTextIntegrationPoint(*current);
}

// A start tag in SVG or MathML.  Returns true where it is to be read again.
bool ForeignStartTag(ParseState* state, const ScannedTag& tag) {
  if (HasKind(tag.tag, kBreaksOutOfForeign) || tag.font_breaks_out) {
    do {
      Pop(state);
    } while (!TextTakesHtml(*state));
    return true;
  }
  OpenElement* element = Insert(state, tag.tag, CurrentNode(*state)->space);
  element->name = tag.source_name;
  element->html_integration = tag.html_encoding && element->space == kMathMlSpace;
  if (tag.self_closing)
    Pop(state);
  return false;
}

// An end tag in SVG or MathML closes the innermost element of its name
// there; an HTML element met first hands it to the insertion mode.  Returns
// whether it was so handed.
bool ForeignEndTag(ParseState* state, const ScannedTag& tag) {
  for (size_t i = state->open.size(); i > 0; --i) {
    const OpenElement& element = state->open[i - 1];
    if (element.gone)
      continue;
    if (element.space == kHtmlSpace)
      return true;
    if (EqualIgnoringCase(element.name, tag.source_name)) {
      PopThrough(state, i - 1);
      return false;
    }
  }
  return true;
}

// The body, which where the mode came back to "after head" from elements
// open (an element of SVG or MathML named html) is inserted above them.
void OpenBody(ParseState* state) {
  if (state->open.empty())
    state->base = kBodyBase;
  else
    Insert(state, GUMBO_TAG_BODY, kHtmlSpace);
  state->mode = kInBodyMode;
}

bool BeforeBodyEndTagCounts(GumboTag tag) {
  return tag == GUMBO_TAG_HEAD || tag == GUMBO_TAG_BODY || tag == GUMBO_TAG_HTML ||
         tag == GUMBO_TAG_BR;
}

// The insertion modes before the body and of framesets, whose elements but
// <template>, <noscript> and <frameset> hold no others.
bool HeadModesStartTag(ParseState* state, const ScannedTag& tag) {
  switch (state->mode) {
    case kInitialMode:
      state->quirks = true;
      state->mode = kBeforeHtmlMode;
      return true;
    case kBeforeHtmlMode:
      state->mode = kBeforeHeadMode;
      return tag.tag != GUMBO_TAG_HTML;
    case kBeforeHeadMode:
      // <html> too opens the head, which then ignores it.
      state->base = kHeadBase;
      state->mode = kInHeadMode;
      return tag.tag != GUMBO_TAG_HEAD;
    case kInHeadMode:
      if (tag.tag == GUMBO_TAG_HTML || tag.tag == GUMBO_TAG_HEAD)
        return false;
      // In <head>, the parser takes a <menuitem> for one of its own.
      if (HasKind(tag.tag, kHeadTag) || tag.tag == GUMBO_TAG_MENUITEM) {
        InHeadStartTag(state, tag);
        return false;
      }
      if (tag.tag == GUMBO_TAG_NOSCRIPT) {
        InsertHtml(state, tag);
        state->mode = kInHeadNoscriptMode;
        return false;
      }
      state->base = kHtmlBase;
      state->mode = kAfterHeadMode;
      return true;
    case kInHeadNoscriptMode:
      switch (tag.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_NOSCRIPT:
          return false;
        case GUMBO_TAG_BASEFONT:
        case GUMBO_TAG_BGSOUND:
        case GUMBO_TAG_LINK:
        case GUMBO_TAG_META:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_STYLE:
          InHeadStartTag(state, tag);
          return false;
        default:
          Pop(state);
          state->mode = kInHeadMode;
          return true;
      }
    case kAfterHeadMode:
      switch (tag.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
          return false;
        case GUMBO_TAG_BODY:
          OpenBody(state);
          state->frameset_ok = false;
          return false;
        case GUMBO_TAG_FRAMESET:
          InsertHtml(state, tag);
          state->mode = kInFramesetMode;
          return false;
        default:
          if (HasKind(tag.tag, kHeadTag)) {
            InHeadStartTag(state, tag);
            return false;
          }
          OpenBody(state);
          return true;
      }
    case kInFramesetMode:
      if (tag.tag == GUMBO_TAG_FRAMESET)
        InsertHtml(state, tag);
      else if (tag.tag == GUMBO_TAG_NOFRAMES)
        InHeadStartTag(state, tag);
      return false;
    default:  // after the frameset
      if (tag.tag == GUMBO_TAG_NOFRAMES)
        InHeadStartTag(state, tag);
      return false;
  }
}

bool HeadModesEndTag(ParseState* state, const ScannedTag& tag) {
  switch (state->mode) {
    case kInitialMode:
      state->quirks = true;
      state->mode = kBeforeHtmlMode;
      return true;
    case kBeforeHtmlMode:
      if (!BeforeBodyEndTagCounts(tag.tag))
        return false;
      state->mode = kBeforeHeadMode;
      return true;
    case kBeforeHeadMode:
      if (!BeforeBodyEndTagCounts(tag.tag))
        return false;
      state->base = kHeadBase;
      state->mode = kInHeadMode;
      return true;
    case kInHeadMode:
      if (tag.tag == GUMBO_TAG_TEMPLATE) {
        InHeadTemplateEnd(state);
        return false;
      }
      if (!BeforeBodyEndTagCounts(tag.tag))
        return false;
      state->base = kHtmlBase;
      state->mode = kAfterHeadMode;
      return tag.tag != GUMBO_TAG_HEAD;
    case kInHeadNoscriptMode:
      if (tag.tag == GUMBO_TAG_NOSCRIPT) {
        Pop(state);
        state->mode = kInHeadMode;
        return false;
      }
      if (tag.tag != GUMBO_TAG_BR)
        return false;
      Pop(state);
      state->mode = kInHeadMode;
      return true;
    case kAfterHeadMode:
      if (tag.tag == GUMBO_TAG_TEMPLATE) {
        InHeadTemplateEnd(state);
        return false;
      }
      if (tag.tag != GUMBO_TAG_BODY && tag.tag != GUMBO_TAG_HTML && tag.tag != GUMBO_TAG_BR)
        return false;
      OpenBody(state);
      return true;
    case kInFramesetMode:
      if (tag.tag == GUMBO_TAG_FRAMESET && CurrentNode(*state) != NULL) {
        Pop(state);
        if (!IsHtml(CurrentNode(*state), GUMBO_TAG_FRAMESET))
          state->mode = kAfterFramesetMode;
      }
      return false;
    default:
      return false;
  }
}

// Returns where in run the text is to be read again, or run.end.
size_t HeadModesText(ParseState* state, const TextRun& run) {
  const size_t first = FirstNonSpace(run);
  if (first == run.end)
    return run.end;
  switch (state->mode) {
    case kInitialMode:
      state->quirks = true;
      state->mode = kBeforeHtmlMode;
      return first;
    case kBeforeHtmlMode:
      state->mode = kBeforeHeadMode;
      return first;
    case kBeforeHeadMode:
      state->base = kHeadBase;
      state->mode = kInHeadMode;
      return first;
    case kInHeadMode:
      state->base = kHtmlBase;
      state->mode = kAfterHeadMode;
      return first;
    case kInHeadNoscriptMode:
      Pop(state);
      state->mode = kInHeadMode;
      return first;
    case kAfterHeadMode:
      OpenBody(state);
      return first;
    default:  // in and after a frameset, text other than whitespace is dropped
      return run.end;
  }
}

// A token other than text that the insertion mode's rules take ends a
// table's text.
void EndTableText(ParseState* state) {
  if (!state->in_table_text)
    return;
  state->in_table_text = false;
  if (state->text_pending_non_space)
    ReconstructFormatting(state);
  InsertPendingText(state);
}

bool ModeStartTag(ParseState* state, const ScannedTag& tag) {
  EndTableText(state);
  if (state->mode == kInBodyMode)
    return InBodyStartTag(state, tag);
  if (IsTableRulesMode(state->mode))
    return TableRulesStartTag(state, tag);
  if (state->mode == kTextMode)
    return false;
  return HeadModesStartTag(state, tag);
}

bool ModeEndTag(ParseState* state, const ScannedTag& tag) {
  EndTableText(state);
  if (state->mode == kInBodyMode)
    return InBodyEndTag(state, tag);
  if (IsTableRulesMode(state->mode))
    return TableRulesEndTag(state, tag);
  if (state->mode == kTextMode) {
    Pop(state);
    state->mode = state->original_mode;
    return false;
  }
  return HeadModesEndTag(state, tag);
}

}  // namespace

void ReadStartTag(ParseState* state, const ScannedTag& tag) {
  state->text = kMarkup;
  for (;;) {
    const bool again =
        StartTagTakesHtml(*state, tag.tag) ? ModeStartTag(state, tag) : ForeignStartTag(state, tag);
    if (!again || Stopped(*state))
      return;
  }
}

void ReadEndTag(ParseState* state, const ScannedTag& tag) {
  // An end tag read again goes to SVG's or MathML's rules first where what
  // the mode's rules closed leaves one of their elements current.
  for (;;) {
    const OpenElement* current = CurrentNode(*state);
    if (current != NULL && current->space != kHtmlSpace && !ForeignEndTag(state, tag))
      return;
    if (!ModeEndTag(state, tag) || Stopped(*state))
      return;
  }
}

void ReadText(ParseState* state, const TextRun& run) {
  TextRun rest = run;
  while (rest.start < rest.end && !Stopped(*state)) {
    if (!TextTakesHtml(*state)) {
      // SVG's and MathML's text holds no elements, but a frameset no longer
      // takes the body's place after it.
      if (HasNonSpace(rest))
        state->frameset_ok = false;
      if (HasCharacter(rest))
        HoldText(state, HasNonSpaceByte(rest));
      return;
    }
    if (state->in_table_text) {
      HoldText(state, HasNonSpaceByte(rest));
      return;
    }
    if (state->mode == kInTableMode || state->mode == kInTableBodyMode ||
        state->mode == kInRowMode) {
      if (!HasCharacter(rest))
        return;
      // The parser's rules of a table take a character only where it holds
      // no text to insert, which it asserts.
      if (state->text_pending) {
        state->parser_fails = true;
        return;
      }
      state->in_table_text = true;
      HoldText(state, HasNonSpaceByte(rest));
      return;
    }
    size_t again = rest.end;
    if (state->mode == kInBodyMode)
      InBodyText(state, rest);
    else if (IsTableRulesMode(state->mode))
      again = TableRulesText(state, rest);
    else if (state->mode != kTextMode)
      again = HeadModesText(state, rest);
    rest.start = again;
  }
}

void ReadCdata(ParseState* state, bool non_space) {
  state->frameset_ok = false;
  HoldText(state, non_space);
}

void ReadComment(ParseState* state) {
  if (!InForeignElement(*state))
    EndTableText(state);
  InsertPendingText(state);
}

void ReadEnd(ParseState* state) {
  EndTableText(state);
}

void ReadDoctype(ParseState* state, bool quirks) {
  if (state->mode != kInitialMode) {
    if (!InForeignElement(*state))
      EndTableText(state);
    return;
  }
  state->quirks = quirks;
  state->mode = kBeforeHtmlMode;
}

bool InForeignElement(const ParseState& state) {
  const OpenElement* current = CurrentNode(state);
  return current != NULL && current->space != kHtmlSpace;
}
