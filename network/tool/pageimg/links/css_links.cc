#include "pageimg/links/css_links.h"

#include <stdint.h>

#include "pageimg/page_bytes/page_text.h"

namespace {

// The largest code point, and the one an escape of no valid code point gives.
const uint32_t kMaxCodePoint = 0x10FFFF;
const uint32_t kReplacementCharacter = 0xFFFD;
const int kMaxEscapeHexDigits = 6;

bool IsNewline(unsigned char c) {
  return c == '\n' || c == '\r' || c == '\f';
}

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || IsAsciiDigit(c) || c == '-';
}

// The style sheet being read, and the offset of the next byte.
struct CssReader {
  const std::string& text;
  size_t at;

  unsigned char Peek(size_t ahead = 0) const {
    return at + ahead < text.size() ? static_cast<unsigned char>(text[at + ahead]) : 0;
  }
  bool AtEnd() const {
    return at >= text.size();
  }
};

// A backslash at offset ahead that starts an escape: one not followed by a
// line end.
bool StartsEscape(const CssReader& css, size_t ahead = 0) {
  return css.Peek(ahead) == '\\' && css.at + ahead + 1 < css.text.size() &&
         !IsNewline(css.Peek(ahead + 1));
}

bool StartsName(const CssReader& css, size_t ahead = 0) {
  const unsigned char c = css.Peek(ahead);
  if (c == '-') {
    return IsNameStart(css.Peek(ahead + 1)) || css.Peek(ahead + 1) == '-' ||
           StartsEscape(css, ahead + 1);
  }
  return IsNameStart(c) || StartsEscape(css, ahead);
}

bool StartsNumber(const CssReader& css) {
  size_t ahead = css.Peek() == '+' || css.Peek() == '-' ? 1 : 0;
  if (IsAsciiDigit(css.Peek(ahead)))
    return true;
  return css.Peek(ahead) == '.' && IsAsciiDigit(css.Peek(ahead + 1));
}

// Reads the escape whose backslash is the next byte and appends what it
// stands for: a code point given in hex (and the one white space that may end
// it), or the byte after the backslash as itself.
void ReadEscape(CssReader* css, std::string* out) {
  ++css->at;
  if (HexDigitValue(css->Peek()) < 0) {
    *out += static_cast<char>(css->Peek());
    ++css->at;
    return;
  }
  uint32_t code_point = 0;
  for (int digits = 0; digits < kMaxEscapeHexDigits && HexDigitValue(css->Peek()) >= 0; ++digits) {
    code_point = code_point * 16 + static_cast<uint32_t>(HexDigitValue(css->Peek()));
    ++css->at;
  }
  if (css->Peek() == '\r' && css->Peek(1) == '\n') {
    css->at += 2;
  } else if (IsAsciiWhitespace(css->Peek())) {
    ++css->at;
  }
  if (code_point == 0 || code_point > kMaxCodePoint ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = kReplacementCharacter;
  }
  AppendUtf8(code_point, out);
}

// Reads a name (an identifier, or what follows '@' or '#') and returns it
// with its escapes resolved.
std::string ReadName(CssReader* css) {
  std::string name;
  while (!css->AtEnd()) {
    if (IsNameChar(css->Peek())) {
      name += static_cast<char>(css->Peek());
      ++css->at;
    } else if (StartsEscape(*css)) {
      ReadEscape(css, &name);
    } else {
      break;
    }
  }
  return name;
}

bool IsNameOf(const std::string& name, const char* lower_case) {
  size_t i = 0;
  for (; i < name.size() && lower_case[i] != '\0'; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_case[i])
      return false;
  }
  return i == name.size() && lower_case[i] == '\0';
}

// Reads the string whose quote is the next byte into value, and sets *end
// to the offset of the byte after its text.  Returns false for a string that
// a line end cuts off, which CSS drops.
bool ReadString(CssReader* css, std::string* value, size_t* end) {
  const unsigned char quote = css->Peek();
  ++css->at;
  while (!css->AtEnd()) {
    const unsigned char c = css->Peek();
    if (c == quote) {
      *end = css->at;
      ++css->at;
      return true;
    }
    if (IsNewline(c))
      return false;
    if (c != '\\') {
      *value += static_cast<char>(c);
      ++css->at;
    } else if (css->at + 1 >= css->text.size()) {
      ++css->at;
    } else if (IsNewline(css->Peek(1))) {
      // An escaped line end continues the string on the next line.
      css->at += css->Peek(1) == '\r' && css->Peek(2) == '\n' ? 3 : 2;
    } else {
      ReadEscape(css, value);
    }
  }
  *end = css->at;
  return true;
}

// Reads past the rest of a malformed url(...), up to its ')' or the end.
void SkipBadUrl(CssReader* css) {
  while (!css->AtEnd() && css->Peek() != ')') {
    if (StartsEscape(*css)) {
      std::string ignored;
      ReadEscape(css, &ignored);
    } else {
      ++css->at;
    }
  }
  ++css->at;
}

