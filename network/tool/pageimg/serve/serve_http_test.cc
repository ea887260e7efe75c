// What serve reads from requests: the path of a raw target and whether a
// client's Accept-Encoding takes gzip, case by case; the rest of serve is
// tested black-box with curl (tests/blackbox/pageimg_serve_test.cc).
#include "pageimg/serve/serve_http.h"

#include <gtest/gtest.h>

#include <string>

#include "case_table.h"

namespace {

// A row of the table below is an aggregate whose base comes first, so its inner braces fill
// TableCase and the values after them the members here, in this order.
struct TargetCase : TableCase {
  std::string target;
  bool accepted;
  std::string path;  // when accepted
};

class DecodeTargetPathTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(DecodeTargetPathTest, GivesThePathOrRefusesIt) {
  const TargetCase& c = GetParam();
  // A value no accepted target gives, since a decoded path begins with "/"; it shows whether a
  // refusal wrote to path.
  std::string path = "unset";
  EXPECT_EQ(DecodeTargetPath(c.target, &path), c.accepted);
  // A refused target must leave path alone, even when the refusal comes after some of it was
  // decoded, as with "/index.html%4".
  EXPECT_EQ(path, c.accepted ? c.path : "unset");
}

// The rows with escapes reach the checks made after decoding, the plain ".." rows those made
// before. RawNul passes its length, 11 characters, the NUL and the "x" making 13; without it the
// string would end at the NUL and be the acceptable "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Targets, DecodeTargetPathTest,
    ::testing::Values(TargetCase{{"Root"}, "/", true, "/"},
                      TargetCase{{"QueryCutOff"}, "/status.html?refresh=1", true, "/status.html"},
                      TargetCase{{"EscapesDecoded"}, "/a%20b/%7Ex%2Fy", true, "/a b/~x/y"},
                      TargetCase{{"DotsInANameStay"}, "/a..b/..c/.", true, "/a..b/..c/."},
                      TargetCase{{"ParentSegment"}, "/css/../index.html", false, ""},
                      TargetCase{{"ParentAtTheEnd"}, "/css/..", false, ""},
                      TargetCase{{"ParentEscaped"}, "/css/%2e%2E/index.html", false, ""},
                      TargetCase{{"ParentBehindEscapedSlash"}, "/css%2f..%2findex.html", false, ""},
                      TargetCase{{"RawNul"}, std::string("/index.html\0x", 13), false, ""},
                      TargetCase{{"EscapedNul"}, "/index%00.html", false, ""},
                      TargetCase{{"EscapeNotHex"}, "/%zz", false, ""},
                      TargetCase{{"EscapeCutShort"}, "/index.html%4", false, ""},
                      TargetCase{{"EscapeAtTheEnd"}, "/index.html%", false, ""},
                      TargetCase{{"NotFromTheRoot"}, "index.html", false, ""},
                      TargetCase{{"AbsoluteForm"}, "http://host/index.html", false, ""},
                      TargetCase{{"Empty"}, "", false, ""}),
    CaseTitle<TargetCase>);

// present is kept apart from the text because a missing header and an empty one are different
// inputs, though both lead to no gzip.
struct EncodingCase : TableCase {
  bool present;
  std::string accept_encoding;
  bool gzip;
};

class ClientTakesGzipTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ClientTakesGzipTest, ReadsTheHeaderAsHttpMeansIt) {
  const EncodingCase& c = GetParam();
  // The header text is added to the message so that a failing row shows what was parsed.
  EXPECT_EQ(ClientTakesGzip(c.present, c.accept_encoding), c.gzip) << c.accept_encoding;
}

// Most rows turn on one comparison. IdentityPreferred weighs 500 against 1000 and refuses;
// GzipPreferred turns the two round. QualityTooPrecise has six characters in its q, one over the
// limit, so the item is skipped and gzip counts as unlisted. GzipListedTwice keeps the higher of 0
// and 1000. IdentityAloneRefused gets no gzip, since refusing identity does not list gzip.
INSTANTIATE_TEST_SUITE_P(
    AcceptEncoding, ClientTakesGzipTest,
    ::testing::Values(EncodingCase{{"NoHeader"}, false, "", false},
                      EncodingCase{{"EmptyHeader"}, true, "", false},
                      EncodingCase{{"Browser"}, true, "gzip, deflate, br", true},
                      EncodingCase{{"LetterCase"}, true, "GZip", true},
                      EncodingCase{{"OldName"}, true, "x-gzip", true},
                      EncodingCase{{"OtherCodingsOnly"}, true, "br, deflate", false},
                      EncodingCase{{"QualityZero"}, true, "gzip;q=0", false},
                      EncodingCase{{"QualityZeroSpelledOut"}, true, "gzip ; Q=0.000", false},
                      EncodingCase{{"QualityLow"}, true, "gzip;q=0.001", true},
                      EncodingCase{{"AnyCoding"}, true, "*", true},
                      EncodingCase{{"AnyButGzip"}, true, "*, gzip;q=0", false},
                      EncodingCase{{"AnyRefused"}, true, "*;q=0", false},
                      EncodingCase{{"IdentityPreferred"}, true, "gzip;q=0.5, identity", false},
                      EncodingCase{{"GzipPreferred"}, true, "identity;q=0.5, gzip", true},
                      EncodingCase{{"IdentityRefused"}, true, "identity;q=0, gzip", true},
                      EncodingCase{{"IdentityAloneRefused"}, true, "identity;q=0", false},
                      EncodingCase{{"QualityNotAValue"}, true, "gzip;q=2", false},
                      EncodingCase{{"QualityTooPrecise"}, true, "gzip;q=0.0001", false},
                      EncodingCase{{"GzipListedTwice"}, true, "gzip;q=0, gzip", true},
                      EncodingCase{{"OtherParameter"}, true, "gzip;level=9", true},
                      EncodingCase{{"EmptyItems"}, true, " , ,gzip,", true}),
    CaseTitle<EncodingCase>);

TEST(NoneMatchLists, MatchesATagOfTheListOrAny) {
  // A short hash shows the padding: 0x1234 must come out as 16 digits, with the dash there only
  // when a variant follows.
  const std::string tag = EntityTag(0x1234, "gzip");
  EXPECT_EQ(tag, "\"0000000000001234-gzip\"");
  EXPECT_EQ(EntityTag(0x1234, ""), "\"0000000000001234\"");
  EXPECT_TRUE(NoneMatchLists(tag, tag));
  // The match is the second item and weak, so this needs the split, the trimming and the removal
  // of W/ together.
  EXPECT_TRUE(NoneMatchLists("\"x\", W/" + tag, tag));
  EXPECT_TRUE(NoneMatchLists(" * ", tag));
  // One hash with another variant must not match, or a client holding the inflated bytes would get
  // a 304 for the gzip ones.
  EXPECT_FALSE(NoneMatchLists(EntityTag(0x1234, "identity"), tag));
  // An empty value still splits into one item, an empty one, which equals no quoted tag.
  EXPECT_FALSE(NoneMatchLists("", tag));
}

}  // namespace
