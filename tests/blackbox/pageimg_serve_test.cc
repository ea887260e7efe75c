// pageimg serve, run as built and asked by curl: one table of requests and
// what comes back on the wire, byte for byte; the headers of HEAD and the
// entity tags; requests curl will not send; the image replaced, rewritten in
// place or unsound; the port taken; the signals that end it; slow clients
// (idle, trickling a head, sending one too large) that must not hold its
// workers; and the server's own program, pageimg-serve, found beside
// pageimg's executable alone and the one that loads the server's libraries.
#include <libgen.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pageimg_fixture.h"
#include "programs_under_test.h"
#include "sample_bytes.h"
#include "tool_command.h"

namespace {

// Every page type serve names, with the type it sends.
const std::vector<std::pair<std::string, std::string>> kTypes = {
    {"html", "text/html"},
    {"htm", "text/html"},
    {"css", "text/css"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain"},
    {"xml", "application/xml"},
    {"webmanifest", "application/manifest+json"},
    {"class", "application/java-vm"},
    {"jar", "application/java-archive"},
    {"jnlp", "application/x-java-jnlp-file"},
    {"mjs", "text/javascript"},
    {"map", "application/json"},
    {"webp", "image/webp"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"mp3", "audio/mpeg"},
    {"oga", "audio/ogg"},
    {"wasm", "application/wasm"},
    {"bin", "application/octet-stream"},
};

class PageimgServeTest : public PageimgTest {
 protected:
  void SetUp() override {
    PageimgTest::SetUp();
    if (RunsWindowsBuilds())
      GTEST_SKIP() << "the Windows build has no serve (PageimgServeWindowsTest checks it says so)";
  }

  // site/hp_merge: pages of every kind the server tells apart, made by tool
  // from a list of the flags each needs.
  void MakeTableImage() {
    WriteIn("site", "index.html", "<!DOCTYPE html>\n<title>home</title>\n<p>Home page.</p>\n");
    WriteIn("site/css", "site.css", "body { color: #123; }\n");
    WriteIn("site", "plain.txt", "plain bytes\n");
    WriteIn("site", "fw.bin",
            std::string("\x7f"
                        "ELF firmware\0\1\2",
                        16));
    WriteIn("site/sub", "index.htm", "<p>sub index</p>\n");
    WriteIn("site/docs", "start.html", "<p>docs start</p>\n");
    WriteIn("site/docs", "index.html", "<p>docs index</p>\n");
    WriteIn("site", "twice1.txt", "first\n");
    WriteIn("site", "twice2.txt", "second\n");
    WriteIn("site", "Case.txt", "upper case name\n");
    WriteIn("site", "mislabel.html", "<p>flagged gzip, but plain</p>\n");
    WriteIn("site", "empty.txt", "");
    WriteIn("site", "page.html", "<p>under the prefix</p>\n");
    ASSERT_EQ(Pageimg({"compress", "index.html", "css/site.css", "fw.bin"}, "site").exit_status, 0);
    std::string list =
        "index.html index.html.gz 1 1 index_html.c index_html\n"
        "css/site.css css/site.css.gz 1 1 css_site_css.c css_site_css\n"
        "plain.txt plain.txt 0 0 plain_txt.c plain_txt\n"
        "fw.bin fw.bin.gz 1 0 fw_bin.c fw_bin\n"
        "sub/index.htm sub/index.htm 0 0 sub_index_htm.c sub_index_htm\n"
        "docs/start.html docs/start.html 0 0 docs_start_html.c docs_start_html\n"
        "docs/index.html docs/index.html 0 0 docs_index_html.c docs_index_html\n"
        "twice.txt twice1.txt 0 0 twice1_txt.c twice1_txt\n"
        "twice.txt twice2.txt 0 0 twice2_txt.c twice2_txt\n"
        "Case.txt Case.txt 0 0 Case_txt.c Case_txt\n"
        "mislabel.html mislabel.html 1 1 mislabel_html.c mislabel_html\n"
        "empty.txt empty.txt 0 0 empty_txt.c empty_txt\n"
        "web/page.html page.html 0 0 web_page_html.c web_page_html\n";
    for (const auto& type : kTypes) {
      WriteIn("site", "t." + type.first, "x");
      list += "t." + type.first + " t." + type.first + " 0 0 t_" + type.first + ".c t_" +
              type.first + "\n";
    }
    Write("site/site.ref", list);
    ASSERT_EQ(Tool({"site.ref"}, "site").exit_status, 0);
  }

  // A sound image of one page, hp_merge in dir, whose page holds text.
  void MakeOnePageImage(const std::string& dir, const std::string& text) {
    WriteIn(dir, "page.txt", text);
    Write(dir + "/one.ref", "page.txt page.txt 0 0 page_txt.c page_txt\n");
    ASSERT_EQ(Tool({"one.ref"}, dir).exit_status, 0);
  }

  // site/hp_merge of zeros.txt, a gzip entry of size zeros, behind
  // filler.bin of filler bytes that do not compress (none for 0), stored.
  void MakeZerosPageImage(size_t size, size_t filler) {
    WriteIn("site", "zeros.txt", std::string(size, '\0'));
    ASSERT_EQ(Pageimg({"compress", "zeros.txt"}, "site").exit_status, 0);
    std::string list = "zeros.txt zeros.txt.gz 1 1 - -\n";
    if (filler > 0) {
      WriteIn("site", "filler.bin", Pattern(filler));
      list = "filler.bin filler.bin 0 0 - -\n" + list;
    }
    Write("site/zeros.ref", list);
    ASSERT_EQ(Tool({"zeros.ref"}, "site").exit_status, 0);
  }

  CurlReply Get(const std::string& url, const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = options;
    args.push_back(url);
    return Curl(args, dir_);
  }
};

struct RequestCase : TableCase {
  std::vector<std::string> serve_options;  // before the image
  std::string method;                      // GET, HEAD, or one curl sends with -X
  std::vector<std::string> curl_options;
  std::string target;  // behind the URL's "/"
  int status;
  // Headers the reply must have with these values ("*" any value), or, with
  // "", must not have.
  std::map<std::string, std::string> headers;
  // The body on the wire: "@PATH" the bytes of site/PATH, other text itself.
  std::string body;
};

const std::string kAnyValue = "*";
const char kBrowserCodings[] = "Accept-Encoding: gzip, deflate, br";

std::map<std::string, std::string> Page(const std::string& type, const std::string& coding) {
  return {{"content-type", type},
          {"content-encoding", coding},
          {"cache-control", "no-cache"},
          {"etag", kAnyValue}};
}

std::map<std::string, std::string> Variants(std::map<std::string, std::string> headers) {
  headers["vary"] = "Accept-Encoding";
  return headers;
}

std::map<std::string, std::string> Single(std::map<std::string, std::string> headers) {
  headers["vary"] = "";
  return headers;
}

// Text replies, as pages, offer no ranges: not even to a HEAD, to which the
// library would offer them.
const std::map<std::string, std::string> kTextReply = {{"content-type", "text/plain"},
                                                       {"etag", ""},
                                                       {"content-encoding", ""},
                                                       {"accept-ranges", "none"},
                                                       {"content-range", ""}};

// A refused method's body is never read, so its reply ends the connection.
std::map<std::string, std::string> Refused() {
  std::map<std::string, std::string> headers = kTextReply;
  headers["allow"] = "GET, HEAD";
  headers["connection"] = "close";
  return headers;
}

std::string RefusedText(const std::string& method) {
  return "405 Method Not Allowed: " + method + "; this server only reads pages (GET, HEAD)\n";
}

std::string NotIn(const std::string& path) {
  return "404 Not Found: " + path + " is not in hp_merge\n";
}

std::string NoPath(const std::string& target) {
  return "400 Bad Request: " + target +
         " is no path from \"/\", or holds a NUL, a \"..\" segment or a bad % escape\n";
}

std::vector<RequestCase> RequestCases() {
  std::vector<RequestCase> cases = {
      {{"GzipToClientTakingGzip"},
       {},
       "GET",
       {"-H", kBrowserCodings},
       "index.html",
       200,
       Variants(Page("text/html", "gzip")),
       "@index.html.gz"},
      {{"GzipDecompressedWithoutAcceptEncoding"},
       {},
       "GET",
       {},
       "index.html",
       200,
       Variants(Page("text/html", "")),
       "@index.html"},
      {{"GzipDecompressedForGzipQualityZero"},
       {},
       "GET",
       {"-H", "Accept-Encoding: gzip;q=0"},
       "index.html",
       200,
       Variants(Page("text/html", "")),
       "@index.html"},
      {{"GzipDecompressedForOtherCodings"},
       {},
       "GET",
       {"-H", "Accept-Encoding: br, deflate"},
       "css/site.css",
       200,
       Variants(Page("text/css", "")),
       "@css/site.css"},
      {{"GzipToAnyCoding"},
       {},
       "GET",
       {"-H", "Accept-Encoding: *"},
       "css/site.css",
       200,
       Variants(Page("text/css", "gzip")),
       "@css/site.css.gz"},
      {{"PlainAsStored"},
       {},
       "GET",
       {"-H", kBrowserCodings},
       "plain.txt",
       200,
       Single(Page("text/plain", "")),
       "@plain.txt"},
      {{"DownloadAsStoredWithoutEncoding"},
       {},
       "GET",
       {"-H", kBrowserCodings},
       "fw.bin",
       200,
       Single(Page("application/octet-stream", "")),
       "@fw.bin.gz"},
      {{"FlaggedGzipButPlainToGzipClient"},
       {},
       "GET",
       {"-H", kBrowserCodings},
       "mislabel.html",
       200,
       Variants(Page("text/html", "gzip")),
       "@mislabel.html"},
      {{"FlaggedGzipButPlainCannotBeDecompressed"},
       {},
       "GET",
       {},
       "mislabel.html",
       500,
       kTextReply,
       "500 Internal Server Error: mislabel.html is flagged to be decompressed by the browser, "
       "but is no gzip stream\n"},
      {{"EmptyPage"},
       {},
       "GET",
       {},
       "empty.txt",
       200,
       {{"content-length", "0"}, {"content-type", "text/plain"}},
       ""},
      {{"QueryIgnored"}, {}, "GET", {}, "plain.txt?v=2", 200, Page("text/plain", ""), "@plain.txt"},
      // Pages go whole, as the firmware sends them.
      {{"RangeIgnored"},
       {},
       "GET",
       {"-r", "2-4"},
       "plain.txt",
       200,
       {{"content-range", ""}, {"accept-ranges", "none"}},
       "@plain.txt"},
      {{"IndexOfRoot"},
       {},
       "GET",
       {"-H", kBrowserCodings},
       "",
       200,
       Variants(Page("text/html", "gzip")),
       "@index.html.gz"},
      {{"IndexHtmAfterHtml"}, {}, "GET", {}, "sub/", 200, Page("text/html", ""), "@sub/index.htm"},
      {{"IndexHtmlBeforeHtm"},
       {},
       "GET",
       {},
       "docs/",
       200,
       Page("text/html", ""),
       "@docs/index.html"},
      {{"IndexGiven"},
       {"--index", "start.html"},
       "GET",
       {},
       "docs/",
       200,
       Page("text/html", ""),
       "@docs/start.html"},
      {{"IndexGivenOnly"},
       {"--index", "start.html"},
       "GET",
       {},
       "sub/",
       404,
       kTextReply,
       NotIn("/sub/")},
      {{"PrefixBeforeTheName"},
       {"--prefix", "web/"},
       "GET",
       {},
       "page.html",
       200,
       Page("text/html", ""),
       "@page.html"},
      {{"PrefixLeavesOtherNames"},
       {"--prefix", "web/"},
       "GET",
       {},
       "plain.txt",
       404,
       kTextReply,
       NotIn("/plain.txt")},
      {{"FirstOfTwoOfOneName"},
       {},
       "GET",
       {},
       "twice.txt",
       200,
       Page("text/plain", ""),
       "@twice1.txt"},
      {{"NameCaseSensitive"}, {}, "GET", {}, "case.txt", 404, kTextReply, NotIn("/case.txt")},
      {{"NameInItsCase"}, {}, "GET", {}, "Case.txt", 200, Page("text/plain", ""), "@Case.txt"},
      {{"EscapedName"}, {}, "GET", {}, "%43ase.txt", 200, Page("text/plain", ""), "@Case.txt"},
      {{"MissingName"}, {}, "GET", {}, "nothing.html", 404, kTextReply, NotIn("/nothing.html")},
      {{"DirectoryWithoutSlash"}, {}, "GET", {}, "css", 404, kTextReply, NotIn("/css")},
      {{"DirectoryWithoutIndex"}, {}, "GET", {}, "css/", 404, kTextReply, NotIn("/css/")},
      {{"HeadOfGzip"},
       {},
       "HEAD",
       {"-H", kBrowserCodings},
       "index.html",
       200,
       Variants(Page("text/html", "gzip")),
       ""},
      {{"HeadDecompressed"},
       {},
       "HEAD",
       {},
       "index.html",
       200,
       Variants(Page("text/html", "")),
       ""},
      {{"HeadMissing"}, {}, "HEAD", {}, "nothing.html", 404, kTextReply, ""},
      {{"ParentSegment"},
       {},
       "GET",
       {"--path-as-is"},
       "css/../index.html",
       400,
       kTextReply,
       NoPath("/css/../index.html")},
      {{"ParentSegmentEscaped"},
       {},
       "GET",
       {"--path-as-is"},
       "css/%2e%2e/index.html",
       400,
       kTextReply,
       NoPath("/css/%2e%2e/index.html")},
      {{"BadEscape"}, {}, "GET", {}, "%zz", 400, kTextReply, NoPath("/%zz")},
      {{"EscapedNul"}, {}, "GET", {}, "index%00.html", 400, kTextReply, NoPath("/index%00.html")},
      {{"Post"}, {}, "POST", {"-d", "name=x"}, "cgi/setup", 405, Refused(), RefusedText("POST")},
      {{"Put"}, {}, "PUT", {"-d", "x"}, "index.html", 405, Refused(), RefusedText("PUT")},
      {{"Delete"}, {}, "DELETE", {}, "index.html", 405, Refused(), RefusedText("DELETE")},
      {{"Options"}, {}, "OPTIONS", {}, "index.html", 405, Refused(), RefusedText("OPTIONS")},
      {{"Patch"}, {}, "PATCH", {"-d", "x"}, "index.html", 405, Refused(), RefusedText("PATCH")},
      // Answered before a body is waited for, which none of these has.
      {{"PostWithoutBody"}, {}, "POST", {}, "cgi/setup", 405, Refused(), RefusedText("POST")},
      {{"PutWithoutBody"}, {}, "PUT", {}, "index.html", 405, Refused(), RefusedText("PUT")},
      {{"PatchWithoutBody"}, {}, "PATCH", {}, "index.html", 405, Refused(), RefusedText("PATCH")},
      {{"Trace"}, {}, "TRACE", {}, "index.html", 405, Refused(), RefusedText("TRACE")},
      {{"OptionsWithRange"},
       {},
       "OPTIONS",
       {"-r", "5-9"},
       "index.html",
       405,
       Refused(),
       RefusedText("OPTIONS")},
      {{"UnknownMethod"}, {}, "BREW", {}, "index.html", 405, Refused(), RefusedText("BREW")},
  };
  for (const auto& type : kTypes) {
    cases.push_back({{"Type_" + type.first},
                     {},
                     "GET",
                     {},
                     "t." + type.first,
                     200,
                     Single(Page(type.second, "")),
                     "x"});
  }
  return cases;
}

class PageimgServeRequestTest : public PageimgServeTest,
                                public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PageimgServeRequestTest, RepliesAsTheEntryAndTheRequestAsk) {
  const RequestCase& c = GetParam();
  MakeTableImage();
  std::vector<std::string> args = c.serve_options;
  args.push_back("hp_merge");
  const std::string url = StartServe(args, "site");
  ASSERT_FALSE(url.empty());
  std::vector<std::string> curl = c.curl_options;
  if (c.method == "HEAD") {
    curl.push_back("--head");
  } else if (c.method != "GET") {
    curl.insert(curl.end(), {"-X", c.method});
  }
  const CurlReply reply = Get(url + c.target, curl);
  EXPECT_EQ(reply.status, c.status) << reply.output;
  for (const auto& header : c.headers) {
    const std::string value = HeaderOf(reply, header.first);
    if (header.second == kAnyValue) {
      EXPECT_NE(value, "") << header.first;
    } else {
      EXPECT_EQ(value, header.second) << header.first;
    }
  }
  if (c.method != "HEAD") {
    const std::string body =
        c.body.compare(0, 1, "@") == 0 ? Read("site/" + c.body.substr(1)) : c.body;
    EXPECT_EQ(reply.body, body);
    EXPECT_EQ(HeaderOf(reply, "content-length"), std::to_string(body.size()));
  }
  // The log line of the request: method, target, status, bytes.
  const std::string logged = c.method + " /" + c.target + " " + std::to_string(c.status) + " " +
                             std::to_string(c.method == "HEAD" ? 0 : reply.body.size()) + "\n";
  EXPECT_EQ(StopServe().exit_status, 0);
  EXPECT_NE(ServeLog().find(logged), std::string::npos) << ServeLog();
}

INSTANTIATE_TEST_SUITE_P(Requests, PageimgServeRequestTest, ::testing::ValuesIn(RequestCases()),
                         CaseTitle<RequestCase>);

// The headers of a reply as raw bytes, its status line included.
std::string HeadOf(const std::string& reply) {
  return reply.substr(0, reply.find("\r\n\r\n") + 4);
}

TEST_F(PageimgServeTest, HeadSendsTheHeadersOfGetAndNoBody) {
  MakeTableImage();
  const int port = UrlPort(StartServe({"hp_merge"}, "site"));
  ASSERT_NE(port, 0);
  for (const char* codings : {"", "Accept-Encoding: gzip\r\n"}) {
    const std::string request =
        std::string(" /index.html HTTP/1.1\r\nHost: x\r\n") + codings + "Connection: close\r\n\r\n";
    const std::string get = ExchangeRaw(port, "GET" + request, 20);
    const std::string head = ExchangeRaw(port, "HEAD" + request, 20);
    EXPECT_EQ(head, HeadOf(get));
    EXPECT_EQ(get.substr(HeadOf(get).size()),
              Read(codings[0] == '\0' ? "site/index.html" : "site/index.html.gz"));
  }
}

TEST_F(PageimgServeTest, EachVariantHasATagOfItsOwnThatGives304) {
  MakeTableImage();
  const std::string url = StartServe({"hp_merge"}, "site");
  ASSERT_FALSE(url.empty());
  const CurlReply gzip = Get(url + "index.html", {"-H", kBrowserCodings});
  const CurlReply plain = Get(url + "index.html");
  const std::string gzip_tag = HeaderOf(gzip, "etag");
  const std::string plain_tag = HeaderOf(plain, "etag");
  ASSERT_EQ(gzip_tag.front(), '"');
  ASSERT_EQ(gzip_tag.back(), '"');
  EXPECT_NE(gzip_tag, plain_tag);
  EXPECT_NE(HeaderOf(Get(url + "css/site.css"), "etag"), plain_tag);

  const CurlReply again =
      Get(url + "index.html", {"-H", kBrowserCodings, "-H", "If-None-Match: " + gzip_tag});
  EXPECT_EQ(again.status, 304);
  EXPECT_EQ(again.body, "");
  // No length at all rather than the library's 0, which is not the page's.
  EXPECT_EQ(again.headers.count("content-length"), 0u);
  EXPECT_EQ(HeaderOf(again, "etag"), gzip_tag);
  EXPECT_EQ(HeaderOf(again, "vary"), "Accept-Encoding");
  EXPECT_EQ(HeaderOf(again, "cache-control"), "no-cache");
  EXPECT_EQ(Get(url + "index.html", {"-H", "If-None-Match: \"x\", W/" + plain_tag}).status, 304);
  // The other variant's tag is no match: its bytes are not these.
  const CurlReply other = Get(url + "index.html", {"-H", "If-None-Match: " + gzip_tag});
  EXPECT_EQ(other.status, 200);
  EXPECT_EQ(other.body, Read("site/index.html"));
  EXPECT_EQ(Get(url + "plain.txt", {"-I", "-H", "If-None-Match: *"}).status, 304);
}

// The text of a 400 to a head that is malformed for why.
std::string Malformed(const std::string& why) {
  return "400 Bad Request: the request head is malformed (" + why + ")\n";
}

// A target curl will not send as it stands.
struct RawTargetCase : TableCase {
  std::string target;
  std::string text;  // of the reply
};

class PageimgServeRawTargetTest : public PageimgServeTest,
                                  public ::testing::WithParamInterface<RawTargetCase> {};

TEST_P(PageimgServeRawTargetTest, IsRefusedAsNoPath) {
  MakeTableImage();
  const int port = UrlPort(StartServe({"hp_merge"}, "site"));
  ASSERT_NE(port, 0);
  const std::string reply = ExchangeRaw(
      port, "GET " + GetParam().target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 20);
  EXPECT_EQ(reply.substr(0, 25), "HTTP/1.1 400 Bad Request\r") << reply;
  EXPECT_EQ(reply.substr(HeadOf(reply).size()), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    RawTargets, PageimgServeRawTargetTest,
    ::testing::Values(
        // A NUL in the request line makes the head malformed.
        RawTargetCase{{"NulAtTheEnd"}, std::string("/index.html\0", 12), Malformed("bad target")},
        RawTargetCase{{"NulInTheName"}, std::string("/in\0dex.html", 12), Malformed("bad target")},
        RawTargetCase{{"ParentOfTheRoot"}, "/..", NoPath("/..")},
        RawTargetCase{{"ParentAtTheEnd"}, "/css/..", NoPath("/css/..")},
        // Neither is a path from "/", and nothing else the text names is in
        // them.
        RawTargetCase{{"Asterisk"}, "*", NoPath("*")},
        RawTargetCase{{"AbsoluteForm"}, "http://x/index.html", NoPath("http://x/index.html")}),
    CaseTitle<RawTargetCase>);

// A request curl sends behind another, or hides in a body of its own or in
// a head that is ambiguous: served only when the request before it was read
// whole.
const std::string kHiddenRequest = "GET /page.txt?hidden HTTP/1.1\r\nHost: x\r\n\r\n";
const std::string kHiddenLength = std::to_string(kHiddenRequest.size());

// The whole 405 reply to method.
std::string Reply405(const std::string& method) {
  const std::string text = RefusedText(method);
  return "HTTP/1.1 405 Method Not Allowed\r\nAccept-Ranges: none\r\nAllow: GET, HEAD\r\n"
         "Connection: close\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\nContent-Type: text/plain\r\n\r\n" + text;
}
const char kPageHeadClosing[] =
    "HTTP/1.1 200 OK\r\nAccept-Ranges: none\r\nCache-Control: no-cache\r\nConnection: close\r\n";
const char k400Closing[] =
    "HTTP/1.1 400 Bad Request\r\nAccept-Ranges: none\r\nConnection: close\r\n";

// A request for page.txt whose head holds header_lines, the hidden request
// behind it.
std::string Smuggling(const std::string& header_lines) {
  return "GET /page.txt HTTP/1.1\r\nHost: x\r\n" + header_lines + "\r\n" + kHiddenRequest;
}

// The log line of a 400 to a GET of /page.txt whose head is malformed for why.
std::string Logged400(const std::string& why) {
  return "GET /page.txt 400 " + std::to_string(Malformed(why).size()) + "\n";
}

// The bytes one connection sends, and what the server makes of them.
struct ConnectionCase : TableCase {
  std::string sent;
  bool half_close;  // the client shuts its side down once it sent them
  size_t replies;
  std::string begins;  // what comes back, from its first byte
  std::string ends;    // and to its last
  std::string logged;  // the whole log
};

class PageimgServeConnectionTest : public PageimgServeTest,
                                   public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(PageimgServeConnectionTest, AnswersWhatWasReadWholeAndCloses) {
  const ConnectionCase& c = GetParam();
  MakeOnePageImage("site", "a page\n");
  const int port = UrlPort(StartServe({"hp_merge"}, "site"));
  ASSERT_NE(port, 0);
  std::vector<HeldConnection> client = OpenConnections(port, 1, c.sent);
  ASSERT_GE(client[0].sock, 0);
  if (c.half_close) {
    ASSERT_EQ(shutdown(client[0].sock, SHUT_WR), 0);
  }
  // Closed by the server before its idle timeout (5 s): no body is waited
  // for.
  EXPECT_TRUE(HoldUntilClosed(&client, "", 1, 4));
  const std::string& got = client[0].received;
  size_t replies = 0;
  for (size_t at = got.find("HTTP/1.1 "); at != std::string::npos;
       at = got.find("HTTP/1.1 ", at + 1)) {
    ++replies;
  }
  EXPECT_EQ(replies, c.replies) << got;
  EXPECT_EQ(got.substr(0, c.begins.size()), c.begins) << got;
  ASSERT_GE(got.size(), c.ends.size()) << got;
  EXPECT_EQ(got.substr(got.size() - c.ends.size()), c.ends) << got;
  EXPECT_EQ(StopServe().exit_status, 0);
  EXPECT_EQ(ServeLog(), c.logged);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, PageimgServeConnectionTest,
    ::testing::Values(
        ConnectionCase{{"PipelinedAreAnsweredInTurn"},
                       "GET /page.txt HTTP/1.1\r\nHost: x\r\n\r\n"
                       "GET /page.txt?last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                       false,
                       2,
                       "HTTP/1.1 200 OK\r\n",
                       "a page\n",
                       "GET /page.txt 200 7\nGET /page.txt?last 200 7\n"},
        ConnectionCase{{"HeaderLineOf8KiBIsReadWhole"},
                       "GET /page.txt HTTP/1.1\r\nX-Long: " + std::string(8192, 'a') +
                           "\r\n\r\nGET /page.txt?last HTTP/1.1\r\nHost: x\r\nConnection: "
                           "close\r\n\r\n",
                       false,
                       2,
                       "HTTP/1.1 200 OK\r\n",
                       "a page\n",
                       "GET /page.txt 200 7\nGET /page.txt?last 200 7\n"},
        // A request the client sends no more after is still answered.
        ConnectionCase{{"HalfClosedAfterItsRequest"},
                       "GET /page.txt HTTP/1.1\r\nHost: x\r\n\r\n",
                       true,
                       1,
                       "HTTP/1.1 200 OK\r\n",
                       "a page\n",
                       "GET /page.txt 200 7\n"},
        // Heads that RFC 9112 has a server refuse, since one reader of them
        // would find the hidden request where another would not.
        ConnectionCase{{"TwoContentLengthsThatDiffer"},
                       Smuggling("Content-Length: 0\r\nContent-Length: " + kHiddenLength + "\r\n"),
                       false,
                       1,
                       k400Closing,
                       Malformed("bad Content-Length"),
                       Logged400("bad Content-Length")},
        ConnectionCase{{"BlankBeforeAColon"},
                       Smuggling("Transfer-Encoding : chunked\r\n\r\n0\r\n"),
                       false,
                       1,
                       k400Closing,
                       Malformed("bad field"),
                       Logged400("bad field")},
        ConnectionCase{{"FoldedLine"},
                       Smuggling("X-Fold: a\r\n Content-Length: " + kHiddenLength + "\r\n"),
                       false,
                       1,
                       k400Closing,
                       Malformed("bad obs-fold"),
                       Logged400("bad obs-fold")},
        ConnectionCase{{"NulInAHeader"},
                       Smuggling(std::string("Content-Length: 0\0\r\n", 20)),
                       false,
                       1,
                       k400Closing,
                       Malformed("bad value"),
                       Logged400("bad value")},
        ConnectionCase{{"TransferEncodingWithContentLength"},
                       Smuggling("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n"),
                       false,
                       1,
                       k400Closing,
                       Malformed("bad Transfer-Encoding"),
                       Logged400("bad Transfer-Encoding")},
        // Refused before its body, which is never read.
        ConnectionCase{{"UnknownMethodWithABody"},
                       "FOO / HTTP/1.1\r\nHost: x\r\nContent-Length: " + kHiddenLength +
                           "\r\n\r\n" + kHiddenRequest,
                       false,
                       1,
                       Reply405("FOO"),
                       "",
                       "FOO / 405 70\n"},
        ConnectionCase{{"PostWithABody"},
                       "POST /cgi HTTP/1.1\r\nHost: x\r\nContent-Length: " + kHiddenLength +
                           "\r\n\r\n" + kHiddenRequest,
                       false,
                       1,
                       Reply405("POST"),
                       "",
                       "POST /cgi 405 71\n"},
        ConnectionCase{{"PostWithoutABody"},
                       "POST /cgi HTTP/1.1\r\nHost: x\r\n\r\n",
                       false,
                       1,
                       Reply405("POST"),
                       "",
                       "POST /cgi 405 71\n"},
        // Methods curl sends as no other.
        ConnectionCase{{"Connect"},
                       "CONNECT x:80 HTTP/1.1\r\nHost: x\r\n\r\n",
                       false,
                       1,
                       Reply405("CONNECT"),
                       "",
                       "CONNECT x:80 405 74\n"},
        ConnectionCase{{"Pri"},
                       "PRI * HTTP/1.1\r\nHost: x\r\n\r\n",
                       false,
                       1,
                       Reply405("PRI"),
                       "",
                       "PRI * 405 70\n"},
        // Served, but no body of a GET is read; a Range is ignored.
        ConnectionCase{{"GetWithABody"},
                       "GET /page.txt HTTP/1.1\r\nHost: x\r\nContent-Length: " + kHiddenLength +
                           "\r\n\r\n" + kHiddenRequest,
                       false,
                       1,
                       kPageHeadClosing,
                       "a page\n",
                       "GET /page.txt 200 7\n"},
        ConnectionCase{{"GetWithABadRangeAndABody"},
                       "GET /page.txt HTTP/1.1\r\nHost: x\r\nRange: bytes=zz\r\nContent-Length: " +
                           kHiddenLength + "\r\n\r\n" + kHiddenRequest,
                       false,
                       1,
                       kPageHeadClosing,
                       "a page\n",
                       "GET /page.txt 200 7\n"}),
    CaseTitle<ConnectionCase>);

// What is done to the image while it is served.
enum ImageChange {
  kRenamedSound,      // another sound image renamed over it, as tool writes one
  kRenamedUnsound,    // a cut copy of it renamed over it
  kRewrittenInPlace,  // pagepak's pair part way through a run, in place
  kBodyRemoved,       // pagepak's body file gone
};

struct ImageChangeCase : TableCase {
  ImageChange change;
  bool pair;            // pagepak's head and body, else tool's hp_merge
  uint64_t image_size;  // a further page makes the pair this large; 0: none
  int status;           // of each request while the change stands
  std::string body;     // theirs
};

class PageimgServeImageChangeTest : public PageimgServeTest,
                                    public ::testing::WithParamInterface<ImageChangeCase> {
 protected:
  // The image of the case in dir, whose style.css holds words + " style":
  // tool's of that page alone, or pagepak's pair of it behind index.html
  // (words + " index"), and as the last page, when image_size is not 0, the
  // zeros that make the pair that large.
  void MakeImage(const std::string& dir, const std::string& words) {
    const ImageChangeCase& c = GetParam();
    if (!c.pair) {
      WriteIn(dir, "style.css", words + " style");
      Write(dir + "/one.ref", "style.css style.css 0 0 style_css.c style_css\n");
      ASSERT_EQ(Tool({"one.ref"}, dir).exit_status, 0);
      return;
    }
    WriteIn(dir, "index.html.gz", words + " index");
    WriteIn(dir, "style.css.gz", words + " style");
    if (c.image_size == 0) {
      ASSERT_EQ(Pagepak(dir).exit_status, 0);
      return;
    }
    WriteIn(dir, "zeros.js.gz", "");
    ASSERT_EQ(Pagepak(dir).exit_status, 0);
    const uint64_t without_zeros =
        Read(dir + "/pagepak_head.tmp").size() + Read(dir + "/pagepak_body.tmp").size();
    ASSERT_EQ(truncate(Path(dir + "/zeros.js.gz").c_str(),
                       static_cast<off_t>(c.image_size - without_zeros)),
              0);
    ASSERT_EQ(Pagepak(dir).exit_status, 0);
    struct stat head, body;
    ASSERT_EQ(stat(Path(dir + "/pagepak_head.tmp").c_str(), &head), 0);
    ASSERT_EQ(stat(Path(dir + "/pagepak_body.tmp").c_str(), &body), 0);
    ASSERT_EQ(static_cast<uint64_t>(head.st_size + body.st_size), c.image_size);
  }

  std::vector<std::string> ImageArgs() const {
    if (GetParam().pair)
      return {"pagepak_head.tmp", "pagepak_body.tmp"};
    return {"hp_merge"};
  }
};

TEST_P(PageimgServeImageChangeTest, ServesOneSoundImageWhole) {
  const ImageChangeCase& c = GetParam();
  MakeImage("site", "first");
  const std::string url = StartServe(ImageArgs(), "site");
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(Get(url + "style.css", {"-H", kBrowserCodings}).body, "first style");

  const std::string image = Path("site/" + ImageArgs()[0]);
  if (c.change == kRenamedSound) {
    MakeImage("new", "second");
    ASSERT_EQ(rename(Path("new/" + ImageArgs()[0]).c_str(), image.c_str()), 0);
  } else if (c.change == kRenamedUnsound) {
    std::string cut = Read("site/" + ImageArgs()[0]);
    cut.resize(cut.size() - 3);
    Write("site/cut", cut);
    ASSERT_EQ(rename(Path("site/cut").c_str(), image.c_str()), 0);
  } else if (c.change == kBodyRemoved) {
    ASSERT_EQ(unlink(Path("site/pagepak_body.tmp").c_str()), 0);
  } else {
    // Part way through a run: the sizes still pagepak's placeholder, the
    // first pages' bytes those of another run.
    ASSERT_TRUE(WriteInPlace(image, 33, "00000000"));
    ASSERT_TRUE(WriteInPlace(Path("site/pagepak_body.tmp"), 0,
                             std::string("other index\0other style\0", 24)));
  }
  for (int i = 0; i < 2; ++i) {
    const CurlReply reply = Get(url + "style.css", {"-H", kBrowserCodings});
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.body, c.body);
  }
  const std::string log = ServeLog();
  if (c.change == kRenamedSound) {
    EXPECT_NE(log.find(ImageArgs()[0] + ": replaced; serving the new image\n"), std::string::npos)
        << log;
  } else if (c.change == kBodyRemoved) {
    const std::string logged =
        "pagepak_body.tmp: cannot open: No such file or directory; still serving the last sound "
        "image\n";
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find(logged), log.rfind(logged)) << log;
  } else {
    // Why, in verify's words, logged once however many requests come while
    // it stays: the image's soundness, not verify's warning of an entry
    // flagged a gzip copy that is no gzip stream, as these words are.
    std::vector<std::string> verify = {"verify"};
    for (const std::string& arg : ImageArgs())
      verify.push_back(arg);
    const RunResult report = Pageimg(verify, "site");
    ASSERT_NE(report.exit_status, 0);
    std::string problems;
    std::istringstream lines(report.output.substr(0, report.output.rfind(ImageArgs()[0] + ": ")));
    for (std::string line; std::getline(lines, line);) {
      if (line.find("but it is no gzip stream") == std::string::npos)
        problems += line + "\n";
    }
    const std::string logged = problems + ImageArgs()[0] + ": still serving the last sound image\n";
    EXPECT_NE(log.find(logged), std::string::npos) << log;
    EXPECT_EQ(log.find(logged), log.rfind(logged)) << log;
  }

