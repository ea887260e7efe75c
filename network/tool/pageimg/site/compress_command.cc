// pageimg compress [-C DIR] [--level N | --best [--iterations N]] [--hidden]
// [-v] [--json] FILE|DIR...: the gzip copy NAME.gz of every page, beside it or
// in DIR, written only when its bytes change, and a report of the sizes.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "io/block_copy.h"
#include "io/file_identity.h"
#include "io/path.h"
#include "io/replacement.h"
#include "io/stream_io.h"
#include "pageimg/command/command.h"
#include "pageimg/command/counted_text.h"
#include "pageimg/command/json_output.h"
#include "pageimg/command/output.h"
#include "pageimg/command/printable_text.h"
#include "pageimg/command/problems.h"
#include "pageimg/command/status_line.h"
#include "pageimg/page_bytes/gzip_copy.h"
#include "pageimg/site/copy_plan.h"
#include "pageimg/site/copy_workers.h"
#include "pageimg/site/made_from.h"
#include "pageimg/site/site_tree.h"

namespace {

struct CompressOptions {
  std::vector<std::string> operands;
  std::string dir;  // empty: each copy beside its page
  int level = kGzipSmallestLevel;
  bool best = false;
  int iterations = kDefaultZopfliIterations;
  bool hidden = false;
  bool verbose = false;
  bool json = false;
};

// What the record notes of a copy Zopfli made, which the report marks.
const char kByZopfli[] = "zopfli";

// The mark of a page --best gave libdeflate alone.
const char kLibdeflateOnlyNote[] = " (libdeflate only: over 64 MiB)";
static_assert(kLargestZopfliPage == 64u << 20, "the mark names the size");

// The largest page taken: each is read whole into memory.
const uint64_t kLargestPage = 1ull << 30;
const char kLargestPageText[] = "1 GiB";

enum Outcome {
  kPending,         // not done yet
  kCopyWritten,     // the copy is new or its bytes changed
  kCopyUnchanged,   // the copy held these bytes already and was not touched
  kPageUnreadable,  // error_number tells why
  kPageChanged,     // its length changed while it was read
  kCopyUnwritable,  // error_number tells why
  kOutOfMemory,
  kTooLarge,  // over kLargestPage
  kRefused,   // planning found the copy would overwrite a page or another copy
};

struct PageResult {
  Outcome outcome = kPending;
  uint64_t size = 0;
  uint64_t copy_size = 0;
  int error_number = 0;    // why the copy cannot be written
  std::string unreadable;  // why the page cannot be read
  bool by_zopfli = false;
  MadeFrom made_from;  // of the copy written or kept
};

// What the workers share with the thread that prints the report: each
// page's result, written by the job that made it.
struct Work {
  const std::vector<CopyPage>* pages;
  std::vector<PageResult> results;
};

// The problems, in the order they were met: printed as they come on the
// console, and gathered for the end of the JSON document.
struct Problems {
  bool json;
  std::vector<nlohmann::ordered_json> json_items;
  unsigned long count;
};

void NoteProblem(Problems* problems, const std::string& path, const std::string& message) {
  ++problems->count;
  if (problems->json) {
    problems->json_items.push_back(
        ProblemJson(Problem{kProblemError, path, kWholeImage, NULL, 0, 0, message}));
  } else {
    printf("%s: %s\n", PrintableText(path).c_str(), PrintableText(message).c_str());
  }
}

// A file a directory holds that is not compressed, and why.
struct LeftOut {
  std::string path;
  const char* reason;
};

// Adds every page of the tree below dir, in the byte order of their paths,
// and every file it holds that is no page to left_out.  What cannot be walked
// is a problem.
void AddPagesOf(const std::string& dir, const CompressOptions& options,
                std::vector<CopyPage>* pages, std::vector<LeftOut>* left_out, Problems* problems) {
  SiteTreeOptions walk_options;
  walk_options.hidden = options.hidden;
  walk_options.copies_are_pages = false;
  const SiteTree tree = WalkSiteTree(dir, walk_options);
  for (const SiteProblem& problem : tree.problems)
    NoteProblem(problems, JoinPath(dir, problem.path), problem.message);
  for (const SiteFile& file : tree.files) {
    if (file.kind == kSitePage) {
      pages->push_back(CopyPageAt(JoinPath(dir, file.path), file.path, options.dir));
      pages->back().walk_dir = dir;
      pages->back().walked = file;
    } else {
      left_out->push_back({JoinPath(dir, file.path), LeftOutReason(file.kind)});
    }
  }
}

// Finds the pages the operands name, once every operand is known to exist.
// Returns false, after printing to standard error, when one does not.
bool FindPages(const CompressOptions& options, std::vector<CopyPage>* pages,
               std::vector<LeftOut>* left_out, Problems* problems) {
  std::vector<bool> is_directory;
  for (const std::string& operand : options.operands) {
    struct stat info;
    if (stat(operand.c_str(), &info) != 0) {
      ReportUnopenedInput("page or directory", operand);
      return false;
    }
    is_directory.push_back(S_ISDIR(info.st_mode));
  }
  for (size_t i = 0; i < options.operands.size(); ++i) {
    const std::string& operand = options.operands[i];
    if (is_directory[i]) {
      AddPagesOf(operand, options, pages, left_out, problems);
    } else {
      pages->push_back(
          CopyPageAt(operand, operand.substr(DirectoryPrefixLength(operand.c_str())), options.dir));
    }
  }
  return true;
}

// True when the file at path is a regular one, no link, and holds exactly the
// length bytes at copy.
bool HoldsAlready(const std::string& path, const unsigned char* copy, size_t length) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return false;
  FILE* stream = OpenForReading(path.c_str());
  uint64_t existing = 0;
  bool same = stream != NULL && StreamLength(stream, &existing) && existing == length;
  if (same) {
    // Blocks of this call's own, as workers compare at once; without memory
    // for them the copy is written again.
    std::unique_ptr<Block[]> blocks(new (std::nothrow) Block[2]);
    MemorySource memory = {copy, length};
    uint64_t first_difference = 0;
    same = blocks != NULL && CompareBlocks(ReadStreamBlock, stream, ReadMemoryBlock, &memory,
                                           length, blocks.get(), &first_difference) == kBlocksSame;
  }
  if (stream != NULL)
    fclose(stream);
  return same;
}

