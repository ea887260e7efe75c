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