  // Mended as the writer mends it, the image is served again.
  MakeImage("site", "third");
  EXPECT_EQ(Get(url + "style.css", {"-H", kBrowserCodings}).body, "third style");
}

const char kChangedOnTheDisk[] =
    "503 Service Unavailable: style.css in pagepak_head.tmp changed on the disk since the image "
    "was "
    "checked\n";

// serve holds the bytes of an image of up to 64 MiB, and reads a larger one
// from its files.
const uint64_t kLargestHeldImage = 64ull << 20;

INSTANTIATE_TEST_SUITE_P(
    ImageChanges, PageimgServeImageChangeTest,
    ::testing::Values(
        ImageChangeCase{{"RenamedSoundIsServedFromTheNextRequestOn"},
                        kRenamedSound,
                        false,
                        0,
                        200,
                        "second style"},
        ImageChangeCase{{"RenamedUnsoundLeavesTheLastSoundServed"},
                        kRenamedUnsound,
                        false,
                        0,
                        200,
                        "first style"},
        ImageChangeCase{{"RenamedUnsoundPairLeavesTheLastSoundServed"},
                        kRenamedUnsound,
                        true,
                        0,
                        200,
                        "first style"},
        ImageChangeCase{
            {"BodyRemovedLeavesTheLastSoundServed"}, kBodyRemoved, true, 0, 200, "first style"},
        ImageChangeCase{{"RewrittenInPlaceLeavesTheLastSoundServed"},
                        kRewrittenInPlace,
                        true,
                        0,
                        200,
                        "first style"},
        ImageChangeCase{{"RewrittenInPlaceAtTheLargestHeldLeavesTheLastSoundServed"},
                        kRewrittenInPlace,
                        true,
                        kLargestHeldImage,
                        200,
                        "first style"},
        // Too large to hold: its bytes are read for each request, and those
        // changed on the disk are no longer sent.
        ImageChangeCase{{"RewrittenInPlaceOverTheLargestHeldIsUnavailable"},
                        kRewrittenInPlace,
                        true,
                        kLargestHeldImage + 1,
                        503,
                        kChangedOnTheDisk}),
    CaseTitle<ImageChangeCase>);