// True when the copy at path is the one the record's entry describes, made
// as compressor makes copies from the page's bytes, which it gives back
// inflated: a record whose word is taken on nothing else could keep a copy of
// anything.
bool CopyIsCurrent(const GzipCompressor& compressor, const std::string& path,
                   const MadeFrom& recorded, const unsigned char* page, size_t size,
                   size_t* copy_size) {
  if (!MadeAs(recorded, BytesDigest(page, size),
              GzipCopyMaking(compressor.level, compressor.zopfli_iterations)))
    return false;
  uint64_t length = 0;
  FILE* stream = OpenForReadingNoLink(path.c_str(), &length);
  if (stream == NULL)
    return false;
  std::string copy;
  bool read = length <= GzipCopyBound(compressor, size);
  if (read) {
    copy.assign(static_cast<size_t>(length), '\0');
    read = fread(&copy[0], 1, copy.size(), stream) == copy.size() && fgetc(stream) == EOF;
  }
  fclose(stream);
  std::string inflated;
  if (!read || BytesDigest(copy.data(), copy.size()) != recorded.made ||
      ExpandGzipCopy(copy.data(), copy.size(), size, &inflated) != kGzipExpanded ||
      inflated.size() != size || memcmp(inflated.data(), page, size) != 0)
    return false;
  *copy_size = copy.size();
  return true;
}

