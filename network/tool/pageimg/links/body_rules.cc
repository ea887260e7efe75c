#include "pageimg/links/body_rules.h"

#include <algorithm>

#include "pageimg/links/tag_kinds.h"

namespace {

bool IsHeading(GumboTag tag) {
  return tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6;
}

// The text the element of tag asks the tokenizer to read, and the mode in
// which the parser reads it.
void SwitchToText(ParseState* state, TextKind text) {
  state->text = text;
  state->original_mode = state->mode;
  state->mode = kTextMode;
}

void InsertForeign(ParseState* state, const ScannedTag& tag, ElementSpace space) {
  OpenElement* element = Insert(state, tag.tag, space);
  element->name = tag.source_name;
  element->html_integration = tag.html_encoding && space == kMathMlSpace;
  if (tag.self_closing)
    Pop(state);
}

// <li>, <dd> and <dt> close an open item of their kind, unless a special
// element other than <address>, <div> and <p> stands between.
void CloseListItem(ParseState* state, GumboTag first, GumboTag second) {
  if (state->open_of_tag[first] + state->open_of_tag[second] == 0)
    return;
  for (size_t i = state->open.size(); i > 0; --i) {
    const OpenElement& element = state->open[i - 1];
    if (element.gone)
      continue;
    if (IsHtml(&element, first) || IsHtml(&element, second)) {
      PopThrough(state, i - 1);
      return;
    }
    if (IsSpecial(element) && !IsHtml(&element, GUMBO_TAG_ADDRESS) &&
        !IsHtml(&element, GUMBO_TAG_DIV) && !IsHtml(&element, GUMBO_TAG_P)) {
      return;
    }
  }
}

// <a> where the list holds one: the adoption agency for it, and the one the
// list still holds taken out of it and of the open elements.
void CloseListedLink(ParseState* state) {
  if (LastFormattingOf(*state, GUMBO_TAG_A) < 0)
    return;
  AdoptionAgency(state, GUMBO_TAG_A);
  const long listed = LastFormattingOf(*state, GUMBO_TAG_A);
  if (listed < 0)
    return;
  const uint64_t id = state->formatting[static_cast<size_t>(listed)].id;
  RemoveFormattingAt(state, static_cast<size_t>(listed));
  const long open = OpenIndexOf(*state, id);
  if (open >= 0)
    RemoveOpen(state, static_cast<size_t>(open));
}

// Any other end tag: the innermost open element of its tag, unless a
// special element comes first.  The parser tells HTML elements apart by tag
// alone: the end tag of one it does not know closes any such.
void CloseElementOfTag(ParseState* state, GumboTag tag) {
  if (state->open_of_tag[tag] == 0)
    return;
  for (size_t i = state->open.size(); i > 0; --i) {
    const OpenElement& element = state->open[i - 1];
    if (element.gone)
      continue;
    if (IsHtml(&element, tag)) {
      PopThrough(state, i - 1);
      return;
    }
    if (IsSpecial(element))
      return;
  }
}

void CloseInScope(ParseState* state, GumboTag tag, Scope scope) {
  const long index = InScope(*state, tag, scope);
  if (index >= 0)
    PopThrough(state, static_cast<size_t>(index));
}

// </form>: the element of the form pointer taken out of the open elements,
// its children left open inside it.
void CloseForm(ParseState* state) {
  if (TemplateOpen(*state)) {
    // In a template the parser closes the form only where nothing but
    // implied end tags stands above it.
    if (InScope(*state, GUMBO_TAG_FORM, kDefaultScope) < 0)
      return;
    GenerateImpliedEndTags(state, GUMBO_TAG_LAST);
    if (IsHtml(CurrentNode(*state), GUMBO_TAG_FORM))
      Pop(state);
    return;
  }
  const uint64_t form = state->form;
  state->form = 0;
  if (form == 0 || !NodeInScope(*state, form))
    return;
  GenerateImpliedEndTags(state, GUMBO_TAG_LAST);
  const long index = OpenIndexOf(*state, form);
  if (index >= 0)
    RemoveOpen(state, static_cast<size_t>(index));
}

}  // namespace

OpenElement* InsertHtml(ParseState* state, const ScannedTag& tag) {
  OpenElement* element = Insert(state, tag.tag, kHtmlSpace);
  if (HasKind(tag.tag, kFormattingTag)) {
    element->key = InternKey(state, tag.key, tag.key_read);
    AddFormatting(state, *element);
  }
  return element;
}

void InHeadStartTag(ParseState* state, const ScannedTag& tag) {
  switch (tag.tag) {
    case GUMBO_TAG_TITLE:
      InsertHtml(state, tag);
      SwitchToText(state, kEscapableText);
      return;
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_STYLE:
      InsertHtml(state, tag);
      SwitchToText(state, kRawText);
      return;
    case GUMBO_TAG_SCRIPT:
      InsertHtml(state, tag);
      SwitchToText(state, kScriptText);
      return;
    case GUMBO_TAG_TEMPLATE:
      InsertHtml(state, tag);
      AddMarker(state);
      state->frameset_ok = false;
      state->mode = kInTemplateMode;
      state->template_modes.push_back(kInTemplateMode);
      return;
    default:
      // <base>, <basefont>, <bgsound>, <link> and <meta> hold nothing.
      return;
  }
}

