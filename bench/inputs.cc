// bench_inputs: writes the benchmark's inputs, pseudo-random bytes drawn from a
// fixed seed, so every run of the benchmark measures the very same files.
//
//   bench_inputs bytes SEED SIZE FILE
//       FILE holds SIZE bytes.
//   bench_inputs records SEED COUNT SIZE DIR
//       DIR (existing) gets COUNT pages rNNNNN.htm.gz of SIZE bytes each and the
//       reference list records.ref naming them, one record a line; past 99,999
//       records every number has seven digits.
//   bench_inputs image SEED COUNT SIZE FILE [NAME]
//       FILE holds a sound page image of COUNT plain entries eNNNNNNN.htm (or
//       all named NAME) of SIZE bytes each, written as a stream.
//   bench_inputs site SEED COUNT DIR
//       DIR (existing, with img/ and css/ in it) gets a web site: COUNT pages
//       pNNNNN.html of about 20 KB, each with hundreds of links (href, src,
//       srcset, style url()) to the other pages, 100 images img/iNNN.png and
//       10 style sheets css/sNN.css that import each other and name images,
//       every link naming a page of the site; and site.ref, whose records of
//       the odd pages take their gzip copies pNNNNN.html.gz, which the caller
//       makes.
//   bench_inputs tree SEED COUNT SIZE DIR
//       DIR (existing) gets a site tree of COUNT pages dNNNN/fNNNNNN.htm, a
//       hundred a directory, of about SIZE bytes of HTML text each (words
//       drawn from a small vocabulary, which compress as pages of a web UI
//       do); every name fits an image entry's 19 characters.
//   bench_inputs bundle SEED COUNT long|short DIR
//       DIR (existing, with assets/, pages/ and img/ in it) gets a bundler's
//       output of COUNT files of about 4 KB: a third scripts in assets/, each
//       importing the next and naming an image with new URL(), under hashed
//       names over the image's 19 characters (long) or names that fit
//       (short); the rest pages in pages/ linking scripts, images and each
//       other, and images img/iNNNN.svg.
//   bench_inputs page SHAPE SIZE FILE
//       FILE holds an HTML page of about SIZE bytes of paragraphs of text, each
//       with a link: flat, in the body, or nested, in blocks of 510 nested
//       <div>, as deep as verify --links reads a page.
//
// Ends with 0, or with 1 after printing why.
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include "image/page_image.h"
#include "io/stream_io.h"