// Reads the page whole from its open stream into memory of result->size
// bytes; keeps its copy when the record shows it current, and otherwise
// compresses the page into memory of its bound and writes the copy unless it
// holds those bytes already.  Returns the outcome.
Outcome CompressOpenPage(const GzipCompressor& compressor, const CopyPage& page, FILE* stream,
                         PageResult* result) {
  const size_t size = static_cast<size_t>(result->size);
  std::unique_ptr<unsigned char[]> bytes(new (std::nothrow) unsigned char[size]);
  if (bytes == NULL)
    return kOutOfMemory;
  if (fread(bytes.get(), 1, size, stream) != size || fgetc(stream) != EOF) {
    result->unreadable = UnreadableFileText(errno);
    return ferror(stream) ? kPageUnreadable : kPageChanged;
  }
  size_t kept_size = 0;
  if (page.recorded != NULL &&
      CopyIsCurrent(compressor, page.copy, *page.recorded, bytes.get(), size, &kept_size)) {
    result->copy_size = kept_size;
    result->by_zopfli = page.recorded->by == kByZopfli;
    result->made_from = *page.recorded;
    return kCopyUnchanged;
  }
  std::unique_ptr<unsigned char[]> copy(
      new (std::nothrow) unsigned char[GzipCopyBound(compressor, size)]);
  if (copy == NULL)
    return kOutOfMemory;
  const size_t length = MakeGzipCopy(compressor, bytes.get(), size, copy.get(), &result->by_zopfli);
  result->copy_size = length;
  result->made_from = {BytesDigest(bytes.get(), size),
                       GzipCopyMaking(compressor.level, compressor.zopfli_iterations),
                       BytesDigest(copy.get(), length), result->by_zopfli ? kByZopfli : ""};
  bytes.reset();
  if (HoldsAlready(page.copy, copy.get(), length))
    return kCopyUnchanged;
  // A link at the copy's name is replaced, never written through.
  if (WriteWholeReplacementOfName(page.copy.c_str(), copy.get(), length))
    return kCopyWritten;
  result->error_number = errno;
  return kCopyUnwritable;
}

// Makes the copy of one page, reading the page once, whole.
PageResult CompressPage(CopyWorkers* workers, const GzipCompressor& compressor,
                        const CopyPage& page) {
  PageResult result;
  if (!page.refusal.empty()) {
    result.outcome = kRefused;
    return result;
  }
  // A page the walk found is read only as the walk saw it.
  FILE* stream = NULL;
  if (!page.walk_dir.empty()) {
    stream = OpenSiteFile(page.walk_dir, page.walked, &result.size, &result.unreadable);
  } else if ((stream = OpenForReading(page.path.c_str())) == NULL ||
             !StreamLength(stream, &result.size)) {
    result.unreadable = UnreadableFileText(errno);
  }
  if (!result.unreadable.empty()) {
    result.outcome = kPageUnreadable;
  } else if (result.size > kLargestPage) {
    result.outcome = kTooLarge;
  } else {
    // A copy the record shows current is read and inflated beside the page.
    const uint64_t held = GzipCopyMemory(compressor, static_cast<size_t>(result.size)) +
                          (page.recorded != NULL ? result.size : 0);
    HoldCopyMemory(workers, held);
    result.outcome = CompressOpenPage(compressor, page, stream, &result);
    ReleaseCopyMemory(workers, held);
  }
  if (stream != NULL)
    fclose(stream);
  return result;
}

// Makes the copy of page index of the run's work in context.
void CompressJob(CopyWorkers* workers, const GzipCompressor* compressor, size_t index,
                 void* context) {
  Work* work = static_cast<Work*>(context);
  PageResult result;
  if (compressor != NULL) {
    result = CompressPage(workers, *compressor, (*work->pages)[index]);
  } else {
    result.outcome = kOutOfMemory;
  }
  work->results[index] = result;
}

struct Totals {
  uint64_t size;
  uint64_t copy_size;
  unsigned long written;
  unsigned long unchanged;
  unsigned long failed;
  unsigned long left_out;
};

// The copy's size over the page's, "42.6%", or "-" for an empty page.
std::string RatioText(uint64_t size, uint64_t copy_size) {
  if (size == 0)
    return "-";
  char text[32];
  snprintf(text, sizeof text, "%.1f%%",
           static_cast<double>(copy_size) / static_cast<double>(size) * 100);
  return text;
}

// The same as a JSON number, or null.
nlohmann::ordered_json RatioJson(uint64_t size, uint64_t copy_size) {
  if (size == 0)
    return nullptr;
  return static_cast<double>(copy_size) / static_cast<double>(size);
}