void InHeadTemplateEnd(ParseState* state) {
  if (!TemplateOpen(*state))
    return;
  for (size_t i = state->open.size(); i > 0; --i) {
    if (!state->open[i - 1].gone && IsHtml(&state->open[i - 1], GUMBO_TAG_TEMPLATE)) {
      PopThrough(state, i - 1);
      break;
    }
  }
  ClearToLastMarker(state);
  if (!state->template_modes.empty())
    state->template_modes.pop_back();
  ResetInsertionMode(state);
}

bool InBodyStartTag(ParseState* state, const ScannedTag& tag) {
  const GumboTag name = tag.tag;
  if (HasKind(name, kHeadTag)) {
    InHeadStartTag(state, tag);
    return false;
  }
  if (name == GUMBO_TAG_FRAMESET) {
    // Where nothing yet makes a body of the page, a frameset takes its place.
    if (!state->frameset_ok || state->base != kBodyBase)
      return false;
    PopThrough(state, 0);
    state->base = kHtmlBase;
    InsertHtml(state, tag);
    state->mode = kInFramesetMode;
    return false;
  }
  if (HasKind(name, kClosesParagraph) && name != GUMBO_TAG_LI && name != GUMBO_TAG_DD &&
      name != GUMBO_TAG_DT && name != GUMBO_TAG_FORM && name != GUMBO_TAG_ISINDEX &&
      name != GUMBO_TAG_HR && name != GUMBO_TAG_XMP) {
    ClosePInButtonScope(state);
    if (IsHeading(name)) {
      const OpenElement* current = CurrentNode(*state);
      if (current != NULL && current->space == kHtmlSpace && IsHeading(current->tag))
        Pop(state);
    }
    InsertHtml(state, tag);
    if (name == GUMBO_TAG_PRE || name == GUMBO_TAG_LISTING)
      state->frameset_ok = false;
    // The rest of the page is text, which the insertion mode as it is reads.
    if (name == GUMBO_TAG_PLAINTEXT)
      state->text = kPlainText;
    return false;
  }
  switch (name) {
    case GUMBO_TAG_BODY:
      // Its attributes go to the body, which a frameset may then no longer
      // take the place of.
      if (state->base == kBodyBase && !TemplateOpen(*state))
        state->frameset_ok = false;
      return false;
    case GUMBO_TAG_HTML:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_COL:
    case GUMBO_TAG_COLGROUP:
    case GUMBO_TAG_FRAME:
    case GUMBO_TAG_HEAD:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_TH:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
      return false;
    case GUMBO_TAG_FORM:
      if (state->form != 0 && !TemplateOpen(*state))
        return false;
      ClosePInButtonScope(state);
      {
        const uint64_t form = InsertHtml(state, tag)->id;
        if (!TemplateOpen(*state))
          state->form = form;
      }
      return false;
    case GUMBO_TAG_LI:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
      state->frameset_ok = false;
      if (name == GUMBO_TAG_LI)
        CloseListItem(state, GUMBO_TAG_LI, GUMBO_TAG_LI);
      else
        CloseListItem(state, GUMBO_TAG_DD, GUMBO_TAG_DT);
      ClosePInButtonScope(state);
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_BUTTON:
      CloseInScope(state, GUMBO_TAG_BUTTON, kDefaultScope);
      ReconstructFormatting(state);
      InsertHtml(state, tag);
      state->frameset_ok = false;
      return false;
    case GUMBO_TAG_A:
      CloseListedLink(state);
      ReconstructFormatting(state);
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_NOBR:
      ReconstructFormatting(state);
      if (InScope(*state, GUMBO_TAG_NOBR, kDefaultScope) >= 0) {
        AdoptionAgency(state, GUMBO_TAG_NOBR);
        ReconstructFormatting(state);
      }
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
      ReconstructFormatting(state);
      InsertHtml(state, tag);
      AddMarker(state);
      state->frameset_ok = false;
      return false;
    case GUMBO_TAG_TABLE:
      if (!state->quirks)
        ClosePInButtonScope(state);
      InsertHtml(state, tag);
      state->frameset_ok = false;
      state->mode = kInTableMode;
      return false;
    case GUMBO_TAG_AREA:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_IMG:
    case GUMBO_TAG_IMAGE:
    case GUMBO_TAG_KEYGEN:
    case GUMBO_TAG_WBR:
      ReconstructFormatting(state);
      state->frameset_ok = false;
      return false;
    case GUMBO_TAG_INPUT:
      ReconstructFormatting(state);
      if (!tag.hidden_input)
        state->frameset_ok = false;
      return false;
    case GUMBO_TAG_PARAM:
    case GUMBO_TAG_SOURCE:
    case GUMBO_TAG_TRACK:
    case GUMBO_TAG_MENUITEM:
      return false;
    case GUMBO_TAG_HR:
      ClosePInButtonScope(state);
      state->frameset_ok = false;
      return false;
    case GUMBO_TAG_ISINDEX:
      if (state->form != 0 && !TemplateOpen(*state))
        return false;
      ClosePInButtonScope(state);
      // A form holding a label holding an input, all closed at once.
      InsertLeaves(state, 3);
      state->frameset_ok = false;
      return false;
    case GUMBO_TAG_TEXTAREA:
      InsertHtml(state, tag);
      state->frameset_ok = false;
      SwitchToText(state, kEscapableText);
      return false;
    case GUMBO_TAG_XMP:
      ClosePInButtonScope(state);
      ReconstructFormatting(state);
      state->frameset_ok = false;
      InsertHtml(state, tag);
      SwitchToText(state, kRawText);
      return false;
    case GUMBO_TAG_IFRAME:
      state->frameset_ok = false;
      InsertHtml(state, tag);
      SwitchToText(state, kRawText);
      return false;
    case GUMBO_TAG_NOEMBED:
      InsertHtml(state, tag);
      SwitchToText(state, kRawText);
      return false;
    case GUMBO_TAG_SELECT: {
      ReconstructFormatting(state);
      InsertHtml(state, tag);
      state->frameset_ok = false;
      const InsertionMode mode = state->mode;
      state->mode = mode == kInTableMode || mode == kInCaptionMode || mode == kInTableBodyMode ||
                            mode == kInRowMode || mode == kInCellMode
                        ? kInSelectInTableMode
                        : kInSelectMode;
      return false;
    }
    case GUMBO_TAG_OPTGROUP:
    case GUMBO_TAG_OPTION:
      if (IsHtml(CurrentNode(*state), GUMBO_TAG_OPTION))
        Pop(state);
      ReconstructFormatting(state);
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_RB:
    case GUMBO_TAG_RTC:
    case GUMBO_TAG_RP:
    case GUMBO_TAG_RT:
      if (InScope(*state, GUMBO_TAG_RUBY, kDefaultScope) >= 0) {
        GenerateImpliedEndTags(
            state, name == GUMBO_TAG_RP || name == GUMBO_TAG_RT ? GUMBO_TAG_RTC : GUMBO_TAG_LAST);
      }
      InsertHtml(state, tag);
      return false;
    case GUMBO_TAG_MATH:
    case GUMBO_TAG_SVG:
      ReconstructFormatting(state);
      InsertForeign(state, tag, name == GUMBO_TAG_SVG ? kSvgSpace : kMathMlSpace);
      return false;
    default:
      ReconstructFormatting(state);
      InsertHtml(state, tag);
      return false;
  }
}

