// Fuzzes the link finders of verify --links: the input is a page, read as
// HTML, as a style sheet and as a web manifest.  Every link found must lie
// within the page and name a URL, and every name it resolves to must be free
// of "." and ".." segments and begin with the prefix of the page's name; the
// line and column of each link must point back at its byte.  The scan of
// its tags before the HTML parser must find it nested at least as deep as
// the parser's tree is, and so must the scan of the page of tags its bytes
// pick.
#include <gumbo.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "pageimg/links/link_names.h"
#include "pageimg/links/page_references.h"
#include "pageimg/links/tag_scan.h"
#include "pageimg/page_bytes/page_text.h"

namespace {

void CheckLinks(const std::string& page, PageKind kind) {
  FoundReferences found;
  FindPageReferences(page, kind, NULL, &found);
  const std::vector<size_t> line_starts = LineStarts(page);
  for (const PageReference& link : found.references) {
    FUZZ_CHECK(!link.url.empty());
    FUZZ_CHECK(link.start < page.size());
    FUZZ_CHECK(link.start <= link.end && link.end <= page.size());
    unsigned long line = 0;
    unsigned long column = 0;
    PlaceOfByte(line_starts, link.start, &line, &column);
    FUZZ_CHECK(line >= 1 && line <= line_starts.size());
    FUZZ_CHECK(line_starts[line - 1] + column - 1 == link.start);
    for (const char* prefix : {"", "/web/"}) {
      std::string name;
      // A page below the prefix: every name it links to is below it too.
      const std::string page_name = std::string(prefix) + "dir/page.html";
      if (ResolveLink(page_name, link.url, prefix, &name) != kLinkToName)
        continue;
      const std::string segments = "/" + name + "/";
      FUZZ_CHECK(segments.find("/./") == std::string::npos);
      FUZZ_CHECK(segments.find("/../") == std::string::npos);
      FUZZ_CHECK(name.compare(0, std::string(prefix).size(), prefix) == 0);
    }
  }
}

// The depth of the parser's tree: the page's elements below <html> and
// <head> or <body>, and an element without content at the bottom.
size_t TreeDepth(const GumboNode* root) {
  size_t deepest = 0;
  std::vector<std::pair<const GumboNode*, size_t>> pending(1, std::make_pair(root, size_t(0)));
  while (!pending.empty()) {
    const GumboNode* node = pending.back().first;
    const size_t depth = pending.back().second;
    pending.pop_back();
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE)
      continue;
    deepest = std::max(deepest, depth);
    for (unsigned int i = 0; i < node->v.element.children.length; ++i)
      pending.emplace_back(static_cast<const GumboNode*>(node->v.element.children.data[i]),
                           depth + 1);
  }
  return deepest;
}

const size_t kImpliedLevels = 3;  // <html>, <head> or <body>, and a void element

// The parser's allocations, freed all at once after its tree is walked, as
// verify --links's arena frees them: the parser's own free leaks a DOCTYPE
// it ignores inside <noscript>.
std::vector<void*> parse_allocations;

void* AllocateForParse(void*, size_t size) {
  void* bytes = malloc(size);
  parse_allocations.push_back(bytes);
  return bytes;
}

void ReleaseAfterParse(void*, void*) {}

void CheckTagScan(const std::string& page) {
  // Only a page the scan lets through to the parser can show the scan
  // wrong; one it finds the parser would abort on must not be parsed here
  // either.
  const TagScan scan = ScanTags(page);
  if (!NestingProblem(scan).empty())
    return;
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  options.allocator = AllocateForParse;
  options.deallocator = ReleaseAfterParse;
  GumboOutput* output = gumbo_parse_with_options(&options, page.data(), page.size());
  FUZZ_CHECK(TreeDepth(output->root) <= scan.depth + kImpliedLevels);
  for (void* bytes : parse_allocations)
    free(bytes);
  parse_allocations.clear();
}