// Prints the page's row, to the document when it is not NULL.
void ReportPage(const CopyPage& page, const PageResult& result, bool best, Totals* totals,
                JsonDocument* document, Problems* problems) {
  switch (result.outcome) {
    case kPageUnreadable:
      NoteProblem(problems, page.path, result.unreadable);
      ++totals->failed;
      return;
    case kPageChanged:
      NoteProblem(problems, page.path, "cannot be read: it changed while it was read");
      ++totals->failed;
      return;
    case kCopyUnwritable:
      NoteProblem(problems, page.copy,
                  std::string("cannot be written: ") + strerror(result.error_number));
      ++totals->failed;
      return;
    case kOutOfMemory:
      NoteProblem(problems, page.path, "cannot be compressed: out of memory");
      ++totals->failed;
      return;
    case kTooLarge:
      NoteProblem(problems, page.path,
                  std::string("not compressed: larger than the limit of ") + kLargestPageText);
      ++totals->failed;
      return;
    case kRefused:
      NoteProblem(problems, page.path, page.refusal);
      ++totals->failed;
      return;
    case kPending:
    case kCopyWritten:
    case kCopyUnchanged:
      break;
  }
  const bool written = result.outcome == kCopyWritten;
  const bool smaller = result.copy_size < result.size;
  const bool libdeflate_only = best && result.size > kLargestZopfliPage;
  totals->size += result.size;
  totals->copy_size += result.copy_size;
  ++(written ? totals->written : totals->unchanged);
  if (document != NULL) {
    nlohmann::ordered_json row;
    row["page"] = page.path;
    row["copy"] = page.copy;
    row["size"] = result.size;
    row["copy_size"] = result.copy_size;
    row["ratio"] = RatioJson(result.size, result.copy_size);
    row["smaller"] = smaller;
    row["written"] = written;
    row["compressor"] = result.by_zopfli ? "zopfli" : "libdeflate";
    PrintJsonItem(document, row);
  } else {
    printf("%10llu  %10llu  %7s  %-9s  %s%s%s\n", static_cast<unsigned long long>(result.size),
           static_cast<unsigned long long>(result.copy_size),
           RatioText(result.size, result.copy_size).c_str(), written ? "written" : "unchanged",
           PrintableText(page.path).c_str(), smaller ? "" : " (copy not smaller)",
           libdeflate_only ? kLibdeflateOnlyNote : "");
  }
}

// Prints the files left out when verbose, the totals, and the problems too in
// the document when it is not NULL.
void PrintTotals(const Totals& totals, unsigned long pages, const std::vector<LeftOut>& left_out,
                 bool verbose, const Problems& problems, JsonDocument* document) {
  const unsigned long long size = totals.size;
  const unsigned long long copy_size = totals.copy_size;
  if (document != NULL) {
    PrintJsonMember(document, "size", size);
    PrintJsonMember(document, "copy_size", copy_size);
    PrintJsonMember(document, "ratio", RatioJson(size, copy_size));
    PrintJsonMember(document, "written", totals.written);
    PrintJsonMember(document, "unchanged", totals.unchanged);
    PrintJsonMember(document, "failed", totals.failed);
    PrintJsonMember(document, "left_out", totals.left_out);
    if (verbose) {
      StartJsonArray(document, "left_out_files");
      for (const LeftOut& file : left_out) {
        nlohmann::ordered_json item;
        item["path"] = file.path;
        item["reason"] = file.reason;
        PrintJsonItem(document, item);
      }
      EndJsonArray(document);
    }
    StartJsonArray(document, "problems");
    for (const nlohmann::ordered_json& item : problems.json_items)
      PrintJsonItem(document, item);
    EndJsonArray(document);
    EndJsonDocument(document);
  } else {
    if (verbose) {
      for (const LeftOut& file : left_out)
        printf("left out: %s (%s)\n", PrintableText(file.path).c_str(), file.reason);
    }
    printf("%s, %s, copies %s (%s): %lu written, %lu unchanged, %lu failed, %lu left out\n",
           Counted(pages, "page", "pages").c_str(), Counted(size, "byte", "bytes").c_str(),
           Counted(copy_size, "byte", "bytes").c_str(), RatioText(size, copy_size).c_str(),
           totals.written, totals.unchanged, totals.failed, totals.left_out);
  }
}

// The records of what the copies were made from, by where each lies, read
// once: each page's entry points into them.
typedef std::map<std::string, MadeFromEntries> Records;