namespace {

// Bytes generated and written at a time.
const size_t kBlockSize = 64 * 1024;
// Record numbers have five digits, or seven for more than 99,999 records,
// which keeps every name within its field of the reference list (a page name
// of at most 19 characters, a C file name of at most 19).
const uint64_t kMaxRecords = 9999999;
const uint64_t kMaxFiveDigitRecords = 99999;
// Longest path, and its NUL, that Linux calls take (PATH_MAX).
const size_t kPathSize = 4096;

uint64_t random_state = 0;

// The next 64 pseudo-random bits (splitmix64): fast, and the same on every host.
uint64_t NextRandom() {
  random_state += 0x9E3779B97F4A7C15u;
  uint64_t z = random_state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Parses an unsigned decimal number.  Returns true, or false after printing
// why.
bool ParseNumber(const char* text, const char* what, uint64_t* number) {
  char* end = NULL;
  errno = 0;
  unsigned long long value = strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || text[0] == '-') {
    fprintf(stderr, "bench_inputs: %s %s is not an unsigned number\n", what, text);
    return false;
  }
  *number = value;
  return true;
}

// Writes size pseudo-random bytes to the new file path.  Returns true, or false
// after printing why.
bool WriteRandomFile(const char* path, uint64_t size) {
  FILE* stream = fopen(path, "wb");
  if (stream == NULL) {
    fprintf(stderr, "bench_inputs: cannot create %s: %s\n", path, LastErrorText());
    return false;
  }
  static unsigned char block[kBlockSize];
  uint64_t left = size;
  bool written = true;
  while (written && left > 0) {
    size_t length = left < kBlockSize ? static_cast<size_t>(left) : kBlockSize;
    for (size_t i = 0; i < length; i += sizeof(uint64_t)) {
      uint64_t bits = NextRandom();
      size_t take = length - i < sizeof bits ? length - i : sizeof bits;
      memcpy(block + i, &bits, take);
    }
    written = WriteAll(stream, block, length);
    left -= length;
  }
  if (!written) {
    fclose(stream);
  } else {
    written = CloseChecked(stream);
  }
  if (!written)
    fprintf(stderr, "bench_inputs: cannot write %s: %s\n", path, LastErrorText());
  return written;
}

// Returns whether snprintf, which returned length, fit its path into
// kPathSize bytes; prints that it did not otherwise.
bool PathFits(int length) {
  if (length >= 0 && static_cast<size_t>(length) < kPathSize)
    return true;
  fprintf(stderr, "bench_inputs: path too long\n");
  return false;
}

// Writes count pages of size bytes and their reference list into dir.
// Returns true, or false after printing why.
bool WriteRecords(const char* dir, uint64_t count, uint64_t size) {
  if (count > kMaxRecords) {
    fprintf(stderr, "bench_inputs: at most %llu records\n",
            static_cast<unsigned long long>(kMaxRecords));
    return false;
  }
  char path[kPathSize];
  if (!PathFits(snprintf(path, sizeof path, "%s/records.ref", dir)))
    return false;
  FILE* list = fopen(path, "wb");
  if (list == NULL) {
    fprintf(stderr, "bench_inputs: cannot create %s: %s\n", path, LastErrorText());
    return false;
  }
  bool written = true;
  const int digits = count > kMaxFiveDigitRecords ? 7 : 5;
  for (uint64_t i = 1; written && i <= count; ++i) {
    unsigned long long number = i;
    if (!PathFits(snprintf(path, sizeof path, "%s/r%0*llu.htm.gz", dir, digits, number)) ||
        !WriteRandomFile(path, size)) {
      fclose(list);
      return false;
    }
    written = fprintf(list, "p%0*llu.htm r%0*llu.htm.gz 1 1 c%0*llu.c page_%0*llu\n", digits,
                      number, digits, number, digits, number, digits, number) >= 0;
  }
  if (!written) {
    fclose(list);
  } else {
    written = CloseChecked(list);
  }
  if (!written)
    fprintf(stderr, "bench_inputs: cannot write %s/records.ref\n", dir);
  return written;
}

// Most entries an image of the benchmark holds: seven digits in every name.
const uint64_t kMaxImageEntries = 9999999;

// Writes a sound image of count entries of size pseudo-random bytes each to
// the new file path, every entry named shared_name unless it is NULL.
// Returns true, or false after printing why.
bool WriteImage(const char* path, uint64_t count, uint64_t size, const char* shared_name) {
  const uint64_t header_size = kImageHeaderSize + count * kFileEntrySize;
  const uint64_t content_size = count * (size + 1);
  if (count > kMaxImageEntries || header_size > UINT32_MAX || content_size > UINT32_MAX) {
    fprintf(stderr, "bench_inputs: an image of %llu entries of %llu bytes passes 32 bits\n",
            static_cast<unsigned long long>(count), static_cast<unsigned long long>(size));
    return false;
  }
  FILE* stream = fopen(path, "wb");
  if (stream == NULL) {
    fprintf(stderr, "bench_inputs: cannot create %s: %s\n", path, LastErrorText());
    return false;
  }
  unsigned char preamble[kImageHeaderSize];
  EncodeImageHeader(
      ImageHeader{static_cast<uint32_t>(header_size), static_cast<uint32_t>(content_size)},
      preamble);
  bool written = WriteAll(stream, preamble, sizeof preamble);
  for (uint64_t i = 0; written && i < count; ++i) {
    FileEntry entry;
    char name[kEntryNameFieldSize];
    snprintf(name, sizeof name, "e%07llu.htm", static_cast<unsigned long long>(i));
    if (!SetEntryName(&entry, shared_name != NULL ? shared_name : name)) {
      fprintf(stderr, "bench_inputs: the name %s does not fit an entry\n", shared_name);
      fclose(stream);
      return false;
    }
    entry.size = static_cast<uint32_t>(size);
    entry.offset = static_cast<uint32_t>(i * (size + 1));
    // Plain pages: random bytes flagged as gzip copies would have verify warn
    // of every entry, and the benchmark time its warnings.
    entry.is_compressed = entry.be_decompressed = 0;
    unsigned char encoded[kFileEntrySize];
    EncodeFileEntry(entry, encoded);
    written = WriteAll(stream, encoded, sizeof encoded);
  }
  static unsigned char file[kBlockSize + 1];
  for (uint64_t i = 0; written && i < count; ++i) {
    uint64_t left = size;
    while (written && left > 0) {
      const size_t length = left < kBlockSize ? static_cast<size_t>(left) : kBlockSize;
      for (size_t j = 0; j < length; ++j)
        file[j] = static_cast<unsigned char>(NextRandom());
      written = WriteAll(stream, file, length);
      left -= length;
    }
    const unsigned char terminator = 0;
    written = written && WriteAll(stream, &terminator, 1);
  }
  written = written ? CloseChecked(stream) : (fclose(stream), false);
  if (!written)
    fprintf(stderr, "bench_inputs: cannot write %s: %s\n", path, LastErrorText());
  return written;
}

// Pages and files of the site.
const uint64_t kSiteImages = 100;
const uint64_t kSiteStyleSheets = 10;
const size_t kSitePageSize = 20000;

// Writes text as the new file dir/name.  Returns true, or false after
// printing why.
bool WriteSiteFile(const char* dir, const char* name, const std::string& text) {
  char path[kPathSize];
  if (!PathFits(snprintf(path, sizeof path, "%s/%s", dir, name)))
    return false;
  FILE* stream = fopen(path, "wb");
  if (stream != NULL && WriteAll(stream, text.data(), text.size()) && CloseChecked(stream))
    return true;
  fprintf(stderr, "bench_inputs: cannot write %s: %s\n", path, LastErrorText());
  return false;
}

// prefix, number in digits decimal digits (0: as many as it takes), suffix.
std::string Numbered(const char* prefix, int digits, uint64_t number, const char* suffix) {
  char text[64];
  snprintf(text, sizeof text, "%s%0*llu%s", prefix, digits, static_cast<unsigned long long>(number),
           suffix);
  return text;
}

// A page of the site: rows of links to pages and images drawn at random.
std::string SitePage(uint64_t number, uint64_t count) {
  std::string page = "<!DOCTYPE html>\n<html><head><title>Page " + Numbered("", 0, number, "") +
                     "</title>\n<link rel=\"stylesheet\" href=\"css/" +
                     Numbered("s", 2, number % kSiteStyleSheets, ".css") + "\">\n</head><body>\n";
  while (page.size() < kSitePageSize) {
    const std::string other = Numbered("p", 5, NextRandom() % count + 1, ".html");
    const std::string image = Numbered("img/i", 3, NextRandom() % kSiteImages, ".png");
    const std::string large = Numbered("img/i", 3, NextRandom() % kSiteImages, ".png");
    page += "<p class=\"row\">Row &amp; text <a href=\"" + other + "#part\">next</a> <img src=\"" +
            image + "\" srcset=\"" + image + " 1x, ./" + large +
            "?v=2 2x\" alt=\"\">\n<span style=\"" + "background: url('" + image +
            "')\">\u00e9</span> <a href=\"/" + other +
            "\">top</a> <a href=\"https://example.org/x\">out</a></p>\n";
  }
  return page + "</body></html>\n";
}

// Writes the site of count pages into dir.  Returns true, or false after
// printing why.
bool WriteSite(const char* dir, uint64_t count) {
  if (count > kMaxRecords) {
    fprintf(stderr, "bench_inputs: at most %llu pages\n",
            static_cast<unsigned long long>(kMaxRecords));
    return false;
  }
  std::string list;
  for (uint64_t i = 1; i <= count; ++i) {
    const std::string name = Numbered("p", 5, i, ".html");
    if (!WriteSiteFile(dir, name.c_str(), SitePage(i, count)))
      return false;
    list += name + (i % 2 == 1 ? " " + name + ".gz 1 1 " : " " + name + " 0 0 ") +
            Numbered("p", 5, i, ".c") + " " + Numbered("page_", 5, i, "\n");
  }
  for (uint64_t i = 0; i < kSiteImages; ++i) {
    const std::string name = Numbered("img/i", 3, i, ".png");
    if (!WriteSiteFile(dir, name.c_str(), "PNG " + name))
      return false;
    list += name + " " + name + " 0 0 " + Numbered("i", 3, i, ".c") + " " +
            Numbered("image_", 3, i, "\n");
  }
  for (uint64_t i = 0; i < kSiteStyleSheets; ++i) {
    const std::string name = Numbered("css/s", 2, i, ".css");
    const std::string sheet = "@import \"" + Numbered("s", 2, (i + 1) % kSiteStyleSheets, ".css") +
                              "\";\nbody { background: url(../" + Numbered("img/i", 3, i, ".png") +
                              ") }\n/* url(none.png) */\n";
    if (!WriteSiteFile(dir, name.c_str(), sheet))
      return false;
    list += name + " " + name + " 0 0 " + Numbered("s", 2, i, ".c") + " " +
            Numbered("sheet_", 2, i, "\n");
  }
  return WriteSiteFile(dir, "site.ref", list);
}

// Pages of a tree, a directory for each hundred.
const uint64_t kTreePagesPerDirectory = 100;
const uint64_t kMaxTreePages = 999999;

// Words of a page of the tree.
const char* const kTreeWords[] = {
    "<p>",    "</p>\n",  "<td>",    "</td>",  "<tr>",    "</tr>\n",       "device",
    "status", "network", "address", "uptime", "setup",   "firmware",      "version",
    "the",    "of",      "and",     "port",   "enabled", "class=\"row\"", "<a href=\"index.htm\">",
    "</a>",   "value",   "0x1F",    "1024",   "&amp;"};

// A page of about size bytes of the tree's words.
std::string TreePage(uint64_t size) {
  std::string page = "<!DOCTYPE html>\n<html><body>\n";
  const size_t word_count = sizeof kTreeWords / sizeof kTreeWords[0];
  while (page.size() < size)
    page += std::string(kTreeWords[NextRandom() % word_count]) + " ";
  return page + "</body></html>\n";
}

// Writes the tree of count pages of about size bytes into dir.  Returns
// true, or false after printing why.
bool WriteTree(const char* dir, uint64_t count, uint64_t size) {
  if (count > kMaxTreePages) {
    fprintf(stderr, "bench_inputs: at most %llu pages\n",
            static_cast<unsigned long long>(kMaxTreePages));
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    const std::string subdirectory = Numbered("d", 4, i / kTreePagesPerDirectory, "");
    char path[kPathSize];
    if (!PathFits(snprintf(path, sizeof path, "%s/%s", dir, subdirectory.c_str())))
      return false;
    if (i % kTreePagesPerDirectory == 0 && mkdir(path, 0777) != 0) {
      fprintf(stderr, "bench_inputs: cannot make %s: %s\n", path, LastErrorText());
      return false;
    }
    const std::string name = subdirectory + Numbered("/f", 6, i, ".htm");
    if (!WriteSiteFile(dir, name.c_str(), TreePage(size)))
      return false;
  }
  return true;
}

// A bundler's output of count files of about 4 KB, in a directory of
// directories made by the caller (assets/, pages/, img/): a third of them
// scripts in assets/ under hashed names too long for the image
// (assets/chunk-0123abcd.js, with long) or under names that fit
// (assets/c0123.js, without), each importing the next; the rest pages in
// pages/ that link to scripts and images, and images in img/.
std::string BundleScriptName(uint64_t i, bool long_names) {
  char name[64];
  if (long_names) {
    snprintf(name, sizeof name, "assets/chunk-%08llx.js",
             static_cast<unsigned long long>(i * 2654435761u % 4294967296u));
  } else {
    snprintf(name, sizeof name, "assets/c%05llu.js", static_cast<unsigned long long>(i));
  }
  return name;
}

bool WriteBundle(const char* dir, uint64_t count, bool long_names) {
  const uint64_t scripts = count / 3;
  const uint64_t images = (count - scripts) / 4;
  const uint64_t pages = count - scripts - images;
  if (scripts == 0 || images == 0) {
    fprintf(stderr, "bench_inputs: a bundle holds 6 files at least\n");
    return false;
  }
  const std::string filler = TreePage(3800);
  for (uint64_t i = 0; i < scripts; ++i) {
    const std::string next = BundleScriptName((i + 1) % scripts, long_names);
    std::string script = "import {run} from \"./" + next.substr(7) + "\";\n" +
                         "const icon = new URL(\"../" + Numbered("img/i", 4, i % images, ".svg") +
                         "\", import.meta.url);\nexport function go() { return run(icon); }\n/* ";
    script += filler + " */\n";
    if (!WriteSiteFile(dir, BundleScriptName(i, long_names).c_str(), script))
      return false;
  }
  for (uint64_t i = 0; i < images; ++i) {
    if (!WriteSiteFile(dir, Numbered("img/i", 4, i, ".svg").c_str(),
                       "<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- " + filler + " --></svg>"))
      return false;
  }
  for (uint64_t i = 0; i < pages; ++i) {
    std::string page = "<!DOCTYPE html>\n<html><head><script type=module src=\"../" +
                       BundleScriptName(i % scripts, long_names) + "\"></script></head><body>\n";
    for (int link = 0; link < 8; ++link) {
      page += "<img src=\"../" + Numbered("img/i", 4, NextRandom() % images, ".svg") + "\">" +
              "<a href=\"" + Numbered("p", 4, NextRandom() % pages, ".html") + "\">more</a>\n";
    }
    page += filler + "</body></html>\n";
    if (!WriteSiteFile(dir, Numbered("pages/p", 4, i, ".html").c_str(), page))
      return false;
  }
  return true;
}

// Elements around a nested page's paragraphs and their links, which take
// the depth to the bound of verify --links.
const int kPageNesting = 510;
const int kParagraphsPerBlock = 100;

// Writes an HTML page of about size bytes into path, flat or nested.
// Returns true, or false after printing why.
bool WritePage(const char* shape, uint64_t size, const char* path) {
  const bool nested = strcmp(shape, "nested") == 0;
  if (!nested && strcmp(shape, "flat") != 0) {
    fprintf(stderr, "bench_inputs: the page's shape is flat or nested\n");
    return false;
  }
  const std::string text =
      "Each port of the device keeps its own address and status, which the setup page "
      "shows and the firmware keeps across a restart of the network. ";
  std::string block;
  if (nested) {
    for (int i = 0; i < kPageNesting; ++i)
      block += "<div>";
  }
  for (int i = 0; i < kParagraphsPerBlock; ++i) {
    block +=
        "<p>" + text + text + text + "<a href=\"p" + std::to_string(i) + ".html\">more</a></p>\n";
  }
  if (nested) {
    for (int i = 0; i < kPageNesting; ++i)
      block += "</div>";
    block += "\n";
  }
  std::string page = "<!DOCTYPE html>\n<html><body>\n";
  while (page.size() < size)
    page += block;
  page += "</body></html>\n";
  FILE* out = fopen(path, "wb");
  if (out == NULL || fwrite(page.data(), 1, page.size(), out) != page.size() || fclose(out) != 0) {
    fprintf(stderr, "bench_inputs: cannot write %s: %s\n", path, LastErrorText());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 0;
  uint64_t size = 0;
  if (argc == 5 && strcmp(argv[1], "bytes") == 0) {
    if (!ParseNumber(argv[2], "seed", &seed) || !ParseNumber(argv[3], "size", &size))
      return 1;
    random_state = seed;
    return WriteRandomFile(argv[4], size) ? 0 : 1;
  }
  uint64_t count = 0;
  if (argc == 6 && strcmp(argv[1], "records") == 0) {
    if (!ParseNumber(argv[2], "seed", &seed) || !ParseNumber(argv[3], "count", &count) ||
        !ParseNumber(argv[4], "size", &size)) {
      return 1;
    }
    random_state = seed;
    return WriteRecords(argv[5], count, size) ? 0 : 1;
  }
  if ((argc == 6 || argc == 7) && strcmp(argv[1], "image") == 0) {
    if (!ParseNumber(argv[2], "seed", &seed) || !ParseNumber(argv[3], "count", &count) ||
        !ParseNumber(argv[4], "size", &size)) {
      return 1;
    }
    random_state = seed;
    return WriteImage(argv[5], count, size, argc == 7 ? argv[6] : NULL) ? 0 : 1;
  }
  if (argc == 6 && strcmp(argv[1], "tree") == 0) {
    if (!ParseNumber(argv[2], "seed", &seed) || !ParseNumber(argv[3], "count", &count) ||
        !ParseNumber(argv[4], "size", &size)) {
      return 1;
    }
    random_state = seed;
    return WriteTree(argv[5], count, size) ? 0 : 1;
  }
  if (argc == 5 && strcmp(argv[1], "site") == 0) {
    if (!ParseNumber(argv[2], "seed", &seed) || !ParseNumber(argv[3], "count", &count))
      return 1;
    random_state = seed;
    return WriteSite(argv[4], count) ? 0 : 1;
  }
  if (argc == 6 && strcmp(argv[1], "bundle") == 0) {
    if (!ParseNumber(argv[2], "seed", &seed) || !ParseNumber(argv[3], "count", &count))
      return 1;
    random_state = seed;
    return WriteBundle(argv[5], count, strcmp(argv[4], "long") == 0) ? 0 : 1;
  }
  if (argc == 5 && strcmp(argv[1], "page") == 0) {
    if (!ParseNumber(argv[3], "size", &size))
      return 1;
    return WritePage(argv[2], size, argv[4]) ? 0 : 1;
  }
  fprintf(stderr,
          "usage: bench_inputs bytes SEED SIZE FILE\n"
          "       bench_inputs records SEED COUNT SIZE DIR\n"
          "       bench_inputs image SEED COUNT SIZE FILE [NAME]\n"
          "       bench_inputs site SEED COUNT DIR\n"
          "       bench_inputs page flat|nested SIZE FILE\n");
  return 1;
}