bool InBodyEndTag(ParseState* state, const ScannedTag& tag) {
  const GumboTag name = tag.tag;
  if (HasKind(name, kBlockEnd)) {
    CloseInScope(state, name, kDefaultScope);
    return false;
  }
  if (HasKind(name, kFormattingTag)) {
    AdoptionAgency(state, name);
    return false;
  }
  switch (name) {
    case GUMBO_TAG_TEMPLATE:
      InHeadTemplateEnd(state);
      return false;
    case GUMBO_TAG_BODY:
    case GUMBO_TAG_HTML:
      // The parser asserts that a body in scope is the one above <html>,
      // which one it opened above other elements is not.
      if (state->base != kBodyBase && InScope(*state, GUMBO_TAG_BODY, kDefaultScope) >= 0)
        state->parser_fails = true;
      // After the body the parser reads on by the body's rules, the
      // elements open as they were.
      return false;
    case GUMBO_TAG_FORM:
      CloseForm(state);
      return false;
    case GUMBO_TAG_P:
      // Without one in button scope, an empty <p> is inserted and closed.
      CloseInScope(state, GUMBO_TAG_P, kButtonScope);
      return false;
    case GUMBO_TAG_LI:
      CloseInScope(state, GUMBO_TAG_LI, kListItemScope);
      return false;
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DT:
      CloseInScope(state, name, kDefaultScope);
      return false;
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6: {
      long innermost = -1;
      for (GumboTag heading = GUMBO_TAG_H1; heading <= GUMBO_TAG_H6;
           heading = static_cast<GumboTag>(heading + 1)) {
        innermost = std::max(innermost, InScope(*state, heading, kDefaultScope));
      }
      if (innermost >= 0)
        PopThrough(state, static_cast<size_t>(innermost));
      return false;
    }
    case GUMBO_TAG_APPLET:
    case GUMBO_TAG_MARQUEE:
    case GUMBO_TAG_OBJECT:
      // The parser looks for these in table scope, past SVG's and MathML's
      // boundaries.
      if (InScope(*state, name, kTableScope) >= 0) {
        CloseInScope(state, name, kTableScope);
        ClearToLastMarker(state);
      }
      return false;
    case GUMBO_TAG_BR:
      // A <br>, which the parser leaves the frameset ok for.
      ReconstructFormatting(state);
      return false;
    default:
      CloseElementOfTag(state, name);
      return false;
  }
}

void InBodyText(ParseState* state, const TextRun& run) {
  if (HasCharacter(run))
    ReconstructFormatting(state);
  if (HasNonSpace(run))
    state->frameset_ok = false;
}