// The tokens whose rules the parser's tree construction treats apart, for
// pages made of them: mutations of bytes seldom reach such misnested tags.
const char* const kTreeTokens[] = {"<a>",
                                   "</a>",
                                   "<b>",
                                   "</b>",
                                   "<b id=1>",
                                   "<b id=&amp;>",
                                   "<i>",
                                   "</i>",
                                   "<nobr>",
                                   "</nobr>",
                                   "<font color=red>",
                                   "<font size=1>",
                                   "</font>",
                                   "<em>",
                                   "<s>",
                                   "<u>",
                                   "<tt>",
                                   "<big>",
                                   "<small>",
                                   "<strike>",
                                   "<strong>",
                                   "<code>",
                                   "<p>",
                                   "</p>",
                                   "<div>",
                                   "</div>",
                                   "<span>",
                                   "</span>",
                                   "<foo>",
                                   "</foo>",
                                   "<table>",
                                   "</table>",
                                   "<caption>",
                                   "</caption>",
                                   "<colgroup>",
                                   "</colgroup>",
                                   "<col>",
                                   "<tbody>",
                                   "</tbody>",
                                   "<thead>",
                                   "<tfoot>",
                                   "<tr>",
                                   "</tr>",
                                   "<td>",
                                   "</td>",
                                   "<th>",
                                   "</th>",
                                   "<select>",
                                   "</select>",
                                   "<option>",
                                   "<optgroup>",
                                   "<input>",
                                   "<input type=hidden>",
                                   "<keygen>",
                                   "<textarea>",
                                   "</textarea>",
                                   "<svg>",
                                   "</svg>",
                                   "<math>",
                                   "</math>",
                                   "<mi>",
                                   "</mi>",
                                   "<mtext>",
                                   "<annotation-xml encoding=text/html>",
                                   "</annotation-xml>",
                                   "<foreignObject>",
                                   "</foreignObject>",
                                   "<desc>",
                                   "<title>",
                                   "</title>",
                                   "<svg><td>",
                                   "<svg><tr>",
                                   "<math><tbody>",
                                   "<svg><select>",
                                   "<svg><caption>",
                                   "<math><th>",
                                   "<![CDATA[",
                                   "]]>",
                                   "<!--",
                                   "-->",
                                   "<!DOCTYPE html>",
                                   "<template>",
                                   "</template>",
                                   "<form>",
                                   "</form>",
                                   "<li>",
                                   "<ul>",
                                   "</ul>",
                                   "<dd>",
                                   "<dt>",
                                   "<h1>",
                                   "</h1>",
                                   "<h2>",
                                   "<button>",
                                   "</button>",
                                   "<object>",
                                   "</object>",
                                   "<marquee>",
                                   "<applet>",
                                   "<html>",
                                   "</html>",
                                   "<head>",
                                   "</head>",
                                   "<body>",
                                   "</body>",
                                   "<frameset>",
                                   "</frameset>",
                                   "<frame>",
                                   "<noframes>",
                                   "</noframes>",
                                   "<plaintext>",
                                   "<xmp>",
                                   "<iframe>",
                                   "</iframe>",
                                   "<noscript>",
                                   "</noscript>",
                                   "<script>",
                                   "</script>",
                                   "<style>",
                                   "</style>",
                                   "<br>",
                                   "</br>",
                                   "<hr>",
                                   "<img>",
                                   "<isindex>",
                                   "<ruby>",
                                   "<rt>",
                                   "<rp>",
                                   "<rtc>",
                                   "<rb>",
                                   "<pre>",
                                   "<listing>",
                                   "<main>",
                                   "<address>",
                                   "<menuitem>",
                                   "<image>",
                                   "<wbr>",
                                   "x",
                                   " ",
                                   "&#32;",
                                   "\n"};

// The page of tokens that data's bytes pick, one each.
std::string TokenPage(const uint8_t* data, size_t size) {
  const size_t count = sizeof(kTreeTokens) / sizeof(kTreeTokens[0]);
  std::string page;
  for (size_t i = 0; i < size; ++i)
    page += kTreeTokens[data[i] % count];
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string page(reinterpret_cast<const char*>(data), size);
  for (PageKind kind : {kHtmlPage, kStyleSheet, kWebManifest})
    CheckLinks(page, kind);
  CheckTagScan(page);
  CheckTagScan(TokenPage(data, size));
  return 0;
}