Records ReadRecords(std::vector<CopyPage>* pages) {
  Records records;
  for (CopyPage& page : *pages) {
    auto found = records.find(page.record);
    if (found == records.end())
      found = records.emplace(page.record, ReadMadeFromRecord(page.record)).first;
    page.recorded = RecordedEntry(found->second, page.copy.substr(page.copy_name_at));
  }
  return records;
}

// Writes each record with what each copy written or kept was made from, and
// the entries of the last runs whose copies are still there; one that cannot
// be written, or whose name is a page of the run, is a problem.  A record is
// made only where a copy was.
void WriteRecords(const std::vector<CopyPage>& pages, const std::vector<PageResult>& results,
                  const Records& records, Problems* problems) {
  PageNames page_names;
  Records made;
  for (size_t i = 0; i < pages.size(); ++i) {
    const CopyPage& page = pages[i];
    AddPageName(page.path, &page_names);
    if (results[i].outcome == kCopyWritten || results[i].outcome == kCopyUnchanged)
      RecordEntry(&made[page.record], page.copy.substr(page.copy_name_at), results[i].made_from);
  }
  for (const auto& record : records) {
    const std::string& path = record.first;
    MadeFromEntries& entries = made[path];
    const std::string dir = path.substr(0, DirectoryPrefixLength(path.c_str()));
    for (const auto& entry : record.second) {
      PathKind kind = kPathMissing;
      FileIdentity identity;
      if (entries.count(entry.first) == 0 &&
          LookAtName(JoinPath(dir.empty() ? "." : dir, entry.first).c_str(), &kind, &identity) &&
          kind != kPathMissing)
        entries.insert(entry);
    }
    PathKind kind = kPathMissing;
    FileIdentity identity;
    const bool there = LookAtName(path.c_str(), &kind, &identity) && kind != kPathMissing;
    if (entries.empty() && !there)
      continue;
    if (IsPageName(page_names, path)) {
      NoteProblem(problems, path, "not written: it is a page of this run");
      continue;
    }
    const std::string why = WriteMadeFromRecord(path, entries);
    if (!why.empty())
      NoteProblem(problems, path, why);
  }
}

int RunCompress(const CompressOptions& options) {
  Problems problems = {options.json, {}, 0};
  std::vector<CopyPage> found;
  std::vector<LeftOut> left_out;
  if (!FindPages(options, &found, &left_out, &problems))
    return kExitUsage;
  if (!options.dir.empty() && !MakeDirWhenMissing(options.dir))
    return kExitProblems;
  std::vector<CopyPage> pages = PlanCopies(found, options.dir);
  RemoveCopiesLeftovers(pages);
  const Records records = ReadRecords(&pages);

  Work work;
  work.pages = &pages;
  work.results.resize(pages.size());
  std::vector<uint64_t> sizes;
  for (const CopyPage& page : pages)
    sizes.push_back(page.size);
  CopyWorkers workers;
  const CopyLevel level = {options.best, options.level, options.iterations};
  StartCopyWorkers(sizes, &level, CompressJob, &work, &workers);

  JsonDocument json;
  JsonDocument* document = options.json ? &json : NULL;
  if (document != NULL) {
    StartJsonDocument(document);
    StartJsonArray(document, "pages");
  } else {
    printf("%10s  %10s  %7s  %-9s  %s\n", "size", "copy_size", "ratio", "copy", "page");
  }
  Totals totals = {0, 0, 0, 0, 0, static_cast<unsigned long>(left_out.size())};
  StatusLine status;
  StartStatusLine("compress", static_cast<unsigned long>(pages.size()), &status);
  for (size_t i = 0; i < pages.size(); ++i) {
    WaitForCopyJob(&workers, i, &status);
    MakeRoomForOutput(&status);
    ReportPage(pages[i], work.results[i], options.best, &totals, document, &problems);
    // A build's log shows each page as soon as it is done.
    fflush(stdout);
  }
  EndStatusLine(&status);
  EndCopyWorkers(&workers);
  if (document != NULL)
    EndJsonArray(document);
  WriteRecords(pages, work.results, records, &problems);
  PrintTotals(totals, static_cast<unsigned long>(pages.size()), left_out, options.verbose, problems,
              document);
  return problems.count > 0 ? kExitProblems : kExitClean;
}

}  // namespace