TEST_F(PageimgServeTest, UnsoundImageIsRefusedWithVerifysReport) {
  MakeOnePageImage("site", "a page\n");
  std::string image = Read("site/hp_merge");
  image[0] = 'X';
  Write("site/hp_merge", image);
  const RunResult verify = PageimgStdout({"verify", "hp_merge"}, "site");
  ASSERT_EQ(verify.exit_status, 1);
  const RunResult serve = PageimgStdout({"serve", "--port", "0", "hp_merge"}, "site");
  EXPECT_EQ(serve.exit_status, 1);
  EXPECT_EQ(serve.output, verify.output);
}

// A regular file whose size says more than it holds: sysfs gives each of
// its files the size of a page.
const char kShorterThanItsSize[] = "/sys/devices/system/cpu/online";

TEST_F(PageimgServeTest, BodyEndingBeforeItsSizeIsCutShort) {
  struct stat status;
  if (stat(kShorterThanItsSize, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size != 4096 || ReadFileOrAddFailure(kShorterThanItsSize).size() >= 4096) {
    GTEST_SKIP() << kShorterThanItsSize << " is no file that holds less than its 4096 bytes";
  }
  // A pair whose body is as large as the file says it is.
  WriteIn("site", "page.js.gz", std::string(4095, 'a'));
  ASSERT_EQ(Pagepak("site").exit_status, 0);
  ASSERT_EQ(Read("site/pagepak_body.tmp").size(), 4096u);
  const RunResult serve =
      PageimgStdout({"serve", "--port", "0", "pagepak_head.tmp", kShorterThanItsSize}, "site");
  EXPECT_EQ(serve.exit_status, 1);
  // Not the errno of some earlier call.
  EXPECT_EQ(serve.output.substr(0, 63),
            "pagepak_head.tmp: entry 0 (page.js): cannot be read: cut short\n")
      << serve.output;
}

// An IMAGE or BODY that cannot be opened, named as verify names it.
struct UnopenedCase : TableCase {
  std::vector<std::string> args;
  std::string message;
};

class PageimgServeUnopenedTest : public PageimgServeTest,
                                 public ::testing::WithParamInterface<UnopenedCase> {};

TEST_P(PageimgServeUnopenedTest, ExitsWithUsageStatus) {
  Write("head", "not read: the body is opened first");
  ASSERT_EQ(mkdir(Path("dir").c_str(), 0777), 0);
  std::vector<std::string> args = {"serve", "--port", "0"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const RunResult run = Pageimg(args);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, PageimgServeUnopenedTest,
    ::testing::Values(
        UnopenedCase{{"MissingImage"},
                     {"missing"},
                     "pageimg: cannot open image missing: No such file or directory\n"},
        UnopenedCase{{"MissingBody"},
                     {"head", "missing"},
                     "pageimg: cannot open body missing: No such file or directory\n"},
        UnopenedCase{
            {"DirectoryAsImage"}, {"dir"}, "pageimg: cannot open image dir: not a regular file\n"}),
    CaseTitle<UnopenedCase>);

TEST_F(PageimgServeTest, TakenPortExitsWithUsageStatus) {
  MakeOnePageImage("site", "a page\n");
  const std::string url = StartServe({"hp_merge"}, "site");
  ASSERT_FALSE(url.empty());
  const std::string port = std::to_string(UrlPort(url));
  const RunResult taken = Pageimg({"serve", "--port", port, "hp_merge"}, "site");
  EXPECT_EQ(taken.exit_status, 2);
  EXPECT_EQ(taken.output,
            "pageimg: cannot listen on 127.0.0.1 port " + port + ": Address already in use\n");
  EXPECT_EQ(Get(url + "page.txt").body, "a page\n");
}

TEST_F(PageimgServeTest, FirstLineIsTheUrlAndQuietLogsNothing) {
  MakeOnePageImage("site", "a page\n");
  const std::string url = StartServe({"--quiet", "hp_merge"}, "site");
  EXPECT_EQ(url, "http://127.0.0.1:" + std::to_string(UrlPort(url)) + "/");
  EXPECT_EQ(Get(url + "page.txt").status, 200);
  EXPECT_EQ(Get(url + "none").status, 404);
  EXPECT_EQ(StopServe().exit_status, 0);
  EXPECT_EQ(ServeLog(), "");
}

struct StopSignalCase : TableCase {
  int signal_number;
};

class PageimgServeStopTest : public PageimgServeTest,
                             public ::testing::WithParamInterface<StopSignalCase> {};

TEST_P(PageimgServeStopTest, EndsItWithSuccess) {
  MakeOnePageImage("site", "a page\n");
  const std::string url = StartServe({"hp_merge"}, "site");
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(Get(url + "page.txt").status, 200);
  const RunResult end = StopServe(GetParam().signal_number);
  EXPECT_FALSE(end.timed_out);
  EXPECT_EQ(end.exit_status, 0);
  EXPECT_EQ(end.output, "");
}

INSTANTIATE_TEST_SUITE_P(Signals, PageimgServeStopTest,
                         ::testing::Values(StopSignalCase{{"Interrupt"}, SIGINT},
                                           StopSignalCase{{"Terminate"}, SIGTERM}),
                         CaseTitle<StopSignalCase>);

// The limits serve is started with in the tests of slow clients, small so
// that each case takes seconds.
const std::vector<std::string> kSmallLimits = {"--idle-timeout", "1", "--head-timeout", "2",
                                               "--send-timeout", "1"};

std::vector<std::string> WithSmallLimits(std::vector<std::string> args) {
  args.insert(args.begin(), kSmallLimits.begin(), kSmallLimits.end());
  return args;
}

const char kPageRequest[] = "GET /page.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// A client that would hold the server, and how the server ends it.
struct SlowClientCase : TableCase {
  std::string start;   // sent when it connects
  std::string line;    // sent every half second until a reply comes; "" none
  std::string reply;   // how the reply it gets begins ("" none)
  std::string logged;  // the log line of it ("" none)
};

class PageimgServeSlowClientTest : public PageimgServeTest,
                                   public ::testing::WithParamInterface<SlowClientCase> {};

TEST_P(PageimgServeSlowClientTest, IsClosedInTimeWhileOthersAreServed) {
  const SlowClientCase& c = GetParam();
  MakeOnePageImage("site", "a page\n");
  const std::string url = StartServe(WithSmallLimits({"hp_merge"}), "site");
  const int port = UrlPort(url);
  ASSERT_NE(port, 0);
  // More of them than a thread pool of a few dozen would serve at once.
  std::vector<HeldConnection> clients = OpenConnections(port, 100, c.start);
  for (const HeldConnection& client : clients)
    ASSERT_GE(client.sock, 0);
  // None of them holds up a client with a request.
  const std::string served =
      ExchangeRaw(port, "GET /page.txt?fresh HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 1);
  EXPECT_EQ(served.substr(0, 15), "HTTP/1.1 200 OK") << served;
  // Closed in time: the deadline of a head is 2 seconds, an idle
  // connection's 1, and the margin generous.
  EXPECT_TRUE(HoldUntilClosed(&clients, c.line, 0.5, 20));
  for (const HeldConnection& client : clients) {
    EXPECT_EQ(client.received.substr(0, c.reply.size()), c.reply);
    EXPECT_EQ(c.reply.empty(), client.received.empty()) << client.received;
  }
  if (!c.logged.empty()) {
    const std::string log = ServeLog();
    size_t count = 0;
    for (size_t at = log.find(c.logged); at != std::string::npos; at = log.find(c.logged, at + 1))
      ++count;
    EXPECT_EQ(count, clients.size()) << log;
  }
}

const char k408[] =
    "HTTP/1.1 408 Request Timeout\r\nAccept-Ranges: none\r\nConnection: close\r\n"
    "Content-Length: 110\r\nContent-Type: text/plain\r\n\r\n408 Request Timeout: a request "
    "head must come whole within 2 seconds of its first byte, and never pause for 1\n";

INSTANTIATE_TEST_SUITE_P(
    SlowClients, PageimgServeSlowClientTest,
    ::testing::Values(SlowClientCase{{"SaysNothing"}, "", "", "", ""},
                      SlowClientCase{{"StaysIdleAfterARequest"},
                                     "GET /page.txt HTTP/1.1\r\nHost: x\r\n\r\n",
                                     "",
                                     "HTTP/1.1 200 OK",
                                     "GET /page.txt 200 7\n"},
                      SlowClientCase{{"StopsPartWayThroughItsHead"},
                                     "GET /page.txt HTTP/1.1\r\nX-Slow: ",
                                     "",
                                     k408,
                                     "- - 408 110\n"},
                      SlowClientCase{{"TricklesAHeaderLineEveryHalfSecond"},
                                     "GET /page.txt HTTP/1.1\r\n",
                                     "X-Slow: a\r\n",
                                     k408,
                                     "- - 408 110\n"},
                      // Refused as soon as it is over 64 KiB, with a reply of its own.
                      SlowClientCase{
                          {"SendsAHeadOverTheLargest"},
                          "GET /page.txt HTTP/1.1\r\n" + std::string(64 * 1024, 'a'),
                          "",
                          "HTTP/1.1 431 Request Header Fields Too Large\r\nAccept-Ranges: "
                          "none\r\nConnection: close\r\nContent-Length: 74\r\nContent-Type: "
                          "text/plain\r\n\r\n431 Request Header Fields Too Large: the request "
                          "head is over 65536 bytes\n",
                          "- - 431 74\n"}),
    CaseTitle<SlowClientCase>);

// The bytes of a gzip entry's page that a client without gzip is sent:
// zeros, so that the copy is small.
const size_t kLongPage = 32u << 20;

TEST_F(PageimgServeTest, ReaderSlowerThanTheSendTimeoutIsDropped) {
  MakeZerosPageImage(kLongPage, 0);
  const int port = UrlPort(StartServe(WithSmallLimits({"hp_merge"}), "site"));
  ASSERT_NE(port, 0);
  // It takes nothing while the sockets' buffers fill, and much longer than
  // the send timeout after.
  std::vector<HeldConnection> reader =
      OpenConnections(port, 1, "GET /zeros.txt HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_GE(reader[0].sock, 0);
  const std::string served = ExchangeRaw(
      port, "GET /zeros.txt HTTP/1.1\r\nAccept-Encoding: gzip\r\nConnection: close\r\n\r\n", 1);
  EXPECT_EQ(served.substr(0, 15), "HTTP/1.1 200 OK") << served;
  sleep(3);
  EXPECT_TRUE(HoldUntilClosed(&reader, "", 1, 10));
  EXPECT_EQ(reader[0].received.substr(0, 15), "HTTP/1.1 200 OK");
  EXPECT_LT(reader[0].received.size(), kLongPage);
}

// A page of zeros longer than a kept page of a gzip entry may be, and an
// image too large to hold: such a page is inflated as it is sent, and such
// an image read from its files a block at a time.
const size_t kInflatedPagesBound = 64u << 20;

struct LongPageCase : TableCase {
  size_t size;    // of the page
  size_t filler;  // of the stored bytes before it
};

class PageimgServeLongPageTest : public PageimgServeTest,
                                 public ::testing::WithParamInterface<LongPageCase> {};

TEST_P(PageimgServeLongPageTest, IsSentWholeToAClientWithoutGzip) {
  const LongPageCase& c = GetParam();
  MakeZerosPageImage(c.size, c.filler);
  const std::string url = StartServe({"hp_merge"}, "site");
  ASSERT_FALSE(url.empty());
  // The first inflates it; the second is sent what was kept, or inflates it
  // again.
  for (int i = 0; i < 2; ++i) {
    const CurlReply reply = Get(url + "zeros.txt");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(HeaderOf(reply, "content-length"), std::to_string(c.size));
    EXPECT_EQ(reply.body.size(), c.size);
    EXPECT_EQ(reply.body.find_first_not_of('\0'), std::string::npos);
  }
  const CurlReply gzip = Get(url + "zeros.txt", {"-H", kBrowserCodings});
  EXPECT_EQ(gzip.body, Read("site/zeros.txt.gz"));
  EXPECT_EQ(HeaderOf(Get(url + "zeros.txt", {"--head"}), "content-length"), std::to_string(c.size));
  // The stored bytes before it, read from the files in many blocks.
  if (c.filler > 0) {
    EXPECT_EQ(Get(url + "filler.bin").body, Read("site/filler.bin"));
  }
}

INSTANTIATE_TEST_SUITE_P(LongPages, PageimgServeLongPageTest,
                         ::testing::Values(LongPageCase{{"KeptInflated"}, kInflatedPagesBound, 0},
                                           LongPageCase{
                                               {"InflatedAsItIsSent"}, kInflatedPagesBound + 1, 0},
                                           LongPageCase{{"InflatedAsItIsReadFromTheFiles"},
                                                        kInflatedPagesBound + 1,
                                                        kLargestHeldImage}),
                         CaseTitle<LongPageCase>);

TEST_F(PageimgServeTest, ConnectionBeyondTheMostWaitsUntilOneCloses) {
  MakeOnePageImage("site", "a page\n");
  const int port =
      UrlPort(StartServe({"--max-connections", "2", "--idle-timeout", "2", "hp_merge"}, "site"));
  ASSERT_NE(port, 0);
  std::vector<HeldConnection> idle = OpenConnections(port, 2, "");
  for (const HeldConnection& client : idle)
    ASSERT_GE(client.sock, 0);
  // Not accepted while two are open: it waits in the listen backlog, and is
  // served once they are closed as idle, 2 seconds after they opened.
  const auto start = std::chrono::steady_clock::now();
  const std::string served = ExchangeRaw(port, kPageRequest, 10);
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(served.substr(0, 15), "HTTP/1.1 200 OK") << served;
  EXPECT_GT(waited.count(), 1.5);
  EXPECT_TRUE(HoldUntilClosed(&idle, "", 1, 10));
}

// serve --watch pages --rebuild COMMAND over out/hp_merge, which tool
// builds in out/ from pages/page.txt.
class PageimgServeWatchTest : public PageimgServeTest {
 protected:
  // Builds the image of page.txt holding text, and starts serve on it with
  // rebuild as COMMAND.  Returns the URL.
  std::string StartWatchingServe(const std::string& text, const std::string& rebuild) {
    WriteIn("pages", "page.txt", text);
    WriteIn("out", "one.ref", "page.txt ../pages/page.txt 0 0 page_txt.c page_txt\n");
    EXPECT_EQ(Tool({"one.ref"}, "out").exit_status, 0);
    return StartServe({"--watch", "pages", "--rebuild", rebuild, "out/hp_merge"});
  }

  // Waits up to 20 seconds for the log to hold line.  Returns whether it
  // came.
  bool AwaitLogLine(const std::string& line) {
    return AwaitText([this, &line] { return ServeLog().find(line) != std::string::npos; });
  }

  // Waits up to 20 seconds for the file runs to hold text.
  bool AwaitRuns(const std::string& text) {
    return AwaitText([this, &text] { return ReadIfThere("runs") == text; });
  }

  bool AwaitText(const std::function<bool()>& came) {
    for (int i = 0; i < 200; ++i) {
      if (came())
        return true;
      usleep(100 * 1000);
    }
    return false;
  }

  std::string ReadIfThere(const std::string& name) {
    return PathExists(Path(name)) ? Read(name) : "";
  }
};

// The command that rebuilds the image as a build would.
std::string ToolRebuild() {
  return "cd out && " + ShellCommand(ToolCommand()) + " one.ref";
}

struct WatchCase : TableCase {
  std::string rebuild;  // COMMAND; "" the tool's run
  std::string served;   // once the rebuild ran after an edit
  // Lines the log holds once the page was asked for again; the last one is
  // logged before.
  std::vector<std::string> logged;
};

class PageimgServeWatchTableTest : public PageimgServeWatchTest,
                                   public ::testing::WithParamInterface<WatchCase> {};

TEST_P(PageimgServeWatchTableTest, RebuildsOnAnEditAndServesTheSoundImage) {
  const WatchCase& c = GetParam();
  const std::string rebuild = c.rebuild.empty() ? ToolRebuild() : c.rebuild;
  const std::string url = StartWatchingServe("first\n", rebuild);
  ASSERT_FALSE(url.empty());
  EXPECT_EQ(Get(url + "page.txt").body, "first\n");
  WriteIn("pages", "page.txt", "second\n");
  ASSERT_TRUE(AwaitLogLine(c.logged.back())) << ServeLog();
  EXPECT_EQ(Get(url + "page.txt").body, c.served);
  const std::string log = ServeLog();
  EXPECT_NE(log.find("rebuild: running " + rebuild + "\n"), std::string::npos) << log;
  for (const std::string& line : c.logged)
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

const char kFailingRebuild[] = "rm out/hp_merge; echo no compiler here >&2; exit 3";

INSTANTIATE_TEST_SUITE_P(
    Rebuilds, PageimgServeWatchTableTest,
    ::testing::Values(
        WatchCase{{"EditIsServedWithoutAHandRunBuild"},
                  "",
                  "second\n",
                  {"rebuild: Translate OK.\n", "out/hp_merge: replaced; serving the new image\n"}},
        // The image is gone, and the one served before stays.
        WatchCase{{"FailingRebuildKeepsTheLastSoundImage"},
                  kFailingRebuild,
                  "first\n",
                  {"out/hp_merge: cannot open: No such file or directory; still serving the last "
                   "sound image\n",
                   "rebuild: no compiler here\n",
                   std::string("rebuild: ") + kFailingRebuild +
                       " failed with exit status 3; still serving the last sound image\n"}}),
    CaseTitle<WatchCase>);

TEST_F(PageimgServeWatchTest, ChangesWhileARebuildRunsMakeOneRunMore) {
  // Each run marks itself running for a second, and notes a run that found
  // another going.
  const std::string rebuild =
      "if [ -e running ]; then echo >>overlapped; fi; touch running; sleep 1; rm running; "
      "echo run >>runs";
  const std::string url = StartWatchingServe("first\n", rebuild);
  ASSERT_FALSE(url.empty());
  WriteIn("pages", "page.txt", "second\n");
  ASSERT_TRUE(AwaitLogLine("rebuild: running ")) << ServeLog();
  // While it runs: three more edits, which one more run takes in.
  for (const char* text : {"third\n", "fourth\n", "fifth\n"})
    WriteIn("pages", "page.txt", text);
  WriteIn("pages/sub", "new.txt", "a file in a new directory\n");
  EXPECT_TRUE(AwaitRuns("run\nrun\n"));
  // And no more, with no change after.
  sleep(1);
  EXPECT_EQ(Read("runs"), "run\nrun\n");
  EXPECT_FALSE(PathExists(Path("overlapped")));
  // A file in the directory made meanwhile is watched too.
  WriteIn("pages/sub", "new.txt", "changed\n");
  EXPECT_TRUE(AwaitRuns("run\nrun\nrun\n"));
}

struct WatchUsageCase : TableCase {
  std::vector<std::string> args;  // before the image
  std::string message;            // its beginning
};

class PageimgServeWatchUsageTest : public PageimgServeTest,
                                   public ::testing::WithParamInterface<WatchUsageCase> {};

TEST_P(PageimgServeWatchUsageTest, IsAUsageError) {
  MakeOnePageImage("site", "a page\n");
  Write("site/file", "not a directory");
  std::vector<std::string> args = {"serve", "--port", "0"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  args.push_back("hp_merge");
  const RunResult run = Pageimg(args, "site");
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output.substr(0, GetParam().message.size()), GetParam().message) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Usage, PageimgServeWatchUsageTest,
    ::testing::Values(
        WatchUsageCase{{"WatchWithoutRebuild"}, {"--watch", "."}, "--watch requires --rebuild"},
        WatchUsageCase{
            {"RebuildWithoutWatch"}, {"--rebuild", "true"}, "--rebuild requires --watch"},
        WatchUsageCase{{"MissingDirectory"},
                       {"--watch", "missing", "--rebuild", "true"},
                       "pageimg: cannot watch missing: No such file or directory\n"},
        WatchUsageCase{{"FileAsDirectory"},
                       {"--watch", "file", "--rebuild", "true"},
                       "pageimg: cannot watch file: Not a directory\n"}),
    CaseTitle<WatchUsageCase>);

// The server's program, beside the executable pageimg runs from.
std::string ServerBeside(const std::string& pageimg) {
  std::string dir = pageimg;
  return std::string(dirname(&dir[0])) + "/pageimg-serve";
}

// What only the server takes: the shared libraries it loads (zlib, which
// inflates as it sends), and the code of the HTTP library, compiled in
// (Boost.Asio's and Boost.Beast's).
TEST_F(PageimgServeTest, OnlyPageimgServeLoadsTheServersLibraries) {
  const std::string nm = FindOnPath("nm");
  if (nm.empty())
    GTEST_SKIP() << "no nm on PATH to read the programs' symbols";
  const std::string server = ServerBeside(PAGEIMG_PATH);
  const struct {
    std::string program;
    std::vector<std::string> options;
    std::vector<std::string> names;
  } checks[] = {{"/usr/bin/ldd", {}, {"libz.so"}},
                {nm, {"-C"}, {"boost::asio::", "boost::beast::"}}};
  for (const auto& check : checks) {
    for (const std::string& path : {std::string(PAGEIMG_PATH), server}) {
      std::vector<std::string> args = check.options;
      args.push_back(path);
      const RunResult run = RunProgram(check.program, args, dir_);
      ASSERT_EQ(run.exit_status, 0) << check.program << " " << path;
      for (const std::string& name : check.names) {
        EXPECT_EQ(run.output.find(name) != std::string::npos, path == server)
            << check.program << " " << path << ": " << name;
      }
    }
  }
}

// A pageimg-serve that would mark its run, in the current directory, on
// PATH and beside the link pageimg is started through: none of them is the
// one beside pageimg's executable.
const char kDecoyServer[] = "#!/bin/sh\necho ran >>\"$0.ran\"\n";

class PageimgServeProgramTest : public PageimgServeTest {
 protected:
  // Links link/pageimg to pageimg at path and places the decoys.
  void LinkPageimg(const std::string& path) {
    ASSERT_EQ(mkdir(Path("link").c_str(), 0777), 0);
    ASSERT_EQ(symlink(path.c_str(), Path("link/pageimg").c_str()), 0);
    ASSERT_EQ(mkdir(Path("path").c_str(), 0777), 0);
    for (const char* decoy : {"pageimg-serve", "link/pageimg-serve", "path/pageimg-serve"}) {
      Write(decoy, kDecoyServer);
      ASSERT_EQ(chmod(Path(decoy).c_str(), 0755), 0);
    }
  }

  // The words with which /bin/sh runs link/pageimg serve over site/hp_merge
  // in the scratch directory, path/ first on PATH.
  std::vector<std::string> LinkedPageimgServe() {
    return ShellScriptOver("PATH=\"$1/path:$PATH\"; shift; exec \"$@\"",
                           {dir_, Path("link/pageimg"), "serve", "--port", "0", "site/hp_merge"});
  }

  void ExpectNoDecoyRan() {
    for (const char* mark :
         {"pageimg-serve.ran", "link/pageimg-serve.ran", "path/pageimg-serve.ran"})
      EXPECT_FALSE(PathExists(Path(mark))) << mark;
  }
};

TEST_F(PageimgServeProgramTest, ServerBesideTheLinkedExecutableServes) {
  LinkPageimg(PAGEIMG_PATH);
  MakeOnePageImage("site", "a page\n");
  ServerProcess server;
  RunResult ended;
  ASSERT_TRUE(
      StartServer({"/bin/sh"}, LinkedPageimgServe(), dir_, Path("serve.log"), 20, &server, &ended))
      << ended.output;
  EXPECT_EQ(server.first_line,
            "http://127.0.0.1:" + std::to_string(UrlPort(server.first_line)) + "/");
  EXPECT_EQ(Curl({server.first_line + "page.txt"}, dir_).body, "a page\n");
  EXPECT_EQ(StopServer(&server, SIGTERM, 20).exit_status, 0);
  ExpectNoDecoyRan();
}

// bin/pageimg, a copy of pageimg, beside a pageimg-serve that cannot start.
struct UnstartedServerCase : TableCase {
  std::string server;  // bin/pageimg-serve's bytes; "-" none
  mode_t mode;
  std::string why;
};

class PageimgServeUnstartedTest : public PageimgServeProgramTest,
                                  public ::testing::WithParamInterface<UnstartedServerCase> {};

TEST_P(PageimgServeUnstartedTest, ExitsWithUsageStatusNamingIt) {
  const UnstartedServerCase& c = GetParam();
  ASSERT_EQ(mkdir(Path("bin").c_str(), 0777), 0);
  Write("bin/pageimg", ReadFileOrAddFailure(PAGEIMG_PATH));
  ASSERT_EQ(chmod(Path("bin/pageimg").c_str(), 0755), 0);
  if (c.server != "-") {
    Write("bin/pageimg-serve", c.server);
    ASSERT_EQ(chmod(Path("bin/pageimg-serve").c_str(), c.mode), 0);
  }
  LinkPageimg(Path("bin/pageimg"));
  MakeOnePageImage("site", "a page\n");
  const RunResult run = RunProgram("/bin/sh", LinkedPageimgServe(), dir_);
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.output, "pageimg: cannot start " + Path("bin/pageimg-serve") + ": " + c.why + "\n");
  ExpectNoDecoyRan();
}

INSTANTIATE_TEST_SUITE_P(
    Servers, PageimgServeUnstartedTest,
    ::testing::Values(
        UnstartedServerCase{{"Missing"}, "-", 0, "No such file or directory"},
        // Even root may run no file without an execute bit.
        UnstartedServerCase{{"NotExecutable"}, kDecoyServer, 0644, "Permission denied"},
        // execv, unlike a shell, does not take a file of no known format for
        // a script.
        UnstartedServerCase{{"NoProgram"}, "not a program\n", 0755, "Exec format error"}),
    CaseTitle<UnstartedServerCase>);

class PageimgServeWindowsTest : public PageimgTest {};

TEST_F(PageimgServeWindowsTest, WindowsBuildHasNoServeAndSaysSo) {
  if (!RunsWindowsBuilds())
    GTEST_SKIP() << "only the Windows build leaves serve out";
  const RunResult help = Pageimg({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.output.find("serve, which serves an image over HTTP, are not part of this build"),
            std::string::npos)
      << help.output;
  EXPECT_EQ(Pageimg({"serve", "hp_merge"}).exit_status, 2);
}

}  // namespace