bool IsNonPrintable(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

PageReference CssReference(size_t start) {
  return PageReference{std::string(), start, start, true, kCssSyntax, false};
}

// Reads the URL of url( whose '(' has been read, and the ')' that ends it.
// Adds the reference unless the URL is empty or malformed.
void ReadUrl(CssReader* css, std::vector<PageReference>* references) {
  while (IsAsciiWhitespace(css->Peek()))
    ++css->at;
  PageReference reference = CssReference(css->at);
  if (css->Peek() == '"' || css->Peek() == '\'') {
    ++reference.start;
    // url("x") is a function whose argument is a string: the ')' and
    // anything before it are tokens of their own, read by the caller.
    if (ReadString(css, &reference.url, &reference.end))
      AddReference(reference, references);
    return;
  }
  while (!css->AtEnd()) {
    const unsigned char c = css->Peek();
    if (c == ')') {
      ++css->at;
      break;
    }
    if (IsAsciiWhitespace(c)) {
      while (IsAsciiWhitespace(css->Peek()))
        ++css->at;
      if (css->AtEnd() || css->Peek() == ')') {
        ++css->at;
        break;
      }
      SkipBadUrl(css);
      return;
    }
    if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) {
      SkipBadUrl(css);
      return;
    }
    if (c == '\\') {
      if (!StartsEscape(*css)) {
        SkipBadUrl(css);
        return;
      }
      ReadEscape(css, &reference.url);
    } else {
      reference.url += static_cast<char>(c);
      ++css->at;
    }
    reference.end = css->at;
  }
  AddReference(reference, references);
}

// After "url(": whether its argument is a string, which makes it a function.
bool FunctionTakesString(const CssReader& css) {
  size_t ahead = 0;
  while (IsAsciiWhitespace(static_cast<char>(css.Peek(ahead))))
    ++ahead;
  return css.Peek(ahead) == '"' || css.Peek(ahead) == '\'';
}

// Reads past a number and the unit that may follow it.
void SkipNumber(CssReader* css) {
  if (css->Peek() == '+' || css->Peek() == '-')
    ++css->at;
  while (IsAsciiDigit(css->Peek()) || css->Peek() == '.')
    ++css->at;
  if ((css->Peek() == 'e' || css->Peek() == 'E') &&
      (IsAsciiDigit(css->Peek(1)) ||
       ((css->Peek(1) == '+' || css->Peek(1) == '-') && IsAsciiDigit(css->Peek(2))))) {
    css->at += 2;
    while (IsAsciiDigit(css->Peek()))
      ++css->at;
  }
  if (StartsName(*css))
    ReadName(css);
}

}  // namespace

void FindCssReferences(const std::string& text, std::vector<PageReference>* references) {
  CssReader css = {text, 0};
  // After @import, until a token other than white space or a comment: the
  // string that may stand there is its URL.
  bool after_import = false;
  // How many parentheses are open, and at which depths an image-set() takes
  // its arguments: a string there is the URL of an image.
  size_t depth = 0;
  std::vector<size_t> image_sets;
  while (!css.AtEnd()) {
    const unsigned char c = css.Peek();
    if (c == '/' && css.Peek(1) == '*') {
      const size_t end = text.find("*/", css.at + 2);
      css.at = end == std::string::npos ? text.size() : end + 2;
      continue;
    }
    if (IsAsciiWhitespace(c)) {
      ++css.at;
      continue;
    }
    const bool was_after_import = after_import;
    after_import = false;
    if (c == '"' || c == '\'') {
      PageReference reference = CssReference(css.at + 1);
      const bool in_image_set = !image_sets.empty() && image_sets.back() == depth;
      if (ReadString(&css, &reference.url, &reference.end) && (was_after_import || in_image_set))
        AddReference(reference, references);
    } else if (StartsNumber(css)) {
      SkipNumber(&css);
    } else if (StartsName(css)) {
      const std::string name = ReadName(&css);
      if (css.Peek() == '(') {
        ++css.at;
        if (IsNameOf(name, "url")) {
          // url(x) is one token, its parentheses with it; url("x") is not.
          const bool quoted = FunctionTakesString(css);
          ReadUrl(&css, references);
          depth += quoted ? 1 : 0;
        } else {
          ++depth;
          if (IsNameOf(name, "image-set") || IsNameOf(name, "-webkit-image-set"))
            image_sets.push_back(depth);
        }
      }
    } else if (c == '@' && StartsName(css, 1)) {
      ++css.at;
      after_import = IsNameOf(ReadName(&css), "import");
    } else if (c == '#' && (IsNameChar(css.Peek(1)) || StartsEscape(css, 1))) {
      ++css.at;
      ReadName(&css);
    } else {
      if (c == '(') {
        ++depth;
      } else if (c == ')' && depth > 0) {
        if (!image_sets.empty() && image_sets.back() == depth)
          image_sets.pop_back();
        --depth;
      }
      ++css.at;
    }
  }
}