void SetUpCompressCommand(CLI::App* subcommand, CommandOptions* given) {
  CompressOptions& options = given->emplace<CompressOptions>();
  subcommand
      ->add_option("FILE|DIR", options.operands,
                   "A page, or a directory: every regular file of its tree is a page, but for the "
                   "files left out (see below)")
      ->required();
  subcommand->add_option("-C", options.dir,
                         "The directory to write the copies into, made when missing: a page found "
                         "in a DIR keeps its path below it there, a FILE goes in as NAME.gz");
  CLI::Option* level =
      subcommand->add_option("--level", options.level, "1 (fastest) to 12 (smallest copies)")
          ->check(CLI::Range(kGzipFastestLevel, kGzipSmallestLevel))
          ->capture_default_str();
  CLI::Option* best = subcommand->add_flag(
      "--best", options.best,
      "The smallest copies deflate gives: every page through Zopfli and through level 12, the "
      "smaller copy kept; slow (a repetitive page of 1 MiB takes about 10 s)");
  best->excludes(level);
  subcommand
      ->add_option("--iterations", options.iterations,
                   "Zopfli's iterations with --best: more are slower, and seldom much smaller")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str()
      ->needs(best);
  subcommand->add_flag(
      "--hidden", options.hidden,
      "Take a DIR's hidden files and directories (a name beginning with \".\") too");
  subcommand->add_flag("-v", options.verbose,
                       "Name every file a DIR holds that is left out, and why");
  subcommand->add_flag("--json", options.json,
                       std::string("Print one JSON document: {\"pages\": [{\"page\", \"copy\", "
                                   "\"size\", \"copy_size\", \"ratio\", \"smaller\", "
                                   "\"written\", \"compressor\"}...], \"size\", \"copy_size\", "
                                   "\"ratio\", \"written\", \"unchanged\", \"failed\", "
                                   "\"left_out\", with -v \"left_out_files\": [{\"path\", "
                                   "\"reason\"}...], \"problems\": [problem...]}; ") +
                           kProblemJsonHelp);
  subcommand->footer(
      "Each copy is gzip as browsers take it (Content-Encoding: gzip), with no file name\n"
      "and no time in its header: one page always gives the same bytes.  A copy that holds\n"
      "those bytes already is not touched, so a build does not redo the steps behind it;\n"
      "any other is written under a temporary name and moved into place when complete;\n"
      "the temporaries a killed run left beside the copies (NAME.gz.XXXXXX.partial) are\n"
      "removed, never one a live run holds.\n"
      "A copy's name that is a symbolic link is replaced by the copy, never written\n"
      "through; a directory of a copy's path below -C that is a link refuses the page.\n"
      "Every page gets its copy, even one that does not shrink (marked in the report).\n"
      "A DIR's tree is walked whole, in byte order of the paths below it.  Left out, and\n"
      "counted on the totals line (named with -v): X.gz beside its X and X.gz without it\n"
      "(copies), hidden names, the tools' own files and temporaries (hp_merge, hp_file.h,\n"
      "tmp_head, tmp_con, pagepak's three, *.partial), every *.ref list and the C files a\n"
      "list names or that begin with the banner tool writes, files that are not regular\n"
      "and links to directories.  A link that leaves DIR, loops or ends at nothing is a\n"
      "problem, and so is a file whose type cannot be read.\n"
      "Pages over 1 GiB are refused: each page is read whole into memory.  --best gives\n"
      "Zopfli pages of up to 64 MiB, larger ones take level 12 alone (marked in the\n"
      "report), and holds up to 2 GiB of memory (128 MiB a Zopfli job).\n"
      "The report has one row a page, in the order given, and the totals; the ratio is\n"
      "the copy's size over the page's.  Pages are compressed side by side, one a\n"
      "processor.  A page named twice is taken once; a page whose copy would be another\n"
      "page, or another page's copy, is refused.\n"
      "Exit status: 0 every copy made, 1 a page that cannot be read or a copy that cannot\n"
      "be written (reported, no partial copy left), 2 usage error or a FILE or DIR that\n"
      "does not exist.");
}

int RunCompressCommand(const CommandOptions& options) {
  return RunCompress(std::any_cast<const CompressOptions&>(options));
}
