/*
 * Reads the parts of a request that decide its answer, and makes and compares the entity tags that
 * name the answer. The functions share no state and work on their arguments alone. List headers
 * take one path: SplitAt cuts them at the separator, Trimmed takes the blanks off each piece, and
 * the piece is then compared or, for a q, given to ParseQuality. ReplyToRequest calls
 * DecodeTargetPath first, then ClientTakesGzip, whose answer picks the variant EntityTag writes,
 * and last NoneMatchLists with that tag.
 */
#include "pageimg/serve/serve_http.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "pageimg/page_bytes/page_text.h"

namespace {

// Written out rather than left to tolower, so that no locale changes the result; bytes outside A
// to Z come back as they are.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsOptionalWhiteSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsOptionalWhiteSpace(text[begin]))
    ++begin;
  while (end > begin && IsOptionalWhiteSpace(text[end - 1]))
    --end;
  return text.substr(begin, end - begin);
}

// Gives one part more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and "" gives one empty part. ClientTakesGzip relies on this when it reads words[0] unasked.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      return parts;
    start = end + 1;
  }
}

// Whether any '/'-separated segment of path is "..".
bool HasParentSegment(const std::string& path) {
  for (const std::string& segment : SplitAt(path, '/')) {
    if (segment == "..")
      return true;
  }
  return false;
}

// A qvalue as the header writes it: "0" to "1" with up to three decimals, in
// thousandths.  Returns -1 for any other text.
int ParseQuality(const std::string& text) {
  if (text.empty() || (text[0] != '0' && text[0] != '1'))
    return -1;
  int thousandths = (text[0] - '0') * 1000;
  if (text.size() == 1)
    return thousandths;
  // Five characters are the longest form, as in "0.125"; "1." with no decimals passes and counts
  // as 1000.
  if (text[1] != '.' || text.size() > 5)
    return -1;
  // The first decimal is worth 100 thousandths, the next 10, then 1: "0.25" gives 200 + 50 = 250.
  int scale = 100;
  for (size_t i = 2; i < text.size(); ++i, scale /= 10) {
    if (text[i] < '0' || text[i] > '9')
      return -1;
    thousandths += (text[i] - '0') * scale;
  }
  // Only a leading 1 with a decimal above 0 gets past 1000, as "1.001" does with 1001.
  return thousandths <= 1000 ? thousandths : -1;
}

}  // namespace

std::string LoweredAscii(const std::string& text) {
  std::string lowered = text;
  for (char& c : lowered)
    c = LowerAscii(c);
  return lowered;
}

bool DecodeTargetPath(const std::string& target, std::string* path) {
  // Cut before decoding, so that an escaped %3F stays part of the path.
  const std::string raw = target.substr(0, target.find('?'));
  if (raw.empty() || raw[0] != '/' || raw.find('\0') != std::string::npos ||
      HasParentSegment(raw)) {
    return false;
  }
  std::string decoded;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      decoded += raw[i];
      continue;
    }
    const int high = i + 1 < raw.size() ? HexDigitValue(raw[i + 1]) : -1;
    const int low = i + 2 < raw.size() ? HexDigitValue(raw[i + 2]) : -1;
    if (high < 0 || low < 0)
      return false;
    // A decoded byte is not looked at again: "%252e" gives "%2e", not ".".
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  // The same two checks again, since an escape can hide what they look for: "%2e%2E" is ".." and
  // "%2f" a separator only once decoded.
  if (decoded.find('\0') != std::string::npos || HasParentSegment(decoded))
    return false;
  *path = decoded;
  return true;
}

bool ClientTakesGzip(bool present, const std::string& accept_encoding) {
  if (!present)
    return false;
  int gzip = -1;      // the quality of gzip or x-gzip, -1 while unlisted
  int any = -1;       // of "*"
  int identity = -1;  // of identity
  for (const std::string& item : SplitAt(accept_encoding, ',')) {
    const std::vector<std::string> words = SplitAt(item, ';');
    const std::string coding = LoweredAscii(Trimmed(words[0]));
    if (coding.empty())
      continue;
    int quality = 1000;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string parameter = Trimmed(words[i]);
      if (parameter.size() >= 2 && LowerAscii(parameter[0]) == 'q' && parameter[1] == '=')
        quality = ParseQuality(Trimmed(parameter.substr(2)));
    }
    if (quality < 0)
      continue;  // a quality that is no qvalue says nothing sure
    int* slot = coding == "gzip" || coding == "x-gzip" ? &gzip
                : coding == "*"                        ? &any
                : coding == "identity"                 ? &identity
                                                       : NULL;
    // Of two listings of one coding the higher one counts.
    if (slot != NULL && quality > *slot)
      *slot = quality;
  }
  // A listed gzip overrides "*" even at 0, so "*, gzip;q=0" gives 0 and no gzip.
  const int gzip_quality = gzip >= 0 ? gzip : any;
  return gzip_quality > 0 && (identity < 0 || gzip_quality >= identity);
}

std::string EntityTag(uint64_t hash, const char* variant) {
  // Quotes, 16 digits, the dash and the final NUL take 20 bytes, which leaves 20 for variant;
  // snprintf would cut a longer one and lose the closing quote.
  char tag[40];
  snprintf(tag, sizeof tag, "\"%016llx%s%s\"", static_cast<unsigned long long>(hash),
           variant[0] != '\0' ? "-" : "", variant);
  return tag;
}

bool NoneMatchLists(const std::string& if_none_match, const std::string& tag) {
  if (Trimmed(if_none_match) == "*")
    return true;
  for (const std::string& item : SplitAt(if_none_match, ',')) {
    std::string listed = Trimmed(item);
    // Only the listed tag loses its W/, so tag itself must be a strong one, as EntityTag makes it.
    if (listed.compare(0, 2, "W/") == 0)
      listed.erase(0, 2);
    if (listed == tag)
      return true;
  }
  return false;
}
