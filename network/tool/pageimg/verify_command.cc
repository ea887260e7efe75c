// pageimg verify IMAGE [BODY] [--list LIST | --dir DIR] [--links [--prefix P]
// [--allow GLOB]...] [--json]: the image's soundness, with a list or a
// directory the read-back (the image holds what tool or pagepak would put
// into it now), and with --links that every link of its pages names an entry.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/reference_list.h"
#include "http/run_plan.h"
#include "image/image_check.h"
#include "io/block_copy.h"
#include "io/path.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/image_arguments.h"
#include "pageimg/command/json_output.h"
#ifdef PAGEIMG_LINKS
#include "pageimg/links/link_check.h"
#endif
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/image_entries.h"
#include "pageimg/list_plan.h"
#include "pagepak/dir_listing.h"
#include "pagepak/page_type.h"

namespace {

struct VerifyOptions {
  ImageArguments arguments;
  std::string list;
  std::string dir;
  bool json = false;
  bool links = false;
#ifdef PAGEIMG_LINKS
  LinkOptions link_options;
#endif
};

// What one entry must be, from a record of the list or a copy in the
// directory, in the order the writer would add it.
struct ExpectedFile {
  std::string name;
  std::string path;    // the file whose bytes it must hold
  std::string origin;  // "LIST:LINE" for a record, the copy's path for a copy
  int16_t is_compressed;
  int16_t be_decompressed;
};

struct Expectations {
  const char* kind;    // "record" or "copy", for messages
  std::string source;  // the list or the directory, for messages
  std::vector<ExpectedFile> files;
  std::unordered_map<std::string, std::vector<size_t>> by_name;  // indices, ascending
  size_t next;  // the first one no entry has matched or passed yet
};

void Expect(Expectations* expected, const ExpectedFile& file) {
  expected->by_name[file.name].push_back(expected->files.size());
  expected->files.push_back(file);
}

// Reads the records of the list that tool merges into its image, as tool's
// run plan judges them.  Returns false after printing to standard error that
// the list cannot be opened.
bool ExpectRecords(const std::string& list, Expectations* expected) {
  RunPlan plan;
  StartRunPlan(&plan);
  const bool planned = PlanList(list, &plan);
  for (size_t i = 0; planned && i < plan.record_count; ++i) {
    if (!GivesImageEntry(plan.records[i]))
      continue;
    Expect(expected,
           ExpectedFile{PlannedWord(plan, i, kPageNameField), PlannedWord(plan, i, kSourceField),
                        list + ":" + std::to_string(plan.records[i].line[kPageNameField]),
                        FlagValue(PlannedWord(plan, i, kCompressFlagField)),
                        FlagValue(PlannedWord(plan, i, kDecompressFlagField))});
  }
  FreeRunPlan(&plan);
  return planned;
}

// Takes the copies pagepak would pack in dir, in its order.  Returns false
// after printing to standard error that dir cannot be listed.
bool ExpectCopies(const std::string& dir, Expectations* expected) {
  DirListing listing;
  if (!PAGEPAK_ReadDirListing(dir.c_str(), &listing)) {
    if (errno == 0)
      errno = ENOENT;
    ReportUnopenedInput("directory", dir);
    return false;
  }
  uint32_t content_end = 0;
  for (size_t i = 0; i < listing.count; ++i) {
    const ListedEntry& entry = listing.entries[i];
    // pagepak leaves out a copy behind which the content area would pass 32
    // bits, and goes on with the next.
    if (entry.is_directory || PAGEPAK_ClassifyName(entry.name) != kNameOfCompressedCopy ||
        !ContentFits(content_end, entry.size)) {
      continue;
    }
    content_end += static_cast<uint32_t>(entry.size) + 1;
    const std::string name(entry.name, static_cast<size_t>(strrchr(entry.name, '.') - entry.name));
    const std::string path = JoinPath(dir, entry.name);
    Expect(expected, ExpectedFile{name, path, path, kCompressedCopyFlag, kCompressedCopyFlag});
  }
  PAGEPAK_FreeListing(&listing);
  return true;
}

// Reports every expected file from expected->next up to end as missing.
void ReportMissing(Expectations* expected, size_t end, ProblemReporter* reporter) {
  for (; expected->next < end; ++expected->next) {
    const ExpectedFile& file = expected->files[expected->next];
    ReportProblem(reporter, kProblemError, kWholeImage, NULL,
                  "%s %s (%s) is missing from the image", expected->kind,
                  PrintableText(file.name).c_str(), PrintableText(file.origin).c_str());
  }
}

// Finds the expected file that entry is: the first one of its name not yet
// passed.  Reports the ones it passes as missing, or the entry when none is
// left.  Returns it, or NULL.
const ExpectedFile* MatchEntry(Expectations* expected, int64_t index, const ImageEntry& entry,
                               ProblemReporter* reporter) {
  auto found = expected->by_name.find(std::string(entry.name, entry.name_length));
  if (found != expected->by_name.end()) {
    const std::vector<size_t>& indices = found->second;
    auto next = std::lower_bound(indices.begin(), indices.end(), expected->next);
    if (next != indices.end()) {
      ReportMissing(expected, *next, reporter);
      ++expected->next;
      return &expected->files[*next];
    }
    ReportProblem(reporter, kProblemError, index, entry.name,
                  "stands out of order: its %s comes earlier", expected->kind);
    return NULL;
  }
  ReportProblem(reporter, kProblemError, index, entry.name, "is no %s of %s", expected->kind,
                PrintableText(expected->source).c_str());
  return NULL;
}

// Compares the file of entry, which lies within the image, with the file it
// must hold, byte by byte.
void CompareBytes(ImageWalk* walk, int64_t index, const ImageEntry& entry, FILE* file,
                  const ExpectedFile& expected, ProblemReporter* reporter) {
  static Block blocks[2];  // from the image, from the file
  if (!SeekImage(&walk->content,
                 static_cast<uint64_t>(walk->preamble.header.header_size) + entry.offset)) {
    ReportProblem(reporter, kProblemError, kWholeImage, NULL, "cannot be read: %s",
                  strerror(errno));
    return;
  }
  uint64_t first_difference = 0;
  const BlockCompare compared = CompareBlocks(ReadImageBlock, &walk->content, ReadStreamBlock, file,
                                              entry.size, blocks, &first_difference);
  if (compared == kBlocksShort) {
    ReportProblem(
        reporter, kProblemError, index, entry.name, "%s cannot be read: %s",
        PrintableText(expected.path).c_str(),
        ferror(file) || walk->content.failed ? strerror(errno) : "it changed while it was read");
  } else if (compared == kBlocksDiffer) {
    ReportProblem(reporter, kProblemError, index, entry.name, "differs from %s from byte %llu on",
                  PrintableText(expected.path).c_str(),
                  static_cast<unsigned long long>(first_difference));
  }
}

// Checks the entry against the file it must be: its flags, its size and its
// bytes.
void CompareEntry(ImageWalk* walk, int64_t index, const ImageEntry& entry,
                  const ExpectedFile& expected, ProblemReporter* reporter) {
  const struct {
    const char* field;
    int16_t actual;
    int16_t wanted;
  } flags[] = {{"is_compressed", entry.is_compressed, expected.is_compressed},
               {"be_decompressed", entry.be_decompressed, expected.be_decompressed}};
  for (const auto& flag : flags) {
    if (flag.actual != flag.wanted) {
      ReportProblem(reporter, kProblemError, index, entry.name, "%s %d, but %s gives %d",
                    flag.field, flag.actual, PrintableText(expected.origin).c_str(), flag.wanted);
    }
  }
  FILE* file = OpenForReading(expected.path.c_str());
  uint64_t length = 0;
  if (file == NULL || !StreamLength(file, &length)) {
    ReportProblem(reporter, kProblemError, index, entry.name, "%s cannot be read: %s",
                  PrintableText(expected.path).c_str(), strerror(errno));
  } else if (length != entry.size) {
    ReportProblem(reporter, kProblemError, index, entry.name, "%u bytes, but %s now holds %llu",
                  entry.size, PrintableText(expected.path).c_str(),
                  static_cast<unsigned long long>(length));
  } else {
    CompareBytes(walk, index, entry, file, expected, reporter);
  }
  if (file != NULL)
    fclose(file);
}

int RunVerify(const VerifyOptions& options) {
  Expectations expected;
  expected.kind = options.list.empty() ? "copy" : "record";
  expected.source = options.list.empty() ? options.dir : options.list;
  expected.next = 0;
  const bool reading_back = !options.list.empty() || !options.dir.empty();
  if (!options.list.empty() && !ExpectRecords(options.list, &expected))
    return kExitUsage;
  if (!options.dir.empty() && !ExpectCopies(options.dir, &expected))
    return kExitUsage;

  JsonDocument document;
  ImageProblemPrinter printer = {options.arguments.image, options.json ? &document : NULL};
  ProblemReporter reporter = {PrintImageProblem, &printer, 0, 0, kErrorsBeforeStop, false};
  if (options.json) {
    StartJsonDocument(&document);
    PrintJsonMember(&document, "image", options.arguments.image);
    StartJsonArray(&document, "problems");
  }
  ImageWalk walk;
  const char* body = BodyPath(options.arguments);
  if (!StartImageWalk(options.arguments.image.c_str(), body, &walk, &reporter)) {
    if (options.json) {
      EndJsonArray(&document);
      EndJsonDocument(&document);
    }
    return ReportUnopenedImage(options.arguments, walk.table.unopened_part);
  }
  ImageEntry entry;
  while (ReadNextEntry(&walk, &entry, &reporter)) {
    const int64_t index = walk.next_index - 1;
    const bool inside = CheckEntry(&walk, entry, &reporter);
    const ExpectedFile* file = reading_back ? MatchEntry(&expected, index, entry, &reporter) : NULL;
    if (!inside)
      continue;
    CheckGzipFlags(&walk, index, entry, &reporter);
    if (file != NULL)
      CompareEntry(&walk, index, entry, *file, &reporter);
    CheckEntryEnd(&walk, entry, &reporter);
  }
  // An image whose table cannot be read holds none of them.
  ReportMissing(&expected, expected.files.size(), &reporter);
  const uint32_t entries = walk.next_index;
  CheckImageWalkEnd(&walk, &reporter);
#ifdef PAGEIMG_LINKS
  if (options.links && walk.sound) {
    CheckImageLinks(&walk, options.link_options, &reporter);
  } else if (options.links) {
    ReportProblem(&reporter, kProblemWarning, kWholeImage, NULL,
                  "links not checked: the image is not sound");
  }
#endif
  AbandonImageWalk(&walk);

  if (options.json) {
    EndJsonArray(&document);
    PrintJsonMember(&document, "entries", entries);
    PrintJsonMember(&document, "errors", reporter.errors);
    PrintJsonMember(&document, "warnings", reporter.warnings);
    EndJsonDocument(&document);
  } else {
    fputs(ImageSummaryLine(options.arguments.image, entries, reporter.errors, reporter.warnings)
              .c_str(),
          stdout);
  }
  return reporter.errors > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpVerifyCommand(CLI::App* subcommand, CommandOptions* given) {
  VerifyOptions& options = given->emplace<VerifyOptions>();
  AddImageArguments(subcommand, &options.arguments);
  CLI::Option* list =
      subcommand->add_option("--list", options.list,
                             "A reference list: every valid record must be in the image, in "
                             "order, with its flags and the bytes its file holds now (paths as "
                             "tool run here sees them)");
  CLI::Option* dir = subcommand->add_option(
      "--dir", options.dir,
      "A directory: the same against the compressed copies pagepak would pack there, each "
      "entry against the copy whose name cut at its last \".\" is the entry's name");
  list->excludes(dir);
#ifdef PAGEIMG_LINKS
  CLI::Option* links = subcommand->add_flag(
      "--links", options.links,
      "Also check that every local link of the pages names an entry: of HTML pages (.html, "
      ".htm) and SVG images (.svg) href, src, srcset, poster, action, formaction, manifest, "
      "icon, <object data>, <meta http-equiv=refresh>, inline module scripts and import maps; "
      "url(), @import and image-set() in style sheets (.css), style attributes and <style>; "
      "import, export ... from, import() and new URL(..., import.meta.url) in JavaScript "
      "modules (.js, .mjs), read by node with Debian's acorn; the icons, start_url and scope "
      "of web manifests (.webmanifest, manifest.json); gzip entries read decompressed");
  subcommand
      ->add_option("--prefix", options.link_options.prefix,
                   "What a link's leading '/' stands for: the prefix the entry names begin with "
                   "(without it, the names' root: /css/a.css names css/a.css)")
      ->needs(links);
  subcommand
      ->add_option("--allow", options.link_options.allow,
                   "A glob (fnmatch, '*' matching '/' too) of resolved names that need no entry: "
                   "what the firmware serves itself, such as forms and CGI; may be repeated")
      ->needs(links);
  subcommand
      ->add_flag("--unlinked", options.link_options.unlinked,
                 "Also warn of every entry that no page links to (but the root's index.html or "
                 "index.htm): dead weight in flash, such as a README or a source map")
      ->needs(links);
#endif
  subcommand->add_flag(
      "--json", options.json,
      std::string("Print one JSON document: {\"image\", \"problems\": [problem...], "
                  "\"entries\", \"errors\", \"warnings\"}; ") +
          kProblemJsonHelp);
  subcommand->footer(
      "Soundness: signature and tag, header_size = 41 + 32 n, content_size = the length\n"
      "behind the head, the offset chain, the NUL behind every file, every name NUL-ended,\n"
      "NUL to the end of its field and not empty; names used twice are warnings, and so is\n"
      "an entry flagged 1 1 (sent with Content-Encoding: gzip) that is no gzip stream.  Every\n"
      "problem is one line, \"IMAGE: entry N (name): what\" or \"IMAGE: what\", and the\n"
      "last line counts them; after 100 errors the check stops, saying so.  Entries count\n"
      "from 0.  A name that is not UTF-8 is written in JSON with every byte from 0x80 up\n"
      "as \\u00XX.  Exit status: 0 sound (warnings allowed), 1 problems found, 2 usage\n"
      "error or IMAGE/BODY/LIST/DIR cannot be opened.\n"
#ifdef PAGEIMG_LINKS
      "\n"
      "--links: a link is resolved against its page's name: ./ and ../ segments, a\n"
      "leading / as --prefix, ?query and #fragment dropped, each segment's %XX decoded\n"
      "(%2F is part of its segment); a name that ends in / is met by its index.html or\n"
      "index.htm.  URLs with a scheme (http:, data:, mailto:...) or a host (//host) are\n"
      "not checked, nor bare module specifiers (\"vue\").  Each missing one is\n"
      "\"PAGE:LINE:COLUMN: link to 'URL' names no entry\", the column in bytes from 1;\n"
      "a link past the top of the names \"leads outside the root\".  A page over 64 MiB,\n"
      "stored or decompressed, is reported instead.  An HTML page nested deeper than 512\n"
      "elements, with more than 4096 attributes on one element, or whose parse would take\n"
      "more than 8 times its size and 64 MiB of memory is a warning, \"links not checked\",\n"
      "as is a part that cannot be parsed.  Without node and acorn, JavaScript is not\n"
      "checked: a warning for each page that holds some.\n"
#else
      "\n"
      "--links, which checks the links of the pages, is not part of this build: it needs\n"
      "gumbo and libdeflate, which the Windows build has no packages of.\n"
#endif
  );
}

int RunVerifyCommand(const CommandOptions& options) {
  return RunVerify(std::any_cast<const VerifyOptions&>(options));
}
