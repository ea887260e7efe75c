#include "pagepak/page_type.h"

#include <gtest/gtest.h>

namespace {

TEST(PageType, ClassifiesNames) {
  struct Case {
    const char* name;
    NameKind kind;
  } cases[] = {
      {"makefile", kNameWithoutType},
      {"index.html", kNameOfPage},
      {"index.html.gz", kNameOfCompressedCopy},
      {"LOGO.GIF.Z", kNameOfCompressedCopy},  // case-blind
      {"page.HtMl.gz", kNameOfCompressedCopy},
      {"page.htmlx.z", kNameOfCompressedCopy},  // a prefix is enough
      {"page.classic", kNameOfPage},            // "class" is a prefix of it
      {"a.b.c.d", kNameOfUnknownType},
      {"x.html.min.gz", kNameOfCompressedCopy},  // more than two dots
      {"jquery.min.js.z", kNameOfUnknownType},   // the type is what follows the first dot
      {"readme.txt.z", kNameOfUnknownType},
      {"pagepak_head.tmp", kNameOfUnknownType},
      {"page.", kNameOfUnknownType},
      {"page.ht", kNameOfUnknownType},  // shorter than every type
      {".css.gz", kNameOfCompressedCopy},
      {"abcdefghijkl.html.gz", kNameOfCompressedCopy},  // 20 bytes
      {"abcdefghijklm.html.gz", kNameTooLong},          // 21 bytes
      {"abcdefghijklmnopq.txt", kNameTooLong},          // too long whatever its type
      {"abcdefghijklmnopqrstuvwxyz", kNameWithoutType},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PAGEPAK_ClassifyName(c.name), c.kind) << c.name;
  }
}

// A copy whose name the ANSI code page cannot hold is set apart from the
// copies; every other entry is what its kind and name make it.
TEST(PageType, ClassifiesEntries) {
  struct Case {
    ListedEntry entry;
    NameKind kind;
  } cases[] = {
      {{"?.css.gz", true, false, 3}, kNameOutsideCodePage},
      {{"?.css.gz", false, false, 3}, kNameOfCompressedCopy},
      {{"?.html", true, false, 3}, kNameOfPage},
      {{"?.txt.gz", true, false, 3}, kNameOfUnknownType},
      {{"?", true, false, 3}, kNameWithoutType},
      {{"?.css.gz", true, true, 0}, kNameOfSubdirectory},
      {{"..", false, true, 0}, kNameOfListedDirectory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PAGEPAK_ClassifyEntry(c.entry), c.kind)
        << c.entry.name << (c.entry.name_outside_code_page ? " outside the code page" : "")
        << (c.entry.is_directory ? " directory" : "");
  }
}

TEST(PageType, EveryKnownTypeInEitherCase) {
  const char* const copies[] = {"a.html.z",  "a.htm.z",  "a.asp.z",  "a.css.z",
                                "a.class.z", "a.jpg.z",  "a.gif.z",  "a.png.z",
                                "a.js.z",    "a.jar.z",  "a.jnlp.z", "a.nls.z",
                                "A.HTML.Z",  "A.JNLP.Z", "A.Nls.z",  "A.CLASS.z"};
  for (const char* name : copies) {
    EXPECT_EQ(PAGEPAK_ClassifyName(name), kNameOfCompressedCopy) << name;
  }
}

}  // namespace
